/*
 * Checks the rotation arithmetic with inputs whose results can be worked out by hand. The first
 * tests fix the convention, where row i of a matrix is the image of axis i, and the refusal of
 * values that are not finite. Later ones carry a point through a rigid transform and a shake and
 * back again, and compare a three-angle matrix with its products in double precision. Comparisons
 * are exact where the arithmetic gives whole numbers and have a tolerance where sqrt(0.5) or a
 * sine rounds.
 */
#include "camera_rotation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "root_animation.h"

#include "error_text.h"

namespace camera_rotation_test {

using tovik::test::error_of;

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
    // The expected 1 fits a diagonal of 1 - 2(y² + z²), which leaves w out; w² + x² - y² - z²
    // would give 4 here.
    EXPECT_EQ(tovik::camera_rotation_matrix({0, 0, 0, 2})[0][0], 1.0f);
    EXPECT_EQ(tovik::camera_rotation_matrix({1, 0, 0, 0})[1][1], -1.0f);
}

TEST(CameraRotationTest, NonFiniteArithmeticIsRefused) {
    const float inf = std::numeric_limits<float>::infinity();
    // The last input is finite, but its square exceeds the float range, so checking the inputs
    // alone would not be enough to refuse it.
    for (const tovik::Float4& q :
         {tovik::Float4{inf, 0, 0, 1}, tovik::Float4{0, 0, 0, std::nanf("")},
          tovik::Float4{3e38f, 0, 0, 1}}) {
        EXPECT_EQ(tovik::test::error_of([&] { (void)tovik::camera_rotation_matrix(q); }),
                  "Camera rig requires finite arithmetic");
    }
}

TEST(CameraRotationTest, RigidTransformsAndTheirInverse) {
    const float s = std::sqrt(0.5f);
    tovik::RootTransform t;
    t.rotation = {0, 0, s, s};  // a quarter turn about z
    t.position = {10, 20, 30, 1};
    const tovik::Float4 turned = tovik::rotate_by_quaternion(t.rotation, {1, 0, 0, 7});
    EXPECT_NEAR(turned[0], 0.0f, 1e-6f);
    EXPECT_NEAR(turned[1], 1.0f, 1e-6f);
    EXPECT_EQ(turned[3], 7.0f);
    // A point takes the translation, a direction does not, a w of 2 twice.
    const tovik::Float4 point = tovik::transform_rigid_point(t, {1, 0, 0, 1});
    EXPECT_NEAR(point[0], 10.0f, 1e-5f);
    EXPECT_NEAR(point[1], 21.0f, 1e-5f);
    EXPECT_EQ(point[3], 1.0f);
    const tovik::Float4 direction = tovik::transform_rigid_point(t, {1, 0, 0, 0});
    EXPECT_NEAR(direction[1], 1.0f, 1e-6f);
    EXPECT_NEAR(direction[0], 0.0f, 1e-6f);
    EXPECT_NEAR(tovik::transform_rigid_point(t, {0, 0, 0, 2})[2], 60.0f, 1e-5f);

    // The rig frame's coordinates undo the transform after the shake.
    const tovik::Float4 shake{0.5f, -0.5f, 0.25f, 0};
    const tovik::Float4 local{3, -13, 2, 1};
    // The turn takes (3, -13, 2) to (13, 3, 2), the translation to (23, 23, 32) and the shake to
    // (23.5, 22.5, 32.25). The way back has to take off the shake and translation before it undoes
    // the turn.
    tovik::Float4 world = tovik::transform_rigid_point(t, local);
    for (int i = 0; i < 3; ++i) world[i] += shake[i];
    const tovik::Float4 back = tovik::camera_rig_local(t, shake, world);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(back[i], local[i], 1e-5f);
    // Those steps refuse subnormal values as well.
    EXPECT_EQ(error_of([&] {
                  (void)tovik::camera_rig_local(t, {1e-40f, 0, 0, 0}, world);
              }),
              "Specialized body query requires finite normal-or-zero arithmetic");
    // A zero rotation is kept as it is.
    tovik::RootTransform zero;
    zero.rotation = {0, 0, 0, 0};
    zero.position = {1, 2, 3, 1};
    // The offset (4, 3, 2) collapses to the origin under the zero rotation, where normalising it
    // first would divide by zero.
    EXPECT_EQ(tovik::camera_rig_local(zero, {}, {5, 5, 5, 1}), (tovik::Float4{0, 0, 0, 1}));
}

TEST(CameraRotationTest, EulerRowsOfThreeAngles) {
    const auto r = tovik::euler_rotation_matrix({0.3f, -0.4f, 1.1f, 0});
    const double cx = std::cos(0.3), sx = std::sin(0.3), cy = std::cos(-0.4), sy = std::sin(-0.4);
    const double cz = std::cos(1.1), sz = std::sin(1.1);
    // Row i is axis i turned by the second angle about y, then the first about x, then the third
    // about z.
    const double expected[3][3] = {{cz * cy - sz * sy * sx, cz * sy * sx + sz * cy, -cx * sy},
                                   {-sz * cx, cz * cx, sx},
                                   {sz * cy * sx + cz * sy, sz * sy - cz * cy * sx, cx * cy}};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(r[i][j], expected[i][j], 1e-6) << i << j;
        EXPECT_EQ(r[i][3], 0.0f);
    }
    EXPECT_EQ(error_of([] {
                  (void)tovik::euler_rotation_matrix({std::nanf(""), 0, 0, 0});
              }),
              "Camera rig requires finite arithmetic");
}

}  // namespace camera_rotation_test
