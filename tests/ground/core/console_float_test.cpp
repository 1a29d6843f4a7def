/*
 * Pins the four flushed operations of console_float.h to exact bit patterns, on a thread left as
 * it starts and on one set up like the game thread. One test runs a hand-written table through
 * apply(). Another runs many operand pairs through apply() on each thread in turn, then compares
 * both result lists by index with defined_result(), which works the answer out in ordinary IEEE
 * arithmetic. The remaining tests check that the helpers leave the thread's control register as it
 * was, how NaN and infinite operands come out, and that multiply and add are not fused.
 */
#include "console_float.h"
#include "control_bits_threads.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace tovik {
namespace {

// Results are compared as bits because a float comparison would take -0 and +0 as equal and a NaN
// as unequal to itself.
std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }
// No float arithmetic is involved, so a denormal operand survives even on a thread that reads
// denormals as zero.
float from_bits(std::uint32_t b) { return std::bit_cast<float>(b); }

// The largest finite float, one pattern below infinity: what a division by zero saturates to.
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
    // Reached only if op holds none of the four enumerators; the switch returns for each of those.
    return 0.0f;
}

TEST(ConsoleFloat, OperationsFlushDenormalResultsAndSaturateDivisionByZero) {
    struct Case {
        const char* what;
        Op op;
        // There is one expected pattern per row and not one per thread, so an operation that
        // follows the thread's control bits fails on one of the two.
        std::uint32_t a, b, expected;
    };
    // Operands are mostly written as patterns so that edge values are exact. For example
    // 0x00400000 is 2^-127; divided by 2^-10 it gives 2^-117, whose exponent field is 10, hence
    // 0x05000000. Had the dividend been read as zero, the result would be zero.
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
        {"0 / -denormal is -0", Op::div, 0x00000000u, 0x801576CAu, 0x80000000u},
        {"2^-20 / -denormal", Op::div, 0x35800000u, 0x801576CAu, 0xF5BED4BBu},
        {"denormal / denormal", Op::div, 0x00000003u, 0x00000002u, 0x3FC00000u},
        {"denormal / 2^-10", Op::div, 0x00400000u, 0x3A800000u, 0x05000000u},
        // Results that IEEE rounds up to the smallest normal keep it.
        {"0x00FFFFFF / 2 rounds up", Op::div, 0x00FFFFFFu, 0x40000000u, 0x00800000u},
        {"0x00FFFFFF * 0.5 rounds up", Op::mul, 0x00FFFFFFu, 0x3F000000u, 0x00800000u},
        {"-FLT_MIN * (1 - 2^-24) ties to it", Op::mul, 0x80800000u, 0x3F7FFFFFu, 0x80800000u},
        {"FLT_MIN * (1 - 2^-23) is below it", Op::mul, 0x00800000u, 0x3F7FFFFEu, 0x00000000u},
        // Denormal operands count with their value.
        {"denormal * 2^24", Op::mul, 0x00000001u, 0x4B800000u, 0x01000000u},
        {"-denormal * infinity", Op::mul, 0x80000001u, kPlusInf, 0xFF800000u},
        {"FLT_MIN + smallest denormal", Op::add, 0x00800000u, 0x00000001u, 0x00800001u},
        {"FLT_MIN - smallest denormal is denormal", Op::sub, 0x00800000u, 0x00000001u, 0x00000000u},
        {"denormal + denormal", Op::add, 0x00400001u, 0x00400000u, 0x00800001u},
        {"2^-100 + denormal", Op::add, 0x0D800000u, 0x007FFFFFu, 0x0D800000u},
        {"denormal - itself is +0", Op::sub, 0x00000005u, 0x00000005u, 0x00000000u},
    };
    for (const auto& control : test::kThreadControls) {
        // on_thread joins before it returns, so the body may capture the table and the control by
        // reference.
        test::on_thread(control, [&] {
            for (const Case& c : cases) {
                EXPECT_EQ(bits(apply(c.op, from_bits(c.a), from_bits(c.b))), c.expected)
                    << c.what << " on the " << control.name;
            }
        });
    }
}

