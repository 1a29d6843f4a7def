/*
 * Builds small lobby lists by hand and checks how their rows compare and sort, which id a LAN game
 * gets, and what a failed join shows. The helpers give row k the key 100 + k, so a sorted list can
 * be read back as the original positions. The comparison is checked pair by pair, then the sort
 * built on it, first on one short list and then against model cases, where the model header is
 * available.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gui_runtime.h"
#include "lobby_list.h"
#include "recording_gui_host.h"
#ifdef TOVIK_HAVE_LOBBY_SORT_MODEL
#include "lobby_sort_model.h"
#endif

namespace lobby_list_test {

using namespace tovik;
using namespace tovik::frontend_screens;

// The player limit comes before the player count: entry(0, 1, 4, 3, "Z") has 3 players of 4.
LobbyListEntry entry(std::int32_t status, std::int32_t filter_type, std::int32_t max_players,
                     std::int32_t players, const std::string& name) {
    LobbyListEntry e;
    e.status = status;
    e.filter_type = filter_type;
    e.max_players = max_players;
    e.players = players;
    e.name = name;
    return e;
}

// An index of -1 makes a row without an entry; its key still tells it apart after sorting.
std::vector<LobbyListRow> rows_for(const std::vector<std::int32_t>& entry_indexes) {
    std::vector<LobbyListRow> rows;
    for (std::size_t k = 0; k < entry_indexes.size(); ++k)
        rows.push_back({static_cast<std::int32_t>(100 + k), entry_indexes[k], 0});
    return rows;
}

std::vector<std::int32_t> keys_of(const std::vector<LobbyListRow>& rows) {
    std::vector<std::int32_t> keys;
    for (const LobbyListRow& row : rows) keys.push_back(row.key);
    return keys;
}

TEST(LobbyList, OrdersRankTypesStatusesCountsAndNames) {
    struct Case {
        const char* what;
        LobbySortOrder order;
        LobbyListEntry a, b;
        int sign;  // of compare(a, b)
    };
    // Where a criterion should decide, the later ones often point the other way: type 1 beats type
    // 2 although its limit of 4 and name "Z" would rank it behind 2 and "A". In the names case
    // statuses 3 and 2 tie, as do limit and players, so "Bo" against "Ann" gives 1. In the last
    // case -2147483648 - 1 wraps to 2147483647, so the smaller limit ranks behind.
    const Case cases[] = {
        {"type 1 before type 2", LobbySortOrder::game, entry(0, 1, 4, 1, "Z"), entry(0, 2, 2, 1, "A"), -1},
        {"type 2 before type 0", LobbySortOrder::game, entry(0, 2, 4, 1, "Z"), entry(0, 0, 2, 1, "A"), -1},
        {"types 3 and 4 rank alike", LobbySortOrder::game, entry(0, 3, 2, 1, "A"), entry(0, 4, 2, 1, "A"), 0},
        {"type 0: status 2 after status 1", LobbySortOrder::game, entry(2, 0, 2, 1, "A"), entry(1, 0, 4, 3, "Z"), 1},
        {"type 0: status 1 after status 0", LobbySortOrder::game, entry(1, 0, 2, 1, "A"), entry(0, 0, 4, 3, "Z"), 1},
        {"type 1: status 2 first", LobbySortOrder::game, entry(2, 1, 4, 3, "Z"), entry(0, 1, 2, 1, "A"), -1},
        {"then the player limit", LobbySortOrder::game, entry(0, 1, 2, 3, "Z"), entry(0, 1, 3, 1, "A"), -1},
        {"then the players", LobbySortOrder::game, entry(0, 1, 3, 1, "Z"), entry(0, 1, 3, 2, "A"), -1},
        {"then the names", LobbySortOrder::status, entry(3, 5, 3, 2, "Bo"), entry(2, 5, 3, 2, "Ann"), 0 + 1},
        {"status 0 ranks first", LobbySortOrder::status, entry(0, 5, 4, 4, "Z"), entry(1, 5, 1, 1, "A"), -1},
        {"statuses 2 and 3 rank alike", LobbySortOrder::status, entry(2, 5, 1, 1, "A"), entry(3, 5, 1, 1, "A"), 0},
        {"names bytewise unsigned", LobbySortOrder::name, entry(0, 0, 0, 0, "\xE9"), entry(0, 0, 0, 0, "z"), 1},
        {"a prefix first", LobbySortOrder::name, entry(0, 0, 0, 0, "Ann"), entry(0, 0, 0, 0, "Anna"), -1},
        {"cut at the NUL", LobbySortOrder::name, entry(0, 0, 0, 0, std::string("Bo\0x", 4)), entry(0, 0, 0, 0, "Bo"), 0},
        {"upper case before lower", LobbySortOrder::name, entry(0, 0, 0, 0, "Bo"), entry(0, 0, 0, 0, "bo"), -1},
        {"differences wrap at 32 bits", LobbySortOrder::status, entry(1, 5, -2147483647 - 1, 0, "A"), entry(1, 5, 1, 0, "A"), 1},
    };
    for (const Case& c : cases) {
        const std::vector<LobbyListEntry> entries{c.a, c.b};
        const std::int32_t result = compare_lobby_rows({1, 0, 0}, {2, 1, 0}, entries, c.order);
        // Only the sign counts: a result of -7 becomes 0 - 1 = -1. The two rows have keys 1 and 2,
        // so an expected 0 also shows that keys do not break ties.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.what;
    }
    // A row without an entry equals every row.
    const std::vector<LobbyListEntry> entries{entry(0, 1, 2, 1, "A")};
    EXPECT_EQ(compare_lobby_rows({1, -1, 0}, {2, 0, 0}, entries, LobbySortOrder::name), 0);
    // Index 1 is one past the single entry, so an index beyond the end counts as no entry, just
    // like -1.
    EXPECT_EQ(compare_lobby_rows({1, 0, 0}, {2, 1, 0}, entries, LobbySortOrder::game), 0);
}

TEST(LobbyList, ARowWithoutAnEntryNeverMovesInAnInsertionPass) {
    // Six rows: insertion sort alone. The entry-less row at index 2 stops
    // every row behind it, so the rows before and after it sort apart.
    const std::vector<LobbyListEntry> entries{entry(0, 0, 0, 0, "D"), entry(0, 0, 0, 0, "C"),
                                              entry(0, 0, 0, 0, "B"), entry(0, 0, 0, 0, "A"),
                                              entry(0, 0, 0, 0, "E")};
    std::vector<LobbyListRow> rows = rows_for({0, 1, -1, 2, 3, 4});
    sort_lobby_rows(rows.data(), rows.size(), entries, LobbySortOrder::name);
    // The names by key are D, C, none, B, A, E. C (101) passes D (100); B (103) ties with the
    // empty row and stops; A (104) passes B and stops there too; E (105) stays behind B.
    EXPECT_EQ(keys_of(rows), (std::vector<std::int32_t>{101, 100, 102, 104, 103, 105}));
}

TEST(LobbyList, TheSortFollowsTheModelOrderForOrder) {
#ifdef TOVIK_HAVE_LOBBY_SORT_MODEL
    // Without this count an empty model would pass, since the loop would check nothing.
    ASSERT_EQ(tovik::test::kLobbySortCases.size(), 150u);
    int unstable = 0;
    for (const tovik::test::LobbySortCase& c : tovik::test::kLobbySortCases) {
        std::vector<LobbyListEntry> entries;
        for (const tovik::test::LobbySortEntry& e : c.entries)
            entries.push_back(entry(e.status, e.filter_type, e.max_players, e.players, e.name));
        // The model's order numbers are cast directly, so the enum values must stay 0 name, 1
        // status, 2 game.
        const auto order = static_cast<LobbySortOrder>(c.order);
        std::vector<LobbyListRow> rows = rows_for(c.row_entries);
        sort_lobby_rows(rows.data(), rows.size(), entries, order);
        EXPECT_EQ(keys_of(rows), c.sorted_keys) << "a case of " << rows.size() << " rows";

        std::vector<LobbyListRow> stable = rows_for(c.row_entries);
        // Rows without an entry tie with every row, even with two rows that differ from each
        // other. That is no strict weak ordering, which std::stable_sort requires, so such cases
        // skip the comparison.
        if (std::none_of(stable.begin(), stable.end(), [&](const LobbyListRow& r) {
                return r.entry < 0 || r.entry >= static_cast<std::int32_t>(entries.size());
            })) {
            std::stable_sort(stable.begin(), stable.end(),
                             [&](const LobbyListRow& a, const LobbyListRow& b) {
                                 return compare_lobby_rows(a, b, entries, order) < 0;
                             });
            if (keys_of(stable) != c.sorted_keys) ++unstable;
        }
    }
    // Equal rows end where the quicksort leaves them, which a stable sort
    // does not reproduce.
    EXPECT_GT(unstable, 0);
#else
    GTEST_SKIP() << "python3 was not found when the tests were configured";
#endif
}

TEST(LobbyList, LanGameIdsAreNeverZero) {
    // A low half other than zero is the id by itself, as with 0x10. With a low half of zero the id
    // is the high half with its lowest bit set: 0x1234 gives 0x1235, 0xFFFFFFFE gives 0xFFFFFFFF,
    // which reads as -1, and 0 gives 1.
    EXPECT_EQ(lobby_lan_game_id(0x0000123400000000ull), 0x1235);
    EXPECT_EQ(lobby_lan_game_id(0x0000123400000010ull), 0x10);
    EXPECT_EQ(lobby_lan_game_id(0xFFFFFFFE00000000ull), -1);
    EXPECT_EQ(lobby_lan_game_id(0), 1);
}

TEST(LobbyList, AJoinFailureNamesTheEntry) {
    tovik::test::RecordingGuiHost host;
    gui::GuiRuntime runtime{host};
    host.strings["LOBBY_STR102"] = "Join failed";
    host.strings["LOBBY_STR85"] = "$1 is full $2";
    std::vector<std::string> popups;
    host.on_host_popup_open = [&](std::int32_t kind, const std::optional<std::string>& title,
                                  const std::optional<std::string>& message, gui::Widget* owner,
                                  std::int32_t) {
        popups.push_back(std::to_string(kind) + " " + title.value_or("-") + "/" +
                         message.value_or("-") + (owner ? " owned" : ""));
        return 1;
    };
    // The explicit length 9 keeps the NUL and "Ops" in the string; a plain literal would end at
    // the NUL by itself and the cut would go untested.
    LobbyListEntry game = entry(0, 1, 4, 4, std::string("Night\0Ops", 9));
    show_join_failure(runtime, game, 85);
    // $1 becomes the name up to its NUL, set between \x11 and \x10, and $2 becomes nothing, which
    // leaves the trailing space. No " owned" at the end means the popup was opened without an
    // owner.
    EXPECT_EQ(popups, (std::vector<std::string>{"2 Join failed/\x11Night\x10 is full "}));
}

}  // namespace lobby_list_test
