#pragma once
// The tracer trails of the level's bullets: a weapon whose record names a
// bullet particle effect leaves that effect behind each of its rounds. The
// combat world spawns, moves, widens, stops and removes a trail through its
// effect services 3 to 9; here they run over the particle state's tracer
// instances, one instance per trail under handles that are never reused in
// the level. Game thread only.

#include <cstdint>
#include <ostream>

#include "bullet_records.h"
#include "combat_world.h"
#include "play_particle_state.h"

namespace tovik {
class ScriptContext;
}

namespace tovik::play {

// A trail handle the table does not hold raises std::out_of_range "invalid
// map<K, T> key".
particle::EffectInstance& tracer_instance(PlayParticleState& state, std::uint64_t handle);

// Starts a trail of effect `effect` at `frame` with `scale` and answers its
// handle; the particle world's errors pass through and use no handle.
std::uint64_t spawn_tracer_effect(PlayParticleState& state, std::int32_t effect,
                                  const CombatMatrix& frame, float scale);
// The instance's scale becomes x + x times its scale modifier.
void scale_tracer_effect(PlayParticleState& state, std::uint64_t handle, float x);
// The trail's emitters follow `frame` for `dt` seconds (no wind velocity).
void update_tracer_effect(PlayParticleState& state, std::uint64_t handle, const CombatMatrix& frame,
                          float dt);
// The trail stops emitting; what it emitted runs out.
void finish_tracer_effect(PlayParticleState& state, std::uint64_t handle);
// Whether anything of the trail is still alive.
bool tracer_effect_alive(PlayParticleState& state, std::uint64_t handle);
// Stops the trail and forgets its handle.
void remove_tracer_effect(PlayParticleState& state, std::uint64_t handle);

// Fills the combat world's tracer services (3 to 9) over `state`, which
// must outlive them. The scale of a widening trail reads the mission
// script's "game::MinFTScale", "game::MaxFTScale" and "game::FTPower"
// through `script`; without one that service stays empty and the bullets
// take their default scale.
void install_tracer_effects(CombatEffectServices& services, PlayParticleState& state,
                            ScriptContext* script);

// "Tracer trails (port-only) at the pass end: S started, R removed, L live\n".
void report_tracer_effects(const PlayParticleState& state, std::ostream& out);

}  // namespace tovik::play
