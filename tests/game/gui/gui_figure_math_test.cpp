/*
 * Checks the camera, rotation and placement maths of the stats figure against hand-worked values
 * and refused inputs. Failures are caught by error_of, which hands the message back as text, so a
 * refusal is compared by its exact words. Exact equality is used where the arithmetic comes out
 * whole, and a tolerance where a float angle only approximates a turn. When the numpy model's
 * cases are built in, the camera must also agree with them bit for bit.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "error_text.h"
#include "gui_figure_math.h"
#ifdef TOVIK_HAVE_FIGURE_CAMERA_MODEL
#include "figure_camera_model.h"
#endif

namespace tovik::gui {
namespace {

using tovik::test::error_of;

constexpr const char* kNonFinite = "0035b390: a non-finite stats figure camera or placement";
constexpr const char* kBadCamera =
    "003754a0: a camera record without a positive half fov and near < far";

FigureMatrix identity() {
    FigureMatrix m{};
    for (std::size_t i = 0; i < 4; ++i) m[i][i] = 1.0f;
    return m;
}

TEST(FigureMath, RotationAndPointTransform) {
    EXPECT_EQ(figure_rotation(0.0f, 0.0f, 0.0f), identity());
    EXPECT_EQ(figure_transform_point(identity(), {1.0f, 2.0f, 3.0f}),
              (FigurePoint{1.0f, 2.0f, 3.0f}));
    // A quarter turn about z takes x to y.
    const FigureMatrix turn = figure_rotation(0.0f, 0.0f, 1.5707964f);
    const FigurePoint moved = figure_transform_point(turn, {1.0f, 0.0f, 0.0f});
    EXPECT_NEAR(moved[0], 0.0f, 1e-6f);
    EXPECT_EQ(moved[1], 1.0f);
    // The infinity would meet either y = 2 or z = 0 in the product, giving infinity or NaN, so no
    // finite point can come of it.
    FigureMatrix bad = identity();
    bad[2][1] = std::numeric_limits<float>::infinity();
    EXPECT_EQ(error_of([&] { figure_transform_point(bad, {1.0f, 2.0f, 0.0f}); }), kNonFinite);
}

TEST(FigureMath, CameraRecordsAreCheckedFirst) {
    struct Case {
        double half_fov, near_plane, far_plane;
    };
    // The view is bad in each case too, yet the camera record's error is expected: this pins the
    // order of the two checks. The cases are a zero near plane, equal planes, a zero half angle
    // and swapped planes.
    FigureMatrix nan_view = identity();
    nan_view[0][0] = std::numeric_limits<float>::quiet_NaN();
    for (const Case& c :
         {Case{0.5, 0.0, 10.0}, Case{0.5, 3.0, 3.0}, Case{0.0, 1.0, 10.0}, Case{0.5, 5.0, 1.0}})
        EXPECT_EQ(error_of([&] {
                      figure_camera(nan_view, {0, 0, 0}, c.half_fov, c.near_plane, c.far_plane);
                  }),
                  kBadCamera);
    const FigureMatrix camera = default_figure_camera(identity());
    // The origin seen from (0, -5, 1.5) lies 5 along the view direction.
    EXPECT_EQ(camera[3][3], 5.0f);
    // One unit along y adds one to the depth, so this entry is exactly 1.
    EXPECT_EQ(camera[1][3], 1.0f);
}

#ifdef TOVIK_HAVE_FIGURE_CAMERA_MODEL
TEST(FigureMath, CameraMatchesTheNumpyModel) {
    // An empty table would let the loop below pass without comparing anything.
    ASSERT_FALSE(tovik::test::kFigureCameraCases.empty());
    for (const auto& c : tovik::test::kFigureCameraCases) {
        FigureMatrix view{};
        for (std::size_t i = 0; i < 16; ++i) view[i / 4][i % 4] = std::bit_cast<float>(c.view[i]);
        const FigurePoint eye{std::bit_cast<float>(c.eye[0]), std::bit_cast<float>(c.eye[1]),
                              std::bit_cast<float>(c.eye[2])};
        const FigureMatrix out = figure_camera(view, eye, c.half_fov, c.near_plane, c.far_plane);
        for (std::size_t i = 0; i < 16; ++i)
            ASSERT_EQ(std::bit_cast<std::uint32_t>(out[i / 4][i % 4]), c.expected[i]) << i;
    }
}
#endif

TEST(FigureMath, PlacementTurnsAndMovesTheFigure) {
    const FigurePlacement still = figure_placement({0, 0, 0}, {1, 2, 3, 1}, identity());
    EXPECT_EQ(still.position, (std::array<float, 4>{1, 2, 3, 1}));
    // A quaternion and its negative are the same rotation, so the square is tested, not the sign.
    EXPECT_EQ(still.orientation[3] * still.orientation[3], 1.0f);
    EXPECT_EQ(still.orientation[0], 0.0f);
    // A half turn of the reference about z turns the position too.
    FigureMatrix half{};
    zh_axis_angle_matrix(half, 0.0f, 0.0f, 1.0f, 3.1415927f);
    const FigurePlacement turned = figure_placement({0, 0, 0}, {1, 2, 3, 1}, half);
    EXPECT_NEAR(turned.position[0], -1.0f, 1e-6f);
    EXPECT_NEAR(turned.position[1], -2.0f, 1e-6f);
    EXPECT_EQ(turned.position[2], 3.0f);
    // For a half turn about z the z part is 1 or -1; either sign is right.
    EXPECT_NEAR(std::fabs(turned.orientation[2]), 1.0f, 1e-6f);

    EXPECT_EQ(error_of([&] {
                  figure_placement({0, 0, 0}, {1, std::numeric_limits<float>::infinity(), 0, 1},
                                   identity());
              }),
              kNonFinite);
    FigureMatrix bad = identity();
    bad[1][1] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(error_of([&] { figure_placement({0, 0, 0}, {0, 0, 0, 1}, bad); }), kNonFinite);
    // A bad angle is caught in the sine, so its message differs from that of a bad position or
    // matrix.
    EXPECT_EQ(error_of([&] {
                  figure_placement({std::numeric_limits<float>::infinity(), 0, 0}, {0, 0, 0, 1},
                                   identity());
              }),
              "sinf of a nonfinite value");
}

}  // namespace
}  // namespace tovik::gui
