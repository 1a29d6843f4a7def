/*
 * Checks the float, quaternion and point kernels of the upper-body pose. Quaternions are stored x,
 * y, z, w. Results that come out exact in float are compared exactly or bit by bit, the rest
 * within a tolerance. The arc and swing-limit kernels also run over random input from fixed seeds,
 * with double arithmetic written here as the reference. The hex tag given to some kernels comes
 * back in their error text, so the tests fix that wording too.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "aim_arithmetic.h"
#include "error_text.h"
#include "upper_body_kernels.h"

namespace tovik::upper_body_kernels_test {
namespace {

using test::error_of;

// Compares by bits because == takes -0 and +0 as equal, and the sign of zero decides cases below.
std::uint32_t bits_of(float v) {
    return std::bit_cast<std::uint32_t>(v);
}

Float4 random_unit_quaternion(std::mt19937& rng) {
    std::normal_distribution<double> n(0.0, 1.0);
    double q[4];
    double len = 0.0;
    for (double& c : q) {
        c = n(rng);
        len += c * c;
    }
    len = std::sqrt(len);
    return {static_cast<float>(q[0] / len), static_cast<float>(q[1] / len),
            static_cast<float>(q[2] / len), static_cast<float>(q[3] / len)};
}

Float4 random_unit_vector(std::mt19937& rng) {
    const Float4 q = random_unit_quaternion(rng);
    const double len = std::sqrt(double(q[0]) * q[0] + double(q[1]) * q[1] + double(q[2]) * q[2]);
    return {static_cast<float>(q[0] / len), static_cast<float>(q[1] / len),
            static_cast<float>(q[2] / len), 0.0f};
}

// v rotated by q, in double.
std::array<double, 3> rotated(const Float4& q, const Float4& v) {
    // A matrix for column vectors written out by hand, so the kernels are not checked against
    // themselves. q must have unit length, and the w of v is ignored.
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    const double m[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                            {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                            {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
    std::array<double, 3> r{};
    for (int i = 0; i < 3; ++i) r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
    return r;
}

TEST(UpperBodyKernels, FloatRuleEdges) {
    // Values below the normal float range become zero but keep their sign.
    EXPECT_EQ(bits_of(pose_value(-1e-40f)), bits_of(-0.0f));
    EXPECT_EQ(bits_of(pose_value(1e-40f)), bits_of(0.0f));
    EXPECT_EQ(error_of([] { pose_value(std::numeric_limits<float>::infinity()); }),
              "Upper-body pose: nonfinite arithmetic");
    EXPECT_EQ(error_of([] { pose_value(std::nanf("")); }), "Upper-body pose: nonfinite arithmetic");
    // The lerp step's products are not flushed on their own: 1e-30 x 1e-10
    // is subnormal, but added to 1 it is simply lost, while the difference
    // of two flushed products would be the same; a product past the range
    // throws in the sum it enters.
    EXPECT_EQ(pose_lerp_step(2.0f, 6.0f, 0.25f), 3.0f);
    EXPECT_EQ(error_of([] { pose_lerp_step(0.0f, 3e38f, 10.0f); }),
              "Upper-body pose: nonfinite arithmetic");
    EXPECT_EQ(error_of([] { pose_lerp_step(std::nanf(""), 0.0f, 0.0f); }),
              "Upper-body pose: nonfinite arithmetic");
}

TEST(UpperBodyKernels, HemisphereAlignmentFlipsOnASetSignBitIncludingNegativeZero) {
    struct Case {
        Float4 q, r;
        bool flips;
    };
    const Case cases[] = {
        {{0, 0, 0, 1}, {0, 0, 0, -1}, true},
        {{0, 0, 0, 1}, {0, 0, 0, 1}, false},
        // q3 r3 = -0 and the xyz sum is +0: +0 + -0 is +0, no flip.
        {{1, 0, 0, 0}, {0, 1, 0, -1}, false},
        // Every product -0: the sum is -0 and the quaternion flips.
        {{-0.0f, -0.0f, -0.0f, 1}, {1, 1, 1, -0.0f}, true},
    };
    for (const Case& c : cases) {
        // The kernel flips in place, so it gets a copy and the case keeps the input for the
        // expected value. A flip negates all four components, zeros included.
        Float4 q = c.q;
        pose_align_hemisphere(q, c.r);
        const Float4 expected = c.flips ? Float4{-c.q[0], -c.q[1], -c.q[2], -c.q[3]} : c.q;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(bits_of(q[i]), bits_of(expected[i]));
    }
    // The sign of the four-part dot product decides: 1 x -0.5 is negative, while the second pair
    // sums to +0 and does not count as opposite.
    EXPECT_TRUE(pose_opposite4({0, 0, 0, 1}, {0, 0, 0.5f, -0.5f}));
    EXPECT_FALSE(pose_opposite4({0, 0, 0, 1}, {0, 0, -1, 0}));
    EXPECT_TRUE(pose_sign(-0.0f));
    EXPECT_EQ(error_of([] { pose_sign(std::nanf("")); }), "Upper-body pose: nonfinite arithmetic");
}

TEST(UpperBodyKernels, NlerpOfOppositeQuaternionsIsZeroNotAnError) {
    // The midpoint of q and -q has length zero. The result is the zero quaternion, so a caller
    // must be ready for a value that is no rotation.
    const Float4 q = pose_nlerp({0, 0, 0, 1}, {0, 0, 0, -1}, 0.5f);
    for (float c : q) EXPECT_EQ(c, 0.0f);
    const Float4 half = pose_nlerp({0, 0, 0, 1}, {0, 0, 1, 0}, 0.5f);
    EXPECT_NEAR(half[2], std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(half[3], std::sqrt(0.5f), 1e-6f);
    // The aligned lerp turns b onto a's hemisphere first and does not normalise.
    EXPECT_EQ(pose_aligned_lerp4(0.5f, {0, 0, 0, 1}, {0, 0, 0, -1}), (Float4{0, 0, 0, 1}));
    // Blends x, y and z and carries w over from the first argument: 7, not 8.
    EXPECT_EQ(pose_lerp3({0, 0, 0, 7}, {2, 4, 6, 9}, 0.5f), (Float4{1, 2, 3, 7}));
}

TEST(UpperBodyKernels, ArcQuaternionTurnsAOntoB) {
    std::mt19937 rng(52);
    for (int i = 0; i < 200; ++i) {
        const Float4 a = random_unit_vector(rng);
        const Float4 b = random_unit_vector(rng);
        // Pairs more than about 172 degrees apart are left out: their cross product is close to
        // zero, so the axis of the arc is poorly defined in float.
        if (a[0] * b[0] + a[1] * b[1] + a[2] * b[2] < -0.99f) continue;
        const Float4 q = pose_arc_quat(a, b, "001d1a44");
        const auto r = rotated(q, a);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(r[k], b[k], 2e-5) << i;
    }
    EXPECT_EQ(pose_arc_quat({1, 0, 0, 0}, {-1, 0, 0, 0}, "001d1a44"), (Float4{1, 0, 0, 0}));
    EXPECT_EQ(pose_arc_quat({0, 0, 1, 0}, {0, 0, 1, 0}, "001d1a44"), (Float4{0, 0, 0, 1}));
}

TEST(UpperBodyKernels, TaggedZeroLengthErrors) {
    EXPECT_EQ(error_of([] {
                  Float4 v{0, 0, 0, 1};
                  pose_normalize3(v, "001d190c");
              }),
              "Upper-body pose: 001d190c divides by a zero length");
    EXPECT_EQ(error_of([] {
                  Float4 v{0, 0, 0, 1};
                  pose_normalize3_rsqrt(v, "001d19c4");
              }),
              "Upper-body pose: 001d19c4 RSQRT of zero");
    // This variant leaves a zero vector alone, w included, where the other two throw.
    Float4 zero{0, 0, 0, 3};
    pose_normalize3_saturating(zero);
    EXPECT_EQ(zero, (Float4{0, 0, 0, 3}));
    Float4 v{0, 3, 4, 2};
    // Returns the old length, sqrt(9 + 16) = 5, and divides xyz in place; w stays 2.
    EXPECT_EQ(pose_normalize3(v, "001d190c"), 5.0f);
    EXPECT_NEAR(v[1], 0.6f, 1e-7f);
    EXPECT_NEAR(v[2], 0.8f, 1e-7f);
    EXPECT_EQ(v[3], 2.0f);
    // The swing is not zero, but the square of 1e-30 underflows to zero, and so does the length.
    EXPECT_EQ(error_of([] {
                  pose_limit_swing({1e-30f, 0, 0, 1}, {1, 1, 1, 0});
              }),
              "Upper-body pose: 001d29f0 divides by a zero length");
    // x is the one component that swings and its limit is 0, so the weighted sum of squares, 0 x
    // 0.25, is zero.
    EXPECT_EQ(error_of([] {
                  pose_limit_swing({0.5f, 0, 0, 0.8f}, {0, 1, 1, 0});
              }),
              "Upper-body pose: 001d29f0 divides by a zero limit sum");
}

TEST(UpperBodyKernels, SwingLimitKeepsEveryResultInsideTheEllipsoid) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> k(1.0f, 15.0f);
    int clamped = 0;
    for (int i = 0; i < 500; ++i) {
        const Float4 limits{k(rng), k(rng), k(rng), 0.0f};
        Float4 q = random_unit_quaternion(rng);
        const auto [r, was_clamped] = pose_limit_swing(q, limits);
        // A result is inside when the squares of x, y and z, weighted by their limits, add up to
        // at most 1. A larger limit therefore allows less swing: 4 caps a lone x at 0.5.
        const double e = limits[0] * double(r[0]) * r[0] + limits[1] * double(r[1]) * r[1] +
                         limits[2] * double(r[2]) * r[2];
        EXPECT_LE(e, 1.0 + 1e-5) << i;
        EXPECT_GE(r[3], 0.0f) << i;
        EXPECT_NEAR(
            double(r[0]) * r[0] + double(r[1]) * r[1] + double(r[2]) * r[2] + double(r[3]) * r[3],
            1.0, 1e-5);
        // Taken with the check on w, this means that a drawn quaternion with a negative w has to
        // be reported as clamped, since an unchanged one would fail there.
        if (!was_clamped) {
            EXPECT_EQ(r, q);
        }
        clamped += was_clamped ? 1 : 0;
    }
    // Guards against a run in which no draw reaches the limit.
    EXPECT_GT(clamped, 0);
    // No swing at all: untouched even with a negative w.
    const auto [same, was] = pose_limit_swing({0, 0, 0, -1}, {2, 2, 2, 0});
    EXPECT_EQ(same, (Float4{0, 0, 0, -1}));
    EXPECT_FALSE(was);
}

TEST(UpperBodyKernels, SmoothstepClampsOutsideTheUnitRange) {
    struct Case {
        float t, s;
    };
    // Inside the range s = t x t x (3 - 2t), so t = 0.25 gives 0.0625 x 2.5 = 0.15625. Outside it
    // the result stays at 0 or 1.
    for (const Case c : {Case{1.5f, 1.0f}, Case{-0.5f, 0.0f}, Case{0.5f, 0.5f}, Case{0.0f, 0.0f},
                         Case{1.0f, 1.0f}, Case{0.25f, 0.15625f}}) {
        EXPECT_EQ(pose_smoothstep(c.t), c.s) << c.t;
    }
}

TEST(UpperBodyKernels, QuaternionMatrixAndEulerTurns) {
    const Matrix12 m = pose_quat_matrix3x4({0, 0, std::sqrt(0.5f), std::sqrt(0.5f)});
    // 90 degrees about z: row 0 (the x axis) becomes (0, 1, 0).
    EXPECT_NEAR(m[0], 0.0f, 1e-6f);
    EXPECT_NEAR(m[1], 1.0f, 1e-6f);
    EXPECT_NEAR(m[4], -1.0f, 1e-6f);
    EXPECT_NEAR(m[10], 1.0f, 1e-6f);
    const Matrix16 m4 = pose_quat_matrix4({0, 0, 0, 1});
    EXPECT_EQ(m4, kIdentityMatrix16);
    EXPECT_EQ(error_of([] {
                  pose_quat_matrix3x4({0, 0, 0, 3e38f});
              }),
              "Upper-body pose: nonfinite arithmetic");
    // The quarter turn's rows are (0, 1, 0), (0, 0, 1), (1, 0, 0); the
    // negative one's (0, -1, 0), (0, 0, 1), (-1, 0, 0).
    struct Case {
        Float4 q;
        float rows[9];
    };
    const Case cases[] = {
        {pose_quarter_turn(), {0, 1, 0, 0, 0, 1, 1, 0, 0}},
        {pose_negative_quarter_turn(), {0, -1, 0, 0, 0, 1, -1, 0, 0}},
    };
    for (const Case& c : cases) {
        const Matrix12 r = pose_quat_matrix3x4(c.q);
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col) {
                // The matrix has four floats a row and the expected table three, hence the two
                // index formulas.
                EXPECT_NEAR(r[4 * row + col], c.rows[3 * row + col], 1e-6f);
            }
        }
    }
    EXPECT_EQ(bits_of(pose_quarter_turn()[0]), bits_of(pose_euler_quat(1.5707964f)[0]));
}

TEST(UpperBodyKernels, PointsAndFrames) {
    // u.w of exactly 1 adds the frame's position and gives w 1.
    EXPECT_EQ(pose_frame_point({1, 2, 3, 1}, {10, 20, 30, 5}), (Float4{11, 22, 33, 1}));
    // With u.w = 2 the frame's position is scaled by it, 1 + 2 x 10 = 21, and w is the product 2 x
    // 5 = 10. The exact 1 above yields w 1 instead of 5.
    EXPECT_EQ(pose_frame_point({1, 2, 3, 2}, {10, 20, 30, 5}), (Float4{21, 42, 63, 10}));
    const Float4 quarter_z{0, 0, std::sqrt(0.5f), std::sqrt(0.5f)};
    const Float4 p = pose_transform_point(quarter_z, {0, 0, 5, 1}, {1, 0, 0, 1});
    EXPECT_NEAR(p[0], 0.0f, 1e-6f);
    EXPECT_NEAR(p[1], 1.0f, 1e-6f);
    EXPECT_EQ(p[2], 5.0f);
    // The elbow (2, 0, 0) about the shoulder (1, 0, 0), turned a quarter about z.
    const Float4 e = pose_rotate_offset(quarter_z, {2, 0, 0, 1}, {-1, 0, 0, -1}, {1, 0, 0, 1});
    EXPECT_NEAR(e[0], 1.0f, 1e-6f);
    EXPECT_NEAR(e[1], 1.0f, 1e-6f);
    Matrix16 m = kIdentityMatrix16;
    m[12] = 4;
    m[13] = 5;
    m[14] = 6;
    // A point takes the full translation whatever its w, so the 9 has no effect.
    // pose_matrix_vector4 scales the translation by w: 1 + 2 x 4 = 9.
    EXPECT_EQ(pose_matrix_point(m, {1, 1, 1, 9}), (Float4{5, 6, 7, 1}));
    EXPECT_EQ(pose_matrix_vector4(m, {1, 1, 1, 2}), (Float4{9, 11, 13, 2}));
    EXPECT_EQ(pose_rotate_point3(pose_quat_matrix3x4({0, 0, 0, 1}), {1, 2, 3, 4}),
              (Float4{1, 2, 3, 4}));
    // 1e-40 is flushed and counts as zero; 1e-30 is a normal float and does not, although its
    // square would vanish.
    EXPECT_TRUE(pose_is_zero4({-0.0f, 1e-40f, 0, 0}));
    EXPECT_FALSE(pose_is_zero4({0, 0, 0, 1e-30f}));
    EXPECT_EQ(pose_cross3({1, 0, 0, 0}, {0, 1, 0, 0}), (Float4{0, 0, 1, 0}));
    EXPECT_EQ(pose_dot3({1, 2, 3, 100}, {4, 5, 6, 100}), 32.0f);
    // w takes no part in the result, 4 + 10 + 18 = 32 above, yet its product is still computed and
    // an overflow there throws.
    EXPECT_EQ(error_of([] {
                  pose_dot3({0, 0, 0, 3e38f}, {0, 0, 0, 3e38f});
              }),
              "Upper-body pose: nonfinite arithmetic");
}

TEST(UpperBodyKernels, AimBasisAndLookRotation) {
    // Turning the z axis onto x is a quarter turn about y.
    const Float4 q = pose_aim_basis({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0});
    // Negating xyz gives the inverse turn. Absolute values are compared, so either direction of
    // the quarter turn passes.
    const auto z = rotated({-q[0], -q[1], -q[2], q[3]}, {0, 0, 1, 0});
    EXPECT_NEAR(std::fabs(q[1]), std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(std::fabs(z[0]), 1.0, 1e-6);
    // Looking from the origin along y with z up is the identity frame.
    const Float4 look = pose_look_quat({0, 10, 0, 1}, kIdentityMatrix16, {0, 0, 0, 1});
    EXPECT_NEAR(look[3], 1.0f, 1e-6f);
    EXPECT_EQ(error_of([] {
                  pose_look_quat({0, 0, 0, 1}, kIdentityMatrix16, {0, 0, 0, 1});
              }),
              "Secondary aim: zero look direction");
}

}  // namespace
}  // namespace tovik::upper_body_kernels_test
