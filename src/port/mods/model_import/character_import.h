#pragma once
// A character part's or a piece of gear's replacement model from a glTF or
// GLB file rigged to one of the game's skeletons: every vertex baked into the
// skeleton's bind pose in the game's axes ((x, y, z) of the file is (-x, z, y)
// in the game) with at most eight bone influences, one triangle list, the
// first base-colour image, the named morph targets as morph shapes and a box
// per bone. A file it cannot use is refused with one sentence naming the
// node, mesh, vertex, index or texture at fault.

#include <filesystem>

#include "gltf_document.h"
#include "replacement_model.h"
#include "skeleton_definition.h"

namespace tovik::mods {

inline constexpr std::size_t kReplacementVertexLimit = 1048576;
inline constexpr std::size_t kMorphShapeLimit = 1024;
inline constexpr std::uint32_t kReplacementImageSide = 8192;

gfx::ReplacementModel load_character_gltf(const std::filesystem::path& path,
                                          const SkeletonDefinition& skeleton);
gfx::ReplacementModel import_character_gltf(const GltfDocument& document,
                                            const SkeletonDefinition& skeleton);

}  // namespace tovik::mods
