/*
 * Turns an actor's footfall into a posted sound or a particle effect by way of one services
 * object. The first function builds two callbacks that refer to that object; the second wraps them
 * in the signatures the actor takes and adds shared ownership before handing them over.
 */
#include "actor_event_callbacks.h"

#include <stdexcept>

#include "game_sound_manager.h"
#include "solo_actor_simulation.h"

namespace tovik::play {

ActorEventCallbacks actor_event_callbacks(ActorEventServices& services) {
    ActorEventCallbacks callbacks;
    callbacks.post_sound_at = [&services](std::uint32_t sound, const std::string& name,
                                          const std::array<float, 4>& position) {
        // Read at each call, so a manager set later is picked up; until then sounds are dropped
        // silently, whereas an effect without its service throws.
        GameSoundManager* manager = services.manager;
        if (manager == nullptr) return;
        const GameSoundRequest request =
            manager->make_request(static_cast<std::int32_t>(sound), name, 0, 0);
        manager->post(manager->play_at_message(request, position));
    };
    callbacks.spawn_actor_effect = [&services](std::int32_t effect,
                                               const Matrix16& matrix) -> std::uint8_t {
        if (services.effects == nullptr || services.effect_table == nullptr)
            throw std::runtime_error("00232460: the effect service is not hosted");
        particle::QuadMatrix rows{};
        // The flat matrix is cut into rows of four: index 6 lands in rows[1][2].
        for (std::size_t i = 0; i < 16; ++i) rows[i / 4][i % 4] = matrix[i];
        const std::uint8_t created =
            spawn_effect(*services.effects, services.particles, effect, rows) ? 1 : 0;
        services.spawned_components += created;
        return created;
    };
    return callbacks;
}

void install_actor_event_callbacks(SoloActorSimulation& actor,
                                   std::shared_ptr<ActorEventServices> services) {
    if (!services) throw std::invalid_argument("Actor event callbacks: no services to install");
    ActorEventCallbacks callbacks = actor_event_callbacks(*services);
    SoloActorSurfaceServices surface;
    // Read once, at installation, unlike the manager and the effect service, so it must be set by
    // then.
    surface.materials = services->materials;
    // The inner callback holds a bare reference to the services; the pointer captured beside it
    // keeps them alive for as long as the actor can call it.
    surface.footstep_sound = [services, sound = std::move(callbacks.post_sound_at)](
                                 std::int32_t id, const std::string& name, const Float4& point) {
        sound(static_cast<std::uint32_t>(id), name, point);
    };
    surface.surface_effect = [services, effect = std::move(callbacks.spawn_actor_effect)](
                                 std::int32_t id, const Matrix16& frame) { effect(id, frame); };
    actor.set_surface_services(std::move(surface));
}

}  // namespace tovik::play
