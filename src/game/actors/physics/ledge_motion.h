#pragma once
// The motion requests the ledge, jump, hang and death routines install: a
// request of a registration with a blend timing, its event bindings and
// timed events, and the actor's motion priority record.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "actor_motion_registry.h"
#include "hang_view.h"
#include "motion_effect_cues.h"
#include "motion_controller.h"

namespace tovik {

// The pending timing of the actor's motion transition state: the timing
// the next installed motion takes; empty when none is pending.
using MotionTimingOverride = std::optional<MotionTiming>;

// Event numbers of binding slots 0..6; -1 leaves a slot unbound.
using MotionEventBindings = std::array<std::int32_t, 7>;

// (a, b, 1/a, 1/b) with the reciprocal of 0 the largest float; nothing is
// checked until the timing is engaged.
MotionTiming make_ledge_timing(float blend_in, float blend_out);

// Starts from the default request (rate -1, every slot unbound), takes the
// registration's motion and the timing; with bindings, the binding flag is
// set and each bound slot holds (event, actor).
MotionRequest build_ledge_motion_request(const ActorMotionRegistration& registration,
                                         const std::optional<MotionTiming>& timing,
                                         const std::optional<MotionEventBindings>& bindings,
                                         std::uint64_t actor);

// Timed events as the request carries them.
std::vector<MotionPhaseHook> motion_timed_events(const std::vector<MotionEffectCue>& events);

// Sets the bit and makes the top the highest set bit among 12 down to 0.
void raise_motion_priority(ActorMotionPriority& record, std::uint32_t bit);
// Clears the bits of `bits` and recomputes the top the same way.
void lower_motion_priority(ActorMotionPriority& record, std::uint32_t bits);
// The same on the words a reference names; it must name some.
void raise_motion_priority(const ActorMotionPriorityRef& words, std::uint32_t bit);
void lower_motion_priority(const ActorMotionPriorityRef& words, std::uint32_t bits);

}  // namespace tovik
