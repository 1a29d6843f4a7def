#include "console_matrix.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

namespace tovik {
namespace console_matrix_tests {

std::uint32_t bits(float v) {
    return std::bit_cast<std::uint32_t>(v);
}

ConsoleMatrix translation(float x, float y, float z) {
    ConsoleMatrix m = kConsoleIdentity;
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

TEST(ConsoleMatrix, ProductAppliesTheLeftFactorFirstAndGroupsItsTerms) {
    ConsoleMatrix scale = kConsoleIdentity;
    scale[0] = 2.0f;
    const ConsoleMatrix move = translation(5.0f, 0.0f, 0.0f);
    // A point through the scale and then the move, and the other way round.
    EXPECT_EQ(multiply_matrices(scale, move)[12], 5.0f);
    EXPECT_EQ(multiply_matrices(move, scale)[12], 10.0f);

    // ((1e8 + 1) - 1e8) + 1 in single precision: the 1 of the second term is
    // lost in the first sum, the last term is not.
    ConsoleMatrix a{};
    a[0] = 1e8f;
    a[1] = 1.0f;
    a[2] = -1e8f;
    a[3] = 1.0f;
    ConsoleMatrix ones{};
    for (int r = 0; r < 4; ++r) ones[4 * r] = 1.0f;
    EXPECT_EQ(multiply_matrices(a, ones)[0], 1.0f);
}

TEST(ConsoleMatrix, RigidInverseUndoesARotationAndTranslation) {
    // A quarter turn about z, then a move.
    const ConsoleMatrix m = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1};
    const ConsoleMatrix inverse = invert_rigid_matrix(m);
    const ConsoleMatrix expected = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, -4, 3, -5, 1};
    for (int k = 0; k < 16; ++k) EXPECT_EQ(inverse[k], expected[k]) << k;
    const ConsoleMatrix round_trip = multiply_matrices(m, inverse);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(round_trip[k], kConsoleIdentity[k]) << k;
}

TEST(ConsoleMatrix, RigidInverseKeepsAZeroTranslationAndFlushesItsTerms) {
    struct Case {
        const char* what;
        ConsoleMatrix m;
        std::uint32_t row3[4];
    };
    const float tiny = 1e-20f;
    const Case cases[] = {
        {"a zero translation is copied, its negative zero included",
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.0f, -0.0f, 0.0f, 7.0f},
         {0x00000000u, 0x80000000u, 0x00000000u, bits(7.0f)}},
        {"a translation along z is negated with positive zeros",
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.0f, 0.0f, 5.0f, 2.0f},
         {0x00000000u, 0x00000000u, bits(-5.0f), bits(2.0f)}},
        {"a denormal product becomes zero",
         {tiny, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -tiny, 0.0f, 0.0f, 1.0f},
         {0x00000000u, 0x00000000u, 0x00000000u, bits(1.0f)}},
    };
    for (const Case& c : cases) {
        const ConsoleMatrix inverse = invert_rigid_matrix(c.m);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(bits(inverse[12 + k]), c.row3[k]) << c.what << " " << k;
    }
    // The rotation block is transposed, the projective column kept.
    const ConsoleMatrix m = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 0, 1};
    const ConsoleMatrix expected = {1, 5, 9, 4, 2, 6, 10, 8, 3, 7, 11, 12, 0, 0, 0, 1};
    EXPECT_EQ(invert_rigid_matrix(m), expected);
}

TEST(ConsoleMatrix, RotatedVectorFlushesItsRunningSum) {
    ConsoleMatrix m = kConsoleIdentity;
    m[0] = 1e-20f;
    const ConsoleVector out = rotate_vector_flushed(m, {-1e-20f, -2.0f, -3.0f, 9.0f}, 4.0f);
    // -1e-40 flushed to -0, then -0 + (-2 x 0) + (-3 x 0) keeps the sign.
    EXPECT_EQ(bits(out[0]), 0x80000000u);
    EXPECT_EQ(out[1], -2.0f);
    EXPECT_EQ(out[2], -3.0f);
    EXPECT_EQ(out[3], 4.0f);
}

TEST(ConsoleMatrix, TransformedVectorAddsTheTranslationRowLast) {
    ConsoleMatrix m = kConsoleIdentity;
    m[0] = 1e-20f;
    m[12] = 5.0f;
    m[13] = 1e-39f;  // a denormal translation term is flushed with its sum
    m[15] = 2.0f;
    const ConsoleVector out = transform_vector_flushed(m, {-1e-20f, 2.0f, -3.0f, 1.0f});
    // x: -1e-40 flushed to -0, then + 5.
    EXPECT_EQ(out[0], 5.0f);
    EXPECT_EQ(out[1], 2.0f);
    EXPECT_EQ(out[2], -3.0f);
    EXPECT_EQ(out[3], 2.0f);
    const ConsoleVector tiny = transform_vector_flushed(m, {0.0f, 0.0f, 0.0f, 1.0f});
    EXPECT_EQ(bits(tiny[1]), 0x00000000u);
}

}  // namespace console_matrix_tests
}  // namespace tovik
