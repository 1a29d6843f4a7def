/*
 * Runs darkness_level over a small table of light values, thresholds and the flag that forces
 * zero, then checks the errors for a dark threshold of 100 and for an infinite input.
 */
#include "darkness_level.h"

#include <gtest/gtest.h>

#include <cmath>

#include "error_text.h"

namespace tovik {
namespace darkness_level_test {

using test::error_of;

TEST(DarknessLevel, ScalesFromTheChosenThreshold) {
    struct Case {
        float x;
        std::uint8_t choice, zero;
        std::uint32_t want;
    };
    // Light 0.05 of full: m = 95; dark threshold 90 gives (95 - 90) * 10 = 50,
    // lit threshold 65 gives the integer part of 30 * 2.857143.
    for (const Case& c : {Case{6.4f, 0, 0, 50}, Case{6.4f, 1, 0, 85}, Case{64.0f, 0, 0, 0},
                          Case{6.4f, 0, 1, 0}, Case{0.0f, 0, 0, 100}})
        EXPECT_EQ(darkness_level(c.x, 0.0f, 0.0f, c.choice, c.zero, 65, 90), c.want) << c.x;
    EXPECT_EQ(error_of([] { darkness_level(0.0f, 0.0f, 0.0f, 0, 0, 65, 100); }),
              "Flashlight: darkness threshold 100 (00133d70 divides by 100 - threshold)");
    EXPECT_EQ(error_of([] { darkness_level(INFINITY, 0.0f, 0.0f, 0, 0, 65, 90); }),
              "Flashlight: value not finite");
}

}  // namespace darkness_level_test
}  // namespace tovik
