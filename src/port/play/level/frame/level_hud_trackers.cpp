/*
 * Drives an existing HudObject's callouts and trackers through callbacks into the play session.
 * frame() advances the state: it puts finished trackers on a waiting list, deletes those that are
 * due and updates the callouts. draw() then projects the trackers with the camera of that moment
 * and places the callouts on the map or at the screen's edges. Both resolve object keys through
 * position(), so an absent lookup or object gives no position instead of an error. The free
 * functions derive the cameras from one CameraFrame with a common half angle.
 */
#include "level_hud_trackers.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "hud_object.h"
#include "hud_projection.h"
#include "level_shadow_frame.h"

namespace tovik::play {
namespace {

// The far distance of the trackers' projection: only the sign of the depth
// matters to the callouts, so any distance past the level's size does.
constexpr float kTrackerFar = 2000.0f;
constexpr float kTrackerNear = 1.25f;
// A finished tracker's element is removed this long after its closing ends.
constexpr double kTrackerDeleteDelay = 0.1;

std::string fixed1(float v) {
    std::ostringstream s;
    s << std::fixed << std::setprecision(1) << v;
    return s.str();
}

}  // namespace

// The tangent is scaled, not the angle: dividing by 0.75 (height over width) turns the vertical
// half angle's tangent into the horizontal one. A fov of 90 degrees gives tan 45 = 1, then 1.333,
// so a half angle of about 53.1 degrees.
float hud_horizontal_half_angle(const CameraFrame& frame) {
    return std::atan(std::tan(frame.fov * 0.5f) / 0.75f);
}

HudRenderCamera game_render_camera(const CameraFrame& frame) {
    HudRenderCamera camera;
    camera.width = kHudWidth;
    camera.height = kHudHeight;
    camera.near_distance = kTrackerNear;
    camera.far_distance = kTrackerFar;
    camera.projection = depth_along_y_projection(
        view_projection(hud_horizontal_half_angle(frame), kTrackerNear, kTrackerFar, kConsoleIdentity));
    return camera;
}

GuiViewProjection game_gui_camera(const CameraFrame& frame) {
    return hud_gui_camera(hud_horizontal_half_angle(frame), kTrackerNear, kTrackerFar);
}

HudCalloutEdgeCamera game_edge_camera(const CameraFrame& frame) {
    return {camera_world_matrix(frame), hud_horizontal_half_angle(frame)};
}

HudCalloutLookup script_key_callout_lookup(HudCalloutLookup session,
                                           std::uint32_t script_player_key,
                                           std::uint32_t session_player_id) {
    return [session = std::move(session), script_player_key,
            session_player_id](std::uint32_t key) -> std::optional<HudCalloutObject> {
        // The wrapper is itself non-empty even around an empty session, so a caller testing it for
        // emptiness sees a lookup; the missing session shows here as an object not found.
        if (!session) return std::nullopt;
        return session(key == script_player_key ? session_player_id : key);
    };
}

LevelHudTrackers::LevelHudTrackers(HudObject& hud, HudTrackerSources sources)
    : hud_(hud), sources_(std::move(sources)) {}

std::optional<ConsoleVector> LevelHudTrackers::position(std::uint32_t key, std::uint32_t) const {
    if (!sources_.lookup) return std::nullopt;
    const std::optional<HudCalloutObject> object = sources_.lookup(key);
    // An object without a point counts as having no position. The w handed on is 1 whatever the
    // point stores, so matrices apply their translation to it.
    if (!object || !object->point) return std::nullopt;
    const std::array<float, 4>& p = *object->point;
    return ConsoleVector{p[0], p[1], p[2], 1.0f};
}

void LevelHudTrackers::frame(double game_time, float seconds, std::uint32_t frame_number,
                             std::ostream& out) {
    const HudTrackerPosition at = [this](std::uint32_t key, std::uint32_t kind) {
        return position(key, kind);
    };
    for (const std::int32_t finished : hud_.collect_finished_trackers(at)) {
        if (!sources_.mission_scripts) {
            throw std::runtime_error(
                "003cb230: a tracker's delayed delete without the script callback list 0055a2e0 "
                "(--mission-scripts)");
        }
        // A tracker collected at game time 12.0 is due at 12.1. The due time lies ahead of
        // game_time, so the pass below leaves it for a later frame.
        pending_.push_back({finished, game_time + kTrackerDeleteDelay});
    }
    // The predicate deletes as it goes; returning true drops the entry with it, so a tracker is
    // not deleted again on the next frame.
    std::erase_if(pending_, [&](const Pending& p) {
        if (p.due > game_time) return false;
        hud_.delete_tracker(p.tracker);
        out << "HUD tracker " << p.tracker << " deleted at frame " << frame_number
            << " (003cb230, 0.1 s after its closing)\n";
        return true;
    });

    HudCalloutUpdate update;
    update.elapsed = seconds;
    if (sources_.gui) {
        const HudCalloutGui gui = sources_.gui();
        update.hide_all = gui.hide_all;
        update.gui_busy = gui.busy;
        update.gui_state = gui.state;
    }
    update.distance_test = true;
    update.lookup = sources_.lookup;
    if (sources_.camera) {
        // Row 3 of the view matrix holds the camera's position. Without a camera the viewer keeps
        // its default, though the distance test stays on.
        if (const std::optional<CameraFrame> camera = sources_.camera()) {
            update.viewer = {camera->view[3][0], camera->view[3][1], camera->view[3][2]};
        }
    }
    if (!sources_.lookup && !hud_.callouts.empty() && !without_combat_reported_) {
        without_combat_reported_ = true;
        out << "HUD callouts at frame " << frame_number
            << " (00242400): hidden, their objects are the combat session's (--combat)\n";
    }
    hud_.update_callouts(update);
}

void LevelHudTrackers::draw(std::uint32_t frame_number, std::ostream& out) {
    if (!sources_.camera) return;
    const std::optional<CameraFrame> camera = sources_.camera();
    if (!camera) return;
    const HudRenderCamera render = game_render_camera(*camera);
    const std::optional<ConsoleMatrix> view = camera_world_matrix(*camera);
    // With the HUD map its view and render camera place the map's trackers.
    std::optional<HudMapView> map;
    if (sources_.map_view) map = sources_.map_view();
    // Trackers are projected before either branch, with the map shown or not. The map pointer
    // refers to this call's local copy and ends with it.
    hud_.draw_trackers(view, &render, map ? &*map : nullptr);
    if (hud_.map_shown) {
        if (!map) {
            throw std::runtime_error(
                "unhosted(0x244bd8): the HUD draw's map path without the HUD map (--gui-overlay "
                "--textured)");
        }
        // While the map is shown its path places the callouts, not the
        // edges of the game view.
        hud_.draw_map_path(view, &*map);
        report(frame_number, out);
        return;
    }
    const HudTrackerPosition at = [this](std::uint32_t key, std::uint32_t kind) {
        return position(key, kind);
    };
    hud_.callout_edges(game_edge_camera(*camera), at, kHudWidth, kHudHeight);
    report(frame_number, out);
}

void LevelHudTrackers::report(std::uint32_t frame_number, std::ostream& out) {
    // One line whenever what the callouts show changes: each callout's
    // object, whether its element is shown and where it was placed.
    std::ostringstream line;
    const IeScreen& screen = *hud_.screen;
    for (const HudCallout& c : hud_.callouts) {
        line << "; object " << c.object_key << " kind " << c.kind;
        if (c.element < 0) {
            line << " without element";
            continue;
        }
        const IeElement& e = screen.elements.at(static_cast<std::size_t>(c.element));
        if (!e.shown) {
            line << " hidden";
            continue;
        }
        line << " shown at (" << fixed1(e.offset[0]) << ", " << fixed1(e.offset[1]) << ")";
    }
    const std::string text = line.str();
    // The compared text has neither the frame number nor the live tracker count, so a change in
    // those alone prints nothing, nor does a move too small to alter the rounded tenths. It starts
    // empty, so a HUD without callouts is silent until one appears.
    if (text == last_report_) return;
    last_report_ = text;
    out << "HUD callouts at frame " << frame_number << " (003e97d0, drawn by 003e7670): "
        << hud_.callouts.size() << " callouts, "
        << std::count_if(hud_.trackers.begin(), hud_.trackers.end(),
                         [](const HudTracker& t) { return t.active && !t.deleted; })
        << " live trackers" << text << "\n";
}

}  // namespace tovik::play
