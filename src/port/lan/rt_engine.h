#pragma once
// The console game's LAN wire rebuilt natively: reliable and unreliable
// datagram connections between UDP endpoints as the console game's lobby
// middleware ran them (rt), and the full peer mesh on top of them (rt_p2p) in
// which every player keeps one slot per player, learns the others from the
// host's peer records, and moves the host role on when the host leaves. One
// engine owns one socket; it is not thread-safe and runs on the thread that
// polls it. Times are milliseconds of the configured clock.

#include "console_wire_codec.h"
#include "host_slot.h"
#include "lan_game_transport.h"
#include "lan_link_measure.h"
#include "lan_socket.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tovik::lan {

inline constexpr std::size_t kRtMaxConnections = 256;
inline constexpr std::size_t kRtPendingEntries = 32;
inline constexpr std::size_t kRtMaxPayload = 1438;
inline constexpr std::size_t kRtReceiveBuffer = 2048;
inline constexpr std::uint64_t kRtClosingLingerMs = 10000;
inline constexpr std::uint16_t kRtEveryPeer = 0xFFFF;
// How far ahead of the next expected sequence a reliable payload is held, and
// how many received payloads a connection holds at most before delivery.
inline constexpr std::uint32_t kRtReceiveWindow = 1024;
inline constexpr std::size_t kRtReceiveQueueLimit = 2048;

// Header flag bits of the rt layer.
inline constexpr std::uint8_t kRtCarried = 0x01;
inline constexpr std::uint8_t kRtSequenced = 0x02;
inline constexpr std::uint8_t kRtReliable = 0x04;
inline constexpr std::uint8_t kRtReset = 0x08;
inline constexpr std::uint8_t kRtDisconnect = 0x10;
inline constexpr std::uint8_t kRtAckFlag = 0x20;
inline constexpr std::uint8_t kRtConnectData = 0x40;
inline constexpr std::uint8_t kRtTrailerFlag = 0x80;
// Control payloads of the mesh travel reliable, sequenced and carried.
inline constexpr std::uint8_t kRtControlSendFlags = 7;

struct RtConfig {
    std::uint16_t max_slots = 4;
    std::uint8_t channel = 0;  // stamped into every header; heartbeats must carry it
    std::uint64_t heartbeat_ms = 5000;
    std::uint64_t timeout_ms = 30000;
    std::uint64_t initial_rto_ms = 1000;
    std::uint64_t max_rto_ms = 500;  // bound of the measured time-out
    std::uint64_t pending_timeout_ms = 30000;
    std::uint8_t broadcast_flag = 0;
    std::string address_a;  // written into this node's own peer record
    std::string address_b;
    std::function<std::uint32_t()> connection_id_source;  // optional
    LanClock clock = lan_steady_clock();
    LanSocketFactory socket_factory = lan_udp_socket_factory(0);
    std::function<bool()> accept_join;  // asked before a host gives a newcomer a slot
    // Sees every datagram sent (direction 1) and received (direction 0).
    std::function<void(std::uint8_t direction, const LanAddress& peer,
                       std::span<const unsigned char> bytes)>
        datagram_tap;
};

enum class RtConnectionState : std::uint8_t {
    free,
    connecting,    // our connect is queued
    offered,       // a peer's connect arrived, not answered yet
    accepting,     // our answering connect is queued
    acknowledged,  // our connect was acknowledged
    established,
    disconnecting,  // our disconnect is queued
    peer_closed,
    reset,
    refused,
    timed_out,
    closing,  // lingers, then free
};

struct RtQueuedDatagram {
    std::vector<unsigned char> bytes;  // the whole datagram
    std::uint8_t flags = 0;
    std::uint32_t sequence = 0;
    std::uint16_t payload_length = 0;
    std::uint32_t tries = 0;  // 0: never sent
    std::uint64_t last_send = 0;
};

struct RtReceivedPayload {
    std::uint8_t flags = 0;
    std::uint32_t sequence = 0;
    std::vector<unsigned char> bytes;
};

