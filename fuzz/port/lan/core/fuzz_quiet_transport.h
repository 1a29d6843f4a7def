/*
 * Nothing here changes after construction: each answer is a constant or follows from the role
 * passed in, so one transport can serve a long run of inputs without carrying state between them.
 * Setters and sends discard their arguments, and the handlers given to poll are not called. A
 * message therefore reaches the core only when the target places it there itself.
 */
#pragma once
// A game transport for the LAN core's fuzz targets: connected to nobody,
// sending nothing, as host or as client 1.

#include "lan_game_transport.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tovik::lan::fuzz {

class QuietTransport final : public LanGameTransport {
public:
    explicit QuietTransport(bool host) : host_(host) {}
    void close() override {}
    std::uint32_t send(std::uint16_t, std::span<const unsigned char>, std::uint8_t) override {
        return 0;
    }
    void poll(const LanTransportHandlers&) override {}
    void set_accepting(bool) override {}
    // The gate is dropped uncalled, so it has no say in anything.
    void set_join_gate(std::function<bool()>) override {}
    // Its one peer is fixed: there is no link to end.
    void drop_peer(std::uint16_t) override {}
    std::uint32_t state() const override { return 0; }
    bool is_host() const override { return host_; }
    std::uint16_t local_index() const override { return host_ ? 0 : 1; }
    std::uint8_t refusal_reason() const override { return 0; }
    // The result is a reference, so the empty text has to be a member that outlives the call.
    const std::string& refusal_text() const override { return text_; }
    std::uint16_t local_port() const override { return 0; }
    // A client lists index 0, the index local_index gives a host; a host lists no peers.
    std::vector<std::uint16_t> connected_peers() const override {
        return host_ ? std::vector<std::uint16_t>{} : std::vector<std::uint16_t>{0};
    }
    std::string peer_name(std::uint16_t) const override { return {}; }
    std::optional<LanLinkSample> link_sample(std::uint16_t) const override { return std::nullopt; }
    std::uint64_t session_id() const override { return 0; }
    std::uint64_t clock_offset() const override { return 0; }
    bool is_console_wire() const override { return false; }
    void set_broadcast_flag(std::uint8_t) override {}
    void set_clock_offset(std::uint64_t) override {}

private:
    bool host_;
    std::string text_;
};

}  // namespace tovik::lan::fuzz
