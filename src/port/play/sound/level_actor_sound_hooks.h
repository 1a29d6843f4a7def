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
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "actor_event_callbacks.h"
#include "sound_descriptors.h"

namespace tovik {
struct ActorAnimationSoundRequest;
class ActorWorld;
class SoundTrmHost;
}  // namespace tovik

namespace tovik::play {

// Who says an actor's voice line: the speaker record its name is made of,
// or, for a remote human, the console (its client) whose own line it is.
struct VoiceLineSpeakerAnswer {
    std::optional<std::uint16_t> remote_client;
    VoiceLineSpeaker speaker;
};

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
    // The speaker of the actor's voice line, asked at each line; empty: the
    // all-zero record of a level without a network game.
    std::function<VoiceLineSpeakerAnswer(std::uint64_t actor, std::uint32_t object)> voice_speaker;
    // The level's voice-line number, the first number of its voice lines'
    // names; 0 or below (no mission scripts) names none.
    std::function<std::int32_t()> voice_set;
    // Where a voice line that plays, or is another console's to say, is told.
    std::ostream* log = nullptr;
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
    // A voice line of the actor (its death cry, a friendly kill's remark):
    // named by the level's voice-line number, the line and the speaker, and
    // played at once.
    std::function<void(std::int32_t line)> play_voice_line;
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
