#pragma once
// The player's members for the level-load tests: skeletons, a clip, a small
// skinned part and looks, written with the animation and appearance tests'
// writers.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "animation_fixture.h"
#include "appearance_fixtures.h"
#include "skm/skm_fixture.h"

namespace tovik::player_test {

using Bytes = std::vector<std::uint8_t>;

// `nodes` nodes, each the child of the one before.
inline Bytes skeleton(int nodes) {
    std::vector<test::SkeletonNodeSpec> specs;
    for (int i = 0; i < nodes; ++i)
        specs.push_back({i - 1, static_cast<std::uint8_t>(i), {0.5f, 0, 0}});
    return test::write_skeleton(specs);
}

// A clip of one rotation channel for `bones` bones.
inline Bytes clip(std::uint32_t bones = 21) {
    test::ClipSpec spec;
    spec.rotation_mask = 1;
    return test::write_clip(spec, bones);
}

// Eight vertices on node 0, lifted by `z`.
inline Bytes part(float z = -0.5f) {
    test::SkmChunkSpec spec;
    for (int v = 0; v < 8; ++v) {
        spec.vertices.push_back(
            test::skm_vertex(0.25f * static_cast<float>(v), 1.0f, z, 0, 1, 0, 0.25f, 0.5f));
        spec.strip.push_back(static_cast<std::uint8_t>(v));
    }
    spec.rows = {{0, 8, 133, 0}};
    spec.program = 20;
    return test::skm_file({test::skm_chunk(spec)}, {8});
}

// A hard mesh with one attach marker: a triangle whose first vertex's
// texture coordinates (0.5, 0) name slot 2.
inline Bytes hard_part() {
    test::SkmChunkSpec spec;
    spec.vertices = {test::skm_vertex(0, 0, 0, 0, 1, 0, 0.5f, 0.0f),
                     test::skm_vertex(1, 0, 0, 0, 1, 0, 0.5f, 0.0f),
                     test::skm_vertex(0, 2, 0, 0, 1, 0, 0.5f, 0.0f)};
    spec.strip = {0, 1, 2};
    spec.rows = {{0, 3, 133, 0}};
    return test::skm_file({test::skm_chunk(spec)}, {3});
}

// A hand of one chunk of four vertices drawn by the hand morph program,
// matching a dense hand table of 48-byte blocks.
inline Bytes hand_part() {
    test::SkmChunkSpec spec;
    for (int v = 0; v < 4; ++v) {
        spec.vertices.push_back(
            test::skm_vertex(static_cast<float>(v), 2.0f, -1.0f, 0, 1, 0, 0.25f, 0.5f));
        spec.strip.push_back(static_cast<std::uint8_t>(v));
    }
    spec.rows = {{0, 4, 133, 0}};
    spec.program = 16;
    return test::skm_file({test::skm_chunk(spec)}, {4});
}

// A look of (part, texture) keys on a skeleton with a hard mesh.
inline Bytes look(const std::vector<std::pair<std::string, std::string>>& pairs,
                  const std::string& skeleton_name = "MALE.SKEL",
                  const std::string& hard = "1HARD_BOD_DEFA0") {
    const std::string text =
        test::look_description(pairs, "", {"BONE_MAN", "SHAPE_BASE", hard, skeleton_name});
    return Bytes(text.begin(), text.end());
}

}  // namespace tovik::player_test
