/*
 * Steps one actor through a physical frame in a fixed order, passing data between stages through
 * the state and its response view. The view holds copies of state fields: fill_view writes them,
 * the response works on them, and its results are copied back by hand. A stage that changes the
 * state after fill_view leaves the view stale until the next refresh. Each run starts with a
 * cleared result, so nothing of the previous frame's result remains.
 */
#include "physical_frame.h"

#include <cmath>
#include <stdexcept>

#include "checked_arithmetic.h"
#include "footsteps.h"

namespace tovik {
namespace {

[[noreturn]] void physical_frame_fail(const char* message) {
    throw std::runtime_error(message);
}

constexpr CheckedArithmetic K{"Physical frame: unsupported nonfinite/subnormal arithmetic"};

// The normal z of the retained water triangle, 0 without a water height.
float water_normal_z(const ActorPhysicalFrameState& state) {
    // The height and the triangle must be set together; a height alone throws, since there is no
    // normal to report.
    if (state.response.water_height == kNoHeight) return 0.0f;
    if (!state.response.water_probe.found)
        physical_frame_fail("Physical frame: water height without retained water triangle");
    return K(state.response.water_probe.surface.normal[2]);
}

void fill_view(ActorPhysicalFrameState& s) {
    ActorResponseView& v = s.response;
    v.mode_copy = s.mode;
    v.movement_flags_copy = s.movement_flags;
    v.body_radius_copy = s.body_radius;
    v.position_copy = s.prediction.position;
    v.previous_position_copy = s.prediction.previous_position;
    v.velocity_copy = s.prediction.velocity;
    v.acceleration_copy = s.prediction.acceleration;
    v.force_copy = s.prediction.force;
    v.contact_normal_copy = s.contact_normal;
    v.reset_copy = s.reset_requested;
    v.mass_copy = s.prediction.mass;
    v.auxiliary_answer_b_copy = s.auxiliary_requests.answer_b;
}

}  // namespace

ActorPhysicalFrameResult& run_actor_physical_frame(ActorPhysicalFrameResult& result,
                                                   ActorPhysicalFrameState& state, float elapsed,
                                                   const ActorPhysicalFrameHost& host,
                                                   const ActorPhysicalTuning& tuning,
                                                   const Float4& gravity) {
    if (!host.initialize || !host.detect_edges || !host.fallback_position || !host.report_water)
        physical_frame_fail("Physical frame: complete host required");
    // Also keeps the reciprocal below from dividing by zero.
    if (!(K(elapsed) > 0.0f)) physical_frame_fail("Physical frame: positive elapsed time required");
    // All zero but the points' w and the identity placements.
    result = ActorPhysicalFrameResult{};
    result.prediction.mass = result.prediction.inverse_mass = 0.0f;
    const float inverse_elapsed = K(1.0f / elapsed);

    // Taken from the height and triangle the last response left, because the next response clears
    // the height before probing again.
    result.water_surface =
        water_surface_height(state.response.water_height, kNoHeight, water_normal_z(state));
    if (state.reset_requested) host.initialize(state);
    // Assigns the mode block part of the state alone; the other fields keep their values.
    static_cast<ActorPhysicalModeBlock&>(state) = advance_actor_physical_state(state, elapsed);
    result.prediction = predict_actor_motion(state.prediction, elapsed);
    state.prediction = result.prediction;
    fill_view(state);
    host.detect_edges(state);
    // Filled a second time because detect_edges receives the state by mutable reference and may
    // change what was copied.
    fill_view(state);
    result.support = update_actor_support(inverse_elapsed, host.support_roots, host.support);

    if (mode_takes_physical_response(state.mode)) {
        ActorPhysicalResponseInput input;
        input.support_displacement = result.support.displacement[0];
        input.support_velocity = result.support.support_velocity[0];
        input.elapsed = elapsed;
        input.inverse_elapsed = inverse_elapsed;
        input.gravity = gravity;
        input.tuning = tuning;
        result.response = run_actor_physical_response(state.response, input, host.response);
        const ActorResponseView& v = state.response;
        // The response worked on the copies, so the later stages, which read the prediction, need
        // them written back.
        state.prediction.position = v.position_copy;
        state.prediction.previous_position = v.previous_position_copy;
        state.prediction.velocity = v.velocity_copy;
        state.prediction.acceleration = v.acceleration_copy;
        state.prediction.force = v.force_copy;
        state.body_radius = v.body_radius_copy;
        state.contact_normal = v.contact_normal_copy;
        const FloorProbeResult& floor = result.response->floor_probe;
        state.floor_found = floor.found;
        // Without a floor, floor_found drops to false while the plane, geometry and source keep
        // the values they had before.
        if (floor.found) {
            const auto& n = floor.surface_normal;
            state.floor_plane = plane_from_normal_and_point({n[0], n[1], n[2], 0.0f}, floor.point);
            state.floor_geometry = floor.source.owner;
            state.floor_source = floor.source;
        }
    }
    update_actor_support_history(state.support_history, host.history);
    state.prediction.launch_velocity = {};

    // The fallback is asked for only when the position is not valid.
    const Float4 base = state.position_valid ? state.prediction.position : host.fallback_position();
    for (std::size_t i = 0; i < 4; ++i)
        result.probe_point[i] = K(K(tuning.probe_offset[i]) + K(base[i]));
    result.auxiliary = run_auxiliary_probes(state.auxiliary_requests, result.probe_point,
                                            state.response.support_height, host.auxiliary);
    // Pairs the surface from before the response with the height and normal from after it.
    host.report_water(result.water_surface, state.response.water_height, water_normal_z(state));
    finish_actor_physical_frame(state.prediction, state.contact_normal, state.position_valid,
                                state.reset_requested, elapsed);
    // Brings the view level with the state after the finishing step, so the next reader sees the
    // same normal and reset flag.
    state.response.contact_normal_copy = state.contact_normal;
    state.response.reset_copy = state.reset_requested;
    return result;
}

}  // namespace tovik
