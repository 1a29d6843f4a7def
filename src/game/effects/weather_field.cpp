/*
 * Turns one weather draw into a sprite batch: the drops become parallel position and colour words,
 * the plain sprite program runs over them, and its output is cut into six-word groups that are
 * either counted as skipped or decoded into sprites.
 */
#include "weather_field.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "sprite_words.h"
#include "wx1_sprite_programs.h"

namespace tovik {
namespace {

constexpr std::uint32_t kPlainSpriteProgram = 0x5E0;

// Copies the bit patterns unchanged, as the machine holds floats as 32-bit words.
particle::Wx1Quad bits_of(const std::array<float, 4>& values) {
    particle::Wx1Quad quad{};
    std::memcpy(quad.data(), values.data(), sizeof quad);
    return quad;
}

// 1.0 becomes the rasterizer's 0x80, converted with saturation.
std::uint32_t colour_word(float component) {
    const double scaled = static_cast<double>(component) * 128.0;
    std::int32_t value = 0;
    // NaN fails both range tests below and would reach the cast, which is undefined for NaN and
    // out-of-range values.
    if (std::isnan(scaled)) {
        value = std::numeric_limits<std::int32_t>::min();
    } else if (scaled >= 2147483647.0) {
        value = std::numeric_limits<std::int32_t>::max();
    } else if (scaled <= -2147483648.0) {
        value = std::numeric_limits<std::int32_t>::min();
    } else {
        // Truncates toward zero: 0.5 gives 64, and 0.999 gives 127.
        value = static_cast<std::int32_t>(scaled);
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

particle::ParticleSpriteBatch weather_sprite_batch(const WeatherPrimitive& draw,
                                                   const WeatherFrameConstants& frame) {
    // Refused before any work, since the code below treats every piece as one sprite.
    if (!draw.sprite_field) {
        throw std::runtime_error("weather_sprite_batch: a triangle flush (00371200)");
    }
    particle::ParticleSpriteBatch batch;
    batch.definition = draw.definition;
    batch.program = kPlainSpriteProgram;
    batch.blend = draw.alpha_1;
    batch.clip = 2;

    std::vector<particle::Wx1Quad> positions;
    std::vector<particle::Wx1Quad> colours;
    positions.reserve(draw.pieces.size());
    colours.reserve(draw.pieces.size());
    for (const PieceVertex& drop : draw.pieces) {
        // Both lists get one entry per drop, so equal indices belong to the same drop.
        positions.push_back(bits_of(drop.position));
        colours.push_back({colour_word(drop.colour[0]), colour_word(drop.colour[1]),
                           colour_word(drop.colour[2]), colour_word(drop.colour[3])});
    }
    particle::SpriteConstants constants{};
    // Takes only as many leading quadwords as the program's constants hold.
    std::copy_n(frame.begin(), constants.size(), constants.begin());
    const std::vector<particle::Wx1Quad> output =
        particle::sprite_microprogram_batch(kPlainSpriteProgram, positions, colours, constants);

    batch.sprites.reserve(output.size() / particle::kPlainSpriteWords);
    // The bound admits whole groups only: 13 words would give two sprites and leave the last word
    // unread.
    for (std::size_t first = 0; first + particle::kPlainSpriteWords <= output.size();
         first += particle::kPlainSpriteWords) {
        if (particle::sprite_drawing_flag(&output[first], false) == particle::kSpriteHidden) {
            ++batch.skipped;
            continue;
        }
        batch.sprites.push_back(particle::sprite_from_words(&output[first], false));
    }
    return batch;
}

}  // namespace tovik
