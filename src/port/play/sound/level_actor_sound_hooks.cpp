/*
 * Builds the callbacks through which one actor makes its sounds, timed events and voice lines, and
 * installs them on its simulation. Each callback shares ownership of the services and looks up the
 * manager, host or function it needs when it is called, so a sound layer that has since emptied
 * them is met by an exception or a default, not a stale pointer. Positioned sounds and voice lines
 * become manager messages, delivered at once or posted; timed events go through the host's
 * callback list.
 */
#include "level_actor_sound_hooks.h"

#include <ostream>
#include <stdexcept>
#include <utility>

#include "actor_world.h"
#include "game_sound_manager.h"
#include "solo_actor_simulation.h"
#include "sound_trm_host.h"

namespace tovik::play {
namespace {

// Being noreturn, it ends the calling hook, so the code after each null test can use the pointer.
[[noreturn]] void actor_sound_hooks_fail(const std::string& message) {
    throw std::runtime_error(message);
}

}  // namespace

ActorSoundHooks actor_sound_hooks(const std::shared_ptr<ActorSoundHookServices>& services,
                                  std::uint64_t actor, std::uint32_t object) {
    ActorSoundHooks hooks;
    hooks.play_animation_sound = [services, object](const ActorAnimationSoundRequest& request,
                                                    bool immediate) {
        // Tested by hand because calling an empty std::function would throw bad_function_call,
        // which says nothing about the missing manager.
        if (!services->animation_sound)
            actor_sound_hooks_fail("gameSound: the sound manager 004ffb50 is not hosted");
        services->animation_sound(object, request, immediate);
    };
    hooks.play_sound_at = [services](std::int32_t sound, std::string name,
                                     std::array<float, 4> position, bool immediate) {
        GameSoundManager* manager = services->events.manager;
        if (manager == nullptr)
            actor_sound_hooks_fail("gameSound: the sound manager 004ffb50 is not hosted");
        // The message is complete before the route is chosen, so immediate changes when the sound
        // is handled and not what is played.
        const GameSoundMessage message =
            manager->play_at_message(manager->make_request(sound, name, 0, 0), position);
        if (immediate) {
            manager->deliver(message);
        } else {
            manager->post(message);
        }
    };
    hooks.schedule_actor_event = [services, actor](std::int32_t delay, std::function<void()> step) {
        if (services->host == nullptr)
            actor_sound_hooks_fail("gameSound: the sound manager 004ffb50 is not hosted");
        ActorWorld* actors = services->actors;
        // The callback keeps the actor's key and not a reference, since the actor may be deleted
        // during the delay. The deletion test has to run before the step, which would otherwise
        // act on a deleted actor.
        services->host->script_callback_list(delay, [actors, actor, step = std::move(step)] {
            if (actors->deleted(actor))
                actor_sound_hooks_fail(
                    "Actor timed event 004da870 fired after its actor was deleted (001b95c0 "
                    "reads the freed +c)");
            step();
        });
    };
    hooks.play_voice_line = [services, actor, object](std::int32_t line) {
        GameSoundManager* manager = services->events.manager;
        if (manager == nullptr)
            actor_sound_hooks_fail("gameSound: the sound manager 004ffb50 is not hosted");
        // Without a voice_speaker function the default answer has no remote client, so the line is
        // treated as this console's own.
        const VoiceLineSpeakerAnswer who =
            services->voice_speaker ? services->voice_speaker(actor, object)
                                    : VoiceLineSpeakerAnswer{};
        // Decided before any name is built: a remote player's line is logged and dropped here as a
        // normal outcome, without an exception.
        if (who.remote_client) {
            // A remote human's lines are said by its own console; a friendly
            // kill it made here must not end the level.
            if (services->log != nullptr)
                *services->log << "Sound: voice line " << line << " of remote player "
                               << *who.remote_client << " left to its own console (0018c770)\n";
            return;
        }
        // No voice_set function gives 0, which names no line, so the call ends in the log entry
        // below and plays nothing.
        const std::int32_t set = services->voice_set ? services->voice_set() : 0;
        const std::optional<std::string> name = voice_line_name_with_speaker(set, line, who.speaker);
        if (!name) {
            if (services->log != nullptr)
                *services->log << "Sound: voice line " << line << " of object " << object
                               << " names nothing (voice-line number " << set << ")\n";
            return;
        }
        if (services->log != nullptr)
            *services->log << "Sound: voice line " << *name << " of object " << object
                           << " (0018c770)\n";
        // Delivered directly; voice lines have no posted route.
        manager->deliver(voice_line_message(*manager, *name));
    };
    return hooks;
}

void install_actor_sound_hooks(const std::shared_ptr<ActorSoundHookServices>& services,
                               std::uint64_t actor, std::uint32_t object) {
    ActorSoundHooks hooks = actor_sound_hooks(services, actor, object);
    // The installers use services->actors without a null test, so the services must be filled and
    // the actor present at this point.
    SoloActorSimulation& simulation = services->actors->actor(actor);
    // Each hook is a separate function object with its own share of the services, so moving one
    // out leaves the others whole and the local struct can go.
    simulation.set_sound_receiver(std::move(hooks.play_animation_sound));
    simulation.set_effect_host(std::move(hooks.play_sound_at));
    simulation.set_timer_host(std::move(hooks.schedule_actor_event));
    simulation.set_voice_host(std::move(hooks.play_voice_line));
}

void install_actor_hooks(const std::shared_ptr<ActorSoundHookServices>& services,
                         std::uint64_t actor, std::uint32_t object) {
    install_actor_sound_hooks(services, actor, object);
    // The callbacks hold the whole services through their events member.
    install_actor_event_callbacks(services->actors->actor(actor),
                                  std::shared_ptr<ActorEventServices>(services, &services->events));
    // Its steps sound through the hooks just installed: a character whose
    // model walks in steps takes footsteps.
    services->actors->actor(actor).add_footstep_component();
}

}  // namespace tovik::play
