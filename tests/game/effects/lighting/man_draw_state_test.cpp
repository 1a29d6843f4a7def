/*
 * Checks the state worked out before a man is drawn: flags and mode from a clip code, alpha and
 * its test word from the depth, and the blend words. The functions are fed tables of inputs and
 * compared with exact values. They build on one another: composed flags go into man_draw_mode, and
 * the state from man_draw_alpha goes into man_draw_test_word. Inputs outside the supported range
 * must raise an exact error text, which error_of catches.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "error_text.h"
#include "man_draw_state.h"

namespace man_draw_state_test {
namespace {

using namespace tovik;
using tovik::test::error_of;

// In these rows the mode depends on the flags, the actor byte and the depth together. With flags
// 0x40480000, byte 1 gives mode 2 at depth 1, while byte 0 gives mode 0 at depth 2.0 and mode 2 at
// 2.5.
TEST(ManDrawState, DrawFlagsAndModeFollowTheClipCode) {
    struct Case {
        std::uint32_t code;
        std::uint32_t base;
        std::uint32_t flags;
        std::uint8_t actor_byte;
        float depth;
        int mode;
    };
    const Case cases[] = {
        {128, 0, 0x80000000u, 1, 10.0f, 0},
        {1, 0, 0x480000u, 1, 1.0f, 1},
        {4, 0, 0x40480000u, 1, 1.0f, 2},
        {4, 0, 0x40480000u, 2, 10.0f, 0},
        {4, 0, 0x40480000u, 0, 2.0f, 0},
        {4, 0, 0x40480000u, 0, 2.5f, 2},
        // 0x180 is dropped unless the box has a corner behind the threshold.
        {2, 0x180, 0x480000u, 1, 1.0f, 1},
        {2 | 0x10, 0x180, 0x480180u, 1, 1.0f, 1},
        // A stale near-plane bit in the base is cleared.
        {1, 0x40000000u, 0x480000u, 1, 1.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const std::uint32_t flags = compose_draw_flags(c.base, c.code, 0x480000u);
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(man_draw_mode(flags, c.actor_byte, c.depth), c.mode);
    }
    // The third argument must contain the bit 0x80000; 0x400000 does not, so the call raises.
    EXPECT_EQ(error_of([] { compose_draw_flags(0, 1, 0x400000u); }),
              "0037c678: the draw-flags path without 0x80000 is not ported");
}

// The camera closing in on the player: opaque from 4.5 on, then the alpha
// test reference falls 51 a unit down to 1 at a depth of 2.
TEST(ManDrawState, CloseCameraFadeFollowsTheDepth) {
    struct Case {
        std::uint8_t close_mode;
        float depth;
        std::int32_t reference;
        std::int16_t alpha;
        std::uint16_t test_word;
    };
    // The references in the fade are (depth - 2) * 51 cut to an integer: 4.25 gives 114.75, so
    // 114, and 2.01 gives 0.51, which is raised to 1. Alpha is one above the reference there, and
    // the test word holds the reference in its high byte and alpha in its low one: 114 and 115
    // make 0x7273.
    const Case path[] = {
        {1, 8.0f, 128, 128, 0x8080},  {1, 4.5f, 128, 128, 0x8080}, {1, 4.49f, 126, 127, 0x7E7F},
        {1, 4.25f, 114, 115, 0x7273}, {1, 4.0f, 102, 103, 0x6667}, {1, 3.0f, 51, 52, 0x3334},
        {1, 2.5f, 25, 26, 0x191A},    {1, 2.01f, 1, 2, 0x0102},    {1, 2.0f, 1, 2, 0x0102},
        {1, 1.0f, 1, 2, 0x0102},      {1, -3.0f, 1, 2, 0x0102},
        // Without close mode the fade starts at 3 and falls 128 a unit.
        {0, 3.0f, 128, 128, 0x8080},  {0, 2.5f, 64, 65, 0x4041},   {0, 2.999f, 127, 128, 0x7F80},
        // A depth that does not compare is opaque.
        {1, std::numeric_limits<float>::quiet_NaN(), 128, 128, 0x8080},
    };
    for (const Case& c : path) {
        SCOPED_TRACE(c.depth);
        ManDrawAlphaInput input;
        input.close_mode = c.close_mode;
        input.depth = c.depth;
        input.previous_alpha_word = 0x1234;
        // No row expects an alpha of 77, so the fade must replace the value passed in; the
        // previous word must come through untouched.
        const ManDrawAlphaState s = man_draw_alpha(input, 77);
        EXPECT_EQ(s.test_reference, c.reference);
        EXPECT_EQ(s.alpha, c.alpha);
        EXPECT_EQ(s.alpha_int, c.alpha);
        EXPECT_EQ(s.alpha_word, 0x1234);
        EXPECT_EQ(s.alpha_set, 1);
        EXPECT_EQ(man_draw_test_word(s), c.test_word);
    }
}

TEST(ManDrawState, OverridesFixedAndHalvedAlpha) {
    ManDrawAlphaInput input;
    // With this override alpha is the second argument, and the test word stays at the opaque
    // 0x8080 instead of following alpha.
    input.override_b = 1;
    ManDrawAlphaState s = man_draw_alpha(input, 40);
    EXPECT_EQ(s.alpha, 40);
    EXPECT_EQ(s.alpha_set, 0);
    EXPECT_EQ(man_draw_test_word(s), 0x8080);

    // The reset keeps the override above from reaching the fixed alpha case. 200 is used as the
    // reference and alpha is one more: 0xC8 and 0xC9.
    input = {};
    input.fixed_alpha = 200;
    s = man_draw_alpha(input, 40);
    EXPECT_EQ(s.alpha, 201);
    EXPECT_EQ(man_draw_test_word(s), 0xC8C9);
    // 300 does not fit in the byte of the test word. man_draw_alpha still accepts it; the error
    // comes only when the word is asked for.
    input.fixed_alpha = 300;
    s = man_draw_alpha(input, 40);
    EXPECT_EQ(error_of([&] { man_draw_test_word(s); }),
              "003872d8: man draw TEST globals other than {1, 5, aref, 3} are not hosted");

    // Flag 0x100 halves the previous word: 0x00F0 is 240, so alpha is 120. Read signed, 0xFFF0 is
    // -16 and gives -8.
    input = {};
    input.draw_flags = 0x100;
    input.previous_alpha_word = 0x00F0;
    s = man_draw_alpha(input, 40);
    EXPECT_EQ(s.alpha, 120);
    EXPECT_EQ(s.alpha_word, 255);
    EXPECT_EQ(error_of([&] { man_draw_test_word(s); }),
              "003872d8: the man draw keeps the previous draw's TEST globals 005382c8..d4 (not hosted)");
    // The previous word is read signed.
    input.previous_alpha_word = 0xFFF0;
    EXPECT_EQ(man_draw_alpha(input, 40).alpha, -8);
}

TEST(ManDrawState, UnportedArithmeticRaisesItsTexts) {
    EXPECT_EQ(error_of([] { man_draw_sub_or_mul(1e-40f, 2.0f, true); }),
              "003872d8: sub.s / mul.s operand denormal or with exponent 255 (not ported)");
    EXPECT_EQ(error_of([] { man_draw_sub_or_mul(std::numeric_limits<float>::infinity(), 2.0f, false); }),
              "003872d8: sub.s / mul.s operand denormal or with exponent 255 (not ported)");
    EXPECT_EQ(error_of([] { man_draw_sub_or_mul(3e38f, 3e38f, true); }),
              "003872d8: sub.s / mul.s overflows (not ported)");
    // Both operands are normal, so nothing is raised although the product, -1e-40, is below the
    // normal range; its sign must survive.
    EXPECT_EQ(std::signbit(man_draw_sub_or_mul(-1e-20f, 1e-20f, true)), true);
    // A denormal depth raises from inside the fade as well; it is not clamped to a reference of 1
    // the way -3 is.
    ManDrawAlphaInput input;
    input.close_mode = 1;
    input.depth = 1e-40f;
    EXPECT_EQ(error_of([&] { man_draw_alpha(input, 0); }),
              "003872d8: sub.s / mul.s operand denormal or with exponent 255 (not ported)");
}

TEST(ManDrawState, BlendWordsByCase) {
    struct Case {
        ManDrawBlendInput input;
        ManDrawBlendWords words;
    };
    // A first input of 1 selects its own words and 255, even with 0x80 in the fourth. In the other
    // rows 0x80 there gives the 0x303E4000 words and passes the 9 through, and 0 gives 0x302E4000
    // and 255. The sixth word gains 0x400000 only when the second and third inputs are 0 and the
    // fifth is at least 128: 128 has it, 127 does not.
    const Case cases[] = {
        {{1, 0, 0, 0x80, 200, 9},
         {{0x8000, 0x10424000, 4, 0x10224000, 0x8000, 0x10424000, 4, 0x10224000}, 255}},
        {{0, 0, 0, 0x80, 200, 9}, {{0x8000, 0x303E4000, 0x412, 0x303E4000, 0x8000, 0x307E4000, 0x412, 0x303E4000}, 9}},
        {{0, 1, 0, 0x80, 200, 9}, {{0x8000, 0x303E4000, 0x412, 0x303E4000, 0x8000, 0x303E4000, 0x412, 0x303E4000}, 9}},
        {{0, 0, 0, 0, 128, 9}, {{0x8000, 0x302E4000, 0x412, 0x302E4000, 0x8000, 0x306E4000, 0x412, 0x302E4000}, 255}},
        {{0, 1, 0, 0, 128, 9}, {{0x8000, 0x302E4000, 0x412, 0x302E4000, 0x8000, 0x302E4000, 0x412, 0x302E4000}, 255}},
        {{0, 0, 1, 0, 128, 9}, {{0x8000, 0x302E4000, 0x412, 0x302E4000, 0x8000, 0x302E4000, 0x412, 0x302E4000}, 255}},
        {{0, 0, 0, 0, 127, 9}, {{0x8000, 0x302E4000, 0x412, 0x302E4000, 0x8000, 0x302E4000, 0x412, 0x302E4000}, 255}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(man_draw_blend_words(c.input), c.words);
    }
}

}  // namespace
}  // namespace man_draw_state_test
