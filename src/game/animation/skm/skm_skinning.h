#pragma once
// Skinning a decoded .SKM model on the processor: the bone palette, each
// chunk's vertices run through the influences its microprogram names, the
// chunks' output slots mapped into one mesh with the strips expanded into
// triangles, and face or hand morphs baked into a copy first. Every product
// and sum is computed in single precision in a fixed order and checked: this
// is the reference a GPU skinning path must reproduce.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "morph_resources.h"
#include "skm_model.h"

namespace tovik {

// 4x4, column-major: row r, column c at 4c + r.
using SkmMatrix = std::array<float, 16>;

// Per bone: the position matrix, then the normal matrix.
using SkmPaletteEntry = std::array<float, 32>;

struct SkinContext {
    const float* palette = nullptr;  // bone_count entries of 32 floats
    std::uint32_t bone_count = 0;
};

// Engaged with 0: a base shape has been baked and morph programs may run.
using MorphContext = std::optional<std::uint32_t>;

struct SkmMesh {
    std::vector<std::array<float, 10>> vertices;  // position xyzw, normal xyzw, u, v
    std::vector<std::array<std::int32_t, 3>> triangles;
    std::vector<std::int32_t> triangle_chunks;
};

using MorphTargets = std::vector<std::pair<std::uint64_t, float>>;

std::vector<SkmPaletteEntry> build_skm_palette(std::span<const SkmMatrix> pose,
                                               std::span<const SkmMatrix> offsets,
                                               std::span<const SkmMatrix> extras);
// The same into `palette`, reusing its storage; on failure `palette` holds no
// meaningful value.
void build_skm_palette_into(std::span<const SkmMatrix> pose, std::span<const SkmMatrix> offsets,
                            std::span<const SkmMatrix> extras,
                            std::vector<SkmPaletteEntry>& palette);
SkmMesh read_skm_meshes(const SkmModel& model, const SkinContext& skin, const MorphContext& morph);
void read_skm_meshes(const SkmModel& model, const SkinContext& skin, const MorphContext& morph,
                     SkmMesh& out);
bool apply_skm_morph(const SkmModel& model, const MorphData& morph, const MorphTargets& targets,
                     SkmModel& out);
void read_skm_meshes_morphed(const SkmModel& model, const SkinContext& skin, const MorphData& morph,
                             const MorphTargets& targets, SkmModel& scratch, SkmMesh& out);

}  // namespace tovik
