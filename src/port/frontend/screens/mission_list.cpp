/*
 * Decides what the lobby's table shows. mission_list_build_rows runs each source entry through
 * mission_list_row_state, sorts the survivors and finds the selected entry again, and
 * mission_list_cell_text then turns a row and column into text and colour. Rows hold an entry's id
 * and its index in the source list, not a copy, so they must be rebuilt after the source changes.
 * The layout number controls both the columns and the sort order, while filter_kind controls which
 * entries appear.
 */
#include "mission_list.h"

#include "gui_arith.h"

#include <cctype>
#include <cstdio>

#include "gui_level_table.h"
#include "screen_widgets.h"

namespace tovik::frontend_screens {

namespace {

// Indexed by column type, not by position on the screen. Layout 1 has types 0, 1 and 2 and so
// measures 224 + 140 + 60 = 424; layout 0 has types 3, 4 and 5 and measures 224 + 80 + 70 = 374.
constexpr std::array<std::int32_t, kMissionListColumnTypes> kColumnWidths = {224, 140, 60, 224, 80, 70};

// The online missions' level slots; mission 15 has none.
constexpr std::array<std::int32_t, 17> kOnlineMissionSlots = {0, 1, 2, 4, 5, 8, 12, 13, 16, 0, 0, 0, 0, 1, 2, -1, 3};

constexpr std::array<float, 4> kWhite = {1.0f, 1.0f, 1.0f, 1.0f};
constexpr std::array<float, 4> kGrey = {128.0f / 255.0f, 128.0f / 255.0f, 128.0f / 255.0f, 1.0f};
constexpr std::array<float, 4> kClosedGame = {1.0f, 80.0f / 255.0f, 80.0f / 255.0f, 1.0f};

std::string list_text(gui::GuiRuntime& runtime, const std::string& key) {
    return gui::string_before_nul(runtime.host().GetString(key).value_or(std::string()));
}

bool list_online(gui::GuiRuntime& runtime) { return runtime.host().online_active(); }

// Whether the agent has played the level of an online mission; a mission
// without a level is never playable.
bool list_level_allowed(gui::GuiRuntime& runtime, std::int32_t mission) {
    const std::int32_t slot = online_mission_level_slot(mission);
    if (slot < 0) return false;
    std::string name(gui::kGuiLevels[static_cast<std::size_t>(slot)].name);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name.size() > 16) name.resize(16);
    return runtime.host().level_played(agent_of(runtime), name) != 0;
}

// An entry must pass every test in turn. An open game with status 0, level 4 and 3 of 4 players
// gets through if no segment or level restriction applies; with 4 of 4 players, or with none, it
// is refused.
bool list_joinable(gui::GuiRuntime& runtime, const MissionListData& list, const LobbyListEntry& entry) {
    const bool open_game = entry.status == 0 && entry.open == 1;
    const bool joinable_player = list.in_game_joinable != 0 && entry.status == 1;
    if (!open_game && !joinable_player) return false;
    // The range 0 to 16 is that of kOnlineMissionSlots.
    if (entry.level < 0 || entry.level > 16) return false;
    // A segment of -1 means no limit; any other value admits only games of exactly that level.
    if (runtime.online_segment != -1 && runtime.online_segment != entry.level) return false;
    if (runtime.level_restriction && !list_level_allowed(runtime, entry.level)) return false;
    if (entry.players == 0 || entry.players >= entry.max_players) return false;
    return entry.filter_type != 1 && entry.filter_type != 2;
}

LobbySortOrder list_order(std::uint8_t layout) {
    if (layout == 0) return LobbySortOrder::game;
    if (layout == 3) return LobbySortOrder::status;
    return LobbySortOrder::name;
}

// The index is checked against the source as it is now, so a row left from before the list shrank
// gives null instead of reading past the end.
const LobbyListEntry* list_entry_of(const MissionListData& list, const LobbyListRow& row) {
    if (list.source == nullptr || row.entry < 0 ||
        static_cast<std::size_t>(row.entry) >= list.source->entries.size())
        return nullptr;
    return &list.source->entries[static_cast<std::size_t>(row.entry)];
}

// The caller passes colour already set for the row, and it is replaced only when the level name of
// a game that is not open is returned. A version mismatch in LAN mode takes precedence over
// everything else.
std::string list_status_text(gui::GuiRuntime& runtime, const MissionListData& list, const LobbyListEntry& entry,
                             std::array<float, 4>& colour) {
    if (runtime.lan_mode && entry.version_mismatch != 0) return "VERSION MISMATCH";
    if (list.show_level != 0 && (entry.status == 0 || entry.status == 1) && entry.level >= 0 && entry.level <= 8) {
        // Level 4, for example, maps to slot 5 and asks for "SHORT_LEVEL5". If that string is
        // missing, the ordinary status text below is used.
        const std::optional<std::string> level = runtime.host().GetString(
            formatted("SHORT_LEVEL%d", kOnlineMissionSlots[static_cast<std::size_t>(entry.level)]));
        if (level) {
            if (entry.open != 1) colour = kClosedGame;
            return gui::string_before_nul(*level);
        }
    }
    // The unsigned cast lets one comparison catch negative values too, since -1 becomes a very
    // large number.
    if (static_cast<std::uint32_t>(entry.status) > 3)
        throw_gui_runtime_unhosted(0x002ab0e4u, "an AgentStatus index past the four of +d0");
    return list.agent_status[static_cast<std::size_t>(entry.status)];
}

std::string list_rank_text(gui::GuiRuntime& runtime, const LobbyListEntry& entry) {
    if (!list_online(runtime)) return "---";
    const std::optional<std::int32_t> rank = runtime.host().account_rank(entry.id);
    if (!rank || *rank < 0) return "---";
    const std::vector<gui::PersonnelRecord> ranks = runtime.host().rank_list();
    if (static_cast<std::size_t>(*rank) >= ranks.size()) return "---";
    // The account's rank is a position in rank_list, and the record found there supplies the
    // number for the key. A number of 4 gives "S_RANK_05", padded to two digits. Being offline, an
    // unknown rank or a missing text all end as "---".
    const std::optional<std::string> text =
        runtime.host().GetString(formatted("S_RANK_%2.2d", ranks[static_cast<std::size_t>(*rank)].number + 1));
    return text ? gui::string_before_nul(*text) : std::string("---");
}

std::string list_filter_text(const MissionListData& list, const LobbyListEntry& entry) {
    if (entry.filter_type >= 0 && entry.filter_type <= 4)
        return list.filter_names[static_cast<std::size_t>(entry.filter_type)];
    // Value 5 fails outright, whereas other values outside 0 to 4 show "---".
    if (entry.filter_type == 5)
        throw_gui_runtime_unhosted(0x002ab1a8u, "+f4[5] (past the five FilterType texts)");
    return "---";
}

std::string list_players_text(const LobbyListEntry& entry) {
    if (entry.status != 0 && entry.status != 1) return "---";
    char buffer[64];
    // A count of -1 is shown as 0, so -1 players with a maximum of 4 reads "0 / 4".
    std::snprintf(buffer, sizeof buffer, "%d / %d", entry.players == -1 ? 0 : entry.players,
                  entry.max_players == -1 ? 0 : entry.max_players);
    return buffer;
}

}  // namespace

