#pragma once
// A mod's glTF model in place of a static disc model: the drawn nodes'
// triangle meshes in the disc model's form and the game's axes, the disc's
// materials (with new images) and animated surfaces kept, missing normals
// computed, 64-vertex blocks, the reach outside the declared bounds and the
// colour patch sets rebuilt. Only what is drawn changes: the collision stays
// the disc's. Loads go through a per-key cache of the model replacement
// state (static_overrides.h), refusals included, until the Mod set changes.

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
// A level model this many times the disc's size (or as many times smaller)
// is noted: level models are often made larger or smaller on purpose.
inline constexpr float kStaticSizeNote = 5.0f;

// The cofactor matrix of the upper-left 3x3 of `world` (row-major, so that
// a normal n maps to cofactor x n) and that part's determinant.
std::pair<std::array<double, 9>, double> normal_matrix(const NodeMatrix& world);

gfx::StaticReplacement import_static_gltf(const GltfDocument& document, const WxmModel& disc);
gfx::StaticReplacement import_static_gltf_file(const std::filesystem::path& path, const WxmModel& disc);
// "static, " + the vertex, triangle and material counts, then the images,
// ", hidden", the colour patch sets, the animated surfaces kept and how far
// it reaches outside the disc model's declared bounds, where there are any.
std::string static_replacement_summary(const gfx::StaticReplacement& replacement);

}  // namespace tovik::mods
