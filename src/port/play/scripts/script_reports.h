#pragma once
// What the mission scripts did, printed once each in the order the mission
// script host recorded it: the native calls, objective results and
// progression objectives of a frame, then the display labels, HUD objective
// markers and item changes; and how a terrain zone switch turned the level's
// objects on and off.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <set>
#include <string>
#include <vector>

namespace tovik {
class MissionScriptHost;
}

namespace tovik::play {

// How many records of each of the host's lists were printed already.
struct ScriptReportCursor {
    std::size_t native_calls = 0;
    std::size_t objective_results = 0;
    std::size_t progression_objectives = 0;
    std::size_t display_labels = 0;
    std::size_t unresolved_labels = 0;
    std::size_t objective_markers = 0;
    std::size_t item_changes = 0;
};

// The new native calls, objective results and progression objectives of
// frame `frame`, then the objective state report tagged "frame <frame>".
void print_script_frame_report(const MissionScriptHost& host, ScriptReportCursor& cursor,
                               std::uint32_t frame, std::ostream& out);
// The new display labels, objective labels without their text, HUD
// objective markers and item changes.
void print_objective_state_report(const MissionScriptHost& host, ScriptReportCursor& cursor,
                                  const std::string& tag, std::ostream& out);

// One terrain zone switch: the zone now active and the objects it changed.
struct ZoneActivation {
    std::uint32_t zone = 0;
    struct Entry {
        std::uint32_t object = 0;
        bool present = false;
        bool forced = false;
    };
    std::vector<Entry> entries;
};
// The objects the zone report names, and the hosted hotboxes with whether
// each one's object is present.
struct ZoneReportObjects {
    std::set<std::uint32_t> pathed_objects;
    std::set<std::uint32_t> generators;
    std::set<std::uint32_t> fire_zones;
    std::vector<std::uint32_t> hosted_hotboxes;
    std::function<bool(std::uint32_t object)> present;
};
void print_zone_activation_report(const ZoneActivation& activation,
                                  const ZoneReportObjects& objects, const std::string& tag,
                                  std::ostream& out);

}  // namespace tovik::play