std::int32_t mission_column_width(std::int32_t type) {
    if (static_cast<std::uint32_t>(type) >= kColumnWidths.size())
        throw_gui_runtime_unhosted(0x002abfd8u, "a column type past the width table 0048bc40");
    return kColumnWidths[static_cast<std::size_t>(type)];
}

// The position in the returned vector is the column on the screen and the value is its type.
// Layout 4 has no columns at all, and mission_list_build_rows also leaves its rows unsorted.
std::vector<std::int32_t> mission_layout_columns(std::int32_t layout) {
    switch (layout) {
    case 0: return {3, 4, 5};
    case 1: return {0, 1, 2};
    case 2: return {0};
    case 3: return {0, 1, 5};
    case 4: return {};
    default: throw_gui_runtime_unhosted(0x002abf88u, "a column layout past the five of 0048bc60");
    }
}

std::int32_t online_mission_level_slot(std::int32_t mission) {
    if (mission < 0 || static_cast<std::size_t>(mission) >= kOnlineMissionSlots.size()) return -1;
    return kOnlineMissionSlots[static_cast<std::size_t>(mission)];
}

void mission_list_load_texts(gui::GuiRuntime& runtime, MissionListData& list) {
    for (std::size_t j = 0; j < list.agent_status.size(); ++j)
        list.agent_status[j] = list_text(runtime, formatted("AgentStatus%d", static_cast<std::int32_t>(j)));
    for (std::size_t j = 0; j < list.ping_result.size(); ++j)
        list.ping_result[j] = list_text(runtime, formatted("PingResult%d", static_cast<std::int32_t>(j)));
    for (std::size_t j = 0; j < list.filter_names.size(); ++j)
        list.filter_names[j] = list_text(runtime, formatted("FilterType%d", static_cast<std::int32_t>(j)));
    for (std::size_t k = 0; k < list.headers.size(); ++k) {
        const std::optional<std::string> header =
            runtime.host().GetString(formatted("MisListHeader%d", static_cast<std::int32_t>(k)));
        // A missing header stays nullopt, while the missing texts above become empty strings, so a
        // reader can still tell an absent header from a blank one.
        list.headers[k] = header ? std::optional<std::string>(gui::string_before_nul(*header)) : std::nullopt;
    }
}