struct RtConnection {
    RtConnectionState state = RtConnectionState::free;
    LanAddress address;
    std::uint32_t connection_id = 0;  // 0: still to be learned
    std::uint32_t next_sequenced = 0;
    std::uint32_t next_reliable = 0;
    std::uint32_t last_sequenced_in = 0;
    std::uint32_t last_reliable_in = 0;  // 0: none delivered
    std::deque<RtQueuedDatagram> send_queue;
    std::deque<RtReceivedPayload> receive_queue;
    std::uint64_t last_receive = 0;
    std::uint64_t last_send = 0;
    std::uint64_t probe_sent_at = 0;
    std::uint32_t probe_sequence = 0;  // 0: no measurement running
    std::uint32_t rttvar = 0;
    std::uint32_t srtt = 0;
    std::uint64_t rto = 1000;
    std::uint64_t state_since = 0;
    bool rtt_sampled = false;
    LanLinkMeasure link;
};

enum class RtSlotState : std::int32_t {
    free,
    joining,        // this node connects to the host through it
    assigned,       // a connection to this peer is being set up
    joined,         // connected peer
    host_link,      // the current host, seen from a non-host
    local_joining,  // this node's own slot, join not complete
    local_in_game,  // this node's own slot after its join completed
    local_host,     // this node's own slot while it hosts
};

struct RtPeerSlot {
    RtSlotState state = RtSlotState::free;
    std::int32_t connection_a = -1;
    std::int32_t connection_b = -1;
    std::uint8_t a_ready = 0;
    std::uint8_t b_ready = 0;
    std::uint8_t broadcast = 0;         // the flag this peer announced
    std::uint8_t complete_pending = 0;  // it reported completion before we could
    std::uint8_t joined_reported = 0;
    std::string address;  // last known address text and port, for records
    std::uint16_t port = 0;
};

enum class RtEventKind : std::uint8_t { payload, joined, left, join_complete };

struct RtEvent {
    RtEventKind kind = RtEventKind::payload;
    std::uint16_t peer = 0;
    std::uint16_t count = 0;
    std::uint8_t reason = 1;  // a LanLeaveReason for left
    std::vector<unsigned char> bytes;
};

// Engine states, reported unchanged as the transport's state.
enum class RtEngineState : std::uint32_t {
    idle = 0,
    hosting = 1,
    joining = 2,
    joined = 3,
    failed = 4,
    closed = 5,
};

struct RtEngineHandlers {
    std::function<void(std::uint16_t peer, std::span<const unsigned char> bytes)> payload;
    std::function<void(std::uint16_t peer)> joined;
    std::function<void(std::uint16_t peer, LanLeaveReason reason)> left;
    std::function<void(std::uint16_t local_index, std::uint16_t count)> join_complete;
};

class RtEngine {
public:
    explicit RtEngine(RtConfig config);
    ~RtEngine();
    RtEngine(const RtEngine&) = delete;
    RtEngine& operator=(const RtEngine&) = delete;

    // The mesh.
    bool open_host(std::uint16_t port);
    bool open_join(const LanAddress& primary, const LanAddress& secondary, std::uint16_t port);
    void close();
    void reset_mesh();
    void poll(const RtEngineHandlers& handlers);
    // 0 sent; 1 no socket, peer not connected or nothing sent; 2 empty or too
    // long a payload; 3 a peer index not below the slot count. kRtEveryPeer
    // sends to every connected peer that announced a broadcast flag.
    int send(std::uint16_t peer, std::span<const unsigned char> payload, std::uint8_t send_flags);
    void set_broadcast_flag(std::uint8_t flag);
    std::vector<std::uint16_t> connected_peers() const;
    LanAddress peer_address(std::uint16_t slot) const;
    // The measure of the connection a connected peer's frames travel; none
    // for this node's own slot or a peer that is not connected.
    std::optional<LanLinkSample> peer_link(std::uint16_t slot) const;
    std::uint16_t local_port() const;
    RtEngineState state() const { return state_; }
    std::uint16_t local_index() const { return local_index_; }
    const RtConfig& config() const { return config_; }
    const std::vector<RtPeerSlot>& slots() const { return slots_; }

