#pragma once
// The port's own game transport: a star of a host (peer 0) and up to three
// joiners (1 to 3). Joiners talk only to the host, which delivers the frames
// addressed to it and relays the others. Every link carries unreliable
// sequenced frames and reliable ordered frames with acknowledgements, resends
// and keep-alives; a peer silent for the time-out is gone. A peer that
// keeps the link alive but never acknowledges is as good as gone too: the
// link ends once its oldest unacknowledged reliable frame has waited
// `ack_timeout_ms`, or once more than kLanPendingLimit frames wait for it.

#include "lan_game_transport.h"
#include "lan_link_measure.h"
#include "lan_socket.h"
#include "lan_wire.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tovik::lan {

// Challenges a host holds for joiners that have not answered yet; past
// this the oldest is forgotten (a joiner then asks again).
inline constexpr std::size_t kLanOpenChallenges = 16;

// Reliable frames one link may hold unacknowledged; a receiver holds at most
// kLanHeldWindow ahead of the one it expects, so more than this is a peer not
// reading.
inline constexpr std::size_t kLanPendingLimit = 4096;

// Reliable frames a receiver holds ahead of the one it expects; it drops
// those further ahead, so a sender resends none past that span from its
// oldest unacknowledged frame.
inline constexpr std::uint32_t kLanHeldWindow = 1024;

// Notices a host sends in one second to senders it no longer counts as
// peers (joiners it dropped that still send): enough for every slot's
// joiner to learn it at once, few enough that a stream of stray frames
// makes the host send little.
inline constexpr std::uint32_t kLanDroppedNoticesPerSecond = 16;

struct LanTransportConfig {
    std::uint16_t version = 1;
    std::uint32_t build = 0;
    std::string name{};  // at most 15 bytes reach the wire
    std::uint64_t session_id = 0;
    std::uint16_t max_peers = 4;  // slots including the host; clamped to 1..4
    std::uint64_t timeout_ms = 5000;
    // Longer than the silence limit: a peer busy loading may send before it
    // reads again, and only one that never reads is gone.
    std::uint64_t ack_timeout_ms = 15000;
    std::uint64_t keepalive_ms = 500;
    std::uint64_t resend_base_ms = 100;
    std::uint64_t resend_max_ms = 500;
    std::uint64_t join_resend_ms = 250;
    std::uint32_t initial_sequence = 1;
    std::vector<unsigned char> join_data{};  // at most 1024 bytes travel
    // A joiner's join data for the host's challenge, in place of
    // `join_data` (a password's digest that covers the challenge).
    std::function<std::vector<unsigned char>(const LanChallenge& challenge)> join_data_for{};
    // A host's admission check: a value refuses the joiner with that text.
    // `challenge` is the one this host sent the joiner and it answered.
    std::function<std::optional<std::string>(const LanAddress&, const std::string& name,
                                             std::span<const unsigned char> join_data,
                                             const LanChallenge& challenge)>
        join_filter{};
    // A host's challenges; the platform's random source when not set.
    std::function<LanChallenge()> challenge_source{};
    LanClock clock{};
    LanSocketFactory socket_factory{};
};

struct LanPendingFrame {
    std::uint32_t sequence = 0;
    std::uint8_t kind = 0;
    std::uint8_t flags = 0;  // always includes the reliable bit
    std::uint16_t target = 0;
    std::uint8_t source = 0;
    std::vector<unsigned char> payload;
    std::uint64_t resend_at = 0;
    std::uint64_t first_sent = 0;
    std::uint32_t attempts = 0;
};

struct LanHeldFrame {
    std::uint8_t kind = 0;
    std::uint8_t flags = 0;
    std::uint16_t target = 0;
    std::uint8_t source = 0;
    std::vector<unsigned char> payload;
};

struct LanPeer {
    LanAddress address;
    std::uint16_t index = 0;
    std::string name;
    bool accepted = false;
    std::uint64_t last_receive = 0;
    std::uint64_t last_send = 0;
    std::uint64_t join_started = 0;
    bool ack_pending = false;
    std::uint32_t next_reliable = 1;
    std::deque<LanPendingFrame> pending;
    std::uint32_t expected = 1;
    std::map<std::uint32_t, LanHeldFrame> held;
    LanLinkMeasure link;
};

// What a fan-out of one data frame did: the accepted peers it was for, and
// those that took it (a reliable frame is taken once queued).
struct LanFanOut {
    std::uint32_t recipients = 0;
    std::uint32_t taken = 0;
};

struct LanTransportEvent {
    enum Type : std::uint8_t { payload_event = 0, joined_event = 1, left_event = 2 };
    std::uint8_t type = payload_event;
    std::uint16_t peer = 0;
    std::uint8_t reason = 0;
    std::vector<unsigned char> payload;
};

class LanTransport final : public LanGameTransport {
public:
    explicit LanTransport(LanTransportConfig config);
    ~LanTransport() override;
    LanTransport(const LanTransport&) = delete;
    LanTransport& operator=(const LanTransport&) = delete;

    // Becomes the host on `port` (0: the system chooses).
    bool host(std::uint16_t port);
    // Starts joining the host at `host` (its game port).
    bool join(const LanAddress& host);