// The operation's definition, evaluated on a plain thread: the IEEE result,
// then a denormal replaced by a zero of its sign (by its bits); a zero
// divisor saturates.
std::uint32_t defined_result(Op op, float a, float b) {
    float ieee = 0.0f;
    switch (op) {
        case Op::add:
            ieee = a + b;
            break;
        case Op::sub:
            ieee = a - b;
            break;
        case Op::mul:
            ieee = a * b;
            break;
        case Op::div:
            // Masking off the sign catches both zeros while a denormal such as 0x00000001 still
            // goes on to the real division.
            if ((bits(b) & 0x7FFFFFFFu) == 0) {
                // Zero over zero is the positive maximum whatever the signs. Any other dividend,
                // infinity and NaN included, takes the sign of the quotient: for -1 / +0 the XOR
                // leaves 0x80000000, which turns 0x7F7FFFFF into 0xFF7FFFFF.
                return (bits(a) & 0x7FFFFFFFu) == 0
                           ? kPlusMax
                           : (kPlusMax | ((bits(a) ^ bits(b)) & 0x80000000u));
            }
            ieee = a / b;
            break;
    }
    const std::uint32_t r = bits(ieee);
    // An exponent field of zero means a zero or a denormal, and both keep just the sign:
    // 0x80400000 becomes 0x80000000. The test comes after IEEE rounding, so a result rounded up to
    // 0x00800000 is kept.
    return (r & 0x7F800000u) == 0 ? (r & 0x80000000u) : r;
}

// Operands around the denormal range and the smallest normal, and factors
// that carry products and quotients across it, with both signs.
std::vector<float> boundary_operands() {
    // Most values come with close neighbours, so that results fall on both sides of the limit.
    // 0x20000000 is 2^-63, whose square is exactly the smallest normal, 2^-126; the square of
    // 0x1FFFFFFF just below it is denormal and must flush.
    const std::uint32_t patterns[] = {
        0x00000000u, 0x00000001u, 0x00000002u, 0x00000003u, 0x001576CAu, 0x00400000u, 0x00400001u,
        0x007FFFFEu, 0x007FFFFFu, 0x00800000u, 0x00800001u, 0x00FFFFFEu, 0x00FFFFFFu, 0x01000000u,
        0x01000001u, 0x0D7FFFFFu, 0x0D800000u, 0x0D800001u, 0x1F800000u, 0x1FFFFFFFu, 0x20000000u,
        0x33800000u, 0x34000000u, 0x3EFFFFFFu, 0x3F000000u, 0x3F000001u, 0x3F7FFFFEu, 0x3F7FFFFFu,
        0x3F800000u, 0x3F800001u, 0x40000000u, 0x4B000000u, 0x4B800000u, 0x5F000000u, 0x7F000000u,
        0x7F7FFFFFu, 0x7F800000u, 0x7FC00000u};
    std::vector<float> out;
    for (std::uint32_t p : patterns) {
        out.push_back(from_bits(p));
        out.push_back(from_bits(p | 0x80000000u));
    }
    return out;
}

