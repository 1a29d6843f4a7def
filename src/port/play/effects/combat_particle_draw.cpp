#include "combat_particle_draw.h"

#include <stdexcept>

#include "play_particle_state.h"

namespace tovik::play {
namespace {

bool same_attach(const particle::ParticleBatch& a, const particle::ParticleBatch& b) {
    if ((a.has_attach_matrix != 0) != (b.has_attach_matrix != 0)) return false;
    if (a.has_attach_matrix == 0) return true;
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c)
            if (!(a.attach_matrix[r][c] == b.attach_matrix[r][c])) return false;
    return true;
}

std::array<float, 16> flat_matrix(const particle::QuadMatrix& m) {
    std::array<float, 16> out{};
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c) out[r * 4 + c] = m[r][c];
    return out;
}

}  // namespace

std::vector<AttachRun> split_attach_runs(std::vector<particle::ParticleBatch> batches) {
    std::vector<AttachRun> runs;
    for (particle::ParticleBatch& batch : batches) {
        if (runs.empty() || !same_attach(runs.back().batches.back(), batch)) {
            AttachRun run;
            if (batch.has_attach_matrix != 0) run.attach = batch.attach_matrix;
            runs.push_back(std::move(run));
        }
        runs.back().batches.push_back(std::move(batch));
    }
    return runs;
}

std::uint64_t draw_combat_particle(PlayParticleState& state, std::uint64_t handle,
                                   const std::array<float, 16>& matrix, const ParticleHandOver& hand_over) {
    if (handle == 0) return 0;
    const auto found = state.combat_instances.find(handle);
    if (found == state.combat_instances.end() || !found->second) return 0;
    std::vector<particle::ParticleBatch> batches;
    state.world.draw_effect(*found->second, 2, batches);
    std::uint64_t sprites = 0;
    for (AttachRun& run : split_attach_runs(std::move(batches))) {
        for (particle::ParticleBatch& batch : run.batches) batch.has_attach_matrix = 0;
        if (!hand_over) throw std::runtime_error("combat particles: no particle renderer to draw them");
        sprites += hand_over("combat particles", std::move(run.batches),
                             run.attach ? flat_matrix(*run.attach) : matrix);
    }
    return sprites;
}

}  // namespace tovik::play
