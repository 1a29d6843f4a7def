#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "error_text.h"
#include "pose_matrix.h"

namespace tovik {
namespace {

using test::error_of;

constexpr const char* kInvalid = "Invalid morph resource arithmetic";

TEST(PoseMatrix, IdentityHalfTurnAndTranslation) {
    EXPECT_EQ(pose_matrix({0, 0, 0, 1, 0, 0, 0, 1}), kIdentityMatrix16);
    const Matrix16 half_z = pose_matrix({0, 0, 1, 0, 4, 5, 6, 0});
    EXPECT_EQ(half_z, (Matrix16{-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 0}));
    // A quarter turn about z: column 0 (the image of x) is +y.
    const float h = 0.70710677f;
    const Matrix16 quarter = pose_matrix({0, 0, h, h, 0, 0, 0, 1});
    EXPECT_NEAR(quarter[0], 0.0f, 1e-7);
    EXPECT_NEAR(quarter[1], 1.0f, 1e-6);
    EXPECT_NEAR(quarter[4], -1.0f, 1e-6);
}

TEST(PoseMatrix, RejectsSubnormalOperandsAndResults) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        RigidPose pose;
    } cases[] = {
        {"subnormal value", {0, 0, 0, 1, 1e-40f, 0, 0, 1}},
        {"NaN value", {std::nanf(""), 0, 0, 1, 0, 0, 0, 1}},
        {"infinite translation", {0, 0, 0, 1, 0, inf, 0, 1}},
        {"component near 1e-20: its square is subnormal", {1e-20f, 0, 0, 1, 0, 0, 0, 1}},
        {"doubled w overflows", {0, 0, 0, 3e38f, 0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_of([&] { pose_matrix(c.pose); }), kInvalid) << c.name;
    }
    // A product that underflows all the way to zero is a zero, not a failure.
    EXPECT_NO_THROW(pose_matrix({1e-30f, 0, 0, 1, 0, 0, 0, 1}));
    EXPECT_EQ(one_minus_two(0.25f, 0.5f), 0.25f);
    EXPECT_EQ(error_of([] { one_minus_two(1e-40f, 0.0f); }), kInvalid);
    EXPECT_EQ(error_of([] { one_minus_two(0.0f, -3.4e38f); }), "");
    EXPECT_EQ(error_of([] { one_minus_two(-3.4e38f, -3.4e38f); }), kInvalid);
}

TEST(PoseMatrix, ProductsReadColumns) {
    // Translate by (1, 2, 3) after a half turn about z: A x B applies B first.
    const Matrix16 move = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    const Matrix16 turn = pose_matrix({0, 0, 1, 0, 0, 0, 0, 1});
    const Float4 p = transform_vec4(matrix_product(move, turn), {1, 1, 0, 1});
    EXPECT_EQ(p, (Float4{0, 1, 3, 1}));
    const Float4 q = transform_vec4(matrix_product(turn, move), {1, 1, 0, 1});
    EXPECT_EQ(q, (Float4{-2, -3, 3, 1}));
    Matrix16 tiny = move;
    tiny[0] = 1e-20f;
    EXPECT_EQ(error_of([&] { matrix_product(tiny, tiny); }), kInvalid);
    EXPECT_EQ(error_of([&] { transform_vec4(move, {1e-40f, 0, 0, 1}); }), kInvalid);
}

// A point transformed gives the bits, or the failure, of the checked
// product with the point as a matrix's first column, over operands of every
// kind (ordinary, zero, tiny, huge, past the quick path's range, subnormal,
// infinite, NaN).
TEST(PoseMatrix, TransformsOfEveryKindMatchTheCheckedProduct) {
    const std::vector<float> kinds = {0.0f,    -0.0f,   1.0f,    -2.5f,   0.37f,  3e-16f,
                                      4.4e-16f, 1e-20f, 4e18f,   5e18f,   1e30f,  -3e38f,
                                      1e-40f,  std::numeric_limits<float>::infinity(),
                                      std::numeric_limits<float>::quiet_NaN()};
    std::uint32_t seed = 777;
    const auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    const auto value = [&]() -> float {
        if (next() % 4 != 0) return static_cast<float>(static_cast<int>(next() % 20001) - 10000) / 97.0f;
        return kinds[next() % kinds.size()];
    };
    const auto bits = [](std::span<const float> v) {
        std::vector<std::uint32_t> out;
        for (float f : v) out.push_back(std::bit_cast<std::uint32_t>(f));
        return out;
    };
    int passed = 0;
    for (int round = 0; round < 20000; ++round) {
        Matrix16 m;
        for (float& v : m) v = value();
        Float4 p;
        for (float& v : p) v = value();
        const Matrix16 column = {p[0], p[1], p[2], p[3], 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        const std::string want_error = error_of([&] { matrix_product(m, column); });
        const std::string got_error = error_of([&] { transform_vec4(m, p); });
        ASSERT_EQ(got_error, want_error) << "round " << round;
        if (!want_error.empty()) continue;
        const Matrix16 want = matrix_product(m, column);
        const Float4 got = transform_vec4(m, p);
        ASSERT_EQ(bits(got), bits(std::span<const float>(want.data(), 4))) << "round " << round;
        ++passed;
    }
    EXPECT_GT(passed, 3000);
}

// The matrix of a pose whose eight values are of every kind (unit
// rotations, the bounds of the range the plain steps take, just past them,
// tiny, huge, subnormal and non-finite values) has the bits of the matrix
// checked step by step, or fails where that one does.
TEST(PoseMatrix, PosesOfEveryKindMatchTheCheckedSteps) {
    const std::vector<float> kinds = {0.0f,
                                      -0.0f,
                                      1.0f,
                                      0.5f,
                                      std::ldexp(1.0f, -51),
                                      std::nextafter(std::ldexp(1.0f, -51), 0.0f),
                                      std::nextafter(std::ldexp(1.0f, 62), 0.0f),
                                      std::ldexp(1.0f, 62),
                                      1e-20f,
                                      1e-30f,
                                      3e18f,
                                      1e30f,
                                      1e-40f,
                                      std::numeric_limits<float>::infinity(),
                                      std::numeric_limits<float>::quiet_NaN()};
    std::uint32_t seed = 252;
    const auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    const auto unit = [&] { return static_cast<float>(static_cast<int>(next() % 20001) - 10000) / 10000.0f; };
    const auto bits = [](const Matrix16& m) {
        std::vector<std::uint32_t> out;
        for (float f : m) out.push_back(std::bit_cast<std::uint32_t>(f));
        return out;
    };
    int plain = 0;
    for (int round = 0; round < 40000; ++round) {
        RigidPose pose;
        if (round % 2 == 0) {
            // A unit rotation and a level's placement, as the frames make.
            float q[4] = {unit(), unit(), unit(), unit()};
            const float n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
            for (int i = 0; i < 4; ++i) pose[i] = n > 0.0f ? q[i] / n : 0.0f;
            for (int i = 4; i < 8; ++i) pose[i] = unit() * 300.0f;
            if (next() % 4 == 0) pose[next() % 3] = 0.0f;
        } else {
            for (float& v : pose) v = next() % 3 == 0 ? unit() : kinds[next() % kinds.size()];
            if (next() % 2 == 0) pose[next() % 8] = -pose[next() % 8];
        }
        const std::string want_error = error_of([&] { pose_matrix_checked(pose); });
        ASSERT_EQ(error_of([&] { pose_matrix(pose); }), want_error) << "round " << round;
        if (!want_error.empty()) continue;
        ASSERT_EQ(bits(pose_matrix(pose)), bits(pose_matrix_checked(pose))) << "round " << round;
        ++plain;
    }
    EXPECT_GT(plain, 20000);
}

TEST(PoseMatrix, ModelNodesArePlacedByThePose) {
    const std::vector<Matrix16> nodes = {kIdentityMatrix16,
                                         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 0, 0, 1}};
    const RigidPose pose = {0, 0, 1, 0, 10, 20, 30, 1};  // half turn about z, moved
    const Matrix16 placed = model_node_matrix(pose, nodes, 1);
    EXPECT_EQ(placed[12], 8.0f);
    EXPECT_EQ(placed[13], 20.0f);
    EXPECT_EQ(placed[14], 30.0f);
    EXPECT_EQ(placed[0], -1.0f);
    EXPECT_EQ(model_node_offset(pose, nodes, 1), (Float4{8, 20, 30, 1}));
    for (const std::int32_t index : {-1, 2}) {
        EXPECT_EQ(error_of([&] { model_node_matrix(pose, nodes, index); }),
                  "Skeleton node outside the model's node collection");
        EXPECT_EQ(error_of([&] { model_node_offset(pose, nodes, index); }),
                  "Skeleton node outside the model's node collection");
    }
}

TEST(GazePoint, FallbackTargetAndHeadFrame) {
    const std::optional<Matrix16> none;
    const GazePoint invisible = gaze_point(kIdentityMatrix16, none, std::nullopt, {1, 2, 3, 0});
    EXPECT_FALSE(invisible.valid);
    // Nothing is checked when there is nothing to look at.
    Matrix16 broken = kIdentityMatrix16;
    broken[15] = 0.5f;
    EXPECT_FALSE(gaze_point(broken, none, std::nullopt, {1, 2, 3, 0}).valid);
    const GazePoint straight = gaze_point(kIdentityMatrix16, none, std::nullopt, {1, 2, 3, 1});
    EXPECT_TRUE(straight.valid);
    EXPECT_EQ(straight.point, (std::array<float, 3>{1, 2, 3}));
    // R = head x parent maps p to head(parent(p)): the target (12, 4, 3) less
    // the head's (1, 2, 3), turned back a half turn about z, less the parent's
    // (10, 0, 0).
    const Matrix16 head = pose_matrix({0, 0, 1, 0, 1, 2, 3, 1});
    const Matrix16 parent = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1};
    const GazePoint seen = gaze_point(head, parent, Float4{12, 4, 3, 1}, {0, 0, 0, 0});
    EXPECT_TRUE(seen.valid);
    EXPECT_EQ(seen.point, (std::array<float, 3>{-21, -2, 0}));
    EXPECT_EQ(error_of([&] {
                  gaze_point(broken, none, Float4{0, 0, 0, 1}, {});
              }),
              "Gaze transform must be affine");
    EXPECT_EQ(error_of([&] {
                  gaze_point(kIdentityMatrix16, broken, Float4{0, 0, 0, 1}, {});
              }),
              "Gaze transform must be affine");
    EXPECT_EQ(error_of([&] {
                  gaze_point(kIdentityMatrix16, none, Float4{1e-40f, 0, 0, 1}, {});
              }),
              kInvalid);
    Matrix16 nan_head = kIdentityMatrix16;
    nan_head[5] = std::nanf("");
    EXPECT_EQ(error_of([&] { check_gaze_transform(nan_head); }), kInvalid);
}

}  // namespace
}  // namespace tovik
