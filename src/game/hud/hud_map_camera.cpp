/*
 * Builds the map camera for a level, moves it each frame and turns it into the matrices that draw
 * the map. map_level_index gives the row map_camera_for_level reads, and reset() opens the field
 * of view, which starts at 0. A change of target or pitch reaches the matrices only through the
 * next update(), while a change of field of view is read directly by the projections. The stored
 * view takes points already at map scale. The objective selection at the end is separate and steps
 * through a list that the caller passes in.
 */
#include "hud_map_camera.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

#include "console_float.h"
#include "hud_math.h"
#include "hud_projection.h"
#include "zh_math.h"
#include "zh_rotation.h"

namespace tovik {
namespace {

constexpr float kMapQuarterPi = 0.785398185f;
constexpr float kMapPi = 3.14159274f;
constexpr float kEaseSeconds = 0.5f;
constexpr float kMapNear = 1.25f;

// Parallel to kMapSizes: the index of a name picks its size, so both tables and the limit 17 in
// map_camera_for_level have to change together. TORONTO2 is index 1 with size 463.
constexpr std::array<std::string_view, 18> kMapLevels = {
    "TORONTO1", "TORONTO2", "TORONTO3", "ITALY",  "BELARUS1", "BELARUS2",
    "KYRGSTAN", "YEMEN1",   "YEMEN2",   "MINSK",  "CHECHNYA", "LORELEI",
    "TOKYO",    "MYANMAR",  "ZURICH",   "MNTNEGR1", "UKRAINE", "TRAINING"};
constexpr std::array<float, 18> kMapSizes = {1570.0f,  463.0f,   522.0f,   654.0f,   1260.71f,
                                             1863.99f, 906.0f,   904.441f, 410.0f,   769.0f,
                                             725.93f,  889.0f,   570.0f,   1426.82f, 507.476f,
                                             471.032f, 679.13f,  390.485f};

float map_length(float dx, float dy, float dz) {
    const float squared = add_flush_denormal(
        add_flush_denormal(mul_flush_denormal(dx, dx), mul_flush_denormal(dy, dy)),
        mul_flush_denormal(dz, dz));
    return flush_denormal(std::sqrt(squared));
}

// Flat element i is row i / 4, column i % 4, so the translation in row 3 sits at 12 to 14. flat_of
// is the exact inverse.
ZhMatrix nested_of(const ConsoleMatrix& m) {
    ZhMatrix out{};
    for (std::size_t i = 0; i < 16; ++i) out[i / 4][i % 4] = m[i];
    return out;
}

ConsoleMatrix flat_of(const ZhMatrix& m) {
    ConsoleMatrix out{};
    for (std::size_t i = 0; i < 16; ++i) out[i] = m[i / 4][i % 4];
    return out;
}

}  // namespace

// The match is exact and case-sensitive. The -1 for an unknown name is valid input for
// map_camera_for_level.
std::int32_t map_level_index(std::string_view level) {
    for (std::size_t i = 0; i < kMapLevels.size(); ++i)
        if (kMapLevels[i] == level) return static_cast<std::int32_t>(i);
    return -1;
}

HudMapCamera map_camera_for_level(std::int32_t level_index, const std::vector<MapBoundsBox>& bounds) {
    // The seeds are inverted, so without a usable box low[0] stays above high[0] and the size
    // becomes 0. They also take part in the result: one box from 100 to 200 on an axis gives 10 to
    // 200.
    std::array<float, 4> low{10.0f, 10.0f, 10.0f, 1.0f};
    std::array<float, 4> high{-10.0f, -10.0f, -10.0f, 1.0f};
    for (const MapBoundsBox& box : bounds) {
        if (!box.valid || box.maximum[0] < box.minimum[0]) continue;
        for (std::size_t k = 0; k < 4; ++k) {
            low[k] = std::min(low[k], box.minimum[k]);
            high[k] = std::max(high[k], box.maximum[k]);
        }
    }
    HudMapCamera camera;
    camera.size = low[0] <= high[0]
                      ? map_length(sub_flush_denormal(high[0], low[0]),
                                   sub_flush_denormal(high[1], low[1]),
                                   sub_flush_denormal(high[2], low[2]))
                      : 0.0f;
    // -1 passes and keeps the default scale with level_known false; an index past the table throws
    // before kMapSizes is read.
    if (level_index > 17) {
        throw std::runtime_error("0026e6e0: 004acce0 has no entry " + std::to_string(level_index));
    }
    camera.scale = 0.25f;
    camera.level_known = false;
    if (level_index >= 0) {
        const float map_size = kMapSizes[static_cast<std::size_t>(level_index)];
        // The tabled size is fitted to 128 map units: ITALY's 654 gives a scale of about 0.196.
        camera.scale = map_size > 0.0f ? hud_divide(128.0f, map_size) : 0.25f;
        camera.level_known = true;
    }
    camera.inverse_scale = hud_divide(1.0f, camera.scale);
    camera.sprite_scale = 1.25f;
    // Dividing by the sine of 45 degrees sets the camera about 1.414 sizes away: size 100 gives
    // -141.4. The sign matters, because update() negates it to get an offset along positive y.
    camera.distance = -hud_divide(camera.size, zh_math::sinf(kMapQuarterPi));
    const float away = std::fabs(camera.distance);
    // This is the floor when steer() narrows the view. With scale 0.25 and away 141.4 it is
    // atan(37.5 / 141.4), about 0.259 radians.
    camera.fit_field_of_view = std::min(
        kMapQuarterPi,
        zh_math::atanf(hud_divide(mul_flush_denormal(camera.scale, 150.0f), away)));
    camera.widest_field_of_view = std::min(
        kMapQuarterPi,
        std::max(camera.fit_field_of_view,
                 zh_math::atanf(hud_divide(mul_flush_denormal(camera.size, 0.5f), away))));
    camera.far_distance = add_flush_denormal(add_flush_denormal(away, camera.size), 1.0f);
    // For size 100 the depth range is 40.4 to 242.4. The floor of 2 keeps the near plane ahead of
    // the camera on very small levels.
    camera.near_distance =
        std::max(sub_flush_denormal(away, add_flush_denormal(camera.size, 1.0f)), 2.0f);
    camera.pitch = HudMapCamera::kStartPitch;
    camera.field_of_view = 0.0f;
    return camera;
}

void HudMapCamera::update(float step, const MapCameraFrame& frame) {
    ZhMatrix orientation = nested_of(kConsoleIdentity);
    ZhMatrix turn{};
    // Rotations do not commute: yaw about z goes in before pitch about x, or turning the map would
    // also change its tilt.
    zh_rotate_rows(orientation, zh_axis_angle_matrix(turn, 0.0f, 0.0f, 1.0f, frame.yaw));
    zh_rotate_rows(orientation, zh_axis_angle_matrix(turn, 1.0f, 0.0f, 0.0f, pitch));

    std::optional<std::array<float, 4>> where =
        frame.position ? frame.position(followed) : std::nullopt;
    // Losing the followed object's position overwrites followed with the player's key, so the
    // camera does not return to the object by itself. If the player has none either, the throw
    // comes before focus and view change.
    if (!where) {
        followed = frame.player_key;
        where = frame.position ? frame.position(followed) : std::nullopt;
        if (!where) throw std::runtime_error("0026d238: the map's player object has no position");
    }
    focus = *where;

    // Key 0 in previous means no earlier target, so the first one is taken at once without an
    // ease.
    if (previous == 0) {
        previous = followed;
        previous_focus = focus;
    }
    if (followed != previous) {
        ease_time = add_flush_denormal(ease_time, step);
        if (ease_time < kEaseSeconds) {
            // A cosine ease over half a second: l is about 0.146 after 0.125 s and 0.5 after 0.25
            // s. focus holds the target's position of this frame, so the blend also lands on a
            // moving object.
            const float angle = mul_flush_denormal(hud_divide(ease_time, kEaseSeconds), kMapPi);
            const float l = hud_divide(sub_flush_denormal(1.0f, zh_math::cosf(angle)), 2.0f);
            const float rest = sub_flush_denormal(1.0f, l);
            for (std::size_t k = 0; k < 4; ++k)
                focus[k] = add_flush_denormal(mul_flush_denormal(l, focus[k]),
                                              mul_flush_denormal(rest, previous_focus[k]));
        } else {
            previous = followed;
            ease_time = 0.0f;
            previous_focus = focus;
        }
    }

    ZhMatrix back = nested_of(kConsoleIdentity);
    back[3] = {0.0f, -distance, 0.0f, 1.0f};
    ZhMatrix centre = nested_of(kConsoleIdentity);
    // Only the focus is scaled here, which is why the view expects points already multiplied by
    // scale.
    centre[3] = {-mul_flush_denormal(scale, focus[0]), -mul_flush_denormal(scale, focus[1]),
                 -mul_flush_denormal(scale, focus[2]), focus[3]};
    // Rows multiply left to right: recentre on the focus, rotate, then push back along y. The
    // focus itself ends at (0, -distance, 0) for any yaw and pitch.
    view = flat_of(ni_multiply_rows(centre, ni_multiply_rows(orientation, back)));
}

void HudMapCamera::follow(std::uint32_t key) {
    previous = followed;
    // focus may be partway through an ease; starting from it avoids a jump when the target changes
    // again.
    previous_focus = focus;
    followed = key;
    ease_time = 0.0f;
}

void HudMapCamera::reset() {
    field_of_view = widest_field_of_view;
    zeroed_a = {};
    zeroed_b = {};
    followed = 0;
    ease_time = 0.0f;
    pitch = kStartPitch;
}

void HudMapCamera::tick_refollow(float step, std::optional<std::uint32_t> key) {
    if (!(refollow_time > 0.0f)) return;
    refollow_time = sub_flush_denormal(refollow_time, step);
    // On expiry a given key becomes the target, eased from the present focus. Without a key the
    // target stays and only the timer ends.
    if (refollow_time <= 0.0f) {
        if (key) {
            followed = *key;
            ease_time = 0.0f;
            previous_focus = focus;
        }
        refollow_time = 0.0f;
    }
}

// Steps are per call, not per second: first_y of 50 adds 0.02 radians of pitch. first_x turns
// nothing here but counts as steering for the events.
std::int32_t HudMapCamera::steer(float first_x, float first_y, float second_x, float second_y) {
    if (first_y > 0.0f) {
        pitch = std::min(add_flush_denormal(pitch, mul_flush_denormal(first_y, 0.0004f)),
                         kHighestPitch);
    } else if (first_y < 0.0f) {
        pitch = std::max(add_flush_denormal(pitch, mul_flush_denormal(first_y, 0.0004f)),
                         kLowestPitch);
    }
    if (second_y < 0.0f) {
        field_of_view = std::max(
            fit_field_of_view, add_flush_denormal(field_of_view, mul_flush_denormal(second_y, 0.0001f)));
    } else if (second_y > 0.0f) {
        field_of_view = std::min(
            add_flush_denormal(field_of_view, mul_flush_denormal(second_y, 0.0001f)), kMapQuarterPi);
    }
    // Events mark the edges only: a held pad gives 16 once, then 0 until its release gives 17
    // once.
    const bool still = first_x == 0.0f && first_y == 0.0f && second_x == 0.0f && second_y == 0.0f;
    if (still) {
        if (!moving) return 0;
        moving = false;
        return kStoppedMoving;
    }
    if (moving) return 0;
    moving = true;
    return kStartedMoving;
}

float HudMapCamera::fit_fov(const std::array<float, 4>& a, const std::array<float, 4>& b,
                            float numerator, float denominator) {
    const float apart = map_length(sub_flush_denormal(b[0], a[0]), sub_flush_denormal(b[1], a[1]),
                                   sub_flush_denormal(b[2], a[2]));
    // Points 80 apart with scale 0.25 and a ratio of 1/2 give (80 + 20) * 0.25 * 0.5 = 12.5; at
    // distance -141.4 the angle is about 0.088 radians.
    const float v = mul_flush_denormal(hud_divide(numerator, denominator),
                                       mul_flush_denormal(add_flush_denormal(apart, 20.0f), scale));
    const float result = zh_math::atanf(hud_divide(v, std::fabs(distance)));
    // The stored angle only widens, up to 45 degrees, while the returned one is uncapped.
    field_of_view = std::min(kMapQuarterPi, std::max(field_of_view, result));
    return result;
}

ConsoleMatrix map_view_matrix(const HudMapCamera& camera) {
    // Only the 3x3 part is scaled below. The translation row already contains the scaled focus,
    // and scaling it again would misplace the map.
    ConsoleMatrix out = camera.view;
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j)
            out[i * 4 + j] = mul_flush_denormal(out[i * 4 + j], camera.scale);
    return out;
}

