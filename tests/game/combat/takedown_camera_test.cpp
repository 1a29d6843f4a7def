/*
 * Checks where takedown_camera puts the camera, which line of sight it asks for and how it aims.
 * The offset from the victim's head depends on the root matrix and, when given, on the attacker;
 * it goes to the line of sight callback as a delta and is shortened if a hit comes back. The
 * rotation follows the full line to the head, not the shortened one. The fake callback returns a
 * default result as a clear line and can copy the request out for inspection.
 */
#include "takedown_camera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "error_text.h"

namespace takedown_camera_test {

using namespace tovik;
using tovik::test::error_of;

constexpr std::uint64_t kVictim = 0x100002;
constexpr CombatMatrix kUpright{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
const CombatPoint kHead{4, 6, 5, 1};

TakedownLos clear_line(LosServiceRequest* asked = nullptr) {
    return [asked](const LosServiceRequest& request) {
        if (asked) *asked = request;
        return LosServiceResult{};
    };
}

void expect_orthonormal_looking_at(const TakedownCamera& camera, const CombatPoint& from) {
    const auto dot = [](const std::array<float, 4>& a, const std::array<float, 4>& b) {
        return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    };
    // Comparing row r with row (r + 1) % 3 covers the pairs 0-1, 1-2 and 2-0.
    for (int r = 0; r < 3; ++r) {
        EXPECT_NEAR(dot(camera.matrix[r], camera.matrix[r]), 1.0f, 1e-5f) << r;
        EXPECT_NEAR(dot(camera.matrix[r], camera.matrix[(r + 1) % 3]), 0.0f, 1e-5f) << r;
    }
    const std::array<float, 4> toward{camera.focus[0] - from[0], camera.focus[1] - from[1],
                                      camera.focus[2] - from[2], 0};
    // Row 1 has unit length, so its dot product with the line to the focus equals that line's
    // length just when the two point the same way.
    EXPECT_NEAR(dot(camera.matrix[1], toward), std::sqrt(dot(toward, toward)), 1e-3f);
    EXPECT_GT(camera.matrix[2][2], 0.0f);  // up stays up
}

TEST(TakedownCamera, WithoutAnAttackerTenOutTurnedTenDegreesAndTwoAndAHalfUp) {
    LosServiceRequest asked;
    const TakedownCamera camera =
        takedown_camera(kVictim, kHead, kUpright, clear_line(&asked), std::nullopt);
    const float turn = 0.17453292f;
    // Ten degrees is 0.17453292 radians: x is 4 - 1.736 = 2.264 and y is 6 + 9.848 = 15.848.
    EXPECT_NEAR(camera.position[0], 4.0f - 10.0f * std::sin(turn), 1e-4f);
    EXPECT_NEAR(camera.position[1], 6.0f + 10.0f * std::cos(turn), 1e-4f);
    EXPECT_EQ(camera.position[2], 7.5f);
    EXPECT_EQ(asked.from, kHead);
    EXPECT_NEAR(asked.delta[1], 10.0f * std::cos(turn), 1e-4f);
    EXPECT_EQ(asked.delta[2], 2.5f);
    EXPECT_EQ(asked.delta[3], 0.0f);
    EXPECT_EQ(asked.exclusions, (std::array<std::uint64_t, 2>{kVictim, 0}));
    expect_orthonormal_looking_at(camera, camera.position);
    EXPECT_EQ(camera.matrix[3], (CombatPoint{camera.position[0], camera.position[1], 7.5f, 1}));
}

TEST(TakedownCamera, AWallPullsTheCameraToEightNinthsOfTheWay) {
    const CombatPoint wall{4, 15, 5, 1};
    const TakedownLos los = [&](const LosServiceRequest&) {
        LosServiceResult result;
        result.hit = 1;
        result.point = wall;
        return result;
    };
    const TakedownCamera camera = takedown_camera(kVictim, kHead, kUpright, los, std::nullopt);
    // One ninth of the head plus eight ninths of the hit point: (6 + 120) / 9 = 14, one unit short
    // of the wall at 15.
    EXPECT_FLOAT_EQ(camera.position[1], (6.0f + 8.0f * 15.0f) * 0.11111111f);
    EXPECT_FLOAT_EQ(camera.position[1], 14.0f);
    EXPECT_FLOAT_EQ(camera.position[0], 4.0f);
    EXPECT_EQ(camera.result.hit, 1);
    // The camera still looks along the unclipped line.
    const TakedownCamera open = takedown_camera(kVictim, kHead, kUpright, clear_line(), std::nullopt);
    // Row 3 is left out because it holds the position, which does differ.
    for (int r = 0; r < 3; ++r) EXPECT_EQ(camera.matrix[r], open.matrix[r]);
}

TEST(TakedownCamera, AnAttackerSetsTheHeadingAndHeight) {
    // The attacker 10 units behind the victim along -y, 1 unit lower: the
    // arcsine gives back the ten degrees, so the camera swings pi - 20 degrees
    // from the attacker's heading.
    TakedownAttacker attacker;
    attacker.position = {4, -4, 5, 1};
    attacker.heading = 0.0f;
    attacker.victim_root = {4, 6, 6, 1};
    LosServiceRequest asked;
    const TakedownCamera camera =
        takedown_camera(kVictim, kHead, kUpright, clear_line(&asked), attacker);
    const float heading = 3.1415927f - 2.0f * 0.17453292f;
    EXPECT_NEAR(asked.delta[0], -10.0f * std::sin(heading), 1e-3f);
    EXPECT_NEAR(asked.delta[1], 10.0f * std::cos(heading), 1e-3f);
    // With an attacker the rise is the victim root's z minus the attacker's, 6 - 5 = 1, in place
    // of the 2.5 used without one.
    EXPECT_NEAR(asked.delta[2], 1.0f, 1e-6f);
    expect_orthonormal_looking_at(camera, camera.position);
}

TEST(TakedownCamera, ACameraAtTheFocusGetsTheIdentityRotation) {
    const CombatMatrix flat{};  // a root without axes puts the camera on the focus
    const TakedownCamera camera = takedown_camera(kVictim, kHead, flat, clear_line(), std::nullopt);
    // The line of sight has zero length and cannot be normalised, so the rotation falls back to
    // the identity while row 3 still carries the position.
    EXPECT_EQ(camera.position, kHead);
    EXPECT_EQ(camera.matrix, (CombatMatrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, kHead}}));
    EXPECT_EQ(error_of([] { takedown_camera(kVictim, kHead, kUpright, nullptr, std::nullopt); }),
              "Takedown camera: the LOS service (003caa50(004ffb50, 004ea0b0) virtual +c) is not "
              "hosted");
    EXPECT_EQ(error_of([] {
                  takedown_camera(kVictim, {NAN, 0, 0, 1}, kUpright, clear_line(), std::nullopt);
              }),
              "Takedown camera: nonfinite arithmetic");
}

TEST(TakedownCamera, LookingStraightDownTheRightAxisCrossesTheXAxis) {
    // A root that turns the shot's forward axis straight up puts the camera
    // above the head, so the line of sight has no x or y.
    const CombatMatrix skyward{{{0, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}}};
    const TakedownCamera camera =
        takedown_camera(kVictim, kHead, skyward, clear_line(), std::nullopt);
    // Forward is (0, 0, -1), parallel to the z axis, so right is forward cross (1, 0, 0) = (0, -1,
    // 0), and up is right cross forward = (1, 0, 0).
    EXPECT_EQ(camera.matrix[0], (std::array<float, 4>{0, -1, 0, 0}));
    EXPECT_EQ(camera.matrix[1], (std::array<float, 4>{0, 0, -1, 0}));
    EXPECT_EQ(camera.matrix[2], (std::array<float, 4>{1, 0, 0, 0}));
    EXPECT_EQ(camera.matrix[3][0], 4.0f);
    EXPECT_EQ(camera.matrix[3][1], 6.0f);
    EXPECT_NEAR(camera.matrix[3][2], 5.0f + 10.0f * std::cos(0.17453292f), 1e-4f);
}

}  // namespace takedown_camera_test
