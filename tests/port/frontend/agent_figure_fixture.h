/*
 * Builds the synthetic disc and the appearance blocks with which the agent figure tests drive the
 * real loaders. The small writers turn specs into file bytes, figure_disc packs those bytes into
 * archives on top of the front-end fixture's files, and block_of writes the names by which a block
 * refers to them. Skeletons, clips and bone scales must agree on 21 nodes, and the names in a
 * block must match archive entries without their extension, except for the skeleton's. Mesh sizes
 * differ from part to part, so a triangle total tells which parts were drawn.
 */
#pragma once
// The agent figures' disc files: skeletons in FRONTEND/SKEL.HOG and
// COMMON/SKEL.HOG, part meshes in MANSKM.HOG and MORPH.HOG, textures in
// MANTEX.HOG, a bone scale preset and the idle clip ANIMIDLE.SKA, beside the
// front-end tests' boot files; and appearance blocks that name them.

#include <algorithm>
#include <string>
#include <vector>

#include "agent_camera_preset.h"
#include "animation_fixture.h"
#include "frontend_disc_fixture.h"
#include "gui_host_records.h"
#include "skm_fixture.h"

namespace tovik::agent_figure_fixture {

namespace disc_test = tovik::disc_test;
using Bytes = std::vector<std::uint8_t>;

// The nodes form one run: node 0 gets -1 and no x offset, node 20 gets 19 and the full spread. The
// spread is what tells the MALE bytes from the FEMALE ones.
inline Bytes skeleton(float spread) {
    std::vector<tovik::test::SkeletonNodeSpec> nodes;
    for (int i = 0; i < 21; ++i)
        nodes.push_back(
            {i - 1, static_cast<std::uint8_t>(i), {i == 0 ? 0.0f : spread, 0.0f, 0.25f}});
    return tovik::test::write_skeleton(nodes);
}

// `chunks` chunks of `triangles` triangles each, one strip a chunk on
// node 0.
inline Bytes part_mesh(int triangles, float lift = 0.0f, int chunks = 1) {
    std::vector<Bytes> written;
    std::vector<std::uint8_t> counts;
    // A strip of n vertices yields n - 2 triangles, so 28 triangles take 30 vertices. The counts
    // and strip indices are stored as bytes, which limits a chunk to 253 triangles.
    const int vertices = triangles + 2;
    for (int c = 0; c < chunks; ++c) {
        tovik::test::SkmChunkSpec spec;
        for (int v = 0; v < vertices; ++v) {
            // x grows by 0.25 a vertex while y alternates between 0 and 1, so the strip zigzags
            // and no triangle collapses to a line. Each further chunk lies 0.01 higher in z.
            spec.vertices.push_back(
                tovik::test::skm_vertex(0.25f * static_cast<float>(v), static_cast<float>(v % 2),
                                        lift + 0.01f * c, 0, 1, 0, 0.5f, 0.25f));
            spec.strip.push_back(static_cast<std::uint8_t>(v));
        }
        spec.rows = {{0, static_cast<std::uint16_t>(vertices), 133, 0}};
        written.push_back(tovik::test::skm_chunk(spec));
        counts.push_back(static_cast<std::uint8_t>(vertices));
    }
    return tovik::test::skm_file(written, counts);
}

inline Bytes bone_scales() {
    // One 16-byte record a node, 336 bytes in all: three scales of 1.5, then four bytes left at
    // zero.
    Bytes out(21 * 16, 0);
    for (std::size_t i = 0; i < 21; ++i)
        for (std::size_t k = 0; k < 3; ++k) tovik::test::put_f32(out, 16 * i + 4 * k, 1.5f);
    return out;
}

// A looping clip of four frames, 1/10 s apart, rooted at the skeleton root.
inline Bytes idle_clip() {
    tovik::test::ClipSpec spec;
    spec.intervals = 4;
    spec.loops = true;
    spec.period = 0.1f;
    spec.anchor = 0;
    // Bits 0 to 20 are set, one for each of the 21 nodes.
    spec.rotation_mask = (1u << 21) - 1u;
    return tovik::test::write_clip(spec, 21);
}

inline std::vector<disc_test::FixtureFile> figure_disc(bool idle_anchor_root = true) {
    std::vector<disc_test::FixtureFile> files = tovik::frontend_fixture::disc_files({});
    // The base fixture's MANTEX.HOG goes first, so that the one added below is the only file at
    // that path.
    std::erase_if(files, [](const disc_test::FixtureFile& f) {
        return f.path == "GAMEDATA/FRONTEND/MANTEX.HOG";
    });
    // Same as idle_clip except that the anchor keeps the spec's default instead of 0.
    tovik::test::ClipSpec off_root;
    off_root.intervals = 4;
    off_root.loops = true;
    off_root.period = 0.1f;
    off_root.rotation_mask = (1u << 21) - 1u;
    files.push_back(
        {"GAMEDATA/FRONTEND/SKEL.HOG", disc_test::make_hog({{"MALE.SKEL", skeleton(0.5f)}})});
    files.push_back(
        {"GAMEDATA/COMMON/SKEL.HOG",
         disc_test::make_hog({{"MALE.SKEL", skeleton(0.5f)}, {"FEMALE.SKEL", skeleton(0.4f)}})});
    files.push_back({"GAMEDATA/FRONTEND/MANSKM.HOG",
                     disc_test::make_hog({{"BODY_A.SKM", part_mesh(2)},
                                          {"1STRA_1.SKM", part_mesh(1)},
                                          {"1STRA_2.SKM", part_mesh(3)},
                                          {"TALL.BON", bone_scales()},
                                          {"LARGE.SKM", part_mesh(28, 0.0f, 100)}})});
    files.push_back(
        {"GAMEDATA/FRONTEND/MORPH.HOG", disc_test::make_hog({{"HEAD_B.SKM", part_mesh(4, 0.5f)}})});
    files.push_back({"GAMEDATA/FRONTEND/MANTEX.HOG",
                     disc_test::make_hog({{"SKIN.TDX", tovik::test::true_colour_tdx(4)},
                                          {"FACE.TDX", tovik::test::true_colour_tdx(5)}})});
    files.push_back({"GAMEDATA/FRONTEND/ANIMIDLE.SKA",
                     idle_anchor_root ? idle_clip() : tovik::test::write_clip(off_root, 21)});
    return files;
}

struct Pair {
    std::string part;
    std::string texture;
};

// Names sit at fixed offsets: bones at 0, skeleton at 48, then 32 bytes a pair from 64, so pair 1
// has its part at 96 and its texture at 112. No terminator is copied; the zeroed block supplies
// it, so part and texture names must stay below 16 characters and the pairs must fit the block.
inline tovik::gui::AppearanceBlock block_of(const std::string& bones,
                                            const std::string& skeleton_name,
                                            const std::vector<Pair>& pairs) {
    tovik::gui::AppearanceBlock block{};
    const auto put = [&block](std::size_t at, const std::string& text) {
        std::copy(text.begin(), text.end(), block.begin() + static_cast<std::ptrdiff_t>(at));
    };
    put(0, bones);
    put(48, skeleton_name);
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        put(64 + 32 * i, pairs[i].part);
        put(80 + 32 * i, pairs[i].texture);
    }
    return block;
}

inline tovik::AgentCameraPreset camera() {
    tovik::AgentCameraPreset c;
    c.half_fov = 0.5f;
    c.eye_x = 0.75f;
    c.eye_y = 11.5f;
    c.eye_z = 0.3f;
    return c;
}

}  // namespace tovik::agent_figure_fixture
