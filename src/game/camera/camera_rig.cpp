/*
 * Turns the rig's targets into a camera position, matrix and half field of view, once per update.
 * Shake comes first, then aim, look and heading, which lead to the orientation, focus and pivot;
 * the boom is then smoothed in the frame these form, through three chained curves with a collision
 * sweep before the first and another after the second. The field of view, with an optional zoom,
 * comes last because the zoom needs the finished matrix. All of it happens on a copy that is
 * stored at the end, so an exception leaves the rig as it was.
 */
#include "camera_rig.h"

#include <algorithm>

#include "camera_arith.h"
#include "camera_rotation.h"
#include "console_int_float.h"
#include "host_slot.h"
#include "zh_math.h"

namespace tovik {

namespace {

const camera_arith::Checked camera_rig_c{"Camera rig requires finite arithmetic"};

constexpr Float4 kIdentity{0.0f, 0.0f, 0.0f, 1.0f};
// The same numbers as kIdentity, but read as a point: zero coordinates with w = 1.
constexpr Float4 kOrigin{0.0f, 0.0f, 0.0f, 1.0f};

VectorCurve resting(const Float4& value, float damping) {
    VectorCurve curve;
    curve.previous_value = curve.value = curve.target = value;
    curve.segment.start_value = curve.segment.end_value = value;
    curve.damping = damping;
    return curve;
}

void snap_vector(VectorCurve& curve) {
    curve.previous_value = curve.value = curve.target;
    curve.velocity = {};
}

Float4 as_point(Float4 v) {
    v[3] = 1.0f;
    return v;
}

Float4 plus_shake(Float4 p, const Float4& s) {
    for (int i = 0; i < 3; ++i) p[i] = camera_rig_c.add(p[i], s[i]);
    return p;
}

// Both segment ends move along with the values, so a running transition keeps its shape and its
// time. Velocity and tangents are differences, which a shift does not change.
void shift(VectorCurve& curve, const Float4& d) {
    curve.previous_value = camera_rig_c.add4(curve.previous_value, d);
    curve.value = camera_rig_c.add4(curve.value, d);
    curve.target = camera_rig_c.add4(curve.target, d);
    curve.segment.start_value = camera_rig_c.add4(curve.segment.start_value, d);
    curve.segment.end_value = camera_rig_c.add4(curve.segment.end_value, d);
}

}  // namespace

CameraRig::CameraRig(float fov_)
    : orientation(kIdentity, {}, true, 0.0f),
      focus(resting(kOrigin, 0.0f)),
      pivot(resting(kOrigin, 0.0f)),
      aim_lead(kIdentity, {}, false, 15.0f),
      aim_follow(kIdentity, {}, false, 15.0f),
      look_lead(resting(kOrigin, 15.0f)),
      look_follow(resting(kOrigin, 15.0f)),
      heading(kIdentity, {}, true, 15.0f),
      boom_target(resting(kOrigin, 15.0f)),
      boom(resting(kOrigin, 15.0f)),
      boom_clear(resting(kOrigin, 15.0f)),
      view_tangent(0.0f, 15.0f),
      tremor(0.0f, 0.0f),
      shake(0.0f, 0.0f),
      shake_offset(resting(kOrigin, 0.0f)) {
    // Value and target start equal, so the field of view does not ease until a new target is set.
    fov = fov_target = camera_rig_c.ok(fov_);
    half_fov = camera_rig_c.mul(fov_, 0.5f);
}

// The result is amplitude times row 1 of a randomly turned matrix, since rows 0 and 2 are
// multiplied by 0; w stays 1. The two draws are separate statements because their order decides
// which angle gets which number.
Float4 camera_shake_offset(float amplitude, const CameraRandom* random) {
    camera_rig_c.ok(amplitude);
    if (random == nullptr || !*random)
        camera_arith::raise("unhosted(0x17a6fc): the camera shake's game random 00127dd0");
    const float a = int_to_float_truncated((*random)());
    const float b = int_to_float_truncated((*random)());
    const auto rows = euler_rotation_matrix({a, 0.0f, b, 0.0f});
    Float4 out{0.0f, 0.0f, 0.0f, 1.0f};
    for (int i = 0; i < 3; ++i) {
        const float low = camera_rig_c.add(camera_rig_c.mul(rows[1][i], amplitude),
                                           camera_rig_c.mul(rows[0][i], 0.0f));
        out[i] = camera_rig_c.add(camera_rig_c.mul(rows[2][i], 0.0f), low);
    }
    return out;
}

void CameraRig::update(float elapsed, const CameraCollisionHost* collision,
                       const CameraZoomHost* zoom_host, const CameraRandom* random) {
    // A zero time or an inactive rig returns before anything is checked or changed, which also
    // keeps zero away from the reciprocal below.
    if (elapsed == 0.0f || !active) return;
    camera_rig_c.ok(elapsed);
    if (elapsed < 0.0f) camera_arith::raise("Camera rig elapsed time must be positive");
    const float inv = camera_rig_c.ok(1.0f / elapsed);
    CameraRig r = *this;

    r.tremor.step(elapsed, inv);
    r.shake.step_with_countdown(r.shake_countdown, r.shake_fade, elapsed, inv);
    const float amplitude = camera_rig_c.add(r.tremor.current, r.shake.current);
    // The random source is needed only while the amplitude is positive, so a rig that does not
    // shake can be updated without one.
    if (amplitude > 0.0f) r.shake_offset.set_target(camera_shake_offset(amplitude, random));
    r.shake_offset.retime(0.01f);
    r.shake_offset.advance(elapsed);

    // A duration of 0 makes the quaternion curves land on their targets in this update. The snap
    // near the end is still needed, because several vector curves are retimed in between and
    // because it clears the velocities.
    if (r.reset) {
        for (CameraCurve* q : {&r.orientation, &r.aim_lead, &r.aim_follow, &r.heading})
            q->restart(0.0f);
        for (VectorCurve* v : {&r.focus, &r.pivot, &r.look_lead, &r.look_follow, &r.boom_target,
                               &r.boom, &r.boom_clear})
            v->retime(0.0f);
    }

    r.aim_lead.step(elapsed, inv);
    // The lead has to step first: its new value is the follower's target, and the other order
    // would delay the follower by one update.
    r.aim_follow.target = r.aim_lead.current;
    r.aim_follow.step(elapsed, inv);

    r.look_lead.retime(0.15f);
    r.look_lead.advance(elapsed);
    r.look_follow.set_target(r.look_lead.value);
    r.look_follow.retime(0.15f);
    r.look_follow.advance(elapsed);

    r.heading.step(elapsed, inv);
    r.focus.set_target(r.focus_target);
    r.orientation.target = camera_quaternion_product(r.base_orientation, r.heading.current);
    // A held pivot keeps the target it already has, while the focus goes on following
    // focus_target.
    if (!r.pivot_held) r.pivot.set_target(r.focus_target);
    r.orientation.step(elapsed, inv);
    r.focus.advance(elapsed);
    r.pivot.advance(elapsed);

    // Read before the boom advances: whether it had already run out of time when this update
    // reached it.
    const bool snap = r.boom.remaining == 0.0f;
    RootTransform frame;
    frame.rotation = r.orientation.current;
    frame.position = r.focus.value;
    const Float4 s = r.shake_offset.value;

    CameraBody body;
    if (r.collide) {
        if (collision == nullptr || !collision->gather || !collision->sweep)
            camera_arith::raise("Camera collision host required");
        body.forward = camera_rotation_matrix(r.orientation.current)[1];
        body.orientation = r.orientation.current;
        body.pivot = r.pivot.value;
        body.focus = r.focus.value;
        body.wanted = plus_shake(transform_rigid_point(frame, as_point(r.boom_offset)), s);
        body.current = plus_shake(transform_rigid_point(frame, as_point(r.boom.value)), s);
        // One gather serves both sweeps below, so the body carries the wanted place as well as the
        // boom's place before this update.
        host_slot(collision->gather, "CameraCollisionHost", "gather")(body);
    }

    Float4 wanted = r.boom_offset;
    if (r.collide) {
        const CameraCollisionResult hit =
            host_slot(collision->sweep, "CameraCollisionHost", "sweep")(body, body.wanted);
        const Float4 local = camera_rig_local(frame, s, hit.position);
        if (hit.hit) {
            const Float4 a = camera_rig_c.sub4(local, r.boom_offset);
            const Float4 b =
                camera_rig_c.sub4(local, snap ? r.boom_target.value : r.boom_target.target);
            // The dot product tells whether the new place lies on the same side of the full offset
            // and of the boom's former goal. With an offset of y = -4 and a hit at -2, a former
            // goal of -3 gives 2 x 1 > 0, so the boom must come in further and gets the quick
            // 0.067. A former goal of -1 gives 2 x -1 < 0, and the boom eases out over 0.5.
            const float d = camera_rig_c.add(
                camera_rig_c.mul(a[2], b[2]),
                camera_rig_c.add(camera_rig_c.mul(a[1], b[1]), camera_rig_c.mul(a[0], b[0])));
            r.boom_target.retime(d > 0.0f || r.boom_offset[1] == 0.0f ? 0.067f : 0.5f);
        } else if (snap) {
            r.boom_target.retime(0.5f);
        } else if (r.boom_target.remaining <= 0.067f) {
            r.boom_target.retime(0.067f);
        }
        wanted = local;
    }
    r.boom_target.set_target(wanted);
    r.boom_target.advance(elapsed);
    r.boom.set_target(r.boom_target.value);
    r.boom.advance(elapsed);

    if (r.collide) {
        // The smoothed boom can pass through places the first sweep did not test, so its own
        // position is swept too. On a hit the boom itself is set to the stopped place, and
        // boom_clear heads there in either case.
        const Float4 p = plus_shake(transform_rigid_point(frame, as_point(r.boom.value)), s);
        const CameraCollisionResult hit =
            host_slot(collision->sweep, "CameraCollisionHost", "sweep")(body, p);
        const Float4 local = camera_rig_local(frame, s, hit.position);
        r.boom_clear.retime(0.067f);
        if (hit.hit) r.boom.set(local);
        r.boom_clear.set_target(local);
    } else {
        r.boom_clear.set_target(r.boom.value);
    }
    r.boom_clear.advance(elapsed);

    if (r.reset) {
        for (CameraCurve* q : {&r.orientation, &r.aim_lead, &r.aim_follow, &r.heading}) q->snap();
        for (VectorCurve* v : {&r.focus, &r.pivot, &r.look_lead, &r.look_follow, &r.boom_target,
                               &r.boom, &r.boom_clear})
            snap_vector(*v);
        // Cleared on the copy only, so a reset stays pending if a later step throws.
        r.reset = false;
    }

    const auto rows = camera_rotation_matrix(r.orientation.current);
    const Float4& cl = r.boom_clear.value;
    r.position = r.focus.value;
    for (int i = 0; i < 3; ++i) {
        const float low = camera_rig_c.add(camera_rig_c.mul(cl[1], rows[1][i]),
                                           camera_rig_c.mul(cl[0], rows[0][i]));
        const float off = camera_rig_c.add(camera_rig_c.mul(cl[2], rows[2][i]), low);
        r.position[i] = camera_rig_c.add(camera_rig_c.add(r.position[i], off), s[i]);
    }
    r.matrix = {rows[0], rows[1], rows[2], r.position};

    // The difference is limited to 0.3 before scaling: from 1.0 toward 1.5 with 0.1 elapsed, the
    // change is 0.1 x 0.3 x 7 = 0.21.
    const float d = std::clamp(camera_rig_c.sub(r.fov_target, r.fov), -0.3f, 0.3f);
    float v = camera_rig_c.add(r.fov, camera_rig_c.mul(camera_rig_c.mul(elapsed, d), 7.0f));
    // Keeps half the angle above 0 and just below a quarter turn, where the tangent is positive
    // and finite.
    v = std::clamp(v, 0.00017453292f, 3.1414182f);
    // The target is overwritten with the value reached, so easing continues only if fov_target is
    // set again before the next update.
    r.fov = r.fov_target = v;

    if (v < 1.1170107f) {
        r.zoom.prepare(r.matrix, v);
        if (zoom_host == nullptr)
            camera_arith::raise(
                "Camera zoom (0017c540) requires the zoom host: the gather 00181260 and the "
                "sweep 003bcee0 / 003bced0");
        r.zoom.run(*zoom_host);
        // The zoomed angle feeds only the view tangent below; fov keeps the eased value.
        v = r.zoom.fov;
    }

    const float t = camera_rig_c.ok(zh_math::tanf(camera_rig_c.mul(v, 0.5f)));
    r.view_tangent.target = camera_rig_c.ok(1.0f / camera_rig_c.ok(1.0f / t));
    // Restarted in each update, so each step builds a fresh segment from the current tangent and
    // velocity. With 0.05 elapsed it samples a third of the way along, and it lands only when 0.15
    // or more has passed.
    r.view_tangent.restart(0.15f);
    r.view_tangent.step(elapsed, inv);
    const float inner = camera_rig_c.ok(1.0f / camera_rig_c.ok(1.0f / r.view_tangent.current));
    r.half_fov =
        camera_rig_c.mul(camera_rig_c.mul(camera_rig_c.ok(zh_math::atanf(inner)), 2.0f), 0.5f);

    *this = r;
}

// Boom curves are relative to the focus and need no shift. Position and matrix keep their old
// values until an update rebuilds them.
void shift_camera_rig(CameraRig& rig, const Float4& delta) {
    camera_rig_c.ok4(delta);
    CameraRig next = rig;
    shift(next.focus, delta);
    shift(next.pivot, delta);
    rig = next;
}

}  // namespace tovik
