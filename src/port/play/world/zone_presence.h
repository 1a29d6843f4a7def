#pragma once
// What the zone tracker's presence changes do to the world objects that live
// in terrain zones: event objects, sound objects and generators appear and
// disappear with the zones around the player. Each operation walks the list
// in order and skips the IDs its world does not know.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <set>
#include <vector>

#include "combat_backpacks.h"
#include "generator_world.h"
#include "population.h"
#include "zone_tracker.h"

namespace tovik {
class CombatPlaySession;
class NiEventWorld;
class SoundGOBJ;
struct LevelLights;
}  // namespace tovik

namespace tovik::play {

// Crates appear and disappear (+2d) with a line each; a change that names
// no live crate prints nothing; null: nothing happens.
void apply_to_crates(const ZonePresenceChanges& changes, CombatPlaySession* combat,
                     std::ostream& out);

// The throws' authored fires (the level's fire zones) burn only while
// present: each change that names one switches it on or off (the zone
// report says so); null, or a session without throws: nothing happens.
void apply_to_throws(const ZonePresenceChanges& changes, CombatPlaySession* combat);

// Event objects (the whole tree under the object's root) become present or
// absent, each with a line.
void apply_to_event_objects(const ZonePresenceChanges& changes, NiEventWorld& world,
                            std::ostream& out);

// The level's light objects switch on or off; answers how many changes
// named a light.
std::size_t apply_to_lights(const ZonePresenceChanges& changes, LevelLights& lights);

// Sound objects start (00212bb0) or stop (00212ae0) with a line that names
// them and whether they start on their own; null: nothing happens.
void apply_to_sound_objects(const ZonePresenceChanges& changes, SoundGOBJ* world,
                            std::ostream& out);

// Generators enter or leave their zones. In a network game (the world has a
// host provider) the provider is asked once, at the first generator of the
// list, and its host record serves the whole list; otherwise a forced leave
// despawns through `despawn`, which may be empty when no despawn is hosted.
void apply_generator_zone_requests(const ZonePresenceChanges& changes, GeneratorWorld& world,
                                   const GeneratorWorld::Despawn& despawn);

// The IDs the population's records carry (TER, NOD, GOB, NPC, PLR, GEN, BOX,
// INV, FIR, NIL, NIE and PNT), so that a key can be told to be a population
// record.
std::set<std::uint32_t> population_object_ids(const Population& population);

// One crate description for the combat session from an INV record: version
// 70, the ID's group and number, then the record's fields in their order.
BackpackInvRecord crate_description(const PopulationCrate& crate);

// The owner of a crate, by the (group, number) pair its record names: the
// key itself when it is a terrain zone (TER), none for a pair past the
// groups or records or a key no record has; a key of another population
// record is refused.
std::optional<std::uint32_t> crate_owner(const Population& population, std::int32_t group,
                                         std::uint32_t number);

// The population's crates (INV records, in order) built in the session's
// backpack world; answers the session's crate list.
std::vector<std::uint64_t> construct_population_crates(CombatPlaySession& combat,
                                                       const Population& population);

// The combat set-up's crates: the population's crates built as above, one
// "Crate " line each (its items as loaded/reserve, armour, owner, the +2d
// byte, its box in the player's hotbox table and the terrain zone it is a
// member of) and the "Crates: " count. Answers the IDs of the crates a
// terrain zone owns: the crates that are zone members.
std::vector<std::uint32_t> build_level_crates(CombatPlaySession& combat, const Population& population,
                                              std::ostream& out);

// The zone a crate's record names as its owner (its collision pair), as a
// zone reference; none when the pair is out of range. Whether it names a
// terrain zone is the tracker's to decide.
std::optional<PopulationReference> crate_zone_reference(const PopulationCrate& crate);

}  // namespace tovik::play
