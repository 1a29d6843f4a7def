#pragma once
// The level's terrain zones: at the level start the zone tracker is built
// over the keys that may live in a zone, its first update at the player's
// position makes the first zone's content present, and from then on each
// step's zone presence follows the player (`run_zone_presence_step`).
//
// Error texts are the zone tracker's ("Zone activation: ...").

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <set>
#include <vector>

#include "level_zone_step.h"
#include "population.h"
#include "zone_tracker.h"

namespace tovik::play {

// What the level built that brings its own keys into the zones.
struct LevelZoneContent {
    bool sound_objects = false;  // SND records
    bool ni_world = false;       // NIL and NIE records
    bool particles = false;      // PLR placements
    std::vector<std::uint32_t> crates;  // the crates that are zone members
};

// The keys that may belong to a terrain zone: every GOB, BOX, GEN and FIR
// record, the SND records with sound objects, the crates, the NIL and NIE
// records with the NI event world, the PLR placements with particles, and
// the PNT lights.
std::set<std::uint32_t> zone_member_set(const Population& population,
                                        const LevelZoneContent& content);

// The tracker's view of the population: TER keys, ACL groups and INL boxes,
// with each GOB in the zone nearest its record position.
ZonePopulation level_zone_population(const Population& population);

// The objects the zone reports name (GOB kind 2, GEN and FIR records) and
// the BOX records, each present while it is in no terrain zone or `view`
// holds it active; `view` outlives the answer.
ZoneReportObjects zone_report_objects(const Population& population, const ZoneTracker& tracker,
                                      const ZoneView& view);

// The level's zone tracker with the player's view and the worlds it reaches.
struct LevelZones {
    ZoneTracker tracker;
    LevelZoneWorld world;
};

// Null when the level has no terrain pieces or no INL boxes; otherwise the
// finalised tracker over `members`, with its "Zone activation map: " line;
// the changes reach the worlds `links` names (its tracker and view are the
// new tracker's).
std::unique_ptr<LevelZones> build_level_zones(const Population& population,
                                              const std::set<std::uint32_t>& members,
                                              const LevelZoneWorld& links, std::ostream& out);

// The first zone update at the player's position; its changes reach the
// world's content with their lines.
void start_level_zones(LevelZones& zones, std::ostream& out);

}  // namespace tovik::play
