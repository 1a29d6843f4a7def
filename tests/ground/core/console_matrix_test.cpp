#include "console_matrix.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "console_float.h"
#include "console_matrix_cases.h"
#include "fp_control.h"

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

TEST(ConsoleMatrix, FlushedProductTakesTheSecondFactorOnTheLeft) {
    ConsoleMatrix scale = kConsoleIdentity;
    scale[0] = 2.0f;
    const ConsoleMatrix move = translation(5.0f, 0.0f, 0.0f);
    // b x a: the move's point through the scale.
    EXPECT_EQ(multiply_matrices_flushed(scale, move)[12], 10.0f);
    EXPECT_EQ(multiply_matrices_flushed(scale, move), multiply_matrices(move, scale));

    // A first product in the denormal range: 1e-20 x 1e-20 is 1e-40, which
    // the flushed product turns into zero and the plain one keeps.
    ConsoleMatrix a = kConsoleIdentity;
    a[0] = 1e-20f;
    ConsoleMatrix b = kConsoleIdentity;
    b[0] = 1e-20f;
    EXPECT_EQ(bits(multiply_matrices_flushed(a, b)[0]), 0x00000000u);
    EXPECT_NE(bits(multiply_matrices(b, a)[0]), 0x00000000u);
}

TEST(ConsoleMatrix, AxisSwapExchangesYAndZ) {
    const ConsoleVector v = transform_vector_flushed(yz_swap_matrix(), {1.0f, 2.0f, 3.0f, 4.0f});
    EXPECT_EQ(v, (ConsoleVector{1.0f, 3.0f, 2.0f, 4.0f}));
    EXPECT_EQ(multiply_matrices(yz_swap_matrix(), yz_swap_matrix()), kConsoleIdentity);
}

TEST(ConsoleFloatRead, PatternsReadAsTheVectorUnitsDo) {
    struct Case {
        std::uint32_t pattern;
        double value;
        bool negative;
    };
    const Case cases[] = {
        {0x7F800000u, std::ldexp(1.0, 128), false},        // 2^128, not infinity
        {0x7FC00000u, 1.5 * std::ldexp(1.0, 128), false},  // not a NaN
        {0xFFFFFFFFu, -(2.0 - std::ldexp(1.0, -23)) * std::ldexp(1.0, 128), true},
        {0x80000001u, 0.0, true},  // a denormal reads as a zero of its sign
        {0x007FFFFFu, 0.0, false},
        {0x00800000u, std::ldexp(1.0, -126), false},
        {0x3F800000u, 1.0, false},
        {0xC0490FDBu, static_cast<double>(std::bit_cast<float>(0xC0490FDBu)), true},
    };
    for (const Case& c : cases) {
        const double v = console_float_to_double(c.pattern);
        EXPECT_EQ(v, c.value) << std::hex << c.pattern;
        EXPECT_EQ(std::signbit(v), c.negative) << std::hex << c.pattern;
    }
}

#ifdef TOVIK_HAVE_CONSOLE_MATRIX_CASES

// The digest of make_console_matrix_cases.py over one million patterns.
template <typename Word, typename F>
std::uint64_t pattern_digest(F&& result) {
    std::uint64_t sum = 0;
    for (std::uint64_t i = 0; i < 1000000; ++i) {
        const auto a = static_cast<std::uint32_t>(i * 0x9E3779B1u + 0x12345u);
        const auto b = static_cast<std::uint32_t>(i * 0x85EBCA6Bu + 0x2F1u);
        const Word w = result(a, b);
        sum += static_cast<std::uint64_t>(w) * (2 * i + 1) * 0x9E3779B97F4A7C15ull;
    }
    return sum;
}

std::uint32_t canonical(float v) {
    return std::isnan(v) ? 0x7FC00000u : bits(v);
}

float from(std::uint32_t b) {
    return std::bit_cast<float>(b);
}

ConsoleMatrix matrix(const std::uint32_t (&words)[16]) {
    ConsoleMatrix m{};
    for (int k = 0; k < 16; ++k) m[k] = from(words[k]);
    return m;
}

void expect_words(const ConsoleMatrix& m, const std::uint32_t (&words)[16], const char* what,
                  std::size_t index) {
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(bits(m[k]), words[k]) << what << " case " << index << " element " << k;
    }
}

// The flushed results are defined by IEEE rounding and the flush, so they
// must come out the same on a thread that flushes to zero and reads
// denormals as zero (the game thread) as on one that does not. The plain
// product follows the thread's bits and is checked without them.
void check_against_the_model(bool plain) {
    EXPECT_EQ(pattern_digest<std::uint64_t>([](std::uint32_t a, std::uint32_t) {
                  return std::bit_cast<std::uint64_t>(console_float_to_double(a));
              }),
              test::kConsoleReadDigest);
    EXPECT_EQ(pattern_digest<std::uint32_t>([](std::uint32_t a, std::uint32_t) {
                  return canonical(flush_denormal(from(a)));
              }),
              test::kFlushDigest);
    EXPECT_EQ(pattern_digest<std::uint32_t>([](std::uint32_t a, std::uint32_t b) {
                  return canonical(add_flush_denormal(from(a), from(b)));
              }),
              test::kAddFlushDigest);
    EXPECT_EQ(pattern_digest<std::uint32_t>([](std::uint32_t a, std::uint32_t b) {
                  return canonical(sub_flush_denormal(from(a), from(b)));
              }),
              test::kSubFlushDigest);
    EXPECT_EQ(pattern_digest<std::uint32_t>([](std::uint32_t a, std::uint32_t b) {
                  return canonical(mul_flush_denormal(from(a), from(b)));
              }),
              test::kMulFlushDigest);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < test::kMatrixCaseCount; ++i) {
        const test::MatrixCase& c = test::kMatrixCases[i];
        const ConsoleMatrix flushed = multiply_matrices_flushed(matrix(c.a), matrix(c.b));
        expect_words(flushed, c.flushed, "flushed product", i);
        if (plain) {
            expect_words(multiply_matrices(matrix(c.b), matrix(c.a)), c.plain, "plain product", i);
        }
        expect_words(invert_rigid_matrix(matrix(c.rigid)), c.inverse, "rigid inverse", i);
        if (std::memcmp(c.flushed, c.plain, sizeof c.plain) != 0) ++differing;
    }
    // The small matrices put denormals on the way: the flush shows.
    EXPECT_GT(differing, 20u);
}

TEST(ConsoleFloatModel, AgreesWithTheNumpyModel) {
    check_against_the_model(true);
}

TEST(ConsoleFloatModel, AgreesWithTheNumpyModelUnderFlushToZero) {
    ScopedFpControl guard(current_fp_control() | kFlushToZero | kDenormalsAreZero);
    check_against_the_model(false);
}

TEST(ConsoleFloatModel, MultiplyAddKeepsADenormalProductUnderFlushToZero) {
    // 2^-130 (a denormal product, added unflushed) + 2^-126 is not a power
    // of two; flush-to-zero would drop the product and give 2^-126.
    const float expected = std::bit_cast<float>(0x00880000u);
    ScopedFpControl guard(current_fp_control() | kFlushToZero | kDenormalsAreZero);
    EXPECT_EQ(
        bits(mul_add_flush(std::ldexp(1.0f, -126), std::ldexp(1.0f, -65), std::ldexp(1.0f, -65))),
        bits(expected));
    EXPECT_EQ(bits(flush_denormal(std::bit_cast<float>(0x80000003u))), 0x80000000u);
}

#endif

}  // namespace console_matrix_tests
}  // namespace tovik
