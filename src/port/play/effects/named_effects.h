#pragma once
// The particle effects the combat starts by name (a burning actor's flames
// and smoke): each named effect is an instance of the particle state's
// combat map under an id that counts from 1 in the order of successful
// starts; a name no loaded asset carries starts nothing, answers 0 and is
// counted. The throws move, scale, fade and remove them through the
// callbacks installed here. Game thread only.

#include <cstdint>
#include <ostream>
#include <string_view>
#include <vector>

#include "combat_throws.h"
#include "effect_service.h"
#include "particle_assets.h"
#include "play_particle_state.h"

namespace tovik::play {

// An id the combat map does not hold raises std::out_of_range "invalid
// map<K, T> key".
particle::EffectInstance& named_effect(PlayParticleState& state, std::uint64_t id);

// Starts the effect whose asset carries `name` (the library loads nothing
// here) at `matrix` with `scale`; 0 for an unknown name. An error of the
// start passes through and uses no id.
std::uint64_t spawn_named_effect(PlayParticleState& state, const ParticleAssetLibrary& library,
                                 std::string_view name, const CombatMatrix& matrix, float scale);
// The instance follows `matrix` for `dt` seconds, with the velocity when
// one is given.
void update_named_effect(PlayParticleState& state, std::uint64_t id, const CombatMatrix& matrix,
                         const CombatPoint* velocity, float dt);
// The scale becomes x + x times the instance's scale modifier.
void scale_named_effect(PlayParticleState& state, std::uint64_t id, float x);
// The value word that follows the scale modifier (the instance's fade level).
void set_named_effect_value(PlayParticleState& state, std::uint64_t id, float value);
// The instance stops emitting; what it emitted runs out.
void finish_named_effect(PlayParticleState& state, std::uint64_t id);
// Stops the instance and forgets its id.
void remove_named_effect(PlayParticleState& state, std::uint64_t id);

// The throws' effect callbacks over `state` and `library`, which must
// outlive them.
void install_named_effects(CombatThrowConfig& throws, PlayParticleState& state,
                           const ParticleAssetLibrary& library);

// Every live named effect's draw (pass 2), run by run of one attach matrix
// (the identity for a run without one), appended to `draws`.
void draw_named_effects(PlayParticleState& state, std::vector<particle::EffectDraw>& draws);

// "Named effects (port-only) at the pass end: S started, U unknown names,
// R removed, L live\n".
void report_named_effects(const PlayParticleState& state, std::ostream& out);

}  // namespace tovik::play
