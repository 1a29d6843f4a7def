#include "level_actor_sound_hooks.h"

#include <stdexcept>
#include <utility>

#include "actor_animation_receivers.h"
#include "actor_world.h"
#include "game_sound_manager.h"
#include "solo_actor_simulation.h"
#include "sound_descriptors.h"
#include "sound_trm_host.h"

namespace tovik::play {
namespace {

[[noreturn]] void actor_sound_hooks_fail(const std::string& message) {
    throw std::runtime_error(message);
}

GameSoundManager& hooked_manager(const ActorSoundHookServices& services) {
    if (services.events.manager == nullptr)
        actor_sound_hooks_fail("gameSound: the sound manager 004ffb50 is not hosted");
    return *services.events.manager;
}

// At once, or posted for the next pump.
void send(GameSoundManager& manager, const GameSoundMessage& message, bool immediate) {
    if (immediate) {
        manager.deliver(message);
    } else {
        manager.post(message);
    }
}

// The request's word is its bank; a hit or death sound names its static
// descriptor instead, whose bank it plays in (an unknown one is refused by
// the descriptor lookup rather than dropped by the manager).
std::int32_t animation_sound_bank(std::uint32_t word) {
    if (word < GameSoundManager::kKindCount) return static_cast<std::int32_t>(word);
    return static_cast<std::int32_t>(find_static_sound_descriptor(word).kind);
}

// The record's name: its bytes up to the first zero, all 16 without one (the
// manager refuses a name that long).
std::string animation_sound_name(const ActorAnimationSoundRequest& request) {
    std::string name;
    for (const std::uint8_t byte : request.record) {
        if (byte == 0) break;
        name.push_back(static_cast<char>(byte));
    }
    return name;
}

}  // namespace

ActorSoundHooks actor_sound_hooks(const std::shared_ptr<ActorSoundHookServices>& services,
                                  std::uint64_t actor, std::uint32_t object) {
    ActorSoundHooks hooks;
    hooks.play_animation_sound = [services, object](const ActorAnimationSoundRequest& request,
                                                    bool immediate) {
        GameSoundManager& manager = hooked_manager(*services);
        const GameSoundRequest sound = manager.make_request(
            animation_sound_bank(request.word), animation_sound_name(request), 0, 0);
        const GameSoundMessage message = request.kind == 1
                                             ? manager.stop_message(sound, object)
                                             : manager.play_on_message(sound, object);
        send(manager, message, immediate);
    };
    hooks.play_sound_at = [services](std::int32_t sound, std::string name,
                                     std::array<float, 4> position, bool immediate) {
        GameSoundManager& manager = hooked_manager(*services);
        const GameSoundMessage message =
            manager.play_at_message(manager.make_request(sound, name, 0, 0), position);
        send(manager, message, immediate);
    };
    hooks.schedule_actor_event = [services, actor](std::int32_t delay, std::function<void()> step) {
        if (services->host == nullptr)
            actor_sound_hooks_fail("gameSound: the sound manager 004ffb50 is not hosted");
        ActorWorld* actors = services->actors;
        services->host->script_callback_list(delay, [actors, actor, step = std::move(step)] {
            if (actors->deleted(actor))
                actor_sound_hooks_fail(
                    "Actor timed event 004da870 fired after its actor was deleted (001b95c0 "
                    "reads the freed +c)");
            step();
        });
    };
    return hooks;
}

void install_actor_sound_hooks(const std::shared_ptr<ActorSoundHookServices>& services,
                               std::uint64_t actor, std::uint32_t object) {
    ActorSoundHooks hooks = actor_sound_hooks(services, actor, object);
    SoloActorSimulation& simulation = services->actors->actor(actor);
    simulation.set_sound_receiver(std::move(hooks.play_animation_sound));
    simulation.set_effect_host(std::move(hooks.play_sound_at));
    simulation.set_timer_host(std::move(hooks.schedule_actor_event));
}

void install_actor_hooks(const std::shared_ptr<ActorSoundHookServices>& services,
                         std::uint64_t actor, std::uint32_t object) {
    install_actor_sound_hooks(services, actor, object);
    // The callbacks hold the whole services through their events member.
    install_actor_event_callbacks(services->actors->actor(actor),
                                  std::shared_ptr<ActorEventServices>(services, &services->events));
}

}  // namespace tovik::play
