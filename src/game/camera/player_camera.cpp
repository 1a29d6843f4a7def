/*
 * Advances the followed camera by one step and supplies three helpers that turn control bits and a
 * head rotation into camera input. The update reads last frame's matrices and eased values from
 * the record, picks a pose to follow, derives a look point, transition times and an orientation
 * from it, and writes these into the rig as targets. The rig then runs once and its matrix becomes
 * the new camera matrix. Steps that read rig state must therefore stay ahead of rig.update, and
 * steps that set targets must not move behind it.
 */
#include "player_camera.h"

#include <algorithm>
#include <cmath>

#include "camera_arith.h"
#include "camera_rotation.h"
#include "zh_math.h"

namespace tovik {

namespace {

constexpr const char* kPlayerCameraFinite = "Player camera requires finite arithmetic";
constexpr float kPlayerCameraPi = 3.1415927f;
constexpr float kPlayerCameraTwoPi = 6.2831855f;
// The union is 0xc0e; update_player_camera rejects a mode word with a bit outside it.
constexpr std::uint32_t kSupportedModes = kPlayerCameraPick | kPlayerCameraAim | kPlayerCameraHead |
                                          kPlayerCameraNear | kPlayerCameraClose;

const camera_arith::Checked player_camera_c{kPlayerCameraFinite};
const camera_arith::Flushed player_camera_f{kPlayerCameraFinite};

// Must not return: callers dereference optionals and use checked values straight after the test
// that calls this.
[[noreturn]] void player_camera_fail(const char* text) {
    camera_arith::raise(text);
}

// k (w1 a + w2 b), component by component.
Float4 weighted(float k, float w1, const Float4& a, float w2, const Float4& b) {
    Float4 out{};
    for (int i = 0; i < 4; ++i)
        out[i] = player_camera_c.mul(
            k, player_camera_c.add(player_camera_c.mul(w1, a[i]), player_camera_c.mul(w2, b[i])));
    return out;
}

// Elevation of v above the x-y plane in radians, whatever its length: (0, 1, 1) gives pi/4, and a
// zero vector gives 0 because atan2(0, 0) is 0.
float platform_pitch(const Float4& v) {
    const float h = player_camera_c.ok(std::sqrt(
        player_camera_c.add(player_camera_c.mul(v[0], v[0]), player_camera_c.mul(v[1], v[1]))));
    return player_camera_c.ok(std::atan2(v[2], h));
}

// Looks at rows 0 to 2 and leaves out the position in row 3, so a matrix with a position but no
// axes still counts as zero.
bool rows_zero(const CameraRows4& m) {
    for (int i = 0; i < 3; ++i)
        for (float v : m[i])
            if (v != 0.0f) return false;
    return true;
}

}  // namespace

std::array<float, 2> player_camera_turn(float yaw, float pitch, const Float4& rates, float elapsed,
                                        std::uint32_t mode) {
    yaw = player_camera_c.add(player_camera_c.ok(yaw),
                              player_camera_c.mul(player_camera_c.ok(rates[2]), elapsed));
    pitch = player_camera_c.add(player_camera_c.ok(pitch),
                                player_camera_c.mul(player_camera_c.ok(rates[0]), elapsed));
    // One correction is enough while a frame turns by less than a full circle. A yaw of 3.1 at
    // rate 1 for 0.1 s reaches 3.2 and wraps to about -3.083.
    if (yaw > kPlayerCameraPi) {
        yaw = player_camera_c.sub(yaw, kPlayerCameraTwoPi);
    } else if (yaw < -kPlayerCameraPi) {
        yaw = player_camera_c.add(yaw, kPlayerCameraTwoPi);
    }
    const float limit = (mode & kPlayerCameraAim) ? 1.5358897f : 1.2217305f;
    return {yaw, std::clamp(pitch, -limit, limit)};
}

void update_player_camera(PlayerCamera& camera, const PlayerCameraInput& input,
                          const PlayerCameraFollowView& view, float elapsed,
                          const CameraCollisionHost* collision, const CameraZoomHost* zoom,
                          const CameraRandom* random) {
    player_camera_c.ok(elapsed);
    if (!(elapsed > 0.0f)) player_camera_fail("Player camera elapsed time must be positive");
    if (!view.present) player_camera_fail("Player camera requires a followed actor");
    player_camera_c.ok4(view.root.rotation);
    player_camera_c.ok4(view.root.position);
    player_camera_c.ok4(view.position);
    player_camera_c.ok4(input.look_offset);
    player_camera_c.ok4(input.turn_rates);

    // Changes go to this copy, so a failure raised further down leaves the caller's record as it
    // was.
    PlayerCamera cam = camera;
    CameraRig& rig = cam.rig;
    rig.fov = rig.fov_target = player_camera_c.ok(input.fov);
    if (input.lock) {
        if (input.lock->object == 0) player_camera_fail("Player camera lock requires an object");
        cam.lock_object = input.lock->object;
        cam.lock_id = input.lock->id;
        cam.lock_timer = 0.24f;
    }
    cam.lock_point = input.lock_point;
    if (input.aim_quaternion) {
        player_camera_c.ok4(*input.aim_quaternion);
        cam.aim_quaternion = *input.aim_quaternion;
    }
    cam.previous_mode = cam.mode;
    cam.mode = input.mode;
    const std::uint32_t mode = cam.mode;
    const std::uint32_t before = cam.previous_mode;

    // The boom's remaining time is still the one left by the last update. While it runs, the timer
    // is pinned to 0.125, which also replaces a fresh 0.24. Otherwise a lock set with elapsed 0.1
    // goes 0.14, 0.04 and is dropped in the third update, counting the one that set it.
    if (rig.boom.remaining == 0.0f) {
        cam.lock_timer = player_camera_c.sub(cam.lock_timer, elapsed);
    } else {
        cam.lock_timer = 0.125f;
    }
    if (cam.lock_timer <= 0.0f) {
        cam.lock_object = 0;
        cam.lock_id = -1;
        cam.lock_timer = 0.0f;
    }
    // Has to come before the rig runs, because camera_matrix is replaced near the end of this
    // function.
    cam.view_heading = player_camera_c.ok(zh_math::atan2f(
        player_camera_c.ok(cam.camera_matrix[1][0]), player_camera_c.ok(cam.camera_matrix[1][1])));

    // The previous word is checked too, since the transition times below compare both words bit by
    // bit.
    if ((before | mode) & ~kSupportedModes)
        player_camera_fail(
            "Player camera mode flags are not supported (0027d620: +cf4 bits other than 1, 2, "
            "3, 0xa, 0xb)");
    const bool head = (mode & kPlayerCameraHead) != 0;
    const bool aim = (mode & kPlayerCameraAim) != 0;
    const bool close = (mode & kPlayerCameraClose) != 0;
    const bool near_boom = (mode & kPlayerCameraNear) != 0;
    // The quaternion has to arrive in the same frame; the copy kept in cam from an earlier frame
    // does not satisfy this.
    if (head && !input.aim_quaternion)
        player_camera_fail(
            "Player camera: +cf4 bit 3 reads +d90 (00280da4), which the pad writes from "
            "001ca840 of the secondary component +3314 (00247cd8; not supplied)");

    // The boom.
    const float boom_length = head        ? 0.0f
                              : close     ? 2.0f
                              : near_boom ? 5.0f
                                          : player_camera_c.ok(input.boom_length);
    // The boom extends along negative y, so a length of 13 is stored as -13, and a negative length
    // is held at 0 rather than placing the camera ahead of the pivot.
    rig.boom_offset[1] = std::min(-boom_length, 0.0f);
    rig.boom_offset[0] =
        (head || close || near_boom) ? 0.0f : player_camera_c.ok(input.shoulder_offset);

    // This turn survives only in the aim branch. The orbit branch overwrites both angles with ones
    // derived from the actor and the rig, so aiming later starts from the direction orbit was
    // facing.
    const auto turned = player_camera_turn(cam.yaw, cam.pitch, input.turn_rates, elapsed, mode);
    cam.yaw = turned[0];
    cam.pitch = turned[1];

    const bool aim_view = aim && !head;
    // Both values are rebuilt from nothing each frame; the old ones are kept to detect a change
    // that needs a transition.
    const std::int32_t old_follow_state = cam.follow_state;
    const float old_look_height = cam.look_height;
    cam.follow_state = 0;
    cam.look_height = aim_view ? 5.0f : 0.0f;

    // The followed pose.
    Float4 q = view.root.rotation;
    Float4 p = view.root.position;
    const std::int32_t kind = view.state_kind;
    if (kind == 1 || kind == 7 || kind == 8 || kind == 20) {
        player_camera_c.ok4(view.second_root.rotation);
        player_camera_c.ok4(view.second_root.position);
        q = view.second_root.rotation;
        p = view.second_root.position;
        cam.follow_state = 1;
    } else if (kind == 16) {
        const float w2 = player_camera_c.ok(view.edge_ladder_value),
                    w3 = player_camera_c.ok(view.ladder_value);
        const float sum = player_camera_c.add(w2, w3);
        // With both weights at 0 the root pose and follow state 0 stand, which also avoids the
        // division. Weights 1 and 3 give k = 0.25, so the result is a quarter of the second pose
        // and three quarters of the third.
        if (sum != 0.0f) {
            for (const RootTransform* t : {&view.second_root, &view.third_root}) {
                player_camera_c.ok4(t->rotation);
                player_camera_c.ok4(t->position);
            }
            const float k = player_camera_c.div(1.0f, sum, "Player camera division by zero");
            // Blending component by component does not keep unit length;
            // normalize_camera_quaternion below restores it before the rotation is used.
            q = weighted(k, w2, view.second_root.rotation, w3, view.third_root.rotation);
            p = weighted(k, w2, view.second_root.position, w3, view.third_root.position);
            cam.follow_state = 2;
        }
    }
    if (kind == 1 && (view.status_word & 0x40u))
        q = camera_quaternion_product(
            q, axis_angle_quaternion({0.0f, 0.0f, 1.0f, 0.0f}, kPlayerCameraPi));

    Float4 look = {p[0], p[1], p[2], 1.0f};
    // The drop applies to the plain root pose, not to a pose taken from the attachments.
    if (cam.follow_state == 0 && view.valid)
        look[2] = player_camera_c.sub(look[2], player_camera_c.ok(view.look_drop));
    // Only x and y come from the node. The height stays that of the followed pose, with
    // look_height added later.
    if (aim_view) {
        if (!view.node14_position)
            player_camera_fail(
                "Player camera aim view requires skeleton node 14 (001b0f30 a3 = 1, 00132910)");
        look[0] = player_camera_c.ok((*view.node14_position)[0]);
        look[1] = player_camera_c.ok((*view.node14_position)[1]);
    }
    const Float4 qn = normalize_camera_quaternion(q);
    const Float4 qc = quaternion_from_rows(camera_rotation_matrix(qn), true);

    // -1 means that no transition has been requested. The std::max calls below can then raise a
    // time without shortening one already chosen.
    float orient = -1.0f, move = -1.0f, boom = -1.0f;

    if (head) {
        if (!view.node14_matrix)
            player_camera_fail(
                "Player camera aim bit 3 requires skeleton node 14's world matrix (00133ed0 at "
                "0027dadc)");
        look = node_look_point(*view.node14_matrix);
    } else {
        // These heights replace the 5.0 set for the aim view, while kind 20 keeps it. The base is
        // added afterwards: with the default 4.73, plain orbit ends at 4.73, the aim view at 9.73
        // and the blended pose at -1.57.
        if (cam.follow_state == 1) {
            if (kind == 1) cam.look_height = -3.0f;
            if (kind == 7 || kind == 8) cam.look_height = -7.0f;
        } else if (cam.follow_state == 2) {
            cam.look_height = -6.3f;
        }
        cam.look_height = player_camera_c.add(
            cam.look_height,
            (close || near_boom) ? 2.25f : player_camera_c.ok(input.look_height_base));
    }
    look[2] = player_camera_c.add(look[2], cam.look_height);

    // Transition times.
    if ((mode ^ before) & kPlayerCameraAim) orient = move = boom = aim_view ? 0.5f : 0.33f;
    // Exact comparison of the heights works because equal inputs repeat the same sum. A new record
    // starts at height 0, so its first orbit update with the default base also gets the 0.67 s
    // transition.
    if (!aim) {
        if (cam.follow_state != old_follow_state || cam.look_height != old_look_height) {
            orient = std::max(orient, 0.67f);
            move = std::max(move, 0.67f);
        }
        const bool was_close = (before & kPlayerCameraClose) != 0;
        const bool was_near = (before & kPlayerCameraNear) != 0;
        // This test precedes the near one, so going from close straight to near takes 1.0 s, not
        // 1.5 s.
        if (was_close && !close) {
            move = std::max(move, 1.0f);
            boom = std::max(boom, 1.0f);
        } else if (!was_close && close) {
            // Assigned, not raised with std::max: entering close cuts short a longer time picked
            // above, such as the 0.67 from a height change.
            move = boom = kind == 2 ? 0.33f : 0.4f;
        } else if (was_near != near_boom) {
            move = std::max(move, 1.5f);
            boom = std::max(boom, 1.5f);
        }
        // The minimum holds in every frame with the bit set, and once more, at 1.0 s, in the first
        // frame after it clears.
        if (mode & kPlayerCameraPick) {
            orient = std::max(orient, 0.67f);
        } else if (before & kPlayerCameraPick) {
            orient = std::max(orient, 1.0f);
        }
    }

    // The orientation.
    Float4 base{}, heading{}, lead{};
    float lead_time = 0.0f;
    if (aim) {
        // Uses the pitch from the turn rates. A pitch found by the look-at below reaches the lead
        // quaternion in this frame and the heading in the next.
        heading = pitch_quaternion(cam.pitch);
        std::optional<Float4> reference;
        // The rig's matrix is still last frame's here. Before the rig has produced axes there is
        // no position to measure from, so the reference stays empty.
        if (aim_view && !rows_zero(rig.matrix)) reference = rig.matrix[3];
        if (head && cam.lock_object != 0) {
            if (!view.node14_position)
                player_camera_fail(
                    "Player camera aim bit 3 look-at requires skeleton node 14 (00132910 at "
                    "00280298)");
            reference = *view.node14_position;
        }
        const CameraLookAt at = look_at_angles(cam.lock_object, cam.lock_id, cam.lock_point,
                                               reference, input.look_at_host);
        if (at.established) {
            cam.pitch = at.pitch;
            cam.yaw = at.yaw;
        }
        player_camera_c.ok(cam.yaw);
        // The tilt about x and y comes from the followed pose, while the rotation about z is
        // replaced by the camera's own yaw.
        const Float4 tilt = euler_zyx_angles(camera_rotation_matrix(qc));
        base = euler_zyx_quaternion(tilt[0], tilt[1], cam.yaw);
        lead = view_quaternion(cam.pitch, 0.0f, 0.0f);
    } else {
        // look_follow holds the value from the last rig update, so a new look offset acts here
        // from the next frame on.
        Float4 o = camera_quaternion_product(
            qc, axis_angle_quaternion({0.0f, 0.0f, 1.0f, 0.0f}, rig.look_follow.value[2]));
        const Float4 r = camera_rotation_matrix(o)[1];
        cam.yaw = player_camera_c.ok(std::atan2(-r[0], r[1]));
        float rest = slope_pitch(input.rest_pitch, o, view);
        // A valid pitch vector overrides the slope: (0, 1, 1) gives 0.8 * pi/4, about 0.628.
        if (view.valid && view.pitch_vector_valid)
            rest = player_camera_c.mul(0.8f, platform_pitch(view.pitch_vector));
        if (mode & kPlayerCameraPick) {
            if (cam.lock_object != 0 && !view.node15_position)
                player_camera_fail(
                    "Player camera pick look-at requires skeleton node 15 (00132910 at "
                    "00280298)");
            o = pick_look_at(o, cam.pitch_hold, cam.yaw_hold, cam.lock_object, cam.lock_id,
                             cam.lock_point, view.node15_position, camera.camera_matrix,
                             input.look_at_host);
            // The x angle is taken out of the base and carried by heading and lead instead;
            // leaving it in both would pitch the view twice.
            const Float4 angles = euler_zyx_angles(camera_rotation_matrix(o));
            base = euler_zyx_quaternion(0.0f, angles[1], angles[2]);
            cam.pitch = angles[0];
            heading = pitch_quaternion(angles[0]);
            lead = view_quaternion(angles[0], 0.0f, 0.0f);
        } else {
            // Reads back the pitch the rig has reached, so a later aim continues from the visible
            // angle and not from a target.
            cam.pitch = platform_pitch(camera_rotation_matrix(rig.heading.current)[1]);
            heading = camera_quaternion_product(
                rig.aim_follow.current,
                axis_angle_quaternion({1.0f, 0.0f, 0.0f, 0.0f}, rig.look_follow.value[0]));
            base = o;
            lead = view_quaternion_platform(rest, 0.0f, 0.0f);
            lead_time = 0.19f;
        }
    }
    rig.base_orientation = base;
    rig.focus_target = look;
    rig.active = true;

    // Drive the rig.
    rig.aim_lead.target = lead;
    rig.aim_lead.restart(lead_time);
    rig.aim_follow.restart(lead_time);
    rig.look_lead.set_target(
        {input.look_offset[0], input.look_offset[1], input.look_offset[2], 0.0f});
    rig.heading.target = heading;
    rig.orientation.restart(orient);
    rig.focus.retime(move);
    rig.pivot.retime(move);
    rig.boom.retime(boom);
    rig.collide = true;
    rig.pivot.set_target(view.position);
    rig.pivot_held = true;
    // Everything the rig needs must be set by now; its matrix is read right after.
    rig.update(elapsed, collision, zoom, random);

    cam.rig_matrix = rig.matrix;
    // The head rotation goes into camera_matrix alone. rig_matrix and the rig keep the unrotated
    // result, so the rotation does not build up over frames.
    cam.camera_matrix = head ? rotate_camera_rows(rig.matrix, cam.aim_quaternion) : rig.matrix;
    camera = cam;
}

std::uint32_t player_camera_flags(std::uint32_t control,
                                  const std::function<std::uint8_t()>& held_class) {
    // Without the aim bit the callback is not used, so it may be empty.
    if (!(control & 0x100u)) return 0;
    if (!held_class)
        player_camera_fail(
            "Player camera flags: 00247800 reads the held class 001437a0(+3524) at 00247b40 "
            "(not supplied)");
    return held_class() == 1 ? 4u : 12u;
}

std::uint32_t player_camera_pick_bit(std::uint32_t control) {
    return (control >> 4) & 2u;
}

// Blends from the unit quaternion toward q by 0.35, normalises the blend and multiplies it by q.
// The blend is linear, so the share is approximate: a half turn about z gives (0, 0, 0.35, 0.65),
// which adds about 57 degrees rather than 63.
Float4 player_camera_actor_step(const Float4& q) {
    player_camera_c.ok4(q);
    if (std::fabs(1.0 - static_cast<double>(q[3])) <= static_cast<double>(1e-7f)) return q;
    constexpr Float4 kUnitQuaternion{0.0f, 0.0f, 0.0f, 1.0f};
    Float4 l{};
    for (int j = 0; j < 4; ++j)
        l[j] = player_camera_f.sub(player_camera_f.add(player_camera_f.mul(0.35f, q[j]),
                                                       player_camera_f.add(kUnitQuaternion[j], 0.0f)),
                                   player_camera_f.mul(0.35f, kUnitQuaternion[j]));
    float s = player_camera_f.add(player_camera_f.mul(l[0], l[0]), player_camera_f.mul(l[1], l[1]));
    s = player_camera_f.add(s, player_camera_f.mul(l[2], l[2]));
    s = player_camera_f.add(s, player_camera_f.mul(l[3], l[3]));
    const float n = static_cast<float>(std::sqrt(std::fabs(static_cast<double>(s))));
    // A unit q does not get here: with x, y and z at 0 its w is 1, returned above, or -1, which
    // blends to 0.30.
    if (n == 0.0f)
        player_camera_fail(
            "Player camera: 001ca840 normalises a zero blend (vrsqrt of 0 is not modelled)");
    const float k = player_camera_c.ok(1.0f / n);
    Float4 nq{};
    for (int j = 0; j < 4; ++j) nq[j] = player_camera_f.mul(l[j], k);
    Float4 out{};
    for (int j = 0; j < 3; ++j) {
        const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
        const float a = player_camera_f.add(player_camera_f.mul(nq[3], q[j]),
                                            player_camera_f.mul(nq[j2], q[j1]));
        out[j] = player_camera_f.sub(player_camera_f.add(a, player_camera_f.mul(q[3], nq[j])),
                                     player_camera_f.mul(q[j2], nq[j1]));
    }
    out[3] = player_camera_f.sub(
        player_camera_f.sub(
            player_camera_f.sub(player_camera_f.mul(nq[3], q[3]), player_camera_f.mul(nq[2], q[2])),
            player_camera_f.mul(nq[1], q[1])),
        player_camera_f.mul(nq[0], q[0]));
    return out;
}

}  // namespace tovik
