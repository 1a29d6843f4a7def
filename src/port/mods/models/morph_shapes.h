#pragma once
// A replacement model's morph shapes tied to a part's shape table (speech,
// expressions, hand poses): each model shape names one table entry, by name
// ("MOUTH_A") or, where the table holds a name more than once, by name and
// index ("MOUTH_A@12"). The part's active weights then become per-vertex
// position and normal offsets for a draw.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "animated_character.h"
#include "morph_host.h"
#include "morph_resources.h"
#include "replacement_model.h"
#include "skm_skinning.h"

namespace tovik::mods {

// A 16-byte name field up to its first zero byte.
std::string shape_table_name(const std::array<std::uint8_t, 16>& field);
// For each table entry, the model shape standing for it, or -1. Throws when a
// shape matches no entry or two shapes match one.
std::vector<std::int16_t> map_morph_shapes(const gfx::ReplacementModel& model,
                                           const ShapeNameTable& table);
// Fills `buffer` with 2 x V triples (position offsets, then normal offsets)
// and returns it; null when no weight moves the model.
const std::vector<float>* morph_deltas(const gfx::ReplacementModel& model,
                                       std::span<const std::int16_t> shape_map,
                                       const MorphTargets& weights, std::vector<float>& buffer);

// The tables of one level of detail: the face table, and the two hand tables.
struct LevelShapeTables {
    const ShapeNameTable* face = nullptr;
    std::array<const ShapeNameTable*, 2> hands{};
};
// Per part, the table its shapes match at `level` (0 or 1), or null.
std::vector<const ShapeNameTable*> part_shape_tables(std::span<const CharacterPart> parts, int level,
                                                     const std::array<LevelShapeTables, 2>& tables);
// Kind 1: the face's active list; 2: the first hand's pose; else the second's.
MorphTargets part_morph_weights(std::int32_t kind, const MorphHostState& state);
// Writes "models/<key>: shapes drawn (first weighted: ...)" the first time a
// part at level 0 is drawn with a weight moving one of its shapes; one line
// per part for the life of the overrides, whichever thread comes first.
void log_shapes_drawn(const CharacterModelOverrides& overrides, std::size_t part,
                      const MorphTargets& weights);

}  // namespace tovik::mods
