#pragma once
// Whether a glTF model's skin is a character's skeleton: exactly one skin,
// one joint per bone, each joint named after its bone ("bone_07", "bone_7",
// "bone_07_LeftHand"), the bones' parents as the skeleton's, and every joint
// resting where its bone rests in the bind pose, within 0.5 % of the
// skeleton's size (at least 0.001). The first rule broken is the error.

#include <cstdint>
#include <string>
#include <vector>

#include "gltf_document.h"
#include "replacement_names.h"
#include "skeleton_definition.h"

namespace tovik::mods {

// For each bone, the glTF node of its joint.
std::vector<std::int64_t> match_skeleton(const GltfDocument& document,
                                         const SkeletonDefinition& skeleton);

}  // namespace tovik::mods
