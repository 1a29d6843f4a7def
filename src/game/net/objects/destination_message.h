#pragma once
// cCharActionMsg_DestinationParams: where a character steered on another
// console goes. +36 action 0, byte +40 kind 13, +48..+60 point (w 1.0),
// +64..+72 plane normal, +76 plane distance, +80 heading, +84 weight (0 to
// 1), +88 target object or 0. On the wire (40 bytes) the point and plane
// are plain, or relative to the target's transform (the 16-bit word 38 is
// then 0xFFFF) so that a destination on a moving object stays on it.
// Heading and weight travel as 16-bit fractions.

#include <cstdint>

namespace tovik {
class LevelLoadHost;
class LevelLoadMemory;
}  // namespace tovik

namespace tovik::lan {

inline constexpr std::uint32_t kDestinationClass = 0x4E0100;

// The low 16 bits of a float truncated toward zero; 0xFFFF from 2^31 up
// (and for a NaN, as the console's conversion gives its largest word), 0
// from -2^31 down.
std::uint32_t saturating_half(float value);

std::uint32_t clone_destination_msg(LevelLoadMemory& memory, LevelLoadHost& host,
                                    std::uint32_t message);
std::uint32_t destroy_destination_msg(LevelLoadMemory& memory, LevelLoadHost& host,
                                      std::uint32_t message, std::uint32_t flags);
// Keeps a copy of the last destination packed at 0x55A228 and refuses
// (0xFFFFFFFF) one whose point has not moved.
std::uint32_t pack_destination_msg(LevelLoadMemory& memory, LevelLoadHost& host,
                                   std::uint32_t message, std::uint32_t key,
                                   std::uint32_t type_slot, std::uint32_t size,
                                   std::uint32_t buffer);
std::uint32_t receive_destination_msg(LevelLoadMemory& memory, LevelLoadHost& host,
                                      std::uint32_t wire, std::uint32_t frame);
void destination_to_target(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t message,
                           std::uint32_t target, std::uint32_t buffer);
void destination_from_target(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t message,
                             std::uint32_t wire, std::uint32_t scratch);

}  // namespace tovik::lan
