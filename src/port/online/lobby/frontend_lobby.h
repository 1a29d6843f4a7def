/*
 * Defines the value records that lobby data travels in and one abstract class of pure virtual
 * calls, so a caller holds no lobby state of its own beyond the copies it is given. Answers come
 * back as returned values, as optionals that are empty when there is nothing to report, or through
 * vectors and arrays the caller passes by reference. The agency cell operations return 1 or 0 and
 * leave the cause of a failure in a separate error code.
 */
#pragma once
// The front end's lobby interface: every lobby operation of the translated
// online screens, in one fixed order, with the records the screens read
// back. The front-end session forwards the GUI host's lobby calls to it one
// to one; the online lobby host implements it.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tovik {

// The agent statistics record sent to the lobby server: byte 0 the version
// (11), bytes 1 to 231 the agent's statistics, 232 to 249 the game entry.
inline constexpr std::size_t kAccountStatsSize = 252;
using AccountStatsRecord = std::array<unsigned char, kAccountStatsSize>;

// What the translated flow's lobby callback receives: status 1 success, 0
// failure, and the failure's code.
struct CallbackResult {
    // A default-built result reads as a failure with code 0, so success has to be set explicitly.
    std::int32_t status = 0;
    std::uint32_t code = 0;

    friend bool operator==(const CallbackResult&, const CallbackResult&) = default;
};

// Owns its rows, so a reader can keep a snapshot while the lobby goes on changing. It has no
// operator== of its own, unlike the records below.
template <class Row>
struct ListSnapshot {
    std::uint32_t generation = 0;
    std::vector<Row> rows{};
};

struct GameListEntry {
    std::uint32_t world_id = 0;
    std::string game_text{};
    std::uint32_t value_a = 0;
    std::uint32_t value_b = 0;

    friend bool operator==(const GameListEntry&, const GameListEntry&) = default;
};

// Same three field types as CellMember, but a separate type, so rows of the two lists can't be
// mixed by accident.
struct PlayerListEntry {
    std::uint32_t account_id = 0;
    std::string name{};
    std::uint32_t value = 0;

    friend bool operator==(const PlayerListEntry&, const PlayerListEntry&) = default;
};

// Filled by position when a cell invitation is queued, so reordering these fields would put values
// in the wrong place or stop the build.
struct LobbyMessage {
    std::int32_t kind = 0;  // 0 cell invitation, 1 contact invitation, 9 private chat
    // For kind 0 this is the cell's id. Duplicates are recognised by kind and id together, so the
    // same number under another kind is a different message.
    std::int32_t id = 0;
    std::string sender{};
    std::string text{};
    bool read = false;

    friend bool operator==(const LobbyMessage&, const LobbyMessage&) = default;
};

struct ChatRecord {
    std::int32_t id = 0;
    std::string sender{};
    std::string text{};
    bool is_private = false;

    friend bool operator==(const ChatRecord&, const ChatRecord&) = default;
};

// max_players and mission are signed here but unsigned in GameCacheEntry, so carrying values from
// one to the other needs a cast.
struct GameInfo {
    std::int32_t max_players = 0;
    std::uint32_t owner = 0;
    std::int32_t mission = 0;
    bool has_text = false;
    std::string text{};  // the game's 64-byte text field

    friend bool operator==(const GameInfo&, const GameInfo&) = default;
};

// A game seen in a GameInfo answer; `changed_ms` is the steady-clock time of
// its last change, 0 in the copies handed out.
struct GameCacheEntry {
    std::uint32_t world_id = 0;
    std::uint32_t players = 0;
    std::uint32_t max_players = 0;
    std::array<std::uint32_t, 6> values{};  // owner, mission, then four more
    std::uint32_t status = 0;
    // A steady clock has no calendar meaning, so only the difference between two such times says
    // anything.
    std::int64_t changed_ms = 0;

    // The comparison includes changed_ms, so a stored entry with a nonzero time is unequal to its
    // handed-out copy even when the game itself is the same.
    friend bool operator==(const GameCacheEntry&, const GameCacheEntry&) = default;
};

