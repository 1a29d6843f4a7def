#pragma once
// The tuned channel values of an actor outside its own animation step: the
// neutral producer's commands for one snapshot, which return the channels to
// rest, and the motion vector that goes with them. The actor simulation hands
// them to the character when a carried or related body shares a channel.

#include <cstdint>
#include <vector>

#include "actor_animation_snapshot.h"
#include "actor_animation_tuning.h"
#include "animation_model.h"

namespace tovik {

struct ActorAnimationValues {
    std::vector<AnimationChannelCommand> values;  // in emission order
    Float4 vector{};
};

// `time_word` is the approach step of the move-toward commands; `flags` are
// the neutral producer's keep flags (bit 0 channel 14, bit 1 the selector,
// bit 2 channel 17, bit 3 channel 6). Raises the producer's errors ("Actor
// animation value outside finite normal-or-zero domain", "Actor approach step
// must be nonnegative", "Invalid neutral timing").
ActorAnimationValues evaluate_actor_animation_values(const ActorAnimationSnapshot& snapshot,
                                                     const ActorAnimationTuning& tuning,
                                                     float time_word, std::uint32_t flags);

}  // namespace tovik
