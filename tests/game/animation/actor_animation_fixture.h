#pragma once
// Shared by the actor animation tests.

#include "actor_animation_tuning.h"

namespace tovik::test {

// Duration 2 and timing i = 0.01 * (i + 1), so every duration a producer
// emits names the entry it came from.
ActorAnimationTuning indexed_actor_tuning();

}  // namespace tovik::test
