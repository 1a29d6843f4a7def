/*
 * Keeps the sprites that mark objects on the radar and the map, and draws the radar's meters,
 * arrows and north indicator. Events create, fade or recolour a sprite through its key, and the
 * placement passes then move the tracked ones from the poses or matrices the caller looks up.
 * Removal takes three steps: fade() starts the animation, collect_faded() reports the index once
 * it has run down, and a release method removes the element. Sprite indices stay valid throughout,
 * because the methods here append entries and mark them removed but do not erase them. The node
 * binding functions have to run first, as creation and drawing refuse null nodes.
 */
#include "hud_markers.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "console_address.h"
#include "console_float.h"
#include "console_int_float.h"
#include "zh_math.h"
#include "zh_rotation.h"

namespace tovik {
namespace {

float marker_add(float a, float b) {
    return add_flush_denormal(a, b);
}
float marker_sub(float a, float b) {
    return sub_flush_denormal(a, b);
}
float marker_mul(float a, float b) {
    return mul_flush_denormal(a, b);
}

// A division the console would not trap on: a zero divisor is refused
// with the caller's text instead of saturating.
float marker_div(float a, float b, std::uint32_t address, std::string_view sentence, bool radar) {
    // Both raise functions throw, so the division is reached only with a nonzero divisor. The
    // radar flag picks which of the two error texts is used.
    if (b == 0.0f) {
        if (radar) raise_hud_radar_error(address, sentence);
        raise_hud_markers_error(address, sentence);
    }
    return div_flush_denormal(a, b);
}

// sqrt(|x|): the console takes the root of the magnitude.
float marker_root(float x) {
    return flush_denormal(std::sqrt(std::fabs(x)));
}

float dot3(const float* a, const float* b) {
    return marker_add(marker_add(marker_mul(a[0], b[0]), marker_mul(a[1], b[1])),
                      marker_mul(a[2], b[2]));
}

// Channels are 0..1 in red, green, blue, alpha order, and the mask keeps the low byte of each
// conversion.
void colour_element(IeScreen& screen, std::int32_t element, const std::array<float, 4>& colour) {
    IeElement& e = screen.element(element);
    for (std::size_t k = 0; k < 4; ++k)
        e.colour[k] = static_cast<std::uint8_t>(unit_to_byte(colour[k]) & 0xFF);
}

constexpr std::string_view kNoBlip = "a marker without a radar blip (+4)";
constexpr std::string_view kNoMapSprite = "a marker without a map sprite (+8)";
// These two values go only into the error text when a key is not found.
constexpr std::uint32_t kRemoveSite = 0x003e9770;
constexpr std::uint32_t kRecolourSite = 0x003e7ee0;

}  // namespace

void raise_hud_markers_error(std::uint32_t address, std::string_view sentence) {
    throw std::runtime_error("HUD markers " + hex8(address) + ": " + std::string(sentence));
}

void raise_hud_radar_error(std::uint32_t address, std::string_view sentence) {
    throw std::runtime_error("HUD radar " + hex8(address) + ": " + std::string(sentence));
}

std::array<float, 4> marker_colour(std::uint8_t colour_type, float level, float danger_fraction,
                                   float danger_magnitude) {
    switch (colour_type) {
        case 0:
            return {0.5f, 0.5f, 1.0f, 1.0f};
        case 1:
            return {0.5f, 1.0f, 0.5f, 1.0f};
        case 2:
            return {0.7f, 0.7f, 0.3f, 1.0f};
        case 3: {
            // Yellow to red with the threat; while the danger meter is full
            // the red pulses with the meter's dim animation.
            float a = level;
            // With magnitude 1, level 0.5 gives green 0.5, an orange. At level 1 the product
            // passes 0.98 and the fraction takes over: 0.25 gives green 0.75, so the colour swings
            // with the meter. The 0.98 has to match the threshold in hud_danger_meter, where the
            // meter changes to its dim range.
            if (marker_mul(danger_magnitude, level) > 0.98f) a = marker_mul(danger_fraction, level);
            return {1.0f, marker_sub(1.0f, a), 0.0f, 1.0f};
        }
        default:
            raise_hud_markers_error(0x00274260, "no constant colour for the threat case");
    }
}

// The returned index is what by_key and player_arrow store, so entries must not be erased or
// reordered. The element is started first; if that throws, no entry is added.
std::size_t HudMarkerSet::start_sprite(IeScreen& screen, std::int32_t node, std::uint32_t key,
                                       std::uint32_t value) {
    const std::int32_t element = screen.start_node(node);
    sprites.push_back(HudMarkerSprite{key, value, element, true, false, true, false, {}});
    return sprites.size() - 1;
}

// For callers that require the key to exist: an unknown key throws with the caller's own address
// and sentence. sprite_of is the lookup that tolerates a missing key.
std::size_t HudMarkerSet::keyed(std::uint32_t key, std::uint32_t address,
                                std::string_view sentence) const {
    const auto it = by_key.find(key);
    if (it == by_key.end()) raise_hud_markers_error(address, sentence);
    return it->second;
}

// The element stays on the screen while it plays toward 0. collect_faded() watches for the flag
// set here.
void HudMarkerSet::fade(IeScreen& screen, std::size_t sprite) {
    HudMarkerSprite& s = sprites.at(sprite);
    screen.play_element_to(s.element, 0.0f);
    s.fading = true;
}

void HudMarkerSet::update_blip(IeScreen& screen, const HudRadarNodes& nodes,
                               const HudSpriteEvent& event, float danger_fraction,
                               float danger_magnitude) {
    // Operation 0 creates, 1 removes, and any other value recolours. Kinds 1 and 2 take the
    // square, whatever the alternate flag says.
    if (event.operation == 0) {
        const std::int32_t node = event.kind == 1 || event.kind == 2 ? nodes.square
                                  : event.alternate                  ? nodes.second_triangle
                                                                     : nodes.triangle;
        if (node < 0) raise_hud_markers_error(0x003ef010, "a radar blip on a null node (00274940)");
        // A key names one sprite per set, so a blip and a map sprite with the same key need
        // separate sets. Creating under a key already in use points it at the new sprite, and the
        // older entry stays in the list without a key.
        by_key[event.key] = start_sprite(screen, node, event.key, event.value);
        return;
    }
    change_marker(screen, event, kNoBlip, danger_fraction, danger_magnitude);
}

void HudMarkerSet::change_marker(IeScreen& screen, const HudSpriteEvent& event,
                                 std::string_view missing, float danger_fraction,
                                 float danger_magnitude) {
    if (event.operation == 1) {
        const std::size_t sprite = keyed(event.key, kRemoveSite, missing);
        fade(screen, sprite);
        // The key is dropped as soon as the fade starts, so a new marker can use it while the old
        // element is still playing out.
        by_key.erase(event.key);
        return;
    }
    const std::size_t sprite = keyed(event.key, kRecolourSite, missing);
    const auto colour =
        marker_colour(event.colour_type, event.level, danger_fraction, danger_magnitude);
    colour_element(screen, sprites.at(sprite).element, colour);
}

void HudMarkerSet::update_map_sprite(IeScreen& screen, const HudMapNodes& nodes,
                                     const HudSpriteEvent& event, float danger_fraction,
                                     float danger_magnitude) {
    if (event.operation == 0) {
        const std::int32_t node = event.kind == 1 || event.kind == 2 ? nodes[2]
                                  : event.alternate                  ? nodes[1]
                                                                     : nodes[0];
        const std::size_t sprite = add_sprite(screen, node, event.key, event.value, 0x002747b8);
        by_key[event.key] = sprite;
        // Unlike a blip, a map sprite gets its colour at creation: reddish for an alternate,
        // bluish otherwise. Later events replace it through marker_colour.
        colour_element(screen, sprites[sprite].element,
                       event.alternate ? std::array<float, 4>{1.0f, 0.3f, 0.3f, 1.0f}
                                       : std::array<float, 4>{0.3f, 0.3f, 1.0f, 1.0f});
        return;
    }
    change_marker(screen, event, kNoMapSprite, danger_fraction, danger_magnitude);
}

std::size_t HudMarkerSet::add_sprite(IeScreen& screen, std::int32_t node, std::uint32_t key,
                                     std::uint32_t value, std::uint32_t address) {
    if (node < 0) raise_hud_markers_error(address, "a map sprite on a null node (003ef010)");
    return start_sprite(screen, node, key, value);
}

void HudMarkerSet::rebuild_map_sprite(IeScreen& screen, std::int32_t node, std::uint32_t key,
                                      std::uint32_t value) {
    const std::size_t old = keyed(key, 0x00272ad0, "a record without a map sprite (+8)");
    // Checked before the fade so that a null node throws while the old sprite is still whole and
    // keyed.
    if (node < 0) raise_hud_markers_error(0x00272ad0, "a map sprite on a null node (003ef010)");
    fade(screen, old);
    // The key moves to the new sprite at once, and for a while both elements exist, the old one
    // fading. The old index still comes back from collect_faded() for release.
    by_key[key] = add_sprite(screen, node, key, value, 0x00272ad0);
}

void HudMarkerSet::set_blip_colour(IeScreen& screen, std::uint32_t key,
                                   const std::array<float, 4>& colour) {
    colour_element(screen, sprites.at(keyed(key, kRecolourSite, kNoBlip)).element, colour);
}

void HudMarkerSet::set_map_sprite_colour(IeScreen& screen, std::uint32_t key,
                                         const std::array<float, 4>& colour) {
    colour_element(screen, sprites.at(keyed(key, kRecolourSite, kNoMapSprite)).element, colour);
}

std::optional<std::size_t> HudMarkerSet::sprite_of(std::uint32_t key) const {
    const auto it = by_key.find(key);
    if (it == by_key.end()) return std::nullopt;
    return it->second;
}

std::size_t HudMarkerSet::live_count() const {
    std::size_t count = 0;
    // Counts entries until their element is removed, so fading sprites and those collected but not
    // yet released are included.
    for (const HudMarkerSprite& s : sprites) count += s.removed ? 0 : 1;
    return count;
}

void HudMarkerSet::place_blips(IeScreen& screen, const IeMatrix& view, const PoseLookup& pose,
                               const HudRadarConfig& config) {
    for (HudMarkerSprite& s : sprites) {
        // A sprite already collected, released or no longer tracked is skipped and keeps its last
        // place. So does one whose pose is missing this frame, but that one is tried again on the
        // next call.
        if (!s.in_use || !s.tracked || s.element < 0 || s.removed) continue;
        const std::optional<HudObjectPose> found = pose ? pose(s.value) : std::nullopt;
        if (!found) continue;
        const HudBlipPlacement placement = radar_blip_placement(view, *found, config);
        IeElement& element = screen.element(s.element);
        s.placement = placement.position;
        element.set_rotation(placement.rotation[0], placement.rotation[1], placement.rotation[2]);
        element.offset = placement.position;
    }
}

void HudMarkerSet::place_map_sprites(IeScreen& screen, const MatrixLookup& matrix,
                                     float map_scale) {
    ZhMatrix turn{};
    // A quarter turn about x, the same for every sprite, so it is built once. It stands on the
    // left of the product below and is therefore applied before the object's own matrix.
    zh_axis_angle_matrix(turn, 1.0f, 0.0f, 0.0f, -1.57079637f);
    for (HudMarkerSprite& s : sprites) {
        if (!s.in_use || !s.tracked || s.element < 0 || s.removed) continue;
        const std::optional<IeMatrix> world = matrix ? matrix(s.value) : std::nullopt;
        if (!world) continue;
        ZhMatrix m = ni_multiply_rows(turn, *world);
        // Only the three rotation rows are scaled. Row 3 holds the translation, and scaling it
        // would move the sprite away from its object.
        for (std::size_t row = 0; row < 3; ++row)
            for (std::size_t k = 0; k < 3; ++k) m[row][k] = marker_mul(m[row][k], map_scale);
        screen.element(s.element).matrix = m;
    }
}

std::vector<std::size_t> HudMarkerSet::collect_faded(IeScreen& screen, const Exists& exists) {
    std::vector<std::size_t> faded;
    for (std::size_t i = 0; i < sprites.size(); ++i) {
        HudMarkerSprite& s = sprites[i];
        if (!s.in_use) continue;
        // An object that no longer exists only stops being followed; its sprite stays where it was
        // until an event fades it. Without an exists function, tracking is left alone.
        if (s.tracked && exists && !exists(s.value)) s.tracked = false;
        // The animation counts as finished just short of 0. Clearing in_use means each index is
        // returned once, and the caller then has to pass it to a release method.
        if (s.fading && screen.element(s.element).playhead.time < 0.5f) {
            s.fading = false;
            s.in_use = false;
            faded.push_back(i);
        }
    }
    return faded;
}

void HudMarkerSet::release(IeScreen& screen, std::size_t sprite, std::uint32_t address,
                           std::string_view sentence) {
    if (sprite >= sprites.size()) throw std::out_of_range("invalid vector subscript");
    HudMarkerSprite& s = sprites[sprite];
    // The entry keeps its slot after release, so other indices do not shift, and the flag turns a
    // second release into an error. Release an index after collect_faded() has returned it: by
    // then in_use is false and later passes skip the entry.
    if (s.removed) raise_hud_markers_error(address, sentence);
    screen.remove_element(s.element);
    s.removed = true;
}

void HudMarkerSet::release_blip(IeScreen& screen, std::size_t sprite) {
    release(screen, sprite, 0x00261090, "a blip released twice");
}

void HudMarkerSet::release_map_sprite(IeScreen& screen, std::size_t sprite) {
    release(screen, sprite, 0x003e9940, "a map sprite released twice");
}

void HudMarkerSet::place_player_arrow(IeScreen& screen, std::int32_t node,
                                      const std::optional<std::uint32_t>& value) {
    if (node < 0) raise_hud_markers_error(0x0026dc1c, "the player arrow on a null node (003ef010)");
    const std::int32_t element = screen.start_node(node);
    colour_element(screen, element, {1.0f, 1.0f, 1.0f, 1.0f});
    // Without a value there is no object to follow, so the arrow is shown in white but gets no
    // entry in sprites, and the placement passes do not move it.
    if (!value) return;
    // The key 0 here is not entered in by_key; the arrow is reached through player_arrow instead.
    sprites.push_back(HudMarkerSprite{0, *value, element, true, false, true, false, {}});
    player_arrow = sprites.size() - 1;
    has_player_arrow = true;
}

void HudMarkerSet::release_player_arrow(IeScreen& screen) {
    // Makes a repeated call harmless. Only the fade starts here; the arrow's index then goes
    // through collect_faded() and release like any other sprite.
    if (!has_player_arrow) return;
    fade(screen, player_arrow);
    has_player_arrow = false;
}

IeMatrix radar_view_matrix(const HudRadarViewInput& input) {
    IeMatrix m{};
    if (!input.valid) {
        for (std::size_t i = 0; i < 4; ++i) m[i][i] = 1.0f;
        return m;
    }
    // The camera's first two rows laid flat (vertical component 0) and
    // normalised; a zero length multiplies by the largest float.
    auto flat = [](const std::array<float, 4>& row) {
        std::array<float, 4> c{row[0], row[1], 0.0f, row[3]};
        const float length = marker_root(marker_add(
            marker_add(marker_mul(c[0], c[0]), marker_mul(c[1], c[1])), marker_mul(c[2], c[2])));
        const float factor = div_flush_denormal(1.0f, length);
        for (std::size_t k = 0; k < 3; ++k) c[k] = marker_mul(c[k], factor);
        return c;
    };
    const std::array<float, 4> c0 = flat(input.camera[0]);
    const std::array<float, 4> c1 = flat(input.camera[1]);
    const std::array<float, 4>& p = input.player[3];
    // The flattened camera rows become columns, so multiplying a world position as a row vector
    // gives its components along them.
    m[0] = {c0[0], c1[0], 0.0f, c0[3]};
    m[1] = {c0[1], c1[1], 0.0f, c1[3]};
    m[2] = {0.0f, 0.0f, 1.0f, 0.0f};
    if (p[0] == 0.0f && p[1] == 0.0f && p[2] == 0.0f) {
        m[3] = {0.0f, 0.0f, 0.0f, p[3]};
    } else {
        // Minus the player's components along the same axes, so the player's own position maps to
        // the origin and blips come out relative to it.
        m[3] = {-dot3(p.data(), c0.data()), -dot3(p.data(), c1.data()), -p[2], p[3]};
    }
    return m;
}

HudBlipPlacement radar_blip_placement(const IeMatrix& view, const HudObjectPose& pose,
                                      const HudRadarConfig& config) {
    const auto& p = pose.position;
    // Row vector times column j of the view, with the products added in the fixed order x, y, z,
    // w.
    auto through = [&](std::size_t j) {
        float s = marker_mul(p[0], view[0][j]);
        s = marker_add(s, marker_mul(p[1], view[1][j]));
        s = marker_add(s, marker_mul(p[2], view[2][j]));
        return marker_add(s, marker_mul(p[3], view[3][j]));
    };
    const float x = through(0);
    const float y = through(1);
    const float length = marker_root(marker_add(marker_mul(x, x), marker_mul(y, y)));
    const float radius = int_to_float_truncated(config.radius);
    float factor = 0.0f;
    if (length <= config.inner_distance) {
        // Inside the inner distance the objects spread over the radar by the
        // inner scale, meeting the rim continuously at the inner distance.
        const float spread = marker_add(marker_mul(marker_sub(config.inner_scale, 1.0f), length),
                                        config.inner_distance);
        // With inner scale 2, inner distance 50 and radius 40, an object at 25 gets 80 / 75 and
        // lands at about 26.7, further out than the 20 of a linear radar. At 50 it gets 80 / 100
        // and lands on 40, the rim.
        factor = marker_div(marker_mul(config.inner_scale, radius), spread, 0x00261454,
                            "div.s by zero (not modelled)", false);
    } else {
        // Beyond the inner distance the factor cancels the length, so the blip is pinned to the
        // rim and shows direction only: radius 40 at length 100 gives 0.4, which is 40 again.
        factor = marker_div(radius, length, 0x00261410, "div.s by zero (not modelled)", false);
    }
    HudBlipPlacement out;
    // The radar lies in the element's x and z plane, so the view's y goes to z and the rotation
    // below turns about y.
    out.position = {marker_mul(factor, x), 0.0f, marker_mul(factor, y), 1.0f};
    const float column0[3] = {view[0][0], view[1][0], view[2][0]};
    const float column1[3] = {view[0][1], view[1][1], view[2][1]};
    const float f0 = dot3(pose.facing.data(), column0);
    const float f1 = dot3(pose.facing.data(), column1);
    // Facing along the view's second axis gives angle 0, and along its first axis a quarter turn.
    out.rotation = {0.0f, -zh_math::atan2f(-f0, f1), 0.0f};
    return out;
}

HudMapNodes bind_iamap_radar_nodes(IeScreen& map) {
    // Entries 0 and 1 look up the same node, so the check below can leave out 1. update_map_sprite
    // picks 0 or 1 by the alternate flag and 2 for kinds 1 and 2.
    const HudMapNodes nodes{
        map.find_child(0, "radartrianglelong"), map.find_child(0, "radartrianglelong"),
        map.find_child(0, "radarobjectivebig"), map.find_child(0, "radarobjectivesel")};
    if (nodes[0] < 0 || nodes[2] < 0 || nodes[3] < 0)
        raise_hud_markers_error(0x0026e070, "an IAMAP node is missing");
    for (std::int32_t node : nodes) map.set_node_visible(node, true);
    return nodes;
}

HudRadarNodes bind_hud_radar(IeScreen& screen, std::int32_t radar_group) {
    if (radar_group < 0)
        raise_hud_radar_error(0x002619e8, "no \"radargroup\" node (00260d50 on a null node)");
    HudRadarNodes nodes;
    // A missing meter, marker or indicator is not refused here. hud_danger_meter skips a negative
    // meter element, while hud_radar_draw throws on a missing north indicator or player marker.
    nodes.danger_meter = screen.start_child(radar_group, "dangermeter");
    nodes.environmental_meter = screen.start_child(radar_group, "environmentalmeter");
    nodes.player_marker = screen.start_child(radar_group, "playermarker");
    nodes.north_indicator = screen.start_child(radar_group, "northindicator");
    screen.set_node_active(radar_group, true, false);
    const std::int32_t radar = screen.find_child(radar_group, "radar");
    if (radar < 0)
        raise_hud_radar_error(0x00261a58, "no \"radar\" child (003eebe0 on a null node)");
    screen.set_node_active(radar, true, true);
    nodes.selected_waypoint = screen.start_child(radar_group, "selected_waypoint");
    if (nodes.selected_waypoint < 0)
        raise_hud_radar_error(0x00261a80,
                              "no \"selected_waypoint\" child (003f45a0 on a null element)");
    // Time 9 is the waypoint arrow's pose for a target just past the maximum distance;
    // hud_radar_draw plays it from there toward 0 as the target gets further away.
    screen.set_element_time(nodes.selected_waypoint, 9.0f);
    // These stay nodes and are not started, because each blip starts its own element from one of
    // them. A missing one is refused when a blip needs it.
    nodes.triangle = screen.find_child(radar_group, "radartriangle");
    nodes.second_triangle = screen.find_child(radar_group, "radartriangle");
    nodes.square = screen.find_child(radar_group, "radarsquare");
    return nodes;
}

std::optional<float> hud_danger_meter(IeScreen& screen, const HudRadarNodes& nodes,
                                      bool environmental, float level,
                                      const HudDangerConfig& config) {
    const std::int32_t element = environmental ? nodes.environmental_meter : nodes.danger_meter;
    float d = marker_mul(config.magnitude, level);
    if (element >= 0) {
        d = std::min(d, 1.0f);
        const float last = int_to_float_truncated(config.last_frame);
        if (d <= 0.98f) {
            const float first = int_to_float_truncated(config.first_frame);
            // Interpolates between the first and last frame, then converts to a whole frame:
            // frames 0 to 20 with d 0.5 play to 10.
            const float frame = marker_add(first, marker_mul(marker_sub(last, first), d));
            screen.play_element_to(element, int_to_float_truncated(cvt_w_s(frame)));
        } else {
            const float dim = int_to_float_truncated(config.dim_frame);
            IePlayhead& playhead = screen.element(element).playhead;
            playhead.set_range(last, dim, true);
            if (!environmental) {
                // While the full meter runs over its dim range this falls from 1 to 0: with last
                // frame 20 and dim frame 30, time 25 gives 0.5. Equal frames would divide by zero
                // and throw.
                return marker_div(marker_sub(dim, playhead.time), marker_sub(dim, last), 0x00261614,
                                  "div.s by zero (dangerDimFrame == dangerLastFrame, not modelled)",
                                  true);
            }
        }
    }
    // The environmental meter has no fraction to report. The danger meter reports 1 while it is
    // not full, and also when its element is missing.
    if (environmental) return std::nullopt;
    return 1.0f;
}

void hud_radar_draw(IeScreen& screen, const HudRadarNodes& nodes, const HudRadarFrame& frame) {
    if (nodes.north_indicator < 0)
        raise_hud_radar_error(0x002616f8, "003e8070 on a null north indicator element");
    screen.element(nodes.north_indicator).set_rotation(0.0f, -frame.heading, 0.0f);
    if (nodes.selected_waypoint >= 0) {
        const std::int32_t arrow = nodes.selected_waypoint;
        if (!frame.has_waypoint) {
            screen.set_element_visible(arrow, false);
        } else {
            const float dx = marker_sub(frame.waypoint[0], frame.player[0]);
            const float dy = marker_sub(frame.waypoint[1], frame.player[1]);
            const float dz = marker_sub(frame.waypoint[2], frame.player[2]);
            const float distance = marker_root(
                marker_add(marker_add(marker_mul(dx, dx), marker_mul(dy, dy)), marker_mul(dz, dz)));
            // Within the maximum distance the arrow is hidden. The distance includes height, so a
            // waypoint far above the player can still show it.
            if (distance <= frame.maximum_distance) {
                screen.set_element_visible(arrow, false);
            } else {
                screen.element(arrow).set_rotation(
                    0.0f, marker_sub(zh_math::atan2f(-dx, -dy), frame.heading), 0.0f);
                const float beyond = marker_sub(distance, frame.maximum_distance);
                // With a maximum of 100, a waypoint at 150 is 50 beyond and gives 4.5, so the
                // arrow plays to 4.5. From 200 on the share stays at 9 and the arrow at 0.
                const float share =
                    marker_div(marker_mul(9.0f, std::min(beyond, frame.maximum_distance)),
                               frame.maximum_distance, 0x0026182c,
                               "div.s by a zero RadarMaxDist (not modelled)", true);
                screen.set_element_visible(arrow, true);
                screen.play_element_to(arrow, marker_sub(9.0f, share));
            }
        }
    }
    if (nodes.player_marker < 0)
        raise_hud_radar_error(0x0026191c, "003e8070 on a null player marker element");
    // The same angle rule as for a blip, but measured against the frame's orientation rows, so the
    // marker shows the player's facing relative to them.
    const float f0 = dot3(frame.facing.data(), frame.orientation[0].data());
    const float f1 = dot3(frame.facing.data(), frame.orientation[1].data());
    screen.element(nodes.player_marker).set_rotation(0.0f, -zh_math::atan2f(-f0, f1), 0.0f);
}

}  // namespace tovik
