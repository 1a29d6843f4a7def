#pragma once
// The WX1 programs that turn a particle program's sprite list into
// rasterizer data, and the box-visibility test, on the thread's machine
// (particle_program_state: registers from the reset state, data memory not
// used). Output words are the console rasterizer's packed register data.

#include <array>
#include <cstdint>
#include <vector>

#include "wx1_machine.h"

namespace tovik::particle {

// vf1 to vf4 the view-projection rows, vf5 the screen scale, vf6 the screen
// offset; words x and y of the seventh the sprite's half-size factors.
using SpriteConstants = std::array<Wx1Quad, 7>;
// As SpriteConstants, then quadword 7 (vf10: frame-copy scale in xy, drawn
// half-size factors in zw) and quadword 8 (vf11: frame-copy offset in xy,
// frame-copy half-size factors in zw).
using HeatHazeConstants = std::array<Wx1Quad, 9>;

// The drawing flag of a sprite whose centre is outside the clip volume
// (bit 15: do not draw), and of one inside.
inline constexpr std::uint32_t kSpriteHidden = 0xFFFF8000u;
inline constexpr std::uint32_t kSpriteShown = 0x00007FFFu;

// Clears `output` and appends six quadwords a sprite: first corner texture
// coordinates, colour, position (FTOI0, w the drawing flag), second corner
// texture coordinates, colour, position. `program` must be 0x5e0 (plain) or
// 0x8a0 (rotating texture corners): any other raises "a sprite program
// other than 0x5e0 / 0x8a0" at pair program / 8; lists of different lengths
// raise "WX1 sprite program: position/colour counts differ". Both before
// any output.
void run_sprite_microprogram(std::vector<Wx1Quad>& output, std::uint32_t program,
                             const std::vector<Wx1Quad>& positions,
                             const std::vector<Wx1Quad>& colours, const SpriteConstants& constants);

// run_sprite_microprogram into a new list.
std::vector<Wx1Quad> sprite_microprogram_batch(std::uint32_t program,
                                               const std::vector<Wx1Quad>& positions,
                                               const std::vector<Wx1Quad>& colours,
                                               const SpriteConstants& constants);

// Clears `output` and appends fourteen quadwords a sprite: two packets (the
// haze sprite and the frame-copy sprite), each a tag (the head words from
// `tags`, the register list 0x00412412, 0) and two corners of texture
// coordinates, colour and position. The last sprite's second tag ends the
// list (word x 0x00008001). Lists of different lengths raise "WX1 heat-haze
// program: position/colour counts differ"; on a later failure the output
// keeps the sprites already completed.
void run_heat_haze_microprogram(std::vector<Wx1Quad>& output, const std::vector<Wx1Quad>& positions,
                                const std::vector<Wx1Quad>& colours,
                                const HeatHazeConstants& constants, const Wx1Quad& tags);

// The box (two corners) against the view: 0 entirely outside one clip plane
// (or word x of the second corner 0xFFFFFFFF, an empty box), 3 when a corner
// lies beyond the near limit (z below -|w|), 2 partly outside, 1 inside.
int test_box_visibility(const Wx1Quad& lower, const Wx1Quad& upper,
                        const std::array<Wx1Quad, 4>& matrix);

// Constants of the particle renderer, in single precision.
std::array<float, 4> viewport_half_scale(float a, float b);
// (0.5, 0.5, 1 / (16 w), 1 / (16 h)), 16 w and 16 h formed as integers.
std::array<float, 4> texel_scale_constant(std::int32_t w, std::int32_t h);
// ((1 / a) m00, (1 / b) m11, m22, m33) of a row-major 4 x 4 matrix.
std::array<float, 4> projection_diagonal_constant(const std::array<float, 16>& m, float a, float b);

}  // namespace tovik::particle
