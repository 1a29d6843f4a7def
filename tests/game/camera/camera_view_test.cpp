/*
 * Tests the step from camera rotations to view angles and back, and the choice of where the camera
 * looks. The conversions are checked against generated cases where those are built in, and against
 * round trips and signed zeros. The look-at tests use a fake target whose host callbacks answer
 * from its fields, first to see when an object counts as established, then to see when pitch and
 * yaw hold or turn toward it. The hold flags go in with their old state and come back with the new
 * one, so a result depends on both the angle and the previous flag. The last tests cover turning
 * camera rows, the look point of a node and the pitch change on sloping ground.
 */
#include "camera_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <limits>

#include "camera_rotation.h"
#include "camera_view_cases.h"
#include "error_text.h"

namespace camera_view_test {

using tovik::CameraRows3;
using tovik::CameraRows4;
using tovik::Float4;
using tovik::test::error_of;

// Pi rounded to float, which lies slightly above the real value; wrap_angle has to return this
// very number unchanged.
constexpr float kPi = 3.1415927f;

// The difference of two angles brought into [-pi, pi].
float angle_gap(float a, float b) {
    // Adding 3 pi keeps the argument of fmod positive as long as a - b is above -3 pi, which holds
    // for two angles within a turn of each other. For 3.1 and -3.1 the sum 15.625 leaves 3.058,
    // and taking off pi gives -0.083: the short way round, not 6.2. The caller gets the absolute
    // value.
    double d = std::fmod(static_cast<double>(a) - b + 3.0 * std::numbers::pi, 2.0 * std::numbers::pi) - std::numbers::pi;
    return static_cast<float>(std::fabs(d));
}

CameraRows3 rows_of(const float (&r)[3][4]) {
    CameraRows3 out{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) out[i][j] = r[i][j];
    return out;
}

// A lockable object at `point` with the given identity and root bytes.
struct Target {
    Float4 point{};
    std::int32_t id = 7;
    // This is the pattern that look_at_angles accepts; the cases below change the first or the
    // third byte to have the object turned down.
    std::array<std::uint8_t, 3> root{1, 1, 0};
    bool resolves = true;

    // The callbacks capture this object by pointer, so it must outlive the host and must not be
    // copied in its place. In return, a field changed after host() was called shows up in the next
    // answer, which the infinity check below relies on.
    tovik::PlayerCameraLookAtHost host() const {
        tovik::PlayerCameraLookAtHost h;
        h.object_id = [this](std::uint64_t) { return id; };
        h.resolve = [this](std::uint64_t) { return resolves; };
        h.root = [this](std::uint64_t) { return root; };
        h.point = [this](std::uint64_t, std::int32_t) { return point; };
        return h;
    }
};

#ifdef TOVIK_HAVE_CAMERA_VIEW_CASES
// Built only when the generated case table is available. The ASSERT forms stop at the first
// mismatch instead of reporting every later case too.
TEST(CameraView, RandomRotationsMatchTheNumpyModel) {
    for (const auto& k : tovik::test::kCameraViewCases) {
        const Float4 q{k.quaternion[0], k.quaternion[1], k.quaternion[2], k.quaternion[3]};
        const CameraRows3 rows = tovik::camera_rotation_matrix(q);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) ASSERT_NEAR(rows[i][j], k.rows[i][j], 1e-6f);

        const Float4 view = tovik::player_camera_view(rows_of(k.rows));
        // Angles just under pi and just over -pi are nearly the same direction, so they are
        // compared by their gap, not by their plain difference.
        for (int i = 0; i < 3; ++i) ASSERT_LT(angle_gap(view[i], k.view[i]), 1e-5f) << i;
        // q and -q are the same rotation, but this comparison takes no account of that: the
        // conversion must also pick the sign the table has.
        const Float4 from_rows = tovik::quaternion_from_rows(rows_of(k.rows), true);
        for (int i = 0; i < 4; ++i) ASSERT_NEAR(from_rows[i], k.from_rows[i], 1e-5f);

        const Float4 zyx = tovik::euler_zyx_angles(rows_of(k.zyx_rows));
        for (int i = 0; i < 3; ++i) ASSERT_LT(angle_gap(zyx[i], k.zyx[i]), 1e-5f) << i;
        const Float4 zq = tovik::euler_zyx_quaternion(k.angles[0], k.angles[1], k.angles[2]);
        for (int i = 0; i < 4; ++i) ASSERT_NEAR(zq[i], k.zyx_quaternion[i], 1e-5f);
        const Float4 vq = tovik::view_quaternion(k.angles[0], k.angles[1], k.angles[2]);
        // Both ways of building the view quaternion are held to the same table entry, so neither
        // can drift away from the other unnoticed.
        const Float4 vp = tovik::view_quaternion_platform(k.angles[0], k.angles[1], k.angles[2]);
        for (int i = 0; i < 4; ++i) {
            ASSERT_NEAR(vq[i], k.view_quaternion[i], 1e-5f);
            ASSERT_NEAR(vp[i], k.view_quaternion[i], 1e-5f);
        }

        Target target;
        target.point = {k.target[0], k.target[1], k.target[2], 1.0f};
        const auto host = target.host();
        const Float4 reference{k.reference[0], k.reference[1], k.reference[2], 1.0f};
        // The 7 must equal the default id of Target, or the look-at would not be established.
        const tovik::CameraLookAt at = tovik::look_at_angles(5, 7, 0, reference, &host);
        ASSERT_TRUE(at.established);
        ASSERT_NEAR(at.pitch, k.look[0], 1e-5f);
        ASSERT_LT(angle_gap(at.yaw, k.look[1]), 1e-5f);
    }
}
#endif

