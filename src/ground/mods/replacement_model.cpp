/*
 * Poses a replacement model on the processor, measures its posed bounds, tells whether it suits
 * GPU skinning, and builds and picks its levels of detail. skin_vertex and skin_vertices both add
 * the optional morph deltas to the unposed vertex first and then blend it through
 * blend_influences. Bones outside the palette, short morph buffers and mismatched output sizes end
 * in exceptions. generate_levels fills the list that lod_for_scale walks, and bone_boxes derives a
 * box for each bone from the unposed positions.
 */
#include "replacement_model.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "levels_of_detail.h"
#include "mesh_simplifier.h"

namespace tovik::gfx {
namespace {

[[noreturn]] void bone_outside(std::uint32_t bone) {
    throw std::runtime_error("model replacement: bone " + std::to_string(bone) +
                             " outside the palette");
}

// Column-major: row r, column c at 4c + r.
std::array<float, 3> place_point(const float* m, const std::array<float, 3>& p) {
    std::array<float, 3> out{};
    for (int r = 0; r < 3; ++r)
        out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
    return out;
}

void check_morph(const std::vector<float>& morph, std::size_t count) {
    // Each vertex needs three position and three normal floats, so 100 vertices need 600; a longer
    // buffer passes.
    if (morph.size() < 6 * count)
        throw std::runtime_error("model replacement: the morph deltas do not cover the vertices");
}

// The vertex's influences blended through the palette (column-major: row r,
// column c at 4c + r), each sum in the same order whichever caller asks, so
// one vertex and the whole part give the same bits. Kept inline: the part's
// loop is the hot path of processor skinning.
inline void blend_influences(const ReplacementVertex& vertex, const std::array<float, 3>& p,
                             const std::array<float, 3>& n,
                             std::span<const SkinPaletteEntry> palette, float* position,
                             float* normal) {
    float x = 0, y = 0, z = 0, nx = 0, ny = 0, nz = 0;
    // Influences past the eighth are ignored. The weights are used as they are, not rescaled to a
    // sum of 1, and a vertex without influences ends at the origin with a zero normal.
    const std::size_t influences = vertex.influences < 8 ? vertex.influences : 8;
    for (std::size_t j = 0; j < influences; ++j) {
        const std::uint32_t bone = vertex.bones[j];
        if (bone >= palette.size()) bone_outside(bone);
        const float w = vertex.weights[j];
        const float* m = palette[bone].data();
        x += w * (m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12]);
        y += w * (m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13]);
        z += w * (m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]);
        // A palette entry holds two matrices in a row: the first 16 floats place positions, the
        // next 16 turn normals. Normals skip the fourth column because a translation must not
        // affect a direction. The blended normal isn't brought back to unit length.
        const float* t = m + 16;
        nx += w * (t[0] * n[0] + t[4] * n[1] + t[8] * n[2]);
        ny += w * (t[1] * n[0] + t[5] * n[1] + t[9] * n[2]);
        nz += w * (t[2] * n[0] + t[6] * n[1] + t[10] * n[2]);
    }
    position[0] = x, position[1] = y, position[2] = z;
    normal[0] = nx, normal[1] = ny, normal[2] = nz;
}

// The flag is settled at compile time, so the loop carries no morph test, and the version without
// morphs never reads deltas, which is null there.
template <bool kMorph>
void skin_all(const std::vector<ReplacementVertex>& vertices,
              std::span<const SkinPaletteEntry> palette, const float* deltas,
              std::span<std::array<float, 10>> out) {
    const std::size_t count = vertices.size();
    for (std::size_t v = 0; v < count; ++v) {
        const ReplacementVertex& vertex = vertices[v];
        std::array<float, 3> p = vertex.position;
        std::array<float, 3> n = vertex.normal;
        if constexpr (kMorph) {
            for (int c = 0; c < 3; ++c) {
                p[c] += deltas[3 * v + c];
                // Normal offsets start after all the position offsets: with 10 vertices, vertex 2
                // reads positions from 6 and normals from 36.
                n[c] += deltas[3 * (count + v) + c];
            }
        }
        // Ten floats per vertex: position with 1 as its fourth component, normal with 0, then the
        // two texture coordinates.
        std::array<float, 10>& o = out[v];
        blend_influences(vertex, p, n, palette, &o[0], &o[4]);
        o[3] = 1.0f;
        o[7] = 0.0f;
        o[8] = vertex.uv[0];
        o[9] = vertex.uv[1];
    }
}

}  // namespace

SkinnedReplacementVertex ReplacementModel::skin_vertex(std::span<const SkinPaletteEntry> palette,
                                                       const std::vector<float>* morph,
                                                       std::uint64_t v) const {
    // at() throws for an index past the end, and that bound also covers the morph reads below.
    const ReplacementVertex& vertex = vertices.at(v);
    std::array<float, 3> p = vertex.position;
    std::array<float, 3> n = vertex.normal;
    if (morph) {
        const std::size_t count = vertices.size();
        check_morph(*morph, count);
        for (int c = 0; c < 3; ++c) {
            p[c] += (*morph)[3 * v + c];
            n[c] += (*morph)[3 * (count + v) + c];
        }
    }
    SkinnedReplacementVertex out;
    blend_influences(vertex, p, n, palette, out.position.data(), out.normal.data());
    return out;
}

