/*
 * Checks int_to_float_truncated on integers around 2^24, where floats stop holding every integer,
 * and at both ends of the 32-bit range.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "console_int_float.h"

namespace tovik {
namespace {

TEST(ConsoleIntFloat, TruncatesToTwentyFourSignificantBits) {
    struct Case {
        std::int32_t value;
        float result;
    };
    const Case cases[] = {
        {0, 0.0f},
        {1, 1.0f},
        {-5, -5.0f},
        {16777215, 16777215.0f},
        {16777216, 16777216.0f},
        {16777217, 16777216.0f},
        {16777219, 16777218.0f},  // round to nearest would give 16777220
        {-16777219, -16777218.0f},
        {INT32_MAX, 2147483520.0f},  // round to nearest would give 2^31
        {INT32_MIN, -2147483648.0f},
        {0x40000000, 1073741824.0f},
    };
    for (const Case& c : cases) EXPECT_EQ(int_to_float_truncated(c.value), c.result) << c.value;
    // The table compares by value, which takes -0 as equal to 0, so the sign needs this check.
    EXPECT_FALSE(std::signbit(int_to_float_truncated(0)));
}

}  // namespace
}  // namespace tovik