TEST(CameraView, ViewAnglesReadBackTheViewQuaternion) {
    // The pitches stay inside a quarter turn either way, where the three angles can be read back
    // uniquely. The last one, 1.5, comes close to that limit of about 1.571, where roll and yaw
    // become hard to tell apart.
    for (const Float4 a : {Float4{0.3f, -1.0f, 2.5f, 0}, Float4{-1.2f, 0.4f, -3.0f, 0},
                           Float4{1.5f, 0.0f, 0.0f, 0}}) {
        const Float4 q = tovik::view_quaternion(a[0], a[1], a[2]);
        const Float4 v = tovik::player_camera_view(tovik::camera_rotation_matrix(q));
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(v[i], a[i], 2e-5f);
    }
}

TEST(CameraView, LookAtNeedsAMatchingResolvedObjectWithItsRootBytes) {
    Target target;
    // Ten units ahead along +y and ten up give a pitch of atan(10 / 10), a quarter of pi, and no
    // yaw.
    target.point = {0.0f, 10.0f, 10.0f, 1.0f};
    const Float4 origin{0, 0, 0, 1};
    struct Case {
        std::int32_t id;
        std::array<std::uint8_t, 3> root;
        bool resolves;
        bool established;
    };
    // The first case is accepted; the others each spoil one condition of it: the id, the third
    // root byte, the first root byte and the resolving.
    for (const Case& c : {Case{7, {1, 1, 0}, true, true}, Case{8, {1, 1, 0}, true, false},
                          Case{7, {1, 1, 1}, true, false}, Case{7, {0, 1, 0}, true, false},
                          Case{7, {1, 1, 0}, false, false}}) {
        target.root = c.root;
        target.resolves = c.resolves;
        const auto host = target.host();
        const tovik::CameraLookAt at = tovik::look_at_angles(3, c.id, 0, origin, &host);
        EXPECT_EQ(at.established, c.established);
        if (c.established) {
            EXPECT_NEAR(at.pitch, kPi / 4, 1e-6f);
            EXPECT_EQ(at.yaw, 0.0f);
        }
    }
    target.root = {1, 1, 0};
    target.resolves = true;
    const auto host = target.host();
    // A first argument of 0 means there is nothing to look at, so the missing host does not
    // matter. With 3 in the next check the same null host is an error.
    EXPECT_FALSE(tovik::look_at_angles(0, 7, 0, origin, nullptr).established);
    EXPECT_EQ(error_of([&] { (void)tovik::look_at_angles(3, 7, 0, origin, nullptr); }),
              "Player camera: 00280070 needs the locked object's +c, +50, root bytes and virtual "
              "+c0 (look-at host not supplied)");
    EXPECT_EQ(error_of([&] { (void)tovik::look_at_angles(3, 7, 0, std::nullopt, &host); }),
              "Player camera: 00280070 reads the +50 transform's translation before the "
              "camera's first update (not modelled)");
    target.point[0] = std::numeric_limits<float>::infinity();
    EXPECT_EQ(error_of([&] { (void)tovik::look_at_angles(3, 7, 0, origin, &host); }),
              "Player camera requires finite arithmetic");
}