namespace {

// The map's view looks along its y axis, as the world's cameras do (yaw 0
// faces +y, z is up): the camera stands back along y and the pitch tilts it
// from a low look over the level (15 degrees) to straight down (90). The
// HUD perspective that the map shares with the callouts takes its depth from
// z, so the map hands it the view with the y and z columns exchanged: depth
// from y, the screen's vertical from z. Handed the view as it is, the
// followed object would sit on the w = 0 plane and every map model would be
// culled. Exchanging columns is exact, so the stored view and its map-scale
// copy stay as they are for the sprites and the HUD's map path.
ConsoleMatrix depth_along_y(ConsoleMatrix m) {
    for (std::size_t i = 0; i < 4; ++i) std::swap(m[i * 4 + 1], m[i * 4 + 2]);
    return m;
}

}  // namespace

ConsoleMatrix map_view_projection(const HudMapCamera& camera) {
    return view_projection(camera.field_of_view, camera.near_distance, camera.far_distance,
                           depth_along_y(camera.view));
}

ConsoleMatrix map_projection(const HudMapCamera& camera) {
    // The sprites are placed under the map-scale view, so their projection
    // takes the same exchange: the render camera's rows 1 and 2.
    const ConsoleMatrix p = make_map_render_camera(camera.field_of_view, camera.far_distance, {}).projection;
    ConsoleMatrix out = p;
    // Exchanging rows 1 and 2 of the projection gives the same product as exchanging columns 1 and
    // 2 of the view in front of it, so the sprites' view needs no change.
    for (std::size_t j = 0; j < 4; ++j) std::swap(out[4 + j], out[8 + j]);
    return out;
}

