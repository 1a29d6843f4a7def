// The level's terrain zones and sound emitters over a population file the
// fuzzer writes whole, through the level's own loaders rather than the
// section readers alone: the population the loader reads gives the level's
// zone member set (with the sound objects), the level's tracker is built
// and finalised over it, and the level's sound emitters are made from the
// SND records. The player then stands at every placed object, every zone
// box's corners and a few points outside; each update's changes go through
// the level's presence step to the sound emitters, which start and stop
// their sounds, and the scripts' trigger, kill and messages reach every
// emitter. A population the level cannot use is refused with a "Zone
// activation: " or "SoundGOBJ" message; nothing else may leave, and every
// sound started or stopped is one of the population's.
//
// With TOVIK_FUZZ_SEEDS naming a folder, the target first writes there the
// population files the format tests write (every section filled, and the
// required sections alone), so the fuzzer starts from files that load.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "fuzz_population_seeds.h"
#include "level_zone_step.h"
#include "level_zones.h"
#include "population.h"
#include "sound_objects.h"

namespace {

bool level_refusal(const std::runtime_error& e) {
    const std::string_view text = e.what();
    if (text.starts_with("Zone activation: ") || text.starts_with("SoundGOBJ")) return true;
    std::fprintf(stderr, "unexpected refusal: %s\n", e.what());
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tovik::fuzz::write_population_seeds();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<tovik::Population> loaded = tovik::fuzz::population_of(data, size);
    if (!loaded) return 0;
    const tovik::Population& population = *loaded;
    std::set<std::uint32_t> sounds;
    for (const tovik::PopulationSoundObject& record : population.sound_objects)
        sounds.insert(record.id);
    std::size_t played = 0;
    tovik::SoundGOBJHost host;
    const auto sounding = [&sounds, &played](const tovik::PopulationSoundObject& record,
                                             std::uint32_t) {
        if (!sounds.count(record.id)) {
            std::fprintf(stderr, "a sound of key %08x nobody gave\n", record.id);
            __builtin_trap();
        }
        ++played;
    };
    host.start = sounding;
    host.stop = sounding;
    host.stop_query = [] { return true; };
    std::ostringstream out;
    try {
        tovik::SoundGOBJ emitters(population.sound_objects, host);
        tovik::play::LevelZoneContent content;
        content.sound_objects = true;
        const std::set<std::uint32_t> members = tovik::play::zone_member_set(population, content);
        tovik::play::LevelZoneWorld links;
        links.sound_objects = &emitters;
        const std::unique_ptr<tovik::play::LevelZones> zones =
            tovik::play::build_level_zones(population, members, links, out);
        // What the tracker may name: the members, its terrain pieces and the
        // crates the level registers with their zones.
        std::set<std::uint32_t> named = members;
        for (const tovik::PopulationNamedId& piece : population.terrain_pieces)
            named.insert(piece.id);
        for (const tovik::PopulationCrate& crate : population.crates) named.insert(crate.id);
        if (zones != nullptr) {
            std::vector<tovik::ZonePoint> points = {{0, 0, 0}, {1e30f, -1e30f, 0}, {-5, 5, 5}};
            for (std::size_t i = 0; i < population.objects.size() && i < 16; ++i) {
                const auto& p = population.objects[i].position;
                points.push_back({p.x, p.y, p.z});
            }
            for (std::size_t i = 0; i < population.terrain_zones.size() && i < 8; ++i) {
                const tovik::PopulationTerrainZone& box = population.terrain_zones[i];
                points.push_back({box.min.x, box.min.y, box.min.z});
                points.push_back({box.max.x, box.max.y, box.max.z});
            }
            for (const tovik::ZonePoint& point : points) {
                const tovik::ZonePresenceChanges changes =
                    zones->tracker.update(zones->world.view, point);
                for (const tovik::ZoneChange& change : changes) {
                    if (!named.count(change.object)) {
                        std::fprintf(stderr, "a change of key %08x nobody gave\n", change.object);
                        __builtin_trap();
                    }
                }
                tovik::play::apply_zone_changes(changes, zones->world, out);
                out.str("");
            }
        }
        for (const std::uint32_t key : sounds) {
            emitters.trigger(key);
            for (std::int32_t action = 0; action < 4; ++action) emitters.receive(key, action);
            emitters.kill(key);
        }
    } catch (const std::runtime_error& e) {
        if (!level_refusal(e)) __builtin_trap();
    }
    return 0;
}
