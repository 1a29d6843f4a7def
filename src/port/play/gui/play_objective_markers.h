#pragma once
// The play session's objective-marker queue and the binding that reads it
// once a frame: each built marker gets a record on the HUD's radar and, with
// the overlay's HUD map, a map sprite and its place in the map's waypoint
// selection; each removal takes them away again. The HUD hosts its radar
// only under the overlay: without it the records are kept and nothing is
// drawn.
//
// Game thread only.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <vector>

namespace tovik {

class HudObject;
class PlayGuiHost;

struct ObjectiveMarkerItem {
    bool removal = false;
    std::uint32_t objective = 0;
    std::uint8_t kind = 0;
    friend bool operator==(const ObjectiveMarkerItem&, const ObjectiveMarkerItem&) = default;
};

struct PlayObjectiveMarkers {
    HudObject* hud = nullptr;
    PlayGuiHost* host = nullptr;  // null without the overlay: the radar only
    const std::uint32_t* frame = nullptr;
    std::ostream* out = nullptr;

    // Appended by the play session; read from `unread` on.
    std::vector<ObjectiveMarkerItem> queue;
    std::size_t unread = 0;
    std::uint32_t next_record = 0;
    std::map<std::uint32_t, std::uint32_t> records;  // objective ID -> record number
    // The objective IDs the play session shows: each built one, in the
    // order built, until its removal.
    std::vector<std::uint32_t> shown;

    // Reads every unread item in order. A removal of an objective never
    // built raises "00272d50: an objective record removed before it was
    // built" and stays unread; the items before it stay applied.
    void run();
};

}  // namespace tovik
