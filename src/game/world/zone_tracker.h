#pragma once
// Terrain zone activation: the level is cut into boxes (the population's TER
// and INL sections), each listing the objects, sounds and neighbouring zones
// that should be present while an agent stands in it. The set is built once
// at level load (the console's 00224d80, finalised by 001740e0); each tracked
// agent then has a view whose updates report which keys turn on and off.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "population.h"

namespace tovik {

// Open addressing over 64-bit keys (all bits set = empty) with a parallel
// 32-bit value; the terrain table maps a terrain key to its zone index.
class TerrainZones {
public:
    // False, changing nothing, when the key is already present.
    bool insert(std::uint64_t key, std::uint32_t value);
    std::optional<std::uint32_t> find(std::uint64_t key) const;
    void clear();
    std::size_t size() const { return entries_; }
    std::size_t slot_count() const { return keys_.size(); }

private:
    std::size_t home(std::uint64_t key) const;
    void place(std::uint64_t key, std::uint32_t value);

    std::vector<std::uint64_t> keys_;
    std::vector<std::uint32_t> values_;
    std::size_t entries_ = 0;
};

using ZonePoint = std::array<float, 3>;

struct TerrainZone {
    std::uint32_t key = 0;
    std::array<float, 4> min{};
    std::array<float, 4> max{};
    std::vector<std::uint32_t> members;  // gathered while loading
    std::vector<std::uint32_t> visible;  // resolved at finalisation
};

// An object that names the zones it belongs to; the play session gathers
// them from the population's lists. Without references a positioned record
// goes to the zone nearest its position.
struct ZoneAssociation {
    std::uint32_t key = 0;
    std::vector<PopulationReference> zones;
    bool recurse = true;
    std::optional<ZonePoint> position;
};

struct ZonePopulation {
    std::vector<std::uint32_t> terrain_keys;         // TER
    std::vector<std::vector<std::uint32_t>> groups;  // ACL
    std::vector<PopulationTerrainZone> boxes;        // INL
    std::vector<ZoneAssociation> associations;
};

struct ZoneTrackerHost {
    // Whether a key names a live object of the level.
    std::function<bool(std::uint32_t key)> object_exists;
};

// One presence change of an object: `forced` is set for the changes of a
// full re-evaluation (the view was dirty), when a generator leaving its zone
// despawns what it made.
struct ZoneChange {
    std::uint32_t object = 0;
    std::uint8_t present = 0;
    std::uint8_t forced = 0;
    bool operator==(const ZoneChange&) const = default;
};

using ZonePresenceChanges = std::vector<ZoneChange>;

struct ZoneForcedChange {
    std::uint32_t key = 0;
    std::uint8_t on = 0;
    bool operator==(const ZoneForcedChange&) const = default;
};

class ZoneTracker;

// Faces count as inside.
bool zone_contains(const TerrainZone& zone, const ZonePoint& position);

// One tracked agent's view of the zone set.
struct ZoneView {
    const ZoneTracker* set = nullptr;
    std::int64_t current = -1;
    std::vector<std::uint32_t> current_list;  // the current zone's ordered visible list
    bool dirty = true;
    std::vector<std::uint32_t> active;  // sorted
    std::vector<std::uint32_t> forced;  // sorted
};

class ZoneTracker {
public:
    ZoneTracker() = default;
    // load_zones, every association, then finalisation.
    ZoneTracker(const ZonePopulation& population, const ZoneTrackerHost& host);

    void load_zones(const std::vector<std::uint32_t>& terrain_keys,
                    const std::vector<std::vector<std::uint32_t>>& groups,
                    const std::vector<PopulationTerrainZone>& boxes);
    void associate(std::uint32_t zone, std::uint32_t key, bool recurse,
                   std::optional<std::uint32_t> link = std::nullopt);
    void finalize(const ZoneTrackerHost& host);

    ZoneView view() const;
    ZonePresenceChanges update(ZoneView& view, const ZonePoint& position) const;
    static bool is_active(const ZoneView& view, std::uint32_t key);
    static void set_active(ZoneView& view, std::uint32_t key, bool on);
    static std::vector<ZoneForcedChange> set_forced(ZoneView& view,
                                                    std::vector<std::uint32_t> keys);

    // The order a zone's visible list is applied in: nearer zones first.
    std::vector<std::uint32_t> ordered_visible(std::uint32_t zone, const ZonePoint& position) const;
    std::optional<std::uint32_t> zone_of(std::int64_t current, const ZonePoint& position) const;

    const std::vector<TerrainZone>& zones() const { return zones_; }
    const TerrainZones& terrain() const { return terrain_; }
    bool finalized() const { return finalized_; }

private:
    std::optional<std::uint32_t> nearest_zone(const ZonePoint& position) const;

    bool finalized_ = false;
    std::vector<TerrainZone> zones_;
    TerrainZones terrain_;
    TerrainZones associations_;
    std::vector<std::vector<std::uint32_t>> linked_;
};

}  // namespace tovik
