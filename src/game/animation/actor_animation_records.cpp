/*
 * Applies patch masks to the mode word and motion flags, guards the layer's arithmetic, and turns
 * producers' channel moves into a command list. The builder starts with copies of the snapshot's
 * channel values and targets; some pushes update those copies, so a later push in the same list
 * starts from where the earlier one leaves the channel. Any operand or result that fails the check
 * throws, which abandons the list being built.
 */
#include "actor_animation_records.h"

#include <algorithm>
#include <stdexcept>

#include "animation_float.h"
#include "zh_math.h"

namespace tovik {

std::uint32_t patched_mode_word(std::uint32_t word, const ActorAnimationPatch& patch) {
    // Clearing comes before setting, so a bit in both masks ends up set: 0xf8 with clear 0xe7 and
    // set 0x40 gives 0x18, then 0x58.
    return (word & ~patch.clear_a) | patch.set_a;
}

std::uint32_t patched_motion_flags(std::uint32_t flags, const ActorAnimationPatch& patch) {
    return (flags & ~patch.clear_b) | patch.set_b;
}

void actor_value_fail() {
    throw std::runtime_error("Actor animation value outside finite normal-or-zero domain");
}

float actor_div(float a, float b) {
    return actor_checked(actor_checked(a) / actor_checked(b));
}

float actor_sin(float a) {
    return actor_checked(zh_math::sinf(actor_checked(a)));
}

float actor_cos(float a) {
    return actor_checked(zh_math::cosf(actor_checked(a)));
}

float actor_atan2(float y, float x) {
    return actor_checked(zh_math::atan2f(actor_checked(y), actor_checked(x)));
}

float clamp01(float x) {
    // A NaN would fail both comparisons below and be returned, so it has to be rejected first.
    actor_checked(x);
    if (x > 1.0f) return 1.0f;
    if (x < 0.0f) return 0.0f;
    return x;
}

bool actor_animation_special(const ActorAnimationSnapshot& s) {
    return (s.latch_a != 0 && s.latch_b != 0 && (s.state_bits & 1u) == 0) ||
           (s.action_flags & 0xc30u) != 0 || (s.motion_flags & 0x8000u) != 0;
}

ActorChannelCommands::ActorChannelCommands(const ActorAnimationSnapshot& snapshot)
    : snapshot_values_(snapshot.channel_values),
      values_(snapshot.channel_values),
      targets_(snapshot.channel_targets) {
    // A producer emits about one command a channel; one block a step rather
    // than the doublings of a growing list.
    commands_.reserve(kActorAnimationChannels);
}

void ActorChannelCommands::push_transition(std::size_t index, float target, float duration,
                                           float shape) {
    actor_checked(target);
    actor_checked(duration);
    actor_checked(shape);
    // Only the target copy changes: the local value stays where it is, and a push_hold after this
    // one still holds that value.
    targets_.at(index) = target;
    commands_.push_back({2, index, target, duration, shape, false});
}

// The difference is clamped to plus or minus max_step, so a near target is reached without
// overshoot: from 0.2 towards 1.0 with 0.25 gives 0.45. max_step must not be negative, or the
// bounds cross.
float ActorChannelCommands::stepped(float from, float target, float max_step) const {
    const float limit = actor_checked(max_step);
    const float d = std::min(std::max(actor_sub(target, from), -limit), limit);
    return actor_add(from, d);
}

void ActorChannelCommands::push_step_toward(std::size_t index, float target, float max_step) {
    const float value = stepped(values_.at(index), target, max_step);
    values_[index] = value;
    // The local target becomes the value reached in this step, while the command carries the final
    // target and the step limit.
    targets_[index] = value;
    commands_.push_back({1, index, target, max_step, 0.0f, false});
}

void ActorChannelCommands::push_step_toward_snapshot(std::size_t index, float target,
                                                     float max_step) {
    // The result is dropped; the call is made for its checks on the index and the arithmetic.
    stepped(snapshot_values_.at(index), target, max_step);
    commands_.push_back({1, index, target, max_step, 0.0f, false});
}

void ActorChannelCommands::push_hold(std::size_t index) {
    const float value = values_.at(index);
    targets_[index] = value;
    commands_.push_back({2, index, value, -1.0f, 0.0f, false});
}

void ActorChannelCommands::push_set(std::size_t index, float value) {
    commands_.push_back({0, index, actor_checked(value), 0.0f, 0.0f, false});
}

void ActorChannelCommands::push_selector(std::size_t index, float value) {
    commands_.push_back({3, index, actor_checked(value), 0.0f, 0.0f, false});
}

}  // namespace tovik
