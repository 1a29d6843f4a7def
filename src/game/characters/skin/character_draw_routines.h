#pragma once
// Small per-character and per-batch routines of the frame's drawing: the
// attach-slot matrix of a GUI figure, the replacement part of a gun model
// part, and whether a batch's cached lights are still the ones it selects.
// The per-character job of the skinning pass is declared with the pass.

#include <bit>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>

#include "attach_points.h"
#include "console_matrix.h"
#include "replacement_model.h"

namespace tovik {

// slot frame x (node world matrix x figure transform); empty when the slot
// is not present. Refuses a slot index past the ten slots and a node past
// the skeleton.
std::optional<ConsoleMatrix> figure_attach_matrix(const AttachSet& slots, std::uint8_t slot,
                                                  std::span<const ConsoleMatrix> skeleton,
                                                  const ConsoleMatrix& transform);

using GunOverrideMap = std::map<std::int32_t, std::shared_ptr<const mods::GunModelOverrides>>;

// The replacement of part `part` at `lod` of the gun model `handle`; null
// when the model has no overrides, the part is 8 or more, the LOD above 1 or
// the entry is empty.
const gfx::ReplacementModel* weapon_attach_entry(const GunOverrideMap& overrides,
                                                 std::int32_t handle, std::uint32_t part,
                                                 std::uint32_t lod);

// True when the lights the mask selects from `lights` (bit j mod 32 for light
// j), in order, equal the cached records byte for byte. The records are
// compared as bytes, so they must have no padding.
template <typename Light>
bool light_selection_matches(std::uint32_t mask, std::span<const Light> lights,
                             std::span<const Light> cached) {
    // Floats rule out std::has_unique_object_representations; the records
    // are the console's packed light layouts, which have no padding bytes.
    static_assert(std::is_trivially_copyable_v<Light> && std::is_standard_layout_v<Light>,
                  "light records are compared byte for byte");
    if (static_cast<std::size_t>(std::popcount(mask)) != cached.size()) return false;
    std::size_t next = 0;
    for (std::size_t j = 0; j < lights.size(); ++j) {
        if ((mask >> (j % 32) & 1u) == 0) continue;
        if (next >= cached.size()) return false;
        if (std::memcmp(&lights[j], &cached[next], sizeof(Light)) != 0) return false;
        ++next;
    }
    return true;
}

}  // namespace tovik
