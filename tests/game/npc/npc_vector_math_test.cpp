/*
 * Runs normalize3_checked over a table of vectors, comparing all four components, and tests the
 * sign of negative zero separately.
 */
#include "npc_vector_math.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

namespace tovik::npc_vector_math_test {

TEST(NpcVectorMath, Normalize3Checked) {
    using V = std::array<float, 4>;
    struct Case {
        V in, out;
    };
    const float tiny = 1e-20f;  // squares to a denormal, which flushes
    // The input (3, 0, 4, 7) has xyz length 5, giving 0.6, 0 and 0.8, while the fourth component
    // stays 7.
    const std::vector<Case> cases = {
        {{3, 0, 4, 7}, {0.6f, 0, 0.8f, 7}},
        {{0, -2, 0, 0}, {0, -1, 0, 0}},
        {{0, 0, 0, 1}, {0, 0, 0, 1}},  // scaled by 3.4028235e38
        {{tiny, 0, 0, 0}, {tiny * FLT_MAX, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const V got = normalize3_checked(c.in);
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(got[i], c.out[i]) << c.in[0] << " " << i;
    }
    // EXPECT_FLOAT_EQ treats -0 and 0 as equal, so only signbit can show that the sign is kept.
    EXPECT_TRUE(std::signbit(normalize3_checked({-0.0f, 0, 0, 0})[0]));
}

}  // namespace tovik::npc_vector_math_test
