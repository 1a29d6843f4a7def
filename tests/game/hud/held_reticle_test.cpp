/*
 * Runs next_held_index over a table of cases that pins which source wins: the cycling switch, a
 * request, the cycle's index, then the held item's own reticle. Results are plain numbers, and
 * negative ones are expected outcomes too.
 */
#include "held_reticle.h"

#include <gtest/gtest.h>

namespace held_reticle_test {

using tovik::HudCrosshairRecord;
using tovik::next_held_index;

TEST(HeldReticle, NextIndexFollowsTheCycleThenTheHeldItem) {
    // The first field is the hold class and the second the reticle index. 0xFFFFFFF0 is -16 when
    // read as signed, which is the negative index the table expects to restart at 0.
    const HudCrosshairRecord rifle{2, 4, 1, 1};
    const HudCrosshairRecord negative{2, 0xFFFFFFF0u, 1, 1};
    const HudCrosshairRecord knife{3, 4, 1, 1};
    const HudCrosshairRecord none{};
    struct Case {
        const char* name;
        bool cycling;
        bool request;
        HudCrosshairRecord held;
        std::optional<std::int32_t> cycle;
        bool hand_check;
        std::int32_t index;
    };
    // Both sources advance by one: cycle 2 gives 3, reticle 4 gives 5. A cycle at -2 advances to
    // -1, still negative, so the rifle's 5 is used instead; with the hand check off, -3 simply
    // comes back as -2.
    const Case cases[] = {
        {"cycling off", false, false, rifle, 2, true, -1},
        {"the cycle's next index", true, false, rifle, 2, true, 3},
        {"a request skips the cycle", true, true, rifle, 2, true, 0},
        {"no cycle: the item's next reticle", true, false, rifle, std::nullopt, true, 5},
        {"a negative reticle index starts at 0", true, false, negative, std::nullopt, true, 0},
        {"a cycle at -2 falls to the item", true, false, rifle, -2, true, 5},
        {"knives keep no reticle: the cycle's negative index", true, false, knife, -2, true, -1},
        {"hold class 10 without a cycle", true, false, HudCrosshairRecord{10, 4, 1, 1},
         std::nullopt, true, -1},
        {"nothing held", true, true, none, std::nullopt, true, -1},
        {"hand check off", true, true, rifle, std::nullopt, false, -1},
        {"hand check off, cycle at -3", true, false, rifle, -3, false, -2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(next_held_index(c.cycling, c.request, c.held, c.cycle, c.hand_check), c.index)
            << c.name;
}

}  // namespace held_reticle_test
