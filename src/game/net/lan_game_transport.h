#pragma once
// The in-level game transport: the one object through which a level's network
// code exchanges payloads with the other players of a LAN or online game. The
// port's LAN layer implements it (its own wire, and the console game's wire);
// the translated network library drives it. Not thread-safe: its owner calls
// every operation from one thread at a time, and handlers run inside `poll`.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tovik::lan {

enum class LanTransportState : std::uint32_t {
    closed = 0,
    hosting = 1,
    joining = 2,
    joined = 3,
    failed = 4,  // join refused or timed out
    ended = 5,   // the session ended under this side (the host left or went silent)
};

enum class LanLeaveReason : std::uint8_t {
    closed = 1,     // the peer sent its leave notice
    timeout = 2,    // the peer stayed silent
    host_gone = 3,  // the host's departure ended the session
};

enum class LanSendResult : std::uint32_t {
    ok = 0,
    wrong_state = 1,
    too_large = 2,
    bad_peer = 3,
};

enum class LanJoinRefusal : std::uint8_t {
    none = 0,
    full = 1,
    not_accepting = 2,
    version_mismatch = 3,
    timed_out = 4,
    filtered = 5,
};

// Peer addresses of `send`: every peer, or the host.
inline constexpr std::uint16_t kLanEveryPeer = 0xFFFF;
inline constexpr std::uint16_t kLanHostPeer = 0xFFFE;

// What a transport measured of its link to a peer over the recent reliable
// frames: the smoothed round trip of the acknowledged ones (sent once, so
// the acknowledgement is known to be of that send) and the share of recent
// reliable sends that were resends. `timed` is clear until a round trip was
// measured.
struct LanLinkSample {
    bool timed = false;
    double round_trip_ms = 0.0;
    double resend_share = 0.0;
};

// Callbacks of `poll`; an empty member is skipped.
struct LanTransportHandlers {
    std::function<void(std::uint16_t peer, std::span<const unsigned char> bytes)> payload;
    std::function<void(std::uint16_t peer)> joined;
    std::function<void(std::uint16_t peer, LanLeaveReason reason)> left;
};

class LanGameTransport {
public:
    virtual ~LanGameTransport();
    virtual void close() = 0;
    // A LanSendResult.
    virtual std::uint32_t send(std::uint16_t peer, std::span<const unsigned char> payload,
                               std::uint8_t flags) = 0;
    virtual void poll(const LanTransportHandlers& handlers) = 0;
    virtual void set_accepting(bool accepting) = 0;
    // An empty function removes the gate.
    virtual void set_join_gate(std::function<bool()> gate) = 0;
    // The host ends its link to a connected peer (one silent at the game
    // level); the peer's departure is reported by a later poll. Nothing
    // happens for a peer that is not connected, or on a joiner.
    virtual void drop_peer(std::uint16_t peer) = 0;
    // A LanTransportState.
    virtual std::uint32_t state() const = 0;
    virtual bool is_host() const = 0;
    virtual std::uint16_t local_index() const = 0;
    // A LanJoinRefusal.
    virtual std::uint8_t refusal_reason() const = 0;
    virtual const std::string& refusal_text() const = 0;
    virtual std::uint16_t local_port() const = 0;
    virtual std::vector<std::uint16_t> connected_peers() const = 0;
    virtual std::string peer_name(std::uint16_t index) const = 0;
    // The measure of the link that carries a peer's frames here, while that
    // peer is connected; none for this console, a peer that is gone, or a
    // transport that measures nothing.
    virtual std::optional<LanLinkSample> link_sample(std::uint16_t peer) const = 0;
    virtual std::uint64_t session_id() const = 0;
    virtual std::uint64_t clock_offset() const = 0;
    virtual bool is_console_wire() const = 0;
    virtual void set_broadcast_flag(std::uint8_t flag) = 0;
    virtual void set_clock_offset(std::uint64_t offset) = 0;
};

}  // namespace tovik::lan
