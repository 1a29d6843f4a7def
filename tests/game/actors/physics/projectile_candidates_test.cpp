#include "projectile_candidates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "error_text.h"

namespace tovik::projectile_candidates_test {

using test::error_of;

constexpr ProjectileMatrix kIdentity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
constexpr ProjectilePoint kLow{-1, -1, -1, 1};
constexpr ProjectilePoint kHigh{1, 1, 1, 1};
constexpr char kDomain[] = "Projectile candidate arithmetic outside finite normal-or-zero domain";

TEST(ProjectileCandidate, UnitBoxOnAnIdentityFrame) {
    struct Case {
        const char* what;
        ProjectilePoint point;
        float range;
        bool hit;
    };
    const std::vector<Case> cases = {
        {"ahead at 5", {0, 5, 0, 1}, 10, true},
        {"behind", {0, -5, 0, 1}, 10, false},
        {"at the origin", {0, 0, 0, 1}, 10, false},
        {"range 3.2 short of 5 - sqrt 3", {0, 5, 0, 1}, 3.2f, false},
        {"range 3.3 reaches it", {0, 5, 0, 1}, 3.3f, true},
        {"1.8 off the line", {1.8f, 5, 0, 1}, 10, false},
        {"1.7 off the line", {1.7f, 5, 0, 1}, 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ProjectileCandidateHit r =
            test_projectile_candidate(kIdentity, c.point, kLow, kHigh, c.range);
        EXPECT_EQ(r.hit, c.hit);
        if (c.hit) {
            EXPECT_EQ(r.distance, 5.0f);
        }
    }
}

TEST(ProjectileCandidate, SaturatesWhereStrictArithmeticFails) {
    // 3e38 * 2 overflows inside the transform and saturates.
    ProjectileMatrix doubled = kIdentity;
    doubled[1][1] = 2;
    const ProjectileCandidateHit far =
        test_projectile_candidate(doubled, {0, 3e38f, 0, 1}, kLow, kHigh, 10);
    EXPECT_FALSE(far.hit);  // ahead, but the range does not reach
    const ProjectileCandidateHit reached = test_projectile_candidate(
        doubled, {0, 3e38f, 0, 1}, kLow, kHigh, std::numeric_limits<float>::max());
    EXPECT_FALSE(reached.hit);  // max > max - sqrt 3 does not hold in floats either

    // A subnormal element is flushed by the test, refused by the inverse.
    ProjectileMatrix tiny = kIdentity;
    tiny[0][1] = 1e-40f;
    EXPECT_TRUE(test_projectile_candidate(tiny, {0, 5, 0, 1}, kLow, kHigh, 10).hit);
    // A product that underflows is flushed as well, so a point whose only
    // forward part it is lies on the frame's plane, not ahead of it.
    ProjectileMatrix faint = kIdentity;
    faint[1][1] = 1e-20f;
    EXPECT_FALSE(test_projectile_candidate(faint, {0, 1e-20f, 0, 1}, kLow, kHigh, 10).hit);
    EXPECT_TRUE(test_projectile_candidate(faint, {0, 1e-10f, 0, 1}, kLow, kHigh, 10).hit);
    EXPECT_EQ(error_of([&] { invert_projectile_frame(tiny); }), kDomain);

    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(error_of([&] {
                  test_projectile_candidate(kIdentity, {0, inf, 0, 1}, kLow, kHigh, 10);
              }),
              kDomain);
    EXPECT_EQ(error_of([&] {
                  test_projectile_candidate(kIdentity, {0, 5, 0, 1}, kLow, kHigh, 1e-40f);
              }),
              kDomain);
    // +max and -max sum to 0; a NaN cannot arise from finite operands, but an
    // overflowing lateral square saturates and is then a normal value.
    EXPECT_FALSE(test_projectile_candidate(kIdentity, {3e38f, 5, 0, 1}, kLow, kHigh, 10).hit);
}

TEST(ProjectileFrame, InverseOfARigidFrame) {
    // Translation-free: only transposed.
    ProjectileMatrix turned{{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    ProjectileMatrix expected{{{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    EXPECT_EQ(invert_projectile_frame(turned), expected);

    turned[3] = {3, 4, 5, 1};
    const ProjectileMatrix inverse = invert_projectile_frame(turned);
    // The frame's own position maps back to the origin, and the forward point
    // one foot along its y axis to (0, 1, 0).
    const ProjectileCandidateHit ahead =
        test_projectile_candidate(inverse, {3 - 7, 4, 5, 1}, kLow, kHigh, 100);
    EXPECT_TRUE(ahead.hit);
    EXPECT_EQ(ahead.distance, 7.0f);
    EXPECT_EQ(inverse[3], (std::array<float, 4>{-4, 3, -5, 1}));
}

TEST(ProjectileFrame, BulletScanUsesTheInstalledGeometry) {
    const BulletScanGeometry before = bullet_scan_geometry();
    install_projectile_scan_geometry();
    // A bullet at (10, 0, 0) flying along -x (its y axis), objects with unit boxes.
    BulletHitRequest request;
    request.shooter = 1;
    request.frame = {{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {10, 0, 0, 1}}};
    request.step = 50;
    request.no_damage = 1;
    request.hit = 1;
    auto at = [](std::uint64_t handle, float x, float y) {
        BulletCandidate c;
        c.handle = handle;
        c.bounds = {-1, -1, -1, 1, 1, 1, 1, 1};
        c.position = {x, y, 0, 1};
        return c;
    };
    std::vector<std::uint64_t> handed;
    std::vector<float> distances;
    BulletPoolHost host;
    host.candidates = [&] {
        return std::vector<BulletCandidate>{at(2, 0, 0), at(3, 20, 0), at(4, 5, 0.5f), at(5, 5, 3)};
    };
    host.hit = [&](std::uint64_t victim, BulletHitRequest&) -> std::uint8_t {
        handed.push_back(victim);
        return 0;
    };
    host.player_controlled = [](std::uint64_t) { return false; };
    std::vector<BulletEvent> events;
    scan_bullet(request, 9, host, events);
    set_bullet_scan_geometry(before);
    // 3 lies behind, 5 three feet off the line; 4 at 5 feet comes before 2 at 10.
    EXPECT_EQ(handed, (std::vector<std::uint64_t>{4, 2}));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].distance, 5.0f);
    EXPECT_EQ(events[1].distance, 10.0f);
}

}  // namespace tovik::projectile_candidates_test
