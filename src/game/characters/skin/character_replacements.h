#pragma once
// A character's mod replacement parts for one frame: the per-part draw list
// (the model and a copy of the character's skin palette) and the processor
// skinning of every replaced part into the character's part geometry. Each
// thread keeps its own draw list, so worker threads skin different
// characters at once without locks.
//
// A level-0 face or hand part whose model's shapes are mapped to the part's
// shape table is drawn with the offsets of the character's morph weights.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "actor_pieces.h"
#include "animated_character.h"
#include "morph_host.h"
#include "morph_resources.h"
#include "replacement_model.h"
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

// One draw per entry of the overrides' list for `level` (0 or 1); entries
// without a model stay empty.
void prepare_replacement_draws(const CharacterModelOverrides& overrides, int level,
                               const AnimatedCharacter& character,
                               std::vector<gfx::ReplacementDraw>& draws);

// Skins every replaced part of the character into its entry of `geometry`.
void submit_replacement_draw(const CharacterModelOverrides& overrides, int level,
                             const AnimatedCharacter& character,
                             std::vector<AnimatedCharacterGeometry>& geometry);

// Whole-part skinning of one draw into a part's geometry.
void skin_replacement_into(const gfx::ReplacementDraw& draw, SkmMesh& mesh);

}  // namespace tovik::mods