HudMapView map_tracker_view(const HudMapCamera& camera, const std::array<float, 4>& viewport) {
    HudMapView view{map_view_matrix(camera), make_map_render_camera(camera.field_of_view, camera.far_distance, viewport)};
    view.camera.projection = depth_along_y_projection(view.camera.projection);
    return view;
}

namespace {

std::optional<std::size_t> selection_place(const std::vector<std::uint32_t>& list,
                                           std::uint32_t id) {
    const auto found = std::find(list.begin(), list.end(), id);
    if (found == list.end()) return std::nullopt;
    return static_cast<std::size_t>(found - list.begin());
}

// One step through the list, wrapping; a selection not in the list stays.
bool step_selection(MapObjectiveSelection& selection, const std::vector<std::uint32_t>& list,
                    bool forward) {
    if (list.empty()) return false;
    // With nothing selected, either direction takes the first id.
    if (!selection.has_selection) {
        selection.selected = list.front();
        selection.has_selection = true;
        return true;
    }
    if (list.size() < 2) return false;
    if (const std::optional<std::size_t> at = selection_place(list, selection.selected)) {
        // Wraps at both ends: of three ids, forward from 2 gives 0 and back from 0 gives 2. The
        // test for 0 avoids an unsigned underflow.
        const std::size_t next = forward ? (*at + 1) % list.size()
                                         : (*at == 0 ? list.size() - 1 : *at - 1);
        selection.selected = list[next];
    }
    return true;
}

}  // namespace

