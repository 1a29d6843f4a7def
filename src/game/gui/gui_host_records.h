#pragma once
// Records that pass between the GUI runtime and its host: the text layout a
// host may adjust, the options file record, the memory card and agent file
// records the save flow works with, and the small records of the host's
// registry, lobby, roster and equipment operations. Only the fields the
// screens read are kept; the services behind the hosts fill them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "agent_file_names.h"

namespace tovik {

struct AgentPartCache;

// The card status a save flow works with.
struct SaveCardStatus {
    std::uint8_t present = 0;
    std::uint8_t formatted = 0;
    std::uint8_t has_save_directory = 0;
    std::int32_t free_kb = 0;
    std::int32_t card_id = 0;
};


}  // namespace tovik

namespace tovik::gui {

// The laid-out text box the painter draws a widget's text from.
struct GuiTextLayout {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t font = 0;
    std::array<float, 4> colour{};
    std::string text;
    std::uint8_t style = 0;
    std::uint8_t align_right = 0;
    std::uint8_t align_left = 0;
    std::uint8_t option_a = 0;
    std::uint8_t option_host = 0;
    std::uint8_t option_b = 0;
    std::uint32_t scale = 0;  // 0: the painter's default of 0.6
};

// The 36-byte options file "QKV.CFG" and the options screen's working copy.
struct OptionsRecord {
    std::uint32_t version = 1;
    std::uint8_t manual_aim = 0;
    std::uint8_t rumble = 1;
    std::uint8_t free_look_x = 1;
    std::uint8_t free_look_y = 0;
    float sfx_volume = 0.8f;
    float voice_volume = 1.0f;
    float music_volume = 0.8f;
    std::int32_t sound_mode = 0;
    std::array<std::uint8_t, 2> reserved_flags{1, 1};
    std::array<std::uint8_t, 2> reserved_zero{};
    float gamma = 0.0f;
    std::int32_t video_mode = 0;

