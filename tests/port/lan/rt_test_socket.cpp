/*
 * Stands in for the network in engine tests: sends are recorded in a shared `ScriptedNetwork`, and
 * receives are served from its inbox in order. The test and the engine's socket hold the same
 * object, so either side sees the other's changes at once.
 */
#include "rt_test_socket.h"

#include <algorithm>

namespace tovik::lan::test {

bool ScriptedSocket::open(std::uint16_t port, const LanSocketOptions&) {
    if (network_->refuse_open) {
        return false;
    }
    network_->open = true;
    network_->port = port != 0 ? port : 40000;
    return true;
}

bool ScriptedSocket::send_to(const LanAddress& to, std::span<const unsigned char> data) {
    if (!network_->open) {
        return false;
    }
    network_->sent.emplace_back(to, std::vector<unsigned char>(data.begin(), data.end()));
    return true;
}

std::optional<std::size_t> ScriptedSocket::receive_from(LanAddress& from,
                                                        std::span<unsigned char> buffer) {
    if (!network_->open || network_->inbox.empty()) {
        return std::nullopt;
    }
    auto [sender, data] = std::move(network_->inbox.front());
    network_->inbox.pop_front();
    from = sender;
    // A datagram longer than the buffer is cut, and its rest is lost because the entry has already
    // left the inbox.
    const std::size_t n = std::min(data.size(), buffer.size());
    std::copy_n(data.begin(), n, buffer.begin());
    return n;
}

ScriptedEngine::ScriptedEngine(RtConfig config) {
    config.clock = [c = clock] { return *c; };
    config.socket_factory = [n = network] { return std::make_unique<ScriptedSocket>(n); };
    engine = std::make_unique<RtEngine>(std::move(config));
}

}  // namespace tovik::lan::test
