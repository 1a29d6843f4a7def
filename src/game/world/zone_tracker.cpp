/*
 * Keeps track of which terrain zone a position lies in and reports which keys appear or disappear
 * as that position moves. Construction loads boxes and neighbour lists, adds objects to zones,
 * then freezes each zone's member list into a visible list; no association is accepted after that.
 * From then on the zones are read without being changed, while what differs between viewers
 * (current zone, active and forced keys) lives in the ZoneView passed to update. An update picks a
 * zone, orders its visible keys by distance and compares them with the view's previous list. Zones
 * are addressed by their index in zones_, which the hash table terrain_ finds from a terrain key.
 */
#include "zone_tracker.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "console_float.h"
#include "host_slot.h"

namespace tovik {
namespace {

// Marks a free slot, so it must never be inserted as a key. Terrain keys have a zero upper half
// and pair keys carry a zone index there, which keeps both clear of it.
constexpr std::uint64_t kEmpty = ~std::uint64_t{0};

[[noreturn]] void zone_tracker_fail(const std::string& message) {
    throw std::runtime_error(message);
}

// Zone index in the upper 32 bits, member key in the lower: zone 2 with key 0x30012 gives
// 0x0000000200030012.
std::uint64_t pair_key(std::uint32_t zone, std::uint32_t key) {
    return (std::uint64_t{zone} << 32) | key;
}

// A difference of negative zero counts as outside, as the console's sign test.
bool contains(const TerrainZone& zone, const ZonePoint& p) {
    // The faces belong to the box: a coordinate equal to min or max gives +0 and passes. The
    // fourth component takes no part.
    for (std::size_t a = 0; a < 3; ++a) {
        if (std::signbit(sub_flush_denormal(p[a], zone.min[a])) ||
            std::signbit(sub_flush_denormal(zone.max[a], p[a])))
            return false;
    }
    return true;
}

// Left squared because zone_of merely compares sizes, so no root is needed.
float squared_diagonal(const TerrainZone& zone) {
    float sum = 0.0f;
    for (std::size_t a = 0; a < 3; ++a) {
        const float d = sub_flush_denormal(zone.max[a], zone.min[a]);
        sum = add_flush_denormal(sum, mul_flush_denormal(d, d));
    }
    return sum;
}

// An axis on which the point lies between the faces adds nothing. For a box from 0 to 10 on each
// axis, the point (13, 5, -4) gives 3*3 + 0 + 4*4 = 25; a point inside gives 0.
float squared_distance_to_box(const TerrainZone& zone, const ZonePoint& p) {
    float sum = 0.0f;
    for (std::size_t a = 0; a < 3; ++a) {
        float d = 0.0f;
        if (p[a] < zone.min[a]) {
            d = sub_flush_denormal(zone.min[a], p[a]);
        } else if (p[a] > zone.max[a]) {
            d = sub_flush_denormal(p[a], zone.max[a]);
        }
        sum = add_flush_denormal(sum, mul_flush_denormal(d, d));
    }
    return sum;
}

// Keeps the set ascending and free of duplicates, which the binary search in has relies on.
void insert_sorted(std::vector<std::uint32_t>& set, std::uint32_t key) {
    const auto at = std::lower_bound(set.begin(), set.end(), key);
    if (at == set.end() || *at != key) set.insert(at, key);
}

bool has(const std::vector<std::uint32_t>& sorted, std::uint32_t key) {
    return std::binary_search(sorted.begin(), sorted.end(), key);
}

// A linear search, because the lists it is given are in distance order and not sorted by key.
bool listed(const std::vector<std::uint32_t>& list, std::uint32_t key) {
    return std::find(list.begin(), list.end(), key) != list.end();
}

}  // namespace

// The mask works as a modulo only while the table size is a power of two, which insert maintains
// by starting at 64 and doubling. The table must not be empty here, since size - 1 would wrap.
std::size_t TerrainZones::home(std::uint64_t key) const {
    const std::uint64_t mixed = key * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>((mixed >> 32) & (keys_.size() - 1));
}

// Linear probing with wraparound. The caller guarantees that the key is absent and that a free
// slot exists; without one the loop would not end.
void TerrainZones::place(std::uint64_t key, std::uint32_t value) {
    std::size_t slot = home(key);
    while (keys_[slot] != kEmpty) slot = (slot + 1) & (keys_.size() - 1);
    keys_[slot] = key;
    values_[slot] = value;
}

// An existing key keeps its old value and gives false, which callers use to detect duplicates.
bool TerrainZones::insert(std::uint64_t key, std::uint32_t value) {
    if (find(key)) return false;
    // Grows before the table would pass half full: 64 slots take 32 entries, and the 33rd makes it
    // 128 (64 < 2 * 32 + 2). The spare slots also end the probes in find and place.
    if (keys_.size() < 2 * entries_ + 2) {
        const std::size_t count = keys_.size() < 33 ? 64 : keys_.size() * 2;
        std::vector<std::uint64_t> old_keys(count, kEmpty);
        std::vector<std::uint32_t> old_values(count, 0);
        // After the swaps the members hold the new empty table and the locals the former contents.
        // This must precede the loop, because place computes each slot from the new size.
        old_keys.swap(keys_);
        old_values.swap(values_);
        for (std::size_t i = 0; i < old_keys.size(); ++i) {
            if (old_keys[i] != kEmpty) place(old_keys[i], old_values[i]);
        }
    }
    place(key, value);
    ++entries_;
    return true;
}

std::optional<std::uint32_t> TerrainZones::find(std::uint64_t key) const {
    if (keys_.empty()) return std::nullopt;
    // A free slot ends the search, as place would have put the key there at the latest. That holds
    // because entries are not removed singly; clear drops them all together.
    for (std::size_t slot = home(key), probes = 0; probes < keys_.size();
         slot = (slot + 1) & (keys_.size() - 1), ++probes) {
        if (keys_[slot] == kEmpty) return std::nullopt;
        if (keys_[slot] == key) return values_[slot];
    }
    return std::nullopt;
}

void TerrainZones::clear() {
    keys_.clear();
    values_.clear();
    entries_ = 0;
}

ZoneTracker::ZoneTracker(const ZonePopulation& population, const ZoneTrackerHost& host) {
    load_zones(population.terrain_keys, population.groups, population.boxes);
    for (const ZoneAssociation& object : population.associations) {
        if (object.zones.empty()) {
            // An object that names no zones is attached to the nearest one by position; with
            // neither zones nor position it is left out.
            if (!object.position) continue;
            if (const auto zone = nearest_zone(*object.position))
                associate(*zone, object.key, object.recurse);
            continue;
        }
        for (const PopulationReference& reference : object.zones) {
            // The two parts are packed into one terrain key, 8 bits above 16, so values that do
            // not fit are skipped rather than spilling into each other. The reference (3, 0x12)
            // becomes 0x30012.
            if (reference.first >= 256 || reference.second > 0xFFFF) continue;
            const auto zone = terrain_.find((reference.first << 16) | reference.second);
            if (zone) associate(*zone, object.key, object.recurse);
        }
    }
    finalize(host);
}

void ZoneTracker::load_zones(const std::vector<std::uint32_t>& terrain_keys,
                             const std::vector<std::vector<std::uint32_t>>& groups,
                             const std::vector<PopulationTerrainZone>& boxes) {
    constexpr float kLargest = std::numeric_limits<float>::max();
    for (std::uint32_t key : terrain_keys) {
        // The value stored is the index the zone is about to get, so the insertion has to come
        // before the push_back.
        if (!terrain_.insert(key, static_cast<std::uint32_t>(zones_.size())))
            zone_tracker_fail("Zone activation: duplicate terrain key " + std::to_string(key));
        TerrainZone zone;
        zone.key = key;
        // The box starts inverted, min above max, and stays so for a terrain that no box record
        // describes.
        zone.min = {kLargest, kLargest, kLargest, 1.0f};
        zone.max = {-kLargest, -kLargest, -kLargest, 1.0f};
        zones_.push_back(std::move(zone));
    }
    // Runs parallel to zones_: linked_[i] lists the indices of the zones whose terrain keys are
    // members of zone i.
    linked_.assign(zones_.size(), {});
    for (const PopulationTerrainZone& box : boxes) {
        const auto index = terrain_.find(box.terrain_id);
        if (!index) {
            zone_tracker_fail("Zone activation: INL record for a key that is not a terrain: " +
                              std::to_string(box.terrain_id));
        }
        if (box.adjacency_index >= groups.size())
            zone_tracker_fail("Zone activation: INL group index out of range");
        TerrainZone& zone = zones_[*index];
        zone.min = {box.min.x, box.min.y, box.min.z, 1.0f};
        zone.max = {box.max.x, box.max.y, box.max.z, 1.0f};
        for (std::uint32_t member : groups[box.adjacency_index]) {
            // The top byte of a member is dropped before it is used as a key: 0x05030012 becomes
            // 0x030012.
            const std::uint32_t g = member & 0xFFFFFFu;
            zone.members.push_back(g);
            if (const auto other = terrain_.find(g)) linked_[*index].push_back(*other);
            // Records the pair so that a later associate does not add the same key to this zone
            // again.
            associations_.insert(pair_key(*index, g), 0);
        }
    }
}

// Adds a key to a zone and, with recurse, to the zones linked from it. The recursive call passes
// false, so the key spreads one step and no further.
void ZoneTracker::associate(std::uint32_t zone, std::uint32_t key, bool recurse,
                            std::optional<std::uint32_t> link) {
    if (finalized_) zone_tracker_fail("Zone activation: association after 001740e0");
    if (zone >= zones_.size() || (link && *link >= zones_.size()))
        zone_tracker_fail("Zone activation: association with an unknown zone");
    // Through a link, only zones that already see the link zone take the key.
    if (link && *link != zone && !associations_.find(pair_key(zone, zones_[*link].key))) return;
    // A key that is already present is not added twice, but the spreading below still runs for it.
    if (associations_.insert(pair_key(zone, key), 0)) {
        zones_[zone].members.push_back(key);
        if (const auto other = terrain_.find(key)) linked_[zone].push_back(*other);
    }
    if (!recurse) return;
    const std::vector<std::uint32_t> neighbours = linked_[zone];
    for (std::uint32_t other : neighbours) {
        if (other != zone) associate(other, key, false, link);
    }
}

// Turns the members into the visible lists and drops the tables that only building needs. terrain_
// stays, because zone lookups and ordering still use it.
void ZoneTracker::finalize(const ZoneTrackerHost& host) {
    if (finalized_) zone_tracker_fail("Zone activation: 001740e0 run twice");
    for (TerrainZone& zone : zones_) {
        zone.visible.clear();
        for (std::uint32_t member : zone.members) {
            if (terrain_.find(member)) {
                zone.visible.push_back(member);
            } else {
                const bool exists = host_slot(host.object_exists, "ZoneTrackerHost",
                                              "object_exists", 0x001740e0)(member);
                // An object the host does not know leaves a 0 in its place, so the list keeps its
                // length and order; update and set_forced pass over key 0.
                zone.visible.push_back(exists ? member : 0);
            }
        }
        zone.members.clear();
    }
    associations_.clear();
    for (auto& list : linked_) list.clear();
    finalized_ = true;
}

ZoneView ZoneTracker::view() const {
    if (zones_.empty()) zone_tracker_fail("Zone tracker without terrain (00224d80 returns null)");
    ZoneView result;
    // The view points back at this tracker, so the pointer goes stale if the tracker is moved or
    // destroyed.
    result.set = this;
    return result;
}

bool zone_contains(const TerrainZone& zone, const ZonePoint& position) {
    return contains(zone, position);
}

// Gives no zone only when there are none. Ties go to the lowest index: distances 9, 4, 4 choose
// index 1.
std::optional<std::uint32_t> ZoneTracker::nearest_zone(const ZonePoint& position) const {
    std::optional<std::uint32_t> best;
    float best_distance = 0.0f;
    for (std::size_t i = 0; i < zones_.size(); ++i) {
        const float d = squared_distance_to_box(zones_[i], position);
        if (!best || d < best_distance) {
            best = static_cast<std::uint32_t>(i);
            best_distance = d;
        }
        // Nothing can be nearer than zero, so the first box that holds the point ends the search.
        if (d == 0.0f) break;
    }
    return best;
}

// Looks first among the zones visible from the current one and takes the containing box with the
// largest diagonal. A negative or out-of-range current, or no match there, falls back to the
// nearest of all zones.
std::optional<std::uint32_t> ZoneTracker::zone_of(std::int64_t current,
                                                  const ZonePoint& position) const {
    if (current >= 0 && static_cast<std::size_t>(current) < zones_.size()) {
        std::optional<std::uint32_t> best;
        float best_diagonal = 0.0f;
        for (std::uint32_t key : zones_[static_cast<std::size_t>(current)].visible) {
            const auto zone = terrain_.find(key);
            if (!zone || !contains(zones_[*zone], position)) continue;
            const float diagonal = squared_diagonal(zones_[*zone]);
            // The strict comparison keeps the first of equal boxes in visible order: squared
            // diagonals 12, 48, 48 choose the second. Starting from 0, it also means that a box
            // without extent is not chosen here.
            if (diagonal > best_diagonal) {
                best = zone;
                best_diagonal = diagonal;
            }
        }
        if (best) return best;
    }
    return nearest_zone(position);
}

// Orders the first n entries by whole distance from the position to the box centre, n being the
// number of terrain keys in the list. The entries after them keep their stored order.
std::vector<std::uint32_t> ZoneTracker::ordered_visible(std::uint32_t zone,
                                                        const ZonePoint& position) const {
    const std::vector<std::uint32_t>& list = zones_.at(zone).visible;
    std::vector<std::int32_t> distance(list.size(), 0);
    std::size_t n = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto other = terrain_.find(list[i]);
        if (!other) continue;
        ++n;
        const TerrainZone& box = zones_[*other];
        float squared = 0.0f;
        for (std::size_t a = 0; a < 3; ++a) {
            const float centre =
                mul_flush_denormal(add_flush_denormal(box.min[a], box.max[a]), 0.5f);
            const float d = sub_flush_denormal(position[a], centre);
            squared = add_flush_denormal(squared, mul_flush_denormal(d, d));
        }
        const float length = std::sqrt(squared);
        if (std::isnan(length)) zone_tracker_fail("Zone activation: NaN distance");
        // Converting 2^31 or more to int32_t is undefined in C++, hence the test before the cast.
        // Fractions are cut off, so 12.1 and 12.9 both count as 12 and tie.
        std::int32_t whole = length >= 2147483648.0f ? std::numeric_limits<std::int32_t>::max()
                                                     : static_cast<std::int32_t>(length);
        distance[i] = std::min(whole, 100000000);
    }
    n = std::min(n, list.size());
    std::vector<std::uint32_t> ordered;
    // Below any possible distance, so entries at distance 0 are taken in the first pass.
    std::int64_t previous = -1;
    while (ordered.size() < n) {
        std::optional<std::int32_t> next;
        // Each pass finds the smallest distance above the previous one and then appends all
        // entries that have it, in list order. Distances 5, 2, 5 give the second entry, then the
        // first and third.
        for (std::size_t i = 0; i < n; ++i) {
            if (distance[i] > previous && (!next || distance[i] < *next)) next = distance[i];
        }
        if (!next) {
            zone_tracker_fail("Zone activation: 00173980 would not terminate for zone " +
                              std::to_string(zones_[zone].key));
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (distance[i] == *next) ordered.push_back(list[i]);
        }
        previous = *next;
    }
    ordered.insert(ordered.end(), list.begin() + static_cast<std::ptrdiff_t>(n), list.end());
    return ordered;
}

