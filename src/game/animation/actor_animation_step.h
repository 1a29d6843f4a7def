#pragma once
// The per-step entry of the actor animation layer. The actor simulation calls
// it once per actor and frame with the actor's host and tuning; the step
// reads the actor through fresh snapshots, runs the channel producers and
// hands back patches and events, and passes control to the ladder, paired
// action and navigation steps through the host's continuations.
//
// The host applies every patch at once, so a failure part way leaves the
// patches already applied in place: the rest of the step does not run.

#include "actor_animation_records.h"
#include "actor_animation_tuning.h"

namespace tovik {

void run_actor_animation_step(const ActorAnimationStepHost& host,
                              const ActorAnimationTuning& tuning);

}  // namespace tovik
