/*
 * Hands the zone tracker's presence changes to the worlds that own the affected objects, and
 * builds the population's crates during combat set-up. The apply functions each walk a change list
 * in order and turn its present flag into an on or off call. On the crate side build_level_crates
 * drives the rest: records become descriptions, the session builds them while crate_owner answers
 * its owner questions, and the outcome is printed and reduced to the crates that a terrain zone
 * owns. Nothing is kept here between calls; the lasting state sits in the worlds passed in.
 */
#include "zone_presence.h"

#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

#include "combat_play.h"
#include "combat_throws.h"
#include "level_lights.h"
#include "ni_event_world.h"
#include "sound_objects.h"

namespace tovik::play {

void apply_to_crates(const ZonePresenceChanges& changes, CombatPlaySession* combat,
                     std::ostream& out) {
    if (combat == nullptr) return;
    for (const ZoneChange& change : changes) {
        const bool present = change.present != 0;
        // A false answer drops the change without a line, so the trace lists just the changes the
        // session accepted.
        if (!combat->set_crate_present(change.object, present)) continue;
        out << "Zone presence: crate " << change.object
            << (present ? " present (+2d set)" : " absent (+2d clear)") << "\n";
    }
}

void apply_to_throws(const ZonePresenceChanges& changes, CombatPlaySession* combat) {
    // Testing the session before using it lets a null session and a session without throws share
    // one early return.
    CombatThrows* throws = combat != nullptr ? combat->combat_throws() : nullptr;
    if (throws == nullptr) return;
    // Every ID goes to the throws with no membership test on this side. The flag is normalised, so
    // a present value of 5 would still be passed as 1.
    for (const ZoneChange& change : changes) throws->set_fire_object_on(change.object, change.present != 0 ? 1 : 0);
}

void apply_to_event_objects(const ZonePresenceChanges& changes, NiEventWorld& world,
                            std::ostream& out) {
    for (const ZoneChange& change : changes) {
        // The test has to precede set_present, so that an ID from another world neither reaches
        // the tree nor prints a line.
        if (!world.contains(change.object)) continue;
        const bool present = change.present != 0;
        world.set_present(change.object, present);
        out << "Zone presence: event object " << change.object
            << (present ? " present (tree +2d set)" : " absent (tree +2d clear)") << "\n";
    }
}

// The count is of changes, not of distinct lights: a light named twice is switched twice and adds
// 2, and a light already in the wanted state still adds 1.
std::size_t apply_to_lights(const ZonePresenceChanges& changes, LevelLights& lights) {
    std::size_t applied = 0;
    for (const ZoneChange& change : changes) {
        if (!has_light_object(lights, change.object)) continue;
        if (change.present != 0)
            switch_on(lights, change.object);
        else
            switch_off(lights, change.object);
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
        // Written before the state changes, so the autostart flag in the line is the one in force
        // before present or absent runs.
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
    // Kept apart from host because host can still be empty after the first generator; testing host
    // alone would repeat the question for each later one. A list that names no generator never
    // calls the provider.
    bool asked = false;
    std::optional<GeneratorNetHost> host;
    for (const ZoneChange& change : changes) {
        GeneratorState* generator = world.find(change.object);
        if (generator == nullptr) continue;
        if (!asked) {
            asked = true;
            // Without a provider host stays empty, which sends the whole list down the local
            // branches below.
            if (world.net_host) host = world.net_host();
        }
        // Matters for leaving only; both ways of entering ignore it.
        const bool forced = change.forced != 0;
        if (host) {
            if (change.present != 0)
                GeneratorWorld::enter_zone_network(*generator, *host);
            else
                GeneratorWorld::leave_zone_network_forced(*generator, *host, forced, despawn);
        } else if (change.present != 0) {
            GeneratorWorld::enter_zone(*generator);
        } else {
            GeneratorWorld::leave_zone(*generator, forced, despawn);
        }
    }
}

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
    // Point lights carry their key in two halves, so it is packed here: value_a 3 and value_b 5
    // give 0x30005, which is 196613.
    for (const auto& r : population.point_lights) ids.insert(r.value_a << 16 | r.value_b);
    return ids;
}

BackpackInvRecord crate_description(const PopulationCrate& crate) {
    BackpackInvRecord record;
    record.version = kPopulationVersion;
    // Splits the ID into its high and low 16 bits: 0x30005 becomes 3 and 5. crate_owner packs a
    // pair the opposite way.
    record.id_high = static_cast<std::int32_t>(crate.id >> 16);
    record.id_low = crate.id & 0xFFFFu;
    record.position = {crate.position.x, crate.position.y, crate.position.z};
    // The loop runs over the description's slots, so the crate's contents must hold at least that
    // many entries.
    for (std::size_t i = 0; i < record.items.size(); ++i) {
        const PopulationCrateEntry& entry = crate.contents[i];
        record.items[i] = {static_cast<std::int32_t>(entry.value_a),
                           static_cast<std::int32_t>(entry.value_b),
                           static_cast<std::int32_t>(entry.value_c), entry.value_d};
    }
    // The tail is positional: armour, its present flag, then the owner's group and number.
    // crate_zone_reference and build_level_crates read the last two by the same indices.
    record.armour = crate.tail[0];
    record.armour_present = static_cast<std::int32_t>(crate.tail[1]);
    record.collision = {crate.tail[2], crate.tail[3]};
    return record;
}

std::optional<std::uint32_t> crate_owner(const Population& population, std::int32_t group,
                                         std::uint32_t number) {
    // The cast lets one comparison cover both ends of the range: a group of -1 becomes 4294967295
    // and fails the test against 256.
    const auto unsigned_group = static_cast<std::uint32_t>(group);
    if (unsigned_group >= 256 || number >= 0x10000) return std::nullopt;
    // The limits above keep the halves from overlapping. Group 2 with number 7 gives 0x20007,
    // which is 131079.
    const std::uint32_t key = unsigned_group << 16 | number;
    for (const PopulationNamedId& piece : population.terrain_pieces)
        if (piece.id == key) return key;
    // Must follow the terrain search, because the set also contains terrain IDs and would
    // otherwise refuse a valid owner. The set is built afresh for each key that gets this far.
    if (population_object_ids(population).count(key) != 0)
        throw std::runtime_error("INV: a crate owner " + std::to_string(key) +
                                 " that is a population record but not a terrain zone (00173d60 "
                                 "on that object is not hosted)");
    return std::nullopt;
}

std::vector<std::uint64_t> construct_population_crates(CombatPlaySession& combat,
                                                       const Population& population) {
    std::vector<BackpackInvRecord> records;
    records.reserve(population.crates.size());
    for (const PopulationCrate& crate : population.crates) records.push_back(crate_description(crate));
    // The lookup holds the population by reference, so it must not be used after the population is
    // gone. The descriptions keep population order, which build_level_crates relies on.
    return combat.construct_crates(records, [&population](std::int32_t group, std::uint32_t number) {
        return crate_owner(population, group, number);
    });
}

// Applies the same limits as crate_owner, with 255 and 65535 as the highest accepted values, but
// does not look the pair up in the population.
std::optional<PopulationReference> crate_zone_reference(const PopulationCrate& crate) {
    // The collision pair (+48, +4c of the record) names the owner.
    if (crate.tail[2] >= 256 || crate.tail[3] >= 0x10000) return std::nullopt;
    return PopulationReference{crate.tail[2], crate.tail[3]};
}

std::vector<std::uint32_t> build_level_crates(CombatPlaySession& combat, const Population& population,
                                              std::ostream& out) {
    const std::vector<std::uint64_t> numbers = construct_population_crates(combat, population);
    std::vector<std::uint32_t> members;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        // Pairs the two lists by index, so the session's answer must follow the order of the
        // population's crates. A longer answer makes at() throw instead of reading past the end.
        const PopulationCrate& crate = population.crates.at(i);
        const CombatBackpack& record = combat.backpacks().at(numbers[i]);
        out << "Crate " << crate.id << " (INV: 00257f30, list 00257620) at (" << crate.position.x << ", "
            << crate.position.y << ", " << crate.position.z << "):";
        for (const BackpackAddedItem& item : record.added_items)
            out << " item " << item.weapon << " (" << item.loaded << "/" << item.reserve << ")";
        if (record.added_armour)
            out << " armor " << record.added_armour->first << "/" << record.added_armour->second;
        // Resolves the owner again for the report, so a pair that crate_owner refuses throws here
        // as well. A crate without an owner prints as 0 and is left out of the returned members.
        const std::optional<std::uint32_t> owner =
            crate_owner(population, static_cast<std::int32_t>(crate.tail[2]), crate.tail[3]);
        out << "; owner " << owner.value_or(0) << ", +2d "
            << static_cast<int>(backpack_field_u8(record.object, backpack_field::kShown)) << "; hotbox "
            << (record.box ? std::to_string(*record.box) : std::string("none"));
        if (owner) {  // only a terrain zone owns a crate
            out << "; zone member of terrain " << *owner << " (00173d60)";
            members.push_back(crate.id);
        }
        out << "\n";
    }
    out << "Crates: " << numbers.size() << " INV: records hosted\n";
    return members;
}

}  // namespace tovik::play
