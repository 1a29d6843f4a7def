#pragma once
// The online lobby host: the front end's lobby interface over the lobby
// server. It signs the player in, keeps the lobby and game-room state and the
// lists the screens read, looks agents up, runs agency cells, contacts and
// chat, creates and joins online games through the front end's LAN session
// (directly, on the console game's wire or through the server's relay),
// reports running games and asks the router to forward the hosted game's
// port. Operations never throw for lobby or network trouble: they return
// false, 0 or empty, set the last error code and queue "online: " log lines.
//
// One thread drives the host (the front end's, and during a level the play
// session's). The port-mapping tasks run on workers whose results `poll`
// collects without waiting; the relay link's log sink may be called by the
// thread that drives the LAN game, so the log queue has a lock.

#include "background_task.h"
#include "frontend_lobby.h"
#include "lan_session.h"
#include "lobby_client.h"
#include "port_map.h"
#include "relay_socket.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tovik {

class OnlineLobbyHost final : public FrontendLobby {
public:
    enum class RelayMode : std::int32_t { Off = 0, Auto = 1, Force = 2 };

    struct PortMapResult {
        online::PortMapping mapping{};
        std::vector<std::string> log{};
    };

    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using FillStats = std::function<void(std::span<unsigned char, kAccountStatsSize>)>;

    explicit OnlineLobbyHost(online::LobbyClientOptions options);
    ~OnlineLobbyHost() override;
    OnlineLobbyHost(const OnlineLobbyHost&) = delete;
    OnlineLobbyHost& operator=(const OnlineLobbyHost&) = delete;

    // Set by the owner right after construction.
    lan::LanSession* lan_session = nullptr;
    FillStats fill_stats{};
    bool platform_badges = false;
    std::optional<bool> chat_filter{};
    std::string game_password{};  // at most 31 characters
    std::uint16_t game_port = 0;  // 0: system-picked
    // The steady clock every timing of the host reads; tests make one up.
    Clock clock = [] { return std::chrono::steady_clock::now(); };

    // FrontendLobby, in its order.
    bool is_online() const override;
    bool online_start() override;
    std::int32_t network_config_list(std::vector<ConnectionRow>& rows,
                                     std::vector<NetworkConfigEntry>& entries) override;
    void disconnect() override {}
    std::int32_t last_error() const override { return last_error_; }
    bool request_universes() override { return true; }
    bool connect_universe_server(std::int32_t index, std::vector<UniverseEntry>& list) override;
    bool select_universe(std::int32_t index) override { return index == 0; }
    std::int32_t default_universe() override { return 1; }
    void end_universe_request() override {}
    std::string universe_text() override { return {}; }
    bool request_policies() override { return true; }
    bool download_announcements(std::vector<AnnouncementRow>& rows) override;
    bool download_policy(bool privacy, std::vector<std::string>& chunks) override;
    void end_policy_request() override {}
    void leave_online() override;
    std::optional<std::string> poll_notices() override;
    bool poll_state() override { return false; }
    std::int32_t login(const std::string& name, const std::string& password) override;
    std::int32_t register_account(const std::string& name, const std::string& password) override;
    std::int32_t check_account(const std::string& name, const std::string& password) override;
    std::int32_t join_lobby_channel() override;
    std::int32_t lobby_state() override;
    std::int32_t join_mission_channel(std::uint32_t mission) override;
    std::int32_t pending_record_count() override { return 0; }
    void leave_lobby_channel() override;
    std::int32_t enter_game_room() override;
    void leave_game_room() override;
    void set_room_list_kind(std::int32_t kind) override;
    std::int32_t create_game(std::int32_t mission, std::int32_t agents,
                             std::uint8_t filter) override;
    std::optional<CallbackResult> take_callback_result() override;
    void update() override { poll(); }
    void leave_game() override;
    std::optional<std::int32_t> take_level_announcement() override;
    std::optional<GameInfo> game_info(std::uint32_t world_id) override;
    std::optional<GameCacheEntry> cached_game(std::uint32_t world_id) const override;
    std::vector<GameCacheEntry> take_cache_changes() override;
    std::int32_t join_game(std::uint32_t world_id) override;
    void end_join() override;
    void set_lobby_state(std::int32_t state) override { lobby_state_ = state; }
    std::uint32_t account_id() const override { return client_.account_id(); }
    ListSnapshot<GameListEntry> game_list() const override { return game_list_; }
    bool list_universes(std::vector<UniverseEntry>& list) override;
    std::size_t message_count() const override { return messages_.size(); }
    std::optional<LobbyMessage> message(std::int32_t index) const override;
    void answer_message(std::int32_t index, bool accept) override;
    void mark_message_read(std::int32_t index) override;
    bool messages_changed() const override { return messages_changed_; }
    void set_messages_changed(bool changed) override { messages_changed_ = changed; }
    std::int32_t send_chat(const std::string& text, std::uint32_t account_id) override;
    std::vector<ChatRecord> take_chat_records() override;
    ListSnapshot<PlayerListEntry> player_list() const override { return player_list_; }
    std::optional<std::int32_t> cached_rank(std::uint32_t account_id) override;
    void upload_agent_edit() override;
    bool on_account_stats(std::uint32_t account_id, AccountStatsRecord& record) override;
    bool is_cell_leader() override;
    bool has_cell() override;
    std::string cell_name() override;
    CellNameLookup cell_name_by_id(std::int32_t cell_id) override;
    bool is_cell_member(std::uint32_t account_id) override;
    bool is_contact(std::uint32_t account_id) const override;
    std::int32_t invite_to_cell(std::uint32_t account_id) override;
    std::int32_t create_cell(const std::string& name) override;
    std::int32_t open_cell() override;
    void close_cell() override;
    std::vector<CellMember> cell_members() const override { return cell_.members; }
    std::string cell_message() const override { return cell_.message; }
    std::int32_t set_cell_message(const std::string& text) override;
    std::int32_t leave_cell() override;
    std::int32_t remove_cell_member(std::uint32_t account_id) override;
    std::int32_t open_contacts() override;
    void close_contacts() override;
    ListSnapshot<ContactRow> contact_list() const override { return contacts_; }
    std::int32_t remove_contact(std::int32_t account_id) override;
    std::uint32_t on_account_get_id(const std::string& name) override;
    std::int32_t invite_contact(std::int32_t account_id) override;
    bool join_refused_for_password() const override { return password_refusal_; }
    void set_join_password(const std::string& password) override { join_password_ = password; }

