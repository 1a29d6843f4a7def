/*
 * Each override hands its arguments to one wrapped transport and returns that transport's answer
 * unchanged, so no connection state is kept or cached here. A subclass sees only calls made
 * through the wrapper: calls made directly on the wrapped object, or by it on itself, bypass the
 * overrides.
 */
#pragma once
// A game transport that passes every call on to another one: the base of a
// test's transport that watches what the core sends or receives (override
// `send` or `poll`, and call this class's).

#include "lan_game_transport.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tovik::lan::test {

class ForwardingTransport : public LanGameTransport {
public:
    // Binds without taking ownership, so `inner` must outlive this object; destroying the wrapper
    // neither closes nor destroys it.
    explicit ForwardingTransport(LanGameTransport& inner) : inner_(inner) {}

    void close() override { inner_.close(); }
    void drop_peer(std::uint16_t peer) override { inner_.drop_peer(peer); }
    std::uint32_t send(std::uint16_t peer, std::span<const unsigned char> payload,
                       std::uint8_t flags) override {
        return inner_.send(peer, payload, flags);
    }
    // The caller's handlers go down as they are, so an override that watches deliveries has to
    // pass in handlers of its own that call these.
    void poll(const LanTransportHandlers& handlers) override { inner_.poll(handlers); }
    void set_accepting(bool accepting) override { inner_.set_accepting(accepting); }
    void set_join_gate(std::function<bool()> gate) override {
        // The gate is moved on, not copied, and must not be used here after this call.
        inner_.set_join_gate(std::move(gate));
    }
    std::uint32_t state() const override { return inner_.state(); }
    bool is_host() const override { return inner_.is_host(); }
    std::uint16_t local_index() const override { return inner_.local_index(); }
    std::uint8_t refusal_reason() const override { return inner_.refusal_reason(); }
    // The reference is the wrapped transport's own, so it lasts no longer than that transport
    // keeps the string.
    const std::string& refusal_text() const override { return inner_.refusal_text(); }
    std::uint16_t local_port() const override { return inner_.local_port(); }
    std::vector<std::uint16_t> connected_peers() const override { return inner_.connected_peers(); }
    std::string peer_name(std::uint16_t index) const override { return inner_.peer_name(index); }
    std::optional<LanLinkSample> link_sample(std::uint16_t peer) const override {
        return inner_.link_sample(peer);
    }
    std::uint64_t session_id() const override { return inner_.session_id(); }
    std::uint64_t clock_offset() const override { return inner_.clock_offset(); }
    bool is_console_wire() const override { return inner_.is_console_wire(); }
    void set_broadcast_flag(std::uint8_t flag) override { inner_.set_broadcast_flag(flag); }
    void set_clock_offset(std::uint64_t offset) override { inner_.set_clock_offset(offset); }

private:
    // As a reference it cannot be reseated, which also rules out assigning one wrapper to another.
    LanGameTransport& inner_;
};

}  // namespace tovik::lan::test
