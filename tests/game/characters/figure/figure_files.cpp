/*
 * Describes small skeleton, mesh and motion inputs as specs and turns the first two kinds into
 * file bytes through the shared fixture writers, while the motion set is built directly as a
 * manifest. The functions share no state, so a test can mix their results freely.
 */
#include "figure_files.h"

#include <utility>

#include "animation_fixture.h"
#include "figure_builder.h"
#include "player_scene.h"
#include "skm/skm_fixture.h"
#include "solo_actor_animation.h"

namespace tovik::figure_test {

Bytes skeleton_file() {
    std::vector<test::SkeletonNodeSpec> nodes;
    // `i - 1` gives node 0 the parent -1, which makes it the root, and node 20 the parent 19.
    for (int i = 0; i < 21; ++i)
        nodes.push_back({i - 1, static_cast<std::uint8_t>(i), {i == 0 ? 0.0f : 0.5f, 0.0f, 0.25f}});
    return test::write_skeleton(nodes);
}

Bytes face_part_file() {
    test::SkmChunkSpec spec;
    for (int v = 0; v < 8; ++v) {
        spec.vertices.push_back(
            test::skm_vertex(0.25f * static_cast<float>(v), 1.0f, -0.5f, 0, 1, 0, 0.25f, 0.5f));
        spec.strip.push_back(static_cast<std::uint8_t>(v));
    }
    // The 8 here and the 8 passed to `skm_file` both equal the number of vertices pushed above, so
    // a longer strip means changing both.
    spec.rows = {{0, 8, 133, 0}};
    spec.program = 20;
    return test::skm_file({test::skm_chunk(spec)}, {8});
}

Bytes hard_part_file(float z) {
    test::SkmChunkSpec spec;
    spec.vertices = {test::skm_vertex(0, 0, z, 0, 1, 0, 0.5f, 0.0f),
                     test::skm_vertex(1, 0, z, 0, 1, 0, 0.5f, 0.0f),
                     test::skm_vertex(0, 2, z, 0, 1, 0, 0.5f, 0.0f)};
    spec.strip = {0, 1, 2};
    spec.rows = {{0, 3, 133, 0}};
    return test::skm_file({test::skm_chunk(spec)}, {3});
}

AnimationGraphManifest motion_set(std::string source) {
    return AnimationGraphManifest{AnimationGraph({test::scene_leaf("idle")}),
                                  std::move(source),
                                  {},
                                  0.25f,
                                  {anchor_code_key("flor")},
                                  17,
                                  17,
                                  kDefaultChannelCommands,
                                  0,
                                  {{"Idle", 0, 0, 0xFFFFFFFFu}}};
}

}  // namespace tovik::figure_test
