// The level's terrain zones from the disc over any bytes: the population the
// loader reads from them gives the zone tracker its TER keys, ACL groups and
// INL boxes, with every placed object in the zone nearest it, as a level
// start does; the objects the level made are two of every three. The tracker is built and finalised, then updated with the
// player at every object's place and a few points outside. A population the
// tracker cannot use is refused with a "Zone activation: " message; every
// change it answers names a key it was given.
//
// With TOVIK_FUZZ_SEEDS naming a folder, the target first writes there the
// population files the format tests write (every section filled, and the
// required sections alone), so the fuzzer starts from files that load.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "fuzz_population_seeds.h"
#include "population.h"
#include "zone_tracker.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tovik::fuzz::write_population_seeds();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<tovik::Population> loaded = tovik::fuzz::population_of(data, size);
    if (!loaded) return 0;
    const tovik::Population& population = *loaded;
    // A level without terrain pieces or INL boxes has no zone tracker.
    if (population.terrain_pieces.empty() || population.terrain_zones.empty()) return 0;
    tovik::ZonePopulation zones;
    std::set<std::uint32_t> keys;
    for (const tovik::PopulationNamedId& piece : population.terrain_pieces) {
        zones.terrain_keys.push_back(piece.id);
        keys.insert(piece.id);
    }
    zones.groups = population.adjacency_lists;
    zones.boxes = population.terrain_zones;
    for (const tovik::PopulationObject& object : population.objects) {
        zones.associations.push_back(
            {object.id, {}, true, tovik::ZonePoint{object.position.x, object.position.y, object.position.z}});
        keys.insert(object.id);
    }
    tovik::ZoneTrackerHost host;
    // As the level does: a key lives when the level made its object, here
    // every third of the placed ones.
    std::set<std::uint32_t> live;
    for (const std::uint32_t key : keys)
        if (key % 3 != 0) live.insert(key);
    host.object_exists = [&live](std::uint32_t key) { return live.count(key) != 0; };
    try {
        const tovik::ZoneTracker tracker(zones, host);
        tovik::ZoneView view = tracker.view();
        std::vector<tovik::ZonePoint> points = {{0, 0, 0}, {1e30f, -1e30f, 0}, {-5, 5, 5}};
        for (std::size_t i = 0; i < zones.associations.size() && i < 16; ++i)
            points.push_back(*zones.associations[i].position);
        for (const tovik::ZonePoint& point : points) {
            for (const tovik::ZoneChange& change : tracker.update(view, point)) {
                if (!keys.count(change.object)) {
                    std::fprintf(stderr, "a change of key %08x nobody gave\n", change.object);
                    __builtin_trap();
                }
            }
        }
    } catch (const std::runtime_error& e) {
        if (!std::string_view(e.what()).starts_with("Zone activation: ")) {
            std::fprintf(stderr, "unexpected refusal: %s\n", e.what());
            __builtin_trap();
        }
    }
    return 0;
}
