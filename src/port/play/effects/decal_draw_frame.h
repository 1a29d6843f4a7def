#pragma once
// The frame's bullet holes and blast marks: each run of the decal list
// becomes a triangle list drawn through the particle renderer's textured-
// triangle path, under its object's matrix when it sits on one; the
// triangles are counted, and frames chosen for reporting print one summary
// line.

#include <array>
#include <cstdint>
#include <functional>
#include <ostream>
#include <set>
#include <vector>

#include "decals.h"
#include "effect_pieces.h"

namespace tovik {

class ParticleRenderer;

// Draws textured triangles under a model matrix; the triangles drawn.
using DecalTriangleDraw =
    std::function<std::uint64_t(const std::vector<ShatterPieceBatch>&, const std::array<float, 16>& model)>;

// The particle renderer's path for decal runs.
DecalTriangleDraw particle_renderer_decal_draw(ParticleRenderer& renderer);

struct DecalDrawContext {
    bool decals_enabled = false;
    DecalTriangleDraw draw;  // empty while there is no particle renderer
    DecalLists* decals = nullptr;
    const DecalObjectHost* objects = nullptr;
    std::uint64_t frame = 0;
    std::set<std::uint64_t> report_frames;
    std::uint64_t triangle_total = 0;  // over the level
};

// The quads of one run as triangles (0, 1, 2) and (1, 2, 3), colours on the
// 128 = 1.0 scale turned to floats.
std::vector<PieceVertex> decal_triangles(const DecalBatch& run);

// This frame's decals; the triangles drawn.
std::uint64_t draw_decal_frame(DecalDrawContext& context, std::ostream& log);

}  // namespace tovik
