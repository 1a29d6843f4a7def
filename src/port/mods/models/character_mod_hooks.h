#pragma once
// The mods' side of building a character's figure: which shape table each
// part's replacement shapes match, which weights move them, and the figure
// builders' mod hooks filled with the character model overrides.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "animated_character.h"
#include "figure_builder.h"
#include "morph_host.h"
#include "morph_resources.h"
#include "skm_skinning.h"

namespace tovik::mods {

// The tables of one level of detail: the face table, and the two hand tables.
struct LevelShapeTables {
    const ShapeNameTable* face = nullptr;
    std::array<const ShapeNameTable*, 2> hands{};
};
// Per part, the table its shapes match at `level` (0 or 1), or null: only a
// part with a morph resource has one, kind 1 the face's, 2 and 3 a hand's.
std::vector<const ShapeNameTable*> part_shape_tables(std::span<const CharacterPart> parts, int level,
                                                     const std::array<LevelShapeTables, 2>& tables);
// Kind 1: the face's active list; 2: the first hand's pose; else the second's.
MorphTargets part_morph_weights(std::int32_t kind, const MorphHostState& state);

// The figure builders' hooks: a character's overrides are loaded for its
// skeleton member's name, and their images hung on its textures.
CharacterModHooks character_mod_hooks();

}  // namespace tovik::mods
