#pragma once
// Stepping a category's choice left or right among the part cache's keys
// that fit the agent's sex and the pair, and the texture steps the editors
// use (the part steps and the counts are AgentPartCache members). Every step
// returns the new list index, or -1 when nothing fits; on -1 the block is
// unchanged. The pair is checked before it is written.

#include <cstddef>
#include <cstdint>

#include "agent_part_cache.h"
#include "appearance_block.h"

namespace tovik {

inline constexpr std::uint32_t kStepTextureByForm = 0x400990;
inline constexpr std::uint32_t kStepTextureByTone = 0x400620;
inline constexpr std::uint32_t kStepTextureForForm = 0x4002b0;
inline constexpr std::uint32_t kStepPartKeepingLook = 0x401570;
inline constexpr std::uint32_t kCountParts = 0x402200;
inline constexpr std::uint32_t kCountPartTextures = 0x401e40;
inline constexpr std::uint32_t kCountTextures = 0x401ff0;

// Flags of AgentPartCache::count_textures.
inline constexpr unsigned kCountFitTone = 1;
inline constexpr unsigned kCountSameForm = 2;
inline constexpr unsigned kCountWithLook = 4;
inline constexpr unsigned kCountFormChanges = 8;

// The next entry of a list of n that fits, from `current` in the direction of
// `step` (+1 or -1, unsigned 32-bit arithmetic as the console did it),
// wrapping around once: the current entry is found again when it alone fits;
// a start of -1 with step +1 scans from the first entry. -1 when none fits.
template <typename Fits>
int cyclic_choice_search(std::size_t n, int current, int step, Fits&& fits) {
    const auto size = static_cast<std::uint32_t>(n > 0xFFFFFFFFu ? 0xFFFFFFFFu : n);
    const auto s = static_cast<std::uint32_t>(step);
    for (std::uint32_t i = static_cast<std::uint32_t>(current) + s; i < size; i += s) {
        if (fits(i)) return static_cast<int>(i);
    }
    std::uint32_t j = s == 0xFFFFFFFFu ? size - 1 : 0;
    if (j >= size) return -1;
    for (;;) {
        if (fits(j)) return static_cast<int>(j);
        if (j + s >= size) return -1;
        j += s;
    }
}

// A part of the search key's category, slot and look (a change of form that
// keeps the look); the texture is chosen anew, no propagation.
int step_part_keeping_look(const AgentPartCache& cache, int step, const AppearanceKey& search_key,
                           int current, int pair, int sex, char tone, AppearanceBlock& block);
// A texture of the category fitting the part's form (or "ALL"), else of any
// form; a change of tone or of a slotted pair propagates.
int step_texture_by_form(const AgentPartCache& cache, int step, const AppearanceKey& part_key,
                         const AppearanceKey& texture_key, int current, int pair, int sex,
                         AppearanceBlock& block, std::uint64_t pair_count);
// A texture of the category fitting the tone; a slotted pair propagates.
int step_texture_by_tone(const AgentPartCache& cache, int step, const AppearanceKey& part_key,
                         const AppearanceKey& texture_key, int current, int pair, int sex,
                         char tone, AppearanceBlock& block, std::uint64_t pair_count);
// A texture of the category fitting the tone and the part's form; no
// propagation.
int step_texture_for_form(const AgentPartCache& cache, int step, const AppearanceKey& part_key,
                          const AppearanceKey& texture_key, int current, int pair, int sex,
                          char tone, AppearanceBlock& block);

}  // namespace tovik
