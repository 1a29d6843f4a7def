/*
 * Drives the mission list from a scripted host and checks which rows it shows, in what order, with
 * what cell texts and which selection. A test fills the source entries, picks a layout or filter,
 * builds the rows and then reads names or cells. Rows hold only indexes into the source, while
 * cell texts are worked out at the moment they are read, from the current layout and entries. Some
 * tests use this to change the layout or an entry without building again. Numbers outside the
 * known layouts, columns, filter types or statuses are expected to throw.
 */
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "gui_runtime.h"
#include "mission_list.h"
#include "recording_gui_host.h"

namespace mission_list_test {

using namespace tovik;
using namespace tovik::frontend_screens;

LobbyListEntry person(std::int32_t id, const std::string& name, std::int32_t status) {
    LobbyListEntry e;
    e.id = id;
    e.name = name;
    e.status = status;
    e.kind = 2;
    return e;
}

// The players come before the limit here: game(10, 2, 3, 4) is mission 2 with 3 players of 4.
LobbyListEntry game(std::int32_t id, std::int32_t level, std::int32_t players, std::int32_t max_players,
                    std::int32_t open = 1, std::int32_t filter_type = 0) {
    LobbyListEntry e;
    e.id = id;
    e.name = "Game " + std::to_string(id);
    e.status = 0;
    e.level = level;
    e.players = players;
    e.max_players = max_players;
    e.open = open;
    e.filter_type = filter_type;
    return e;
}

// A mission list over a scripted lobby: online or not, the agent's played
// levels and the accounts' ranks.
struct ScriptedList {
    // The host must stay declared before the runtime, which is constructed from it; members are
    // initialised in the order of their declaration.
    test::RecordingGuiHost host;
    gui::GuiRuntime runtime{host};
    bool online = true;
    // The join filter tests rely on this set: mission 2 must count as played and mission 1 as
    // unplayed.
    std::set<std::string> played = {"toronto1", "toronto3", "belarus2", "ukraine"};
    LobbyEntryList source;
    MissionListData list;

    ScriptedList() {
        // The callbacks capture this, so a ScriptedList must not be copied or moved: the copy's
        // host would go on reading the old object's members.
        host.on_online_active = [this] { return online; };
        host.on_current_agent = [] { return 7u; };
        host.on_level_played = [this](std::uint32_t, const std::string& level) {
            return played.count(level) ? 1 : 0;
        };
        host.strings = {{"AgentStatus0", "Hosting"}, {"AgentStatus1", "Playing"}, {"AgentStatus2", "Lobby"},
                        {"AgentStatus3", "Offline"}, {"FilterType0", "Anyone"},   {"FilterType1", "Contacts"},
                        {"FilterType2", "Cell"},      {"FilterType3", "Ranked"},  {"FilterType4", "Open"},
                        {"MisListHeader0", "Name"},   {"MisListHeader5", "Players"}, {"SHORT_LEVEL2", "Toronto 3"},
                        {"S_RANK_04", "Major"}};
        // The texts are loaded through the host, so its strings have to be filled in before this
        // call.
        mission_list_load_texts(runtime, list);
        list.source = &source;
        list.template_present = true;
        // Account 1 is "Me" in the filter test, the row that some filters hide.
        list.own_account_id = 1;
    }

