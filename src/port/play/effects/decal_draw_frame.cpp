/*
 * Draws the frame's decals by turning each run of quads into a triangle list and passing it to the
 * context's draw function. That function is normally made by particle_renderer_decal_draw, and the
 * counts it returns are summed for the frame and added to the level's total.
 */
#include "decal_draw_frame.h"

#include <bit>

#include "particle_renderer.h"

namespace tovik {

DecalTriangleDraw particle_renderer_decal_draw(ParticleRenderer& renderer) {
    // The renderer is held by reference, so it must outlive the returned function.
    return [&renderer](const std::vector<ShatterPieceBatch>& batches, const std::array<float, 16>& model) {
        return renderer.draw_shatter(batches, model);
    };
}

std::vector<PieceVertex> decal_triangles(const DecalBatch& run) {
    std::vector<PieceVertex> out;
    out.reserve(run.quads.size() * 6);
    for (const DecalQuad& quad : run.quads) {
        for (const int k : {0, 1, 2, 1, 2, 3}) {
            const DecalVertex& v = quad[static_cast<std::size_t>(k)];
            PieceVertex p;
            p.position = v.position;
            // 128 becomes 1.0 and 255 becomes about 1.99; values above 1.0 are not clamped.
            for (int c = 0; c < 4; ++c) p.colour[c] = static_cast<float>(v.colour[c]) * (1.0f / 128.0f);
            p.u = v.s;
            p.v = v.t;
            // The zero field is passed on bit for bit, not converted to a float value.
            p.extra = {v.q, std::bit_cast<float>(v.zero)};
            out.push_back(p);
        }
    }
    return out;
}

std::uint64_t draw_decal_frame(DecalDrawContext& context, std::ostream& log) {
    // The null test on decals must come before its capacity is read. A frame that stops here
    // prints no report either.
    if (!context.decals_enabled || !context.draw || context.decals == nullptr ||
        context.decals->marks.capacity <= 0 || context.objects == nullptr)
        return 0;
    const std::vector<DecalBatch> runs = draw_decals(context.decals->marks, *context.objects);
    std::uint64_t sum = 0;
    // One batch is reused for all runs; its texture, blend and vertices are replaced each time.
    std::vector<ShatterPieceBatch> mesh(1);
    for (const DecalBatch& run : runs) {
        mesh[0].texture_handle = run.texture;
        mesh[0].alpha_1 = run.blend;
        mesh[0].pieces = decal_triangles(run);
        sum += context.draw(mesh, run.object_valid ? run.object_transform : kConsoleIdentity);
    }
    context.triangle_total += sum;
    if (context.report_frames.count(context.frame) != 0) {
        log << "Decal draw frame " << context.frame << ": " << context.decals->marks.count << " decals, "
            << runs.size() << " runs, " << sum << " triangles\n";
    }
    return sum;
}

}  // namespace tovik
