/*
 * Pins the shadow vector and matrix helpers to values worked out by hand. Several checks turn on
 * denormals: results smaller than about 1.18e-38 become zero but keep their sign, so the tests
 * compare bit patterns or choose inputs close to that limit. Refusals are checked by their exact
 * text through error_of. The last test ranks values on two threads, one after the other.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>

#include "error_text.h"
#include "shadow_vector.h"
#include "ranked_indices.h"

namespace shadow_vector_test {
namespace {

using tovik::ConsoleMatrix;
using tovik::ConsoleVector;
using tovik::test::error_of;

// Needed where the sign of a zero matters, because == takes -0 and +0 as equal.
std::uint32_t bits(float v) {
    return std::bit_cast<std::uint32_t>(v);
}

TEST(ShadowVector, LookAtPicksItsUpAxisAndRefusesZeroLengths) {
    // Looking straight up: the up axis is x, so right = z x x = (0, 1, 0).
    const ConsoleMatrix up = tovik::shadow_look_at({0, 0, 0, 1}, {0, 0, 1, 0});
    // Right is the first row of a matrix stored by columns, hence elements 0, 4 and 8.
    EXPECT_EQ((ConsoleVector{up[0], up[4], up[8], 0}), (ConsoleVector{0, 1, 0, 0}));
    EXPECT_EQ((ConsoleVector{up[12], up[13], up[14], up[15]}), (ConsoleVector{0, 0, 0, 1}));
    // Looking along y: the up axis is z, so right = (1, 0, 0), up = (0, 0, 1).
    const ConsoleMatrix along = tovik::shadow_look_at({2, 3, 4, 1}, {0, 1, 0, 0});
    EXPECT_EQ((ConsoleVector{along[0], along[4], along[8], 0}), (ConsoleVector{1, 0, 0, 0}));
    EXPECT_EQ((ConsoleVector{along[2], along[6], along[10], 0}), (ConsoleVector{0, 0, 1, 0}));
    // The view moves the projector to the origin: right, forward and up of
    // (2, 3, 4) are all zero.
    EXPECT_EQ((ConsoleVector{along[12], along[13], along[14], along[15]}), (ConsoleVector{-2, -3, -4, 1}));
    EXPECT_EQ(error_of([] { tovik::shadow_look_at({0, 0, 0, 1}, {0, 0, 0, 0}); }),
              "shadow: look-at direction of zero length");
    // x * x flushes, z * z does not: the direction has a length, the right
    // axis (0, -1e-19, 0) does not.
    EXPECT_EQ(error_of([] { tovik::shadow_look_at({0, 0, 0, 1}, {1e-19f, 0, 1.1e-19f, 0}); }),
              "shadow: look-at right axis of zero length");
}

TEST(ShadowVector, ProjectorFrameMapsClipToTextureAndRefusesAFlatDepth) {
    tovik::ProjectorParameters p;
    p.half_angle = 0.5f;
    p.right = 1.0f;
    p.bottom = 1.0f;
    p.near = 1.0f;
    p.far = 9.0f;
    p.x_aspect = 1.0f;
    p.y_aspect = 1.0f;
    const tovik::ProjectorFrame plain = tovik::projector_frame(p);
    // With near 1 and far 9, element 10 is (9 + 1) / (9 - 1) and element 14 is -2 * 9 * 1 / (9 -
    // 1). Depth 1 then gives (1.25 - 2.25) / 1 = -1 and depth 9 gives (11.25 - 2.25) / 9 = 1. The
    // scale of -64 and offset of 64 turn these into 128 and 0.
    EXPECT_EQ(plain.matrix[10], 10.0f / 8.0f);
    EXPECT_EQ(plain.matrix[11], 1.0f);
    EXPECT_EQ(plain.matrix[14], -18.0f / 8.0f);
    EXPECT_EQ(plain.scale, (ConsoleVector{0.5f, -0.5f, -64.0f, 1.0f}));
    EXPECT_EQ(plain.offset, (ConsoleVector{0.5f, 0.5f, 64.0f, 0.0f}));
    p.depth_level = 0.33f;
    const tovik::ProjectorFrame lit = tovik::projector_frame(p);
    // A depth level other than zero replaces the depth slope with a constant: the scale must be
    // exactly +0 and the offset the level times 128.
    EXPECT_EQ(bits(lit.scale[2]), 0u);
    EXPECT_EQ(lit.offset[2], 0.33f * 128.0f);
    p.far = 1.0f;
    EXPECT_EQ(error_of([&] { tovik::projector_frame(p); }), "shadow: division by zero");
    // Far goes back to 9 so that the zero aspect is the only cause of the next refusal.
    p.far = 9.0f;
    p.x_aspect = 0.0f;
    EXPECT_EQ(error_of([&] { tovik::projector_frame(p); }), "shadow: division by zero");
    EXPECT_EQ(error_of([] { tovik::shadow_divide(1.0f, -0.0f); }), "shadow: division by zero");
}

TEST(ShadowVector, FlushedOperationsKeepTheSignOfTinyResults) {
    EXPECT_EQ(bits(tovik::vec_scale_flushed({1e-20f, 0, 0, 0}, -1e-20f)[0]), 0x80000000u);
    // 0 - 0 comes out a positive zero.
    EXPECT_EQ(bits(tovik::vec_negate_flushed({0, -0.0f, 1, 2})[0]), 0u);
    EXPECT_EQ(bits(tovik::vec_negate_flushed({0, 0, 1, 2})[2]), bits(-1.0f));
    // The second product of a cross component is not flushed before the
    // difference: 0 - 1e-40 is a negative denormal, flushed to -0 (a flushed
    // second product would give +0).
    const ConsoleVector c = tovik::cross_flushed({0, 1e-20f, 1e-20f, 0}, {0, 1e-20f, 1e-20f, 0});
    EXPECT_EQ(bits(c[0]), 0x80000000u);
    // The length is 5, from x, y and z alone; the fourth component passes through as 7. In the
    // next check 1e-30 squared underflows to zero, so a nonzero vector is refused as having no
    // length.
    const ConsoleVector n = tovik::normalize_or_fail({3, 0, 4, 7}, "unused");
    EXPECT_EQ(n, (ConsoleVector{0.6f, 0.0f, 0.8f, 7.0f}));
    EXPECT_EQ(error_of([] { tovik::normalize_or_fail({1e-30f, 0, 0, 1}, "beam of zero length"); }),
              "shadow: beam of zero length");
    EXPECT_EQ(error_of([] {
                  tovik::require_finite_vector({0, std::numeric_limits<float>::infinity(), 0, 0}, "bad light");
              }),
              "shadow: bad light");
    ConsoleMatrix m = tovik::kConsoleIdentity;
    EXPECT_NO_THROW(tovik::require_finite_matrix(m, "bad matrix"));
    // The NaN sits in the last element, so a check that stopped early would miss it.
    m[15] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(error_of([&] { tovik::require_finite_matrix(m, "bad matrix"); }), "shadow: bad matrix");
}

TEST(ShadowVector, ClipBoxFogAndSilhouetteLevels) {
    const ConsoleMatrix identity = tovik::kConsoleIdentity;
    // Under the identity w is 1, so box corners can be read as clip coordinates with limits at -1
    // and 1. This box lies wholly beyond x = 1. The next is wholly inside, the third reaches down
    // to z = -2, and the fourth crosses x = 1.
    EXPECT_EQ(tovik::clip_box_flags_flushed(identity, {2, 0, 0, 1}, {3, 0.5f, 0.5f, 1}, 0.0f), 128u);
    EXPECT_EQ(tovik::clip_box_flags_flushed(identity, {-0.5f, -0.5f, 0.25f, 1}, {0.5f, 0.5f, 0.5f, 1}, 0.0f),
              17u);
    EXPECT_EQ(tovik::clip_box_flags_flushed(identity, {-0.5f, -0.5f, -2, 1}, {0.5f, 0.5f, 0.5f, 1}, 5.0f), 4u);
    EXPECT_EQ(tovik::clip_box_flags_flushed(identity, {-0.5f, -0.5f, 0.25f, 1}, {1.5f, 0.5f, 0.5f, 1}, 1.0f),
              2u);

    // Row 3 zero: every point has w = +0.
    ConsoleMatrix flat = identity;
    flat[15] = 0.0f;
    // -2 divided by +0 is minus infinity, which ends at 0, while 0 / 0 in the next check is NaN
    // and ends at 255. In the third, w is 4 and 10 + 20 / 4 = 15.
    EXPECT_EQ(tovik::depth_fog_level(flat, 10.0f, -2.0f, {0, 0, 0, 1}), 0.0f);
    EXPECT_EQ(tovik::depth_fog_level(flat, 10.0f, 0.0f, {0, 0, 0, 1}), 255.0f);
    EXPECT_EQ(tovik::depth_fog_level(identity, 10.0f, 20.0f, {0, 0, 0, 4}), 15.0f);

    EXPECT_EQ(tovik::silhouette_level(1.0f, 255.0f), 128);
    EXPECT_EQ(tovik::silhouette_level(0.0f, 255.0f), 1);
    EXPECT_EQ(tovik::silhouette_level(3e30f, 255.0f), 2147483647);
    // Levels outside the int range stop at its ends; a plain C++ cast of such a float would be
    // undefined. The lowest int is written as a difference because 2147483648 does not fit an int.
    EXPECT_EQ(tovik::silhouette_level(-3e30f, 255.0f), -2147483647 - 1);
}

TEST(ShadowVector, RankingKeepsItsScratchPerThread) {
    const float values[] = {3, 1, 2};
    EXPECT_EQ(tovik::ranked_indices(values), (std::vector<std::uint64_t>{1, 2, 0}));
    EXPECT_TRUE(tovik::ranked_indices(std::span<const float>{}).empty());
    std::vector<std::uint64_t> other;
    // The worker ranks a longer list between two equal calls on the main thread, and the second of
    // these must repeat the first answer. The join makes it valid to read other afterwards.
    std::thread worker([&] {
        const float many[] = {5, 4, 3, 2, 1, 0};
        other = tovik::ranked_indices(many);
    });
    worker.join();
    EXPECT_EQ(other, (std::vector<std::uint64_t>{5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(tovik::ranked_indices(values), (std::vector<std::uint64_t>{1, 2, 0}));
}

}  // namespace
}  // namespace shadow_vector_test