    // Called by the front end and the play session.
    void set_relay(RelayMode mode, std::shared_ptr<RelayLink> link);
    void set_port_mapping(bool enabled, bool loopback, online::PortMapOptions options);
    void portmap_start(std::uint16_t port);
    void portmap_poll();
    void portmap_release();
    void poll();
    std::vector<std::string> take_log_lines();
    std::vector<std::string> take_connection_notices();
    void send_reports();
    void level_ended(bool completed);
    std::optional<std::int32_t> lobby_lost_code() const;
    std::optional<std::string> player_platform_tag(const std::string& name) const;

    // Steps shared between the operations, public for the owner's tools and tests.
    bool on_login(const std::string& name, const std::string& password);
    void on_system_message();
    bool refresh_cell();
    void on_cell_invitations(const online::LobbyFrame& answer);
    void poll_invitations();
    bool on_contact_row(const online::LobbyFrame& row);
    void poll_contact_games();
    void add_contact_invitation(std::uint32_t account_id, const std::string& name,
                                const std::string& tag);
    void on_relay_ticket();
    bool join_through_relay(const std::string& reason);
    void send_host_endpoint();
    void record_game(std::span<const unsigned char> answer, const std::string& source);
    std::string badge_name(const std::string& name, std::uint32_t account_id,
                           std::size_t width) const;
    void push_log_line(const std::string& line);

    online::LobbyClient& client() { return client_; }
    std::int32_t pending_request() const { return pending_request_; }
    std::uint32_t current_world() const { return current_world_; }
    const std::string& join_route() const { return join_route_; }
    const AccountStatsRecord& game_record() const { return game_record_; }
    const std::optional<online::PortMapping>& port_mapping() const { return port_mapping_; }
    bool portmap_task_held() const { return portmap_task_.held(); }
    RelayMode relay_mode() const { return relay_mode_; }
    const std::shared_ptr<RelayLink>& relay_link() const { return relay_link_; }
    bool port_mapping_on() const { return portmap_enabled_; }
    bool port_mapping_loopback() const { return portmap_loopback_; }
    const online::PortMapOptions& port_mapping_options() const { return portmap_options_; }
    bool renewal_task_held() const { return renewal_task_.held(); }

private:
    struct AgencyCell {
        std::int32_t id = -1;
        std::int32_t leader = -1;
        std::string name{};
        std::string message{};
        std::vector<CellMember> members{};
    };

