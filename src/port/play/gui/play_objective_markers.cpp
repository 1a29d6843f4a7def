/*
 * Works through the queued objective-marker builds and removals in order and keeps the radar, the
 * map sprites and the map's waypoint selection in step. Each build draws a fresh record number and
 * files it under the objective ID, which is how the later removal finds its sprites. An item
 * counts as read only at the end of its own step, so one that raises an error is met again by the
 * next call.
 */
#include "play_objective_markers.h"

#include <algorithm>
#include <array>
#include <iostream>
#include <stdexcept>

#include "hud_markers.h"
#include "hud_object.h"
#include "play_gui_host.h"

namespace tovik {

namespace {

// The plain style an objective's marker takes when it is built.
constexpr std::array<float, 4> kBuiltMarkerColour{1.0f, 1.0f, 1.0f, 1.0f};

// Called only once an item is waiting, so a missing HUD does no harm while the queue is empty.
HudObject& radar_hud(HudObject* hud) {
    if (hud == nullptr || !hud->screen) {
        throw std::runtime_error("00274750: an objective marker without the HUD's radar screen");
    }
    return *hud;
}

}  // namespace

void PlayObjectiveMarkers::run() {
    std::ostream& os = out != nullptr ? *out : std::cout;
    const std::uint32_t now = frame != nullptr ? *frame : 0;
    while (unread < queue.size()) {
        // A copy, so the item stays valid even if the queue grows and moves its storage.
        const ObjectiveMarkerItem item = queue[unread];
        HudObject& radar = radar_hud(hud);
        // The HUD hosts its radar only under the overlay (--gui-overlay).
        const bool blips = radar.radar_hosted;
        // The map is there once the overlay built it; its selection with it.
        const bool map = host != nullptr && host->map_screen.has_value();
        // The sprites need only the map screen, the selection needs the map state too, so the two
        // are tested apart.
        const bool map_active = map && host->map_state.has_value();
        if (!item.removal) {
            // Numbers are not reused. Building objective 7 twice gives records 0 and 1: the table
            // then holds 1, while `shown` keeps 7 once, in its first place.
            const std::uint32_t record = next_record++;
            records[item.objective] = record;
            if (std::find(shown.begin(), shown.end(), item.objective) == shown.end()) shown.push_back(item.objective);
            HudSpriteEvent built;
            // Operation 0 adds a sprite; the removal below uses 1 with the same key.
            built.operation = 0;
            built.key = record;
            built.value = item.objective;
            built.kind = item.kind;
            if (map) host->map_markers.update_map_sprite(*host->map_screen, host->map_nodes, built, 0.0f, 0.0f);
            if (blips) {
                radar.radar_markers.update_blip(*radar.screen, radar.radar, built, 0.0f, 0.0f);
                // The colour is set by record number, so the blip must have been added first.
                radar.radar_markers.set_blip_colour(*radar.screen, record, kBuiltMarkerColour);
            }
            // The map sprite takes the plain style too: the colour of its
            // element, which keeps the node the add chose.
            if (map) host->map_markers.set_map_sprite_colour(*host->map_screen, record, kBuiltMarkerColour);
            if (map_active) {
                host->map_records[item.objective] = record;
                // The highlight is redrawn and committed only when the map state reports a change.
                if (host->map_state->add_objective(item.objective, item.kind)) {
                    host->map_highlight();
                    host->map_commit();
                }
            }
            os << "HUD objective marker at frame " << now << ": 00274750 builds record " << item.objective
               << " (kind " << static_cast<unsigned>(item.kind) << ")"
               << (blips ? (map ? " on the radar and the map" : " on the radar") : ", not drawn without --gui-overlay")
               << "\n";
            ++unread;
            continue;
        }
        // Raised before anything is touched, and `unread` still points at this item.
        const auto found = records.find(item.objective);
        if (found == records.end()) throw std::runtime_error("00272d50: an objective record removed before it was built");
        const std::uint32_t record = found->second;
        if (map_active) {
            // `shown` still lists the objective at this point; it is taken out only after the map
            // state has worked with the list.
            if (host->map_state->remove_objective(item.objective, item.kind, shown)) {
                host->map_highlight();
                host->map_commit();
            } else if (host->map_state->selection.has_selection &&
                       host->map_state->selection.selected == item.objective) {
                // The map state reported no change, yet the selection still names this objective,
                // so it is emptied here and does not point at a marker that is gone.
                host->map_state->selection.has_selection = false;
                host->map_state->selection.selected = 0;
            }
        }
        shown.erase(std::remove(shown.begin(), shown.end(), item.objective), shown.end());
        HudSpriteEvent removed;
        removed.operation = 1;
        removed.key = record;
        removed.value = item.objective;
        removed.kind = 0;
        if (map) host->map_markers.update_map_sprite(*host->map_screen, host->map_nodes, removed, 0.0f, 0.0f);
        if (blips) radar.radar_markers.update_blip(*radar.screen, radar.radar, removed, 0.0f, 0.0f);
        records.erase(found);
        if (host != nullptr) host->map_records.erase(item.objective);
        os << "HUD objective marker at frame " << now << ": 00272d50 removes record " << item.objective << "\n";
        ++unread;
    }
}

}  // namespace tovik