TEST(ConsoleFloat, GameThreadAndPlainThreadGiveTheDefinedResultsAtTheDenormalBoundary) {
    // Every pair of boundary operands, and pairs made to land near the
    // smallest normal: a tiny operand (exponent field 0 to 3) against a
    // factor near 1 or 2^-2 to 2^2.
    std::vector<std::pair<float, float>> pairs;
    const std::vector<float> operands = boundary_operands();
    for (float a : operands) {
        for (float b : operands) {
            pairs.emplace_back(a, b);
        }
    }
    // A fixed start value gives the same pairs on each run of a build, so a reported pair can be
    // looked at again.
    std::uint32_t state = 0x2468ACEu;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state;
    };
    for (int i = 0; i < 20000; ++i) {
        // The mask keeps the sign and fraction and clears the exponent field, which the shifted
        // value then fills. Field 0 makes a denormal, field 1 a number just above the limit.
        const std::uint32_t tiny = (next() & 0x807FFFFFu) | ((next() % 4u) << 23);
        const std::uint32_t factor = (next() & 0x807FFFFFu) | ((125u + next() % 5u) << 23);
        pairs.emplace_back(from_bits(tiny), from_bits(factor));
        // Both orders are needed: tiny / factor stays near the denormal limit, while factor / tiny
        // goes to the top of the range or overflows.
        pairs.emplace_back(from_bits(factor), from_bits(tiny));
    }
    const Op ops[] = {Op::add, Op::sub, Op::mul, Op::div};
    // The three lists share one layout: four results per pair, in the order of ops.
    std::vector<std::uint32_t> plain;
    std::vector<std::uint32_t> game;
    std::vector<std::uint32_t> defined;
    // The definition has to be evaluated here, since on the game thread its own a + b or a * b
    // would be flushed by the processor.
    test::on_thread(test::kPlainThread, [&] {
        for (const auto& [a, b] : pairs) {
            for (Op op : ops) {
                plain.push_back(bits(apply(op, a, b)));
                defined.push_back(defined_result(op, a, b));
            }
        }
    });
    test::on_thread(test::kGameThread, [&] {
        for (const auto& [a, b] : pairs) {
            for (Op op : ops) {
                game.push_back(bits(apply(op, a, b)));
            }
        }
    });
    // If on_thread finds unexpected control bits it skips the body and that thread's lists stay
    // empty. These checks stop the loop below from indexing them.
    ASSERT_EQ(plain.size(), defined.size());
    ASSERT_EQ(game.size(), defined.size());
    int reported = 0;
    // Must stay in the order of ops, because the index picks from both.
    const char* names[] = {"add", "sub", "mul", "div"};
    for (std::size_t i = 0; i < defined.size() && reported < 10; ++i) {
        // Which of two NaN operands comes through is the compiler's choice
        // of operand order, so any NaN stands for any other.
        const auto same = [](std::uint32_t x, std::uint32_t y) {
            return x == y || (std::isnan(from_bits(x)) && std::isnan(from_bits(y)));
        };
        if (!same(plain[i], defined[i]) || !same(game[i], defined[i])) {
            ++reported;
            // Undoes the layout: result 10 belongs to pair 2 and operation 2, a mul.
            const auto& [a, b] = pairs[i / 4];
            ADD_FAILURE() << std::hex << names[i % 4] << "(0x" << bits(a) << ", 0x" << bits(b)
                          << "): defined 0x" << defined[i] << ", plain thread 0x" << plain[i]
                          << ", game thread 0x" << game[i];
        }
    }
}

TEST(ConsoleFloat, GameThreadKeepsItsOwnBitsForEverythingElse) {
    // The helpers' careful path leaves the register alone: after it, plain
    // arithmetic on the game thread still flushes.
    test::on_thread(test::kGameThread, [] {
        // The exact product is 8388607.5 x 2^-149, a tie that IEEE rounds up to the smallest
        // normal. Hardware flush-to-zero would return zero instead.
        EXPECT_EQ(bits(mul_flush_denormal(from_bits(0x00FFFFFFu), 0.5f)), 0x00800000u);
        EXPECT_EQ(bits(div_flush_denormal(0.0f, from_bits(0x801576CAu))), 0x80000000u);
        EXPECT_EQ(current_fp_control(), test::kGameThread.expected_bits);
        // Volatile makes the multiplication happen at run time, under this thread's bits. The
        // product, 1e-40, is a nonzero denormal in IEEE arithmetic, so a zero shows that flushing
        // is still on.
        volatile float tiny = 1e-30f;
        volatile float factor = 1e-10f;
        EXPECT_EQ(bits(tiny * factor), 0x00000000u);
    });
}

TEST(ConsoleFloat, NonFiniteOperandsPassThrough) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(std::isnan(add_flush_denormal(nan, 1.0f)));
    EXPECT_TRUE(std::isnan(sub_flush_denormal(inf, inf)));
    EXPECT_TRUE(std::isnan(mul_flush_denormal(inf, 0.0f)));
    EXPECT_TRUE(std::isnan(div_flush_denormal(1.0f, nan)));
    // Saturation belongs to zero divisors; an infinite dividend over 2 stays infinite.
    EXPECT_EQ(bits(div_flush_denormal(-inf, 2.0f)), 0xFF800000u);
}

TEST(ConsoleFloat, CoreLibraryIsBuiltWithoutMultiplyAddContraction) {
    // (1 + 2^-12)^2 = 1 + 2^-11 + 2^-24 rounds (tie to even) to 1 + 2^-11, so
    // the two-step result is exactly zero; a fused multiply-add keeps 2^-24.
    const float a = 1.0f + 0x1.0p-12f;
    const float c = -(1.0f + 0x1.0p-11f);
    // The probe is called because an a * a + c written here would show only how this test is
    // compiled.
    EXPECT_EQ(bits(unfused_multiply_add_probe(a, a, c)), 0x00000000u);
    // The counter-check: with the same operands a fused operation does give a different answer.
    EXPECT_EQ(bits(std::fma(a, a, c)), bits(0x1.0p-24f));
}

}  // namespace
}  // namespace tovik
