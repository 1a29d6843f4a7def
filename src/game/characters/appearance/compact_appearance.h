#pragma once
// The compact appearance: a block with every key replaced by its index in the
// AgentPartCache's lists, as LAN peers send looks and the agent record stores
// them. A table of little-endian 16-bit values (pair count, bone preset,
// shape morph, hard mesh, skeleton, then part and texture index of pairs
// 0..n), 14 + 4n bytes, followed by the raw 16-byte keys of every value that
// is -1, in value order. Both ends must hold the same cache lists.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "agent_part_cache.h"
#include "appearance_block.h"

namespace tovik {

inline constexpr std::uint32_t kMakeCompactRoutine = 0x4073c0;
inline constexpr std::uint32_t kExpandCompactRoutine = 0x406ec0;

using CompactAppearance = std::vector<std::uint8_t>;

// Fills `out` with the compact form of the block (what was written before a
// failure stays).
void make_compact_appearance(CompactAppearance& out, const AgentPartCache& cache,
                             const AppearanceBlock& block);

// Rewrites header rows 0-3 and pairs 0..n+1 of `block` from a compact form a
// peer sent; every other byte keeps its content, and a failure leaves what was
// written before it.
void expand_compact_appearance(const AgentPartCache& cache, const std::uint8_t* data,
                               std::size_t size, AppearanceBlock& block);

}  // namespace tovik
