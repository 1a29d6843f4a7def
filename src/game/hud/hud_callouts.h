#pragma once
// The HUD's callouts and trackers: short labels the HUD attaches to objects
// of the level, each with a tracker that carries the object's position and
// is projected onto the screen every frame. Lock trackers share the list.
// The HUD object keeps the records; these are their types and the pure
// placement math.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console_matrix.h"
#include "hud_math.h"
#include "ie_screen.h"

namespace tovik {

// An object as the callouts read it: its root state bytes (enabled,
// present, retired), its point when known and its status when known
// (0 alive, 2 dying, 3 dead). The callout shows while the first two root
// bytes are set and the third is clear.
struct HudCalloutObject {
    std::array<std::uint8_t, 3> root{};
    std::optional<std::array<float, 4>> point;
    std::optional<std::uint8_t> state;
    friend bool operator==(const HudCalloutObject&, const HudCalloutObject&) = default;
};

// The game camera for off-screen placement: rows right, forward, third
// axis, position (world z up), and the horizontal half angle in radians.
struct HudCalloutEdgeCamera {
    ConsoleMatrix rows{};
    float half_angle = 0.0f;
};

using HudCalloutLookup = std::function<std::optional<HudCalloutObject>(std::uint32_t key)>;
// Where the object of (key, kind) is now, or nothing.
using HudTrackerPosition =
    std::function<std::optional<ConsoleVector>(std::uint32_t key, std::uint32_t kind)>;

// The in-level GUI as the callouts read it each frame: a page that holds
// the pad hides them all; a screen that is up (an awake popup, a focused
// widget) hides them unless the GUI's state is 1 (the weapon select's
// strip, over which the field stays in view).
struct HudCalloutGui {
    bool hide_all = false;
    bool busy = false;
    std::int32_t state = 0;
};

// What the play session gives the callouts each frame.
struct HudCalloutUpdate {
    float elapsed = 0.0f;
    bool hide_all = false;
    bool gui_busy = false;
    std::int32_t gui_state = 0;
    std::array<float, 3> viewer{};
    bool distance_test = false;
    HudCalloutLookup lookup;
};

struct HudCallout {
    std::uint32_t object_key = 0;
    float timer = 0.0f;  // seconds; 0 or less: none
    std::uint32_t kind = 0;
    std::int32_t element = -1;
    std::int32_t tracker = -1;
    float distance_squared = 0.0f;
    bool edge_capable = false;
    friend bool operator==(const HudCallout&, const HudCallout&) = default;
};

// A callout as the mission scripts keep it: the object, the kind (slot),
// the text, the timer in whole seconds and whether it may go to the edges.
struct HudScriptCallout {
    std::uint32_t object_key = 0;
    std::uint32_t kind = 0;
    std::string text;
    float timer = 0.0f;
    bool edge_capable = false;
    friend bool operator==(const HudScriptCallout&, const HudScriptCallout&) = default;
};

// Never erased: a finished tracker stays in the list marked deleted, so
// indices held elsewhere stay valid.
struct HudTracker {
    std::int32_t element = -1;
    bool visible = false;
    std::uint32_t object_key = 0;
    ConsoleVector position{};
    std::uint32_t kind = 0;  // the callout kind, or the lock's sub-target
    bool closing = false;
    bool active = false;
    bool deleted = false;
    bool callout_tracker = false;
    bool map_tracker = false;
    friend bool operator==(const HudTracker&, const HudTracker&) = default;
};

// The visibility values a callout's element takes this frame, in order,
// and whether the callout goes.
struct HudCalloutVisibility {
    std::vector<bool> values;
    bool remove = false;
};

// The element's visibility values for the frame, with the callout's
// distance and timer updated. Plain: the element is on the "hscallout"
// node; map distance skip: the map screen is up, which skips the distance
// test.
HudCalloutVisibility callout_visibility(HudCallout& callout, const HudCalloutUpdate& update,
                                        bool plain, bool map_shown, bool map_distance_skip);

struct HudEdgePlacement {
    bool placed = false;
    std::int32_t edge = 3;  // 0 left, 1 right, 2 top, 3 bottom
    ConsoleVector position{};
};

// What an edge-capable callout's placement reads: its tracker's screen
// position, the "hscallout_bottom" rectangle (left, bottom, width,
// height), its squared distance and the HUD's size.
struct HudEdgeInput {
    ConsoleVector screen{};
    IeRect rectangle;
    float distance_squared = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

// The text's TEXT-frame top edge and height, or nothing to grow by.
using HudEdgeTextHeight = std::function<std::optional<std::array<float, 2>>()>;
// The off-screen x and y for the current position, or nothing when the
// object has no position.
using HudEdgeOffscreen = std::function<std::optional<ConsoleVector>(const ConsoleVector& current)>;

HudEdgePlacement place_callout_on_edge(const HudEdgeInput& input,
                                       const HudEdgeOffscreen& offscreen,
                                       const HudEdgeTextHeight& text_height);

// The current position with x and y turned toward the target from the
// camera, in HUD pixels; z and w kept.
ConsoleVector offscreen_direction(const HudCalloutEdgeCamera& camera, const ConsoleVector& target,
                                  float width, float height, const ConsoleVector& current);

}  // namespace tovik
