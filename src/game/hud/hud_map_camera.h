#pragma once
// The pause menu's map screen camera: the level seen from above at map
// scale, easing toward the followed object, its pitch and field of view
// steered with the pads; and the objective selected among the map's
// objective markers. The console's float rules throughout.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "console_matrix.h"
#include "hud_math.h"

namespace tovik {

// A box of the level's bounds: minimum and maximum corners, valid flag.
struct MapBoundsBox {
    std::array<float, 4> minimum{};
    std::array<float, 4> maximum{};
    bool valid = false;
};

// What the camera update reads each frame.
struct MapCameraFrame {
    float yaw = 0.0f;
    std::uint32_t player_key = 0;
    std::function<std::optional<std::array<float, 4>>(std::uint32_t key)> position;
};

struct HudMapCamera {
    static constexpr float kLowestPitch = 0.2617994f;
    static constexpr float kHighestPitch = 1.5707964f;
    static constexpr float kStartPitch = 0.35f;
    // Steering events for the map screen's host.
    static constexpr std::int32_t kStartedMoving = 16;
    static constexpr std::int32_t kStoppedMoving = 17;

    float scale = 0.25f;
    float inverse_scale = 4.0f;
    bool level_known = false;
    float size = 0.0f;
    float distance = 0.0f;  // negative
    float fit_field_of_view = 0.0f;
    float widest_field_of_view = 0.0f;
    float far_distance = 0.0f;
    float near_distance = 0.0f;
    float pitch = kStartPitch;
    std::array<std::uint32_t, 2> zeroed_a{};
    std::array<std::uint32_t, 2> zeroed_b{};
    float field_of_view = 0.0f;
    bool moving = false;
    float sprite_scale = 1.25f;
    ConsoleMatrix view = kConsoleIdentity;
    std::uint32_t followed = 0;
    std::uint32_t previous = 0;
    std::array<float, 4> focus{};
    std::array<float, 4> previous_focus{};
    float ease_time = 0.0f;
    float refollow_time = 0.0f;

    void update(float step, const MapCameraFrame& frame);
    void follow(std::uint32_t key);
    void reset();
    void tick_refollow(float step, std::optional<std::uint32_t> key);
    // 16 when steering starts, 17 when it stops, else 0.
    std::int32_t steer(float first_x, float first_y, float second_x, float second_y);
    // Widens the field of view to take in a and b; returns the angle they need.
    float fit_fov(const std::array<float, 4>& a, const std::array<float, 4>& b,
                     float numerator, float denominator);
};

// 0..17 in the level table, -1 for a name outside it.
std::int32_t map_level_index(std::string_view level);
HudMapCamera map_camera_for_level(std::int32_t level_index, const std::vector<MapBoundsBox>& bounds);

// The view with its rotation scaled to take world positions (the sprites'
// camera and the HUD's map path).
ConsoleMatrix map_view_matrix(const HudMapCamera& camera);
// The view under the HUD perspective (field of view, near, far) for the map
// models, which are built at map scale. The view's depth runs along its y
// axis and the screen's vertical along z; the projection takes them so.
ConsoleMatrix map_view_projection(const HudMapCamera& camera);
// The same perspective from the near plane 1.25 for the sprites, whose
// vertices the map-scale view has already placed: the map's render camera
// of its field of view and far distance.
ConsoleMatrix map_projection(const HudMapCamera& camera);
// The map's view as the HUD's map path places its callouts through it: the
// map-scale view and the map's render camera on the viewport, its
// projection taking the depth from y, so a callout's object lands where
// the map draws its sprite.
HudMapView map_tracker_view(const HudMapCamera& camera, const std::array<float, 4>& viewport);

// The objective chosen on the map among its objective markers.
struct MapObjectiveSelection {
    std::uint32_t selected = 0;
    bool has_selection = false;

    bool select_next(const std::vector<std::uint32_t>& list);
    bool select_previous(const std::vector<std::uint32_t>& list);
    bool select_first_if_none(const std::vector<std::uint32_t>& list);
    bool on_objective_added(std::uint32_t id, std::uint8_t kind);
    bool on_objective_removed(std::uint32_t id, std::uint8_t kind,
                              const std::vector<std::uint32_t>& list);
};

}  // namespace tovik
