#include <gtest/gtest.h>

#include "actor_fixtures.h"
#include "error_text.h"
#include "solo_actor_impl.h"

namespace solo_actor_animation_input_test {

using tovik::SoloActorSimulation;
using tovik::test::error_of;
using tovik::test::RecordingAnimation;

// A lone actor over a model of 20 channels, channel i at value i heading
// for 100 + i.
struct ModelActor {
    RecordingAnimation model;
    std::unique_ptr<SoloActorSimulation> actor;
    ModelActor() {
        for (int i = 0; i < 20; ++i) {
            tovik::AnimationChannel channel;
            channel.value = static_cast<float>(i);
            channel.target = static_cast<float>(100 + i);
            model.channels.push_back(channel);
        }
        actor = tovik::test::lone_actor(&model);
        impl().receiver_state.top_action = 0;
    }
    SoloActorSimulation::Impl& impl() { return actor->impl(); }
};

TEST(ActorAnimationInput, TheSnapshotCarriesTheFirstEighteenChannelsWaterDepthAndPairState) {
    ModelActor body;
    body.impl().receiver_state.top_action = 5;
    body.impl().control_fields.vector = {0.5f, -0.25f, 0.0f, 0.0f};
    body.impl().control_fields.speed = 0.75f;
    const tovik::ActorAnimationSnapshot dry = body.impl().animation_input(0.5f);
    EXPECT_EQ(dry.elapsed, 0.5f);
    EXPECT_EQ(dry.action, 5u);
    EXPECT_EQ(dry.motion_x, 0.5f);
    EXPECT_EQ(dry.motion_y, -0.25f);
    EXPECT_EQ(dry.move_amount, 0.75f);
    EXPECT_EQ(dry.channel_values[17], 17.0f);
    EXPECT_EQ(dry.channel_targets[0], 100.0f);
    EXPECT_EQ(dry.range_present, 0);
    EXPECT_EQ(dry.pair_ready, 0);

    const float floor = body.impl().roots.world_transform(body.impl().root_indexes[0]).position[2];
    body.impl().movement_state.response.water_height = floor + 2.0f;
    body.actor->set_pair_query([] { return std::pair<bool, std::uint8_t>{true, 7}; });
    const tovik::ActorAnimationSnapshot wet = body.impl().animation_input(0.5f);
    EXPECT_EQ(wet.range_present, 1);
    EXPECT_EQ(wet.range_value, -2.0f);
    EXPECT_EQ(wet.pair_ready, 1);
    EXPECT_EQ(wet.pair_latch, 7);

    body.impl().receiver_state.top_action = -1;
    EXPECT_EQ(error_of([&] { body.impl().animation_input(0.5f); }),
              "Solo actor: no priority action is active");
}

TEST(ActorAnimationTuningPass, TheNeutralValuesOfTheSnapshotReachTheModel) {
    ModelActor body;
    body.impl().receiver_state.tuning_value = 0.25f;
    body.impl().apply_animation_tuning(1.0f / 30.0f);
    ASSERT_FALSE(body.model.commands.empty());
    // The neutral producer sends channel 4 back to rest first.
    EXPECT_EQ(body.model.commands[0].index, 4u);
    EXPECT_EQ(body.model.commands[0].a, 0.0f);

    // The actor's tuning word is the approach step of the evaluation.
    body.impl().receiver_state.tuning_value = -1.0f;
    EXPECT_EQ(error_of([&] { body.impl().apply_animation_tuning(1.0f / 30.0f); }),
              "Actor approach step must be nonnegative");
}

TEST(ActorAnimationTuningPass, NeedsAModelAndItsTuning) {
    auto modelless = tovik::test::lone_actor();
    EXPECT_EQ(error_of([&] { modelless->impl().apply_animation_tuning(0.1f); }),
              "Solo actor: 0019dd80 needs an animation model and tuning");
    ModelActor body;
    body.impl().tuning.reset();
    EXPECT_EQ(error_of([&] { body.impl().apply_animation_tuning(0.1f); }),
              "Solo actor: 0019dd80 needs an animation model and tuning");
}

}  // namespace solo_actor_animation_input_test
