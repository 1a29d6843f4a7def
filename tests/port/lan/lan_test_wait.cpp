#include "lan_test_wait.h"

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace tovik::lan::test {

std::optional<std::size_t> receive_within(LanSocket& socket, LanAddress& from,
                                          std::span<unsigned char> buffer) {
    std::optional<std::size_t> got;
    poll_until([&] { return got.has_value(); }, [&] { got = socket.receive_from(from, buffer); });
    return got;
}

std::optional<LanAddress> python_peer_from_env() {
    const char* port = std::getenv("TOVIK_LAN_PEER_PORT");
    if (port == nullptr) {
        return std::nullopt;
    }
    return LanAddress{kLocalhost, static_cast<std::uint16_t>(std::stoi(port))};
}

std::string python_peer_status(const LanAddress& peer) {
    const std::string question = "ctl status";
    auto control = lan_udp_socket_factory(kLocalhost)();
    if (!control->open(0, {}) ||
        !control->send_to(
            peer, {reinterpret_cast<const unsigned char*>(question.data()), question.size()})) {
        return "no control socket";
    }
    std::vector<unsigned char> buffer(4096);
    LanAddress from;
    const auto got = receive_within(*control, from, buffer);
    return got ? std::string(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*got))
               : "no status in time";
}

}  // namespace tovik::lan::test
