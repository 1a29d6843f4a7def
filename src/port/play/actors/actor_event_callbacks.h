#pragma once
// The two event callbacks every actor of the level gets, whether it stood in
// the level at setup or a generator made it later: a positioned sound its
// footfall posts for the next sound pump, and a surface effect it spawns in
// the particle world.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "animation_float.h"
#include "effect_service.h"
#include "particle_world.h"

namespace tovik {
class GameSoundManager;
class MaterialPropertyTable;
class SoloActorSimulation;
}  // namespace tovik

namespace tovik::play {

// The session's services the callbacks reach, read at each call: the sound
// manager and the particle effect service come later in the level setup
// than the actors (and may not come at all).
struct ActorEventServices {
    std::shared_ptr<const MaterialPropertyTable> materials;
    GameSoundManager* manager = nullptr;
    EffectService* effects = nullptr;
    particle::ParticleWorld* particles = nullptr;
    const EffectTable* effect_table = nullptr;
    std::uint64_t spawned_components = 0;
};

struct ActorEventCallbacks {
    std::function<void(std::uint32_t sound, const std::string& name,
                       const std::array<float, 4>& position)>
        post_sound_at;
    // The number of effect components it created.
    std::function<std::uint8_t(std::int32_t effect, const Matrix16& matrix)> spawn_actor_effect;
};

// Over `services`, which must outlive the callbacks.
ActorEventCallbacks actor_event_callbacks(ActorEventServices& services);

// Gives the actor the callbacks, as its footfall's sound and surface effect;
// they hold the services, so an actor that outlives the session's sound
// layer never calls into what it left behind.
void install_actor_event_callbacks(SoloActorSimulation& actor,
                                   std::shared_ptr<ActorEventServices> services);

}  // namespace tovik::play
