#pragma once
// The lobby server's client as the online lobby host uses it: it opens and
// starts the connection (connect, hello, mod report, SessionBegin,
// SetLocalizationParams), keeps the session key and the logged-in account and
// offers one operation per lobby call. Awaited calls wait for their answer
// with the client's timeout; the others only send and leave their answers in
// the connection's response queue. Failures leave a text in last_error();
// nothing throws. Not thread-safe.

#include "lobby_connection.h"
#include "mod_report.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tovik::online {

inline constexpr std::uint16_t kDefaultLobbyPort = 10075;

struct LobbyClientOptions {
    std::string server = "127.0.0.1";
    std::uint8_t platform = 1;
    std::uint32_t client_value = 1;
    int timeout_ms = 5000;
    std::function<ModReport()> mod_report_source{};
    std::uint32_t capabilities = 0x3FF;
    bool send_hello = true;
};

// answered is false when the call was not allowed, no answer came in time or
// the answer was too short; status is the answer's (0 = success) otherwise.
struct LobbyCallResult {
    std::int32_t status = 0;
    bool answered = false;

    friend bool operator==(const LobbyCallResult&, const LobbyCallResult&) = default;
};

struct LobbyAnnouncement {
    std::uint32_t id = 0;
    std::string text{};

    friend bool operator==(const LobbyAnnouncement&, const LobbyAnnouncement&) = default;
};

struct LobbyClanInfo {
    std::uint32_t clan_id = 0;
    std::uint32_t leader_account_id = 0;
    std::string name{};

    friend bool operator==(const LobbyClanInfo&, const LobbyClanInfo&) = default;
};

struct LobbyClanMember {
    std::uint32_t account_id = 0;
    std::string name{};
    std::uint32_t value = 0;

    friend bool operator==(const LobbyClanMember&, const LobbyClanMember&) = default;
};

struct CachedAgentRecord {
    std::string account_name{};
    std::array<unsigned char, kAgentRecordSize> block{};
    std::chrono::steady_clock::time_point stored{};
};

// The values of a WorldReport (frame 0) besides the session key.
struct WorldReportValues {
    std::uint32_t world_id = 0;
    std::uint32_t player_count = 0;
    std::string game_name{};                 // the game name text
    std::vector<unsigned char> game_values;  // at most 256 bytes
    std::array<std::uint32_t, 9> tail{};     // the u32 values at 348 to 380
};

class LobbyClient {
public:
    explicit LobbyClient(LobbyClientOptions options);

    bool start();
    void reset();
    const std::string& last_error() const { return last_error_; }
    bool started() const { return started_; }
    const std::string& session_key() const { return session_key_; }
    std::uint32_t account_id() const { return account_id_; }
    const std::string& account_name() const { return account_name_; }
    const std::vector<std::string>& lobby_settings_lines() const { return settings_lines_; }
    LobbyConnection& connection() { return connection_; }
    const LobbyConnection& connection() const { return connection_; }
    const LobbyClientOptions& options() const { return options_; }
    // The server the next start connects to; the player picks it while no
    // connection is open.
    void set_server(std::string server) { options_.server = std::move(server); }

    // Awaited calls.
    LobbyCallResult account_login(const std::string& name, const std::string& password);
    LobbyCallResult account_logout();
    LobbyCallResult account_registration(const std::string& name, const std::string& password);
    std::optional<LobbyFrame> account_get_id(const std::string& name);
    LobbyCallResult account_update_stats(std::span<const unsigned char> block);
    LobbyCallResult get_account_stats(std::uint32_t account_id,
                                      std::array<unsigned char, kAgentRecordSize>* block = nullptr);
    std::optional<LobbyFrame> game_info(std::uint32_t world_id);
    bool download_announcements(std::vector<LobbyAnnouncement>& out);
    bool download_policy(bool privacy, std::vector<std::string>& out);
    LobbyCallResult create_clan(const std::string& name);
    LobbyCallResult disband_clan(std::uint32_t clan_id);
    LobbyCallResult get_clan_by_id(std::uint32_t clan_id, LobbyClanInfo* out = nullptr);
    LobbyCallResult invite_player_to_clan(std::uint32_t account_id, const std::string& text);
    LobbyCallResult remove_player_from_clan(std::uint32_t account_id, std::uint32_t clan_id);
    LobbyCallResult respond_to_clan_invitation(std::uint32_t clan_id, bool accept);
    LobbyCallResult get_my_clans(LobbyClanInfo* out = nullptr);
    LobbyCallResult get_my_clan_messages(std::uint32_t clan_id, std::string* out = nullptr);
    LobbyCallResult get_clan_member_list(std::uint32_t clan_id, std::vector<LobbyClanMember>& out);
    LobbyCallResult send_clan_message(const std::string& text);
    LobbyCallResult remove_from_buddy_list(std::uint32_t account_id);

    // Calls that only send.
    void invite_buddy(std::uint32_t account_id);
    void request_buddy_list();
    void request_buddy_invitations();
    void check_clan_invitations();
    void answer_buddy_invitation(std::uint32_t inviting_account_id, bool accept);
    void send_chat(const std::string& text, std::uint32_t target_account_id);
    void create_game(const std::string& game_name);
    void request_game_info(std::uint32_t world_id);
    void request_game_list();
    void join_game(std::uint32_t world_id, const std::string& password);
    void request_player_list(std::uint32_t value);
    void send_player_report(std::uint32_t world_id, std::span<const unsigned char> block);
    void send_world_report(const WorldReportValues& values);
    void send_game_password(std::uint32_t world_id, const std::string& password);
    void send_host_endpoint(std::uint32_t world_id, std::uint16_t local_port,
                            std::uint16_t external_port, const std::string& external_address);
    void send_game_left();

    std::vector<LobbyFrame> take_game_infos();
    std::optional<CachedAgentRecord> cached_agent_record(std::uint32_t account_id) const;
    void cache_agent_record(std::uint32_t account_id, const std::string& name,
                            std::span<const unsigned char> block);

private:
    bool connect_server();
    bool can_call() const;
    bool logged_in() const;
    std::vector<unsigned char> request(std::size_t size, std::string_view message_id) const;
    // Sends the request and waits for an answer of at least `minimum` bytes;
    // none sets `error`.
    std::optional<LobbyFrame> call(std::uint16_t type, const std::vector<unsigned char>& record,
                                   std::uint16_t answer, std::size_t minimum, const char* error);
    LobbyCallResult simple_call(std::uint16_t type, const std::vector<unsigned char>& record,
                                std::uint16_t answer, std::size_t minimum, const char* error);
    bool collect_texts(std::uint16_t answer, std::size_t end_offset, std::size_t text_offset,
                       std::size_t text_width, std::size_t id_offset, const char* error,
                       const std::function<void(std::uint32_t, std::string)>& take);

    LobbyClientOptions options_;
    LobbyConnection connection_;
    bool started_ = false;
    std::string session_key_;
    std::string last_error_;
    std::vector<std::string> settings_lines_;
    std::uint32_t start_count_ = 0;
    std::uint32_t account_id_ = 0;
    std::string account_name_;
    std::map<std::uint32_t, CachedAgentRecord> agent_records_;
    std::vector<LobbyFrame> stray_game_infos_;
};

}  // namespace tovik::online
