/*
 * Keeps one particle instance per bullet trail in a table keyed by handle, and wires the combat
 * world's tracer callbacks to it. Spawning adds an instance and gives out its handle; the other
 * trail operations find the instance through that handle. A stopped trail stays in the table until
 * it is removed, so its live count can still be polled.
 */
#include "tracer_effects.h"

#include <stdexcept>

#include "particle_instance.h"

namespace tovik::play {

particle::EffectInstance& tracer_instance(PlayParticleState& state, std::uint64_t handle) {
    const auto found = state.tracer_instances.instances.find(handle);
    // An entry that holds no instance counts as an unknown handle.
    if (found == state.tracer_instances.instances.end() || !found->second)
        throw std::out_of_range("invalid map<K, T> key");
    return *found->second;
}

std::uint64_t spawn_tracer_effect(PlayParticleState& state, std::int32_t effect,
                                  const CombatMatrix& frame, float scale) {
    const particle::QuadMatrix matrix = frame;
    particle::OwnedInstance instance =
        particle::start_owned_instance(state.world, effect, scale, &matrix);
    ParticleInstanceTable& table = state.tracer_instances;
    // The handle is taken only once the instance exists; taken earlier, it would be used up when
    // the start throws.
    const std::uint64_t handle = table.next++;
    // A handle already in the table keeps its instance; the new one is freed.
    if (table.instances.emplace(handle, std::move(instance)).second) ++table.started;
    return handle;
}

void scale_tracer_effect(PlayParticleState& state, std::uint64_t handle, float x) {
    particle::EffectInstance& instance = tracer_instance(state, handle);
    // Computed from x rather than from the present scale, so repeated calls don't compound: x 2
    // with a spread of 0.25 gives 2.5 each time.
    instance.scale = x + x * instance.spread;
}

void update_tracer_effect(PlayParticleState& state, std::uint64_t handle, const CombatMatrix& frame,
                          float dt) {
    particle::EffectInstance& instance = tracer_instance(state, handle);
    const particle::QuadMatrix matrix = frame;
    state.world.update_emitter(instance, &matrix, false, dt, nullptr);
}

void finish_tracer_effect(PlayParticleState& state, std::uint64_t handle) {
    // Sets only a flag; the instance keeps its handle and still needs updating and removal.
    tracer_instance(state, handle).no_repeat = 1;
}

bool tracer_effect_alive(PlayParticleState& state, std::uint64_t handle) {
    return tracer_instance(state, handle).live_count != 0;
}

void remove_tracer_effect(PlayParticleState& state, std::uint64_t handle) {
    // Called for its exception: erasing an unknown handle would do nothing, and the removed count
    // would still go up.
    tracer_instance(state, handle);
    // Freeing the owned instance stops it and gives its world resources back.
    state.tracer_instances.instances.erase(handle);
    ++state.tracer_instances.removed;
}

void install_tracer_effects(CombatEffectServices& services, PlayParticleState& state,
                            ScriptContext* script) {
    // The callbacks copy this pointer, so they all work on the caller's one state object.
    PlayParticleState* s = &state;
    services.tracer_create = [s](std::int32_t style, const CombatMatrix& frame, float scale) {
        return spawn_tracer_effect(*s, style, frame, scale);
    };
    services.tracer_width = [s](std::uint64_t tracer, float width) {
        scale_tracer_effect(*s, tracer, width);
    };
    services.tracer_move = [s](std::uint64_t tracer, const CombatMatrix& frame, float elapsed) {
        update_tracer_effect(*s, tracer, frame, elapsed);
    };
    services.tracer_stop = [s](std::uint64_t tracer) { finish_tracer_effect(*s, tracer); };
    services.tracer_visible = [s](std::uint64_t tracer) { return tracer_effect_alive(*s, tracer); };
    services.tracer_destroy = [s](std::uint64_t tracer) { remove_tracer_effect(*s, tracer); };
    // The limits are asked for at each call, not once at installation, so the script context has
    // to outlive the services too.
    if (script != nullptr)
        services.tracer_scale = [script] { return tracer_scale_limits(*script); };
}

// Reads the counters without resetting them, so they are totals since the table was set up.
void report_tracer_effects(const PlayParticleState& state, std::ostream& out) {
    const ParticleInstanceTable& table = state.tracer_instances;
    out << "Tracer trails (port-only) at the pass end: " << table.started << " started, "
        << table.removed << " removed, " << table.instances.size() << " live\n";
}

}  // namespace tovik::play
