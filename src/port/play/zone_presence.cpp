/*
 * Switches crates, event objects, lights, sound objects and generators as the zones around the
 * player change, and gathers the IDs used by population records. Each apply function takes a
 * change list, looks every ID up in one world and skips it when that world has no such object.
 * Entries are handled strictly in list order, so when an object appears twice the later entry has
 * the last word. Generators alone have two paths, network and local, and the choice is made once
 * per list.
 */
#include "zone_presence.h"

#include <optional>
#include <ostream>

#include "combat_play.h"
#include "level_lights.h"
#include "ni_event_world.h"
#include "sound_objects.h"

namespace tovik::play {

void apply_to_crates(const ZonePresenceChanges& changes, CombatPlaySession* combat,
                     std::ostream& out) {
    if (combat == nullptr) return;
    for (const ZoneChange& change : changes) {
        const bool present = change.present != 0;
        // The call both makes the change and tells whether it applied, so no separate lookup is
        // needed before printing.
        if (!combat->set_crate_present(change.object, present)) continue;
        out << "Zone presence: crate " << change.object
            << (present ? " present (+2d set)" : " absent (+2d clear)") << "\n";
    }
}

void apply_to_event_objects(const ZonePresenceChanges& changes, NiEventWorld& world,
                            std::ostream& out) {
    for (const ZoneChange& change : changes) {
        if (!world.contains(change.object)) continue;
        const bool present = change.present != 0;
        // One call covers the whole tree, so the line names the object from the change and not its
        // parts.
        world.set_present(change.object, present);
        out << "Zone presence: event object " << change.object
            << (present ? " present (tree +2d set)" : " absent (tree +2d clear)") << "\n";
    }
}

std::size_t apply_to_lights(const ZonePresenceChanges& changes, LevelLights& lights) {
    std::size_t applied = 0;
    for (const ZoneChange& change : changes) {
        if (!has_light_object(lights, change.object)) continue;
        if (change.present != 0)
            switch_on(lights, change.object);
        else
            switch_off(lights, change.object);
        // Reached only for IDs that name a light. Three changes of which one is unknown give 2.
        ++applied;
    }
    return applied;
}

void apply_to_sound_objects(const ZonePresenceChanges& changes, SoundGOBJ* world,
                            std::ostream& out) {
    if (world == nullptr) return;
    for (const ZoneChange& change : changes) {
        if (!world->contains(change.object)) continue;
        const bool present = change.present != 0;
        // The label and the autostart flag are read while the object is still in its old state;
        // the start or stop follows the line.
        out << "Zone presence: sound object " << change.object << " "
            << world->record(change.object).label
            << (present ? " present (00212bb0" : " absent (00212ae0")
            << (world->state(change.object).autostart ? ", autostart)" : ", not autostart)")
            << "\n";
        if (present)
            world->present(change.object);
        else
            world->absent(change.object);
    }
}

void apply_generator_zone_requests(const ZonePresenceChanges& changes, GeneratorWorld& world,
                                   const GeneratorWorld::Despawn& despawn) {
    // Records that the provider question has been settled, even when it left host empty, so it is
    // not raised again within this list.
    bool asked = false;
    std::optional<GeneratorNetHost> host;
    for (const ZoneChange& change : changes) {
        GeneratorState* generator = world.find(change.object);
        if (generator == nullptr) continue;
        if (!asked) {
            asked = true;
            if (world.net_host) host = world.net_host();
        }
        const bool forced = change.forced != 0;
        // With a host, both directions use the network calls, and despawn is not passed on; it
        // serves the local leave alone.
        if (host) {
            if (change.present != 0)
                GeneratorWorld::enter_zone_network(*generator, *host);
            else
                GeneratorWorld::leave_zone_network_forced(*generator, *host, forced);
        } else if (change.present != 0) {
            GeneratorWorld::enter_zone(*generator);
        } else {
            GeneratorWorld::leave_zone(*generator, forced, despawn);
        }
    }
}

// Being a set, the result holds an ID shared by several records once, and it tells that a key is
// in use but not by which kind of record.
std::set<std::uint32_t> population_object_ids(const Population& population) {
    std::set<std::uint32_t> ids;
    for (const auto& r : population.terrain_zones) ids.insert(r.terrain_id);
    for (const auto& r : population.nodes) ids.insert(r.id);
    for (const auto& r : population.objects) ids.insert(r.id);
    for (const auto& r : population.npcs) ids.insert(r.id);
    for (const auto& r : population.players) ids.insert(r.id);
    for (const auto& r : population.generators) ids.insert(r.id);
    for (const auto& r : population.hotboxes) ids.insert(r.id);
    for (const auto& r : population.crates) ids.insert(r.id);
    for (const auto& r : population.fire_zones) ids.insert(r.id);
    for (const auto& r : population.event_lights) ids.insert(r.id);
    for (const auto& r : population.event_objects) ids.insert(r.id);
    // The only key that is assembled: value_a fills the bits from 16 up and value_b the low ones,
    // so 1 and 2 give 65538.
    for (const auto& r : population.point_lights) ids.insert(r.value_a << 16 | r.value_b);
    return ids;
}

}  // namespace tovik::play
