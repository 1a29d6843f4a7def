// The tuned values of an actor outside its own step: the neutral producer's
// commands with the keep flags taken from the flag word.

#include <gtest/gtest.h>

#include <algorithm>

#include "actor_animation_producers.h"
#include "actor_animation_values.h"
#include "error_text.h"

namespace actor_animation_values_test {

using tovik::ActorAnimationSnapshot;
using tovik::ActorAnimationTuning;
using tovik::AnimationChannelCommand;
using tovik::evaluate_actor_animation_values;
using tovik::test::error_of;

// Commands of kind 3 are passed over even when they carry the channel's index. An empty list
// touches nothing.
bool touches(const std::vector<AnimationChannelCommand>& commands, std::uint64_t channel) {
    return std::any_of(commands.begin(), commands.end(),
                       [&](const AnimationChannelCommand& c) { return c.index == channel && c.kind != 3; });
}

TEST(ActorAnimationValues, TheFlagWordKeepsTheNeutralProducersChannels) {
    ActorAnimationSnapshot snapshot;
    snapshot.elapsed = 1.0f / 30.0f;
    ActorAnimationTuning tuning;
    tuning.duration = 1.0f;
    struct Case {
        std::uint32_t flags;
        std::uint64_t channel;
    };
    // Each case pairs one flag bit with the one channel it keeps: 0x1 with 14, 0x4 with 17 and 0x8
    // with 6.
    for (const Case c : {Case{0x1, 14}, Case{0x4, 17}, Case{0x8, 6}}) {
        // The run without flags shows that the channel is normally written; without it, the
        // absence checked below could hold for no reason connected with the flag.
        const auto all = evaluate_actor_animation_values(snapshot, tuning, 0.25f, 0);
        const auto kept = evaluate_actor_animation_values(snapshot, tuning, 0.25f, c.flags);
        EXPECT_TRUE(touches(all.values, c.channel)) << c.channel;
        EXPECT_FALSE(touches(kept.values, c.channel)) << c.channel;
        // The same commands as the producer itself gives.
        tovik::NeutralFlags keep;
        // Exactly one of the three is true in each round, matching the single bit passed above.
        keep.keep_channel_14 = c.flags == 0x1;
        keep.keep_channel_17 = c.flags == 0x4;
        keep.keep_channel_6 = c.flags == 0x8;
        // This compares the number of commands, not their contents.
        EXPECT_EQ(kept.values.size(),
                  tovik::produce_neutral(snapshot, tuning, 0.25f, keep).commands.size());
    }
}

TEST(ActorAnimationValues, TheTimeWordIsTheApproachStepAndTheTimingsAreChecked) {
    ActorAnimationSnapshot snapshot;
    ActorAnimationTuning tuning;
    EXPECT_EQ(error_of([&] { evaluate_actor_animation_values(snapshot, tuning, -1.0f, 0); }),
              "Actor approach step must be nonnegative");
    // A single negative timing is enough for a refusal, even with a valid step.
    tuning.timings[3] = -0.5f;
    EXPECT_EQ(error_of([&] { evaluate_actor_animation_values(snapshot, tuning, 0.25f, 0); }),
              "Invalid neutral timing");
    // The timing is made valid again, so that the next refusal can come only from the channel
    // value, which is subnormal.
    tuning.timings[3] = 0.5f;
    snapshot.channel_values[2] = 1e-40f;
    EXPECT_EQ(error_of([&] { evaluate_actor_animation_values(snapshot, tuning, 0.25f, 0); }),
              "Actor animation value outside finite normal-or-zero domain");
}

}  // namespace actor_animation_values_test
