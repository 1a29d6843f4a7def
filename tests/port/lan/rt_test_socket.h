#pragma once
// A scripted socket for the rt engine's tests: everything the engine sends is
// recorded, and the test hands it datagrams as if they came from the network.
// Time is a plain counter the test moves.

#include "lan_socket.h"
#include "rt_engine.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

namespace tovik::lan::test {

struct ScriptedNetwork {
    std::uint16_t port = 0;
    bool open = false;
    bool refuse_open = false;
    std::vector<std::pair<LanAddress, std::vector<unsigned char>>> sent;
    std::deque<std::pair<LanAddress, std::vector<unsigned char>>> inbox;
};

class ScriptedSocket final : public LanSocket {
public:
    explicit ScriptedSocket(std::shared_ptr<ScriptedNetwork> network)
        : network_(std::move(network)) {}
    bool open(std::uint16_t port, const LanSocketOptions&) override;
    void close() override { network_->open = false; }
    bool is_open() const override { return network_->open; }
    std::uint16_t local_port() const override { return network_->open ? network_->port : 0; }
    bool send_to(const LanAddress& to, std::span<const unsigned char> data) override;
    std::optional<std::size_t> receive_from(LanAddress& from,
                                            std::span<unsigned char> buffer) override;
    std::vector<LanAddress> broadcast_endpoints(std::uint16_t) const override { return {}; }

private:
    std::shared_ptr<ScriptedNetwork> network_;
};

// An engine on a scripted socket with a clock the test moves.
struct ScriptedEngine {
    explicit ScriptedEngine(RtConfig config = {});
    std::shared_ptr<ScriptedNetwork> network = std::make_shared<ScriptedNetwork>();
    std::shared_ptr<std::uint64_t> clock = std::make_shared<std::uint64_t>(1000);
    std::unique_ptr<RtEngine> engine;
};

}  // namespace tovik::lan::test
