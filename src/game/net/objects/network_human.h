#pragma once
// A networked human built from a human creation record (1136 bytes): +4 the
// network key, +8 three rotation angles, +20 the position, +32 the health,
// +36 six 16-bit item numbers (0xFFFF none), +48 the 1088-byte appearance
// block. `sp` is the caller's console stack pointer; the routine keeps its
// 4096-byte frame below it.

#include <cstdint>

namespace tovik {
class LevelLoadHost;
class LevelLoadMemory;
}  // namespace tovik

namespace tovik::lan {

// Writes the key word of `record` (+4) into `slot` and looks it up in the
// world list (word 0x4FFD44); the object only when its scope words (+28)
// lead to that list, else 0.
std::uint32_t find_world_object(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t record,
                                std::uint32_t slot);
// Console 0x2C6B70: releases an object that already carries the key (0.1 s
// later), constructs the human with its transform, items, health and remote
// controller, and binds it to the key in the NetMap for `player_slot`.
void create_network_human(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t record,
                          std::uint32_t player_slot, std::uint32_t sp);

}  // namespace tovik::lan