    // The connections.
    std::int32_t allocate_connection();
    // A peer of this wire may be quiet a whole heartbeat: only a silence of
    // several of them is a held-back peer's.
    LanLinkMeasure quiet_link_measure() const { return LanLinkMeasure(4 * config_.heartbeat_ms); }
    std::int32_t connect(const LanAddress& target, bool zero_id);
    void accept_connection(std::int32_t record);
    void refuse_connection(std::int32_t record);
    void close_connection(std::int32_t record);
    bool send_on(std::int32_t record, std::uint8_t send_flags,
                 std::span<const unsigned char> payload);
    void handle_datagram(const LanAddress& from, std::span<const unsigned char> bytes,
                         std::uint64_t now);
    void pump(std::int32_t record, std::uint64_t now);
    void tick(std::uint64_t now);
    // The next deliverable payload of a connection, moved into `out`; false
    // when nothing is deliverable.
    bool next_delivery(std::int32_t record, std::vector<unsigned char>& out);
    std::uint32_t next_id();
    const std::vector<RtConnection>& connections() const { return connections_; }

private:
    struct Pending {
        std::int32_t connection = -1;
        std::uint64_t since = 0;
    };

    std::uint64_t now() const { return host_slot(config_.clock, "RtConfig", "clock")(); }
    bool open_socket(std::uint16_t port);
    void mix_identifiers(std::uint64_t add);
    std::vector<unsigned char> take_buffer();
    void recycle(std::vector<unsigned char>&& buffer);
    void queue_datagram(RtConnection& c, std::uint8_t flags,
                        std::span<const unsigned char> payload);
    void send_now(const LanAddress& to, std::span<const unsigned char> datagram);
    void send_bare(const RtConnection& c, std::uint8_t flags, std::uint32_t connection_id);
    void send_reset(const LanAddress& to, std::uint32_t connection_id);
    void send_ack(RtConnection& c, std::uint8_t flags, std::uint32_t sequence);
    std::int32_t match_connection(const LanAddress& from, std::uint32_t id) const;
    bool is_new(RtConnection& c, std::uint8_t flags, std::uint32_t sequence) const;
    void receive_ack(RtConnection& c, std::span<const unsigned char> payload, std::uint64_t now);
    void receive_data(RtConnection& c, const RtHeaderView& header, std::uint64_t now);
    void empty_queues(RtConnection& c);
    void blank(RtConnection& c);

    // Mesh side of the connection events.
    int slot_of(std::int32_t connection) const;
    int local_slot() const;
    bool usable(const RtPeerSlot& slot, std::int32_t& connection) const;
    bool send_control(int slot, std::span<const unsigned char> payload);
    void offered(std::int32_t connection, std::uint64_t now);
    void established(std::int32_t connection);
    void lost(std::int32_t connection, LanLeaveReason reason);
    void timed_out(std::int32_t connection);
    void deliver();
    void control_payload(int slot, std::span<const unsigned char> payload);
    void peer_record(int from_slot, const RtPeerRecord& record);
    void connect_described(const RtPeerRecord& record, bool zero_id);
    RtPeerRecord record_for(int slot) const;
    void check_join_complete();
    void queue_event(RtEventKind kind, std::uint16_t peer, std::uint16_t count,
                     std::uint8_t reason);
    void free_pending(std::int32_t connection);

    RtConfig config_;
    std::unique_ptr<LanSocket> socket_;
    RtEngineState state_ = RtEngineState::idle;
    std::uint16_t local_index_ = 0;
    std::vector<RtConnection> connections_;
    std::vector<RtPeerSlot> slots_;
    std::array<Pending, kRtPendingEntries> pending_{};
    std::vector<RtEvent> events_;
    std::uint64_t id_state_;
    // Reused so a steady stream of payloads needs no allocation.
    std::vector<RtEvent> draining_;
    std::vector<std::vector<unsigned char>> spare_buffers_;
    std::vector<unsigned char> receive_buffer_;
    std::vector<unsigned char> scratch_;
};

}  // namespace tovik::lan
