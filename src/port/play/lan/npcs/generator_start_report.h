#pragma once
// A LAN level's generators at the start of the level: the core learns every
// generator and its place, takes the generators' messages and asks the play
// for a generator's state; each generator then makes its network start (the
// ones present for good, the NetMap entry, the zone requests the level start
// already made), summed up in one line.
//
// Game thread only, inside the core's network level setup.

#include <cstdint>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

#include "generator_created_view.h"

namespace tovik {
namespace lan {
class LanNetCore;
}
}  // namespace tovik

namespace tovik::play {

// One zone request of the level start: the generator and whether it is
// entering (true) or leaving its zone.
struct LevelStartZoneRequest {
    std::uint32_t generator = 0;
    bool present = false;
};

struct LevelStartGenerators {
    lan::LanNetCore* core = nullptr;
    GeneratorWorld* world = nullptr;  // null: the level has no generators
    const Population* population = nullptr;
    // What the created-state view reads of the spawned NPCs.
    const SpawnedNpcRecords* records = nullptr;
    GeneratorCreatedHost created_host;
    std::vector<std::uint32_t> present_for_good;
    std::vector<LevelStartZoneRequest> zone_requests;
    // The level's spawn stamp; the network start sets it.
    std::optional<std::int32_t>* start_stamp = nullptr;
    std::ostream* out = nullptr;
};

// Everything here outlives the level: the receivers and the world's host
// provider keep pointers to the core, the world, the population, the
// records, the created host and the stream.
void report_level_start_generators(LevelStartGenerators& level);

}  // namespace tovik::play
