// The input script's backpack at the other console's human: the nearest
// backpack within 1.5 m across and less than 2 m up or down.
#include "remote_backpack_finder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace remote_backpack_finder_test {
namespace {

using tovik::play::BackpackPoint;

TEST(RemoteBackpackFinder, TheNearestBackpackWithinReachIsChosenTheLaterOnATie) {
    struct Case {
        std::string name;
        std::vector<BackpackPoint> backpacks;
        std::optional<BackpackPoint> found;
    };
    // Distances in the rows are measured from this point. 11.5 and 7 are exact in binary, so the
    // two limit rows test the limits themselves: 1.5 m across is accepted, 2 m up is not.
    const BackpackPoint human{10.0f, 20.0f, 5.0f};
    // In the last row the chosen backpack is 0.5 m across and 1.5 m up, about 1.58 m in a straight
    // line, yet it beats one 0.6 m across at the human's height, because only the distance across
    // ranks them. In the tie row both lie 1 m away, on opposite sides.
    const Case cases[] = {
        {"none", {}, std::nullopt},
        {"exactly 1.5 m across", {{11.5f, 20.0f, 5.0f}}, BackpackPoint{11.5f, 20.0f, 5.0f}},
        {"past 1.5 m", {{10.0f, 21.6f, 5.0f}}, std::nullopt},
        {"2 m up is too high", {{10.0f, 20.0f, 7.0f}}, std::nullopt},
        {"just under 2 m down", {{10.0f, 20.0f, 3.1f}}, BackpackPoint{10.0f, 20.0f, 3.1f}},
        {"the nearer", {{11.0f, 20.0f, 5.0f}, {10.5f, 20.0f, 5.0f}, {11.2f, 20.0f, 5.0f}},
         BackpackPoint{10.5f, 20.0f, 5.0f}},
        {"a tie goes to the later", {{11.0f, 20.0f, 5.0f}, {9.0f, 20.0f, 5.0f}},
         BackpackPoint{9.0f, 20.0f, 5.0f}},
        {"the height does not count in the distance", {{10.0f, 20.5f, 6.5f}, {10.0f, 20.6f, 5.0f}},
         BackpackPoint{10.0f, 20.5f, 6.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tovik::play::backpack_near(human, c.backpacks), c.found);
    }
}

}  // namespace
}  // namespace remote_backpack_finder_test