void ReplacementModel::skin_vertices(std::span<const SkinPaletteEntry> palette,
                                     const std::vector<float>* morph,
                                     std::span<std::array<float, 10>> out) const {
    // The loop writes out without checking indexes, so the sizes must agree beforehand. A bad bone
    // found midway still throws, with the earlier vertices already written.
    if (out.size() != vertices.size())
        throw std::invalid_argument("model replacement: the skinned vertices do not match the model");
    if (morph) {
        check_morph(*morph, vertices.size());
        skin_all<true>(vertices, palette, morph->data(), out);
    } else {
        skin_all<false>(vertices, palette, nullptr, out);
    }
}

bool ReplacementModel::gpu_skinnable(std::size_t palette_length) const {
    if (triangles.empty() || !shapes.empty() || palette_length > kGpuSkinBoneLimit) return false;
    // Existing bone boxes give the number of bones directly; otherwise the vertices are searched
    // for the highest bone. If that is 11, used is 12 and a palette of 11 entries is refused.
    std::size_t used = bone_boxes.size();
    if (bone_boxes.empty()) {
        for (const ReplacementVertex& vertex : vertices)
            for (std::size_t j = 0; j < vertex.influences && j < 8; ++j)
                used = std::max<std::size_t>(used, std::size_t{vertex.bones[j]} + 1);
    }
    return palette_length >= used;
}

bool ReplacementModel::posed_bounds(std::span<const SkinPaletteEntry> palette,
                                    std::array<float, 3>& min, std::array<float, 3>& max) const {
    if (bone_boxes.empty())
        throw std::runtime_error(
            "model replacement: bounds of a model without bone boxes need the model importer, "
            "which is not built yet");
    // Stays false if no bone has a box, and then min and max are left as the caller passed them.
    bool used = false;
    for (std::size_t i = 0; i < bone_boxes.size(); ++i) {
        const ReplacementBoneBox& box = bone_boxes[i];
        // An inverted box belongs to a bone that moves no vertex. It is skipped before the palette
        // check, so an unused bone beyond the palette is no error.
        if (box.min[0] > box.max[0]) continue;
        if (i >= palette.size()) bone_outside(static_cast<std::uint32_t>(i));
        // Each bit of corner picks the high or low side of one axis: corner 5 takes the high x,
        // low y and high z. All eight are placed because after a rotation any of them can be the
        // outermost.
        for (int corner = 0; corner < 8; ++corner) {
            const std::array<float, 3> p{(corner & 1) ? box.max[0] : box.min[0],
                                         (corner & 2) ? box.max[1] : box.min[1],
                                         (corner & 4) ? box.max[2] : box.min[2]};
            const auto placed = place_point(palette[i].data(), p);
            for (int c = 0; c < 3; ++c) {
                if (!used) {
                    min[c] = placed[c];
                    max[c] = placed[c];
                } else {
                    min[c] = std::min(min[c], placed[c]);
                    max[c] = std::max(max[c], placed[c]);
                }
            }
            // Set only after all three axes of a corner are done, so the first corner seeds each
            // axis before comparisons begin.
            used = true;
        }
    }
    return used;
}

// Level 0 uses none of lods, and level n stands for lods[n - 1]. The walk stops at the first level
// whose scaled error exceeds the limit, even if a later one would fit. With errors 0.01 and 0.04,
// scale 50 and limit 1, the first gives 0.5 and passes, the second gives 2 and stops it, so the
// result is 1.
std::size_t ReplacementModel::lod_for_scale(float scale, float limit) const {
    std::size_t level = 0;
    while (level < lods.size() && limit >= scale * lods[level].error) ++level;
    return level;
}

std::size_t ReplacementModel::generate_levels() {
    // Old levels go first, so a model turned away on the next line is left with none.
    lods.clear();
    if (!shapes.empty() || triangles.size() < mods::kLodMinimumTriangles) return 0;
    std::vector<std::array<float, 3>> positions;
    positions.reserve(vertices.size());
    for (const ReplacementVertex& v : vertices) positions.push_back(v.position);
    // A level keeps only triangles and an error, so all levels share the model's vertices. They
    // stay in the order the simplifier returns them, which is the order lod_for_scale tests.
    for (mods::SimplifiedLevel& level : mods::simplify_mesh(positions, triangles, mods::kLodOptions))
        lods.push_back({std::move(level.triangles), level.error});
    return lods.size();
}

}  // namespace tovik::gfx

namespace tovik::mods {

std::vector<gfx::BoneBox> bone_boxes(const gfx::ReplacementModel& model) {
    std::size_t count = 0;
    for (const gfx::ReplacementVertex& v : model.vertices)
        for (std::uint8_t i = 0; i < v.influences && i < 8; ++i)
            count = std::max<std::size_t>(count, std::size_t{v.bones[i]} + 1);
    constexpr float kFar = 3.4028235e38f;
    // Boxes start inverted at the largest float, so the first vertex sets both sides. A bone
    // without vertices keeps min above max, the mark of an unused box.
    std::vector<gfx::BoneBox> boxes(count, gfx::BoneBox{{kFar, kFar, kFar}, {-kFar, -kFar, -kFar}});
    for (const gfx::ReplacementVertex& v : model.vertices)
        for (std::uint8_t i = 0; i < v.influences && i < 8; ++i) {
            // A vertex widens the box of each bone it lists, whatever the weight, even if that is
            // zero.
            gfx::BoneBox& box = boxes[v.bones[i]];
            for (int a = 0; a < 3; ++a) {
                box.min[a] = std::min(box.min[a], v.position[a]);
                box.max[a] = std::max(box.max[a], v.position[a]);
            }
        }
    return boxes;
}

}  // namespace tovik::mods
