/*
 * Keeps three records of an interact object in step when a link message switches it: the zone
 * tracker's active flag, the enabled map and the registration with combat. Disabling an active
 * object clears the flag and unregisters it; enabling touches only the tracker and the map. The
 * level-start pass shares the lookup and the unregistering, but leaves tracker and map alone.
 */
#include "interact_link.h"

#include <stdexcept>
#include <string>

#include "host_slot.h"
#include "zone_tracker.h"

namespace tovik {

namespace {

constexpr const char* kInteractLinkCombat = "InteractLinkCombat";

// The index matters as much as the record, since it forms the combat handle: index 5 is
// 0xB0000005. With duplicate IDs the first wins; without a match `index` is left as it was.
const PopulationObject* first_record_with_id(const std::vector<PopulationObject>& records,
                                             std::uint32_t id, std::size_t& index) {
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i].id == id) {
            index = i;
            return &records[i];
        }
    }
    return nullptr;
}

void unregister_record(const InteractLinkCombat& combat, std::size_t index) {
    host_slot(combat.unregister_host_object, kInteractLinkCombat, "unregister_host_object")(
        kPopulationObjectHandleBase + index);
}

}  // namespace

void apply_interact_link(std::uint32_t id, bool enable, bool load_time,
                         const std::vector<PopulationObject>& records,
                         std::map<std::uint32_t, std::uint8_t>& enabled_map, ZoneView* zones,
                         const InteractLinkCombat* combat) {
    // Stays false at load time and without zones, so a Disable then writes only the map.
    bool active = false;
    if (load_time) {
        if (enable) {
            throw std::runtime_error("InteractGOBJ " + std::to_string(id) +
                                     ": a load-time EnableMsg (00172ae0 sends only DisableMsgs)");
        }
    } else if (zones != nullptr && ZoneTracker::is_active(*zones, id)) {
        // An ID with no map entry counts as enabled.
        const auto entry = enabled_map.find(id);
        active = entry == enabled_map.end() || entry->second != 0;
    }
    if (enable) {
        if (!active && zones != nullptr) ZoneTracker::set_active(*zones, id, true);
    } else if (active) {
        // `active` needs the tracker, so it exists here.
        ZoneTracker::set_active(*zones, id, false);
        if (combat != nullptr) {
            std::size_t index = 0;
            if (first_record_with_id(records, id, index) == nullptr) {
                throw std::runtime_error("0021abc0: InteractGOBJ " + std::to_string(id) +
                                         " has no hosted population identity");
            }
            unregister_record(*combat, index);
        }
    }
    // With 0 stored, a repeated Disable finds `active` false and does not unregister the object
    // twice.
    enabled_map[id] = enable ? 1 : 0;
}

void unregister_modelless_objects(
    const std::vector<std::pair<std::uint32_t, std::uint8_t>>& entries,
    const std::vector<PopulationObject>& records, const InteractLinkCombat* combat) {
    if (combat == nullptr) return;
    for (const auto& [id, flag] : entries) {
        if (flag != 0) continue;
        std::size_t index = 0;
        const PopulationObject* record = first_record_with_id(records, id, index);
        // An ID without a record is passed over here, while apply_interact_link throws when it has
        // to unregister one.
        if (record != nullptr && record->model == "no_wxm") unregister_record(*combat, index);
    }
}

}  // namespace tovik
