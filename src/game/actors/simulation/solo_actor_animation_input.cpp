// The animation input snapshot: what the actor animation layer reads of the
// actor each frame (its step, control, channels, actions, water depth and the
// combat session's pair state), the tuning pass that hands the neutral
// channel values of that snapshot to the animation model, and a paired
// action's frame, which gives the linked body the actor's carry pose.

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <string>

#include "actor_animation_values.h"
#include "body_carry.h"
#include "solo_actor_animation.h"
#include "solo_actor_impl.h"

namespace tovik {

namespace {

[[noreturn]] void solo_actor_animation_input_fail(const std::string& message) {
    throw std::runtime_error(message);
}

// The carry pose's channels on both models: the pose (0 none, 1 and 2 the
// two walking poses) and the lean the pair bends by, eased in with the lean
// channel's own shape.
constexpr std::uint64_t kCarryPoseChannel = 4;
constexpr std::uint64_t kCarryLeanChannel = 14;
constexpr float kCarryLeanShape = 6.5f;

}  // namespace

ActorAnimationSnapshot SoloActorSimulation::Impl::animation_input(float elapsed) {
    ActorAnimationSnapshot s;
    s.elapsed = elapsed;
    // The control fields: the movement vector and its speed.
    s.motion_x = control_fields.vector[0];
    s.motion_y = control_fields.vector[1];
    s.motion_z = control_fields.vector[2];
    s.motion_w = control_fields.vector[3];
    s.move_amount = control_fields.speed;
    s.bend_input = control_fields.turn;
    if (animation != nullptr) {
        animation->read_channels(s.channel_values, s.channel_targets);
    }
    s.aux_present = center_from_model;
    s.ground_latch = movement_state.response.standing;
    s.aux_kind = control_fields.turn_byte;
    s.state_bits = receiver_state.action_mask;
    s.motion_flags = receiver_state.motion_flags;
    s.action_flags = movement_flags;
    // The mode word the last step left (the current action word) and the
    // one before it: the step tells a rise of bit 4 from a fall by them,
    // so read the other way round every change of stance is its opposite.
    s.mode_flags = action_words[1];
    s.previous_mode_flags = action_words[0];
    s.extra_flags = action_words[2];
    s.action = static_cast<std::uint32_t>(priority_action());
    s.latch_a = control_fields.bytes[0];
    s.latch_b = body_flag;
    // The depth of the floor root under a retained water surface.
    if (movement_state.response.water_height != kNoHeight) {
        s.range_value = roots.world_transform(root_indexes[0]).position[2] -
                        movement_state.response.water_height;
        s.range_present = 1;
    }
    s.turn_enabled = 1;
    s.lean_enabled = receiver_state.controlled;
    s.accumulate_enabled = network_game;
    s.navigation_ready = owner->controller_view()[0];
    // A body the network moves (a remote human's figure, which counts as
    // player-driven) has no pad to steer it: while the network's placement
    // stands, the animation's navigation continuation walks it there.
    s.navigation_busy = network_motion.has_value() && placement_request.flag != 0 ? 1 : 0;
    s.event_extra = movement_word;
    s.blend_level = control_fields.speed;
    if (receivers.pair_query) {
        const auto [ready, latch] = receivers.pair_query();
        s.pair_ready = ready ? 1 : 0;
        s.pair_latch = latch;
    }
    s.event_target = handle;
    // What the animation's last patch left.
    s.approach_step = std::bit_cast<float>(patch_words[0]);
    s.accumulation = std::bit_cast<float>(patch_words[1]);
    s.smoothed_motion = patch_vector;
    s.side = patch_byte;
    return s;
}

void SoloActorSimulation::Impl::apply_animation_tuning(float elapsed) {
    if (animation == nullptr || !tuning)
        solo_actor_animation_input_fail("Solo actor: 0019dd80 needs an animation model and tuning");
    const ActorAnimationSnapshot snapshot = animation_input(elapsed);
    const ActorAnimationValues tuned =
        evaluate_actor_animation_values(snapshot, *tuning, receiver_state.tuning_value, 0);
    animation->apply_commands(tuned.values);
}

void SoloActorSimulation::Impl::apply_linked_channel(float elapsed) {
    Impl* linked = nullptr;
    if (has_relation != 0) linked = find_actor(relation_holder);
    CarryPoseInput input;
    input.alternate_flags = receiver_state.event_flags;
    input.linked = linked != nullptr ? 1 : 0;
    input.motion_a = control_fields.speed;
    input.motion_b = control_fields.vector[1];
    input.motion_c = control_fields.turn;
    const CarryPose pose = choose_carry_pose(input);
    // A paired action with no body held (a pair the other console's state
    // says it is in, or one whose body is gone) has no pose to give: the
    // actor's own tuning runs alone.
    if (pose.active == 0 || pose.linked == 0 || linked == nullptr) {
        body_flag = static_cast<std::uint8_t>(body_flag & ~1u);
        apply_animation_tuning(elapsed);
        return;
    }
    if (animation == nullptr || linked->animation == nullptr)
        solo_actor_animation_input_fail(
            "Solo actor: 0019d950 needs the linked body's animation model");
    const float weight = linked->node_weights.size() > kCarryLeanChannel
                             ? linked->node_weights[kCarryLeanChannel]
                             : 0.0f;
    AnimationChannelCommand pose_command;
    pose_command.kind = 0;
    pose_command.index = kCarryPoseChannel;
    pose_command.a = static_cast<float>(pose.pose);
    AnimationChannelCommand lean_command;
    lean_command.kind = 2;
    lean_command.index = kCarryLeanChannel;
    lean_command.a = pose.blend;
    lean_command.b = weight;
    lean_command.c = kCarryLeanShape;
    const AnimationChannelCommand commands[] = {pose_command, lean_command};
    animation->apply_commands(commands);
    if (linked != this) linked->animation->apply_commands(commands);
    const auto follow = [&](Impl& actor) {
        actor.body_flag = static_cast<std::uint8_t>(pose.settled != 0 ? actor.body_flag | 1u
                                                                      : actor.body_flag & ~1u);
    };
    follow(*this);
    if (linked != this) follow(*linked);
    apply_animation_tuning(elapsed);
    if (linked != this) linked->apply_animation_tuning(elapsed);
}

}  // namespace tovik
