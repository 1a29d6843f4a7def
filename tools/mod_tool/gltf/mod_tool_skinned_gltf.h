#pragma once
// A skinned model of the game (a character, one character part or a gun) as
// a glTF document the game's character and gun model replacement accepts
// back: the skeleton as bone nodes under "Armature" with one skin, each part
// a mesh with up to two joint sets, its morph shapes as named morph targets
// and its texture as a PNG. Vectors go out in glTF axes (-x, z, y).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "mod_tool_gltf_writer.h"
#include "morph_resources.h"
#include "png_image.h"
#include "skeleton_definition.h"
#include "skm_model.h"

namespace tovik::mods {

// One part handed to the writer; every pointer is borrowed and may be null.
struct SkinnedPart {
    std::string name;  // names its material, mesh and node and starts its errors
    const SkmModel* model = nullptr;  // null: the part is passed over
    const Image* texture = nullptr;
    const MorphData* morphs = nullptr;
    const ShapeNameTable* shape_names = nullptr;
    // Each chunk's vertices lie relative to the bone of its single bone group
    // (gun parts).
    bool bone_local = false;
};

// The name of morph target `index`: the table's name, followed by "@" and
// the index when an earlier entry carries the same name.
std::string shape_target_name(const ShapeNameTable& table, std::uint64_t index);

GltfFiles write_skinned_gltf(const SkeletonDefinition& skeleton, std::span<const SkinnedPart> parts,
                             std::string_view stem);

}  // namespace tovik::mods