    void close() override;
    std::uint32_t send(std::uint16_t peer, std::span<const unsigned char> payload,
                       std::uint8_t flags) override;
    void poll(const LanTransportHandlers& handlers) override;
    void set_accepting(bool accepting) override { accepting_ = accepting; }
    void set_join_gate(std::function<bool()> gate) override { join_gate_ = std::move(gate); }
    void drop_peer(std::uint16_t peer) override;
    std::uint32_t state() const override { return static_cast<std::uint32_t>(state_); }
    bool is_host() const override { return state_ == LanTransportState::hosting; }
    std::uint16_t local_index() const override { return local_index_; }
    std::uint8_t refusal_reason() const override { return refusal_reason_; }
    const std::string& refusal_text() const override { return refusal_text_; }
    std::uint16_t local_port() const override;
    std::vector<std::uint16_t> connected_peers() const override;
    std::string peer_name(std::uint16_t index) const override;
    // A joiner's frames of every other player come through the host, so
    // its link to the host is the one they travel.
    std::optional<LanLinkSample> link_sample(std::uint16_t peer) const override;
    std::uint64_t session_id() const override { return session_id_; }
    std::uint64_t clock_offset() const override { return clock_offset_; }
    bool is_console_wire() const override { return false; }
    void set_broadcast_flag(std::uint8_t) override {}
    void set_clock_offset(std::uint64_t) override {}

private:
    struct SourceState {
        std::uint32_t last = 0;
        bool seen = false;
    };

    bool start();
    void shut_down();
    void handle_datagram(const LanAddress& from, std::span<const unsigned char> datagram,
                         std::uint64_t now);
    void challenge(const LanAddress& from, std::uint64_t now);
    void answer_challenge(const LanAddress& from, std::span<const unsigned char> body,
                          std::uint64_t now);
    void admit(const LanAddress& from, const LanJoinRequest& request,
               const LanChallenge& challenge, std::uint64_t now);
    void refuse(const LanAddress& to, std::uint8_t reason, const std::string& text);
    // Tells a joiner at `to` that this host dropped it (its leave frame with
    // the reason), as its link's peer when `peer` is given, else to a sender
    // of game frames that holds no slot, within kLanDroppedNoticesPerSecond.
    void tell_dropped(LanPeer* peer, const LanAddress& to, std::uint8_t index, std::uint64_t now);
    void take_accept(LanPeer& host, std::span<const unsigned char> body, std::uint64_t now);
    void reliable_receive(std::uint16_t slot, std::uint8_t kind, std::uint8_t flags,
                          std::uint16_t target, std::uint8_t source, std::uint32_t sequence,
                          std::span<const unsigned char> payload);
    void deliver(std::uint16_t slot, std::uint8_t kind, std::uint8_t flags, std::uint16_t target,
                 std::uint8_t source, std::uint32_t sequence,
                 std::span<const unsigned char> payload);
    void service(std::uint16_t slot, std::uint64_t now);
    LanFanOut fan_out(std::uint8_t source, std::uint16_t target, std::uint8_t flags,
                 std::uint32_t sequence, std::span<const unsigned char> payload, std::uint64_t now);
    void send_control(LanPeer& peer, std::uint8_t kind, std::uint8_t flags,
                      std::span<const unsigned char> body, std::uint64_t now);
    void queue_reliable(LanPeer& peer, std::uint8_t kind, std::uint8_t flags, std::uint16_t target,
                        std::uint8_t source, std::span<const unsigned char> payload,
                        std::uint64_t now);
    void send_pending(LanPeer& peer, LanPendingFrame& frame, std::uint64_t now);
    bool transmit(LanPeer& peer, std::uint8_t flags, std::uint8_t kind, std::uint16_t target,
                  std::uint8_t source, std::uint32_t sequence,
                  std::span<const unsigned char> payload, std::uint64_t now);
    std::uint32_t ack_bits(const LanPeer& peer) const;
    void remove_peer(std::uint16_t index, LanLeaveReason reason);
    void lose_host(LanLeaveReason reason);
    void forget_source(std::uint16_t index) { sources_[index] = {}; }
    std::vector<unsigned char> join_request_body() const;
    void send_join(LanPeer& host, std::uint64_t now);

    struct OpenChallenge {
        LanAddress address;
        LanChallenge value{};
        std::uint64_t issued = 0;
    };

    LanTransportConfig config_;
    std::unique_ptr<LanSocket> socket_;
    LanTransportState state_ = LanTransportState::closed;
    std::uint16_t local_index_ = 0;
    std::uint8_t refusal_reason_ = 0;
    std::string refusal_text_;
    bool accepting_ = true;
    std::function<bool()> join_gate_;
    std::uint64_t session_id_ = 0;
    // The clock of this poll's reading of the socket and of the one before.
    std::uint64_t read_at_ = 0;
    std::uint64_t read_before_ = 0;
    std::uint64_t clock_offset_ = 0;
    // The second (of the clock) of the last notices to senders without a
    // slot, and how many went in it.
    std::uint64_t notice_second_ = 0;
    std::uint32_t notices_in_second_ = 0;
    std::array<std::unique_ptr<LanPeer>, 4> peers_;
    std::array<bool, 4> connected_{};
    std::array<std::string, 4> names_;
    std::uint32_t next_data_sequence_ = 1;
    std::array<SourceState, 4> sources_{};
    std::vector<LanTransportEvent> events_;
    std::vector<unsigned char> scratch_;  // one outgoing datagram, reused
    std::vector<OpenChallenge> challenges_;     // a host's, oldest first
    std::optional<LanChallenge> challenge_;     // a joiner's, once the host sent one
};

}  // namespace tovik::lan
