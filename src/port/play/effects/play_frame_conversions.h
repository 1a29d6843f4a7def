#pragma once
// Small value conversions of the play frame around its draw: the throw
// preview's arc vertices for the particle renderer and the fog colour as
// floats.

#include <array>
#include <cstdint>
#include <string>

#include "effect_pieces.h"
#include "throw_arc.h"

namespace tovik::play {

// Position unchanged; r, g, b over 255 and a over 128; texture coordinates
// 2048, 2048 with the carried words 1 and 0.
PieceVertex arc_piece_vertex(const ArcVertex& vertex);

// The first three bytes of the environment's fog colour over 255.
std::array<float, 3> fog_colour_floats(const std::array<std::uint8_t, 3>& bytes);

}  // namespace tovik::play