struct UniverseEntry {
    std::int32_t id = 0;
    std::string name{};

    friend bool operator==(const UniverseEntry&, const UniverseEntry&) = default;
};

// A row of the online-connect screen; the screen preselects the last row
// whose flag is not 0.
struct ConnectionRow {
    // With flags 1, 0, 2, 0 the third row is preselected; when all flags are 0 no row qualifies.
    std::int32_t flag = 0;
    std::string label{};

    friend bool operator==(const ConnectionRow&, const ConnectionRow&) = default;
};

struct NetworkConfigEntry {
    std::string title{};
    std::string server{};

    friend bool operator==(const NetworkConfigEntry&, const NetworkConfigEntry&) = default;
};

struct AnnouncementRow {
    std::uint32_t id = 0;
    std::string text{};

    friend bool operator==(const AnnouncementRow&, const AnnouncementRow&) = default;
};

// A contact: status 3 marks one who is in a game.
struct ContactRow {
    // Unsigned here, while remove_contact and invite_contact take a signed id: 4294967295 becomes
    // -1 on that conversion, and back again when cast to unsigned.
    std::uint32_t account_id = 0;
    std::string name{};
    std::uint32_t status = 0;
    std::uint32_t world_id = 0;

    friend bool operator==(const ContactRow&, const ContactRow&) = default;
};

// refresh_cell builds these by position as id, name, value, so the field order is part of the
// contract.
struct CellMember {
    std::uint32_t account_id = 0;
    std::string name{};
    std::uint32_t value = 0;

    friend bool operator==(const CellMember&, const CellMember&) = default;
};

// An empty braced value is the "not found" answer; test found, since the name alone can't tell a
// failed lookup from an empty name.
struct CellNameLookup {
    std::string name{};
    bool found = false;

    friend bool operator==(const CellNameLookup&, const CellNameLookup&) = default;
};

// Constness matters here: has_cell, is_cell_leader, cell_name and is_cell_member are not const
// because they read the cell from the server again, while cell_members and cell_message are const
// reports.
class FrontendLobby {
public:
    // Virtual, so an implementation can be destroyed through a pointer to this interface.
    virtual ~FrontendLobby() = default;

