#pragma once
// The console game's nodes: network game objects (kind 10, class 0x4d95b0)
// with a key, a position and a yaw, words from the level data, an optional
// linked object and a vector of word pairs (their connections at +104).

#include <cstdint>

namespace tovik {
class LevelLoadHost;
class LevelLoadMemory;
}  // namespace tovik

namespace tovik::lan {

inline constexpr std::uint32_t kNodeClass = 0x4D95B0;

// Console 0x15c390: the node from its entry in a level data stream (word
// +0 the version, word +12 the read cursor, advanced by each read); from
// version 64 on the entry names a linked object. Returns the node.
std::uint32_t node_construct_from_stream(LevelLoadMemory& memory, LevelLoadHost& host,
                                         std::uint32_t node, std::uint32_t stream,
                                         std::uint32_t value, std::uint32_t sp);
// Console 0x15c880: the node placed at (x, y, z) with the orientation of
// the matrix 0x55c9f0.
std::uint32_t node_construct(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t node,
                             std::uint32_t word, std::uint32_t third, std::uint32_t fourth, float x,
                             float y, float z, std::uint32_t sp);
// Console 0x15c2f0; 0 for a null node.
std::uint32_t node_destroy(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t node,
                           std::uint32_t flags);

}  // namespace tovik::lan
