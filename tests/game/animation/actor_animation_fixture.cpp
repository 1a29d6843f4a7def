/*
 * Builds the tuning by value on each call, so one test's edits cannot reach another.
 */
#include "actor_animation_fixture.h"

namespace tovik::test {

ActorAnimationTuning indexed_actor_tuning() {
    ActorAnimationTuning t;
    t.duration = 2.0f;
    for (std::size_t i = 0; i < t.timings.size(); ++i) {
        t.timings[i] = 0.01f * static_cast<float>(i + 1);
    }
    return t;
}

}  // namespace tovik::test
