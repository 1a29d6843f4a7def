#include <gtest/gtest.h>

#include "actor_animation_records.h"
#include "actor_fixtures.h"
#include "error_text.h"
#include "solo_actor_impl.h"

#include <array>
#include <tuple>
#include <vector>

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

// The mode word the last step left is the snapshot's mode word, the one
// before it the previous one (a rise of bit 4 is the weapon stance's start,
// a fall its end); the word this step is building is neither.
TEST(ActorAnimationInput, TheSnapshotsModeWordsAreTheLastStepsAndTheOneBefore) {
    ModelActor body;
    const struct {
        const char* what;
        std::array<std::uint32_t, 3> words;
    } cases[] = {{"bit 4 rose", {0x00u, 0x10u, 0x13u}}, {"bit 4 fell", {0x10u, 0x00u, 0x11u}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        body.impl().action_words = c.words;
        const tovik::ActorAnimationSnapshot s = body.impl().animation_input(0.5f);
        EXPECT_EQ(s.mode_flags, c.words[1]);
        EXPECT_EQ(s.previous_mode_flags, c.words[0]);
        EXPECT_EQ(s.extra_flags, c.words[2]);
    }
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

// A paired action's frame (the animation step's paired continuation): the
// carrier's carry pose reaches its own model and the held body's, each
// actor's tuning runs, and a pair with no body held runs the actor's own
// tuning alone. Another console's state can put a figure in a paired
// action it holds no body in; that frame goes on like any other.
struct HeldPair {
    ModelActor carrier;
    ModelActor body;
    HeldPair() {
        carrier.impl().handle = 0x100001;
        body.impl().handle = 0x100002;
        carrier.impl().world_resolver = [this](std::uint64_t key) {
            return key == body.impl().handle ? body.actor.get() : nullptr;
        };
        carrier.impl().has_relation = 1;
        carrier.impl().relation_holder = body.impl().handle;
        carrier.impl().receiver_state.event_flags = 0x8;
        body.impl().node_weights.assign(21, 0.0f);
        body.impl().node_weights[14] = 0.25f;
    }
};

// The model's commands as (kind, channel, target) rows, to compare runs.
std::vector<std::tuple<std::int32_t, std::uint64_t, float>> rows_of(
    const RecordingAnimation& model) {
    std::vector<std::tuple<std::int32_t, std::uint64_t, float>> rows;
    for (const tovik::AnimationChannelCommand& c : model.commands)
        rows.emplace_back(c.kind, c.index, c.a);
    return rows;
}

TEST(ActorLinkedChannel, ThePairedFrameGivesTheHeldBodyTheCarriersPoseAndLean) {
    struct Case {
        const char* name;
        float speed, forward, turn;
        std::uint32_t flags;
        float pose, lean;
        std::uint8_t settled;
    } cases[] = {
        {"walking forward", 1.0f, 0.5f, 0.0f, 0x8, 1.0f, 0.5f, 0},
        {"walking back", 1.0f, -0.5f, 0.0f, 0x8, 2.0f, 0.5f, 0},
        {"standing, turning", 0.0f, 0.0f, 1.0f, 0x8, 0.0f, 0.5f - 0.22207667f, 1},
        {"standing, the lean held", 0.0f, 0.0f, 1.0f, 0xA, 0.0f, 0.5f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeldPair pair;
        pair.carrier.impl().control_fields.speed = c.speed;
        pair.carrier.impl().control_fields.vector[1] = c.forward;
        pair.carrier.impl().control_fields.turn = c.turn;
        pair.carrier.impl().receiver_state.event_flags = c.flags;
        pair.body.impl().body_flag = 0;
        tovik::SoloActorFrame frame;
        pair.carrier.impl().current_frame = &frame;
        tovik::ActorAnimationStepHost host;
        host = pair.carrier.impl().animation_step_host(&host);
        host.continue_paired();
        EXPECT_EQ(frame.linked_body_ran, 1);
        for (const RecordingAnimation* model : {&pair.carrier.model, &pair.body.model}) {
            // The pose, then the lean eased in with the lean's shape over the
            // held body's weight of its lean node, then the actor's tuning.
            ASSERT_GT(model->commands.size(), 2u);
            const tovik::AnimationChannelCommand& pose = model->commands[0];
            EXPECT_EQ(pose.kind, 0);
            EXPECT_EQ(pose.index, 4u);
            EXPECT_EQ(pose.a, c.pose);
            const tovik::AnimationChannelCommand& lean = model->commands[1];
            EXPECT_EQ(lean.kind, 2);
            EXPECT_EQ(lean.index, 14u);
            EXPECT_FLOAT_EQ(lean.a, c.lean);
            EXPECT_EQ(lean.b, 0.25f);
            EXPECT_EQ(lean.c, 6.5f);
        }
        EXPECT_EQ(pair.carrier.impl().body_flag & 1u, c.settled);
        EXPECT_EQ(pair.body.impl().body_flag & 1u, c.settled);
    }
}

TEST(ActorLinkedChannel, APairedFrameWithNoBodyHeldRunsTheActorsOwnTuningAlone) {
    struct Case {
        const char* name;
        std::uint8_t related;
        std::uint32_t flags;
    } cases[] = {
        {"no relation", 0, 0x8},
        {"not carrying", 1, 0x0},
        {"the body gone", 2, 0x8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeldPair pair;
        pair.carrier.impl().has_relation = c.related != 0 ? 1 : 0;
        if (c.related == 2) pair.carrier.impl().relation_holder = 0x7777;
        pair.carrier.impl().receiver_state.event_flags = c.flags;
        pair.carrier.impl().body_flag = 3;
        tovik::SoloActorFrame frame;
        pair.carrier.impl().current_frame = &frame;
        tovik::ActorAnimationStepHost host;
        host = pair.carrier.impl().animation_step_host(&host);
        host.continue_paired();
        EXPECT_EQ(frame.linked_body_ran, 1);
        EXPECT_EQ(pair.carrier.impl().body_flag, 2);
        // Exactly what the actor's tuning alone gives.
        ModelActor alone;
        alone.impl().apply_animation_tuning(pair.carrier.impl().step);
        EXPECT_EQ(rows_of(pair.carrier.model), rows_of(alone.model));
        EXPECT_TRUE(pair.body.model.commands.empty());
    }
}

TEST(ActorLinkedChannel, AHeldBodyWithoutAModelIsRefused) {
    HeldPair pair;
    auto modelless = tovik::test::lone_actor();
    pair.carrier.impl().world_resolver = [&](std::uint64_t) { return modelless.get(); };
    pair.carrier.impl().relation_holder = modelless->impl().handle;
    EXPECT_EQ(error_of([&] { pair.carrier.impl().apply_linked_channel(1.0f / 30.0f); }),
              "Solo actor: 0019d950 needs the linked body's animation model");
}

}  // namespace solo_actor_animation_input_test
