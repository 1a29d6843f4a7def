#pragma once
// A replacement model's morph shapes tied to a part's shape table (speech,
// expressions, hand poses): each model shape names one table entry, by name
// ("MOUTH_A") or, where the table holds a name more than once, by name and
// index ("MOUTH_A@12"). The part's active weights then become per-vertex
// position and normal offsets for a draw.
//
// A shape table is a part's list of 16-byte name fields; a weight list is
// (table index, weight) pairs as the character's morph state gives them.
// Which table and which weights belong to a part is decided beside the
// character's parts (part_shape_tables, part_morph_weights).

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "replacement_model.h"

namespace tovik::mods {

using ShapeTableView = std::span<const std::array<std::uint8_t, 16>>;
using MorphWeights = std::span<const std::pair<std::uint64_t, float>>;

// A 16-byte name field up to its first zero byte.
std::string shape_table_name(const std::array<std::uint8_t, 16>& field);
// For each table entry, the model shape standing for it, or -1. Throws when a
// shape matches no entry or two shapes match one.
std::vector<std::int16_t> map_morph_shapes(const gfx::ReplacementModel& model,
                                           ShapeTableView table);
// Fills `buffer` with 2 x V triples (position offsets, then normal offsets)
// and returns it; null when no weight moves the model.
const std::vector<float>* morph_deltas(const gfx::ReplacementModel& model,
                                       std::span<const std::int16_t> shape_map,
                                       MorphWeights weights, std::vector<float>& buffer);

// Writes "models/<key>: shapes drawn (first weighted: ...)" the first time a
// part at level 0 is drawn with a weight moving one of its shapes; one line
// per part for the life of the overrides, whichever thread comes first.
void log_shapes_drawn(const CharacterModelOverrides& overrides, std::size_t part,
                      MorphWeights weights);

}  // namespace tovik::mods