    // The indexes are looked up in the current source, so after entries are removed the rows must
    // be built again before this is called.
    std::vector<std::string> names() const {
        std::vector<std::string> shown;
        for (const LobbyListRow& row : list.rows) shown.push_back(source.entries[row.entry].name);
        return shown;
    }
    std::string cell(std::int32_t column, std::int32_t row) {
        const std::optional<gui::MissionListCell> c = mission_list_cell_text(runtime, list, column, row);
        return c ? c->text : std::string("<none>");
    }
};

TEST(MissionList, LayoutsColumnsAndOrders) {
    // The values are column numbers, whereas the cell functions take a position within the layout:
    // position 2 of layout 0 is column 5, the players.
    EXPECT_EQ(mission_layout_columns(0), (std::vector<std::int32_t>{3, 4, 5}));
    EXPECT_EQ(mission_layout_columns(1), (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_EQ(mission_layout_columns(2), (std::vector<std::int32_t>{0}));
    EXPECT_EQ(mission_layout_columns(3), (std::vector<std::int32_t>{0, 1, 5}));
    EXPECT_TRUE(mission_layout_columns(4).empty());
    EXPECT_THROW(mission_layout_columns(5), std::exception);
    EXPECT_EQ(mission_column_width(0), 224);
    EXPECT_EQ(mission_column_width(5), 70);
    EXPECT_THROW(mission_column_width(6), std::exception);

    ScriptedList s;
    s.source.entries = {person(4, "Dee", 2), person(2, "bob", 2), person(3, "Ann", 1), person(5, "Cal", 3)};
    s.list.layout = 2;
    mission_list_build_rows(s.runtime, s.list);
    // 'b' is 98 and 'D' is 68, so "bob" comes after all the capitalised names.
    EXPECT_EQ(s.names(), (std::vector<std::string>{"Ann", "Cal", "Dee", "bob"})) << "bytewise name order";
    EXPECT_EQ(s.list.headers[0], std::optional<std::string>("Name"));
    EXPECT_FALSE(s.list.headers[1].has_value());
    EXPECT_EQ(s.cell(0, 0), "Ann");
    EXPECT_EQ(s.cell(1, 0), "") << "layout 2 has one column";
    // Position 1 is merely empty in a layout of one column, but position 4 is beyond what any
    // layout may ask for and throws.
    EXPECT_THROW(s.cell(4, 0), std::exception);

    s.list.layout = 4;
    mission_list_build_rows(s.runtime, s.list);
    EXPECT_EQ(s.names(), (std::vector<std::string>{"Dee", "bob", "Ann", "Cal"})) << "layout 4 keeps the order";
    EXPECT_EQ(s.cell(0, 0), "");
}

TEST(MissionList, FiltersDecideTheRows) {
    ScriptedList s;
    s.source.entries = {person(1, "Me", 2), person(2, "Lobby", 2), person(3, "Gaming", 1), person(4, "Gone", 3)};
    struct Case {
        std::uint8_t filter;
        std::vector<std::string> shown;
    };
    // Filter 0 leaves only people with status 2 other than the own account, filter 1 shows
    // everyone, and filter 3 hides just the own account.
    for (const Case& c : {Case{0, {"Lobby"}}, Case{1, {"Gaming", "Gone", "Lobby", "Me"}},
                          Case{3, {"Gaming", "Gone", "Lobby"}}}) {
        SCOPED_TRACE(c.filter);
        s.list.filter_kind = c.filter;
        mission_list_build_rows(s.runtime, s.list);
        EXPECT_EQ(s.names(), c.shown);
    }
    s.online = false;
    s.list.filter_kind = 1;
    mission_list_build_rows(s.runtime, s.list);
    EXPECT_TRUE(s.list.rows.empty()) << "no rows while the lobby is offline";
}

TEST(MissionList, JoinFilterAsksForAnOpenPlayedGameWithRoom) {
    struct Case {
        const char* what;
        LobbyListEntry entry;
        std::int32_t online_segment;
        bool restriction;
        bool listed;
    };
    // Most cases change one thing about the first: 3 of 4 players passes, while 4 and 0 of 4 fail.
    // An online segment of -1 means no mission is chosen; otherwise the game's mission must equal
    // it. Mission 15 has no level that could have been played, so it passes only without the
    // restriction, and mission 17 fails even then.
    const Case cases[] = {
        {"open game with room", game(10, 2, 3, 4), -1, true, true},
        {"full game", game(10, 2, 4, 4), -1, true, false},
        {"no players", game(10, 2, 0, 4), -1, true, false},
        {"closed game", game(10, 2, 3, 4, 0), -1, true, false},
        {"contacts only", game(10, 2, 3, 4, 1, 1), -1, true, false},
        {"cell only", game(10, 2, 3, 4, 1, 2), -1, true, false},
        {"filter 3", game(10, 2, 3, 4, 1, 3), -1, true, true},
        {"mission 15 has no level", game(10, 15, 3, 4), -1, false, true},
        {"mission 15 under the restriction", game(10, 15, 3, 4), -1, true, false},
        {"an unplayed level", game(10, 1, 3, 4), -1, true, false},
        {"an unplayed level without the restriction", game(10, 1, 3, 4), -1, false, true},
        {"another mission chosen", game(10, 2, 3, 4), 5, true, false},
        {"its mission chosen", game(10, 2, 3, 4), 2, true, true},
        {"mission 17", game(10, 17, 3, 4), -1, false, false},
        {"a player in a game", person(10, "P", 1), -1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedList s;
        s.runtime.online_segment = c.online_segment;
        s.runtime.level_restriction = c.restriction;
        s.list.filter_kind = 2;
        // The filter is asked directly, without building rows: 3 means listed and 0 means left
        // out.
        EXPECT_EQ(mission_list_row_state(s.runtime, s.list, &c.entry), c.listed ? 3 : 0);
    }
    ScriptedList s;
    s.list.filter_kind = 2;
    // Status 1 was refused in the table. With this flag set, and a mission and free places filled
    // in, the same status is accepted.
    s.list.in_game_joinable = 1;
    s.runtime.level_restriction = false;
    LobbyListEntry playing = person(10, "P", 1);
    playing.level = 2;
    playing.players = 1;
    playing.max_players = 4;
    EXPECT_EQ(mission_list_row_state(s.runtime, s.list, &playing), 3) << "a contact's game may be joined";
}

TEST(MissionList, LanGamesOfAnotherVersionAreGrey) {
    ScriptedList s;
    s.online = false;
    // LAN mode lets rows appear although the host reports offline, which otherwise empties the
    // list.
    s.runtime.lan_mode = true;
    LobbyListEntry other = game(5, 2, 1, 4);
    other.version_mismatch = 1;
    s.source.entries = {other, game(6, 2, 1, 4)};
    s.list.layout = 3;
    s.list.show_level = 1;
    mission_list_build_rows(s.runtime, s.list);
    ASSERT_EQ(s.list.rows.size(), 2u);
    // A game of another version is still listed, but with flags 2 instead of 3, and its level text
    // gives way to the mismatch notice.
    EXPECT_EQ(s.list.rows[0].flags, 2);
    EXPECT_EQ(s.cell(1, 0), "VERSION MISMATCH");
    const std::optional<gui::MissionListCell> grey = mission_list_cell_text(s.runtime, s.list, 0, 0);
    ASSERT_TRUE(grey);
    EXPECT_FLOAT_EQ(grey->colour[0], 128.0f / 255.0f);
    EXPECT_EQ(grey->ellipsis, 1);
    EXPECT_EQ(s.list.rows[1].flags, 3);
    EXPECT_EQ(s.cell(1, 1), "Toronto 3") << "mission 2 is level slot 2";
}

TEST(MissionList, CellTexts) {
    ScriptedList s;
    // Account 30 has rank 1, whose record has number 3 and leads to S_RANK_04, "Major". Account 31
    // has rank 9, beyond the three records, and account 32 has no rank; both show dashes.
    s.host.on_account_rank = [](std::int32_t account) -> std::optional<std::int32_t> {
        if (account == 30) return 1;
        if (account == 31) return 9;
        return std::nullopt;
    };
    s.host.on_rank_list = [] {
        std::vector<gui::PersonnelRecord> ranks(3);
        ranks[1].number = 3;
        return ranks;
    };
    LobbyListEntry unknown_players = game(10, 2, -1, 4);
    LobbyListEntry closed = game(11, 2, 1, 4, 0, -1);
    s.source.entries = {unknown_players, closed, person(30, "Ranked", 2), person(31, "Past", 2),
                        person(32, "None", 2)};
    // Layout 4 does not sort, so row numbers equal entry indexes throughout this test. The layouts
    // set later change only what the cells show, as the rows are not built again.
    s.list.layout = 4;
    s.list.show_level = 1;
    mission_list_build_rows(s.runtime, s.list);
    ASSERT_EQ(s.list.rows.size(), 5u);

    s.list.layout = 0;  // name, filter, players
    // An unknown player count of -1 is shown as 0, while a person, who has no game, gets dashes.
    EXPECT_EQ(s.cell(2, 0), "0 / 4");
    EXPECT_EQ(s.cell(2, 2), "---");
    EXPECT_EQ(s.cell(1, 0), "Anyone");
    EXPECT_EQ(s.cell(1, 1), "---") << "a negative filter type";
    EXPECT_EQ(s.cell(3, 0), "");
    s.list.layout = 1;  // name, status, rank
    EXPECT_EQ(s.cell(1, 2), "Lobby");
    EXPECT_EQ(s.cell(1, 0), "Toronto 3");
    const std::optional<gui::MissionListCell> red = mission_list_cell_text(s.runtime, s.list, 1, 1);
    ASSERT_TRUE(red);
    EXPECT_FLOAT_EQ(red->colour[1], 80.0f / 255.0f) << "a closed game's level is red";
    EXPECT_EQ(s.cell(2, 2), "Major");
    EXPECT_EQ(s.cell(2, 3), "---") << "a rank past the table";
    EXPECT_EQ(s.cell(2, 4), "---");
    s.list.show_level = 0;
    // The same cell showed "Toronto 3" above: with show_level off, a hosted game falls back to its
    // status text.
    EXPECT_EQ(s.cell(1, 0), "Hosting");
    EXPECT_EQ(s.cell(0, 9), "<none>");
    s.list.template_present = false;
    EXPECT_EQ(s.cell(0, 0), "<none>") << "nothing drawn while asleep";

    s.list.template_present = true;
    s.list.layout = 0;
    // Filter texts exist for 0 to 4 and status texts for 0 to 3. A negative filter type gives
    // dashes, but one past the end throws.
    s.source.entries[0].filter_type = 5;
    EXPECT_THROW(s.cell(1, 0), std::exception);
    s.list.layout = 1;
    s.source.entries[2].status = 4;
    EXPECT_THROW(s.cell(1, 2), std::exception);
}

TEST(MissionList, SelectionFollowsTheEntry) {
    ScriptedList s;
    s.list.layout = 2;
    s.source.entries = {person(11, "A", 2), person(12, "B", 2), person(13, "C", 2), person(14, "D", 2),
                        person(15, "E", 2), person(16, "F", 2)};
    EXPECT_EQ(mission_list_build_rows(s.runtime, s.list), 0) << "a fresh list selects its first row";
    EXPECT_EQ(s.list.selected_id, 11);
    mission_list_take_selection(s.list, 5);
    EXPECT_EQ(s.list.selected_id, 16);
    s.source.entries[5].name = "Bb";  // moves from position 5 to 2
    // The return value is the index of the selected entry in the source, not its row: "Bb" is
    // still entry 5 but now stands in row 2. The selection is found again by its id, 16.
    EXPECT_EQ(mission_list_build_rows(s.runtime, s.list), 5);
    EXPECT_EQ(s.list.selected_row, 2);
    EXPECT_EQ(s.list.selected_id, 16);

    mission_list_take_selection(s.list, 2);
    s.source.entries = {person(11, "A", 2), person(12, "B", 2)};  // the selected entry vanished
    // Id 16 is gone, so the old row number 2 is used instead and limited to the last row, 1, whose
    // id 12 becomes the selection.
    EXPECT_EQ(mission_list_build_rows(s.runtime, s.list), 1);
    EXPECT_EQ(s.list.selected_row, 1) << "clamped to the last row";
    EXPECT_EQ(s.list.selected_id, 12);

    s.source.entries.clear();
    // With no rows left, the result and the selected id are -1, but the selected row goes back to
    // 0, so the row number alone does not show that something is selected.
    EXPECT_EQ(mission_list_build_rows(s.runtime, s.list), -1);
    EXPECT_EQ(s.list.selected_id, -1);
    EXPECT_EQ(s.list.selected_row, 0);
}

}  // namespace mission_list_test