// The previous camera looks along +y from the origin; the object lies at the
// given pitch and yaw from it.
struct Pick {
    bool pitch_hold;
    bool yaw_hold;
    Float4 answer;
};

Pick pick(float pitch_deg, float yaw_deg, bool pitch_hold, bool yaw_hold) {
    Target target;
    const double p = pitch_deg * std::numbers::pi / 180.0, y = yaw_deg * std::numbers::pi / 180.0;
    // Positive yaw turns from +y toward -x: at 90 degrees of yaw and no pitch the object lies at
    // (-100, 0, 0).
    target.point = {static_cast<float>(-std::sin(y) * std::cos(p) * 100.0),
                    static_cast<float>(std::cos(y) * std::cos(p) * 100.0),
                    static_cast<float>(std::sin(p) * 100.0), 1.0f};
    const auto host = target.host();
    const CameraRows4 previous = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    Pick out{pitch_hold, yaw_hold, {}};
    // The flags are passed by reference and overwritten, so the returned Pick holds their new
    // state, not the one it was built with.
    out.answer = tovik::pick_look_at({0, 0, 0, 1}, out.pitch_hold, out.yaw_hold, 3, 7, 0,
                                     Float4{0, 0, 0, 1}, previous, &host);
    return out;
}

TEST(CameraView, PickLookAtHoldsInsideItsBands) {
    struct Case {
        float pitch_deg, yaw_deg;
        bool pitch_hold, yaw_hold;    // before
        bool pitch_after, yaw_after;  // after
    };
    // A clear pitch flag is set strictly between -10 and 30 degrees, while a set one survives only
    // strictly between 0 and 20. Yaw follows the same idea: 45 degrees sets a clear flag but
    // releases a set one.
    const Case cases[] = {
        {30.0f, 0.0f, false, false, false, true},   // exactly 30 degrees releases the pitch
        {29.9f, 0.0f, false, false, true, true},    // 29.9 holds
        {-10.0f, 0.0f, false, false, false, true},  // the lower bound is strict too
        {0.0f, 0.0f, true, true, false, true},      // held: exactly 0 releases
        {19.9f, 0.0f, true, true, true, true},      // held: 19.9 holds
        {20.0f, 0.0f, true, true, false, true},
        {0.0f, 45.0f, true, false, false, true},  // 45 degrees of yaw held when clear
        {0.0f, 45.0f, true, true, false, false},  // and released when set
    };
    for (const Case& c : cases) {
        const Pick r = pick(c.pitch_deg, c.yaw_deg, c.pitch_hold, c.yaw_hold);
        EXPECT_EQ(r.pitch_hold, c.pitch_after) << c.pitch_deg << " " << c.yaw_deg;
        EXPECT_EQ(r.yaw_hold, c.yaw_after) << c.pitch_deg << " " << c.yaw_deg;
        // A released angle turns the camera toward the object, a held one not.
        const Float4 v = tovik::player_camera_view(tovik::camera_rotation_matrix(r.answer));
        // The starting rotation is the identity, so a held angle reads back as 0. In the last case
        // both are released, and the view gets pitch 0 and yaw 0.785.
        EXPECT_NEAR(v[0], r.pitch_hold ? 0.0f : c.pitch_deg * kPi / 180.0f, 1e-4f);
        EXPECT_NEAR(v[2], r.yaw_hold ? 0.0f : c.yaw_deg * kPi / 180.0f, 1e-4f);
    }
    // Before the first camera matrix there is nothing to compare with.
    Target target;
    target.point = {0, 10, 0, 1};
    const auto host = target.host();
    bool ph = false, yh = false;
    EXPECT_EQ(error_of([&] {
                  (void)tovik::pick_look_at({0, 0, 0, 1}, ph, yh, 3, 7, 0, Float4{0, 0, 0, 1},
                                            CameraRows4{}, &host);
              }),
              "Player camera: 0027fa40 reads the +50 transform before the camera's first update "
              "(not modelled)");
}

