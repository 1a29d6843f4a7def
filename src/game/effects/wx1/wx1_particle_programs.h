#pragma once
// The particle programs of WX1: each turns one emitter batch into sprite
// positions and colours, recomputing every particle from the emitter's
// definition block, the batch seed and the random register.
//
// Contract with the caller: the definition block sits in data-memory
// quadwords from 15 on, the 13-quadword batch block at b to b + 12 (b + 6 and
// b + 7 the bounding box, left untouched; b + 11 word x the particle count n
// in its low 15 bits; b + 12 the seed). On return the n positions (size in w)
// are at b + 12 to b + 11 + n and the n colours (four integers) at b + 12 + n
// to b + 11 + 2n, modulo 1024; the result is the byte address of the program
// that draws them: 0x5e0 or 0x8a0 (sprite), 0x1cc8 (heat haze) or, from the
// shard program only, 0x19a8.
//
// Each first requires vf0 = (0, 0, 0, 1.0): otherwise "WX1 particle program:
// vf0 is not (0, 0, 0, 1)" before anything is written.

#include <cstdint>

#include "wx1_machine.h"

namespace tovik::particle {

inline constexpr std::uint32_t kPlainSpriteProgram = 0x5e0;
inline constexpr std::uint32_t kRotatingSpriteProgram = 0x8a0;
inline constexpr std::uint32_t kHeatHazeProgram = 0x1cc8;
inline constexpr std::uint32_t kShardHeatHazeProgram = 0x19a8;

// The type-0 program, console pair 0x170.
std::uint32_t run_particle_microprogram(Wx1Machine& machine, std::uint32_t base);

// The shard program, console pair 0x208 (the ShatterWindow shards).
std::uint32_t run_shard_microprogram(Wx1Machine& machine, std::uint32_t base);

// The type-1 program, console pair 0x29c: particles along a cubic path.
std::uint32_t run_type1_particle_microprogram(Wx1Machine& machine, std::uint32_t base);

}  // namespace tovik::particle
