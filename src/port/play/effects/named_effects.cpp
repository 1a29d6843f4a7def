/*
 * Starts, moves, scales, fades and removes particle instances that live in the state's
 * combat_instances map, and collects their draws. A start answers an id, and the later calls find
 * the instance by it through named_effect, which throws for an id without one. combat_placements
 * keeps the last matrix under the same id for the draw to read, so both maps must be changed
 * together. Finishing an effect leaves its entry in place; only removal erases it.
 */
#include "named_effects.h"

#include <stdexcept>
#include <string>

#include "combat_particle_draw.h"
#include "particle_instance.h"

namespace tovik::play {

particle::EffectInstance& named_effect(PlayParticleState& state, std::uint64_t id) {
    const auto found = state.combat_instances.find(id);
    // An entry with an empty pointer counts as missing too, so the returned reference has an
    // object behind it. It holds only until that id is removed.
    if (found == state.combat_instances.end() || !found->second)
        throw std::out_of_range("invalid map<K, T> key");
    return *found->second;
}

std::uint64_t spawn_named_effect(PlayParticleState& state, const ParticleAssetLibrary& library,
                                 std::string_view name, const CombatMatrix& matrix, float scale) {
    NamedEffectCounts& counts = state.named_effects;
    const std::int32_t index = library.find(std::string(name));
    // An unknown name returns before an id is taken, so it leaves no gap in the numbering.
    if (index < 0) {
        ++counts.unknown;
        return 0;
    }
    const particle::QuadMatrix placement = matrix;
    particle::OwnedInstance instance = particle::start_owned_instance(state.world, index, scale, &placement);
    // Taken only after the start has returned; a start that throws therefore leaves the numbering
    // and both maps unchanged.
    const std::uint64_t id = counts.next++;
    // An id already in the map keeps its instance; the new one is freed.
    if (state.combat_instances.emplace(id, std::move(instance)).second)
        state.combat_placements[id] = placement;
    ++counts.started;
    return id;
}

void update_named_effect(PlayParticleState& state, std::uint64_t id, const CombatMatrix& matrix,
                         const CombatPoint* velocity, float dt) {
    // Looked up first so that an unknown id throws before the placement is stored; otherwise the
    // assignment below would create a placement without an instance.
    particle::EffectInstance& instance = named_effect(state, id);
    const particle::QuadMatrix placement = matrix;
    // A null velocity is passed on together with a false flag, so the two arguments agree.
    state.world.update_emitter(instance, &placement, velocity != nullptr, dt, velocity);
    state.combat_placements[id] = placement;
}

void scale_named_effect(PlayParticleState& state, std::uint64_t id, float x) {
    particle::EffectInstance& instance = named_effect(state, id);
    // Worked out from x and not from the current scale, so repeated calls do not build up. With x
    // = 2 and a spread of 0.25 the scale is 2.5; a spread of 0 gives x itself.
    instance.scale = x + x * instance.spread;
}

void set_named_effect_value(PlayParticleState& state, std::uint64_t id, float value) {
    named_effect(state, id).fade_level = value;
}

void finish_named_effect(PlayParticleState& state, std::uint64_t id) {
    // The instance stays in the map and is still visited by the draw until it is removed.
    named_effect(state, id).no_repeat = 1;
}

void remove_named_effect(PlayParticleState& state, std::uint64_t id) {
    // Called only for its exception: erasing an id that is not there does nothing, and the removal
    // would still be counted.
    named_effect(state, id);
    state.combat_instances.erase(id);
    state.combat_placements.erase(id);
    ++state.named_effects.removed;
}

void install_named_effects(CombatThrowConfig& throws, PlayParticleState& state,
                           const ParticleAssetLibrary& library) {
    // The callbacks copy these pointers and nothing of throws, so a copied config acts on the same
    // state.
    PlayParticleState* s = &state;
    const ParticleAssetLibrary* assets = &library;
    throws.emitter_create = [s, assets](std::string_view name, const CombatMatrix& matrix, float scale) {
        return spawn_named_effect(*s, *assets, name, matrix, scale);
    };
    throws.emitter_move = [s](std::uint64_t id, const CombatMatrix& matrix, const CombatPoint* velocity,
                              float dt) { update_named_effect(*s, id, matrix, velocity, dt); };
    throws.emitter_strength = [s](std::uint64_t id, float x) { scale_named_effect(*s, id, x); };
    throws.emitter_level = [s](std::uint64_t id, float value) { set_named_effect_value(*s, id, value); };
    throws.emitter_fade = [s](std::uint64_t id) { finish_named_effect(*s, id); };
    throws.emitter_release = [s](std::uint64_t id) { remove_named_effect(*s, id); };
}

void draw_named_effects(PlayParticleState& state, std::vector<particle::EffectDraw>& draws) {
    constexpr std::array<float, 16> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Stores the batches for a later draw instead of drawing them. It refers to the caller's list,
    // so it must not be kept beyond this call.
    const ParticleHandOver keep = [&draws](const std::string&, std::vector<particle::ParticleBatch> batches,
                                           const std::array<float, 16>& matrix) -> std::uint64_t {
        particle::EffectDraw draw;
        draw.batches = std::move(batches);
        // Unpacks the flat matrix row by row, the same layout draw_effect_components uses when it
        // flattens it again.
        for (std::size_t r = 0; r < 4; ++r)
            for (std::size_t c = 0; c < 4; ++c) draw.matrix[r][c] = matrix[r * 4 + c];
        draws.push_back(std::move(draw));
        return 0;
    };
    // Visits the whole combat map, so an instance put there by other means than a named start is
    // drawn as well.
    for (auto& [id, instance] : state.combat_instances) {
        if (!instance) continue;
        // The emitter's particles lie about its placement; a run with an
        // attach matrix of its own is drawn under that.
        const auto placed = state.combat_placements.find(id);
        // An instance without a stored placement is drawn under the identity, which leaves its
        // particles where their own coordinates put them.
        const std::array<float, 16> matrix = placed == state.combat_placements.end()
                                                     ? kIdentity
                                                     : flat_matrix(placed->second);
        draw_combat_particle(state, id, matrix, keep);
    }
}

void report_named_effects(const PlayParticleState& state, std::ostream& out) {
    const NamedEffectCounts& counts = state.named_effects;
    // The live number is the map's present size, not started minus removed, so it includes
    // instances that were not started by name.
    out << "Named effects (port-only) at the pass end: " << counts.started << " started, " << counts.unknown
        << " unknown names, " << counts.removed << " removed, " << state.combat_instances.size() << " live\n";
}

}  // namespace tovik::play