TEST(CameraView, WrapAngleAndQuaternionZeros) {
    EXPECT_EQ(tovik::wrap_angle(kPi), kPi);
    EXPECT_EQ(tovik::wrap_angle(3.0f * kPi), 3.0f * kPi - 6.2831855f);
    EXPECT_EQ(tovik::wrap_angle(-7.0f), -7.0f + 6.2831855f);
    float thrice = -20.0f;
    // Whole turns are added one at a time because each float addition rounds; a single step of
    // three turns could differ in the last bit and fail the exact comparison. The result is about
    // -1.15.
    for (int k = 0; k < 3; ++k) thrice += 6.2831855f;
    EXPECT_EQ(tovik::wrap_angle(-20.0f), thrice);

    const CameraRows3 identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
    const Float4 q = tovik::quaternion_from_rows(identity, true);
    EXPECT_EQ(q, (Float4{0, 0, 0, 1}));
    // Equality treats -0 and 0 as the same, so the sign bit needs its own check.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(std::signbit(q[i]));
    // Without positive zeros, 0 - (-0) style differences keep their sign:
    // -0 - 0 is -0.
    const CameraRows3 signed_zero = {{{1, 0, 0, 0}, {-0.0f, 1, 0, 0}, {0, 0, 1, 0}}};
    // The z part comes from row 0's y minus row 1's x. Here that is 0 - (-0), which is +0; in the
    // next matrix it is -0 - 0, which stays -0 unless positive zeros are asked for.
    EXPECT_FALSE(std::signbit(tovik::quaternion_from_rows_signed(signed_zero)[2]));
    const CameraRows3 neg = {{{1, -0.0f, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
    EXPECT_TRUE(std::signbit(tovik::quaternion_from_rows_signed(neg)[2]));
    EXPECT_FALSE(std::signbit(tovik::quaternion_from_rows(neg, true)[2]));

    EXPECT_EQ(error_of([] {
                  (void)tovik::normalize_camera_quaternion({0, 0, 0, 0});
              }),
              "Player camera target quaternion is zero");
    // The length is 5, so the parts become 3/5 and 4/5.
    const Float4 n = tovik::normalize_camera_quaternion({0, 0, 3, 4});
    EXPECT_FLOAT_EQ(n[2], 0.6f);
    EXPECT_FLOAT_EQ(n[3], 0.8f);
}

TEST(CameraView, RowsTurnInTheirOwnFrameAndNodesLookAQuarterUp) {
    // A quarter turn about z moves the camera's x axis onto its y axis; row
    // 3 stays.
    const float s = std::sqrt(0.5f);
    const CameraRows4 rows = {{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {5, 6, 7, 1}}};
    const CameraRows4 turned = tovik::rotate_camera_rows(rows, {0, 0, s, s});
    // The new x axis is the old y axis, (-1, 0, 0), and the new y axis is the old x axis reversed,
    // (0, -1, 0).
    EXPECT_NEAR(turned[0][0], -1.0f, 1e-6f);
    EXPECT_NEAR(turned[1][1], -1.0f, 1e-6f);
    EXPECT_EQ(turned[3], rows[3]);

    tovik::Matrix16 node{};
    node[0] = node[5] = node[10] = node[15] = 1.0f;
    node[8] = 0.0f;
    // The translation sits in elements 12 to 14; with identity axes the look point is 0.25 higher
    // in z, 3.25 instead of 3.
    node[12] = 1.0f, node[13] = 2.0f, node[14] = 3.0f;
    EXPECT_EQ(tovik::node_look_point(node), (Float4{1.0f, 2.0f, 3.25f, 1.0f}));
}

TEST(CameraView, SlopePitchTiltsDownhillMoreThanUphill) {
    tovik::PlayerCameraFollowView view;
    view.valid = true;
    view.ground_valid = true;
    const float slope = 0.2f;
    // Ground rising along +y.
    view.ground_normal = {0.0f, -std::sin(slope), std::cos(slope), 0.0f};
    const Float4 ahead{0, 0, 0, 1};
    const Float4 back{0, 0, 1, 0};  // a half turn: looking downhill
    // Looking uphill raises the pitch by half the slope, from -0.1 to 0. Looking downhill lowers
    // it by 0.8 of the slope, from -0.1 to -0.26.
    EXPECT_NEAR(tovik::slope_pitch(-0.1f, ahead, view), -0.1f + 0.5f * slope, 1e-5f);
    EXPECT_NEAR(tovik::slope_pitch(-0.1f, back, view), -0.1f - 0.8f * slope, 1e-5f);
    view.ground_valid = false;
    // Without valid ground the pitch comes back bit for bit, though the normal is still filled in.
    EXPECT_EQ(tovik::slope_pitch(-0.1f, back, view), -0.1f);
}

}  // namespace camera_view_test
