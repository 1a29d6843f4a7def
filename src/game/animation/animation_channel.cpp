#include "animation_channel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tovik {

namespace {

constexpr std::string_view kFinite = "Animation channel requires finite values";

[[noreturn]] void fail(std::string_view text) {
    throw std::runtime_error(std::string(text));
}

float finite(float v) {
    if (!std::isfinite(v)) fail(kFinite);
    return v;
}

void check_all(const AnimationChannel& c) {
    for (float v : {c.previous_value, c.value, c.velocity, c.target, c.damping, c.start_value,
                    c.start_tangent, c.end_value, c.end_tangent, c.duration, c.inverse_duration,
                    c.remaining}) {
        finite(v);
    }
}

}  // namespace

float wrap_channel_difference(float x) {
    const float r = std::fmod(finite(x), 1.0f);
    if (r < -0.5f) return r + 1.0f;
    if (r > 0.5f) return r - 1.0f;
    return r;
}

void AnimationChannel::set(float x) {
    finite(x);
    previous_value = x;
    value = x;
    target = x;
    velocity = 0.0f;
}

void AnimationChannel::move_toward(float x, float maximum_step, bool wrapping) {
    finite(x);
    finite(maximum_step);
    if (maximum_step < 0.0f) fail("Animation channel maximum step is negative");
    float d = finite(x - value);
    if (wrapping) {
        if (d < -0.5f) {
            d += 1.0f;
        } else if (d > 0.5f) {
            d -= 1.0f;
        }
    }
    d = std::clamp(d, -maximum_step, maximum_step);
    float n = finite(value + d);
    if (wrapping) {
        if (n < 0.0f) {
            n += 1.0f;
        } else if (n > 1.0f) {
            n -= 1.0f;
        }
    }
    finite(n);
    previous_value = n;
    value = n;
    target = n;
    velocity = 0.0f;
}

void AnimationChannel::set_target(float target_value, float seconds, float damping_rate,
                                  bool wrapping) {
    finite(target_value);
    finite(seconds);
    finite(damping_rate);
    AnimationChannel next = *this;
    if (seconds >= 0.0f) {
        const float scale = finite(inverse_duration * seconds);
        next.start_tangent = finite(start_tangent * scale);
        next.end_tangent = finite(end_tangent * scale);
        next.duration = seconds;
        next.inverse_duration = seconds == 0.0f ? 0.0f : finite(1.0f / seconds);
        next.remaining = seconds;
    }
    next.target = target_value;
    next.damping = damping_rate;
    next.wrap = wrapping;
    check_all(next);
    *this = next;
}

bool AnimationChannel::advance(float dt) {
    if (!std::isfinite(dt) || !(dt > 0.0f)) fail("Animation channel elapsed time must be positive");
    const float per_second = finite(1.0f / dt);
    AnimationChannel next = *this;
    const bool fresh = remaining == duration && duration > 0.0f;
    if (fresh) {
        if (wrap) next.target = finite(wrap_channel_difference(target - value) + value);
        next.inverse_duration = finite(1.0f / duration);
        next.start_tangent = finite(duration * velocity);
        next.start_value = value;
    } else if (remaining != 0.0f && wrap) {
        next.target = finite(wrap_channel_difference(target - end_value) + end_value);
    }
    if (fresh || remaining != 0.0f) {
        next.end_tangent = finite(duration * 0.0f);
        next.end_value = next.target;
    }
    const float left = std::max(finite(remaining - dt), 0.0f);
    const bool arrived = remaining > 0.0f && left == 0.0f;

    float shown = 0.0f;
    float moved = 0.0f;
    if (left == 0.0f) {
        shown = next.target;
        moved = finite(next.target - value);
        if (wrap) moved = wrap_channel_difference(moved);
    } else {
        const float t = next.duration == 0.0f
                            ? 1.0f
                            : finite(finite(next.duration - left) * next.inverse_duration);
        const auto [h00, h01, h10, h11] = hermite_bases(t, finite);
        const float u =
            finite(finite(h11 * next.end_tangent) +
                   finite(finite(h10 * next.start_tangent) +
                          finite(finite(h01 * next.end_value) + finite(h00 * next.start_value))));
        if (wrap) {
            shown = std::fmod(u, 1.0f);
            if (shown < 0.0f) shown += 1.0f;
            moved = wrap_channel_difference(shown - value);
        } else {
            shown = std::clamp(u, 0.0f, 1.0f);
            moved = finite(shown - value);
        }
    }
    const float keep = std::max(finite(1.0f - finite(dt * damping)), 0.0f);
    next.velocity = finite(finite(moved * per_second) * keep);
    next.previous_value = value;
    next.value = shown;
    next.remaining = left;
    check_all(next);
    *this = next;
    return arrived;
}

void ActorAttachmentDraft::publish_position(const AnchorKeyBytes& key, const Float4& position,
                                            const MotionDeliveryView& view) {
    if (!publisher) fail("Actor attachment draft cannot publish without the attachment table");
    publisher(key, position, view);
}

std::array<std::uint32_t, 3> ActorAttachmentDraft::take_result(const void* owner) {
    if (!result_taker)
        fail("Actor attachment draft cannot take a result without the attachment table");
    return result_taker(owner);
}

void advance_actor_curves(AnimationRotationCurveState& rotation_curve,
                          ActorCurveUpdateState& update, float elapsed,
                          const ActorRootCurveBindings& bindings) {
    AnimationRotationCurveState rotation = rotation_curve;
    ActorCurveUpdateState position = update;
    if (!rotation.angle_step) fail("Actor rotation curve has no angle curve step");
    rotation.angle_step(rotation, elapsed);

    if (!bindings.position_enabled) fail("Actor position enable binding is absent");
    if (bindings.position_enabled()) {
        if (!bindings.root_weight) fail("Actor root weight binding is absent");
        const float weight = bindings.root_weight();
        if (!is_normal_or_zero_float(weight))
            fail("Actor root weight must be finite normal or zero");
        const bool full = weight >= 0.98f;
        if (!full) position.curve.retime(0.2f);
        if (!bindings.root_world_position) fail("Actor root world-position binding is absent");
        const Float4 root = bindings.root_world_position();
        if (full) {
            position.curve.set_keeping_velocity(root);
            position.curve.advance(elapsed);
            if (!bindings.publish_root) fail("Actor root publication binding is absent");
            bindings.publish_root(position.curve.value);
        } else {
            position.curve.set(root);
            position.curve.advance(elapsed);
        }
    }
    position.pending = {position.pending[1], position.pending[2], 0};
    rotation_curve = std::move(rotation);
    update = position;
}

}  // namespace tovik
