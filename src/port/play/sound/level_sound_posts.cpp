/*
 * Turns projectile events, effect calls and pathed triggers into messages for the game sound
 * manager. Most helpers post a message that waits for the next sound pump, while the lift door
 * extra is delivered at once. Routing a pathed trigger plays that extra first, then queues the
 * sound objects the pathed object refers to for the caller to handle. The two functions that take
 * the manager by pointer accept null and then send it nothing.
 */
#include "level_sound_posts.h"

#include <ostream>
#include <stdexcept>

#include "game_sound_manager.h"

namespace tovik::play {
namespace {

// A kind-1 play request of the name on the owner, for the next sound pump.
void post_sound_on(GameSoundManager& manager, std::string_view name, std::uint32_t owner) {
    const GameSoundRequest request = manager.make_request(1, name, 0, 0);
    manager.post(manager.play_on_message(request, owner));
}

// Only records of kind 3 are searched. A reference holds the id in two halves, so the pair (2, 5)
// stands for 2 * 65536 + 5 = 131077.
bool is_lift_door_extra(const Population& population, std::uint32_t id) {
    for (const PopulationObject& record : population.objects) {
        if (record.kind != 3) continue;
        for (const PopulationReference& pair : record.references_a)
            if (pair.first * 65536u + pair.second == id) return true;
    }
    return false;
}

}  // namespace

void post_projectile_sounds(GameSoundManager& manager, const ProjectileOwners& owners,
                            const std::vector<ProjectileSoundEvent>& events) {
    for (const ProjectileSoundEvent& event : events) {
        // Other kinds are dropped before the owner is looked up, so a missing owner throws only
        // for kinds 4 and 11. Events earlier in the list have been posted by then.
        if (event.kind != 4 && event.kind != 11) continue;
        const auto owner = owners.find(event.projectile);
        if (owner == owners.end())
            throw std::runtime_error("0025ad80: projectile sound owner is not retained");
        post_sound_on(manager, event.sound, owner->second);
    }
}

void post_star_release_sound(GameSoundManager& manager, std::uint32_t object) {
    post_sound_on(manager, "G_THROWING_STAR", object);
}

bool post_effect_call_sound(GameSoundManager& manager, std::string_view text, std::uint32_t owner) {
    // The text is split at the first colon, so "fire_sound:A:B" gives the name "A:B". A true
    // result means the kind was recognised, not that a sound was heard.
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view kind = text.substr(0, colon);
    const std::string_view name = text.substr(colon + 1);
    if (kind == "fire_sound") {
        post_sound_on(manager, name, owner);
    } else if (kind == "fire_sound_stop" || kind == "stop_sound") {
        manager.post(manager.stop_message(manager.make_request(1, name, 0, 0), owner));
    } else {
        return false;
    }
    return true;
}

void play_lift_door_extra(GameSoundManager* manager, const Population& population,
                          std::uint32_t pathed, const char* caller, std::ostream& out) {
    if (!is_lift_door_extra(population, pathed)) return;
    out << "Pathed object " << pathed << " (" << caller
        << "): play 0020f990 +e4 'O_PASSENG_OPEN' (lift door extra) -> 004ffb50\n";
    // The line above is printed even without a manager, so the log shows the door event either
    // way.
    if (manager == nullptr) return;
    const GameSoundRequest request = manager->make_request(0, "O_PASSENG_OPEN", pathed, 0);
    manager->deliver(manager->play_on_message(request, pathed));
}

void route_pathed_trigger_event(GameSoundManager* manager, const PathedTriggerTargets& targets,
                                std::uint32_t pathed, std::vector<std::uint32_t>& trigger_queue,
                                std::ostream& out) {
    if (targets.population == nullptr || targets.references == nullptr)
        throw std::logic_error("Pathed trigger routing needs the population and the references");
    play_lift_door_extra(manager, *targets.population, pathed, "00219070", out);
    // A pathed object with no entry throws, while an entry with an empty list is accepted and
    // queues nothing.
    const auto entry = targets.references->find(pathed);
    if (entry == targets.references->end()) throw std::out_of_range("invalid map<K, T> key");
    for (const std::uint32_t reference : entry->second) {
        if (targets.sound_objects != nullptr && targets.sound_objects->contains(reference)) {
            trigger_queue.push_back(reference);
            out << "Pathed object " << pathed << " (00219070): GOBJTriggerEventMsg -> sound object "
                << reference << " (queued)\n";
            continue;
        }
        // A hosted object needs nothing from this function. If the hosted_object callback is
        // empty, each reference that is not a sound object reaches the throw below, with the
        // earlier ones already queued.
        if (targets.hosted_object && targets.hosted_object(reference)) continue;
        throw std::runtime_error("Pathed object " + std::to_string(pathed) +
                                 ": 00219194 reads the class (+49) of reference " +
                                 std::to_string(reference) +
                                 ", which the port does not establish (a null or unhosted record)");
    }
}

}  // namespace tovik::play
