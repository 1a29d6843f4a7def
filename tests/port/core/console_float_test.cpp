/*
 * Checks single-precision add, subtract, multiply and divide functions that replace denormal
 * results with signed zeros and turn division by zero into the largest finite value. The main
 * table feeds operands as bit patterns through one dispatcher and compares result bits. Separate
 * tests cover NaN and infinity, which a table of exact bits suits less well, and the rounding of a
 * multiply followed by an add. The functions are called without shared state, so cases can be
 * added in any order.
 */
#include "console_float.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tovik {
namespace {

// Results are compared as bits because == treats +0 and -0 as equal, and the sign of a flushed
// zero is part of what is checked.
std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }
float from_bits(std::uint32_t b) { return std::bit_cast<float>(b); }

// These are the largest finite magnitudes, one bit pattern below the infinity of the same sign.
constexpr std::uint32_t kPlusMax = 0x7F7FFFFFu;
constexpr std::uint32_t kMinusMax = 0xFF7FFFFFu;
constexpr std::uint32_t kPlusInf = 0x7F800000u;

enum class Op { add, sub, mul, div };

float apply(Op op, float a, float b) {
    switch (op) {
    case Op::add: return add_flush_denormal(a, b);
    case Op::sub: return sub_flush_denormal(a, b);
    case Op::mul: return mul_flush_denormal(a, b);
    case Op::div: return div_flush_denormal(a, b);
    }
    // Reached only for a value outside the enumerators, since each listed case returns.
    return 0.0f;
}

TEST(ConsoleFloat, OperationsFlushDenormalResultsAndSaturateDivisionByZero) {
    struct Case {
        const char* what;
        Op op;
        std::uint32_t a, b, expected;
    };
    // Only results are flushed, not operands: two halves of FLT_MIN add up to FLT_MIN, which
    // flushing the inputs first would turn into 0. For the same reason 1 divided by the smallest
    // denormal overflows to infinity instead of saturating. On division by zero a nonzero dividend
    // takes the combined sign of both operands, so -1 / -0 gives +max, but a zero dividend gives
    // +max whatever the signs.
    const Case cases[] = {
        // Ordinary results are the IEEE ones.
        {"1 + 2", Op::add, 0x3F800000u, 0x40000000u, 0x40400000u},
        {"1.5 - 0.25", Op::sub, 0x3FC00000u, 0x3E800000u, 0x3FA00000u},
        {"3 * -0.5", Op::mul, 0x40400000u, 0xBF000000u, 0xBFC00000u},
        {"1 / 3", Op::div, 0x3F800000u, 0x40400000u, 0x3EAAAAABu},
        // Denormal results become zeros of their sign.
        {"1e-20 * 1e-20", Op::mul, bits(1e-20f), bits(1e-20f), 0x00000000u},
        {"-1e-20 * 1e-20", Op::mul, bits(-1e-20f), bits(1e-20f), 0x80000000u},
        {"FLT_MIN * 0.5", Op::mul, 0x00800000u, 0x3F000000u, 0x00000000u},
        {"-FLT_MIN * 0.5", Op::mul, 0x80800000u, 0x3F000000u, 0x80000000u},
        {"FLT_MIN * 1 stays", Op::mul, 0x00800000u, 0x3F800000u, 0x00800000u},
        {"1.5 FLT_MIN - FLT_MIN", Op::sub, 0x00C00000u, 0x00800000u, 0x00000000u},
        {"FLT_MIN - 1.5 FLT_MIN", Op::sub, 0x00800000u, 0x00C00000u, 0x80000000u},
        {"-FLT_MIN + 0.5 FLT_MIN denormals", Op::add, 0x80800000u, 0x00400000u, 0x80000000u},
        {"two denormals summing to a normal", Op::add, 0x00400000u, 0x00400000u, 0x00800000u},
        {"1e-30 / 1e10", Op::div, bits(1e-30f), bits(1e10f), 0x00000000u},
        {"-1e-30 / 1e10", Op::div, bits(-1e-30f), bits(1e10f), 0x80000000u},
        // Overflow of add, sub and mul is left to IEEE (an infinity).
        {"1e30 * 1e30", Op::mul, bits(1e30f), bits(1e30f), kPlusInf},
        {"FLT_MAX + FLT_MAX", Op::add, kPlusMax, kPlusMax, kPlusInf},
        // Division by a zero saturates.
        {"0 / 0", Op::div, 0x00000000u, 0x00000000u, kPlusMax},
        {"-0 / 0", Op::div, 0x80000000u, 0x00000000u, kPlusMax},
        {"0 / -0", Op::div, 0x00000000u, 0x80000000u, kPlusMax},
        {"1 / 0", Op::div, 0x3F800000u, 0x00000000u, kPlusMax},
        {"-1 / +0", Op::div, 0xBF800000u, 0x00000000u, kMinusMax},
        {"-1 / -0", Op::div, 0xBF800000u, 0x80000000u, kPlusMax},
        {"1 / -0", Op::div, 0x3F800000u, 0x80000000u, kMinusMax},
        {"denormal / 0 is not a zero dividend", Op::div, 0x00000001u, 0x80000000u, kMinusMax},
        {"infinity / 0", Op::div, kPlusInf, 0x00000000u, kPlusMax},
        // A denormal divisor is not a zero divisor.
        {"1 / smallest denormal", Op::div, 0x3F800000u, 0x00000001u, kPlusInf},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bits(apply(c.op, from_bits(c.a), from_bits(c.b))), c.expected) << c.what;
    }
}

// NaN is tested with isnan because its payload and sign bits are not fixed. An infinite dividend
// stays infinite with a nonzero divisor, unlike infinity / 0 in the table, which saturates.
TEST(ConsoleFloat, NonFiniteOperandsPassThrough) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(std::isnan(add_flush_denormal(nan, 1.0f)));
    EXPECT_TRUE(std::isnan(sub_flush_denormal(inf, inf)));
    EXPECT_TRUE(std::isnan(mul_flush_denormal(inf, 0.0f)));
    EXPECT_TRUE(std::isnan(div_flush_denormal(1.0f, nan)));
    EXPECT_EQ(bits(div_flush_denormal(-inf, 2.0f)), 0xFF800000u);
}

TEST(ConsoleFloat, CoreLibraryIsBuiltWithoutMultiplyAddContraction) {
    // (1 + 2^-12)^2 = 1 + 2^-11 + 2^-24 rounds (tie to even) to 1 + 2^-11, so
    // the two-step result is exactly zero; a fused multiply-add keeps 2^-24.
    const float a = 1.0f + 0x1.0p-12f;
    const float c = -(1.0f + 0x1.0p-11f);
    // The probe has to be compiled in the library, because its result depends on the build flags
    // used there and not on those of this test.
    EXPECT_EQ(bits(unfused_multiply_add_probe(a, a, c)), 0x00000000u);
    // The control case: a true fused operation on the same inputs keeps 2^-24, so the zero above
    // cannot come from operands that fail to tell the two apart.
    EXPECT_EQ(bits(std::fma(a, a, c)), bits(0x1.0p-24f));
}

}  // namespace
}  // namespace tovik
