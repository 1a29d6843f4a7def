// Two per-frame services that connect an actor's state to routines living
// elsewhere: the edge detection of the physical frame's edge step, and the
// navigation driver of an actor steered by a goal.

#include <stdexcept>
#include <string>

#include "edge_detection.h"
#include "pose_matrix.h"
#include "solo_actor_impl.h"

namespace tovik {

namespace {

[[noreturn]] void solo_actor_navigation_fail(const std::string& message) {
    throw std::runtime_error(message);
}

EdgeVector edge_vector(const Float4& v) {
    return {v[0], v[1], v[2], v[3]};
}

// Packs a transform into eight floats: rotation in elements 0 to 3, position in 4 to 7. The edge
// and ladder poses and the pose handed to pose_matrix all depend on this order.
std::array<float, 8> pose_of(const RootParentTransform& transform) {
    return {transform.rotation[0], transform.rotation[1], transform.rotation[2],
            transform.rotation[3], transform.position[0], transform.position[1],
            transform.position[2], transform.position[3]};
}

}  // namespace

// Gathers the movement state, root transforms and anchor weights into one input, runs the detector
// on it and applies the result to state. Root index 0 supplies the floor, 1 the edge and 2 the
// ladder, and anchor values 1 and 2 are the weights of the latter two. The collision world must be
// set, as it is used without a null test.
void SoloActorSimulation::Impl::detect_edges(ActorEdgePresetState& state) {
    ActorEdgeDetectionInput input;
    input.action_state = static_cast<std::int32_t>(movement_state.mode);
    input.control_flags = movement_state.mode_bits;
    input.velocity = edge_vector(movement_state.prediction.velocity);
    const RootParentTransform floor = roots.world_transform(root_indexes[0]);
    input.position = edge_vector(floor.position);
    // The facing axis is row 1 of the floor pose, the carried one while the
    // actor is carried.
    const RootPlacement& placement = roots.entry(root_indexes[0]).placement;
    // The pose comes from the root's own placement or the carried pair, not from the world
    // transform that gave input.position.
    const RigidPose pose =
        carried != 0 ? pose_of(RootParentTransform{carried_rotation, carried_position})
                     : pose_of(RootParentTransform{placement.rotation, placement.position});
    const Matrix16 matrix = pose_matrix(pose);
    // With four floats to a row, row 1 starts at element 1 * 4 = 4 and ends at 7.
    input.facing = {matrix[4], matrix[5], matrix[6], matrix[7]};
    input.edge_weight = anchor_value(1);
    input.ladder_weight = anchor_value(2);
    input.edge_pose = pose_of(roots.world_transform(root_indexes[1]));
    input.ladder_pose = pose_of(roots.world_transform(root_indexes[2]));
    input.ladder_top_z = state.ladder.ladder_top_z;
    // The detector call is an argument, so it finishes before apply_edge_detection starts, and the
    // ladder top height in the input is the one state held on entry.
    apply_edge_detection(
        state, detect_actor_edges(state, input, candidate_batch, collision_world->bytes_resolver(),
                                  collision_world->owner_resolver()));
    if (current_frame != nullptr) current_frame->edges_detected = 1;
}

// Builds the snapshot that the navigation run reads through the host's read_input callback.
ActorNavigationInput SoloActorSimulation::Impl::navigation_input() {
    // Throws when no priority action is active, so the mode is never negative and its later cast
    // to unsigned keeps its value.
    const std::int32_t mode = priority_action();
    ActorNavigationInput input;
    input.enabled = center_from_model;
    input.active = placement_request.flag;
    input.mode = static_cast<std::uint32_t>(mode);
    // Only the low eight bits survive the cast: 0x1A4 becomes 0xA4.
    input.move_flags = static_cast<std::uint8_t>(action_words[1]);
    input.state_flags = receiver_state.action_mask;
    const RootParentTransform floor = roots.world_transform(root_indexes[0]);
    input.orientation = {floor.rotation[0], floor.rotation[1], floor.rotation[2],
                         floor.rotation[3]};
    input.position = {floor.position[0], floor.position[1], floor.position[2], floor.position[3]};
    const Float4& goal = placement_request.position;
    input.goal = {goal[0], goal[1], goal[2], goal[3]};
    input.heading = placement_request.yaw;
    input.speed_limit = placement_request.value;
    input.turn_only_allowed = placement_request.zero[0] != 0 ? 1 : 0;
    input.deliver_goal = 0;
    input.engaged = owner->controller_view()[0] != 0 ? 1 : 0;
    input.rate_hold = receiver_state.controlled != 0 ? 1 : 0;
    // The actor carries no equipment component: none present.
    input.stance = receiver_state.held_weapon_class();
    input.further_flag =
        (receiver_state.inventory_view != 0 && receiver_state.activity != 0) ? 1 : 0;
    // The ladder fields are filled in mode 16 only, from the same roots and anchor values that
    // detect_edges uses. The fallback copies input.position, so it must come after that is set.
    if (mode == 16) {
        const Float4 edge = roots.world_transform(root_indexes[1]).position;
        const Float4 ladder = roots.world_transform(root_indexes[2]).position;
        input.ladder_anchor_a = {edge[0], edge[1], edge[2], edge[3]};
        input.ladder_weight_a = anchor_value(1);
        input.ladder_anchor_b = {ladder[0], ladder[1], ladder[2], ladder[3]};
        input.ladder_weight_b = anchor_value(2);
        input.ladder_fallback = input.position;
    }
    return input;
}

// Wires the navigation routine to this actor through callbacks. They capture this, so the host
// must not outlive the Impl.
ActorNavigationHost SoloActorSimulation::Impl::navigation_host() {
    ActorNavigationHost host;
    host.read_input = [this] { return navigation_input(); };
    host.deliver_plan = [this](const ActorNavigationPlan& plan) {
        control_fields.vector = {plan.direction[0], plan.direction[1], plan.direction[2],
                                 plan.direction[3]};
        control_fields.speed = plan.speed;
        control_fields.turn = plan.turn_rate;
        control_fields.turn_byte = plan.turn_only;
        placement_request.arrived = plan.arrived;
    };
    host.start_ladder_move = [this](std::uint8_t code) { request_ladder_exit(code); };
    host.report_ladder_start = [this](bool value) {
        // A true report while ladder_lock is nonzero leaves arrived untouched. A true report with
        // the lock at 0 sets it to 1, and a false one clears it whatever the lock holds.
        if (!(value && ladder_lock != 0)) placement_request.arrived = value ? 1 : 0;
    };
    // Without an animation these three callbacks stay empty.
    if (animation != nullptr) {
        host.model_rate_a = [this] { return animation->navigation_metric(); };
        host.model_rate_b = [this] {
            // Channel 2 is the third, so a count of 2 still fails and 3 is the least that passes.
            if (animation->channel_count() <= 2)
                solo_actor_navigation_fail(
                    "Solo actor: the navigation's model rate needs animation channel 2");
            return animation->channel(2).value;
        };
        host.set_model_rate = [this](float rate) { animation->set_playback_rate(rate); };
    }
    // The goal curve stays empty: the actor never asks to deliver its goal.
    return host;
}

// Builds a fresh host for each run, so the test for an animation is repeated every time.
void SoloActorSimulation::Impl::navigation_body() {
    run_actor_navigation(navigation_host(), navigation_tuning);
}

// The new tuning takes effect at the next navigation_body call, which passes it to the run.
void SoloActorSimulation::set_navigation_tuning(const NavigationTuning& tuning) {
    impl_->navigation_tuning = tuning;
}

}  // namespace tovik
