/*
 * Turns two kinds of combat effect into drawable batches. For particles, an instance is looked up
 * by handle, drawn into batches, split where the attach matrix changes, and passed run by run to
 * the hand-over, whose sprite counts are summed. For air tasers, each wire that is out becomes a
 * list of points and then a strip of triangles turned toward the camera. The wire pieces are
 * returned to the caller, while the particle runs are handed over at once.
 */
#include "combat_particle_draw.h"

#include <cmath>
#include <stdexcept>

#include "air_taser.h"
#include "combat_throws.h"
#include "play_particle_state.h"

namespace tovik::play {
namespace {

// Without the flag on either side the matrix contents are ignored, so leftover values there do not
// split a run.
bool same_attach(const particle::ParticleBatch& a, const particle::ParticleBatch& b) {
    if ((a.has_attach_matrix != 0) != (b.has_attach_matrix != 0)) return false;
    if (a.has_attach_matrix == 0) return true;
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c)
            if (!(a.attach_matrix[r][c] == b.attach_matrix[r][c])) return false;
    return true;
}

using WireVector = std::array<float, 3>;

WireVector wire_sub(const WireVector& a, const WireVector& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

float wire_length(const WireVector& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// D x V scaled to |V| x factor.
WireVector wire_offset(const WireVector& d, const WireVector& v, float factor) {
    // The cross product is perpendicular to both the segment and the line to the camera, which
    // makes the strip face the viewer. For d (0, 0, 2), v (0, 10, 0) and factor 0.001 it is (-20,
    // 0, 0), scaled by 0.0005 to (-0.01, 0, 0), whose length is |v| x factor.
    WireVector w = {d[1] * v[2] - d[2] * v[1], d[2] * v[0] - d[0] * v[2], d[0] * v[1] - d[1] * v[0]};
    const float length = wire_length(w);
    // Zero when the segment has no length or points straight at the camera; returning here avoids
    // dividing by zero and gives that end no width.
    if (length == 0.0f) return w;
    const float scale = wire_length(v) * factor / length;
    return {w[0] * scale, w[1] * scale, w[2] * scale};
}

PieceVertex wire_vertex(const WireVector& p, const WireVector& w, float sign, const std::array<float, 4>& colour) {
    PieceVertex out;
    out.position = {p[0] + sign * w[0], p[1] + sign * w[1], p[2] + sign * w[2], 1.0f};
    out.colour = colour;
    return out;
}

}  // namespace

ShatterPieceBatch taser_wire_piece(const std::vector<TaserWirePoint>& points, const std::array<float, 3>& camera,
                                   float view_angle) {
    ShatterPieceBatch piece;
    piece.texture_handle = -1;
    piece.alpha_1 = kTaserWireAlpha;
    if (points.size() < 2) return piece;
    // W grows with the distance to the camera, which cancels the shrinking of perspective. The
    // strip reaches W to each side of the wire, so it is 2 x W wide.
    const float factor = std::tan(view_angle) / 448.0f;
    // Four points give three segments and 18 vertices. A shared point gets its own offset from
    // each segment's direction, so neighbouring strips need not meet edge to edge.
    for (std::size_t j = 0; j + 1 < points.size(); ++j) {
        const WireVector p0 = {points[j].position[0], points[j].position[1], points[j].position[2]};
        const WireVector p1 = {points[j + 1].position[0], points[j + 1].position[1], points[j + 1].position[2]};
        const WireVector d = wire_sub(p1, p0);
        const WireVector w0 = wire_offset(d, wire_sub(camera, p0), factor);
        const WireVector w1 = wire_offset(d, wire_sub(camera, p1), factor);
        const PieceVertex quad[4] = {wire_vertex(p0, w0, -1.0f, points[j].colour),
                                     wire_vertex(p0, w0, 1.0f, points[j].colour),
                                     wire_vertex(p1, w1, -1.0f, points[j + 1].colour),
                                     wire_vertex(p1, w1, 1.0f, points[j + 1].colour)};
        // Corners 0 and 1 lie at the start of the segment, 2 and 3 at its end; the two triangles
        // share the edge from 1 to 2.
        for (const std::size_t corner : {0, 1, 2, 1, 2, 3}) piece.pieces.push_back(quad[corner]);
    }
    return piece;
}

bool taser_wire_shown(const AirTaserState& taser) {
    return taser.state != kTaserIdle && taser.wire.size() >= 2;
}

std::vector<ShatterPieceBatch> taser_wire_pieces(const CombatThrows& throws, std::size_t actors,
                                                 const std::optional<TaserWireCamera>& camera) {
    std::vector<ShatterPieceBatch> pieces;
    if (!camera) return pieces;
    for (std::size_t actor = 0; actor < actors; ++actor) {
        const AirTaserState& taser = throws.air_taser(actor);
        if (!taser_wire_shown(taser)) continue;
        std::vector<TaserWirePoint> points;
        points.reserve(taser.wire.size());
        for (const WireNode& node : taser.wire) {
            TaserWirePoint point;
            point.position = node.world;
            point.colour = node.colour;
            points.push_back(point);
        }
        pieces.push_back(taser_wire_piece(points, camera->eye, camera->view_angle));
    }
    return pieces;
}

std::vector<AttachRun> split_attach_runs(std::vector<particle::ParticleBatch> batches) {
    std::vector<AttachRun> runs;
    for (particle::ParticleBatch& batch : batches) {
        // Only the last batch filed is compared, which keeps the drawing order: matrices A, A, B,
        // A give three runs, not two.
        if (runs.empty() || !same_attach(runs.back().batches.back(), batch)) {
            AttachRun run;
            if (batch.has_attach_matrix != 0) run.attach = batch.attach_matrix;
            runs.push_back(std::move(run));
        }
        runs.back().batches.push_back(std::move(batch));
    }
    return runs;
}

std::array<float, 16> flat_matrix(const particle::QuadMatrix& m) {
    std::array<float, 16> out{};
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c) out[r * 4 + c] = m[r][c];
    return out;
}

std::uint64_t draw_instance_runs(particle::ParticleWorld& world, particle::EffectInstance& instance,
                                 const std::string& label, const std::array<float, 16>& matrix,
                                 const ParticleHandOver& hand_over) {
    std::vector<particle::ParticleBatch> batches;
    world.draw_effect(instance, 2, batches);
    std::uint64_t sprites = 0;
    for (AttachRun& run : split_attach_runs(std::move(batches))) {
        // Cleared only after the split, which reads the flags. From here the matrix travels as the
        // hand-over's argument instead of with the batch.
        for (particle::ParticleBatch& batch : run.batches) batch.has_attach_matrix = 0;
        // Tested inside the loop, so an instance that yields no batches returns 0 even without a
        // hand-over.
        if (!hand_over) throw std::runtime_error(label + ": no particle renderer to draw them");
        sprites += hand_over(label, std::move(run.batches), run.attach ? flat_matrix(*run.attach) : matrix);
    }
    return sprites;
}

std::uint64_t draw_combat_particle(PlayParticleState& state, std::uint64_t handle,
                                   const std::array<float, 16>& matrix, const ParticleHandOver& hand_over) {
    if (handle == 0) return 0;
    const auto found = state.combat_instances.find(handle);
    // An entry whose instance pointer is empty counts as not found.
    if (found == state.combat_instances.end() || !found->second) return 0;
    return draw_instance_runs(state.world, *found->second, "combat particles", matrix, hand_over);
}

}  // namespace tovik::play
