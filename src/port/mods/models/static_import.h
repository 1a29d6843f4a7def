#pragma once
// A mod's glTF model in place of a static disc model: the drawn nodes'
// triangle meshes in the disc model's form and the game's axes, the disc's
// materials (with new images) and animated surfaces kept, missing normals
// computed, 64-vertex blocks, the reach outside the declared bounds and the
// colour patch sets rebuilt. Only what is drawn changes: the collision stays
// the disc's. Loads go through a per-key cache of the model replacement
// state, refusals included, until the Mod set changes.

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "gltf_accessors.h"
#include "gltf_document.h"
#include "replacement_names.h"
#include "static_replacement.h"
#include "wxm_model.h"

namespace tovik::mods {

inline constexpr std::uint64_t kStaticVertexLimit = 1048576;
inline constexpr std::uint64_t kStaticTriangleLimit = 2097152;

// The cofactor matrix of the upper-left 3x3 of `world` (row-major, so that
// a normal n maps to cofactor x n) and that part's determinant.
std::pair<std::array<double, 9>, double> normal_matrix(const NodeMatrix& world);

gfx::StaticReplacement import_static_gltf(const GltfDocument& document, const WxmModel& disc);
gfx::StaticReplacement import_static_gltf_file(const std::filesystem::path& path, const WxmModel& disc);
// The replacement of the disc model under `key`, or null when the disc's is
// drawn (no mod replaces it, or the mod's model was refused: logged once).
std::shared_ptr<const gfx::StaticReplacement> load_static_replacement(const std::string& key, const WxmModel& disc);

}  // namespace tovik::mods