void mission_list_reset_selection(MissionListData& list) {
    list.selected_id = -1;
    list.selected_index = -1;
    list.selected_row = -1;
}

std::int32_t mission_list_row_state(gui::GuiRuntime& runtime, const MissionListData& list,
                                    const LobbyListEntry* entry) {
    if (entry == nullptr) return 0;
    // Without a session rows appear only in LAN mode. There a mismatched version is grey under
    // every filter, because this test comes before the switch.
    if (!list_online(runtime) || runtime.lan_mode) {
        if (!runtime.lan_mode) return 0;
        if (entry->version_mismatch != 0) return kMissionRowGrey;
    }
    // Kind 0 keeps entries of status 2 other than the player's own, kind 1 keeps everything, kind
    // 2 only what list_joinable accepts, and kind 3 everyone but the player.
    switch (list.filter_kind) {
    case 0: return entry->status == 2 && entry->id != list.own_account_id ? kMissionRowSelectable : 0;
    case 1: return kMissionRowSelectable;
    case 2: return list_joinable(runtime, list, *entry) ? kMissionRowSelectable : 0;
    case 3: return entry->id == list.own_account_id ? 0 : kMissionRowSelectable;
    default: return 0;
    }
}

std::int32_t mission_list_build_rows(gui::GuiRuntime& runtime, MissionListData& list) {
    list.rows.clear();
    // Without a source the rows are emptied but the selection is not touched, so the index
    // returned is the earlier one.
    if (list.source == nullptr) return list.selected_index;
    if (list_online(runtime) || runtime.lan_mode) {
        const std::vector<LobbyListEntry>& entries = list.source->entries;
        for (std::size_t k = 0; k < entries.size(); ++k) {
            const std::int32_t state = mission_list_row_state(runtime, list, &entries[k]);
            // Bit 2 means the row is shown, so both grey (2) and selectable (3) rows are kept. The
            // source index is stored before sorting, which lets each row find its entry again
            // wherever it ends up.
            if ((state & 2) != 0) list.rows.push_back({entries[k].id, static_cast<std::int32_t>(k), state});
        }
        if (list.layout != 4) sort_lobby_rows(list.rows.data(), list.rows.size(), entries, list_order(list.layout));
    }
    const std::int32_t count = static_cast<std::int32_t>(list.rows.size());
    bool found = false;
    for (std::int32_t k = 0; k < count && !found; ++k) {
        if (list.rows[static_cast<std::size_t>(k)].key != list.selected_id) continue;
        list.selected_row = k;
        found = true;
    }
    // When the selected id is gone the position is kept instead. If row 5 was selected and five
    // rows remain, the last one, row 4, takes over.
    if (!found) {
        if (list.selected_row == -1) list.selected_row = 0;
        if (list.selected_row >= count) list.selected_row = count - 1;
    }
    const LobbyListRow* row = list.selected_row >= 0 && list.selected_row < count
                                  ? &list.rows[static_cast<std::size_t>(list.selected_row)]
                                  : nullptr;
    const LobbyListEntry* entry = row != nullptr ? list_entry_of(list, *row) : nullptr;
    if (entry != nullptr) {
        list.selected_id = entry->id;
        list.selected_index = row->entry;
    } else {
        list.selected_row = -1;
        list.selected_id = -1;
        list.selected_index = -1;
    }
    // Taken before the final clamp. With no rows the function returns -1, yet selected_row is left
    // at 0, so the return value and not the row tells whether something is selected.
    const std::int32_t result = list.selected_index;
    if (list.selected_row >= count) list.selected_row = count - 1;
    if (list.selected_row < 0) list.selected_row = 0;
    return result;
}

