/*
 * Turns the level's population records into zone keys and builds the tracker that decides which of
 * them are present around the player. zone_member_set gathers the keys allowed in a zone;
 * build_level_zones takes such a set, feeds level_zone_population to the tracker and joins the
 * result to the worlds it was given. start_level_zones then runs the first presence step. The
 * world inside LevelZones points at the tracker beside it, and its report reads the view beside
 * it, so the object stays at one heap address and must not be copied or moved.
 */
#include "level_zones.h"

#include "zone_presence.h"

#include <limits>
#include <optional>
#include <ostream>

namespace tovik::play {

namespace {

// Packs both values into one key, so value_a 2 and value_b 7 give 0x20007. Membership and the
// light count below both rely on this same packing.
std::uint32_t pnt_key(const PopulationPointLight& light) {
    return light.value_a << 16 | light.value_b;
}

// A FIR link names an object when its kind fits a group and its number a
// record; both are read unsigned.
bool usable_fire_link(const PopulationReference& link) {
    // Without the limits two links could share a key: kind 3 with number 0x10001 packs to 0x30001,
    // just as kind 3 with number 1 does.
    return link.first < 256 && link.second < 0x10000;
}

}  // namespace

ZoneReportObjects zone_report_objects(const Population& population, const ZoneTracker& tracker,
                                      const ZoneView& view) {
    ZoneReportObjects report;
    for (const PopulationObject& object : population.objects)
        if (object.kind == 2) report.pathed_objects.insert(object.id);
    for (const auto& generator : population.generators) report.generators.insert(generator.id);
    for (const auto& fire : population.fire_zones) report.fire_zones.insert(fire.id);
    std::set<std::uint32_t> zoned;
    for (const auto& hotbox : population.hotboxes) {
        report.hosted_hotboxes.push_back(hotbox.id);
        for (const TerrainZone& zone : tracker.zones())
            for (const std::uint32_t key : zone.visible)
                if (key == hotbox.id) zoned.insert(key);
    }
    // A hotbox no terrain zone lists is present wherever the player is.
    report.present = [zoned = std::move(zoned), &view](std::uint32_t box) {
        // The set is owned by the callback and stays fixed, while the view is held by reference,
        // so an answer reflects the view as it is at the time of the call.
        return zoned.count(box) == 0 || ZoneTracker::is_active(view, box);
    };
    return report;
}

// Keys of a world the level did not build are left out, so the tracker's object_exists test
// answers false for them.
std::set<std::uint32_t> zone_member_set(const Population& population,
                                        const LevelZoneContent& content) {
    std::set<std::uint32_t> keys;
    for (const auto& r : population.objects) keys.insert(r.id);
    for (const auto& r : population.hotboxes) keys.insert(r.id);
    for (const auto& r : population.generators) keys.insert(r.id);
    for (const auto& r : population.fire_zones) keys.insert(r.id);
    if (content.sound_objects)
        for (const auto& r : population.sound_objects) keys.insert(r.id);
    keys.insert(content.crates.begin(), content.crates.end());
    if (content.ni_world) {
        for (const auto& r : population.event_lights) keys.insert(r.id);
        for (const auto& r : population.event_objects) keys.insert(r.id);
    }
    if (content.particles)
        for (const auto& r : population.players) keys.insert(r.id);
    for (const auto& r : population.point_lights) keys.insert(pnt_key(r));
    return keys;
}

ZonePopulation level_zone_population(const Population& population) {
    ZonePopulation zones;
    for (const PopulationNamedId& piece : population.terrain_pieces) zones.terrain_keys.push_back(piece.id);
    zones.groups = population.adjacency_lists;
    zones.boxes = population.terrain_zones;
    // Objects carry a point and an empty reference list; crates below carry an owning reference
    // and no point.
    for (const PopulationObject& object : population.objects)
        zones.associations.push_back(
            {object.id, {}, true, ZonePoint{object.position.x, object.position.y, object.position.z}});
    // A crate is registered with the zone that owns it (00173d60); the
    // tracker keeps it only while it is a member (built by the combat).
    for (const PopulationCrate& crate : population.crates)
        if (const std::optional<PopulationReference> owner = crate_zone_reference(crate))
            zones.associations.push_back({crate.id, {*owner}, true, std::nullopt});
    return zones;
}

std::unique_ptr<LevelZones> build_level_zones(const Population& population,
                                              const std::set<std::uint32_t>& members,
                                              const LevelZoneWorld& reached, std::ostream& out) {
    // Callers must test for null before start_level_zones, which takes a reference.
    if (population.terrain_pieces.empty() || population.terrain_zones.empty()) return nullptr;
    ZoneTrackerHost host;
    host.object_exists = [&members](std::uint32_t key) { return members.count(key) != 0; };
    auto zones = std::make_unique<LevelZones>();
    zones->tracker = ZoneTracker(level_zone_population(population), host);
    // The copy comes first because it would overwrite the tracker, view and report set after it;
    // the report comes last as it needs the other two.
    zones->world = reached;
    zones->world.tracker = &zones->tracker;
    zones->world.view = zones->tracker.view();
    zones->world.report = zone_report_objects(population, zones->tracker, zones->world.view);

    std::set<std::uint32_t> lights;
    for (const PopulationPointLight& light : population.point_lights) lights.insert(pnt_key(light));
    // Counts listings, not lights: one light listed by three zones adds 3.
    std::size_t memberships = 0;
    for (const TerrainZone& zone : zones->tracker.zones())
        for (const std::uint32_t key : zone.visible) memberships += lights.count(key);
    std::size_t fire_links = 0;
    std::size_t zone_links = 0;
    for (const PopulationFireZone& fire : population.fire_zones) {
        for (const PopulationReference& link : fire.references_a) {
            if (!usable_fire_link(link)) continue;
            ++fire_links;
            if (zones->tracker.terrain().find(link.first << 16 | link.second)) ++zone_links;
        }
    }
    out << "Zone activation map: " << zones->tracker.zones().size()
        << " terrain zones (SND/GOB/PLR/NIL/NIE/PNT/GEN/INV/BOX/FIR members; " << memberships
        << " PNT light memberships); FIR: " << population.fire_zones.size() << " fire zones with "
        << fire_links << " links, " << zone_links << " to terrain zones\n";
    return zones;
}

void start_level_zones(LevelZones& zones, std::ostream& out) {
    run_zone_presence_step(zones.world, out);
}

}  // namespace tovik::play