    // The bits of the fields in which `other` differs (kOptions... below);
    // `version` and the reserved bytes never count.
    std::uint32_t changes(const OptionsRecord& other) const;
};

// A card save in progress, kept by every widget that can own one.
struct SaveFlowState {
    std::int32_t popup = -2;
    std::uint8_t mode = 0;  // 0 slot save, 1 own file, 2 auto, 3 rename, 4 options file
    std::int32_t slot = 0;
    std::uint8_t notice_shown = 0;
    std::string agent_name;
};

// One online server the connect screen offers.
struct OnlineServerProfile {
    std::string name;
    std::string address;  // host name with an optional ":port"
    std::uint8_t current = 0;
};

// Registry, profile, lobby and roster rows. The hosts define what fills them.
// One level's record of the agent (also a level's results in the statistics
// table): the eight little-endian words of its 32-byte level-state record, in
// order (best times of the two modes, the two pars, the two minimum
// statistics, the objective count and the completed objectives).
struct LevelRecord {
    std::array<std::int32_t, 8> words{};
    bool operator==(const LevelRecord&) const = default;
};
// A requirement behind an award, a level or the agency's file: its key, state
// (0 classified, 1 known but not met, 2 met), the text shown for a known one,
// the numbers of its slide picture and the item previewed under the cursor.
struct RequirementRecord {
    std::optional<std::string> key;
    std::int32_t state = 0;
    std::optional<std::string> display_name;
    std::int32_t slide_a = 0;
    std::int32_t slide_b = 0;
    std::int32_t slide_c = 0;
    std::int32_t preview_id = 0;
    bool operator==(const RequirementRecord&) const = default;
};
// A row of the agent's award lists (0 the special ratings, 1 the
// commendations, 2 the medals): the award's string id, whether it was earned
// (non-zero; the low byte counts), the item previewed and its value.
struct AwardRecord {
    std::uint32_t id = 0;
    std::uint32_t earned = 0;
    std::int32_t preview_id = 0;
    std::int32_t value = 0;
    bool operator==(const AwardRecord&) const = default;
};
// The command centre's view of a requirement: its key and state byte.
struct BonusItem {
    std::optional<std::string> name;  // a string-table key
    std::uint8_t status = 0;          // 0 classified, 1 and 2 known
};
using ObjectiveRow = RequirementRecord;
struct ObjectiveRecord {
    std::int32_t id = 0;
    std::int32_t type = 0;
    std::int32_t state = 0;
    std::string text_key;
};
// A rank: the registry's rows carry the points it needs; the agent's own rank
// row carries its number (an agent's row may lack its name).
struct RankRow {
    std::optional<std::string> name_key;
    std::int32_t clp = 0;
    std::int32_t number = 0;
};
struct DossierRow {
    std::string name_key;
    std::string text_key;
};
// A rating row: its string id, state 1 when it was earned (in this level,
// for the debrief), the agent's progress toward it in percent and the item
// its earning unlocks (the name key is not filled by the front end: the
// screens look the id up).
struct RatingRow {
    std::string name_key;
    std::int32_t value = 0;  // the progress in percent
    std::int32_t id = 0;
    std::int32_t state = 0;
    std::int32_t preview_id = 0;
};
// A rank or dossier of the personnel lists: its text key, rank number, the
// rank a dossier needs, the item previewed under the list cursor and the
// voice played with a rank's slide (NUL-padded, set when has_voice is).
struct PersonnelRecord {
    std::optional<std::string> key;
    std::int32_t number = 0;
    std::int32_t required_rank = 0;
    std::int32_t preview_id = 0;
    std::array<char, 16> voice_name{};
    std::uint8_t has_voice = 0;
};
// A network configuration of the online connect screen's list; the last one
// whose default flag is set is the one preselected.
struct NetworkConfig {
    std::string name;
    std::int32_t default_flag = 0;
};
// A universe the network configuration offers (a name and its value), and
// one the lobby lists or a universe server gives (an id and a name).
struct UniverseChoice {
    std::string name;
    std::string value;
};
struct UniverseEntry {
    std::uint32_t id = 0;
    std::string name;
};
// One chunk of an announcement; the chunks of one id form one announcement.
struct LobbyAnnouncement {
    std::int32_t id = 0;
    std::string text;
    bool operator==(const LobbyAnnouncement&) const = default;
};
// A lobby callback as the lobby update hands it to the screen waiting for it.
struct LobbyCallback {
    std::int32_t kind = 0;
    std::int32_t value = 0;
};
struct LobbyMessage {
    std::int32_t kind = 0;
    std::string sender;
    std::string text;
    std::int32_t id = 0;
    std::uint8_t read = 0;  // marked through lobby_message_store
};
struct LobbyGameInfo {
    std::int32_t players = 0;
    std::int32_t entry_id = 0;   // the id the game's list entry carries
    std::int32_t mission = -1;
    std::uint8_t confirm = 0;    // a join from a contact asks first
    std::string text;            // the display name before its first tab
};
struct LobbyGame {
    std::int32_t id = 0;
    std::string name;
    std::int32_t mission = -1;
    std::int32_t players = 0;
    std::int32_t capacity = 0;
};
// The lobby's lists as the lobby screens read them every frame.
struct LobbyGameStatusRecord {
    std::int32_t game_id = 0;
    std::int32_t players = 0;
    std::int32_t max_players = 0;
    std::int32_t level = 0;
    std::int32_t filter_type = 0;
    std::int32_t extra = 0;
    std::int32_t open = 0;
};
// A chat record that arrived since the last read; the flag marks a private
// message.
struct LobbyChatRecord {
    std::int32_t id = 0;
    std::string name;
    std::string text;
    std::uint8_t flag = 0;
};
// A player, contact or cell member; presence 3 in a game, 2 in the lobby.
struct LobbyPersonRecord {
    std::int32_t id = 0;
    std::string name;
    std::int32_t presence = 0;
    std::int32_t game_id = 0;  // the game a contact plays in
};
struct LobbyGameRecord {
    std::int32_t game_id = 0;
    std::string description;  // name, tab, limit, mission, filter, id
    std::int32_t state = 0;
    std::int32_t players = 0;
};
// A list with the revision number the lobby gives it; an unchanged number
// means unchanged entries.
struct LobbyPersonList {
    std::int32_t revision = 0;
    std::vector<LobbyPersonRecord> people;
};
struct LobbyGameList {
    std::int32_t revision = 0;
    std::vector<LobbyGameRecord> games;
};
struct CellMember {
    std::int32_t account_id = 0;
    std::string name;
    std::uint8_t leader = 0;
    std::int32_t presence = 0;  // 3 in a game, 2 in the lobby, other values offline
};
struct QuipRecord {
    std::string text_key;
    std::string sound;
    std::uint8_t replayed = 0;
};
struct InventorySlots {
    std::array<std::int32_t, 8> items{-1, -1, -1, -1, -1, -1, -1, -1};
};
struct ItemEntry {
    std::int32_t item = -1;
    std::int32_t count = 0;
};
struct PlayerEntry {
    std::uint8_t present = 0;
    std::int32_t key = 0;
};
struct AttachTable {
    std::array<std::int32_t, 10> attach{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};
// A player's measured connection quality, from 0 to 1 (1 full quality).
struct ConnectionStatus {
    float status = 0.0f;
    std::uint8_t valid = 0;
};
using AgentRecordBytes = std::vector<std::uint8_t>;  // the 2936-byte agent record
inline constexpr std::size_t kAgentRecordSize = 2936;
inline constexpr std::size_t kAppearanceBlockSize = 1088;
using AppearanceBlock = std::array<std::uint8_t, kAppearanceBlockSize>;

// The port settings page the host gives for widget type 42; the page shows
// up to nine rows.
class PortSettingsScreen {
public:
    virtual ~PortSettingsScreen() = default;
    virtual std::string page_title() const = 0;
    // An empty label hides the row.
    virtual std::string row_label(std::int32_t row) const = 0;
    virtual std::string value_text(std::int32_t row) const = 0;
    // Action 0 left, 1 right, 2 confirm, 3 l1, 4 r1 (row -1 for l1 and r1
    // off the rows); true when something changed.
    virtual bool activate_row(std::int32_t row, std::int32_t action) = 0;
    // Changes whenever the page's contents change.
    virtual std::uint64_t revision() const = 0;
    // True when the page took the back button itself and stays open.
    virtual bool back() = 0;
    // The page screen woke.
    virtual void reset() = 0;
    // The page screen is being left.
    virtual void leave() = 0;
};

// The front end's character part cache (the appearance code's); the GUI
// runtime only hands it on.
using PartCache = ::tovik::AgentPartCache;

}  // namespace tovik::gui
