#pragma once
// The player character's draw state each frame, translated from the
// console's man draw (003872d8): the draw flags from the box clip code, the
// close-camera fade with its alpha test, and the blend words the renderer
// reads as rasterizer register values. Only the path the game takes is
// reproduced; every other one raises an error naming the console routine.

#include <array>
#include <cstdint>

namespace tovik {

struct ManDrawAlphaInput {
    std::uint8_t override_a = 0;
    std::uint8_t override_b = 0;
    std::int32_t fixed_alpha = -1;  // -1: none
    std::uint32_t draw_flags = 0;   // 0x100: the halved previous alpha
    std::uint16_t previous_alpha_word = 0;
    std::uint8_t close_mode = 0;  // the play session sets 1
    float depth = 0.0f;           // along the camera's forward axis
};

struct ManDrawAlphaState {
    std::int16_t alpha = 0;
    std::uint8_t alpha_set = 0;
    std::uint16_t alpha_word = 0;
    std::int32_t alpha_int = 0;
    std::uint8_t test_set = 0;
    // The rasterizer TEST settings: (1, 5, reference, 3) is alpha test on,
    // pass at alpha >= reference, write colour only on failure.
    std::int32_t test_enable = 0;
    std::int32_t test_method = 0;
    std::int32_t test_reference = 0;
    std::int32_t test_fail = 0;
};

struct ManDrawBlendInput {
    std::uint32_t special = 0;
    std::uint32_t variant = 0;
    std::uint32_t keep = 0;
    std::uint32_t draw_flags = 0;  // 0x80 tested
    std::int32_t alpha = 0;
    std::uint16_t alpha_word = 0;
};

struct ManDrawBlendWords {
    std::array<std::uint32_t, 8> words{};
    std::uint16_t alpha_word = 255;
    bool operator==(const ManDrawBlendWords&) const = default;
};

// 0x80000000 (not drawn) for an outside box; else base | extra with the
// near-plane bit 0x40000000 for a box crossing it.
std::uint32_t compose_draw_flags(std::uint32_t base, std::uint32_t clip_code, std::uint32_t extra);
// a * b or a - b in single precision; operands and results outside the
// console's ordinary range are refused.
float man_draw_sub_or_mul(float a, float b, bool multiply);
ManDrawAlphaState man_draw_alpha(const ManDrawAlphaInput& input, std::int16_t previous_alpha);
// 0 not drawn, 1 drawn plainly, 2 drawn with the near-plane handling.
int man_draw_mode(std::uint32_t draw_flags, std::uint8_t actor_byte, float depth);
// reference x 256 + the low byte of the alpha.
std::uint16_t man_draw_test_word(const ManDrawAlphaState& state);
ManDrawBlendWords man_draw_blend_words(const ManDrawBlendInput& input);

}  // namespace tovik
