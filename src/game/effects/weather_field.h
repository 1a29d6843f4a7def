#pragma once
// Weather sprites: at draw time the drops of a rain or snow instance run
// through the console's plain sprite microprogram, which makes the sprites
// the particle renderer draws.

#include <array>

#include "effect_pieces.h"
#include "particle_sprite_batch.h"
#include "wx1_machine.h"

namespace tovik {

// Bytes 64 to 207 of the frame the particle microprograms project with: the
// view-projection rows, screen scale and offset, the half-size factors, and
// two quadwords only the heat-haze program reads.
using WeatherFrameConstants = std::array<particle::Wx1Quad, 9>;

// The sprite batch of a sprite-field weather draw (program 0x5e0, clip class
// 2); drops outside the view only count as skipped. A draw of triangle
// pieces raises "weather_sprite_batch: a triangle flush (00371200)".
particle::ParticleSpriteBatch weather_sprite_batch(const WeatherPrimitive& draw,
                                                   const WeatherFrameConstants& frame);

}  // namespace tovik
