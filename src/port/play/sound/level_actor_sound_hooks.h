#pragma once
// The per-actor sound hooks of a level: every actor, whether it stood in the
// level at setup or a generator made it later, gets the same hooks from the
// same two installers: its animation sounds (landings, steps, ladders,
// grunts), its positioned sounds and its timed events through the level's
// sound host and manager, and its footfall sound and surface effect (the
// actor event callbacks).

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "actor_event_callbacks.h"

namespace tovik {
struct ActorAnimationSoundRequest;
class ActorWorld;
class SoundTrmHost;
}  // namespace tovik

namespace tovik::play {

// What the hooks reach, read at each call; the sound layer fills it and
// empties it when it goes, and the hooks hold it, so none of them outlives
// what it points to.
struct ActorSoundHookServices {
    ActorWorld* actors = nullptr;
    SoundTrmHost* host = nullptr;
    // An animation's sound as the level's sound requests play it, owned by
    // the object; empty once the layer went.
    std::function<void(std::uint32_t object, const ActorAnimationSoundRequest& request,
                       bool immediate)>
        animation_sound;
    ActorEventServices events;  // `events.manager` is the level's manager
};

struct ActorSoundHooks {
    // A sound the actor's animation or landing asks for, owned by the
    // actor's object: a kind-1 request stops the named sound, any other
    // plays it on the object; delivered at once, or posted for the next
    // pump.
    std::function<void(const ActorAnimationSoundRequest& request, bool immediate)>
        play_animation_sound;
    // A sound of the actor at a position: delivered at once, or posted for
    // the next pump.
    std::function<void(std::int32_t sound, std::string name, std::array<float, 4> position,
                       bool immediate)>
        play_sound_at;
    // A timed event of the actor, through the sound host's script callback
    // list; refused when it fires after its actor was deleted.
    std::function<void(std::int32_t delay, std::function<void()> step)> schedule_actor_event;
};

// For the actor and its object key (the owner of its animation sounds).
ActorSoundHooks actor_sound_hooks(const std::shared_ptr<ActorSoundHookServices>& services,
                                  std::uint64_t actor, std::uint32_t object);

// Gives the actor its sound hooks.
void install_actor_sound_hooks(const std::shared_ptr<ActorSoundHookServices>& services,
                               std::uint64_t actor, std::uint32_t object);

// Both installers, as every actor of the level gets them.
void install_actor_hooks(const std::shared_ptr<ActorSoundHookServices>& services,
                         std::uint64_t actor, std::uint32_t object);

}  // namespace tovik::play
