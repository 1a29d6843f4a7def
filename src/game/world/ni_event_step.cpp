// The NI event world's per-frame update: tracks and timed events, the
// event lights' point-pool entries, security cameras and beams.

#include <bit>
#include <cmath>
#include <string>

#include "console_float.h"
#include "host_slot.h"
#include "hud_projection.h"
#include "ni_event_world.h"

namespace tovik {

namespace {

constexpr std::string_view kBundle = "NiEventWorldHost";
// class_code holds this value from the claim in update_light until release_light writes the value
// below.
constexpr std::uint32_t kEventLightInUse = 0x004d9200u;
constexpr std::uint32_t kEventLightReleased = 0x004d9280u;
// An entry whose id equals this value is free: update_light claims the first one it finds, and
// release_light writes the value back.
constexpr std::uint32_t kFreeOwner = 0xFFFFFFFFu;

// The light's two rotation-track values are its attenuation start and range.
void set_light_values(LevelLight& entry, const std::array<std::uint32_t, 2>& values) {
    // The track values arrive as raw words, the same words that go into the light_changes_ record,
    // and bit_cast turns them into floats without altering a bit.
    entry.attenuation_start = std::bit_cast<float>(values[0]);
    entry.range = std::bit_cast<float>(values[1]);
}
// Frames a camera looks away after a sighting.
constexpr std::int32_t kCameraCountdown = 15;

// Expressions here wrap each arithmetic step in its own call, so the nesting also fixes the order
// of operations; regrouping a sum can change its last bits.
float ck(float x) {
    return ni_checked(x);
}

// The four flags read as one word: a bool is stored as 0 or 1.
bool all_rows(const std::array<bool, 4>& rows) {
    static_assert(sizeof(rows) == sizeof(std::uint32_t));
    // The four bytes of the constant are equal, so the test does not depend on byte order. One
    // false flag leaves a zero byte and the comparison fails.
    return std::bit_cast<std::uint32_t>(rows) == 0x01010101u;
}

ConsoleMatrix flat(const ZhMatrix& m) {
    ConsoleMatrix out;
    // Rows follow one another in the flat array: m[3][0], the start of the position row, lands at
    // index 12.
    for (int i = 0; i < 16; ++i) out[i] = m[i / 4][i % 4];
    return out;
}

std::string id_text(std::uint32_t id) {
    return ni_format_id(id);
}

}  // namespace

// Runs one frame over the list that list_roots prepared. Only parentless objects are on it,
// because update_object walks the children itself; a child listed as well would be stepped twice.
void NiEventWorld::step(float frame_time) {
    for (const Root root : roots_) {
        if (root.plain)
            step_plain_root(root.slot, frame_time, root.still);
        else
            update_object(root.slot, frame_time);
    }
}

// Covers the same roots as step but sends each through update_object, without the shortcut for
// plain roots. It is a whole frame by itself, so calling it beside step would advance the tracks
// twice.
void NiEventWorld::step_each_root(float frame_time) {
    for (std::size_t slot = 0; slot < objects_.size(); ++slot)
        if (objects_[slot].parent == -1) update_object(slot, frame_time);
}

// update_object and advance for a childless root of kind 0, 1 or 4: no
// particle, camera, billboard, light or beam work applies, and its world is
// its local frame, so only a playing object's tracks, events and frames are
// left, in the same order. A still root's rotation and switch tracks step to
// no change, and its angles stay those its Euler rows were made from.
void NiEventWorld::step_plain_root(std::size_t slot, float frame_time, bool still) {
    NiObject& o = objects_[slot];
    if (!o.playing) return;
    const float t = ck(frame_time * o.rate);
    const bool moved = o.position_track.step(t);
    bool turned = false;
    bool switched = false;
    if (!still) {
        turned = ni_step_rotation_tracks(o.rotation_tracks, t);
        switched = o.switch_track.step(t);
    }
    // The sum is stored only while events are armed, so the event clock stands still until a play
    // command arms it.
    const float clock = ck(o.event_clock + t);
    if (o.events_armed) {
        const float previous = o.event_clock;
        o.event_clock = clock;
        for (std::size_t i = 0; i < o.event_times.size(); ++i) {
            const float time = o.event_times[i];
            // An event is due when its time lies after previous and not after clock. A step from
            // 1.0 to 1.5 fires an event at 1.5 now and leaves out one at 1.0, so the same time is
            // not served by two neighbouring frames.
            if (clock >= time && time > previous) fire_event(slot, i);
        }
    }
    if (moved || turned || switched) {
        // With one-key rotation tracks the rows in local stay right and just the position row is
        // new. After set_local_rotation_rows has replaced the rows the flag is false, and
        // rebuild_local puts the Euler rows back.
        if (still && o.local_holds_euler_rows)
            o.local[3] = o.position_track.value;
        else
            rebuild_local(o);
        // update_world's root copy: a root that is no light holds no reason.
        if (!all_rows(o.local_rows_set) && o.has_last_world && all_rows(o.world_rows_set))
            o.last_world = o.world;
        o.world = o.local;
        o.world_rows_set = o.local_rows_set;
        if (!o.world_reason.empty()) o.world_reason.clear();
        if (all_rows(o.world_rows_set)) o.has_last_world = true;
    }
    // playing was true on entry, so false here means it was cleared during this step; the notice
    // with value 0 reports the end.
    if (!o.playing) queue_notice(slot, 0);
}

// t is the unscaled frame time, and it is passed on unscaled because each object applies its own
// rate. Particle and camera work runs before advance and so uses the world as it stood before this
// object's own step, while the light and beam work comes after and uses the new one. Children
// follow last.
void NiEventWorld::update_object(std::size_t slot, float t) {
    NiObject& o = objects_[slot];
    if (!o.is_light && o.active && o.kind == 2 && o.switch_track.state && host_.particle_update) {
        std::optional<ZhMatrix> world;
        if (all_rows(o.world_rows_set)) world = o.world;
        host_slot(host_.particle_update, kBundle, "particle_update")(o.id, t, world);
    }
    if (!o.is_light && o.active && o.kind == 5 && o.switch_track.state) update_camera(slot);
    if (o.playing) {
        advance(slot, ck(t * o.rate));
        if (!o.playing) queue_notice(slot, 0);
    } else if (!o.is_light && o.kind == 3 && o.switch_track.state && o.present && o.enabled) {
        // A stopped billboard still has to turn with the camera. A step of zero moves no track
        // forward, but advance treats kind 3 as turned and recomputes its world.
        advance(slot, 0.0f);
    }
    if (o.is_light) {
        if (o.playing) {
            // The light branch of advance steps just position and switch, so the two tracks that
            // carry attenuation start and range are stepped here with the same scaled time.
            o.rotation_tracks[0].step(ck(t * o.rate));
            o.rotation_tracks[1].step(ck(t * o.rate));
        }
        // Being present and switched on decides whether a light keeps a pool entry. enabled plays
        // no part, since set_enabled_at passes over lights.
        if (o.present && o.switch_track.state) {
            update_light(slot);
        } else if (o.holds_pool_entry) {
            release_light(o);
        }
        return;
    }
    if (o.present && o.enabled && o.active && o.kind == 6 && o.switch_track.state)
        update_beam(slot);
    // The tree never changes after construction: the child list read again
    // at each turn is the list as it stood.
    for (std::size_t k = 0; k < objects_[slot].children.size(); ++k)
        update_object(objects_[slot].children[k], t);
}

// Expects t already scaled by the object's rate. Callers also pass 0 to bring the frames in line
// with the tracks without letting time pass.
void NiEventWorld::advance(std::size_t slot, float t) {
    NiObject& o = objects_[slot];
    if (o.is_light) {
        const bool moved = o.position_track.step(t);
        const bool switched = o.switch_track.step(t);
        if (!moved && !switched) return;
        // A light has just a position; rows 0 to 2 stay marked as unset so that readers of a full
        // matrix refuse it.
        o.local_rows_set = {false, false, false, true};
        o.local[3] = o.position_track.value;
        update_world(slot);
        return;
    }
    const bool moved = o.position_track.step(t);
    // Kind 3 keeps this true because its world depends on the camera, which can move while the
    // object's own tracks stand still.
    bool turned = true;
    if (o.kind != 3) {
        turned = ni_step_rotation_tracks(o.rotation_tracks, t);
    }
    const bool switched = o.switch_track.step(t);
    const float clock = ck(o.event_clock + t);
    if (o.events_armed) {
        const float previous = o.event_clock;
        o.event_clock = clock;
        // Firing queues messages and calls the host but never touches this
        // object's clock or event list, so the due test can run as it fires.
        for (std::size_t i = 0; i < objects_[slot].event_times.size(); ++i) {
            const float time = objects_[slot].event_times[i];
            if (clock >= time && time > previous) fire_event(slot, i);
        }
    }
    // Events fire before this return, so an object whose tracks no longer change still fires them.
    // They also fire before the frames are rebuilt, so a blast takes its position from the world
    // of the step before.
    if (!moved && !turned && !switched) return;
    if (o.kind != 3) rebuild_local(o);
    update_world(slot);
}

// values[0] of an event is its time, already used for the due test, so the payload starts at
// values[1]. The loader has checked the number of values for each type.
void NiEventWorld::fire_event(std::size_t slot, std::size_t index) {
    const NiObject& o = objects_[slot];
    const NiEvent& event = o.events[index];
    switch (event.type) {
        case 0:
            // The stop is queued ahead of the notice, so it is also applied first. The from_parent
            // flag keeps queue_play_mode from announcing it in a networked game.
            queue_play_mode(slot, 1, true, false);
            queue_notice(slot, 1);
            return;
        case 1: {
            if (!host_.blast) ni_raise("00239960: the blast 0021a200 is not hosted");
            NiBlastRecord record;
            record.id = o.id;
            record.blast_type = ni_cvt_w_s(event.values[1]);
            record.values = {event.values[2], event.values[3], event.values[4]};
            record.position = bounds_position(o.id);
            // The record is stored before the host is called, so take_blasts still returns it if
            // the callback throws.
            blasts_.push_back(record);
            host_slot(host_.blast, kBundle, "blast", 0x0021a200)(record);
            return;
        }
        case 2:
        case 4: {
            const bool stop = event.type == 4;
            // The loader accepts an index past the end of the name table and leaves has_sound_name
            // false; the error comes when the event fires.
            if (!event.has_sound_name)
                ni_raise(std::string(stop ? "00239610" : "002397f0") +
                         "/001ca010: a sound index outside the name table copies the name from "
                         "address 0 (not hosted)");
            if (!host_.sound_manager)
                ni_raise(std::string(stop ? "002395a0" : "00239780") +
                         ": the sound manager 004ffb50 is not hosted");
            NiSoundRecord record{o.id, event.sound_name, true, event.sound_param, stop};
            sounds_.push_back(record);
            host_slot(host_.sound_manager, kBundle, "sound_manager", 0x004ffb50)(record);
            return;
        }
        case 3:
            queue_notice(slot, 0);
            return;
        default:
            ni_raise("event type " + std::to_string(event.type));
    }
}

// Either refreshes the entry the light already holds or claims the first free one. pool_index
// means something only while holds_pool_entry is true.
void NiEventWorld::update_light(std::size_t slot) {
    NiObject& o = objects_[slot];
    if (!o.world_rows_set[3]) ni_raise("the light position: " + o.world_reason);
    const ZhVector p = o.world[3];
    LevelLights* lights = host_.light_manager;
    if (!lights) ni_raise("the light manager 00535d20 (00373e70) is not hosted");
    const std::array<std::uint32_t, 2> values = {
        std::bit_cast<std::uint32_t>(o.rotation_tracks[0].value),
        std::bit_cast<std::uint32_t>(o.rotation_tracks[1].value)};
    if (o.holds_pool_entry) {
        if (o.pool_index >= lights->point_pool.size())
            ni_raise("light index outside the point pool");
        LevelLight& entry = lights->point_pool[o.pool_index];
        bool changed = false;
        for (int k = 0; k < 4; ++k) {
            if (!std::isfinite(entry.position[k]) || !std::isfinite(p[k]))
                ni_raise("light position not finite");
            const float d = entry.position[k] - p[k];
            // The difference must be an ordinary number or +0. Equal components such as 2.0 and
            // 2.0 give +0 and pass, while -0.0 in the entry against +0.0 in the new position gives
            // -0 and raises.
            if (std::fpclassify(d) == FP_SUBNORMAL)
                ni_raise("denormal position difference (WX zero flag not established)");
            if (d != 0.0f) changed = true;
            if (d == 0.0f && std::signbit(d))
                ni_raise("-0 position difference (WX sign flag not established)");
        }
        // In this branch lights_changed is raised for movement alone; attenuation start and range
        // are written on each update whether or not they differ.
        if (changed) {
            entry.position = p;
            lights->lights_changed = true;
        }
        set_light_values(entry, values);
        return;
    }
    std::size_t index = 0;
    while (index < lights->point_pool.size() && lights->point_pool[index].id != kFreeOwner) ++index;
    // With the pool full the light goes without an entry. holds_pool_entry stays false, so the
    // search is repeated at its next update.
    if (index == lights->point_pool.size()) return;
    LevelLight& entry = lights->point_pool[index];
    // Ids count from 1, so the entry at index 0 gets id 1.
    entry.id = static_cast<std::uint32_t>(index + 1);
    o.pool_index = index;
    o.holds_pool_entry = true;
    entry.value = 0.0f;
    entry.enabled = 0;
    entry.flags = 3;
    entry.type = 4;
    entry.colour = {o.light_params[0], o.light_params[1], o.light_params[2], 0.0f};
    entry.position = p;
    const auto& [a, b, c] = o.light_params;
    // The sum of the squared light parameters, added in the order a, b, c from the inside out. For
    // 0.5, 0.5 and 0 it is 0.5, which makes inverse_intensity 2.0; three zeros raise before the
    // division.
    const float r2 = ck(ck(c * c) + ck(ck(b * b) + ck(a * a)));
    if (r2 == 0.0f) ni_raise("division by zero");
    entry.inverse_intensity = ck(1.0f / r2);
    entry.class_code = kEventLightInUse;
    set_light_values(entry, values);
    // enabled was cleared before the fields were filled and is set once the values above are in
    // place.
    entry.enabled = 1;
    lights->lights_changed = true;
    // flags starts at 3, so light_flag_a alone gives 0x0B and both flags together give 0x1B.
    if (o.light_flag_a) entry.flags |= 0x08;
    if (o.light_flag_b) entry.flags |= 0x10;
    light_changes_.push_back({o.id, true, index, p, values});
}

// Call it only for a light that holds an entry, because pool_index is used as it stands. The
// change record is read from the entry, so it tells the position and values the light had at the
// end.
void NiEventWorld::release_light(NiObject& o) {
    LevelLights* lights = host_.light_manager;
    if (!lights || o.pool_index >= lights->point_pool.size())
        ni_raise("the released light is outside the point pool");
    LevelLight& entry = lights->point_pool[o.pool_index];
    // This has to look at enabled before the next line clears it; releasing a dark entry does not
    // count as a change.
    if (entry.enabled != 0) lights->lights_changed = true;
    entry.enabled = 0;
    entry.id = kFreeOwner;
    entry.class_code = kEventLightReleased;
    light_changes_.push_back({o.id,
                              false,
                              o.pool_index,
                              entry.position,
                              {std::bit_cast<std::uint32_t>(entry.attenuation_start),
                               std::bit_cast<std::uint32_t>(entry.range)}});
    o.holds_pool_entry = false;
}

void NiEventWorld::update_camera(std::size_t slot) {
    NiObject& o = objects_[slot];
    if (!o.present) return;
    // A sighting sets 15, the next 15 updates count down to 0 and look at nobody, and the 16th
    // looks again. update_object calls this just for a switched-on camera, so the countdown rests
    // while it is off.
    if (o.camera_countdown != 0) {
        --o.camera_countdown;
        return;
    }
    if (!host_.camera_player_slot || !host_.line_of_sight)
        ni_raise("0017e1b0: the kind-5 camera of " + id_text(o.id) +
                 " without hosted player slots 003fb8d0 / the LOS service 003caa50");
    // The loop goes on after a sighting, so several players can be reported in one update; the
    // countdown takes effect from the next one.
    for (int player = 0; player < 4; ++player) {
        const std::optional<NiCameraPlayer> seen =
            host_slot(host_.camera_player_slot, kBundle, "camera_player_slot", 0x003fb8d0)(player);
        if (!seen) continue;
        if (!all_rows(objects_[slot].camera_rows_set))
            ni_raise("0017a1e0: the camera of " + id_text(o.id) + " reads its component matrix (" +
                     objects_[slot].world_reason + ")");
        const LevelLights* lights = host_.light_manager;
        const std::optional<float> far = lights && lights->current()
                                             ? std::optional<float>(lights->far_distance())
                                             : std::nullopt;
        if (!far)
            ni_raise("0017a228: the camera of " + id_text(o.id) +
                     " reads the current environment (*004ffbd4 +c), which is not hosted");
        // ni_camera_sees takes half of the view angle, here 0.567232.
        const float half_angle = ck(1.134464f * 0.5f);
        const std::optional<NiLineOfSightQuery> query = ni_camera_sees(
            half_angle, *far, objects_[slot].camera_matrix, seen->position, seen->actor);
        if (!query) continue;
        // A true answer drops the player, so true stands for a blocked line.
        if (host_slot(host_.line_of_sight, kBundle, "line_of_sight", 0x003caa50)(*query)) continue;
        Message message;
        message.slot = static_cast<std::int32_t>(slot);
        message.is_human_seen = true;
        message.actor = seen->actor;
        message.origin_flag = !host_.networked;
        if (!host_.networked) queue_message(message);
        // The pause starts whether or not a message was queued, so a networked camera rests just
        // as long.
        objects_[slot].camera_countdown = kCameraCountdown;
    }
}

// Tests each player in two stages: the beam segment against the player's box first, then the
// host's hit volumes for those it crosses. The callbacks are checked before any player is looked
// at, so an incomplete host raises even with no player in reach.
void NiEventWorld::update_beam(std::size_t slot) {
    const NiObject& o = objects_[slot];
    if (!host_.beam_bounds || !host_.player_slot || !host_.hit_volumes || !host_.beam_hit_handler)
        ni_raise("0023a6f4: the kind-6 beam of " + id_text(o.id) +
                 " without hosted asset bounds 0023a250 / player slots 003fb8d0 / hit volumes "
                 "00188140 / BeamMsg 003c9420");
    if (!all_rows(o.world_rows_set))
        ni_raise("00239ff0: the beam of " + id_text(o.id) + " reads its node world (" +
                 o.world_reason + ")");
    const WxmBounds bounds = host_slot(host_.beam_bounds, kBundle, "beam_bounds", 0x0023a250)(o.id);
    const auto [a, b] = ni_beam_segment(bounds, objects_[slot].world);
    for (int player = 0; player < 4; ++player) {
        const std::optional<NiBeamPlayer> target =
            host_slot(host_.player_slot, kBundle, "player_slot", 0x003fb8d0)(player);
        if (!target) continue;
        ZhMatrix box_frame;
        // Rows and columns are exchanged: box_matrix[0][3] arrives at box_frame[3][0], in row 3,
        // where a ZhMatrix keeps its position.
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) box_frame[i][j] = target->box_matrix[j][i];
        const ZhVector a2 = ni_transform_point(a, box_frame);
        const ZhVector b2 = ni_transform_point(b, box_frame);
        if (!ni_segment_hits_box(target->box, a2, b2)) continue;
        ZhVector direction;
        // The direction is the whole way from a to b and is not normalised, so its length is that
        // of the beam.
        for (int k = 0; k < 4; ++k) direction[k] = ck(b[k] - a[k]);
        const std::int32_t flags = host_slot(host_.hit_volumes, kBundle, "hit_volumes", 0x00188140)(
            target->actor, a, direction);
        if (flags == 0) continue;
        Message message;
        message.slot = static_cast<std::int32_t>(slot);
        message.is_beam_hit = true;
        message.actor = target->actor;
        message.hit_flags = static_cast<std::uint32_t>(flags);
        message.origin_flag = true;
        if (!host_.networked) {
            queue_message(message);
            continue;
        }
        // In a networked game the side with authority queues the hit itself, and any other side
        // passes it to the host through beam_host_route. default_authority answers when no
        // callback is set.
        const bool authority = host_.beam_authority
                                   ? host_slot(host_.beam_authority, kBundle, "beam_authority")()
                                   : host_.default_authority;
        if (authority) {
            queue_message(message);
            continue;
        }
        if (!host_.beam_host_route)
            ni_raise("0023af4c: multiplayer joiner beam needs 003c9420 host route");
        host_slot(host_.beam_host_route, kBundle, "beam_host_route", 0x003c9420)(o.id,
                                                                                 target->actor);
    }
}

