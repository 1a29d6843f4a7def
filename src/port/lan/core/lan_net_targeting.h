#pragma once
// The local player's target as the other consoles read it: the core writes
// it into the player's network state (the object 0x01D43A00 of the player
// block 0x01D40000) through the console's own setters, which do nothing
// while the player has no such state. A locked object is named by its key
// (or object ID) and a byte, an aimed-at point by its three floats.

#include <cstdint>

namespace tovik::lan {

class LanNetCore;

// Writes the key at 0x01D43D00, sets it as the target with the flag and
// marks the target set.
void publish_local_target(LanNetCore& core, std::uint32_t key, std::uint8_t flag);
// Marks the target cleared.
void clear_local_target(LanNetCore& core);
// Writes the point and 1.0 at 0x01D43D00 and sets it as the aimed-at point.
void publish_local_aim_point(LanNetCore& core, float x, float y, float z);

}  // namespace tovik::lan
