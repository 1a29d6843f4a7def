#pragma once
// The in-level game transport on the console game's own wire: the rt peer
// mesh plus what the console game's network code expects of its lobby
// middleware when a player arrives. Every new peer is greeted with the
// middleware's ClientConnects and UpdateClientStatus messages, peer names are
// learned from ClientUpdate messages, and application payloads that arrive
// before the level has installed its payload handler are held for it. Not
// thread-safe: the owner calls every operation from one thread at a time.

#include "lan_game_transport.h"
#include "rt_engine.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tovik::lan {

struct OriginalLanConfig {
    RtConfig wire;
    std::uint64_t session_id = 0;  // the hosted game's id; 0 when joining
    // This machine's IPv4 address, most significant octet first, for ClientConnects.
    std::array<unsigned char, 4> local_address{};
    // Receives each diagnostic line without a line end; empty: no lines are built.
    std::function<void(const std::string&)> log_line;
};

// A held application payload, or one message cut out of the held payloads.
struct HeldMessage {
    std::uint16_t peer = 0;
    std::vector<unsigned char> bytes;
};

// Payloads held before the level's handler is installed; the oldest goes first.
inline constexpr std::size_t kOriginalHeldLimit = 1024;
// Peers that are greeted and named.
inline constexpr std::size_t kOriginalNamedPeers = 8;
// ClientConnects then UpdateClientStatus, each with its two header bytes.
inline constexpr std::size_t kOriginalGreetingSize = 92;
// Reliable and sequenced: what the middleware's send flags 0x50 become.
inline constexpr std::uint8_t kOriginalGreetingSendFlags = 6;

class OriginalLanTransport final : public LanGameTransport {
public:
    explicit OriginalLanTransport(OriginalLanConfig&& config);
    ~OriginalLanTransport() override;
    OriginalLanTransport(const OriginalLanTransport&) = delete;
    OriginalLanTransport& operator=(const OriginalLanTransport&) = delete;

    bool host(std::uint16_t port);
    bool join(const LanAddress& primary, const LanAddress& secondary, std::uint16_t port);
    // Cuts the first held message of this class and type that has at least
    // `length` bytes after its header out of the held payloads.
    std::optional<HeldMessage> take_held_message(std::uint8_t message_class, std::uint8_t type,
                                                 std::size_t length);
    // What `poll` does with each payload the mesh delivers: inspect it, then
    // pass it to the handler or hold it.
    void take_payload(std::uint16_t peer, std::span<const unsigned char> bytes,
                      const LanTransportHandlers& handlers);

    void close() override;
    std::uint32_t send(std::uint16_t peer, std::span<const unsigned char> payload,
                       std::uint8_t flags) override;
    void poll(const LanTransportHandlers& handlers) override;
    void set_accepting(bool accepting) override { accepting_ = accepting ? 1 : 0; }
    void set_join_gate(std::function<bool()> gate) override { join_gate_ = std::move(gate); }
    void drop_peer(std::uint16_t peer) override;
    std::uint32_t state() const override;
    bool is_host() const override;
    std::uint16_t local_index() const override { return engine_.local_index(); }
    std::uint8_t refusal_reason() const override;
    const std::string& refusal_text() const override { return refusal_text_; }
    std::uint16_t local_port() const override { return engine_.local_port(); }
    std::vector<std::uint16_t> connected_peers() const override;
    std::string peer_name(std::uint16_t index) const override;
    std::optional<LanLinkSample> link_sample(std::uint16_t peer) const override {
        return engine_.peer_link(peer);
    }
    std::uint64_t session_id() const override { return config_.session_id; }
    std::uint64_t clock_offset() const override { return clock_offset_; }
    bool is_console_wire() const override { return true; }
    void set_broadcast_flag(std::uint8_t flag) override { engine_.set_broadcast_flag(flag); }
    void set_clock_offset(std::uint64_t offset) override { clock_offset_ = offset; }

    const std::deque<HeldMessage>& held() const { return held_; }
    std::uint64_t held_dropped() const { return held_dropped_; }

private:
    static RtConfig engine_config(const OriginalLanConfig& config, OriginalLanTransport* self);
    bool admits() const;
    void log(const std::string& line) const;
    std::string peer_text(std::uint16_t peer) const;
    void greet(std::uint16_t peer);
    void inspect(std::uint16_t peer, std::span<const unsigned char> bytes);
    void clear_greetings();

    std::deque<HeldMessage> held_;
    std::uint64_t held_dropped_ = 0;
    OriginalLanConfig config_;
    RtEngine engine_;
    std::uint8_t accepting_ = 1;
    std::function<bool()> join_gate_;
    std::uint64_t clock_offset_ = 0;
    std::string refusal_text_;
    std::array<std::uint8_t, kOriginalNamedPeers> greeted_{};
    std::array<std::uint8_t, kOriginalNamedPeers> greeting_seen_{};
    std::array<std::string, kOriginalNamedPeers> names_;
};

}  // namespace tovik::lan
