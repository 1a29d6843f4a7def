// The animation input snapshot: what the actor animation layer reads of the
// actor each frame (its step, control, channels, actions, water depth and the
// combat session's pair state), and the tuning pass that hands the neutral
// channel values of that snapshot to the animation model.

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <string>

#include "actor_animation_values.h"
#include "solo_actor_animation.h"
#include "solo_actor_impl.h"

namespace tovik {

namespace {

[[noreturn]] void solo_actor_animation_input_fail(const std::string& message) {
    throw std::runtime_error(message);
}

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
        const std::size_t count = std::min(animation->channel_count(), kActorAnimationChannels);
        for (std::size_t i = 0; i < count; ++i) {
            const AnimationChannel& channel = animation->channel(i);
            s.channel_values[i] = channel.value;
            s.channel_targets[i] = channel.target;
        }
    }
    s.aux_present = center_from_model;
    s.ground_latch = movement_state.response.standing;
    s.aux_kind = control_fields.turn_byte;
    s.state_bits = receiver_state.action_mask;
    s.motion_flags = receiver_state.motion_flags;
    s.action_flags = movement_flags;
    s.mode_flags = action_words[0];
    s.previous_mode_flags = action_words[1];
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

}  // namespace tovik
