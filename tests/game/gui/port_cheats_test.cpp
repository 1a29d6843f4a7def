/*
 * Checks the process-wide cheat switches, the listener told of their changes, the row table and
 * the menu flag. The fixture installs a listener that appends (cheat number, on) pairs to `heard`,
 * so a test compares `heard` with the exact run of notifications it expects. Calls that must fail
 * go through error_of, whose text is compared.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "error_text.h"
#include "port_cheats.h"

namespace port_cheats_test {

using tovik::PortCheat;
using tovik::test::error_of;

// The state is process-wide: every test leaves it off with no listener.
struct PortCheatState : ::testing::Test {
    std::vector<std::pair<int, bool>> heard;
    void SetUp() override {
        tovik::set_port_cheat_listener(
            [this](PortCheat cheat, bool on) { heard.emplace_back(static_cast<int>(cheat), on); });
    }
    void TearDown() override {
        // Removed before the loop so that switching the cheats off is not recorded, and because
        // the lambda holds a pointer to this fixture, which is destroyed after the test.
        tovik::set_port_cheat_listener({});
        for (int i = 0; i < tovik::kPortCheatCount; ++i)
            tovik::set_port_cheat(static_cast<PortCheat>(i), false);
        tovik::set_port_cheat_menu_enabled(true);
    }
};

TEST_F(PortCheatState, OnlyAChangeReachesTheListener) {
    tovik::set_port_cheat(PortCheat::InfiniteAmmo, true);
    // The value is already on, so this repeat must add no second {2, true} to `heard`.
    tovik::set_port_cheat(PortCheat::InfiniteAmmo, true);
    EXPECT_EQ(tovik::port_cheat_on(PortCheat::InfiniteAmmo), 1);
    tovik::set_port_cheat(PortCheat::InfiniteAmmo, false);
    EXPECT_EQ(tovik::port_cheat_on(PortCheat::InfiniteAmmo), 0);
    EXPECT_EQ(heard, (std::vector<std::pair<int, bool>>{{2, true}, {2, false}}));

    // A replaced listener is not called again.
    std::vector<std::pair<int, bool>> old = std::exchange(heard, {});
    tovik::set_port_cheat_listener({});
    tovik::set_port_cheat(PortCheat::SuperAgent, true);
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(tovik::port_cheat_on(PortCheat::SuperAgent), 1);
}

TEST_F(PortCheatState, ActionsOnlyTellTheListener) {
    tovik::trigger_port_cheat_action(PortCheat::MaxRank);
    // An action keeps no state: the listener hears {8, true}, yet the cheat still reads 0.
    EXPECT_EQ(tovik::port_cheat_on(PortCheat::MaxRank), 0);
    EXPECT_EQ(heard, (std::vector<std::pair<int, bool>>{{8, true}}));
    for (const PortCheat toggle : {PortCheat::InfiniteHealth, PortCheat::NpcsIgnoreYou})
        EXPECT_EQ(error_of([&] { tovik::trigger_port_cheat_action(toggle); }),
                  "port cheat: expected a one-click action");
    // The refused toggles failed before the listener was told, which leaves only the MaxRank
    // entry.
    EXPECT_EQ(heard.size(), 1U);
}

TEST_F(PortCheatState, RowsNamesAndTheirBounds) {
    struct Case {
        int row;
        const char* name;
        bool action;
    };
    const Case cases[] = {{0, "Infinite Health", false},   {1, "Infinite Armour", false},
                          {2, "Infinite Ammo", false},     {3, "End Level", true},
                          {4, "Super Agent", false},       {5, "NPCs Ignore You", false},
                          {6, "Unlock All Weapons", true}, {7, "Unlock All Levels", true},
                          {8, "Max Rank", true},           {9, "Unlock All Rank Rewards", true}};
    EXPECT_EQ(tovik::port_cheat_row_count(), 10);
    for (const Case& c : cases) {
        EXPECT_EQ(tovik::port_cheat_name(static_cast<PortCheat>(c.row)), c.name);
        EXPECT_EQ(tovik::port_cheat_row_is_action(c.row), c.action) << c.row;
    }
    // Rows outside 0..9 simply count as no action, while the three calls on `past` below fail with
    // a subscript error.
    EXPECT_FALSE(tovik::port_cheat_row_is_action(10));
    EXPECT_FALSE(tovik::port_cheat_row_is_action(-3));
    const auto past = static_cast<PortCheat>(10);
    const std::string subscript = "invalid array<T, N> subscript";
    EXPECT_EQ(error_of([&] { tovik::port_cheat_on(past); }), subscript);
    EXPECT_EQ(error_of([&] { tovik::set_port_cheat(past, true); }), subscript);
    EXPECT_EQ(error_of([&] { tovik::port_cheat_name(past); }), subscript);
    // Even set_port_cheat(past, true) must fail before it notifies.
    EXPECT_TRUE(heard.empty());

    EXPECT_TRUE(tovik::port_cheat_menu_enabled());
    // TearDown sets the flag back to true for the next test.
    tovik::set_port_cheat_menu_enabled(false);
    EXPECT_FALSE(tovik::port_cheat_menu_enabled());
}

}  // namespace port_cheats_test