void mission_list_take_selection(MissionListData& list, std::int32_t row) {
    // A row outside the table changes only the position. The id, index and flags keep their old
    // values, and the next rebuild looks for the old id again.
    list.selected_row = row;
    if (row < 0 || static_cast<std::size_t>(row) >= list.rows.size()) return;
    const LobbyListRow& chosen = list.rows[static_cast<std::size_t>(row)];
    list.selected_id = chosen.key;
    list.selected_index = chosen.entry;
    list.selected_flags = chosen.flags;
}

std::optional<gui::MissionListCell> mission_list_cell_text(gui::GuiRuntime& runtime, const MissionListData& list,
                                                           std::int32_t column, std::int32_t row) {
    if (!list.template_present || list.source == nullptr || row < 0 ||
        static_cast<std::size_t>(row) >= list.rows.size())
        return std::nullopt;
    const LobbyListRow& shown = list.rows[static_cast<std::size_t>(row)];
    const LobbyListEntry* entry = list_entry_of(list, shown);
    if (entry == nullptr) return std::nullopt;
    gui::MissionListCell cell;
    // Bit 1 marks a selectable row, so value 3 is white and value 2 grey. The status column may
    // still replace this colour.
    cell.colour = (shown.flags & 1) != 0 ? kWhite : kGrey;
    if (static_cast<std::uint32_t>(column) > 3)
        throw_gui_runtime_unhosted(0x002aaffcu, "a column past the four of 0048bc64");
    // Column 3 is accepted but stays without text, unlike a missing row, which gives no cell at
    // all.
    if (column == 3) return cell;
    const std::vector<std::int32_t> columns = mission_layout_columns(list.layout);
    // A layout may have fewer columns than are asked for. Layout 2 has one, so column 1 gets type
    // -1 and the cell comes back with only its colour set.
    const std::int32_t type = static_cast<std::size_t>(column) < columns.size()
                                  ? columns[static_cast<std::size_t>(column)]
                                  : -1;
    switch (type) {
    case 0:
    case 3:
        cell.text = entry->name;
        cell.ellipsis = 1;
        break;
    case 1: cell.text = list_status_text(runtime, list, *entry, cell.colour); break;
    case 2: cell.text = list_rank_text(runtime, *entry); break;
    case 4: cell.text = list_filter_text(list, *entry); break;
    case 5: cell.text = list_players_text(*entry); break;
    default: break;
    }
    return cell;
}

}  // namespace tovik::frontend_screens
