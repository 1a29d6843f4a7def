#pragma once
// A four-bone test skeleton and a skinned glTF model rigged to it, written
// with the mods tests' glTF writer. Each field of SkinnedModel changes one
// thing of an otherwise valid model, so a test can make one-change mutants.
//
// Bones (game axes, rest positions): 0 root at (0, 0, 1); 1 below 0 at
// (0, 0, 2); 2 below 1 at (0.5, 0, 2); 3 below 0 at (-0.5, 0, 1).

#include <array>
#include <string>
#include <vector>

#include "gltf_fixture.h"
#include "skeleton_definition.h"

namespace tovik::mods_test {

SkeletonDefinition test_skeleton();
// A game-axes point as a glTF point: (x, y, z) in the game is (-x, z, y) in the file.
std::array<float, 3> file_point(const std::array<float, 3>& game);

struct SkinnedModel {
    std::vector<std::string> names = {"bone_00", "bone_01", "bone_02", "bone_03"};
    // Parent joint of each joint in the file; -1 hangs it below the armature node.
    std::vector<int> parents = {-1, 0, 1, 0};
    std::vector<int> joint_order = {0, 1, 2, 3};  // the skin's joints, by bone
    std::array<float, 3> bone2_shift{};  // moves joint 2 off its rest place (file axes)
    int mode = 4;
    std::string extra_skins;       // appended inside "skins"
    bool with_normals = true;
    // Triangle vertices in file axes, each on one joint with weight 1, plus
    // a fourth vertex shared between joints 1 and 2.
    std::vector<std::array<float, 3>> positions = {{0, 1, 0}, {0, 2, 0}, {-0.5f, 2, 0}, {0.5f, 1, 0}};
    std::vector<std::array<std::uint8_t, 4>> joints = {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {1, 2, 0, 0}};
    std::vector<std::array<float, 4>> weights = {{1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {0.25f, 0.75f, 0, 0}};
    std::vector<std::uint16_t> indices = {0, 1, 2, 1, 3, 2};
    // Morph targets: name and per-vertex position deltas (file axes).
    std::vector<std::pair<std::string, std::vector<std::array<float, 3>>>> targets;
    std::string image_png_base64;  // a material with this base-colour image when set
    std::string base_color_factor;  // e.g. "[0.5,1,1,1]"
    std::string armature_extra;     // appended to the armature node, e.g. a rotation
};

Bytes skinned_glb(const SkinnedModel& model);

// A model rigged to any skeleton: one joint per bone resting on it (moved by
// `shift` in file axes when given), a triangle on bone 0, and morph targets
// of the given names, each moving vertex 0 by (0, 0.25, 0) in the file.
Bytes rigged_glb(const SkeletonDefinition& skeleton, const std::vector<std::string>& targets,
                 std::array<float, 3> shift = {});

}  // namespace tovik::mods_test
