/*
 * Ties model shapes to a part's shape table once, then uses that tie at each draw.
 * map_morph_shapes builds a map indexed by table entry whose values are model shape indexes, or -1
 * for none. morph_deltas and log_shapes_drawn receive weights by table index and go through the
 * map, ignoring indexes it doesn't cover.
 */
#include "morph_shapes.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "mod_set.h"

namespace tovik::mods {

namespace {

// The entry a shape's name picks, or -1.
std::int64_t matched_entry(const std::string& name, ShapeTableView table) {
    // Only an "@" followed by nothing but digits up to the end counts as an index; otherwise the
    // whole name, "@" included, is compared. "MOUTH_A@12" matches entry 12 and only if that entry
    // is named "MOUTH_A"; there is no search for another entry of that name.
    const std::size_t at = name.find('@');
    if (at != std::string::npos && at + 1 < name.size() &&
        name.find_first_not_of("0123456789", at + 1) == std::string::npos) {
        const std::size_t digits = name.size() - at - 1;
        // Six digits at most keep std::stoul from throwing on a number too large for it.
        if (digits > 6) return -1;
        const std::size_t index = std::stoul(name.substr(at + 1));
        if (index < table.size() && shape_table_name(table[index]) == name.substr(0, at))
            return static_cast<std::int64_t>(index);
        return -1;
    }
    // Without an index the first entry of that name is taken, so later ones can be reached only by
    // the indexed form.
    for (std::size_t i = 0; i < table.size(); ++i)
        if (shape_table_name(table[i]) == name) return static_cast<std::int64_t>(i);
    return -1;
}

bool maps_to_shape(std::span<const std::int16_t> map, std::uint64_t index) {
    return index < map.size() && map[index] >= 0;
}

}  // namespace

std::string shape_table_name(const std::array<std::uint8_t, 16>& field) {
    std::size_t length = 0;
    while (length < field.size() && field[length] != 0) ++length;
    // A field with no zero byte yields all 16 characters.
    return std::string(reinterpret_cast<const char*>(field.data()), length);
}

std::vector<std::int16_t> map_morph_shapes(const gfx::ReplacementModel& model,
                                           ShapeTableView table) {
    std::vector<std::int16_t> map(table.size(), -1);
    for (std::size_t s = 0; s < model.shapes.size(); ++s) {
        const std::string& name = model.shapes[s].name;
        const std::int64_t entry = matched_entry(name, table);
        if (entry < 0)
            throw std::runtime_error("morph target \"" + name + "\" is no shape of the part's table (" +
                                     std::to_string(table.size()) + " shapes)");
        // The slot doubles as the duplicate check: a value other than -1 is the shape that claimed
        // this entry earlier, and the error names both.
        std::int16_t& slot = map[static_cast<std::size_t>(entry)];
        if (slot >= 0)
            throw std::runtime_error("morph targets \"" + model.shapes[static_cast<std::size_t>(slot)].name +
                                     "\" and \"" + name + "\" are one shape");
        slot = static_cast<std::int16_t>(s);
    }
    return map;
}

const std::vector<float>* morph_deltas(const gfx::ReplacementModel& model,
                                       std::span<const std::int16_t> shape_map,
                                       MorphWeights weights, std::vector<float>& buffer) {
    bool moves = false;
    for (const auto& [index, weight] : weights)
        moves = moves || (weight != 0.0f && maps_to_shape(shape_map, index));
    if (!moves) return nullptr;
    const std::size_t v = model.vertices.size();
    // Clears whatever the last call left, since the deltas below are added up. With 100 vertices,
    // vertex 7 has its position offset at 21 and its normal offset at 321. The returned pointer is
    // the caller's buffer and holds only until that is changed.
    buffer.assign(6 * v, 0.0f);
    for (const auto& [index, weight] : weights) {
        if (!maps_to_shape(shape_map, index)) continue;
        const gfx::MorphShape& shape = model.shapes[static_cast<std::size_t>(shape_map[index])];
        for (std::size_t i = 0; i < shape.vertices.size(); ++i) {
            const std::size_t u = shape.vertices[i];
            // A shape may name a vertex the model lacks; skipping it keeps the writes inside the
            // buffer.
            if (u >= v) continue;
            for (int a = 0; a < 3; ++a) {
                buffer[3 * u + a] += weight * shape.position_deltas[i][a];
                buffer[3 * (v + u) + a] += weight * shape.normal_deltas[i][a];
            }
        }
    }
    return &buffer;
}

void log_shapes_drawn(const CharacterModelOverrides& overrides, std::size_t part,
                      MorphWeights weights) {
    if (!overrides.shapes_logged || part >= overrides.shapes_logged->size() ||
        part >= overrides.lods[0].size() || part >= overrides.shape_maps.size() ||
        part >= overrides.part_keys.size() || !overrides.lods[0][part])
        return;
    std::atomic<bool>& flag = (*overrides.shapes_logged)[part];
    if (flag.load()) return;
    const gfx::ReplacementModel& model = *overrides.lods[0][part];
    const std::vector<std::int16_t>& map = overrides.shape_maps[part];
    std::string list;
    for (const auto& [index, weight] : weights) {
        if (weight == 0.0f || !maps_to_shape(map, index)) continue;
        // Room for the longest finite float: a space, a sign, 39 digits, a point and three
        // decimals make 45 characters plus the terminator.
        char number[48];
        std::snprintf(number, sizeof number, " %.3f", static_cast<double>(weight));
        list += (list.empty() ? "" : ", ") + model.shapes[static_cast<std::size_t>(map[index])].name + number;
    }
    // The empty test must come first: a draw that moves nothing then leaves the flag unset, and a
    // later one can still log. Among threads that get here together, exchange returns false to
    // just one.
    if (list.empty() || flag.exchange(true)) return;
    mods_log("models/" + overrides.part_keys[part] + ": shapes drawn (first weighted: " + list + ")");
}

}  // namespace tovik::mods