// Moves the view to the zone for this position and returns the changes, removals before additions.
// A clean view still inside its current box returns at once, so overlapping boxes do not make it
// switch back and forth.
ZonePresenceChanges ZoneTracker::update(ZoneView& view, const ZonePoint& position) const {
    if (!finalized_) zone_tracker_fail("Zone tracker before 001740e0");
    std::vector<ZoneChange> changes;
    const bool has_current =
        view.current >= 0 && static_cast<std::size_t>(view.current) < zones_.size();
    if (!view.dirty && has_current &&
        contains(zones_[static_cast<std::size_t>(view.current)], position))
        return changes;
    const auto zone = zone_of(view.current, position);
    if (!zone) {
        // Leaves the view marked, so the next call does not take the early returns.
        view.dirty = true;
        return changes;
    }
    // Reached when the position has left the box but the current zone is still the best choice;
    // the list is not reordered then.
    if (static_cast<std::int64_t>(*zone) == view.current && !view.dirty) return changes;

    const bool dirty = view.dirty;
    // The former list has to be taken out before current_list is replaced, as both loops below
    // compare the two.
    const std::vector<std::uint32_t> old_list = std::move(view.current_list);
    view.current = *zone;
    view.current_list = ordered_visible(*zone, position);
    const auto flag = static_cast<std::uint8_t>(dirty ? 1 : 0);
    // A clean change from {A, B} to {B, C} turns A off and C on. A dirty one turns off both A and
    // B, then turns on B and C, so B is reported twice with the flag set to 1.
    for (std::uint32_t key : old_list) {
        if (key == 0 || (!dirty && listed(view.current_list, key))) continue;
        if (!has(view.active, key)) continue;
        set_active(view, key, false);
        // A forced key stays present whatever the zone says: its active state is updated, but no
        // change is reported.
        if (!has(view.forced, key)) changes.push_back({key, 0, flag});
    }
    for (std::uint32_t key : view.current_list) {
        if (key == 0 || (!dirty && listed(old_list, key))) continue;
        // Also keeps a key that occurs twice in the list from being reported twice.
        if (has(view.active, key)) continue;
        set_active(view, key, true);
        if (!has(view.forced, key)) changes.push_back({key, 1, flag});
    }
    view.dirty = false;
    return changes;
}