// The beam runs along the longest side of the bounds, through the middle of the other two, and is
// returned as two points in world space.
std::array<ZhVector, 2> ni_beam_segment(const WxmBounds& bounds, const ZhMatrix& world) {
    std::array<float, 3> extent{};
    ZhVector centre{0, 0, 0, 1.0f};
    for (int i = 0; i < 3; ++i) {
        const float span = ck(bounds.max[i] - bounds.min[i]);
        extent[i] = std::fabs(span);
        centre[i] = ck(ck(span / 2.0f) + bounds.min[i]);
    }
    int k = 0;
    // Ties go to the earlier axis. Extents 1, 3, 2 choose axis 1; 2, 1, 3 choose axis 2; 1, 2, 2
    // choose axis 1; three equal extents keep axis 0.
    if (extent[1] > extent[0] || extent[2] > extent[0])
        k = (extent[1] < extent[0] || extent[2] > extent[1]) ? 2 : 1;
    ZhVector a = centre, b = centre;
    a[k] = bounds.min[k];
    b[k] = bounds.max[k];
    return {ni_transform_point(a, world), ni_transform_point(b, world)};
}

// Both points must already be in the box's own frame. Ends on the same outer side of the box
// settle a miss, two ends inside settle a hit, and whatever remains is tested against the planes
// that the segment crosses.
bool ni_segment_hits_box(const WxmBounds& box, const ZhVector& a, const ZhVector& b) {
    using Three = std::span<const float, 3>;
    const Three a3(a.data(), 3), b3(b.data(), 3), min3(box.min.data(), 3), max3(box.max.data(), 3);
    const std::uint8_t below_a = ni_outcode(a3, min3, "0023a930");
    const std::uint8_t below_b = ni_outcode(b3, min3, "0023a950");
    if ((below_a & below_b) != 0) return false;
    const std::uint8_t above_a = ni_outcode(max3, a3, "0023a980");
    const std::uint8_t above_b = ni_outcode(max3, b3, "0023a9a8");
    // One byte holds both sides: 0x80 >> i marks a point above max on axis i, and 0x08 >> i one
    // below min.
    const std::uint8_t code_a = above_a | (below_a >> 4);
    const std::uint8_t code_b = above_b | (below_b >> 4);
    if ((code_a & code_b) != 0) return false;
    if (code_a == 0 && code_b == 0) return true;
    std::array<float, 3> d{}, lo{}, hi{};
    for (int i = 0; i < 3; ++i) d[i] = ni_wx_difference(b[i], a[i], "0023aa0c");
    for (int i = 0; i < 3; ++i) {
        // lo and hi are the signed distances along each axis from a to the min and max planes.
        lo[i] = -ck(a[i] - box.min[i]);
        hi[i] = ck(box.max[i] - a[i]);
    }
    const std::uint8_t diff = code_a ^ code_b;
    // Finds the other two coordinates where the segment meets a plane of axis i. From (-1, 0, 0)
    // to (3, 2, 0) with min x at 0, the distance is 1 and d[0] is 4, so y there is 1 * 2 * 0.25 =
    // 0.5, a hit if y and z lie within the box.
    const auto crosses = [&](int i, float distance) {
        const float inverse = ck(1.0f / d[i]);
        for (int step = 1; step <= 2; ++step) {
            const int j = (i + step) % 3;
            const float coord = ck(ck(distance * d[j]) * inverse + ck(a[j]));
            // Written as a negated range test so that a NaN coordinate counts as a miss.
            if (!(coord >= box.min[j] && coord <= box.max[j])) return false;
        }
        return true;
    };
    for (int i = 0; i < 3; ++i) {
        // Equal coordinates mean no plane of this axis is crossed, and skipping it keeps the
        // division in crosses away from zero.
        if (d[i] == 0.0f) continue;
        if ((diff & (0x08 >> i)) != 0 && crosses(i, lo[i])) return true;
        if ((diff & (0x80 >> i)) != 0 && crosses(i, hi[i])) return true;
    }
    return false;
}

