/*
 * Pins down the two conversions from float to whole numbers that the NPC code relies on. Both cut
 * toward zero and stop at the 32-bit limits where a plain C++ cast would be undefined, and both
 * refuse a NaN; the delay conversion refuses infinity as well.
 */
#include "npc_conversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "error_text.h"

namespace tovik {
namespace {

TEST(NpcFloatToInt, TruncatesTowardZeroAndSaturates) {
    struct Case {
        float x;
        std::int32_t expected;
    };
    // The lowest value is written as -2147483647 - 1 because 2147483648 does not fit in an int.
    const Case cases[] = {
        {0.0f, 0},
        {-0.0f, 0},
        {3.99f, 3},
        {-3.7f, -3},
        {0.999999f, 0},
        {16777215.0f, 16777215},
        {-16777216.0f, -16777216},
        {2147483520.0f, 2147483520},  // the largest float below 2^31
        {2147483647.5f, 2147483647},  // rounds to 2^31 as a float: saturates
        {4.0e9f, 2147483647},
        {-2147483648.0f, -2147483647 - 1},
        {-3.0e10f, -2147483647 - 1},
        {std::numeric_limits<float>::infinity(), 2147483647},
        {-std::numeric_limits<float>::infinity(), -2147483647 - 1},
    };
    for (const Case& c : cases) EXPECT_EQ(npc_float_to_int(c.x), c.expected) << c.x;
}

TEST(NpcFloatToInt, RefusesNaN) {
    EXPECT_EQ(test::error_of([] { npc_float_to_int(std::nanf("")); }), "NPC AI: cvt.w.s of a NaN");
    // The sign of a NaN makes no difference.
    EXPECT_EQ(test::error_of([] { npc_float_to_int(-std::nanf("")); }), "NPC AI: cvt.w.s of a NaN");
}

TEST(ZhDelayMs, TruncatesMillisecondsAndSaturates) {
    struct Case {
        float seconds;
        std::uint32_t ms;
    };
    // -0.0015 seconds is -1.5 ms, cut to -1 and returned as 0xFFFFFFFF. 3.0e6 seconds would be
    // 3.0e9 ms, which is above 2147483647 and stops at 0x7FFFFFFF.
    const Case cases[] = {
        {0.05f, 50},          {1.9999f, 1999},       {-0.0015f, 0xFFFFFFFF},
        {3.0e6f, 0x7FFFFFFF}, {-3.0e6f, 0x80000000}, {0.0f, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(zh_delay_ms(c.seconds), c.ms) << c.seconds;
    for (const float bad : {std::nanf(""), std::numeric_limits<float>::infinity()})
        EXPECT_EQ(test::error_of([&] { zh_delay_ms(bad); }),
                  "003cb230: non-finite ZH delay operand is not hosted");
}

}  // namespace
}  // namespace tovik
