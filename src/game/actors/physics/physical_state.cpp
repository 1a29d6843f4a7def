/*
 * Steps an actor's motion from its last two positions and its force, and keeps the bookkeeping
 * around that step. initialize_actor_physics gives a new state its resting place,
 * predict_actor_motion computes the next position, and finish_actor_physical_frame records the
 * elapsed time by which the following prediction scales. Those two, initializing and finishing,
 * write through references; the other functions return new values that the caller has to store.
 */
#include "physical_state.h"

#include <cmath>
#include <stdexcept>

#include "checked_arithmetic.h"
#include "pose_matrix.h"

namespace tovik {
namespace {

[[noreturn]] void physical_state_fail(const char* message) {
    throw std::runtime_error(message);
}

constexpr CheckedArithmetic kPrediction{
    "Actor physical prediction requires finite normal-or-zero arithmetic"};
constexpr CheckedArithmetic kInit{
    "Physical initialization requires finite normal-or-zero arithmetic"};
constexpr CheckedArithmetic kState{"Physical state requires finite normal-or-zero arithmetic"};

float prediction_divide(float a, float b) {
    kPrediction(a);
    if (kPrediction(b) == 0.0f) physical_state_fail("Actor physical prediction division by zero");
    return kPrediction(a / b);
}

void positive_state_elapsed(float elapsed) {
    if (!(kState(elapsed) > 0.0f))
        physical_state_fail("Physical state requires positive elapsed time");
}

}  // namespace

ActorPhysicalFrameState make_actor_physical_state(float body_radius, std::uint8_t response_level,
                                                  bool dynamic) {
    ActorPhysicalFrameState s;
    // Radius and limit start equal, so advance_actor_physical_state has no room to grow the radius
    // until one of them is changed.
    s.body_radius = s.body_radius_limit = body_radius;
    s.response.response_level = response_level;
    s.response.dynamic = dynamic ? 1 : 0;
    return s;
}

ActorPhysicalPredictionOutput predict_actor_motion(const ActorPhysicalPrediction& prediction,
                                                   float elapsed) {
    const CheckedArithmetic& c = kPrediction;
    const float x = c(elapsed);
    if (!(x > 0.0f))
        physical_state_fail("Actor physical prediction requires positive elapsed time");
    if (c(prediction.previous_elapsed) < 0.0f || c(prediction.inverse_mass) < 0.0f)
        physical_state_fail(
            "Actor physical prediction time/inverse mass is outside bounded domain");
    c.check(prediction.position);
    c.check(prediction.launch_velocity);
    ActorPhysicalPredictionOutput out;
    static_cast<ActorPhysicalPrediction&>(out) = prediction;
    const Float4& launch = prediction.launch_velocity;
    const bool launched =
        launch[0] != 0.0f || launch[1] != 0.0f || launch[2] != 0.0f || launch[3] != 0.0f;
    out.launched = launched ? 1 : 0;
    const float b = prediction_divide(1.0f, x);
    if (launched) {
        // A launch discards earlier motion and force. Its own force makes the step below equal
        // launch times elapsed when inverse_mass is 1/mass: with mass 75, launch 3 and elapsed 0.5
        // the force is 450, the step 450 / 75 * 0.25 = 1.5 and the new velocity 3.
        out.velocity = out.acceleration = {};
        out.previous_position = out.position;
        out.force = c.scale(c.scale(launch, prediction.mass), b);
    }
    // Rescales the last displacement to the new step length: after 2 units in 0.5, a step of 0.25
    // carries on for 1 unit. With no earlier step recorded, the displacement is reused as it is.
    const float e = prediction.previous_elapsed == 0.0f
                        ? 1.0f
                        : prediction_divide(x, prediction.previous_elapsed);
    const float k = c.mul(prediction.inverse_mass, c.mul(x, x));
    Float4 next = c.add(c.add(out.position, c.scale(c.sub(out.position, out.previous_position), e)),
                        c.scale(out.force, k));
    out.previous_position = out.position;
    out.position = next;
    out.position[3] = 1.0f;
    if (!launched) {
        // The acceleration this step implies, measured against the previous velocity. Launches
        // skip the bound and may exceed 900.
        const Float4 a =
            c.scale(c.sub(c.scale(c.sub(out.position, out.previous_position), b), out.velocity), b);
        if (a[0] != 0.0f || a[1] != 0.0f || a[2] != 0.0f) {
            const float sq = c.add(c.add(c.mul(a[0], a[0]), c.mul(a[1], a[1])), c.mul(a[2], a[2]));
            // A tiny nonzero component can square to zero in float, so the sum is tested before
            // its root becomes a divisor.
            if (!(sq > 0.0f)) physical_state_fail("Actor acceleration normalization is undefined");
            const float n = c(std::sqrt(sq));
            Float4 u = c.scale(a, prediction_divide(1.0f, n));
            u[3] = a[3];
            if (n > 900.0f) {
                // The bound keeps the new position and moves previous_position instead, which
                // limits the velocity derived below. From rest with elapsed 0.1 and acceleration
                // 2000, the position still moves 20, but previous_position ends 9 behind it,
                // giving velocity 90 and acceleration 900.
                Float4 d = c.scale(c.add(out.velocity, c.scale(c.scale(u, 900.0f), x)), x);
                d[3] = 0.0f;
                out.previous_position = c.sub(out.position, d);
                out.acceleration_clamped = 1;
            }
        }
    }
    const Float4 old = out.velocity;
    out.velocity = c.scale(c.sub(out.position, out.previous_position), b);
    out.acceleration = c.scale(c.sub(out.velocity, old), b);
    // The force is spent on this step and must be supplied again for the next.
    out.force = {};
    return out;
}

ActorPhysicalPrediction place_actor_prediction(const ActorPhysicalPrediction& prediction,
                                               const Float4& target) {
    const CheckedArithmetic& c = kState;
    ActorPhysicalPrediction out = prediction;
    for (int i = 0; i < 4; ++i) {
        const float step = c.sub(target[std::size_t(i)], out.position[std::size_t(i)]);
        // This sum is discarded; it is computed for its range check, since previous_position is
        // set from position after the loop.
        c.add(out.previous_position[std::size_t(i)], step);
        out.position[std::size_t(i)] = c.add(out.position[std::size_t(i)], step);
    }
    out.previous_position = out.position;
    out.velocity = out.acceleration = out.force = {};
    return out;
}

void initialize_actor_physics(ActorPhysicalFrameState& state, const ActorPhysicalInitHost& host) {
    if (!host.root_handle || !host.root_frame || !host.local_point || !host.root_placement)
        physical_state_fail("Physical initialization requires its real root and vector getters");
    const CheckedArithmetic& c = kInit;
    const std::uint64_t h = host.root_handle();
    const RootParentTransform frame = host.root_frame(h);
    const Matrix16 m =
        pose_matrix({frame.rotation[0], frame.rotation[1], frame.rotation[2], frame.rotation[3],
                     frame.position[0], frame.position[1], frame.position[2], frame.position[3]});
    const Float4 v = host.local_point();
    c.check(v);
    Float4 target{};
    for (std::size_t i = 0; i < 4; ++i)
        target[i] =
            c.add(c.add(c.add(c.mul(v[0], m[i]), c.mul(m[4 + i], v[1])), c.mul(m[8 + i], v[2])),
                  c.mul(m[12 + i], v[3]));
    const RootParentTransform p = host.root_placement(h);
    for (const float t : p.position)
        if (!std::isfinite(t))
            physical_state_fail(
                "Physical initialization requires finite normal-or-zero arithmetic");
    const float l = c.add(c.add(c.mul(p.position[1], 0.0f), c.mul(p.position[0], 0.0f)),
                          c.mul(p.position[2], 1.0f));
    ActorPhysicalPrediction placed = place_actor_prediction(state.prediction, target);
    ActorResponseView& r = state.response;
    // First write to state: a throw above leaves it as it was.
    state.prediction = placed;
    r.contact_a = r.contact_b = {p.position, {0, 0, 1, 0}};
    r.contact_a_tag = r.contact_b_tag = 0.0f;
    r.support_height = l;
    r.water_height = kNoHeight;
    r.floor_seen = 0;
    r.free = 0;
    r.standing = 1;
    r.height_above_floor = 0.0f;
    r.vertical_offset = 0.0f;
    // Level plane through the root's height: for a height of 2.5 it is (0, 0, 1, -2.5), and points
    // at z = 2.5 give zero.
    state.floor_plane = {0, 0, 1, c(-l)};
}

ActorPhysicalModeBlock advance_actor_physical_state(const ActorPhysicalFrameState& state,
                                                    float elapsed) {
    positive_state_elapsed(elapsed);
    constexpr std::uint32_t kLow = 0x1FFF;
    ActorPhysicalModeBlock b = state;
    b.previous_mode = state.mode;
    // The low 13 bits move along the history while the upper bits of each word stay put. Current
    // 0x4001 with requested 0x2010 becomes 0x4010.
    b.previous_mode_bits = (state.previous_mode_bits & ~kLow) | (state.mode_bits & kLow);
    b.mode = state.requested_mode;
    b.mode_bits = (state.mode_bits & ~kLow) | (state.requested_mode_bits & kLow);
    b.previous_movement_flags = state.movement_flags;
    b.movement_flags = state.requested_movement_flags;
    // The radius grows by at most elapsed per call: 0.3 with limit 0.5 and elapsed 0.1 gives 0.4.
    // With a limit below the radius, room is negative and the radius drops to the limit at once.
    const float room = kState.sub(state.body_radius_limit, state.body_radius);
    b.body_radius = kState.add(state.body_radius, room < elapsed ? room : elapsed);
    return b;
}

void finish_actor_physical_frame(ActorPhysicalPrediction& prediction, Float4& contact_normal,
                                 std::uint8_t& position_valid, std::uint8_t& reset_requested,
                                 float elapsed) {
    positive_state_elapsed(elapsed);
    contact_normal = {};
    // Divisor for the displacement scaling in the next predict_actor_motion.
    prediction.previous_elapsed = elapsed;
    position_valid = 1;
    reset_requested = 0;
}

bool mode_takes_physical_response(std::uint32_t mode) {
    // The range test comes first because a shift by 32 or more is undefined. For mode 9 the mask
    // shifts down to 0xF, whose low bit is set.
    return mode <= 12 && ((0x1e21u >> mode) & 1u) != 0;
}

float water_surface_height(float height, float none, float normal_z) {
    kState(height);
    kState(none);
    kState(normal_z);
    return height != none && normal_z > 0.974f ? height : none;
}

WaterSurfaceState classify_water_surface(float previous_surface, float height, float none,
                                         float normal_z) {
    kState(previous_surface);
    kState(height);
    kState(none);
    WaterSurfaceState s;
    s.surface = height != none && kState(normal_z) > 0.974f ? height : none;
    s.has_surface = s.surface != kNoHeight ? 1 : 0;
    // Both flags need an earlier surface: 2 to 3 sets surface_changed, 2 to none sets
    // surface_lost, and a first surface sets neither. The tests use kNoHeight, so none has to be
    // that value for a missing height to count as missing.
    if (previous_surface != kNoHeight) {
        s.surface_changed = s.has_surface && previous_surface != s.surface ? 1 : 0;
        s.surface_lost = s.has_surface ? 0 : 1;
    }
    return s;
}

}  // namespace tovik