    virtual bool is_online() const = 0;
    virtual bool online_start() = 0;
    virtual std::int32_t network_config_list(std::vector<ConnectionRow>& rows,
                                             std::vector<NetworkConfigEntry>& entries) = 0;
    virtual void disconnect() = 0;
    // Cell operations store a code just before returning 0 and clear it before returning 1, so the
    // cause of a failure has to be read before the next operation overwrites it.
    virtual std::int32_t last_error() const = 0;
    virtual bool request_universes() = 0;
    virtual bool connect_universe_server(std::int32_t index, std::vector<UniverseEntry>& list) = 0;
    virtual bool select_universe(std::int32_t index) = 0;
    virtual std::int32_t default_universe() = 0;
    virtual void end_universe_request() = 0;
    virtual std::string universe_text() = 0;
    virtual bool request_policies() = 0;
    virtual bool download_announcements(std::vector<AnnouncementRow>& rows) = 0;
    virtual bool download_policy(bool privacy, std::vector<std::string>& chunks) = 0;
    virtual void end_policy_request() = 0;
    virtual void leave_online() = 0;
    virtual std::optional<std::string> poll_notices() = 0;
    virtual bool poll_state() = 0;
    virtual std::int32_t login(const std::string& name, const std::string& password) = 0;
    virtual std::int32_t register_account(const std::string& name, const std::string& password) = 0;
    virtual std::int32_t check_account(const std::string& name, const std::string& password) = 0;
    virtual std::int32_t join_lobby_channel() = 0;
    virtual std::int32_t lobby_state() = 0;
    virtual std::int32_t join_mission_channel(std::uint32_t mission) = 0;
    virtual std::int32_t pending_record_count() = 0;
    virtual void leave_lobby_channel() = 0;
    virtual std::int32_t enter_game_room() = 0;
    virtual void leave_game_room() = 0;
    virtual void set_room_list_kind(std::int32_t kind) = 0;
    virtual std::int32_t create_game(std::int32_t mission, std::int32_t agents,
                                     std::uint8_t filter) = 0;
    // An empty optional means no result, which differs from a result whose status is 0, a failure.
    virtual std::optional<CallbackResult> take_callback_result() = 0;
    virtual void update() = 0;
    virtual void leave_game() = 0;
    virtual std::optional<std::int32_t> take_level_announcement() = 0;
    virtual std::optional<GameInfo> game_info(std::uint32_t world_id) = 0;
    virtual std::optional<GameCacheEntry> cached_game(std::uint32_t world_id) const = 0;
    virtual std::vector<GameCacheEntry> take_cache_changes() = 0;
    virtual std::int32_t join_game(std::uint32_t world_id) = 0;
    virtual void end_join() = 0;
    virtual void set_lobby_state(std::int32_t state) = 0;
    virtual std::uint32_t account_id() const = 0;
    virtual ListSnapshot<GameListEntry> game_list() const = 0;
    virtual bool list_universes(std::vector<UniverseEntry>& list) = 0;
    virtual std::size_t message_count() const = 0;
    // Hands out a copy, so setting read on it leaves the queued message as it was;
    // mark_message_read takes the index for that purpose.
    virtual std::optional<LobbyMessage> message(std::int32_t index) const = 0;
    virtual void answer_message(std::int32_t index, bool accept) = 0;
    virtual void mark_message_read(std::int32_t index) = 0;
    virtual bool messages_changed() const = 0;
    virtual void set_messages_changed(bool changed) = 0;
    virtual std::int32_t send_chat(const std::string& text, std::uint32_t account_id) = 0;
    virtual std::vector<ChatRecord> take_chat_records() = 0;
    virtual ListSnapshot<PlayerListEntry> player_list() const = 0;
    virtual std::optional<std::int32_t> cached_rank(std::uint32_t account_id) = 0;
    virtual void upload_agent_edit() = 0;
    virtual bool on_account_stats(std::uint32_t account_id, AccountStatsRecord& record) = 0;
    virtual bool is_cell_leader() = 0;
    // Costs up to three server requests a call, as do the other calls that refresh the cell, so it
    // is a poor fit for a check on each frame.
    virtual bool has_cell() = 0;
    virtual std::string cell_name() = 0;
    virtual CellNameLookup cell_name_by_id(std::int32_t cell_id) = 0;
    virtual bool is_cell_member(std::uint32_t account_id) = 0;
    virtual bool is_contact(std::uint32_t account_id) const = 0;
    virtual std::int32_t invite_to_cell(std::uint32_t account_id) = 0;
    virtual std::int32_t create_cell(const std::string& name) = 0;
    virtual std::int32_t open_cell() = 0;
    virtual void close_cell() = 0;
    virtual std::vector<CellMember> cell_members() const = 0;
    virtual std::string cell_message() const = 0;
    virtual std::int32_t set_cell_message(const std::string& text) = 0;
    // For the leader this disbands the whole cell; for another member it removes only that player.
    virtual std::int32_t leave_cell() = 0;
    virtual std::int32_t remove_cell_member(std::uint32_t account_id) = 0;
    virtual std::int32_t open_contacts() = 0;
    virtual void close_contacts() = 0;
    virtual ListSnapshot<ContactRow> contact_list() const = 0;
    virtual std::int32_t remove_contact(std::int32_t account_id) = 0;
    virtual std::uint32_t on_account_get_id(const std::string& name) = 0;
    virtual std::int32_t invite_contact(std::int32_t account_id) = 0;
    virtual bool join_refused_for_password() const = 0;
    virtual void set_join_password(const std::string& password) = 0;
};

}  // namespace tovik