bool MapObjectiveSelection::select_next(const std::vector<std::uint32_t>& list) {
    return step_selection(*this, list, true);
}

bool MapObjectiveSelection::select_previous(const std::vector<std::uint32_t>& list) {
    return step_selection(*this, list, false);
}

bool MapObjectiveSelection::select_first_if_none(const std::vector<std::uint32_t>& list) {
    return !has_selection && select_next(list);
}

bool MapObjectiveSelection::on_objective_added(std::uint32_t id, std::uint8_t kind) {
    if ((kind != 1 && kind != 2) || has_selection) return false;
    selected = id;
    has_selection = true;
    return true;
}

bool MapObjectiveSelection::on_objective_removed(std::uint32_t id, std::uint8_t kind,
                                                 const std::vector<std::uint32_t>& list) {
    // The list has to hold the removed id still, since the step starts from its place: with 4, 7,
    // 9 and 9 removed, the selection moves to 4. A sole id clears the selection and returns true;
    // an id not in the list clears it and returns false.
    if ((kind != 1 && kind != 2) || !has_selection || selected != id) return false;
    if (list.size() == 1 && list.front() == id) {
        has_selection = false;
        selected = 0;
        return true;
    }
    if (selection_place(list, id) && select_next(list)) return true;
    has_selection = false;
    selected = 0;
    return false;
}

}  // namespace tovik
