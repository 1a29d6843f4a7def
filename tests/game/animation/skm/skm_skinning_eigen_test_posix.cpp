// The processor skinning against linear-blend skinning computed with Eigen in
// double precision, over random chunks and palettes (a host-only test).
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <random>
#include <vector>

#include "skm_fixture.h"
#include "skm_skinning.h"

namespace tovik {
namespace {

using test::SkmChunkSpec;

// Each influence gets its own vertices with no overlap, so an output is a single term, weight x
// matrix x vector, and needs no sum over bones.
TEST(SkmSkinningPeer, MatchesLinearBlendSkinningInDoublePrecision) {
    // The fixed seed makes the generator yield the same numbers on every run.
    std::mt19937 random(20261217);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    // Offsets of up to 4000 / 256 = 15.625 either side of zero, well inside the halfword range.
    std::uniform_int_distribution<int> coordinate(-4000, 4000);  // x 1/256
    int compared = 0;
    for (int round = 0; round < 200; ++round) {
        const std::uint32_t bones = 1 + random() % 21;
        std::vector<SkmMatrix> pose(bones), offsets(bones);
        for (std::uint32_t b = 0; b < bones; ++b) {
            for (int k = 0; k < 16; ++k) {
                // Elements 3, 7, 11 and 15 form the bottom row 0 0 0 1 of a column-major matrix,
                // so each transform stays affine.
                pose[b][k] = (k % 4 == 3) ? (k == 15 ? 1.0f : 0.0f) : unit(random);
                offsets[b][k] = (k % 4 == 3) ? (k == 15 ? 1.0f : 0.0f) : unit(random);
            }
            // Element 12 is the x translation; scaling it to as much as 50 makes a lost or
            // misplaced translation stand out.
            pose[b][12] *= 50.0f;
        }
        const auto palette = build_skm_palette(pose, offsets, {});
        // The context is given a raw pointer into the palette, so the palette has to outlive the
        // calls that use skin.
        const SkinContext skin{palette.front().data(), bones};

        const std::size_t influences = 1 + random() % 8;
        const std::size_t per = 1 + random() % 3;
        const std::size_t vertices = std::min<std::size_t>(30, influences * per);
        SkmChunkSpec spec;
        for (std::size_t v = 0; v < vertices; ++v) {
            std::array<std::uint16_t, 8> h{};
            for (auto& value : h) value = static_cast<std::uint16_t>(32768 + coordinate(random));
            spec.vertices.push_back(h);
        }
        // Influence p covers `per` vertices from p x per (the first from 0).
        const std::size_t used = (vertices + per - 1) / per;
        std::vector<std::uint32_t> bone_of(used);
        for (std::size_t r = 0; r < used; ++r) {
            const std::size_t p = used - 1 - r;  // rows are processed last first
            const std::size_t first = p * per;
            const std::size_t count = std::min(per, vertices - first);
            bone_of[p] = random() % bones;
            // Output slot and first vertex are equal, which makes the output base 0. That is why
            // mesh.vertices and chunk.vertices can share the index o further down.
            spec.rows.push_back({static_cast<std::uint16_t>(first),
                                 static_cast<std::uint16_t>(count),
                                 static_cast<std::uint16_t>(133 + 7 * bone_of[p]),
                                 static_cast<std::uint16_t>(first)});
        }
        std::vector<std::vector<float>> weights(used);
        // With one influence no weights are written, and the comparison uses 1.0 instead.
        if (used >= 2) {
            for (std::size_t p = 0; p < used; ++p) {
                for (std::size_t k = 0; k < std::min(per, vertices - p * per); ++k)
                    weights[p].push_back(unit(random));
            }
            spec.weights = weights;
        }
        for (std::size_t v = 0; v < vertices; ++v)
            spec.strip.push_back(static_cast<std::uint8_t>(v));
        spec.program = used == 1 ? 8 : 24;
        const SkmModel model = read_skm_model(
            test::skm_file({test::skm_chunk(spec)}, {static_cast<std::uint8_t>(vertices)}), bones);
        const SkmMesh mesh = read_skm_meshes(model, skin, std::nullopt);

        const SkmChunk& chunk = model.chunks[0];
        for (std::size_t p = 0; p < used; ++p) {
            // A palette entry holds two column-major matrices: floats 0 to 15 move positions and
            // 16 to 31 turn normals. Row r of column c is at 4c + r.
            Eigen::Matrix4d position, normal;
            for (int c = 0; c < 4; ++c) {
                for (int r = 0; r < 4; ++r) {
                    position(r, c) = palette[bone_of[p]][4 * c + r];
                    normal(r, c) = palette[bone_of[p]][16 + 4 * c + r];
                }
            }
            for (std::size_t k = 0; k < chunk.influences[p].weights.size(); ++k) {
                const std::size_t o = p * per + k;
                const SkmVertex& vertex = chunk.vertices[o];
                const double w =
                    used == 1 ? 1.0 : static_cast<double>(chunk.influences[p].weights[k]);
                const Eigen::Vector4d x(vertex.position[0], vertex.position[1], vertex.position[2],
                                        1.0);
                // The fourth component 0 keeps any translation out of the normal, whereas
                // positions use 1.
                const Eigen::Vector4d n(vertex.normal[0], vertex.normal[1], vertex.normal[2], 0.0);
                const Eigen::Vector4d want_position = w * (position * x);
                const Eigen::Vector4d want_normal = w * (normal * n);
                for (int c = 0; c < 4; ++c) {
                    // The tolerance is absolute up to 1 and relative above it: an expected 200
                    // allows 0.002, an expected 0.01 still allows 0.00001.
                    const double tolerance_p = 1e-5 * std::max(1.0, std::abs(want_position[c]));
                    const double tolerance_n = 1e-5 * std::max(1.0, std::abs(want_normal[c]));
                    // An output vertex holds four position components followed by four normal
                    // components.
                    EXPECT_NEAR(mesh.vertices[o][c], want_position[c], tolerance_p)
                        << round << " " << o;
                    EXPECT_NEAR(mesh.vertices[o][4 + c], want_normal[c], tolerance_n)
                        << round << " " << o;
                }
                ++compared;
            }
        }
    }
    // One vertex per round would give 200, so this also guards against loops that compare next to
    // nothing and pass.
    EXPECT_GT(compared, 500);
}

}  // namespace
}  // namespace tovik