    bool logged_in() const;
    std::int64_t now_ms() const;
    bool game_current() const { return current_world_ != 0; }
    online::LobbyConnection& connection() { return client_.connection(); }
    bool server_grants(std::uint32_t bit) const;
    void post_callback_result(std::int32_t status, std::uint32_t code, const std::string& text);
    void post_connection_notice(const std::string& text);
    void prepare_stats_record(AccountStatsRecord& record);
    void reset_stats_lobby_fields(AccountStatsRecord& record) const;
    void upload_stats(const std::string& reason, const AccountStatsRecord& record);
    void reset_cell();
    void record_game_end();
    void on_create_answer();
    void on_join_answer();
    void on_join_progress();
    void on_host_level();
    void poll_game_room();
    void poll_player_rows();
    void poll_contacts();
    void poll_contact_answers();
    void poll_chat();
    void lobby_refresh();
    void cell_refresh();
    void send_buddy_request();
    bool transport_running() const;

    online::LobbyClient client_;
    std::int32_t last_error_ = 0;
    std::int32_t lobby_state_ = 0;
    std::int32_t room_list_kind_ = 0;
    std::deque<std::int32_t> level_queue_;
    std::int32_t pending_request_ = 0;
    // When the pending CreateGame went out: a lobby that stays connected and
    // never answers it is given the lobby client's answer time, no more.
    std::int64_t create_sent_ms_ = 0;
    std::uint32_t current_world_ = 0;
    std::uint32_t join_world_ = 0;
    std::deque<CallbackResult> callback_results_;
    ListSnapshot<GameListEntry> game_list_;
    std::vector<GameListEntry> incoming_games_;
    bool game_list_in_flight_ = false;
    std::int64_t game_list_time_ = 0;
    mutable std::mutex log_mutex_;
    std::vector<std::string> log_queue_;
    std::vector<LobbyMessage> messages_;
    bool messages_changed_ = false;
    std::vector<ChatRecord> chat_records_;
    ListSnapshot<PlayerListEntry> player_list_;
    std::vector<PlayerListEntry> incoming_players_;
    bool player_list_in_flight_ = false;
    std::int64_t player_list_time_ = 0;
    std::string join_password_;
    bool password_refusal_ = false;
    bool notice_loss_logged_ = false;  // the notices the connection let go, said once
    ListSnapshot<ContactRow> contacts_;
    std::vector<ContactRow> incoming_contacts_;
    bool contacts_in_flight_ = false;
    std::int64_t contacts_time_ = 0;
    bool contacts_open_ = false;
    std::int64_t contact_games_time_ = 0;
    std::vector<GameCacheEntry> game_cache_;
    std::vector<GameCacheEntry> cache_changes_;
    bool invitations_sent_ = false;
    bool extras_sent_ = false;
    std::int64_t clan_invitations_time_ = 0;
    AgencyCell cell_;
    std::int64_t cell_refresh_time_ = 0;
    AccountStatsRecord game_record_{};
    AccountStatsRecord sign_in_record_{};
    std::int64_t lobby_refresh_time_ = 0;
    std::array<std::uint32_t, 6> report_values_{};
    std::string game_text_;
    std::int32_t agents_limit_ = 0;
    std::int64_t player_report_time_ = 0;
    std::int64_t world_report_time_ = 0;
    bool player_report_sent_ = false;
    bool world_report_sent_ = false;
    std::int64_t game_start_time_ = 0;
    bool game_started_ = false;
    bool level_ended_ = false;
    RelayMode relay_mode_ = RelayMode::Off;
    std::shared_ptr<RelayLink> relay_link_;
    bool relay_sink_installed_ = false;
    bool relay_join_ = false;
    std::string join_route_;
    // A console-wire game joined on the own wire first (its password): the
    // endpoints the console's wire is tried on when that has no answer.
    std::optional<std::pair<lan::LanAddress, lan::LanAddress>> original_after_;
    bool portmap_enabled_ = false;
    bool portmap_loopback_ = false;
    online::PortMapOptions portmap_options_{};
    online::BackgroundTask<PortMapResult> portmap_task_;
    online::BackgroundTask<online::PortMapping> renewal_task_;
    std::optional<online::PortMapping> port_mapping_;
    std::int64_t port_mapping_time_ms_ = 0;
    std::vector<online::BackgroundTask<bool>> release_tasks_;
    std::string last_connection_notice_;
    std::vector<std::string> connection_notices_;
};

}  // namespace tovik
