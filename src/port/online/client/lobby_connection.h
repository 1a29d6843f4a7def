#pragma once
// The one TCP connection between the game and the lobby server. It queues
// outgoing bytes, cuts incoming bytes into frames, keeps what the server
// pushes on its own (frame types 0xF000 and above) in small stores and queues
// every other frame until a caller asks for a frame of that type. Nothing
// waits longer than the time limit its caller gives. Not thread-safe: one
// thread drives it.

#include "lobby_protocol.h"
#include "net_utils.h"

#include <array>
#include <cstdint>
#include <deque>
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
    std::vector<LobbyFrame> collect_frames(std::uint16_t type, std::size_t end_flag_offset,
                                           int timeout_ms);
    void send_hello(std::uint8_t platform, std::uint32_t value, std::uint32_t capabilities);

    std::vector<LobbyNotice> take_notices();
    std::uint8_t badge_platform(std::uint32_t account_id) const;
    std::optional<RelayPeerEndpoint> relay_peer(std::uint32_t peer_id) const;
    std::optional<std::vector<RecentPlayer>> take_recent_players();
    const std::string& last_error() const { return last_error_; }

    bool hello_answered() const { return hello_answered_; }
    std::uint32_t server_flags() const { return server_flags_; }
    std::uint8_t server_flag_byte() const { return server_flag_byte_; }
    const std::string& server_name() const { return server_name_; }
    const std::vector<PlatformBadge>& platform_badges() const { return badges_; }
    const std::deque<std::string>& server_lines() const { return server_lines_; }
    // The server's address, then the 24-byte ticket: port, two reserved
    // bytes, virtual address, token.
    bool relay_ticket_present() const { return relay_ticket_present_; }
    std::uint32_t relay_server_address() const { return relay_server_address_; }
    const std::array<unsigned char, 24>& relay_ticket() const { return relay_ticket_; }
    std::size_t queued_responses() const { return responses_.size(); }

private:
    bool flush();
    void fail(const std::string& error, std::string* out);

    NativeSocket socket_ = kInvalidNativeSocket;
    std::vector<unsigned char> send_queue_;
    std::vector<unsigned char> receive_buffer_;
    std::vector<unsigned char> receive_chunk_;
    bool framing_broken_ = false;
    std::string last_error_;
    bool wait_for_select_ = false;
    std::uint32_t trace_count_ = 0;
    std::deque<LobbyFrame> responses_;
    bool hello_answered_ = false;
    std::uint32_t server_flags_ = 0;
    std::uint8_t server_flag_byte_ = 0;
    std::string server_name_;
    std::vector<PlatformBadge> badges_;
    std::deque<std::string> server_lines_;
    std::vector<LobbyNotice> notices_;
    std::uint32_t server_address_ = 0;
    std::uint32_t relay_server_address_ = 0;
    std::array<unsigned char, 24> relay_ticket_{};
    bool relay_ticket_present_ = false;
    std::map<std::uint32_t, RelayPeerEndpoint> relay_peers_;
    std::optional<std::vector<RecentPlayer>> recent_players_;
};

}  // namespace tovik::online
