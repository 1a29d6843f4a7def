/*
 * Runs the HUD callouts from placement to removal. A callout is identified by object key and kind,
 * and owns an interface element plus an index into `trackers`, where the position used for drawing
 * lives. `update_callouts` settles visibility and expiry, `collect_finished_trackers` refreshes
 * world positions, `draw_trackers` turns them into screen positions, and `callout_edges` then
 * corrects those of edge-capable callouts. Clearing drops the callout at once, but its tracker
 * plays out its closing first and is deleted separately.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include "console_float.h"
#include "hud_object.h"
#include "zh_math.h"

namespace tovik {
namespace {

[[noreturn]] void callout_error(std::string_view code, std::string_view text) {
    throw std::runtime_error("HUD callout " + std::string(code) + ": " + std::string(text));
}

[[noreturn]] void callout_hud_error(std::string_view code, std::string_view text) {
    throw std::runtime_error("HUD " + std::string(code) + ": " + std::string(text));
}

// The callout node slots of the interface settings: "hscallout", the four
// edge nodes, "origincallout2".
constexpr std::size_t kPlainSlot = 0;
// Edge k sits in slot 1 + k (left 0, right 1, top 2, bottom 3), so the bottom node is slot 4.
// Edge-capable callouts start on it.
constexpr std::size_t kBottomSlot = 4;
constexpr std::size_t kOriginSlot = 5;
constexpr std::array<std::string_view, 4> kEdgeNodeNames = {"hscallout_left", "hscallout_right",
                                                            "hscallout_top", "hscallout_bottom"};
// Beyond 90 units a callout hides; beyond 60 one pushed onto an edge does.
constexpr float kShownDistanceSquared = 8100.0f;
constexpr float kEdgeDistanceSquared = 3600.0f;
// Height kept free at the bottom of the screen: at a height of 448 the lowest allowed y is -224 +
// 112 = -112.
constexpr float kBottomStrip = 112.0f;
// unit_to_byte of 0.56078434, 0.73333335, 0.85490197 and 1.0.
constexpr std::array<std::uint8_t, 4> kCalloutColour = {143, 187, 218, 255};

std::array<float, 3> callout_cross(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return {sub_flush_denormal(mul_flush_denormal(a[1], b[2]), mul_flush_denormal(a[2], b[1])),
            sub_flush_denormal(mul_flush_denormal(a[2], b[0]), mul_flush_denormal(a[0], b[2])),
            sub_flush_denormal(mul_flush_denormal(a[0], b[1]), mul_flush_denormal(a[1], b[0]))};
}

// The x and y products are summed before z; float sums depend on their grouping, so another order
// could change the last bits.
float callout_dot(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return add_flush_denormal(
        add_flush_denormal(mul_flush_denormal(a[0], b[0]), mul_flush_denormal(a[1], b[1])),
        mul_flush_denormal(a[2], b[2]));
}

}  // namespace

// Answers a list of visibility settings that the caller applies in order, so the last one wins,
// and whether to remove the callout. It also writes the callout's distance and timer. A callout
// without an element gets no settings, but its timer still runs.
HudCalloutVisibility callout_visibility(HudCallout& callout, const HudCalloutUpdate& update,
                                        bool plain, bool map_shown, bool map_distance_skip) {
    HudCalloutVisibility out;
    if (callout.element >= 0) {
        // Returning here skips the timer below, so a callout hidden for these reasons does not run
        // down. Its stored distance also keeps its old value.
        if (update.hide_all || (update.gui_busy && update.gui_state != 1) || (map_shown && plain)) {
            out.values.push_back(false);
            return out;
        }
        // Shown by default; a missing object or too great a distance adds a later false that
        // overrides this.
        out.values.push_back(true);
        const std::optional<HudCalloutObject> object =
            update.lookup ? update.lookup(callout.object_key) : std::nullopt;
        if (!object || object->root[0] == 0 || object->root[1] == 0 || object->root[2] != 0) {
            out.values.push_back(false);
        } else {
            if (callout.edge_capable) {
                if (!object->state) {
                    callout_error("002424b4",
                                  "an hscallout_bottom callout's object without its virtual +108");
                }
                // State 3 of the object ends an edge-capable callout at once, whatever its timer
                // says.
                if (*object->state == 3) {
                    out.remove = true;
                    return out;
                }
            }
            if (!map_distance_skip && update.distance_test) {
                if (!object->point) {
                    callout_error("00242538", "the callout object's virtual +e4 is not hosted");
                }
                const std::array<float, 4>& p = *object->point;
                const float dx = sub_flush_denormal(update.viewer[0], p[0]);
                const float dy = sub_flush_denormal(update.viewer[1], p[1]);
                const float dz = sub_flush_denormal(update.viewer[2], p[2]);
                const float squared = add_flush_denormal(
                    add_flush_denormal(mul_flush_denormal(dy, dy), mul_flush_denormal(dx, dx)),
                    mul_flush_denormal(dz, dz));
                // Kept on the callout because `callout_edges` later reads it for the shorter edge
                // limit. When the distance test is skipped, the previous value stays, 0 for a new
                // callout.
                callout.distance_squared = squared;
                // Written as a negated comparison so that a NaN distance hides the callout as
                // well.
                if (!(squared <= kShownDistanceSquared)) out.values.push_back(false);
            }
        }
    }
    // A timer that starts at 0 or below never expires here, and such a callout stays until
    // something clears it. One with 0.02 left and 0.03 elapsed drops below 0 and is removed in
    // this call.
    if (callout.timer > 0.0f) {
        callout.timer = sub_flush_denormal(callout.timer, update.elapsed);
        if (callout.timer <= 0.0f) out.remove = true;
    }
    return out;
}

// Finds where a target outside the view should point on the screen, measured from the centre with
// y upwards. Heading and elevation are solved separately, each limited to half the screen. The
// last two components of `current` pass through unchanged.
ConsoleVector offscreen_direction(const HudCalloutEdgeCamera& camera, const ConsoleVector& target,
                                  float width, float height, const ConsoleVector& current) {
    const ConsoleMatrix& m = camera.rows;
    const float half_width = mul_flush_denormal(width, 0.5f);
    const float half_height = mul_flush_denormal(height, 0.5f);
    // Distance from the eye to the screen plane in screen units: a half angle of 45 degrees and a
    // width of 640 give about 320. The same value turns both angles into offsets.
    const float focal = hud_divide(half_width, zh_math::tanf(camera.half_angle));
    const float vertical = zh_math::atanf(hud_divide(half_height, focal));

    // Height is zeroed in both directions so that the angle between them is the heading alone.
    const std::array<float, 3> forward = hud_normalize3(m[4], m[5], 0.0f);
    const std::array<float, 3> toward = hud_normalize3(sub_flush_denormal(target[0], m[12]),
                                                       sub_flush_denormal(target[1], m[13]), 0.0f);
    const float turn = callout_cross(forward, toward)[2];
    const float angle = hud_acos(callout_dot(forward, toward));
    float x;
    // Inside the half angle the tangent gives the true offset. Beyond it the tangent would grow
    // without limit and change sign past 90 degrees, so x is pinned to the side the target lies
    // on.
    if (angle < camera.half_angle) {
        x = mul_flush_denormal(zh_math::tanf(angle), focal);
        if (turn > 0.0f) x = -x;
    } else {
        x = turn <= 0.0f ? half_width : -half_width;
    }
    const float sign = turn > 0.0f ? 1.0f : -1.0f;

    // The right and forward rows are turned about z by the signed heading angle first, so that the
    // angle taken below measures elevation rather than heading and elevation mixed.
    const ConsoleMatrix rotation = hud_axis_rotation(mul_flush_denormal(sign, angle), 0.0f, 0.0f, 1.0f);
    const ConsoleVector right = hud_transform({m[0], m[1], m[2], m[3]}, rotation);
    const ConsoleVector ahead = hud_transform({m[4], m[5], m[6], m[7]}, rotation);
    const std::array<float, 3> forward_turned = hud_normalize3(ahead[0], ahead[1], ahead[2]);
    const std::array<float, 3> toward_all = hud_normalize3(sub_flush_denormal(target[0], m[12]),
                                                           sub_flush_denormal(target[1], m[13]),
                                                           sub_flush_denormal(target[2], m[14]));
    // The sign tells above from below. With right (1,0,0), forward (0,1,0) and a target straight
    // up (0,0,1), the cross product is (1,0,0) and the dot product 1, so y stays positive.
    const float side = callout_dot({right[0], right[1], right[2]},
                                   callout_cross(forward_turned, toward_all));
    const float rise = hud_acos(callout_dot(forward_turned, toward_all));
    float y = rise < vertical ? mul_flush_denormal(zh_math::tanf(rise), focal) : half_height;
    if (side <= 0.0f) y = -y;
    return {x, y, current[2], current[3]};
}

// Moves a callout's anchor so that its rectangle keeps within the screen, and reports the edge it
// was pushed to. Coordinates have their origin at the centre; the rectangle is relative to the
// anchor, with its y at the bottom.
HudEdgePlacement place_callout_on_edge(const HudEdgeInput& input,
                                       const HudEdgeOffscreen& offscreen,
                                       const HudEdgeTextHeight& text_height) {
    HudEdgePlacement out;
    const float hw = mul_flush_denormal(input.width, 0.5f);
    const float hh = mul_flush_denormal(input.height, 0.5f);
    float x = input.screen[0];
    float y = input.screen[1];
    // A negative z is the mark `draw_tracker` leaves on a point behind the camera; its x and y
    // cannot be used even when they fall on the screen.
    if (input.screen[2] < 0.0f || x < -hw || x > hw || y < -hh || y > hh) {
        const std::optional<ConsoleVector> turned = offscreen(input.screen);
        if (!turned) return out;
        x = (*turned)[0];
        y = (*turned)[1];
    }
    const float left = input.rectangle.x;
    float bottom = input.rectangle.y;
    float rect_height = input.rectangle.height;
    if (const std::optional<std::array<float, 2>> text = text_height()) {
        const float text_bottom = sub_flush_denormal((*text)[0], (*text)[1]);
        // Text that reaches below the rectangle extends it downwards while its top stays put. With
        // the text's corner at 10 and a height of 40, the text ends at -30; a rectangle bottom of
        // -20 becomes -30 and the height grows by 10.
        if (bottom > text_bottom) {
            rect_height = add_flush_denormal(rect_height, sub_flush_denormal(bottom, text_bottom));
            bottom = text_bottom;
        }
    }
    bool moved = false;
    if (add_flush_denormal(x, left) < -hw) {
        x = sub_flush_denormal(-hw, left);
        out.edge = 0;
        moved = true;
    }
    if (!(x < hw)) {
        x = sub_flush_denormal(sub_flush_denormal(hw, input.rectangle.width), left);
        out.edge = 1;
        moved = true;
    }
    if (add_flush_denormal(add_flush_denormal(y, bottom), rect_height) > hh) {
        y = sub_flush_denormal(sub_flush_denormal(hh, rect_height), bottom);
        // A left hit keeps its edge in a corner, while a right hit gives way: top left reports 0,
        // top right reports 2. The position is corrected on both axes either way.
        if (out.edge != 0) out.edge = 2;
        moved = true;
    }
    const float floor = add_flush_denormal(-hh, kBottomStrip);
    if (add_flush_denormal(y, bottom) < floor) {
        y = sub_flush_denormal(floor, bottom);
        if (out.edge != 0) out.edge = 3;
        moved = true;
    }
    // A callout that had to move and is more than 60 units away is answered as unplaced, even
    // though its edge may be set. The caller then leaves it where the tracker's draw put it. One
    // that did not move is placed at any distance.
    if (moved && !(input.distance_squared <= kEdgeDistanceSquared)) return out;
    out.placed = true;
    out.position = {x, y, 10.0f, input.screen[3]};
    return out;
}

// Reads a 32-bit node index out of the raw settings bytes, four bytes per slot: slot 4 lies 16
// bytes after the first. The copy avoids an unaligned read. The slot is not checked, so it must be
// 0 to 5; a negative result means no node.
std::int32_t HudObject::callout_node(std::size_t slot) const {
    std::int32_t node = -1;
    std::memcpy(&node,
                interface_settings.bytes.data() + HudInterfaceSettings::kCalloutNode + 4 * slot,
                sizeof node);
    return node;
}

// The sign of `ramp` picks the look: 0 sets the fixed callout colour and leaves the text alone, a
// positive value applies the lock colour with yellow text, and a negative one stops the element
// following the screen's colour and makes the text white.
void HudObject::colour_callout(std::int32_t element, float ramp, const HudLockAlpha* alphas) {
    IeScreen& s = live_screen();
    if (ramp < 0.0f) {
        if (element < 0) callout_error("00243398", "the callout's +19 on a null element");
        s.element(element).follows_screen_colour = false;
    } else if (element < 0) {
        callout_error("003e7ee0", "the callout colour on a null element");
    }
    if (ramp == 0.0f) {
        s.element(element).colour = kCalloutColour;
        return;
    }
    std::array<float, 4> text_colour{1.0f, 1.0f, 1.0f, 1.0f};
    if (!(ramp < 0.0f)) {
        // Needed for the positive ramp alone, so callers that pass 0 may give null alphas.
        if (alphas == nullptr) {
            callout_error("00260d90", "a lock-ramp callout colour without the lock alphas");
        }
        apply_lock_colour(s, element, interface_settings, *alphas, ramp);
        text_colour = {1.0f, 1.0f, 0.0f, 1.0f};
    }
    const std::int32_t text = s.element(element).text_object;
    if (text < 0) callout_error("003d0810", "the callout text colour on a null text object");
    s.text_object(text).set_colour(text_colour);
}

void HudObject::set_callout_text(std::int32_t element, const std::optional<std::string>& text,
                                 std::string_view code) {
    if (element == -1) callout_error(code, "003e7ec0 on a null callout element");
    IeScreen& s = live_screen();
    const std::int32_t object = s.element(element).text_object;
    if (object < 0) callout_error(code, "003d08b0 on a callout element without a text object");
    if (text) {
        s.set_text(object, *text);
    } else {
        s.text_object(object).text = std::string();
    }
}

// Refreshes the callout with this key and kind, or builds a new element and tracker for it. On a
// refresh the text, timer and colour change, while the map and edge flags are ignored because the
// node was chosen at creation.
bool HudObject::place_callout(std::uint32_t object_key, const std::optional<std::string>& text,
                              std::uint32_t kind, bool map_callout, bool edge_capable, float timer,
                              float ramp, const HudLockAlpha* alphas) {
    IeScreen& s = live_screen();
    const auto found = std::find_if(callouts.begin(), callouts.end(), [&](const HudCallout& c) {
        return c.object_key == object_key && c.kind == kind;
    });
    std::int32_t element = -1;
    if (found != callouts.end()) {
        set_callout_text(found->element, text, "00243340");
        found->timer = timer;
        element = found->element;
    } else {
        std::int32_t node = -1;
        // The map flag wins when both flags are set.
        if (map_callout) {
            node = callout_node(kOriginSlot);
            if (node < 0) callout_error("0024315c", "003ef010 on a null origincallout2 node");
        } else if (edge_capable) {
            node = callout_node(kBottomSlot);
            if (node < 0) callout_error("002431d8", "003ef010 on a null hscallout_bottom node");
        } else {
            node = callout_node(kPlainSlot);
            if (node < 0) callout_error("00243224", "003ef010 on a null hscallout node");
        }
        element = s.start_node(node);
        HudTracker fresh;
        fresh.element = element;
        fresh.visible = true;
        fresh.object_key = object_key;
        fresh.active = true;
        fresh.callout_tracker = true;
        fresh.map_tracker = map_callout;
        trackers.push_back(fresh);
        // An index is stored rather than a reference, because a later append may move the vector.
        // It stays valid since deleted trackers are marked and not erased.
        const auto tracker_index = static_cast<std::int32_t>(trackers.size() - 1);
        const std::int32_t object = s.element(element).text_object;
        if (object >= 0) {
            IeTextObject& t = s.text_object(object);
            if (map_callout) {
                t.byte_1f = 1;
                t.mode = 2;
            } else {
                t.float_6c = 1.0f;
            }
            set_callout_text(element, text.value_or(std::string()), "00243298");
        }
        if (!line_count) {
            callout_error("002432b0",
                          "003d04c0: the callout text's line count needs the host's font layout");
        }
        if (object < 0) callout_error("002432b0", "003d04c0: a line count of a null text object");
        const std::int32_t lines = line_count(s.text_object(object));
        // One line plays to time 10 and each further line adds 1, so three lines play to 12.
        s.play_element_to(element, lines > 1 ? 10.0f + static_cast<float>(lines - 1) : 10.0f);
        HudTracker& t = trackers[static_cast<std::size_t>(tracker_index)];
        t.object_key = object_key;
        t.visible = true;
        t.kind = kind;
        // Starts hidden; the next `update_callouts` shows it once its object has been found and is
        // near enough.
        s.set_element_visible(element, false);
        callouts.push_back({object_key, timer, kind, element, tracker_index, 0.0f, edge_capable});
    }
    colour_callout(element, ramp, alphas);
    return true;
}

// Answers false when no such callout exists. Otherwise the callout entry goes now, while the
// element stays alive for the tracker's closing and is removed by `delete_tracker`.
bool HudObject::clear_callouts(std::uint32_t object_key, std::uint32_t kind, bool immediately,
                               bool network, bool broadcast) {
    if (network && broadcast) {
        callout_error("00242b80", "the multiplayer callout clear message is not hosted");
    }
    const auto found = std::find_if(callouts.begin(), callouts.end(), [&](const HudCallout& c) {
        return c.object_key == object_key && c.kind == kind;
    });
    if (found == callouts.end()) return false;
    const HudCallout callout = *found;
    IeScreen& s = live_screen();
    if (immediately) {
        if (callout.element < 0) callout_error("00242c70", "003f45a0 on a null callout element");
        // Resetting the time to 0 also lets the tracker count as finished at the next collection,
        // as that is below the 0.5 limit.
        s.set_element_time(callout.element, 0.0f);
        s.set_element_visible(callout.element, false);
    }
    if (callout.element >= 0) set_callout_text(callout.element, std::string(), "00242cd4");
    if (callout.tracker >= 0) {
        HudTracker& t = trackers.at(static_cast<std::size_t>(callout.tracker));
        if (t.deleted) callout_error("003e9770", "a deleted callout tracker");
        s.play_element_to(t.element, 0.0f);
        // Set after the element is sent back towards time 0; `collect_finished_trackers` waits for
        // that playback.
        t.closing = true;
    }
    callouts.erase(found);
    return true;
}

void HudObject::update_callouts(const HudCalloutUpdate& update) {
    const bool map_up = map_screen_handle != 0 && map_shown;
    std::size_t i = 0;
    while (i < callouts.size()) {
        HudCallout& callout = callouts[i];
        // A callout is plain when its element still stands on the "hscallout" node; the map hides
        // these and leaves the others to the remaining tests.
        const bool plain = callout.element >= 0 &&
                           static_cast<std::int32_t>(live_screen().element(callout.element).node) ==
                               callout_node(kPlainSlot);
        const HudCalloutVisibility visibility =
            callout_visibility(callout, update, plain, map_shown, map_up);
        for (bool shown : visibility.values) live_screen().set_element_visible(callout.element, shown);
        // Clearing erases entry i and the next one slides into its place, so the index moves on
        // only when nothing was removed. `callout` must not be used after the call.
        if (visibility.remove) {
            clear_callouts(callout.object_key, callout.kind, false, false, false);
        } else {
            ++i;
        }
    }
}

// Refreshes the positions of live trackers and returns the indexes of those whose closing has
// played out, ready for `delete_tracker`. Clearing `active` makes each one reported once.
std::vector<std::int32_t> HudObject::collect_finished_trackers(const HudTrackerPosition& position) {
    std::vector<std::int32_t> finished;
    const HudLockOps ops = lock_ops(nullptr);
    for (std::size_t i = 0; i < trackers.size(); ++i) {
        HudTracker& t = trackers[i];
        if (!t.active || t.deleted) continue;
        if (t.visible) {
            if (const std::optional<ConsoleVector> p = position(t.object_key, t.kind)) {
                t.position = *p;
            } else {
                // A tracker whose object has no position stops being drawn, and this pass does not
                // ask for its position again.
                t.visible = false;
            }
        }
        if (t.closing && ops.time_of(t.element) < 0.5f) {
            t.closing = false;
            t.active = false;
            finished.push_back(static_cast<std::int32_t>(i));
        }
    }
    return finished;
}

void HudObject::delete_tracker(std::int32_t index) {
    HudTracker& t = tracker(index, "003e9ba0");
    live_screen().remove_element(t.element);
    t.active = false;
    // The slot stays in the vector, because callouts hold indexes into it and an erase would shift
    // them.
    t.deleted = true;
}

// Map callouts project through the map's camera and leave `t.position` alone. The other two kinds
// overwrite it when a camera view is given, so the world position must be refreshed before the
// next draw or it would be transformed twice.
void HudObject::draw_tracker(HudTracker& t, const std::optional<ConsoleMatrix>& camera_view,
                             const HudRenderCamera* camera, const HudMapView* map) {
    const HudLockOps ops = lock_ops(nullptr);
    if (t.callout_tracker && t.map_tracker) {
        if (map == nullptr) {
            callout_hud_error("003e9460",
                              "a map callout tracker's draw without the map's view 0055a290 and "
                              "the render camera");
        }
        if (!t.visible) return;
        ConsoleVector p = project_to_screen(map->camera, hud_transform(t.position, map->map));
        // Removes the sign so that a map callout never carries the behind-the-camera mark.
        p[2] = std::fabs(p[2]);
        ops.place(t.element, p);
    } else if (t.callout_tracker) {
        if (camera == nullptr) {
            callout_hud_error("003e97d0",
                              "a callout tracker's draw without the render camera (00374bc0)");
        }
        if (!t.visible) return;
        if (camera_view) t.position = hud_transform(t.position, invert_rigid_matrix(*camera_view));
        // In camera space y points forward. The sign has to be taken before the projection, which
        // replaces the position, and is then carried in z for `place_callout_on_edge`.
        const bool behind = t.position[1] < 0.0f;
        ConsoleVector p = project_to_screen(*camera, t.position);
        if (behind) p[2] = -p[2];
        t.position = p;
        ops.place(t.element, p);
    } else if (t.visible) {
        if (camera_view) t.position = hud_transform(t.position, invert_rigid_matrix(*camera_view));
        ops.place(t.element, t.position);
    }
}

void HudObject::draw_trackers(const std::optional<ConsoleMatrix>& camera_view,
                              const HudRenderCamera* camera, const HudMapView* map) {
    for (HudTracker& t : trackers) {
        if (t.active && !t.deleted) draw_tracker(t, camera_view, camera, map);
    }
}

// Draws the callouts' trackers with the map's camera in place of the game's. A null map passes a
// null camera, and a callout tracker's draw then throws, even for a hidden one.
void HudObject::draw_map_path(const std::optional<ConsoleMatrix>& camera_view,
                              const HudMapView* map) {
    for (const HudCallout& callout : callouts) {
        if (callout.tracker < 0 || callout.element < 0) continue;
        HudTracker& t = trackers.at(static_cast<std::size_t>(callout.tracker));
        if (t.deleted) {
            callout_hud_error("00244c58", "the map path's draw of a deleted callout tracker");
        }
        draw_tracker(t, camera_view, map != nullptr ? &map->camera : nullptr, map);
    }
}

// Brings the placed callouts in line with the scripts' list by comparing it with the list handled
// last time. Dropped entries are cleared first, then new or changed ones are placed.
void HudObject::sync_script_callouts(const std::vector<HudScriptCallout>& now,
                                     std::vector<HudScriptCallout>& shown) {
    // `shown` is left as it was, so callouts that arrive before the text layout is bound still
    // count as new later.
    if (!text_layout_bound) return;
    const auto same_callout = [](const HudScriptCallout& a, const HudScriptCallout& b) {
        return a.object_key == b.object_key && a.kind == b.kind;
    };
    for (const HudScriptCallout& old : shown) {
        const bool kept = std::any_of(now.begin(), now.end(), [&](const HudScriptCallout& c) {
            return same_callout(c, old);
        });
        if (!kept) clear_callouts(old.object_key, old.kind, false, true, false);
    }
    for (const HudScriptCallout& callout : now) {
        const bool unchanged = std::find(shown.begin(), shown.end(), callout) != shown.end();
        // An entry equal in all compared fields is left alone; placing it again would restart its
        // timer each time. For the same reason a callout whose timer ran out does not return while
        // the scripts keep listing it unchanged. A changed text with the same key and kind updates
        // the callout in place.
        if (unchanged) continue;
        place_callout(callout.object_key, callout.text, callout.kind, false, callout.edge_capable,
                      callout.timer, 0.0f, nullptr);
    }
    shown = now;
}

// Keeps shown edge-capable callouts on the screen and swaps their element when they reach another
// edge. It must run after the trackers are drawn, since it reads `t.position` as a screen
// position.
void HudObject::callout_edges(const std::optional<HudCalloutEdgeCamera>& camera,
                              const HudTrackerPosition& position, float width, float height) {
    IeScreen& s = live_screen();
    for (HudCallout& callout : callouts) {
        if (callout.tracker < 0 || callout.element < 0 || !callout.edge_capable) continue;
        if (!s.element(callout.element).shown) continue;
        HudTracker& t = trackers.at(static_cast<std::size_t>(callout.tracker));
        const HudEdgeInput input{t.position, callout_rectangles[3], callout.distance_squared,
                                 width, height};
        const HudEdgeOffscreen offscreen =
            [&](const ConsoleVector& current) -> std::optional<ConsoleVector> {
            // Asks for the world position again, because the draw has already replaced the
            // tracker's own with screen coordinates.
            const std::optional<ConsoleVector> target = position(t.object_key, t.kind);
            if (!target) return std::nullopt;
            if (!camera) {
                callout_error("00243668",
                              "the off-screen callout placement without the game camera "
                              "(*004ffc1c)");
            }
            return offscreen_direction(*camera, *target, width, height, current);
        };
        const HudEdgeTextHeight text_height = [&]() -> std::optional<std::array<float, 2>> {
            const IeElement& e = s.element(callout.element);
            if (e.text_object < 0) return std::nullopt;
            const IeTextObject& text = s.text_object(e.text_object);
            if (text.font == 0) return std::nullopt;
            const IeNode& node = s.node(static_cast<std::int32_t>(e.node));
            if (!node.has_text_box) {
                callout_error("00243d14", "a callout node without its TEXT frame (+d0)");
            }
            if (!line_count) {
                callout_error("00243cfc", "003d04c0: the callout text's line count needs the host");
            }
            if (!font_height) {
                callout_error("00243d08", "0036a2f0: the callout font's height needs the host");
            }
            const std::int32_t lines = line_count(text);
            // The text's corner and its full height, so three lines of a font 14 high give 42. The
            // placement subtracts the second from the first to find where the text ends.
            return std::array<float, 2>{node.text_corner[1],
                                        static_cast<float>(lines * font_height(text.font))};
        };
        const HudEdgePlacement placement = place_callout_on_edge(input, offscreen, text_height);
        if (!placement.placed) continue;

        const std::int32_t node = static_cast<std::int32_t>(s.element(callout.element).node);
        // The current edge is not stored; it is worked out from the node the element stands on.
        std::int32_t edge = -1;
        for (std::size_t k = 0; k < kEdgeNodeNames.size(); ++k) {
            if (callout_node(1 + k) == node) edge = static_cast<std::int32_t>(k);
        }
        if (edge < 0) {
            callout_error("00243da8", "an hscallout_bottom callout on none of the *004f7da0 nodes");
        }
        if (edge != placement.edge) {
            const std::int32_t old_text = s.element(callout.element).text_object;
            if (old_text < 0) callout_error("00243edc", "a callout element without a text object");
            const std::string copied = s.text_object(old_text).text.value_or(std::string());
            const std::int32_t edge_node = callout_node(1 + static_cast<std::size_t>(placement.edge));
            if (edge_node < 0) callout_error("00243ef8", "003ef010 on a null callout edge node");
            const std::int32_t moved = s.start_node(edge_node);
            // Copying the playhead lets the new element go on from the same moment instead of
            // opening again.
            s.element(moved).playhead = s.element(callout.element).playhead;
            const std::int32_t new_text = s.element(moved).text_object;
            if (new_text < 0) {
                callout_error("00243f14",
                              "003d08b0 on a callout edge element without a text object");
            }
            s.set_text(new_text, copied);
            s.text_object(new_text).float_6c = 1.0f;
            // The old element goes once its text and playhead have been carried over. Both the
            // callout and the tracker hold the element's index, so both must be switched or one
            // would keep pointing at the removed element.
            s.remove_element(callout.element);
            callout.element = moved;
            t.element = moved;
            s.element(moved).colour = kCalloutColour;
        }
        // Stored as well as applied, so the tracker's position agrees with the element until the
        // next refresh.
        t.position = placement.position;
        lock_ops(nullptr).place(t.element, placement.position);
    }
}

}  // namespace tovik
