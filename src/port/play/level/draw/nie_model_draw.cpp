/*
 * Runs one frame of draw queries over `entries`: each answer files or unfiles a scene object
 * record, sets its placement and, when its asset matrix is not the one last applied, rewrites its
 * vertices. place() keeps its per-entry results in filed_ and at_, and report() reads them back,
 * so the text describes the latest place() call and lists no model before the first one.
 */
#include "nie_model_draw.h"

#include <sstream>
#include <stdexcept>

namespace tovik::play {

void NieModelPlacement::place(const ModelDraw& model_draw, std::vector<SceneObjectRecord>& records,
                              Mesh& scene, const Changed& changed) {
    if (!model_draw) throw std::invalid_argument("NIE models: the NI event world's draw query is needed");
    filed_.assign(entries.size(), 0);
    at_.assign(entries.size(), {});
    for (std::size_t e = 0; e < entries.size(); ++e) {
        NieModelEntry& entry = entries[e];
        if (entry.record >= records.size()) {
            throw std::runtime_error("NIE models: model " + std::to_string(entry.id) +
                                     " names scene object record " + std::to_string(entry.record) +
                                     " of " + std::to_string(records.size()));
        }
        // Testing first_vertex first keeps the subtraction from wrapping below zero. With 100
        // scene vertices and a first vertex of 90, a source of 10 positions passes and one of 11
        // throws.
        if (entry.first_vertex > scene.vertices.size() ||
            entry.source.size() > scene.vertices.size() - entry.first_vertex) {
            throw std::runtime_error("NIE models: model " + std::to_string(entry.id) +
                                     "'s vertices lie outside the scene mesh");
        }
        SceneObjectRecord& record = records[entry.record];
        const std::optional<NiModelDraw> draw = model_draw(entry.id);
        // No answer and an absent world both leave the record unfiled, but only the absent world
        // is counted. The skip below keeps the old placement, vertices and applied matrix, so a
        // model that returns with the same matrix needs no rewrite.
        const bool filed = draw && !draw->world_absent;
        if (draw && draw->world_absent) ++not_drawn_on_becoming_present;
        record.not_filed = filed ? 0 : 1;
        if (!filed) continue;
        filed_[e] = 1;
        std::array<float, 16> placement{};
        for (std::size_t r = 0; r < 4; ++r) {
            for (std::size_t c = 0; c < 4; ++c) placement[4 * r + c] = draw->world[r][c];
        }
        record.placement = placement;
        at_[e] = {draw->world[3][0], draw->world[3][1], draw->world[3][2]};

        const std::optional<ZhMatrix> asset =
            draw->has_asset_matrix ? std::optional<ZhMatrix>(draw->asset) : std::nullopt;
        if (entry.applied && *entry.applied && asset && **entry.applied == *asset) continue;
        // Rows 0 to 2 turn the model, row 3 moves it.
        for (std::size_t v = 0; v < entry.source.size(); ++v) {
            // Positions are read from the untransformed source, not from the mesh, so a new matrix
            // replaces the previous one instead of adding to it.
            const std::array<float, 3>& p = entry.source[v];
            MeshVertex& out = scene.vertices[entry.first_vertex + v];
            if (!asset) {
                out.x = p[0], out.y = p[1], out.z = p[2];
                continue;
            }
            const ZhMatrix& m = *asset;
            // A position is a row vector times the matrix: with identity turning rows and row 3
            // starting 10, 0, 0, the point (1, 2, 3) lands at (11, 2, 3).
            out.x = p[0] * m[0][0] + p[1] * m[1][0] + p[2] * m[2][0] + m[3][0];
            out.y = p[0] * m[0][1] + p[1] * m[1][1] + p[2] * m[2][1] + m[3][1];
            out.z = p[0] * m[0][2] + p[1] * m[1][2] + p[2] * m[2][2] + m[3][2];
        }
        entry.applied = asset;
        if (changed && !entry.source.empty()) changed(entry.first_vertex, entry.source.size());
    }
}

std::string NieModelPlacement::report(std::uint32_t frame) const {
    std::uint64_t drawn = 0;
    for (const std::uint8_t f : filed_) drawn += f;
    std::ostringstream text;
    text << "NIE models frame " << frame << ": " << drawn << " of " << entries.size() << " drawn\n";
    // Runs over filed_, which is empty until place() has run; `entries` must not shrink or be
    // reordered between the two calls, since both are read by the same index.
    for (std::size_t e = 0; e < filed_.size(); ++e) {
        if (filed_[e] == 0) continue;
        text << "  NIE model " << entries[e].id << " at (" << at_[e][0] << ", " << at_[e][1] << ", "
             << at_[e][2] << ")";
        if (!entries[e].applied || !*entries[e].applied) text << " (no asset matrix)";
        text << "\n";
    }
    return text.str();
}

}  // namespace tovik::play
