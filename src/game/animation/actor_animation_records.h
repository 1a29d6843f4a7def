#pragma once
// The records of the actor animation layer: what the actor simulation reports
// of an actor each step (`ActorAnimationSnapshot`), the state updates the
// layer hands back (`ActorAnimationPatch`), the events it emits and the host
// of synchronous callbacks through which it does all of this. Also the
// channel command builders every producer uses and the guarded arithmetic of
// the layer: every operand and result must be finite and normal or zero.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "actor_animation_snapshot.h"
#include "animation_float.h"
#include "animation_model.h"

namespace tovik {

// A state update; the default changes nothing.
struct ActorAnimationPatch {
    std::vector<AnimationChannelCommand> commands;  // for the character's apply_commands
    std::uint32_t clear_a = 0;                      // mode word := (word AND NOT clear_a) OR set_a
    std::uint32_t set_a = 0;
    std::uint32_t clear_b = 0;  // motion flags := (flags AND NOT clear_b) OR set_b
    std::uint32_t set_b = 0;
    bool raise_latch = false;
    bool clear_bit0 = false;  // auxiliary word bit 0: cleared, then set
    bool set_bit0 = false;
    std::optional<float> approach_step;
    std::optional<float> accumulation;
    std::optional<Float4> motion;
    std::optional<Float4> smoothed_motion;
    std::optional<std::uint8_t> side;
};

// The mode word and the motion flags after a patch's masks.
std::uint32_t patched_mode_word(std::uint32_t word, const ActorAnimationPatch& patch);
std::uint32_t patched_motion_flags(std::uint32_t flags, const ActorAnimationPatch& patch);

struct ActorAnimationEvent {
    std::int32_t kind = 0;  // 0 notification (codes 2 to 5), 1 timed event
    std::uint64_t target = 0;
    std::int32_t code = 0;
    float value = 0.0f;
    std::int32_t extra = 0;
    std::uint8_t flag = 0;
    friend bool operator==(const ActorAnimationEvent&, const ActorAnimationEvent&) = default;
};

// Filled by the actor simulation; every callback runs synchronously. The
// first four are always required, the continuations only when a step
// reaches them.
struct ActorAnimationStepHost {
    std::function<ActorAnimationSnapshot()> snapshot;
    std::function<void(const ActorAnimationPatch&)> apply_patch;
    std::function<void(const ActorAnimationEvent&)> emit_event;
    std::function<std::uint64_t()> event_target;
    std::function<void(float elapsed)> continue_ladder;
    std::function<void()> continue_paired;
    std::function<void(float elapsed)> continue_navigation;
};

// Guarded arithmetic: each operand and each result must be finite and
// normal or zero, else "Actor animation value outside finite normal-or-zero
// domain". Sines, cosines and arc tangents are the console's (zh_math), so
// both builds compute the same bits.
// The producers make a hundred and more of these a figure a frame: the
// passing test is inline, the failure a call.
[[noreturn]] void actor_value_fail();
inline float actor_checked(float value) {
    if (!is_normal_or_zero_float(value)) [[unlikely]]
        actor_value_fail();
    return value;
}
inline float actor_add(float a, float b) {
    return actor_checked(actor_checked(a) + actor_checked(b));
}
inline float actor_sub(float a, float b) {
    return actor_checked(actor_checked(a) - actor_checked(b));
}
inline float actor_mul(float a, float b) {
    return actor_checked(actor_checked(a) * actor_checked(b));
}
float actor_div(float a, float b);
inline float actor_square(float a) {
    return actor_mul(a, a);
}
float actor_sin(float a);
float actor_cos(float a);
float actor_atan2(float y, float x);
// Checks x, then 1 above 1, 0 below 0, else x.
float clamp01(float x);

// The special case of the producers: both latches set with state bit 0
// clear, one of the action flags 0xc30, or motion flag bit 15.
bool actor_animation_special(const ActorAnimationSnapshot& snapshot);

// A producer's command list with its own copies of the channel values and
// targets, which the builders keep up to date for the rest of the step.
class ActorChannelCommands {
public:
    explicit ActorChannelCommands(const ActorAnimationSnapshot& snapshot);

    // Kind 2 towards `target` over `duration` with `shape`.
    void push_transition(std::size_t index, float target, float duration, float shape);
    // Kind 1: moves the local value towards `target` by at most `max_step`.
    void push_step_toward(std::size_t index, float target, float max_step);
    // As push_step_toward, from the snapshot's value, changing no local copy.
    void push_step_toward_snapshot(std::size_t index, float target, float max_step);
    // Kind 2 to the local value with the previous timing kept (-1).
    void push_hold(std::size_t index);
    // Kind 0 (set) and kind 3 (selector).
    void push_set(std::size_t index, float value);
    void push_selector(std::size_t index, float value);

    const ActorChannelArray& values() const { return values_; }
    const ActorChannelArray& targets() const { return targets_; }
    std::vector<AnimationChannelCommand>& commands() { return commands_; }

private:
    float stepped(float from, float target, float max_step) const;

    ActorChannelArray snapshot_values_;
    ActorChannelArray values_;
    ActorChannelArray targets_;
    std::vector<AnimationChannelCommand> commands_;
};

}  // namespace tovik
