/*
 * Runs the neutral producer once on the given snapshot, with time_word as its approach step, and
 * repacks the commands and motion for the caller; no state is kept between calls.
 */
#include "actor_animation_values.h"

#include <utility>

#include "actor_animation_producers.h"

namespace tovik {

ActorAnimationValues evaluate_actor_animation_values(const ActorAnimationSnapshot& snapshot,
                                                     const ActorAnimationTuning& tuning,
                                                     float time_word, std::uint32_t flags) {
    // Higher bits are ignored; flags 0x9 keeps channels 14 and 6.
    NeutralFlags keep;
    keep.keep_channel_14 = (flags & 0x1u) != 0;
    keep.keep_selector = (flags & 0x2u) != 0;
    keep.keep_channel_17 = (flags & 0x4u) != 0;
    keep.keep_channel_6 = (flags & 0x8u) != 0;
    LocomotionOutput neutral = produce_neutral(snapshot, tuning, time_word, keep);
    ActorAnimationValues result;
    result.values = std::move(neutral.commands);
    result.vector = neutral.motion;
    return result;
}

}  // namespace tovik
