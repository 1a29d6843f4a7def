/*
 * Builds the timings and motion requests that the ledge code installs, and keeps the motion
 * priority record consistent. A timing is made first, then copied into a request together with the
 * registration and the event bindings. Every change to a priority mask also recomputes the top, so
 * the two stay in step.
 */
#include "ledge_motion.h"

#include <limits>

namespace tovik {

MotionTiming make_ledge_timing(float blend_in, float blend_out) {
    // A climb up a high ledge asks for a negative blend-out; it is kept, as
    // the console kept it.
    auto reciprocal = [](float t) {
        // Zero gets the largest float so that the rate stays finite instead of becoming infinity.
        // A blend of 0.5 gives 2, and -0.5 gives -2.
        return t == 0.0f ? std::numeric_limits<float>::max() : 1.0f / t;
    };
    return {blend_in, blend_out, reciprocal(blend_in), reciprocal(blend_out)};
}

MotionRequest build_ledge_motion_request(const ActorMotionRegistration& registration,
                                         const std::optional<MotionTiming>& timing,
                                         const std::optional<MotionEventBindings>& bindings,
                                         std::uint64_t actor) {
    MotionRequest request;
    request.node = registration.node;
    // Without a selector identity the request keeps its default leaf and is found by node.
    if (registration.has_selector_identity) {
        request.leaf = registration.selector_identity;
        request.by_leaf = true;
    }
    request.group = registration.group;
    if (timing) {
        request.fade_in = timing->duration;
        request.fade_out = timing->duration_again;
        request.fade_in_rate = timing->reciprocal;
        request.fade_out_rate = timing->reciprocal_again;
    }
    request.duration = -1.0f;
    request.start_phase = 0.0f;
    if (bindings) {
        request.callbacks_armed = true;
        for (std::size_t slot = 0; slot < bindings->size(); ++slot) {
            // Skipped slots keep the default callback. {51, 52, -1, 53, -1, 54, 55} binds slots 0,
            // 1, 3, 5 and 6 to the actor.
            if ((*bindings)[slot] == -1) continue;
            request.callbacks[slot].value = (*bindings)[slot];
            request.callbacks[slot].target = actor;
        }
    }
    return request;
}

std::vector<MotionPhaseHook> motion_timed_events(const std::vector<MotionEffectCue>& events) {
    std::vector<MotionPhaseHook> hooks;
    hooks.reserve(events.size());
    for (const MotionEffectCue& e : events)
        hooks.push_back({e.from, e.to, static_cast<std::int32_t>(e.effect), e.target});
    return hooks;
}

namespace {

// An empty mask gives top -1. Bits above 12 stay in the mask but cannot become the top.
void recompute_top(ActorMotionPriority& record) {
    record.top = -1;
    for (std::int32_t b = 12; b >= 0; --b)
        if ((record.mask >> b & 1u) != 0) {
            record.top = b;
            break;
        }
}

}  // namespace

// The bit number wraps at 32, which keeps the shift defined.
void raise_motion_priority(ActorMotionPriority& record, std::uint32_t bit) {
    record.mask |= 1u << (bit & 31);
    recompute_top(record);
}

// Takes a mask, unlike the raise: clearing 0x20 from 0x2c leaves 0x0c and top 3, while passing 5
// would clear bits 0 and 2.
void lower_motion_priority(ActorMotionPriority& record, std::uint32_t bits) {
    record.mask &= ~bits;
    recompute_top(record);
}

// Works on a copy and writes top and mask back together.
void raise_motion_priority(const ActorMotionPriorityRef& words, std::uint32_t bit) {
    ActorMotionPriority record{words.top(), words.mask()};
    raise_motion_priority(record, bit);
    words.set(record.top, record.mask);
}

void lower_motion_priority(const ActorMotionPriorityRef& words, std::uint32_t bits) {
    ActorMotionPriority record{words.top(), words.mask()};
    lower_motion_priority(record, bits);
    words.set(record.top, record.mask);
}

}  // namespace tovik