// Returns a query for the line-of-sight service if the point lies inside the camera's view volume,
// and nothing if it lies outside.
std::optional<NiLineOfSightQuery> ni_camera_sees(float half_angle, float far_distance,
                                                 const ZhMatrix& camera, const ZhVector& point,
                                                 std::uint64_t actor) {
    const float far = ck(far_distance + 12.0f);
    const ConsoleMatrix view = invert_rigid_matrix(flat(camera));
    const ConsoleMatrix pm = perspective_view_matrix(half_angle, 2.0f, far, view);
    std::array<float, 4> clip{};
    for (int j = 0; j < 4; ++j) {
        float sum = flush_denormal(point[0] * pm[j]);
        // The point is a row vector times the matrix: column j sits at indices j, 4 + j, 8 + j and
        // 12 + j. Denormals are flushed after each product and each sum.
        for (int k = 1; k < 4; ++k)
            sum = flush_denormal(sum + flush_denormal(point[k] * pm[k * 4 + j]));
        clip[j] = sum;
    }
    const float w = std::fabs(clip[3]);
    for (int i = 0; i < 3; ++i)
        if (!(-w <= clip[i] && clip[i] <= w)) return std::nullopt;
    const ZhVector& eye = camera[3];
    const float dx = ck(point[0] - eye[0]);
    const float dy = ck(point[1] - eye[1]);
    const float dz = ck(point[2] - eye[2]);
    const float length = std::sqrt(ck(ck(dz * dz) + ck(ck(dy * dy) + ck(dx * dx))));
    // With the point on the eye the inverse is the largest finite float instead of infinity. The
    // offsets are zero too, so the products below are 0 rather than NaN and the start stays at the
    // eye.
    const float inverse = length == 0.0f ? 3.4028235e38f : ck(1.0f / length);
    NiLineOfSightQuery query;
    const float d[3] = {dx, dy, dz};
    // The start lies 2 units from the eye towards the point: for an eye at 0 and a point at z = 8,
    // 8 * 2 * 0.125 gives z = 2.
    for (int k = 0; k < 3; ++k) query.start[k] = ck(eye[k] + ck(ck(d[k] * 2.0f) * inverse));
    query.start[3] = 1.0f;
    query.direction = {dx, dy, dz, 0.0f};
    query.actor = actor;
    return query;
}

}  // namespace tovik
