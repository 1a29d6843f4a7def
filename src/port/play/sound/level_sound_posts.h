#pragma once
// The frame's small bridges into the game sound manager: the sounds of
// bouncing projectiles, a released throwing star and animation requests are
// posted for the next sound pump; a pathed object's trigger plays a lift
// door's opening sound at once and queues the triggers of the sound objects
// it references.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "population.h"

namespace tovik {
class GameSoundManager;
}

namespace tovik::play {

// A sound event of the combat frame.
struct ProjectileSoundEvent {
    std::uint32_t projectile = 0;
    std::int32_t kind = 0;  // 4 a bounce; 4 and 11 sound
    std::string sound;
};

// Projectile ID to the object handle of the one who launched it.
using ProjectileOwners = std::map<std::uint32_t, std::uint32_t>;

void post_projectile_sounds(GameSoundManager& manager, const ProjectileOwners& owners,
                            const std::vector<ProjectileSoundEvent>& events);
void post_star_release_sound(GameSoundManager& manager, std::uint32_t object);
// A sound request of the throws' effect calls on the actor `owner`:
// "fire_sound:NAME" starts the named sound (a burning actor's fire),
// "fire_sound_stop:NAME" and "stop_sound:NAME" stop it; whether the text was
// one (the other effect calls ask for no sound).
bool post_effect_call_sound(GameSoundManager& manager, std::string_view text, std::uint32_t owner);

// When `pathed` is a door extra of a lift record (a link of a kind-3 GOB),
// prints the door line and, with a manager, plays "O_PASSENG_OPEN" on it at
// once.
void play_lift_door_extra(GameSoundManager* manager, const Population& population,
                          std::uint32_t pathed, const char* caller, std::ostream& out);

// What a pathed object's trigger reaches.
struct PathedTriggerTargets {
    const Population* population = nullptr;  // its lift records
    const std::set<std::uint32_t>* sound_objects = nullptr;  // may be null
    // By pathed object ID: the IDs it references, in order.
    const std::map<std::uint32_t, std::vector<std::uint32_t>>* references = nullptr;
    // Whether an ID is an object of the hosted world-object lists.
    std::function<bool(std::uint32_t)> hosted_object;
};

// GOBJTriggerEventMsg of a pathed object (00219070).
void route_pathed_trigger_event(GameSoundManager* manager, const PathedTriggerTargets& targets,
                                std::uint32_t pathed, std::vector<std::uint32_t>& trigger_queue,
                                std::ostream& out);

}  // namespace tovik::play
