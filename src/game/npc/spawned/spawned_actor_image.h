#pragma once
// Reads and writes of a spawned NPC's private memory image, as the console
// routines that build and tear the NPC down see it: little-endian values of
// 1, 2 or 4 bytes, and an address never written reads 0.

#include <cstdint>

namespace tovik {

class LevelLoadMemory;

// The little-endian value of `size` (1, 2 or 4) bytes; a byte never written
// reads 0 even in a sealed image. Another size: "spawned actor read size".
std::uint32_t spawned_actor_read(LevelLoadMemory& memory, std::uint32_t address,
                                 std::uint32_t size);
// Stores the low `size` (1, 2 or 4) bytes of `value`, little-endian.
// Another size: "spawned actor write size".
void spawned_actor_write(LevelLoadMemory& memory, std::uint32_t address, std::uint32_t size,
                         std::uint32_t value);

}  // namespace tovik
