#pragma once
// How the sprite programs' output words become sprites: six 16-byte words a
// sprite for the plain programs 0x5e0 and 0x8a0, fourteen for the heat-haze
// program, with the drawing flag that marks a sprite outside the view.

#include <cstddef>
#include <cstdint>

#include "particle_sprite_batch.h"
#include "wx1_machine.h"

namespace tovik::particle {

inline constexpr std::size_t kPlainSpriteWords = 6;
inline constexpr std::size_t kHeatHazeSpriteWords = 14;

// The drawing flag of the sprite starting at `words` (word 5 w, or word 6 w
// for heat haze).
std::uint32_t sprite_drawing_flag(const Wx1Quad* words, bool heat_haze);
// The sprite starting at `words`, by the program's word layout.
ParticleSprite sprite_from_words(const Wx1Quad* words, bool heat_haze);

}  // namespace tovik::particle
