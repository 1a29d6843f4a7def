#pragma once
// The one TCP connection between the game and the lobby server. It queues
// outgoing bytes, cuts incoming bytes into frames, keeps what the server
// pushes on its own (frame types 0xF000 and above) in small stores and queues
// every other frame until a caller asks for a frame of that type. Nothing
// waits longer than the time limit its caller gives. Not thread-safe: one
// thread drives it.
//
// A server may push anything, so every store is bounded: a poll reads a
// limited number of bytes and cuts a limited number of frames, the queue of
// unrequested answers keeps only the newest, the server lines only the last
// few (each cut short), the notices likewise (the ones let go counted), the
// relay peers only so many, and a list read ends after a whole-read time
// limit or a row count.

#include "lobby_protocol.h"
#include "net_utils.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tovik::online {

struct LobbyNotice {
    std::uint32_t value = 0;
    std::string text{};

    friend bool operator==(const LobbyNotice&, const LobbyNotice&) = default;
};

struct RelayPeerEndpoint {
    std::uint32_t virtual_address = 0;
    std::uint16_t port = 0;

    friend bool operator==(const RelayPeerEndpoint&, const RelayPeerEndpoint&) = default;
};

class LobbyConnection {
public:
    // What one poll reads from the socket and cuts into frames at most.
    static constexpr std::size_t kPollByteBudget = 64 * 1024;
    static constexpr std::size_t kPollFrameBudget = 256;
    // Unrequested answers kept, oldest dropped first.
    static constexpr std::size_t kQueuedFrameLimit = 512;
    static constexpr std::size_t kQueuedByteLimit = 4 * 1024 * 1024;
    static constexpr std::size_t kServerLineLimit = 64;
    static constexpr std::size_t kServerLineBytes = 16 * 1024;
    // Notices not yet taken: the newest kept, each text cut short.
    static constexpr std::size_t kNoticeLimit = 64;
    static constexpr std::size_t kNoticeBytes = 16 * 1024;
    static constexpr std::size_t kRelayPeerLimit = 256;
    // Rows one list read takes at most.
    static constexpr std::size_t kListRowLimit = 1024;

    LobbyConnection();
    ~LobbyConnection();
    LobbyConnection(const LobbyConnection&) = delete;
    LobbyConnection& operator=(const LobbyConnection&) = delete;

    // Opens the connection; on failure the last error is set and copied to `error`.
    bool connect(std::uint32_t address, std::uint16_t port, int timeout_ms,
                 std::string* error = nullptr);
    void close();
    // Also forgets the relay ticket and the relay peers.
    void disconnect();
    bool is_open() const { return socket_ != kInvalidNativeSocket; }

    void queue_bytes(std::span<const unsigned char> bytes);
    void send_frame(std::uint16_t type, std::span<const unsigned char> payload);
    std::vector<LobbyFrame> poll(int timeout_ms);
    void pump(int timeout_ms);
    void dispatch(LobbyFrame frame);
    std::optional<LobbyFrame> wait_frame(std::uint16_t type, int timeout_ms);
    // Hands each frame of `type` to `take` until it says the row was the
    // last; ends early (false) when the whole read used `timeout_ms` or
    // took kListRowLimit rows.
    bool read_rows(std::uint16_t type, int timeout_ms,
                   const std::function<bool(LobbyFrame& row)>& take);
    // The frames of a multi-frame answer, up to the one whose byte at
    // `end_flag_offset` is set (or that is too short to hold it), as
    // read_rows bounds them.
    std::vector<LobbyFrame> collect_frames(std::uint16_t type, std::size_t end_flag_offset,
                                           int timeout_ms);
    void send_hello(std::uint8_t platform, std::uint32_t value, std::uint32_t capabilities);

    std::vector<LobbyNotice> take_notices();
    // Notices the store let go since the connection was made: the oldest
    // dropped past kNoticeLimit, and texts cut to kNoticeBytes.
    std::uint64_t notices_dropped() const { return notices_dropped_; }
    std::uint64_t notices_cut() const { return notices_cut_; }
    std::uint8_t badge_platform(std::uint32_t account_id) const;
    std::optional<RelayPeerEndpoint> relay_peer(std::uint32_t peer_id) const;
    std::optional<std::vector<RecentPlayer>> take_recent_players();
    const std::string& last_error() const { return last_error_; }
    // The milliseconds every wait measures with; the steady clock unless set.
    void set_clock(std::function<std::int64_t()> now_ms) { clock_ = std::move(now_ms); }
    std::int64_t now_ms() const;

    bool hello_answered() const { return hello_answered_; }
    std::uint32_t server_flags() const { return server_flags_; }
    std::uint8_t server_flag_byte() const { return server_flag_byte_; }
    const std::string& server_name() const { return server_name_; }
    const std::vector<PlatformBadge>& platform_badges() const { return badges_; }
    const std::deque<std::string>& server_lines() const { return server_lines_; }
    std::vector<std::string> take_server_lines();
    // The server's address, then the 24-byte ticket: port, two reserved
    // bytes, virtual address, token.
    bool relay_ticket_present() const { return relay_ticket_present_; }
    std::uint32_t relay_server_address() const { return relay_server_address_; }
    const std::array<unsigned char, 24>& relay_ticket() const { return relay_ticket_; }
    std::size_t queued_responses() const { return responses_.size(); }
    std::size_t queued_response_bytes() const { return queued_bytes_; }
    std::size_t relay_peer_count() const { return relay_peers_.size(); }
    // Bytes the last poll read from the socket, and bytes read but not yet cut.
    std::size_t last_poll_bytes() const { return last_poll_bytes_; }
    std::size_t buffered_bytes() const { return receive_buffer_.size() - receive_start_; }

private:
    bool flush();
    void fail(const std::string& error, std::string* out);
    void queue_response(LobbyFrame frame);

    NativeSocket socket_ = kInvalidNativeSocket;
    std::vector<unsigned char> send_queue_;
    std::vector<unsigned char> receive_buffer_;
    std::size_t receive_start_ = 0;
    std::size_t last_poll_bytes_ = 0;
    std::function<std::int64_t()> clock_;
    std::vector<unsigned char> receive_chunk_;
    bool framing_broken_ = false;
    std::string last_error_;
    bool wait_for_select_ = false;
    std::uint32_t trace_count_ = 0;
    std::deque<LobbyFrame> responses_;
    std::size_t queued_bytes_ = 0;
    bool hello_answered_ = false;
    std::uint32_t server_flags_ = 0;
    std::uint8_t server_flag_byte_ = 0;
    std::string server_name_;
    std::vector<PlatformBadge> badges_;
    std::deque<std::string> server_lines_;
    std::deque<LobbyNotice> notices_;
    std::uint64_t notices_dropped_ = 0;
    std::uint64_t notices_cut_ = 0;
    std::uint32_t server_address_ = 0;
    std::uint32_t relay_server_address_ = 0;
    std::array<unsigned char, 24> relay_ticket_{};
    bool relay_ticket_present_ = false;
    std::map<std::uint32_t, RelayPeerEndpoint> relay_peers_;
    std::optional<std::vector<RecentPlayer>> recent_players_;
};

}  // namespace tovik::online