// A key is present if either set holds it, which is why update and set_forced each consult the
// other's set before reporting.
bool ZoneTracker::is_active(const ZoneView& view, std::uint32_t key) {
    return has(view.active, key) || has(view.forced, key);
}

void ZoneTracker::set_active(ZoneView& view, std::uint32_t key, bool on) {
    if (on) {
        insert_sorted(view.active, key);
        return;
    }
    const auto at = std::lower_bound(view.active.begin(), view.active.end(), key);
    if (at != view.active.end() && *at == key) view.active.erase(at);
}

// Replaces the forced set and reports just the keys whose presence really changes. With forced {4,
// 7}, active {9} and new keys {7, 9}, the result is 4 off; 7 stays forced and 9 was already
// present.
std::vector<ZoneForcedChange> ZoneTracker::set_forced(ZoneView& view,
                                                      std::vector<std::uint32_t> keys) {
    // Sorting and removing duplicates comes first because has searches keys by bisection, and the
    // result becomes view.forced, which is searched in the same way.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::vector<ZoneForcedChange> changes;
    for (std::uint32_t key : view.forced) {
        if (key != 0 && !has(keys, key) && !has(view.active, key)) changes.push_back({key, 0});
    }
    for (std::uint32_t key : keys) {
        if (key != 0 && !has(view.forced, key) && !has(view.active, key))
            changes.push_back({key, 1});
    }
    // Stored last, since both loops need the former set for comparison.
    view.forced = std::move(keys);
    return changes;
}

}  // namespace tovik
