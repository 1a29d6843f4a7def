#pragma once
// Choosing a pair's texture for its part, the agent's sex and skin tone from
// the textures the part cache holds. The propagation that keeps the other
// pairs consistent after one changed is AgentPartCache::propagate_*_change.

#include <cstdint>

#include "agent_part_cache.h"
#include "appearance_block.h"

namespace tovik {

inline constexpr std::uint32_t kTextureFindRoutine = 0x4022e0;

// Writes into pair `pair`'s texture key the first texture that fits the key
// under six tests of falling strictness (the key itself with the tone or no
// tone, the same category and form, then the same category, each with the
// tone before no tone and never of the other sex), or the key itself when
// none fits. The sex must be 0 or 1.
void agent_texture_find(const AgentPartCache& cache, AppearanceKey key, int pair, int sex,
                        signed char tone, AppearanceBlock& block);

}  // namespace tovik
