/*
 * Resolves an actor's wanted motion against bodies, floor and water, then updates its contacts,
 * force and standing state. run_actor_physical_response drives the stages: response_setup works
 * out the motion, the host's body query limits it, response_position turns the outcome into
 * points, the probes look for water and floor, floor_response decides standing and spring force,
 * and floor_filter smooths the floor height. The view carries state from frame to frame, and the
 * setup saves old values before clearing them, so it must come first. When the setup skips the
 * body query, a short branch places the actor at its animation position.
 */
#include "physical_response.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "checked_arithmetic.h"
#include "console_float.h"
#include "host_slot.h"
#include "pose_matrix.h"

namespace tovik {
namespace {

constexpr const char* kPhysicalResponseBundle = "ActorPhysicalResponseHost";
constexpr float kPhysicalResponseHighest = 3.4028235e38f;

[[noreturn]] void physical_response_fail(const char* message) {
    throw std::runtime_error(message);
}

constexpr CheckedArithmetic R{"Response setup: unsupported nonfinite/subnormal arithmetic"};
constexpr CheckedArithmetic F{"Floor response requires finite normal-or-zero arithmetic"};
// The blocked fraction's measure of the floor root's wanted motion, whose
// length may be zero: its tiny values flush as the console's unit flushes
// them, and only a true infinity or NaN fails.
constexpr CheckedArithmetic B{"Response setup: unsupported nonfinite/subnormal arithmetic", true};

// Treats v as a row and m as four rows. The sums run left to right; another grouping could change
// the last bits.
Float4 row_times(const Float4& v, const Matrix16& m) {
    Float4 out{};
    for (std::size_t i = 0; i < 4; ++i)
        out[i] =
            R.add(R.add(R.add(R.mul(v[0], m[i]), R.mul(v[1], m[4 + i])), R.mul(v[2], m[8 + i])),
                  R.mul(v[3], m[12 + i]));
    return out;
}

Matrix16 matrix_of(const RootParentTransform& t) {
    return pose_matrix({t.rotation[0], t.rotation[1], t.rotation[2], t.rotation[3], t.position[0],
                        t.position[1], t.position[2], t.position[3]});
}

// A vector turned by q, then a point: the point scaled by the turned
// vector's w when that is not 1, the result's w the turned w.
Float4 turned_plus(const Float4& q, const Float4& v, const Float4& point) {
    const Float4 r = R.rotate(q, v);
    Float4 p = point;
    if (r[3] != 1.0f) p = R.scale(p, r[3]);
    return {R.add(r[0], p[0]), R.add(r[1], p[1]), R.add(r[2], p[2]), r[3]};
}

bool nonzero3(const Float4& v) {
    return v[0] != 0.0f || v[1] != 0.0f || v[2] != 0.0f;
}

float weight(const ActorPhysicalResponseHost& host, ActorRoot root) {
    return R(host_slot(host.root_weight, kPhysicalResponseBundle, "root_weight")(root));
}

}  // namespace

float plane_height(const Float4& n, const Float4& p, float x, float y) {
    // A vertical plane has no single height over a point, so 0 stands in and the division is
    // avoided.
    if (R(n[2]) == 0.0f) return 0.0f;
    const float np = R.add(R.add(R.mul(n[0], p[0]), R.mul(n[1], p[1])), R.mul(n[2], p[2]));
    const float at = R.add(R.add(R.mul(n[0], x), R.mul(n[1], y)), R.mul(n[2], 0.0f));
    // Solves the plane for z from its dot product at z 0. For normal (0, 0.6, 0.8) through (0, 0,
    // 1), np is 0.8; at y 1 the other product is 0.6, giving 0.2 / 0.8 = 0.25.
    return R.div(R(-R.sub(at, np)), n[2]);
}

// Works out where the animation wants the actor. The support height, probe offset, contacts and
// free flag of the last frame are saved before anything overwrites them.
ActorResponseSetup response_setup(ActorResponseView& view, const ActorPhysicalResponseInput& input,
                                  float elapsed, const ActorPhysicalTuning& tuning,
                                  const ActorPhysicalResponseHost& host) {
    if (!host.floor_root_bound || !host.root_weight || !host.floor_root_uprightness ||
        !host.animation_position || !host.floor_root_height || !host.movement_schedule)
        physical_response_fail("Response setup: complete live root/component host required");
    const float x = R(elapsed);
    const Float4 s = R.check(input.support_displacement);
    ActorResponseSetup out;
    out.previous_support_height = view.support_height;
    const float o = host.floor_root_bound() ? 0.0f : R(view.vertical_offset);
    out.offset_used = o;
    const Float4 old_offset = view.probe_offset;
    view.support_height = kNoHeight;
    view.water_height = kNoHeight;
    view.floor_seen = 0;
    view.probe_offset = R.scale(tuning.probe_offset, R(host.floor_root_uprightness()));
    // The start point uses the offset of the last frame, so a change of offset becomes part of the
    // motion; on a reset the new one is used and no such jump appears.
    const Float4 chosen = view.reset_copy ? view.probe_offset : old_offset;
    out.previous_position = view.previous_position_copy;
    out.predicted_point = R.add(view.previous_position_copy, chosen);
    if (view.response_level >= 2) {
        const bool flagged = (view.movement_flags_copy & 1) != 0;
        const float f = R.mul(flagged ? tuning.flagged_scale_rate : tuning.scale_rate, x);
        const float m = flagged ? tuning.flagged_scale : tuning.scale;
        // Limits the change to rate times elapsed in either direction. With f 0.1, target 1 and
        // scale 0.7, the wanted 0.3 is cut to 0.1, giving 0.8.
        const float step = std::min(f, std::max(R(-f), R.sub(m, view.height_scale)));
        view.height_scale = R.add(view.height_scale, step);
    }
    const float w0 = weight(host, ActorRoot::Floor);
    const Float4 v = R.check(host.animation_position());
    out.desired_position = R.add(R.sub(v, {0.0f, 0.0f, R.mul(o, w0), 0.0f}), s);
    out.probe_target = R.add(out.desired_position, view.probe_offset);
    // Lifts the target when the body would reach below the floor root's height. At low response
    // levels, with j 1, radius 0.5 and g 0.7, d is -0.2; a floor weight of 0.5 halves it and the
    // target rises by 0.1.
    if (weight(host, ActorRoot::Floor) > 0.0f) {
        const float j = R.add(o, out.probe_target[2]);
        const float g = R.add(R(host.floor_root_height()), s[2]);
        float h = j, l = R(view.body_radius_copy);
        if (view.response_level >= 2) {
            const float m = R(view.body_radius_copy);
            const float n =
                (view.movement_flags_copy & 2) ? tuning.flagged_clearance : tuning.clearance;
            // Half the height left after the clearance, but no less than the scaled radius; h then
            // keeps the top at j + m. With j 1, m 0.5, g 0, n 0.3 and scale 1, l is 0.6, h is 0.9
            // and d equals the clearance, 0.3.
            l = std::max(R.mul(R.sub(R.sub(R.add(j, m), g), n), 0.5f), R.mul(m, view.height_scale));
            h = R.sub(R.add(j, m), l);
        }
        float d = R.sub(R.sub(h, l), g);
        if (d < 0.0f) {
            d = R.mul(d, weight(host, ActorRoot::Floor));
            out.probe_target[2] = R.sub(out.probe_target[2], d);
            // On a reset the start moves with the target, so the lift adds no motion; otherwise
            // the lift is part of the motion. The stored offset keeps it, and the next frame
            // without a reset starts from there.
            if (view.reset_copy) out.predicted_point[2] = R.sub(out.predicted_point[2], d);
            view.probe_offset[2] = R.sub(view.probe_offset[2], d);
        }
    }
    // floor_filter compares the new floor with this saved contact, since the view's own copy may
    // be cleared just below.
    out.contact_a = view.contact_a;
    out.contact_b = view.contact_b;
    out.contact_a_tag = view.contact_a_tag;
    out.contact_b_tag = view.contact_b_tag;
    out.was_free = view.free;
    if (!view.keep_contacts) {
        view.contact_a = view.contact_b = {};
        view.contact_a_tag = view.contact_b_tag = 0.0f;
    }
    view.height_above_floor = kPhysicalResponseHighest;
    view.blocked_fraction = 0.0f;
    view.motion_blocked = 0;
    // Leaves before body_query_runs is set; the driver then takes its tail branch.
    if (!view.body_query_enabled || view.mode_copy == 12) return out;

    out.body_query_runs = 1;
    const float w1 = weight(host, ActorRoot::Edge), w2 = weight(host, ActorRoot::Ladder);
    // Any positive sum of edge and ladder weight counts as hanging; with floor weight as well, the
    // two solutions are blended later.
    out.hanging = R.add(w1, w2) > 0.0f ? 1 : 0;
    out.hanging_with_floor = out.hanging && weight(host, ActorRoot::Floor) > 0.0f ? 1 : 0;
    out.floor_check = view.standing && !view.keep_contacts ? 1 : 0;
    out.motion = R.sub(out.probe_target, out.predicted_point);
    if (out.hanging && !out.hanging_with_floor) {
        out.body_motion = out.motion;
    } else if (out.floor_check) {
        out.body_motion = out.motion;
        // Standing actors follow the animation, except in height. A physical step that does not
        // rise against the support wins if it is lower: -0.3 against an animated -0.1 sets z to
        // -0.3 and motion_correction z to -0.2. A rising step wins if it is higher and the
        // vertical offset is positive.
        const float q = R.sub(view.position_copy[2], view.previous_position_copy[2]);
        const float r = R.sub(q, s[2]);
        if (r <= 0.0f && q < out.body_motion[2])
            out.body_motion[2] = q;
        else if (r >= 0.0f && q > out.body_motion[2] && o > 0.0f)
            out.body_motion[2] = q;
        if (out.hanging_with_floor)
            out.body_motion = R.blend(out.motion, out.body_motion, weight(host, ActorRoot::Floor));
        out.motion_correction = R.sub(out.body_motion, out.motion);
    } else {
        // Without the floor check the body takes the step physics predicted, and motion_correction
        // is not set.
        const Float4 step = R.sub(view.position_copy, view.previous_position_copy);
        out.body_motion = out.hanging_with_floor
                              ? R.blend(out.motion, step, weight(host, ActorRoot::Floor))
                              : step;
    }
    // The displacement is scaled by floor weight, so an actor with none is not pushed aside.
    // body_motion itself stays free of the push, which lets response_position measure push and
    // collision together.
    out.schedule = host.movement_schedule(R.add(out.predicted_point, out.body_motion));
    out.planned_motion = R.add(out.body_motion, R.scale(R.check(out.schedule.displacement),
                                                        weight(host, ActorRoot::Floor)));
    return out;
}

// Finds the hanging actor's points from three nodes, carried by the correction b and the support's
// movement, and may move the edge root as well.
ActorHangingCandidates response_position_hanging(ActorResponseView& view,
                                                 const ActorPhysicalResponseResult& result,
                                                 const ActorPhysicalResponseInput& input,
                                                 const Float4& b, bool hit,
                                                 const ActorPhysicalResponseHost& host) {
    if (!host.blend_root_weight || !host.node_position || !host.edge_root_frame ||
        !host.edge_root_frame_again || !host.edge_root_bound || !host.edge_root_position ||
        !host.set_edge_root_position)
        physical_response_fail("Response position: complete edge/ladder host required");
    const ActorResponseSetup& setup = result.setup;
    const Float4 s = R.check(input.support_displacement);
    ActorHangingCandidates h;
    h.offset = R.add(b, s);
    h.body = R.add(R.add(setup.desired_position, setup.motion_correction), b);
    const Float4 k = R.add(R.check(host.node_position(12)), h.offset);
    const Float4 l = R.add(R.check(host.node_position(16)), h.offset);
    const Float4 n = R.add(R.check(host.node_position(0)), h.offset);
    float a = std::min(l[2], k[2]);
    // A height less than 1.25 above the last support height gives way to that support height: with
    // support at 2, a lower node at 3 yields 2, while one at 3.5 stays.
    if (R.sub(a, setup.previous_support_height) < 1.25f) a = setup.previous_support_height;
    h.reference = h.probe = {n[0], n[1], a, n[3]};
    const float edge_weight = R(host.blend_root_weight(ActorRoot::Edge));
    if (edge_weight > 0.0f) {
        const RootParentTransform f = host.edge_root_frame();
        const float sq = R.add(
            R.add(R.add(R.mul(f.rotation[0], f.rotation[0]), R.mul(f.rotation[1], f.rotation[1])),
                  R.mul(f.rotation[2], f.rotation[2])),
            R.mul(f.rotation[3], f.rotation[3]));
        // Builds the inverse of the edge root's frame. Dividing the conjugate by the squared
        // length makes it the quaternion's inverse even when its length is not 1; the position is
        // the turned-back position, negated.
        RootParentTransform inverse;
        const Float4 conj = R.conjugate(f.rotation);
        inverse.rotation = {R.div(conj[0], sq), R.div(conj[1], sq), R.div(conj[2], sq),
                            R.div(conj[3], sq)};
        const Float4 t = R.rotate(inverse.rotation, f.position);
        inverse.position = {R(-t[0]), R(-t[1]), R(-t[2]), f.position[3]};
        const Matrix16 m = matrix_of(inverse);
        const Float4 kl = row_times(k, m), ll = row_times(l, m), nl = row_times(h.reference, m);
        // The lowest y of the three is taken in the edge root's own axes, then turned back with
        // the frame below.
        const Float4 local{nl[0], std::min({nl[1], ll[1], kl[1]}), nl[2], nl[3]};
        const RootParentTransform g = host.edge_root_frame_again();
        Float4 point = R.rotate(g.rotation, local);
        Float4 move = g.position;
        if (point[3] != 1.0f) move = R.scale(move, point[3]);
        point = {R.add(point[0], move[0]), R.add(point[1], move[1]), R.add(point[2], move[2]),
                 point[3]};
        h.probe = R.blend(h.probe, point, edge_weight);
    }
    // Discards the blended z; the probe starts from the setup's target height instead.
    h.probe[2] = R.add(R.add(setup.probe_target, setup.motion_correction), b)[2];
    if (hit && !host.edge_root_bound()) {
        const Float4 q = host.edge_root_frame_again().rotation;
        const float y2 = R.add(q[1], q[1]), z2 = R.add(q[2], q[2]);
        // The root's turned x axis, read from the quaternion; rotation (0, 0, 0, 1) gives (1, 0,
        // 0).
        const Float4 axis{R.sub(R.sub(1.0f, R.mul(q[1], y2)), R.mul(q[2], z2)),
                          R.add(R.mul(q[0], y2), R.mul(q[3], z2)),
                          R.sub(R.mul(q[0], z2), R.mul(q[3], y2)), 0.0f};
        Float4 offset = b;
        // Modes 1 and 5 keep the part of b along the axis: b (0.3, 0.4, 0) on axis (1, 0, 0)
        // leaves (0.3, 0, 0). Modes 9 and 11 drop b, and the rest keep it whole.
        if (view.mode_copy == 1 || view.mode_copy == 5) {
            const float along =
                R.add(R.add(R.mul(b[0], axis[0]), R.mul(b[1], axis[1])), R.mul(b[2], axis[2]));
            offset = {R.mul(axis[0], along), R.mul(axis[1], along), R.mul(axis[2], along), b[3]};
        } else if (view.mode_copy == 9 || view.mode_copy == 11) {
            offset = {};
        }
        host.set_edge_root_position(R.add(R.check(host.edge_root_position()), offset));
    }
    if (view.mode_copy == 0 || view.mode_copy == 10 || view.mode_copy == 11)
        host.set_edge_root_position(R.add(R.check(host.edge_root_position()), s));
    return h;
}

ActorResponsePosition response_position(ActorResponseView& view,
                                        const ActorPhysicalResponseResult& result,
                                        const ActorPhysicalResponseInput& input,
                                        const Float4& body_motion, bool hit,
                                        const ActorPhysicalResponseHost& host) {
    if (!host.floor_root_frame || !host.floor_root_position || !host.body_anchor ||
        !host.floor_root_motion || !host.stored_offset || !host.store_point)
        physical_response_fail("Response position: complete live root/component host required");
    const ActorResponseSetup& setup = result.setup;
    if (!setup.body_query_runs)
        physical_response_fail("Response position: setup took the tail branch");
    const Float4 p = R.check(body_motion);
    const Float4 s = R.check(input.support_displacement);
    const float o = setup.offset_used;
    ActorResponsePosition out;
    // What collisions and the movement schedule changed against the wanted motion; zero when the
    // body moved as wanted.
    const Float4 b = R.sub(p, setup.body_motion);
    ActorHangingCandidates h;
    if (setup.hanging) h = response_position_hanging(view, result, input, b, hit, host);
    if (!setup.hanging || setup.hanging_with_floor) {
        Float4 u{}, v{};
        if (setup.floor_check) {
            const Float4 r =
                R.add(R.sub(R.add(R.check(host.floor_root_position()), s), {0, 0, o, 0}),
                      setup.motion_correction);
            out.reference_point = R.add(r, b);
            out.body_point = R.add(R.add(setup.desired_position, setup.motion_correction), b);
            out.probe_point = out.reference_point;
            u = R.add(setup.probe_target, setup.motion_correction);
            v = b;
        } else {
            out.body_point = R.add(setup.previous_position, p);
            // Places the root from the body: a is where the anchor lies now, and the root shifts
            // by the distance from there to the body point, less the vertical offset.
            const Float4 a =
                row_times(R.check(host.body_anchor()), matrix_of(host.floor_root_frame()));
            const Float4 d = R.sub(R.sub(out.body_point, a), {0, 0, o, 0});
            out.reference_point = out.probe_point = R.add(R.check(host.floor_root_position()), d);
            u = setup.predicted_point;
            v = p;
        }
        out.probe_point[2] = R.add(u[2], v[2]);
        // How far the floor root must move to reach the reference point; it is added to the stored
        // offset at the end.
        out.root_offset = R.sub(out.reference_point, R.check(host.floor_root_position()));
        if (setup.hanging_with_floor) {
            if (!host.blend_root_weight)
                physical_response_fail("Response position: blend requires root weights");
            const auto w = [&] { return R(host.blend_root_weight(ActorRoot::Floor)); };
            out.reference_point = R.blend(h.reference, out.reference_point, w());
            out.reference_point[3] = 1.0f;
            out.body_point = R.blend(h.body, out.body_point, w());
            out.body_point[3] = 1.0f;
            out.probe_point = R.blend(h.probe, out.probe_point, w());
            out.probe_point[3] = 1.0f;
            out.root_offset = R.blend(h.offset, out.root_offset, w());
        }
    } else {
        out.reference_point = h.reference;
        out.body_point = h.body;
        out.probe_point = h.probe;
        out.root_offset = h.offset;
    }
    if ((hit || setup.schedule.moved) && setup.floor_check) {
        // Measures how much of the wanted root motion was lost. For u (0.4, 0, 0) and an allowed
        // motion p (0.1, 0, 0), k is 2.5 and c is 0.1 / 0.4 = 0.25, so the fraction is 0.75.
        const Float4 u = R.add(R.check(host.floor_root_motion()), s);
        if (u[0] != 0.0f || u[1] != 0.0f || u[2] != 0.0f || u[3] != 0.0f) {
            // The wanted motion can have no length while it is not zero: a
            // clip that moves its root by per-frame steps carries the step in
            // w, and a frame whose step is zero along x, y and z leaves only
            // that w; a tiny motion's squares flush to zero as well. The
            // console divides by that zero length to the largest float, so
            // the motion counts as not blocked; the level plays on.
            const float e =
                B(std::sqrt(B.add(B.add(B.mul(u[0], u[0]), B.mul(u[1], u[1])), B.mul(u[2], u[2]))));
            const auto divide = [](float a, float d) {
                return d == 0.0f ? B(div_flush_denormal(B(a), d)) : B.div(a, d);
            };
            const float k = divide(1.0f, e);
            const float c =
                divide(B.add(B.add(B.mul(B.mul(u[0], k), p[0]), B.mul(B.mul(u[1], k), p[1])),
                             B.mul(B.mul(u[2], k), p[2])),
                       e);
            // A push by a neighbour alone can raise the fraction, but the flag needs a hit.
            view.motion_blocked = hit ? 1 : 0;
            view.blocked_fraction = std::min(1.0f, std::max(0.0f, R.sub(1.0f, c)));
        }
    }
    out.stored_point = R.add(R.check(host.stored_offset()), out.root_offset);
    host.store_point(out.stored_point);
    return out;
}

// Smooths the contact height across steps and landings. It picks an ease duration d from how the
// floor changed, then eases the height in the root's own axes. A d of -1 starts no new ease, and
// one in progress continues.
ActorFloorFilterResult floor_filter(ActorResponseView& view,
                                    const ActorPhysicalResponseResult& result,
                                    const ActorResponsePosition& position,
                                    const ActorPhysicalResponseInput& input,
                                    const ActorFloorFilterContact& contact, bool free_now,
                                    float elapsed, float inverse_elapsed,
                                    const ActorPhysicalResponseHost& host) {
    if (!host.floor_root_rotation)
        physical_response_fail("Floor filter: floor-root orientation host required");
    const float x = R(elapsed), ix = R(inverse_elapsed);
    const ActorResponseSetup& setup = result.setup;
    const Float4 ref = R.check(position.reference_point);
    ActorFloorFilterResult out;
    float d = -1.0f;
    Float4 floor_point{}, floor_normal{}, local{};
    const Float4 rotation = R.check(host.floor_root_rotation());
    if (!contact.found) {
        // With no floor, a level one 0.2 below the reference point along the root's own axis
        // stands in, and the ease toward it is set to last 0.2.
        floor_point = turned_plus(rotation, {0, 0, -0.2f, 1}, ref);
        floor_normal = {0, 0, 1, 0};
        local = {0, 0, -0.2f, 1};
        d = 0.2f;
    } else {
        const Float4 s = R.check(input.support_displacement);
        // The old contact is carried by the support's movement and uses the unsmoothed height, so
        // a moving support does not look like a step.
        const Float4 c = R.add({setup.contact_a.point[0], setup.contact_a.point[1],
                                view.floor_filter.last_contact_height, setup.contact_a.point[3]},
                               s);
        const Float4& fp = contact.point;
        const Float4& fn = contact.normal;
        const Float4& an = setup.contact_a.normal;
        if (an[0] != 0.0f || an[1] != 0.0f || an[2] != 0.0f || an[3] != 0.0f) {
            // j is the old point's height over the new plane, l the new point's height over the
            // old one. A flat step up of 0.4 gives j -0.4 and l 0.4, a step down the reverse.
            const float j = R.sub(c[2], plane_height(fn, fp, c[0], c[1]));
            const float l = R.sub(fp[2], plane_height(an, c, fp[0], fp[1]));
            const bool new_walkable = float(std::fabs(double(R(fn[2])))) > 0.5f;
            const bool old_walkable = float(std::fabs(double(R(an[2])))) > 0.5f;
            const bool higher = fp[2] > c[2];
            const bool lower = fp[2] < c[2];
            const bool deep = R.add(0.2f, R.sub(fp[2], ref[2])) < 0.0f;
            const float vz = R(view.velocity_copy[2]);
            // The first matching case wins; the two empty ones keep d at -1 so no new ease begins.
            if (view.auxiliary_answer_b_copy && higher) {
            } else if (setup.was_free && !free_now && vz < -10.0f) {
                // A harder fall eases for less time: -15 gives t 0.5 and d 0.1, and -20 or faster
                // gives 0, which sets the floor at once.
                const float t = std::min(
                    std::max(R.mul(R.sub(vz, -20.0f), R.div(1.0f, R.sub(-10.0f, -20.0f))), 0.0f),
                    1.0f);
                d = R.add(0.0f, R.mul(t, R.sub(0.2f, 0.0f)));
            } else if (0.15f > j && 0.15f > l && new_walkable && old_walkable && !free_now) {
            } else if ((j < -0.25f && higher) || (!old_walkable && new_walkable)) {
                d = 0.3f;
            } else if ((l < -0.25f && lower) || (!new_walkable && old_walkable) ||
                       (free_now && !setup.was_free && deep && higher)) {
                d = 0.5f;
            }
        }
        floor_point = R.check(fp);
        floor_normal = R.check(fn);
        local = R.rotate(R.conjugate(rotation), R.sub(fp, ref));
    }
    ActorFloorFilterBlock& f = view.floor_filter;
    f.floor_rate = 15.0f;
    if (d >= 0.0f) {
        // Slopes are stored multiplied by the duration, so a new duration rescales them: from 0.5
        // to 0.3 the factor is 0.6.
        const float k = R.mul(d, f.ease_inverse_duration);
        f.ease_start_slope = R.mul(f.ease_start_slope, k);
        f.ease_end_slope = R.mul(f.ease_end_slope, k);
        f.ease_duration = d;
        f.ease_inverse_duration = d == 0.0f ? 0.0f : R.div(1.0f, d);
        f.ease_remaining = d;
    }
    f.floor_target = R(local[2]);
    f.previous_floor = f.floor;
    // Equal values mean an ease that has not advanced yet: its start is the current floor and
    // speed. A running ease just follows the moving target.
    if (f.ease_remaining == f.ease_duration && f.ease_duration > 0.0f) {
        f.ease_start = f.floor;
        f.ease_start_slope = R.mul(f.floor_speed, f.ease_duration);
        f.ease_end = f.floor_target;
        f.ease_end_slope = R.mul(0.0f, f.ease_duration);
        f.ease_inverse_duration = R.div(1.0f, f.ease_duration);
    } else if (f.ease_remaining != 0.0f) {
        f.ease_end = f.floor_target;
        f.ease_end_slope = R.mul(0.0f, f.ease_duration);
    }
    // Time is taken off before the curve is read, so a 0.3 ease at elapsed 0.1 begins a third of
    // the way in.
    f.ease_remaining = std::max(R.sub(f.ease_remaining, x), 0.0f);
    if (f.ease_remaining != 0.0f) {
        const float t = f.ease_duration == 0.0f ? 1.0f
                                                : R.mul(R.sub(f.ease_duration, f.ease_remaining),
                                                        f.ease_inverse_duration);
        const float t2 = R.mul(t, t), t3 = R.mul(t2, t);
        // Cubic Hermite weights. At t 0.5 they are h00 0.5, h01 0.5, h10 0.125 and h11 -0.125, so
        // from 0 to 0.4 without slopes the floor is 0.2.
        const float h00 = R.add(1.0f, R.sub(R.mul(2.0f, t3), R.mul(3.0f, t2)));
        const float h01 = R.add(R(-R.mul(2.0f, t3)), R.mul(3.0f, t2));
        const float h10 = R.add(t, R.sub(t3, R.mul(2.0f, t2)));
        const float h11 = R.sub(t3, t2);
        f.floor = R.add(R.add(R.mul(h10, f.ease_start_slope),
                              R.add(R.mul(h00, f.ease_start), R.mul(h01, f.ease_end))),
                        R.mul(h11, f.ease_end_slope));
    } else {
        f.floor = f.floor_target;
    }
    // The speed seeds the start slope of the next ease and fades with elapsed time: at 0.02 the
    // factor is 0.7, and from 1/15 on it is 0.
    f.floor_speed = R.mul(R.mul(ix, R.sub(f.floor, f.previous_floor)),
                          std::max(R.sub(1.0f, R.mul(f.floor_rate, x)), 0.0f));
    // Keeps the raw height for the next comparison; the contacts below carry the eased one.
    f.last_contact_height = floor_point[2];
    const float z = turned_plus(rotation, {0, 0, f.floor, 1}, ref)[2];
    const Float4 contact_point{floor_point[0], floor_point[1], z, floor_point[3]};
    view.contact_a = view.contact_b = {contact_point, floor_normal};
    view.contact_a_tag = view.contact_b_tag = R.add(0.2f, R.sub(z, ref[2]));
    view.position_copy = position.body_point;
    out.ease_duration = d;
    out.local_offset = local;
    out.floor_point = contact_point;
    return out;
}

ActorFloorResponseResult floor_response(const Float4& force, std::uint8_t free,
                                        std::uint8_t standing, std::uint8_t floor_seen,
                                        float height_above_floor, float deviation,
                                        const ActorFloorResponseInput& in) {
    ActorFloorResponseResult out;
    out.force = force;
    out.floor_seen = floor_seen;
    out.height_above_floor = height_above_floor;
    out.deviation = deviation;
    // Free needs both hanging weights to be zero, and a contact within the band below takes it
    // away again.
    out.free = F(in.edge_weight) == 0.0f && F(in.ladder_weight) == 0.0f ? 1 : 0;
    out.standing = 0;
    out.deviation = 0.0f;
    (void)free;
    (void)standing;
    if (!in.has_contact) return out;
    out.floor_seen = 1;
    const float c = F(in.contact_height);
    // The lowest floor accepted lies band below e. For a reference height of 1, e is 0.8: the
    // floor check reaches down to -0.45, or to 0.45 with flag bit 1 set and bit 2 clear, while
    // without it the contact must be at 0.9 or higher.
    const float band = in.floor_check ? ((in.movement_flags & 6) == 2 ? 0.35f : 1.25f) : -0.1f;
    const float e = F.sub(in.reference_height, 0.2f);
    if (c >= F.sub(e, band) && F(in.contact_normal_z) > 0.5f) {
        out.in_floor_band = 1;
        if (c >= e) {
            const float g = F.mul(30.0f, F.sub(in.velocity_z, in.support_velocity_z));
            const float h = F(float(std::fabs(5.0 * double(F(in.gravity_z)))));
            // A damped spring toward 0.2 below the reference height, capped at five times
            // gravity's z. A floor 0.1 above that level gives 18; a relative speed of 0.2 takes
            // off 6, leaving 12 times the mass.
            const float l = F.sub(F.mul(F.add(F.sub(c, in.reference_height), 0.2f), 180.0f), g);
            if (F(in.floor_weight) > 0.0f && !in.keep_contacts) {
                const float m = F(in.mass);
                out.force[0] = F.add(out.force[0], F.mul(0.0f, m));
                out.force[1] = F.add(out.force[1], F.mul(0.0f, m));
                out.force[2] = F.add(out.force[2], F.mul(std::min(h, std::max(F(-h), l)), m));
                out.force[3] = F.add(out.force[3], F.mul(0.0f, m));
                out.spring_applied = 1;
            }
        }
        out.free = 0;
        out.standing = in.floor_weight > 0.0f || !in.dynamic ? 1 : 0;
    }
    out.height_above_floor = F.sub(in.reference_height, c);
    const float dev = F(float(std::fabs(double(F.add(F.sub(c, in.reference_height), 0.2f)))));
    // Full scale is 2.5: a floor 0.5 away from the level gives 0.2. The next body query receives
    // it.
    out.deviation = std::min(1.0f, std::max(0.0f, F.div(dev, 2.5f)));
    return out;
}

ActorPhysicalResponseResult run_actor_physical_response(ActorResponseView& view,
                                                        const ActorPhysicalResponseInput& input,
                                                        const ActorPhysicalResponseHost& host) {
    if (!host.body_query || !host.deliver_body_query || !host.after_water_probe ||
        !host.floor_root_rotation || !host.animation_position_direct || !host.place_response)
        physical_response_fail("Physical response: complete driver host required");
    ActorPhysicalResponseResult out;
    out.setup = response_setup(view, input, input.elapsed, input.tuning, host);
    const ActorResponseSetup& setup = out.setup;
    if (setup.body_query_runs) {
        ActorBodyQueryInput q;
        q.position = {setup.predicted_point[0], setup.predicted_point[1], setup.predicted_point[2]};
        q.motion = {setup.planned_motion[0], setup.planned_motion[1], setup.planned_motion[2]};
        q.floor_height = view.response_level >= 2 && !setup.hanging
                             ? R(host_slot(host.floor_root_height, kPhysicalResponseBundle,
                                           "floor_root_height")())
                             : 0.0f;
        q.radius = view.body_radius_copy;
        q.height_scale = view.height_scale;
        q.clearance = input.tuning.clearance;
        q.flagged_clearance = input.tuning.flagged_clearance;
        q.response_level = view.response_level;
        q.movement_flags = view.movement_flags_copy;
        q.standing = view.standing;
        q.keep_contacts = view.keep_contacts;
        q.floor_deviation = view.floor_deviation;
        q.edge_weight = setup.hanging ? weight(host, ActorRoot::Edge) : 0.0f;
        q.ladder_weight = setup.hanging ? weight(host, ActorRoot::Ladder) : 0.0f;
        out.body = host.body_query(q, setup.hanging != 0);
        host.deliver_body_query(*out.body);
        // The low eight contact flags count as a hit; higher bits do not.
        const bool hit = (out.body->contact_flags & 0xFF) != 0;
        const Float4 made{out.body->final_motion[0], out.body->final_motion[1],
                          out.body->final_motion[2], 0.0f};
        out.position = response_position(view, out, input, made, hit, host);
        const ActorResponsePosition& pos = *out.position;
        // Advanced before floor_response, which adds the spring to this force.
        view.force_copy = advance_probe_point(view.force_copy, input.gravity, view.mass_copy,
                                              weight(host, ActorRoot::Floor));
        const ProbeCollectionHost probes{host.candidate_batch, host.geometry_bytes,
                                         host.geometry_matrix};
        view.water_probe = water_probe(pos.probe_point, pos.reference_point, probes);
        // Otherwise the height stays at kNoHeight from the setup.
        if (view.water_probe.found) view.water_height = view.water_probe.surface_z;
        host.after_water_probe();
        out.floor_probe = floor_probe(pos.probe_point, view.response_level, probes);
        ActorFloorResponseInput fi;
        fi.floor_weight = weight(host, ActorRoot::Floor);
        fi.edge_weight = weight(host, ActorRoot::Edge);
        fi.ladder_weight = weight(host, ActorRoot::Ladder);
        fi.floor_check = setup.floor_check;
        fi.movement_flags = view.movement_flags_copy;
        fi.dynamic = view.dynamic;
        fi.keep_contacts = view.keep_contacts;
        fi.reference_height = pos.reference_point[2];
        fi.velocity_z = view.velocity_copy[2];
        fi.support_velocity_z = input.support_velocity[2];
        fi.gravity_z = input.gravity[2];
        fi.mass = view.mass_copy;
        if (out.floor_probe.found) {
            fi.contact_height = out.floor_probe.point[2];
            fi.contact_normal_z = out.floor_probe.surface_normal[2];
        }
        fi.has_contact = out.floor_probe.found;
        out.floor_response =
            floor_response(view.force_copy, view.free, view.standing, view.floor_seen,
                           view.height_above_floor, view.floor_deviation, fi);
        const ActorFloorResponseResult& fr = *out.floor_response;
        // Written back at once because floor_filter and the placement below read the new free
        // flag.
        view.force_copy = fr.force;
        view.free = fr.free;
        view.standing = fr.standing;
        view.floor_seen = fr.floor_seen;
        view.height_above_floor = fr.height_above_floor;
        view.floor_deviation = fr.deviation;
        FloorProbeResult chosen = out.floor_probe;
        // The second probe feeds floor_filter alone; floor_response and the placement keep the
        // first.
        if (view.response_level >= 3 && view.free && !setup.hanging) {
            out.second_floor_probe = floor_reprobe(pos.probe_point, probes);
            chosen = out.second_floor_probe;
        }
        ActorFloorFilterContact contact;
        if (chosen.found) {
            contact.found = true;
            contact.point = chosen.point;
            contact.normal = {chosen.surface_normal[0], chosen.surface_normal[1],
                              chosen.surface_normal[2], 0.0f};
        }
        out.floor_filter = floor_filter(view, out, pos, input, contact, view.free != 0,
                                        input.elapsed, input.inverse_elapsed, host);
        ActorResponsePlacementState placement{view.support_height, view.vertical_offset};
        ActorResponsePlacementInput pi;
        pi.position = pos.reference_point;
        pi.raise = out.floor_probe.found != 0;
        pi.raise_blocked = view.free != 0;
        pi.floor_height = out.floor_probe.found ? out.floor_probe.point[2] : 0.0f;
        pi.flags = view.movement_flags_copy;
        host.place_response(placement, pi);
        // This becomes previous_support_height in the next setup.
        view.support_height = placement.floor_height;
        view.vertical_offset = placement.lift;
    } else {
        // Without a body query the actor sits at its animation position, standing; equal current
        // and previous positions leave no step to carry on.
        const Float4 v = R.check(host.animation_position_direct());
        view.free = 0;
        view.standing = 1;
        view.height_above_floor = 0.0f;
        view.vertical_offset = 0.0f;
        view.force_copy = {};
        view.position_copy = view.previous_position_copy = v;
        view.velocity_copy = view.acceleration_copy = {};
    }
    // Finish.
    const float s = R(input.support_velocity[2]);
    // Landing starts when free ends and lasts while the actor still sinks against the support: -3
    // over a support at 0 keeps it, 0 clears it.
    if (setup.was_free && !view.free)
        view.landing = 1;
    else
        view.landing = view.landing && R.sub(view.velocity_copy[2], s) < 0.0f ? 1 : 0;
    // floor_filter makes both contacts equal, so a level floor sums to (0, 0, 2) and k 0.5 brings
    // back (0, 0, 1).
    const Float4 n = R.add(view.contact_a.normal, view.contact_b.normal);
    if (nonzero3(n)) {
        const float k = R.div(
            1.0f,
            R(std::sqrt(R.add(R.add(R.mul(n[0], n[0]), R.mul(n[1], n[1])), R.mul(n[2], n[2])))));
        view.ground_normal = {R.mul(n[0], k), R.mul(n[1], k), R.mul(n[2], k), n[3]};
    } else {
        view.ground_normal =
            nonzero3(view.contact_normal_copy) ? view.contact_normal_copy : Float4{0, 0, 1, 0};
    }
    // Clears what the stages above may have added, so an actor that is not dynamic leaves the
    // response at rest.
    if (!view.dynamic) {
        view.force_copy = view.acceleration_copy = view.velocity_copy = {};
        view.previous_position_copy = view.position_copy;
    }
    return out;
}

}  // namespace tovik
