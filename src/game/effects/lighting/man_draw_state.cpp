/*
 * Works out the flag word, draw mode, alpha and register words for drawing one character, with no
 * state kept between calls. compose_draw_flags sets the two top bits that man_draw_mode tests.
 * man_draw_alpha fills a state that man_draw_test_word packs, and the packing throws unless the
 * test fields hold what set_test writes. The caller passes in the previous alpha values, and cases
 * that are not handled throw.
 */
#include "man_draw_state.h"

#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "console_float.h"

namespace tovik {

namespace {

[[noreturn]] void raise_man_draw(const char* text) {
    throw std::runtime_error(std::string("003872d8") + text);
}

// Denormal or biased exponent 255: outside what the console path handles.
bool unusual(float v) {
    const std::uint32_t e = std::bit_cast<std::uint32_t>(v) & 0x7F800000u;
    // The shift drops the sign bit, so both 0.0 and -0.0 are accepted while any other value with a
    // zero exponent counts as denormal.
    return e == 0x7F800000u || (e == 0 && (std::bit_cast<std::uint32_t>(v) << 1) != 0);
}

void set_test(ManDrawAlphaState& s, std::int32_t reference) {
    // man_draw_test_word accepts just these enable, method and fail values, so change both places
    // together.
    s.test_set = 1;
    s.test_enable = 1;
    s.test_method = 5;
    s.test_reference = reference;
    s.test_fail = 3;
}

}  // namespace

std::uint32_t compose_draw_flags(std::uint32_t base, std::uint32_t clip_code, std::uint32_t extra) {
    if ((clip_code & 0x80u) != 0) return 0x80000000u;
    std::uint32_t w = base | extra;
    if ((w & 0x80000u) == 0)
        throw std::runtime_error("0037c678: the draw-flags path without 0x80000 is not ported");
    // Both masks clear 0x40000000, so it survives just when the clip code asks for it below. The
    // first also clears 0x180 unless clip bit 0x10 is set: base 0x80180 with clip code 4 ends as
    // 0x40080000.
    const std::uint32_t mask = ((w & 0x180u) != 0 && (clip_code & 0x10u) == 0) ? 0xBFFFFE7Fu : 0xBFFFFFFFu;
    w &= mask;
    if ((clip_code & 4u) != 0) w |= 0x40000000u;
    return w;
}

float man_draw_sub_or_mul(float a, float b, bool multiply) {
    if (unusual(a) || unusual(b)) raise_man_draw(": sub.s / mul.s operand denormal or with exponent 255 (not ported)");
    // Flushing comes before the exponent check, so a tiny result becomes zero and just an overflow
    // throws.
    const float r = flush_denormal(multiply ? a * b : a - b);
    if ((std::bit_cast<std::uint32_t>(r) & 0x7F800000u) == 0x7F800000u)
        raise_man_draw(": sub.s / mul.s overflows (not ported)");
    return r;
}

// Tries the cases in order: override, fixed alpha, halved previous alpha, then the fade by depth.
// The first that applies wins.
ManDrawAlphaState man_draw_alpha(const ManDrawAlphaInput& input, std::int16_t previous_alpha) {
    ManDrawAlphaState s;
    s.alpha = previous_alpha;
    s.alpha_word = input.previous_alpha_word;
    if (input.override_a != 0 || input.override_b != 0) {
        // An override leaves alpha at its previous value and alpha_set at 0; just alpha_int
        // becomes opaque.
        s.alpha_int = 128;
        set_test(s, 128);
        return s;
    }
    if (input.fixed_alpha >= 0) {
        set_test(s, input.fixed_alpha);
        // Alpha sits one above the reference so that the drawn pixels pass the test: a fixed alpha
        // of 100 gives reference 100 and alpha 101.
        s.alpha = static_cast<std::int16_t>(static_cast<std::uint16_t>(input.fixed_alpha + 1));
        s.alpha_set = 1;
        s.alpha_int = s.alpha;
        return s;
    }
    if ((input.draw_flags & 0x100u) != 0) {
        // A previous word of 128 gives 64. No test is set on this path, so man_draw_test_word
        // throws for the resulting state.
        s.alpha = static_cast<std::int16_t>(static_cast<std::int16_t>(input.previous_alpha_word) >> 1);
        s.alpha_word = 255;
        s.alpha_set = 1;
        s.alpha_int = s.alpha;
        return s;
    }
    // Both ramps start at depth 2. In close mode depth 3 gives 51 x 1 = 51, so reference 51 and
    // alpha 52; otherwise the ramp is full by depth 3.
    const float limit = input.close_mode != 0 ? 4.5f : 3.0f;
    const float factor = input.close_mode != 0 ? 51.0f : 128.0f;
    std::int32_t reference = 128;
    // A NaN depth fails this comparison and is drawn opaque.
    if (input.depth < limit) {
        const float x = man_draw_sub_or_mul(factor, man_draw_sub_or_mul(input.depth, 2.0f, false), true);
        if (std::isnan(x)) raise_man_draw(": cvt.w.s of NaN (not ported)");
        std::int32_t n = 0;
        if (x >= 2147483648.0f) {
            n = std::numeric_limits<std::int32_t>::max();
        } else if (x <= -2147483648.0f) {
            n = std::numeric_limits<std::int32_t>::min();
        } else {
            n = static_cast<std::int32_t>(x);
        }
        const auto n16 = static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(n)));
        // The clamp to 1..127 keeps the faded alpha within 2..128.
        reference = n16 <= 0 ? 1 : n16 >= 128 ? 127 : n16;
        s.alpha = static_cast<std::int16_t>(reference + 1);
    } else {
        s.alpha = 128;
    }
    set_test(s, reference);
    s.alpha_set = 1;
    s.alpha_int = s.alpha;
    return s;
}

