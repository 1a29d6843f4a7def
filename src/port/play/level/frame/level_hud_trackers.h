#pragma once
// The HUD's callouts and trackers in a level drawn with --gui-overlay: once
// a frame the trackers take their objects' positions (those whose closing
// animation ended are deleted a tenth of a second later), the callouts run
// their visibility and timers, and before the overlay draws, every tracker
// is projected through the game camera and the edge-capable callouts are
// moved onto the screen's edges.
//
// Game thread only.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "hud_callouts.h"
#include "hud_math.h"
#include "level_object_hooks.h"

namespace tovik {
class HudObject;
}

namespace tovik::play {

// The console HUD's size in its own pixels: the callouts' edges and the
// render camera's viewport (centred on the screen's middle).
inline constexpr float kHudWidth = 640.0f;
inline constexpr float kHudHeight = 448.0f;

// The horizontal half angle of a camera frame whose field of view is
// vertical, on the HUD's 4:3 screen.
float hud_horizontal_half_angle(const CameraFrame& frame);
// The render camera the trackers project through: the HUD's viewport, near
// 1.25, far 2000 and the HUD's perspective of the frame's half angle.
HudRenderCamera game_render_camera(const CameraFrame& frame);
// The GUI's perspective camera record of the frame, through which the
// overlay projects the HUD's camera-space elements (the lock reticle the
// lock tracker carries): the trackers' near, far and half angle.
GuiViewProjection game_gui_camera(const CameraFrame& frame);
// The camera the off-screen callouts turn toward their objects with.
HudCalloutEdgeCamera game_edge_camera(const CameraFrame& frame);

// What a level's trackers read of the play session each frame.
struct HudTrackerSources {
    // The callout objects of the combat session; empty without --combat,
    // when the callouts stay hidden and no tracker is drawn.
    HudCalloutLookup lookup;
    // The settled game camera; none before the level has stepped.
    std::function<std::optional<CameraFrame>()> camera;
    // The in-level GUI's pages and screens; none without the overlay.
    std::function<HudCalloutGui()> gui;
    // Mission scripts are running (their scheduler deletes the trackers).
    bool mission_scripts = false;
    // The HUD map's view and render camera; none without the overlay's
    // HUD map.
    std::function<std::optional<HudMapView>()> map_view;
};

// The callout lookup over the combat session's objects (`session`, by the
// session's object IDs): a callout's object key is the scripts' key, which
// for the player (`script_player_key`, the scripts' player record) is not
// the session's ID of the player (`session_player_id`); that key asks for
// the session's player, every other key (an NPC's actor ID, an object's
// ID) for itself. A key the session does not know finds nothing, and its
// callout stays hidden.
HudCalloutLookup script_key_callout_lookup(HudCalloutLookup session,
                                           std::uint32_t script_player_key,
                                           std::uint32_t session_player_id);

class LevelHudTrackers {
public:
    LevelHudTrackers(HudObject& hud, HudTrackerSources sources);

    // The frame before the draw: tracker positions, the deletions that are
    // due, then the callouts' update over `seconds`.
    void frame(double game_time, float seconds, std::uint32_t frame_number, std::ostream& out);
    // Before the overlay's draw: the trackers, the map path while the map
    // is shown and the edges. Nothing before the level has a camera.
    void draw(std::uint32_t frame_number, std::ostream& out);

    // The tracker of (object key, kind)'s position, from the callout lookup.
    std::optional<ConsoleVector> position(std::uint32_t key, std::uint32_t kind) const;

private:
    void report(std::uint32_t frame_number, std::ostream& out);

    HudObject& hud_;
    HudTrackerSources sources_;
    struct Pending {
        std::int32_t tracker = -1;
        double due = 0.0;
    };
    std::vector<Pending> pending_;
    bool without_combat_reported_ = false;
    std::string last_report_;
};

}  // namespace tovik::play
