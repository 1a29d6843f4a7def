#pragma once
// The mods' replacements of a gun's parts: each part found by the name of the
// gun HOG member that holds its chunks, under the level's or the common
// weapon archive, loaded skinned to the gun's eleven-bone skeleton with its
// levels of detail, and the skin palette that poses a replaced part.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console_matrix.h"
#include "figure_light_rigs.h"
#include "gun_model.h"
#include "gun_part_names.h"
#include "replacement_model.h"
#include "skeleton_definition.h"
#include "skm_skinning.h"

namespace tovik::mods {

struct GunModelOverrides {
    std::string gun;  // upper case
    // LOD 0 and LOD 1, one per part; null where the part is not replaced.
    std::array<std::array<std::shared_ptr<const gfx::ReplacementModel>, 8>, 2> models;
    std::array<std::array<std::string, 8>, 2> keys;
    std::array<std::array<float, 3>, 11> bone_positions{};
};

// One vertex of the console-style figure renderer's flat lists (48 bytes).
struct FigureVertex {
    float x = 0, y = 0, z = 0, w = 1.0f;
    std::int32_t red = 0, green = 0, blue = 0, alpha = 0;
    float u = 0, v = 0;  // each plus 2048
    float q = 1.0f, pad = 0.0f;
    bool operator==(const FigureVertex&) const = default;
};

// A replaced part's vertex list as the HUD preview built it, with what it
// was built for.
struct GunPreviewEntry {
    std::array<ConsoleMatrix, 11> bones{};
    std::uint8_t all_flare = 0;
    std::int32_t alpha = 0;
    std::int32_t texture = 0;  // the caller's texture handle
    std::shared_ptr<const std::vector<FigureVertex>> vertices;
};
using GunPreviewCache = std::map<const gfx::ReplacementModel*, GunPreviewEntry>;

// The overrides of one gun, or null when no part of it is replaced.
std::shared_ptr<const GunModelOverrides> load_gun_model_overrides(const GunModel& model,
                                                                  std::span<const std::uint8_t> hog,
                                                                  std::string_view level);
// Eleven entries: each bone's matrix with its bind translation undone
// first, as the position and the normal matrix.
std::vector<gfx::SkinPaletteEntry> gun_bone_palette(const GunModelOverrides& overrides,
                                                    const std::array<ConsoleMatrix, 11>& bones);
// The draw of a replaced part posed by the gun's bones, without morphs.
gfx::ReplacementDraw gun_replacement_draw(const GunModelOverrides& overrides,
                                          const gfx::ReplacementModel& model,
                                          const std::array<ConsoleMatrix, 11>& bones);
// Skins the replaced part into `mesh` with the gun's eleven-entry palette.
void set_replacement_bone_palette(const GunModelOverrides& overrides,
                                  const std::array<ConsoleMatrix, 11>& bones,
                                  const gfx::ReplacementModel& model, SkmMesh& mesh);
// Three corners per triangle, lit under the rig (or `unlit_value` grey).
std::vector<FigureVertex> gun_part_vertex_list(const SkmMesh& mesh, const LightRig& rig, bool unlit,
                                               std::int32_t unlit_value, std::int32_t alpha);
// The model's entry when it was built for these bones, flag and alpha.
const GunPreviewEntry* find_cached_gun_model(const GunPreviewCache& cache,
                                             const gfx::ReplacementModel* model,
                                             const std::array<ConsoleMatrix, 11>& bones,
                                             bool all_flare, std::int32_t alpha);
const GunPreviewEntry& cache_gun_model(GunPreviewCache& cache, const gfx::ReplacementModel* model,
                                       GunPreviewEntry entry);

}  // namespace tovik::mods
