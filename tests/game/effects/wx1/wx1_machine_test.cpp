/*
 * Checks the vector unit model operation by operation, mostly comparing results as 32-bit patterns
 * because exponent 255 holds ordinary numbers here, not infinities or NaNs. Operands go into the
 * registers of a Wx1Machine, an operation runs under a component mask, and the destination
 * register, accumulator, Q or R is read back. Cases the model refuses raise an error that quotes
 * the current pair, so set_current_pair has to run before the failing call. The last test covers
 * the machine that particle_program_state hands out again and again.
 */
#include "wx1_machine.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>

#include "error_text.h"
#include "wx1_operations.h"

namespace tovik::particle {
namespace wx1_machine_test {

using test::error_of;
using namespace wx1;

std::uint32_t bits(float v) {
    return std::bit_cast<std::uint32_t>(v);
}

// One operation on the x components of two fresh registers.
std::uint32_t binary(void (*op)(Wx1Machine&, int, unsigned, const Wx1Quad&, const Wx1Quad&),
                     std::uint32_t a, std::uint32_t b) {
    // Operands sit in vf1 and vf2 and the result in vf3, so nothing overlaps. The mask kX limits
    // the write to x, the one word returned.
    auto m = std::make_unique<Wx1Machine>();
    m->vf[1] = splat(a);
    m->vf[2] = splat(b);
    op(*m, 3, kX, m->vf[1], m->vf[2]);
    return m->vf[3][0];
}

TEST(Wx1Machine, ArithmeticFollowsTheVectorUnitRules) {
    struct Case {
        const char* what;
        void (*op)(Wx1Machine&, int, unsigned, const Wx1Quad&, const Wx1Quad&);
        std::uint32_t a, b, result;
    };
    // The second row in numbers: 2^127 x 3 = 1.5 x 2^128, which is exponent 255 with the top
    // mantissa bit set, 0x7FC00000. Only values beyond 0x7FFFFFFF saturate. MAX and MINI differ
    // from the arithmetic in that they do not flush denormals, so the last row returns 3 and not
    // 0.
    const Case cases[] = {
        {"2^128 + 2^128 saturates", add, 0x7F800000u, 0x7F800000u, 0x7FFFFFFFu},
        {"2^127 x 3 takes exponent 255", mul, 0x7F000000u, bits(3.0f), 0x7FC00000u},
        {"a denormal operand reads as zero", sub, 0x00000001u, 0x00000000u, 0x00000000u},
        {"2^128 x 0 is an ordinary zero", mul, 0x7F800000u, 0x00000000u, 0x00000000u},
        {"a denormal product is flushed with its sign", mul, bits(-1e-20f), bits(1e-20f),
         0x80000000u},
        {"an ordinary sum", add, bits(1.5f), bits(2.25f), bits(3.75f)},
        {"MAX orders exponent 255 above the largest float", max, 0x7F800000u, 0x7F7FFFFFu,
         0x7F800000u},
        {"MINI of -1 and -0", mini, bits(-1.0f), 0x80000000u, bits(-1.0f)},
        {"MAX of two denormal patterns by their bits", max, 0x00000003u, 0x00000002u, 0x00000003u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(binary(c.op, c.a, c.b), c.result) << c.what;
    }
    // The two zeros are equal in value but differ in the sign bit, so the result would depend on
    // which operand is picked. The model raises an error instead of choosing.
    set_current_pair(0x1cf);
    EXPECT_EQ(error_of([] { binary(max, 0x00000000u, 0x80000000u); }),
              "WX1 particle program: MAX/MINI of equal values with different bits at pair 1cf "
              "(not modelled)");
}

// ADDA, SUBA and MULA compute as ADD, SUB and MUL do and write the
// accumulator: the selected components only, no register, and a failing
// one leaves the accumulator as it was.
TEST(Wx1Machine, AccumulatorFormsWriteOnlyTheSelectedAccumulatorComponents) {
    struct Case {
        const char* what;
        void (*op)(Wx1Machine&, unsigned, const Wx1Quad&, const Wx1Quad&);
        std::uint32_t a, b, result;
    };
    const Case cases[] = {
        {"ADDA of an ordinary sum", adda, bits(1.5f), bits(2.25f), bits(3.75f)},
        {"ADDA saturates", adda, 0x7F800000u, 0x7F800000u, 0x7FFFFFFFu},
        {"SUBA of an ordinary difference", suba, bits(1.5f), bits(2.25f), bits(-0.75f)},
        {"SUBA of -2^128 and 2^128 saturates negative", suba, 0xFF800000u, 0x7F800000u,
         0xFFFFFFFFu},
        {"SUBA reads a denormal operand as zero", suba, 0x00000001u, 0x00000000u, 0x00000000u},
        {"SUBA of equal values is a positive zero", suba, bits(3.0f), bits(3.0f), 0x00000000u},
        {"MULA of an ordinary product", mula, bits(1.5f), bits(-2.0f), bits(-3.0f)},
    };
    for (const Case& c : cases) {
        auto m = std::make_unique<Wx1Machine>();
        // The 7s are markers: y and w lie outside the mask kXZ and have to come back as 7.
        m->acc = {7, 7, 7, 7};
        m->vf[1] = splat(c.a);
        m->vf[2] = splat(c.b);
        c.op(*m, kXZ, m->vf[1], m->vf[2]);
        EXPECT_EQ(m->acc, (Wx1Quad{c.result, 7, c.result, 7})) << c.what;
        EXPECT_EQ(m->vf[1], splat(c.a)) << c.what;
        EXPECT_EQ(m->vf[2], splat(c.b)) << c.what;
        EXPECT_EQ(m->vf[3], Wx1Quad{}) << c.what;
    }
    // The accumulator may be an operand: ACC.y = ACC.y - vf1.y.
    auto m = std::make_unique<Wx1Machine>();
    m->acc = {bits(1.0f), bits(10.0f), bits(1.0f), bits(1.0f)};
    m->vf[1] = splat(bits(4.0f));
    // The accumulator is passed by reference as operand and is also the destination. Only y
    // changes, 10 - 4 = 6.
    suba(*m, kY, m->acc, m->vf[1]);
    EXPECT_EQ(m->acc, (Wx1Quad{bits(1.0f), bits(6.0f), bits(1.0f), bits(1.0f)}));
}

TEST(Wx1Machine, DivideSquareRootConversionAndRandomSteps) {
    auto m = std::make_unique<Wx1Machine>();
    // The denormal divisor reads as zero, and division by zero gives the largest magnitude with
    // the sign of the quotient. The next division, 0 by -0, follows the same rule and is negative
    // because the operand signs differ.
    wx1::div(*m, bits(-2.0f), 0x00000001u);
    EXPECT_EQ(m->q, 0xFFFFFFFFu);
    wx1::div(*m, 0x00000000u, 0x80000000u);
    EXPECT_EQ(m->q, 0xFFFFFFFFu);
    wx1::div(*m, bits(1.0f), bits(4.0f));
    EXPECT_EQ(m->q, bits(0.25f));
    rsqrt(*m, bits(1.0f), bits(4.0f));
    EXPECT_EQ(m->q, bits(0.5f));
    // The root is taken of the magnitude, so -9 gives 3.
    wx1::sqrt(*m, bits(-9.0f));
    EXPECT_EQ(m->q, bits(3.0f));
    set_current_pair(0x19f);
    EXPECT_EQ(error_of([&] { rsqrt(*m, bits(1.0f), 0x80000000u); }),
              "WX1 particle program: RSQRT of zero at pair 19f (not modelled)");

    // 0x4F000000 is 2^31, one more than the largest signed integer, so it saturates. Fractions are
    // cut toward zero (-2.5 to -2), and a denormal gives 0.
    EXPECT_EQ(ftoi0_word(0x4F000000u), 0x7FFFFFFFu);
    EXPECT_EQ(ftoi0_word(bits(-2.5f)), static_cast<std::uint32_t>(-2));
    EXPECT_EQ(ftoi0_word(0xFF800000u), 0x80000000u);
    EXPECT_EQ(ftoi0_word(0x00400000u), 0u);

    // R is a 23-bit shift register: it moves left by one and takes bit 4 XOR bit 22 as its new bit
    // 0. 0x10 becomes 0x20 with a 1 shifted in, 0x21. In 0x400000 the top bit falls out and only
    // the shifted-in 1 is left.
    m->r = 0x000010;
    rnext(*m);
    EXPECT_EQ(m->r, 0x000021u);
    m->r = 0x400000;
    rnext(*m);
    EXPECT_EQ(m->r, 0x000001u);
    rget(*m, 5, y);
    // RGET puts R into the mantissa under the exponent of 1.0, so the value read lies from 1 up
    // to, but not including, 2.
    EXPECT_EQ(m->vf[5][1], 0x3F800001u);

    // The clip judgement: on the boundary is inside; the word keeps 24 bits.
    EXPECT_EQ(clip_bits({bits(2.0f), bits(-2.0f), bits(2.5f), bits(-2.0f)}), 0x10u);
    EXPECT_EQ(clip(0xFFFFFFu, {bits(-3.0f), 0, 0, bits(1.0f)}), 0xFFFFC2u);
}

TEST(Wx1Machine, ConversionOfDoubleResults) {
    // 2^128 does not fit an IEEE float but has a pattern here, so it is kept exactly. -2^300 is
    // out of reach and saturates with its sign.
    EXPECT_EQ(to_console_float(0x1.0p128), 0x7F800000u);
    EXPECT_EQ(to_console_float(-0x1.0p300), 0xFFFFFFFFu);
    EXPECT_EQ(to_console_float(-1e-40), 0x80000000u);
    EXPECT_EQ(to_console_float(1.0), 0x3F800000u);
    set_current_pair(0x2cb);
    EXPECT_EQ(error_of([] { to_console_float(std::nan("")); }),
              "WX1 particle program: a NaN result at pair 2cb (not modelled)");
}

TEST(Wx1Machine, ErrorsQuoteThePairWithThreeDigitsAtLeast) {
    EXPECT_EQ(error_of([] { raise_microprogram_error(0x1f, "x"); }),
              "WX1 particle program: x at pair 01f (not modelled)");
    EXPECT_EQ(error_of([] { raise_microprogram_error(0x1234, "x"); }),
              "WX1 particle program: x at pair 1234 (not modelled)");
    // Cut to 95 characters.
    EXPECT_EQ(error_of([] { raise_microprogram_error(1, std::string(200, 'a')); }).size(), 95u);
}

TEST(Wx1Machine, WritesToVf0AreDiscardedAndMasksKeepOtherComponents) {
    auto m = std::make_unique<Wx1Machine>();
    add(*m, 0, kXYZW, splat(bits(2.0f)), splat(bits(2.0f)));
    EXPECT_EQ(m->vf[0], (Wx1Quad{0, 0, 0, kWx1One}));
    m->vf[4] = {1, 2, 3, 4};
    mul(*m, 4, kYW, splat(bits(2.0f)), splat(bits(3.0f)));
    EXPECT_EQ(m->vf[4], (Wx1Quad{1, bits(6.0f), 3, bits(6.0f)}));
    // A destination that is also an operand is read before it is written.
    m->vf[5] = {bits(1.0f), bits(2.0f), bits(3.0f), bits(4.0f)};
    // Each component takes the next one and w takes the old x. Written in place one by one, w
    // would receive the new x, 2, instead of 1.
    mr32(*m, 5, kXYZW, m->vf[5]);
    EXPECT_EQ(m->vf[5], (Wx1Quad{bits(2.0f), bits(3.0f), bits(4.0f), bits(1.0f)}));
}

TEST(Wx1Machine, TheThreadMachineKeepsDataMemoryAndResetsRegisters) {
    Wx1Machine& first = particle_program_state();
    first.quad(1024 + 7) = {1, 2, 3, 4};  // the address is taken modulo 1024
    first.vf[3] = {9, 9, 9, 9};
    // Writes straight into the array, past the rule that operations discard writes to vf0, so the
    // constant has to be restored by the next particle_program_state call.
    first.vf[0] = {1, 1, 1, 1};
    first.acc = {5, 5, 5, 5};
    first.i = first.q = first.r = 7;
    first.vi[4] = 12;
    Wx1Machine& second = particle_program_state();
    // Both names refer to one object, so the call that returned second has also reset what first
    // refers to.
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(second.memory[7], (Wx1Quad{1, 2, 3, 4}));
    EXPECT_EQ(second.vf[3], Wx1Quad{});
    EXPECT_EQ(second.vf[0], (Wx1Quad{0, 0, 0, kWx1One}));
    EXPECT_EQ(second.acc, Wx1Quad{});
    EXPECT_EQ(second.i + second.q + second.r, 0u);
    EXPECT_EQ(second.vi[4], 0);
}

}  // namespace wx1_machine_test
}  // namespace tovik::particle
