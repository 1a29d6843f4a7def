/*
 * Picks a sprite's fields out of the word group a sprite program wrote, with one set of indices
 * for each of the two layouts. The caller must pass a pointer to a whole group, as no length is
 * checked.
 */
#include "sprite_words.h"

#include <bit>

namespace tovik::particle {
namespace {

std::array<std::int32_t, 2> screen_xy(const Wx1Quad& word) {
    // Positions are integers and are converted, while texture coordinates are float patterns and
    // are reinterpreted.
    return {static_cast<std::int32_t>(word[0]), static_cast<std::int32_t>(word[1])};
}

std::array<float, 3> stq(const Wx1Quad& word) {
    return {std::bit_cast<float>(word[0]), std::bit_cast<float>(word[1]),
            std::bit_cast<float>(word[2])};
}

std::array<float, 2> uv(const Wx1Quad& word) {
    return {std::bit_cast<float>(word[0]), std::bit_cast<float>(word[1])};
}

}  // namespace

std::uint32_t sprite_drawing_flag(const Wx1Quad* words, bool heat_haze) {
    return words[heat_haze ? 6 : 5][3];
}

ParticleSprite sprite_from_words(const Wx1Quad* w, bool heat_haze) {
    ParticleSprite sprite;
    // Heat haze moves these words up by one, but its colour sits at word 2 instead of 4.
    const std::size_t shift = heat_haze ? 1 : 0;
    sprite.xy0 = screen_xy(w[2 + shift]);
    sprite.xy1 = screen_xy(w[5 + shift]);
    sprite.z1 = static_cast<std::int32_t>(w[5 + shift][2]);
    sprite.stq0 = stq(w[0 + shift]);
    sprite.stq1 = stq(w[3 + shift]);
    const Wx1Quad& colour = w[heat_haze ? 2 : 4];
    // Keeps the low byte without clamping: 0x180 becomes 0x80.
    for (int c = 0; c < 4; ++c) sprite.colour[c] = static_cast<std::uint8_t>(colour[c] & 0xFF);
    if (heat_haze) {
        sprite.uv0 = uv(w[8]);
        sprite.uv1 = uv(w[11]);
    }
    return sprite;
}

}  // namespace tovik::particle