int man_draw_mode(std::uint32_t draw_flags, std::uint8_t actor_byte, float depth) {
    if ((draw_flags & 0x80000000u) != 0) return 0;
    if ((draw_flags & 0x40000000u) == 0) return 1;
    // Applies just to a box crossing the near plane. With actor byte 0, depth 2.4 hides the
    // character and 2.5 draws it in mode 2; byte 1 gives mode 2 at any depth.
    if (actor_byte == 2 || (actor_byte == 0 && depth < 2.5f)) return 0;
    return 2;
}

std::uint16_t man_draw_test_word(const ManDrawAlphaState& state) {
    if (state.test_set == 0)
        raise_man_draw(": the man draw keeps the previous draw's TEST globals 005382c8..d4 (not hosted)");
    if (state.test_enable != 1 || state.test_method != 5 || state.test_fail != 3 || state.test_reference < 0 ||
        state.test_reference > 255)
        raise_man_draw(": man draw TEST globals other than {1, 5, aref, 3} are not hosted");
    // Reference 51 with alpha 52 packs to 51 x 256 + 52 = 13108. The range check above keeps the
    // sum within 16 bits.
    return static_cast<std::uint16_t>(state.test_reference * 256 +
                                      (static_cast<std::uint32_t>(state.alpha_int) & 0xFFu));
}

// The cases are tried in priority order: special, flag 0x80, opaque, then the rest. The variant
// changes just the sixth word, and the 0x80 case alone replaces the default alpha word.
ManDrawBlendWords man_draw_blend_words(const ManDrawBlendInput& input) {
    ManDrawBlendWords out;
    if (input.special != 0) {
        out.words = {0x8000, 0x10424000, 4, 0x10224000, 0x8000, 0x10424000, 4, 0x10224000};
    } else if ((input.draw_flags & 0x80u) != 0) {
        const std::uint32_t w = input.variant != 0 ? 0x303E4000u : 0x307E4000u;
        out.words = {0x8000, 0x303E4000, 0x412, 0x303E4000, 0x8000, w, 0x412, 0x303E4000};
        out.alpha_word = input.alpha_word;
    } else if (input.alpha >= 128 && input.keep == 0) {
        const std::uint32_t w = input.variant != 0 ? 0x302E4000u : 0x306E4000u;
        out.words = {0x8000, 0x302E4000, 0x412, 0x302E4000, 0x8000, w, 0x412, 0x302E4000};
    } else {
        out.words = {0x8000, 0x302E4000, 0x412, 0x302E4000, 0x8000, 0x302E4000, 0x412, 0x302E4000};
    }
    return out;
}

}  // namespace tovik
