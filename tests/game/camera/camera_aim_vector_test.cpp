/*
 * Checks camera_aim_vector against written-out products and matrix_quaternion against the
 * half-angle formula for turns about z. Both must also reject a non-finite input with the same
 * error text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "camera_view.h"
#include "error_text.h"

namespace tovik::camera_aim_vector_test {

using test::error_of;

// The first slot comes from y and the third from x, each negated unless its flag is set. With x =
// -1, y = 1 and both flags set, the signs carry through to 1.0471976 and -2.7925267.
TEST(CameraAimVector, ProductsAndFlags) {
    const struct Case {
        float x, y;
        std::uint8_t first, second;
        Float4 expected;
    } cases[] = {
        {0.5f, 0.25f, 0, 0, {-0.25f * 1.0471976f, 0.0f, -0.5f * 2.7925267f, 0.0f}},
        {0.5f, 0.25f, 1, 0, {0.25f * 1.0471976f, 0.0f, -0.5f * 2.7925267f, 0.0f}},
        {0.5f, 0.25f, 0, 1, {-0.25f * 1.0471976f, 0.0f, 0.5f * 2.7925267f, 0.0f}},
        {-1.0f, 1.0f, 1, 1, {1.0471976f, 0.0f, -2.7925267f, 0.0f}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(camera_aim_vector(c.x, c.y, c.first, c.second), c.expected);
    EXPECT_EQ(
        error_of([] { camera_aim_vector(std::numeric_limits<float>::quiet_NaN(), 0.0f, 0, 0); }),
        "Player camera requires finite arithmetic");
}

TEST(CameraAimVector, MatrixQuaternionOfAHeading) {
    // Rows of the turn about z by yaw: (cos, sin), (-sin, cos).
    for (const float yaw : {0.0f, 0.5f, -2.0f, 3.0f}) {
        const float c = std::cos(yaw), s = std::sin(yaw);
        const Float4 q = matrix_quaternion(
            {Float4{c, s, 0.0f, 0.0f}, Float4{-s, c, 0.0f, 0.0f}, Float4{0.0f, 0.0f, 1.0f, 0.0f}});
        // q and -q are the same turn, so the sign is settled by making w non-negative. This fits
        // the expected values because each yaw lies within pi of 0, where cos(yaw / 2) is
        // positive: for yaw -2 the pair is about (-0.84, 0.54).
        const float sign = q[3] < 0.0f ? -1.0f : 1.0f;
        EXPECT_NEAR(sign * q[2], std::sin(yaw / 2), 1e-6f) << yaw;
        EXPECT_NEAR(sign * q[3], std::cos(yaw / 2), 1e-6f) << yaw;
        // A pure z turn must leave x and y exactly zero, so no tolerance is given.
        EXPECT_EQ(q[0], 0.0f);
        EXPECT_EQ(q[1], 0.0f);
    }
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(error_of([inf] {
                  matrix_quaternion({Float4{inf, 0, 0, 0}, Float4{0, 1, 0, 0}, Float4{0, 0, 1, 0}});
              }),
              "Player camera requires finite arithmetic");
}

}  // namespace tovik::camera_aim_vector_test
