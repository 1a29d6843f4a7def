/*
 * Pins down the float rules of the particle math where they part from IEEE: division by zero gives
 * plus or minus FLT_MAX, denormal results become zeros, and conversions to int saturate. The
 * vector helpers are checked for signed zeros and for what they do with w. Inputs such as an
 * infinite offset or an overflowing sum have to raise an error with a fixed text rather than
 * return a value. The last test steps a sky layer whose phase wraps at a limit.
 */
#include "particle_float.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>

#include "error_text.h"

namespace particle_float_test {

using namespace tovik::particle;
using tovik::test::error_of;

// Comparing bits tells -0 from +0, which == on floats takes as equal.
std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

TEST(ParticleFloat, DivisionAndConversionRules) {
    struct Case {
        float a, b, expected;
    };
    // For a zero divisor the sign is that of both operands combined, even for 0 / 0: -0 / +0 would
    // then be negative, yet the table expects +FLT_MAX, so a zero dividend adds no sign of its
    // own.
    const Case cases[] = {
        {1.0f, -0.0f, -FLT_MAX}, {0.0f, 0.0f, FLT_MAX},   {-0.0f, 0.0f, FLT_MAX},
        {0.0f, -0.0f, -FLT_MAX}, {-3.0f, 0.0f, -FLT_MAX}, {6.0f, 3.0f, 2.0f},
        // A denormal quotient becomes a zero of its sign.
        {-1e-30f, 1e10f, -0.0f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bits(particle_div(c.a, c.b)), bits(c.expected)) << c.a << " / " << c.b;
    // 3e9 is past 2147483647 and stops at the limit. NaN goes to the lowest value, and -2.9 is cut
    // toward zero, not rounded to -3.
    EXPECT_EQ(particle_to_int(3e9f), INT32_MAX);
    EXPECT_EQ(particle_to_int(-3e9f), INT32_MIN);
    EXPECT_EQ(particle_to_int(NAN), INT32_MIN);
    EXPECT_EQ(particle_to_int(-2.9f), -2);
}

TEST(ParticleFloat, VectorOperations) {
    // Negation works like 0 - x, not like a flipped sign bit: both +0 and -0 come out as +0.
    EXPECT_EQ(bits(vec4_negate({0.0f, -0.0f, 1.0f, 0.0f})[1]), bits(0.0f));
    EXPECT_EQ(bits(vec4_negate({0.0f, -0.0f, 1.0f, 0.0f})[0]), bits(0.0f));
    // Products that would be denormal are flushed before the sum.
    EXPECT_EQ(bits(vec3_dot({1e-20f, 0, 0, 0}, {1e-20f, 0, 0, 0})), bits(0.0f));
    EXPECT_EQ(vec3_cross({1, 0, 0, 5}, {0, 1, 0, 5}), (Quad{0, 0, 1, 0}));
    EXPECT_EQ(vec3_length({3, 4, 0, 9}), 5.0f);
    // Normalizing zero scales by FLT_MAX: zeros keep their signs.
    const Quad zero = vec3_normalize({0.0f, -0.0f, 0.0f, 7.0f});
    EXPECT_EQ(bits(zero[1]), bits(-0.0f));
    EXPECT_EQ(zero[3], 7.0f);
    EXPECT_EQ(vec3_normalize({0, 3, 4, 2}), (Quad{0, 0.6f, 0.8f, 2}));
    EXPECT_EQ(error_of([] { vec3_normalize_checked({1e30f, 0, 0, 0}); }),
              "particle runtime: unhosted a squared length past the float range (the WX clamp) "
              "(00132030)");
    // A difference longer than the limit is cut to the limit.
    EXPECT_EQ(vec3_clamp_difference({3, 4, 0, 1}, {0, 0, 0, 0}, 1.0f), (Quad{0.6f, 0.8f, 0, 1}));
    // The difference is exactly 5 long, and a length equal to the limit is left alone.
    EXPECT_EQ(vec3_clamp_difference({3, 4, 0, 1}, {0, 0, 0, 0}, 5.0f), (Quad{3, 4, 0, 1}));
    // Row 1 is the direction brought to unit length, and row 0 has to stand at a right angle to
    // it.
    const auto basis = basis_from_direction({0, 0, 2, 0});
    EXPECT_EQ(basis[1], (Quad{0, 0, 1, 0}));
    EXPECT_EQ(vec3_dot(basis[0], basis[1]), 0.0f);
    const QuadMatrix quarter = axis_angle_matrix(0, 0, 1, 0.0f);
    EXPECT_EQ(quarter[0], (Quad{1, 0, 0, 0}));
    EXPECT_EQ(quarter[3], (Quad{0, 0, 0, 1}));
}

TEST(ParticleFloat, BoundsChecksAndScale) {
    const EffectBounds local{{-1, -2, -3, 1}, {1, 2, 3, 1}};
    // The result encloses the local box and its moved copy: x spans -1 to 1 and 9 to 11, so the
    // joined box runs from -1 to 11.
    const EffectBounds moved = join_translated_bounds(local, {10, 0, 0, 0});
    EXPECT_EQ(moved.min, (Quad{-1, -2, -3, 1}));
    EXPECT_EQ(moved.max, (Quad{11, 2, 3, 1}));
    struct Case {
        EffectBounds box;
        Quad offset;
        const char* error;
    };
    const Case cases[] = {
        {local, {1e-40f, 0, 0, 0},
         "particle runtime: unhosted a VADD operand with exponent 255 or a denormal in the "
         "effect bounds (003a2ae0)"},
        {local, {INFINITY, 0, 0, 0},
         "particle runtime: unhosted a VADD operand with exponent 255 or a denormal in the "
         "effect bounds (003a2ae0)"},
        {{{FLT_MAX, 0, 0, 1}, {FLT_MAX, 0, 0, 1}}, {FLT_MAX, 0, 0, 0},
         "particle runtime: unhosted a VADD overflow in the effect bounds (the WX clamp) "
         "(003a2ae0)"},
        // Local x = +0 against translated x = -0.
        {{{0.0f, 0, 0, 1}, {-0.0f, 0, 0, 1}}, {-0.0f, 0, 0, 0},
         "particle runtime: unhosted a VMINI / VMAX of +0 against -0 in the effect bounds "
         "(003a2b1c)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(error_of([&] { join_translated_bounds(c.box, c.offset); }), c.error);
    // Only x and y are scaled; z stays at -3 and 3, and w at 1.
    const EffectBounds twice = scale_effect_bounds(local, 2.0f);
    EXPECT_EQ(twice.min, (Quad{-2, -4, -3, 1}));
    EXPECT_EQ(twice.max, (Quad{2, 4, 3, 1}));
    EXPECT_EQ(error_of([&] { scale_effect_bounds(local, NAN); }),
              "particle runtime: unhosted a bounds scale operand with exponent 255 (the ZH FPU) "
              "(0039447c)");
    // It is y that overflows, 2 times FLT_MAX; the x product is just FLT_MAX and would still fit.
    EXPECT_EQ(error_of([&] { scale_effect_bounds(local, FLT_MAX); }),
              "particle runtime: unhosted a bounds scale product past the float range (the ZH "
              "FPU clamp) (0039447c)");
}

TEST(ParticleFloat, SkyLayerDriftWrapsAndGuards) {
    SkyLayerDrift layer;
    layer.flags = 0x04;
    layer.phase = 9.5f;
    layer.phase_rate = 1.0f;
    layer.wrap_limit = 10.0f;
    layer.rates = {1, 2, 3, 4};
    layer.coefficients = {1, 0, -1, 2};
    // 10.5 is past the limit: the phase comes back in at -10.
    EXPECT_EQ(sky_layer_drift_step(layer), -20.0f);
    // The 0.5 beyond the limit is dropped, not carried over to the other end.
    EXPECT_EQ(layer.phase, -10.0f);
    EXPECT_EQ(layer.outputs, (Quad{-10.0f, 0.0f, 10.0f, 1.0f}));
    EXPECT_EQ(layer.drift, (Quad{1, 2, 3, 4}));
    layer.flags = 0x08;  // held drift values, no wrap
    advance_sky_layer(layer);
    EXPECT_EQ(layer.drift, (Quad{1, 2, 3, 4}));
    EXPECT_EQ(layer.phase, -9.0f);
    layer.phase_rate = INFINITY;
    EXPECT_EQ(error_of([&] { advance_sky_layer(layer); }), "Skybox: nonfinite arithmetic");
}

}  // namespace particle_float_test
