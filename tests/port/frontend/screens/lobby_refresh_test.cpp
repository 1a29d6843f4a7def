/*
 * Feeds hand-made lobby records through the refresh functions and checks the list entries that
 * come out and when a list is marked dirty. Single records are tested first: game descriptions,
 * members and chat lines. Whole snapshots follow, where the lists keep their entries and revisions
 * from one refresh to the next. The tests reset the dirty marks by hand between refreshes, so a
 * mark found later must come from the call just made.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lobby_refresh.h"

namespace lobby_refresh_test {

using namespace tovik::frontend_screens;

// Only the description is parsed as text; the game id, state and player count travel beside it in
// the record.
LobbyGameRecord game(const std::string& description, std::int32_t game_id = 55, std::int32_t state = 1,
                     std::int32_t players = 2) {
    return {game_id, description, state, players};
}

TEST(LobbyRefresh, ParsesGameDescriptions) {
    // After the tab come the player limit, the mission, the filter type and the id: 4, 2, 0 and
    // 7001. The entry's id is thus the 7001 of the text, while its game_id is the record's 55.
    const std::optional<LobbyListEntry> night = parse_lobby_game(game("Night Ops\t4 2 0 7001"));
    ASSERT_TRUE(night);
    EXPECT_EQ(night->name, "Night Ops");
    EXPECT_EQ(night->id, 7001);
    EXPECT_EQ(night->max_players, 4);
    EXPECT_EQ(night->level, 2);
    EXPECT_EQ(night->filter_type, 0);
    EXPECT_EQ(night->game_id, 55);
    EXPECT_EQ(night->open, 1);
    EXPECT_EQ(night->players, 2);
    EXPECT_EQ(night->status, 0);
    EXPECT_EQ(night->kind, 0);
    EXPECT_EQ(night->extra, 0);

    struct Case {
        const char* what;
        std::string description;
        bool accepted;
        std::int32_t id;
    };
    const std::string name31(31, 'n');
    const std::string name32(32, 'n');
    // Most limits are tested from both sides: player limits 1 and 4 pass but 0 and 5 fail, mission
    // 8 passes but 9 fails, filter 5 passes but 6 fails, and a name may have 31 characters but not
    // 32. Without a tab the name would end after "Night", leaving "Ops" where a number is due. The
    // 60 spaces put the tab behind 69 characters. The lengths 19 and 10 carry the text behind the
    // NUL into the string, so that the cut is really tested.
    const Case cases[] = {
        {"limit 5", "Night Ops\t5 2 0 7001", false, 0},
        {"limit 0", "Night Ops\t0 2 0 7001", false, 0},
        {"mission 9", "Night Ops\t4 9 0 7001", false, 0},
        {"filter 6", "Night Ops\t4 2 6 7001", false, 0},
        {"filter 5 is none", "Night Ops\t4 8 5 7001", true, 7001},
        {"three numbers", "Night Ops\t4 2 0", false, 0},
        {"a sign without digits", "Night Ops\t4 2 0 -", false, 0},
        {"a 31-character name", name31 + "\t1 0 0 3", true, 3},
        {"a 32-character name", name32 + "\t1 0 0 3", false, 0},
        {"a 40-character name", std::string(40, 'n') + "\t1 0 0 3", false, 0},
        {"minus twelve", "G\t1 0 0 -12", true, -12},
        {"plus seven", "G\t1 0 0 +7", true, 7},
        {"no tab: the name ends at its space", "Night Ops 4 2 0 7001", false, 0},
        {"no tab in the first 64 characters", "Night Ops" + std::string(60, ' ') + "\t4 2 0 7001", false, 0},
        {"empty name", "\t4 2 0 7001", false, 0},
        {"cut at a NUL", std::string("G\t1 0 0 9\0 trailing", 19), true, 9},
        {"a NUL before the id", std::string("G\t1 0 0\0 9", 10), false, 0},
        {"an id beyond 32 bits", "G\t1 0 0 99999999999", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<LobbyListEntry> entry = parse_lobby_game(game(c.description));
        // This check is fatal: the first mismatch ends the test, and the cases after it do not
        // run.
        ASSERT_EQ(entry.has_value(), c.accepted);
        if (entry) {
            EXPECT_EQ(entry->id, c.id);
        }
    }
}

TEST(LobbyRefresh, MemberEntriesMapPresenceAndCutNames) {
    struct Case {
        std::int32_t presence;
        std::int32_t status;
    };
    // Presence 3 becomes status 1 and 2 stays 2; the other values tried, including the unknown 7,
    // become 3.
    for (const Case c : {Case{3, 1}, Case{2, 2}, Case{0, 3}, Case{7, 3}, Case{1, 3}}) {
        SCOPED_TRACE(c.presence);
        EXPECT_EQ(lobby_member_entry(1, "Ann", c.presence).status, c.status);
    }
    const LobbyListEntry long_name = lobby_member_entry(9, std::string(40, 'x'), 2);
    EXPECT_EQ(long_name.name, std::string(31, 'x'));
    EXPECT_EQ(lobby_member_entry(9, std::string("Bo\0b", 4), 2).name, "Bo");
    // A member entry describes no game by itself, so its counts and level are -1 rather than 0,
    // and its filter type is 5, the value that stands for none in game descriptions too.
    EXPECT_EQ(long_name.kind, 2);
    EXPECT_EQ(long_name.players, -1);
    EXPECT_EQ(long_name.max_players, -1);
    EXPECT_EQ(long_name.extra, -1);
    EXPECT_EQ(long_name.level, -1);
    EXPECT_EQ(long_name.filter_type, 5);
    EXPECT_EQ(long_name.game_id, 0);
}

TEST(LobbyRefresh, ChatKeepsTheHistoryLimit) {
    std::vector<LobbyChatRecord> nine;
    for (int k = 0; k < 9; ++k) nine.push_back({k, "Ann", "line " + std::to_string(k), 0});
    struct Case {
        std::int32_t history;
        std::size_t kept;
    };
    // At least 5 lines are kept however small the history setting is, so 3 and 0 both keep 5. A
    // setting of 20 keeps just the 9 lines there are.
    for (const Case c : {Case{8, 8}, Case{6, 6}, Case{5, 5}, Case{3, 5}, Case{0, 5}, Case{20, 9}}) {
        SCOPED_TRACE(c.history);
        LobbyEntryList chat;
        append_lobby_chat(chat, nine, c.history);
        ASSERT_EQ(chat.entries.size(), c.kept);
        EXPECT_EQ(chat.entries.back().text, "line 8");
        // The oldest lines go first: with 6 kept out of ids 0 to 8, the front is id 9 - 6 = 3.
        EXPECT_EQ(chat.entries.front().id, static_cast<std::int32_t>(9 - c.kept));
        EXPECT_EQ(chat.dirty, 1);
    }
    LobbyEntryList chat;
    // The name is cut from 40 to 31 characters and the text from 70 to 63, and the flag 9 is
    // stored as 1.
    append_lobby_chat(chat, {{4, std::string(40, 'a'), std::string(70, 't'), 9}}, 8);
    ASSERT_EQ(chat.entries.size(), 1u);
    EXPECT_EQ(chat.entries[0].name.size(), 31u);
    EXPECT_EQ(chat.entries[0].text.size(), 63u);
    EXPECT_EQ(chat.entries[0].chat_flag, 1);
    LobbyEntryList quiet;
    // With no new lines the list must stay unmarked.
    append_lobby_chat(quiet, {}, 8);
    EXPECT_EQ(quiet.dirty, 0);
}

TEST(LobbyRefresh, RevisionsRebuildOnlyChangedLists) {
    LobbyRefreshLists lists;
    LobbySnapshot snapshot;
    // Presence 1 drops Bo, so Cy moves up to index 1, where presence 3 shows as status 1. The game
    // "Bad" has a limit of 5 and fails to parse, which leaves it out without disturbing the other
    // game.
    snapshot.people = {{1, "Ann", 2, 0}, {2, "Bo", 1, 0}, {3, "Cy", 3, 77}};
    snapshot.people_revision = 4;
    snapshot.games = {game("Night Ops\t4 2 0 7001", 77), game("Bad\t5 2 0 1", 78)};
    snapshot.games_revision = 9;
    lobby_refresh_from(lists, LobbyPeopleSource::players, snapshot, {});
    ASSERT_EQ(lists.people.entries.size(), 2u) << "players offline or unknown are not listed";
    EXPECT_EQ(lists.people.entries[0].name, "Ann");
    EXPECT_EQ(lists.people.entries[1].status, 1);
    ASSERT_EQ(lists.games.entries.size(), 1u);
    EXPECT_EQ(lists.games.entries[0].id, 7001);
    EXPECT_EQ(lists.people.dirty, 1);
    EXPECT_EQ(lists.games.dirty, 1);
    EXPECT_EQ(lists.people_revision, 4);
    EXPECT_EQ(lists.games_revision, 9);

    lists.people.dirty = lists.games.dirty = 0;
    // The contents change here but the revisions stay at 4 and 9, so the refresh must not pick the
    // changes up. Whoever changes a snapshot's people or games has to change the revision as well.
    snapshot.people.push_back({4, "Di", 2, 0});
    snapshot.games.clear();
    lobby_refresh_from(lists, LobbyPeopleSource::players, snapshot, {});
    EXPECT_EQ(lists.people.entries.size(), 2u) << "an unchanged revision rebuilds nothing";
    EXPECT_EQ(lists.games.entries.size(), 1u);
    EXPECT_EQ(lists.people.dirty, 0);
    EXPECT_EQ(lists.games.dirty, 0);

    snapshot.games_revision = 10;
    lobby_refresh_from(lists, LobbyPeopleSource::players, snapshot, {});
    EXPECT_TRUE(lists.games.entries.empty());
    EXPECT_EQ(lists.games.dirty, 1) << "emptied by a new revision";
    lists.games.dirty = 0;
    // A new revision alone does not mark the list: going from one game to none did, going from
    // none to none does not.
    snapshot.games_revision = 11;
    lobby_refresh_from(lists, LobbyPeopleSource::players, snapshot, {});
    EXPECT_EQ(lists.games.dirty, 0) << "empty before and after";
}

TEST(LobbyRefresh, GameStatusUpdatesGamesAndContacts) {
    LobbyRefreshLists lists;
    LobbySnapshot snapshot;
    snapshot.people = {{5, "Ann", 3, 77}, {6, "Bo", 3, 88}, {7, "Cy", 2, 77}};
    snapshot.people_revision = 1;
    // In these records the game id is followed by the players and the limit, so game 77 has 3
    // players of 4. Game 88 is left out on purpose.
    const std::vector<LobbyGameStatusRecord> known = {{77, 3, 4, 2, 0, 0, 1}};
    lobby_refresh_from(lists, LobbyPeopleSource::contacts, snapshot, known);
    ASSERT_EQ(lists.people.entries.size(), 3u);
    EXPECT_EQ(lists.people.entries[0].players, 3) << "the known game's players";
    EXPECT_EQ(lists.people.entries[0].max_players, 4);
    EXPECT_EQ(lists.people.entries[0].game_id, 77);
    EXPECT_EQ(lists.people.entries[1].players, -1) << "a game the lobby does not know";
    EXPECT_EQ(lists.people.entries[1].game_id, 88);
    // Cy's record names game 77 too, but with presence 2 the id is dropped.
    EXPECT_EQ(lists.people.entries[2].game_id, 0) << "only contacts in a game carry its id";

    lists.people.dirty = 0;
    // The people revision is still 1 and the known games still lack 88, so Bo's new counts can
    // come only from the snapshot's own status records. They are written into the entry already
    // listed, which marks the list dirty.
    snapshot.game_status = {{88, 2, 3, 1, 4, 6, 1}};
    lobby_refresh_from(lists, LobbyPeopleSource::contacts, snapshot, known);
    EXPECT_EQ(lists.people.entries[1].players, 2);
    EXPECT_EQ(lists.people.entries[1].filter_type, 4);
    EXPECT_EQ(lists.people.entries[1].extra, 6);
    EXPECT_EQ(lists.people.dirty, 1);

    LobbyRefreshLists cell;
    LobbySnapshot members;
    // Presence 7 is listed with status 3 here, whereas the players source leaves out people who
    // are offline or unknown.
    members.people = {{1, std::string(40, 'm'), 7, 0}};
    lobby_refresh_from(cell, LobbyPeopleSource::cell_members, members, {});
    ASSERT_EQ(cell.people.entries.size(), 1u);
    EXPECT_EQ(cell.people.entries[0].name.size(), 31u);
    EXPECT_EQ(cell.people.entries[0].status, 3);
    cell.people.dirty = 0;
    lobby_refresh_from(cell, LobbyPeopleSource::cell_members, members, {});
    EXPECT_EQ(cell.people.dirty, 1) << "the cell members are read anew every refresh";
}

TEST(LobbyRefresh, LanGamesFillBothListsAndStayCleanWhenUnchanged) {
    LobbyRefreshLists lists;
    // The first id has an empty low half, so the entry gets 0x1234 with its lowest bit set,
    // 0x1235, as both id and game_id.
    std::vector<LobbyLanGameRecord> games = {{0x0000123400000000ull, "Den", 3, 1, 4, 2, 0, 0},
                                             {0x99ull, "Old", 1, 2, 4, 0, 0, 1}};
    lobby_refresh_lan_from(lists, games);
    ASSERT_EQ(lists.games.entries.size(), 2u);
    EXPECT_EQ(lists.games.entries[0].id, 0x1235);
    EXPECT_EQ(lists.games.entries[0].game_id, 0x1235);
    EXPECT_EQ(lists.games.entries[0].open, 1);
    EXPECT_EQ(lists.games.entries[1].open, 0);
    EXPECT_EQ(lists.games.entries[1].version_mismatch, 1);
    EXPECT_EQ(lists.people.entries.size(), 2u);
    EXPECT_EQ(lists.people.dirty, 1);
    EXPECT_EQ(lists.games.dirty, 1);

    lists.people.dirty = lists.games.dirty = 0;
    // No revision is passed for LAN games, so an unchanged list has to be recognised by its
    // contents.
    lobby_refresh_lan_from(lists, games);
    EXPECT_EQ(lists.people.dirty, 0);
    EXPECT_EQ(lists.games.dirty, 0);

    // Both lists hold the LAN games, so one changed player count has to mark both.
    games[0].players = 2;
    lobby_refresh_lan_from(lists, games);
    EXPECT_EQ(lists.people.dirty, 1);
    EXPECT_EQ(lists.games.dirty, 1);
    EXPECT_EQ(lists.games.entries[0].players, 2);
}

}  // namespace lobby_refresh_test
