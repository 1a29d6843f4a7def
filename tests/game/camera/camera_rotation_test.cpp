#include "camera_rotation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "error_text.h"

namespace camera_rotation_test {

TEST(CameraRotationTest, RowsAreTheImagesOfTheAxes) {
    using Rows = std::array<tovik::Float4, 3>;
    EXPECT_EQ(tovik::camera_rotation_matrix({0, 0, 0, 1}),
              (Rows{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}}));
    // Half a turn about z: x goes to -x, y to -y.
    EXPECT_EQ(tovik::camera_rotation_matrix({0, 0, 1, 0}),
              (Rows{{{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}}}));
    // A quarter turn about z (unnormalised input is used as it is).
    const float s = std::sqrt(0.5f);
    const Rows quarter = tovik::camera_rotation_matrix({0, 0, s, s});
    EXPECT_FLOAT_EQ(quarter[0][1], 1.0f);
    EXPECT_FLOAT_EQ(quarter[1][0], -1.0f);
    EXPECT_EQ(tovik::camera_rotation_matrix({0, 0, 0, 2})[0][0], 1.0f);
    EXPECT_EQ(tovik::camera_rotation_matrix({1, 0, 0, 0})[1][1], -1.0f);
}

TEST(CameraRotationTest, NonFiniteArithmeticIsRefused) {
    const float inf = std::numeric_limits<float>::infinity();
    for (const tovik::Float4& q :
         {tovik::Float4{inf, 0, 0, 1}, tovik::Float4{0, 0, 0, std::nanf("")},
          tovik::Float4{3e38f, 0, 0, 1}}) {
        EXPECT_EQ(tovik::test::error_of([&] { (void)tovik::camera_rotation_matrix(q); }),
                  "Camera rig requires finite arithmetic");
    }
}

}  // namespace camera_rotation_test
