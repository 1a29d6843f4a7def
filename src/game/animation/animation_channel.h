#pragma once
// The scalar animation channels of a character, which drive the graph's
// controlled leaves, sliders and rule durations: a command sets a channel,
// moves it by a limited step or gives it a target and a time to reach it, and
// each frame the model advances every channel along a cubic path with a
// damped velocity. A wrapping channel lives on the circle 0..1.
//
// Also the actor root curve, which follows the actor's root world position
// with a vector curve and publishes the smoothed position back when the root
// is fully weighted, and the two pieces of the body code it depends on that
// this library does not hold: the rotation curve's angle step and the root
// attachment draft. Both are seams the owner fills; left empty they refuse
// with a sentence naming what is missing.
//
// Channel values are checked for NaN and infinity only ("Animation channel
// requires finite values"); a failed operation leaves the channel unchanged.

#include <array>
#include <cstdint>
#include <functional>

#include "animation_float.h"
#include "vector_curve.h"

namespace tovik {

struct MotionDeliveryView;

struct AnimationChannel {
    float previous_value = 0.0f;
    float value = 0.0f;
    float velocity = 0.0f;  // per second, damped
    // The value to reach; for a wrapping channel it may lie outside 0..1,
    // near the value.
    float target = 0.0f;
    float damping = 0.0f;  // per second
    float start_value = 0.0f;
    float start_tangent = 0.0f;  // velocity x duration
    float end_value = 0.0f;
    float end_tangent = 0.0f;
    float duration = 0.0f;
    float inverse_duration = 0.0f;  // 0 for duration 0
    float remaining = 0.0f;         // seconds left until the target is reached
    bool wrap = false;

    void set(float x);
    void move_toward(float x, float maximum_step, bool wrapping);
    // Starts a timed transition toward `target_value` over `seconds` (a
    // negative time keeps the timing) with `damping_rate`.
    void set_target(float target_value, float seconds, float damping_rate, bool wrapping);
    // Returns true when the channel arrived in this step.
    bool advance(float dt);

    bool operator==(const AnimationChannel&) const = default;
};

// x reduced to -0.5..0.5 on the circle of circumference 1.
float wrap_channel_difference(float x);

struct AnimationRotationCurveState;
using AngleCurveStep = std::function<void(AnimationRotationCurveState&, float)>;

// The actor's rotation curve. Its step is the body code's angle curve, which
// the owner supplies until that code is part of the game library.
struct AnimationRotationCurveState {
    std::array<float, 8> values{};
    AngleCurveStep angle_step;
};

struct ActorCurveUpdateState {
    VectorCurve curve;  // follows the root position
    std::array<std::uint32_t, 3> pending{};
};

struct ActorRootCurveBindings {
    std::function<bool()> position_enabled;
    std::function<float()> root_weight;
    std::function<Float4()> root_world_position;
    std::function<void(const Float4&)> publish_root;
};

using AnchorKeyBytes = std::array<std::uint8_t, 4>;

// A draft of an actor's root attachments made while the character is being
// animated. Publishing into the live model and taking the result need the
// body code's attachment table; until it is part of the game library, the
// owner supplies both.
struct ActorAttachmentDraft {
    std::function<void(const AnchorKeyBytes&, const Float4&, const MotionDeliveryView&)> publisher;
    std::function<std::array<std::uint32_t, 3>(const void*)> result_taker;

    void publish_position(const AnchorKeyBytes& key, const Float4& position,
                          const MotionDeliveryView& view);
    std::array<std::uint32_t, 3> take_result(const void* owner);
};

// Advances the rotation curve, then follows the root position: below a root
// weight of 0.98 the position curve is retimed to 0.2 s, placed at the root
// and advanced; at 0.98 or above it is placed keeping its velocity, advanced
// and its value published. The pending words shift on every update. Nothing
// is stored when a step fails.
void advance_actor_curves(AnimationRotationCurveState& rotation_curve,
                          ActorCurveUpdateState& update, float elapsed,
                          const ActorRootCurveBindings& bindings);

}  // namespace tovik
