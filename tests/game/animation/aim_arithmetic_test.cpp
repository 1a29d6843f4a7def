#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "aim_arithmetic.h"
#include "error_text.h"

namespace tovik {
namespace {

using test::error_of;

std::uint32_t bits_of(float v) {
    return std::bit_cast<std::uint32_t>(v);
}

TEST(AimGuards, FlushSubnormalsAndRejectNonfiniteValues) {
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(bits_of(aim_value(1e-39f)), bits_of(0.0f));
    EXPECT_EQ(bits_of(aim_value(-1e-39f)), bits_of(-0.0f));
    EXPECT_EQ(aim_value(0x1.0p-126f), 0x1.0p-126f);
    EXPECT_EQ(aim_value(-2.5f), -2.5f);
    EXPECT_EQ(bits_of(pose_value(-1e-45f)), bits_of(-0.0f));
    EXPECT_EQ(error_of([&] { aim_value(inf); }), "Secondary aim: nonfinite arithmetic");
    EXPECT_EQ(error_of([&] { aim_value(std::nanf("")); }), "Secondary aim: nonfinite arithmetic");
    EXPECT_EQ(error_of([&] { pose_value(-inf); }), "Upper-body pose: nonfinite arithmetic");
    EXPECT_EQ(error_of([] { aim_mul(3e38f, 3e38f); }), "Secondary aim: nonfinite arithmetic");
    EXPECT_EQ(error_of([] { pose_add(3e38f, 3e38f); }), "Upper-body pose: nonfinite arithmetic");
    EXPECT_EQ(error_of([] { aim_divide(1.0f, -0.0f); }), "Secondary aim: division by zero");
    EXPECT_EQ(aim_divide(1.0f, 4.0f), 0.25f);
}

TEST(AimGuards, AnUnderflowedProductIsZeroBeforeItIsUsedAgain) {
    // Plain IEEE arithmetic keeps the subnormal 1e-40 and gives about 1e-10.
    const volatile float tiny = 1e-20f;
    EXPECT_GT(tiny * tiny * 1e30f, 0.0f);
    EXPECT_EQ(aim_mul(aim_mul(1e-20f, 1e-20f), 1e30f), 0.0f);
    EXPECT_EQ(pose_mul(pose_mul(1e-20f, 1e-20f), 1e30f), 0.0f);
    // A sum that IEEE leaves subnormal is flushed too, keeping its sign.
    EXPECT_EQ(bits_of(aim_sub(0x1.0p-126f, 0x1.8p-126f)), bits_of(-0.0f));
    // The guarded products of the kernels flush the same way.
    EXPECT_EQ(aim_dot4({1e-20f, 0, 0, 0}, {1e-20f, 0, 0, 0}), 0.0f);
}

TEST(AimKernels, CrossDotNormaliseAndProduct) {
    EXPECT_EQ(aim_cross({1, 0, 0, 5}, {0, 1, 0, 7}), (Float4{0, 0, 1, 0}));
    EXPECT_EQ(aim_dot4({1, 2, 3, 4}, {5, 6, 7, 8}), 70.0f);
    EXPECT_EQ(aim_normalize3({0, 3, 4, 9}, "zero"), (Float4{0, 0.6f, 0.8f, 9}));
    EXPECT_EQ(error_of([] {
                  aim_normalize3({0, 0, 0, 1}, "zero look direction");
              }),
              "Secondary aim: zero look direction");
    // i x j = k; the product of a quaternion with the identity is itself.
    EXPECT_EQ(aim_quaternion_product({1, 0, 0, 0}, {0, 1, 0, 0}), (Float4{0, 0, 1, 0}));
    EXPECT_EQ(aim_quaternion_product({0.5f, 0.5f, 0.5f, 0.5f}, {0, 0, 0, 1}),
              (Float4{0.5f, 0.5f, 0.5f, 0.5f}));
    // A quarter turn about z takes x onto y and keeps w.
    const float h = 0.70710677f;
    const Float4 r = aim_rotate({0, 0, h, h}, {1, 0, 0, 3});
    EXPECT_NEAR(r[0], 0.0f, 1e-7);
    EXPECT_NEAR(r[1], 1.0f, 1e-6);
    EXPECT_EQ(r[3], 3.0f);
    EXPECT_EQ(pose_rotate({0, 0, h, h}, {1, 0, 0, 3}), r);
}

TEST(AimKernels, PoseRotationGuardsOnlyItsBracketedProducts) {
    // p.x = ((q.w v.x) + [v.z q.y]) - (q.z v.y): q.w v.x = 2^-140 is subnormal.
    // The aim rotation flushes it on its own; the pose rotation only guards the
    // sum, 2^-126 + 2^-140, which is normal. The y result carries p.x x 2^20.
    const Float4 q = {0.0f, 0x1p-6f, 0x1p20f, 0x1p-20f};
    const Float4 v = {0x1p-120f, 0.0f, 0x1p-120f, 1.0f};
    EXPECT_EQ(aim_rotate(q, v)[1], 0x1p-105f + 0x1p-120f);
    EXPECT_EQ(pose_rotate(q, v)[1], 0x1p-105f + 0x1p-119f);
    EXPECT_EQ(pose_rotate(q, v)[3], 1.0f);
    EXPECT_EQ(error_of([] {
                  pose_rotate({0, 0, 0, 3e38f}, {3e38f, 0, 0, 0});
              }),
              "Upper-body pose: nonfinite arithmetic");
}

TEST(AimKernels, RigidInverseTransformRowAndOffset) {
    const Matrix16 translation = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    const Matrix16 inverse = rigid_inverse(translation);
    EXPECT_EQ(inverse[12], -1.0f);
    EXPECT_EQ(inverse[13], -2.0f);
    EXPECT_EQ(inverse[14], -3.0f);
    EXPECT_EQ(inverse[15], 1.0f);
    // Turn a quarter about z (rows are the axes), then move by (5, 0, 0).
    const Matrix16 m = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1};
    const Float4 moved = transform_row({1, 0, 0, 1}, m);
    EXPECT_EQ(moved, (Float4{5, 1, 0, 1}));
    const Float4 back = transform_row(moved, rigid_inverse(m));
    EXPECT_EQ(back, (Float4{1, 0, 0, 1}));
    const Matrix16 zero_translation = {0, 1, 0, 7, -1, 0, 0, 8, 0, 0, 1, 9, 0, 0, 0, 6};
    const Matrix16 transposed = {0, -1, 0, 7, 1, 0, 0, 8, 0, 0, 1, 9, 0, 0, 0, 6};
    EXPECT_EQ(rigid_inverse(zero_translation), transposed);
    // The offset (0.3, 0, 0) turned by the identity and mapped through m's basis.
    const Float4 offset = aim_offset({0, 0, 0, 1}, m);
    EXPECT_EQ(offset, (Float4{0, 0.3f, 0, 0}));
}

TEST(AimKernels, MatrixToQuaternionTakesEachBranch) {
    const struct {
        const char* name;
        Matrix16 m;
        Float4 q;
    } cases[] = {
        {"identity", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {0, 0, 0, 1}},
        {"half turn about z", {-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {0, 0, 1, 0}},
        {"half turn about y", {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}, {0, 1, 0, 0}},
        {"half turn about x", {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}, {1, 0, 0, 0}},
        {"quarter turn about z",
         {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
         {0, 0, 0.70710677f, 0.70710677f}},
    };
    for (const auto& c : cases) {
        const Float4 q = matrix_to_quaternion(c.m);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(q[i], c.q[i]) << c.name << " " << i;
    }
    EXPECT_EQ(error_of([] {
                  matrix_to_quaternion({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, INFINITY, 0, 0, 0, 0, 1});
              }),
              "Secondary aim: nonfinite arithmetic");
}

TEST(AimKernels, LookAtFramesAndTheirFallbacks) {
    EXPECT_EQ(error_of([] {
                  look_at_frame({0, 0, 1, 0}, {0, 0, 2, 0});
              }),
              "Secondary aim: look-at fallback frame (00131c70 / 00131c40) is not native");
    EXPECT_EQ(error_of([] {
                  look_at_frame_with_fallback({0, 0, 0, 0}, {0, 0, 1, 0}, 0.5f);
              }),
              "Secondary aim: zero look direction");
    const Matrix16 plain = look_at_frame({0, 2, 0, 7}, {0, 0, 1, 0});
    EXPECT_EQ(plain, (Matrix16{1, 0, 0, 0, 0, 1, 0, 7, 0, 0, 1, 0, 0, 0, 0, 1}));
    const float c = 0.9999985f;
    // Looking along the up vector (y): the frame is built on the z axis instead.
    const Matrix16 up_axis = look_at_frame_with_fallback({0, 1, 0, 0}, {0, 1, 0, 0}, c);
    EXPECT_EQ(up_axis, (Matrix16{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    // Looking along z with z up: built on x, rows rearranged and the last negated.
    const Matrix16 along_z = look_at_frame_with_fallback({0, 0, 1, 0}, {0, 0, 1, 0}, c);
    const Matrix16 expected = {1, 0, 0, 0, 0, 0, 1, 0, -0.0f, -1, -0.0f, -0.0f, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(bits_of(along_z[i]), bits_of(expected[i])) << i;
    // Far enough from the up vector the plain frame is used.
    EXPECT_EQ(look_at_frame_with_fallback({0, 2, 0, 7}, {0, 0, 1, 0}, c), plain);
}

TEST(AimKernels, ClampRotationLimitsTheAngle) {
    const float limit = 0.7071f, scale = 0.7071f;
    Float4 wide = {std::sin(1.0471976f), 0, 0, std::cos(1.0471976f)};  // 120 degrees about x
    EXPECT_TRUE(clamp_rotation(wide, limit, scale));
    EXPECT_NEAR(wide[0], 0.7071f, 1e-6);
    EXPECT_EQ(wide[1], 0.0f);
    EXPECT_EQ(wide[3], 0.7071f);
    EXPECT_NEAR(2.0 * std::atan2(wide[0], wide[3]) * 180.0 / 3.14159265358979, 90.0, 1e-3);
    Float4 narrow = {std::sin(0.5235988f), 0, 0, std::cos(0.5235988f)};  // 60 degrees
    const Float4 before = narrow;
    EXPECT_FALSE(clamp_rotation(narrow, limit, scale));
    EXPECT_EQ(narrow, before);
    Float4 no_axis = {0, 0, 0, -1};
    EXPECT_FALSE(clamp_rotation(no_axis, limit, scale));
}

TEST(AimKernels, RotationAccumulator) {
    const Matrix16 half_x = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
    // Zero accumulator and zero fallback: the conjugate of the matrix's rotation.
    EXPECT_EQ(accumulate_rotation({0, -0.0f, 0, 0}, {0, 0, 0, 0}, half_x), (Float4{-1, 0, 0, 0}));
    EXPECT_EQ(accumulate_rotation({0, 0, 0, 0}, {0, 0, 0.6f, 0.8f}, half_x),
              (Float4{0, 0, 0.6f, 0.8f}));
    EXPECT_EQ(accumulate_rotation({3, 0, 0, 4}, {}, half_x), (Float4{0.6f, 0, 0, 0.8f}));
    EXPECT_EQ(error_of([&] {
                  accumulate_rotation({1e-30f, 0, 0, 0}, {}, half_x);
              }),
              "Secondary aim: rotation accumulator underflow");
}

}  // namespace
}  // namespace tovik
