#include <gtest/gtest.h>

#include "actor_animation_records.h"
#include "actor_fixtures.h"
#include "error_text.h"
#include "solo_actor_impl.h"

namespace solo_actor_logic_test {

using tovik::SoloActorFrame;
using tovik::SoloActorFrameInput;
using tovik::SoloActorSimulation;
using tovik::test::error_of;
using tovik::test::lone_actor;
using tovik::test::RecordingAnimation;
using tovik::test::RecordingController;

// An actor with a model and an open frame record; an AI controller when asked.
struct Actor {
    RecordingAnimation animation;
    RecordingController controller;
    std::unique_ptr<SoloActorSimulation> actor;
    SoloActorFrame frame;
    explicit Actor(bool ai = false, bool model = true) {
        actor = lone_actor(model ? &animation : nullptr, ai ? &controller : nullptr);
        impl().current_frame = &frame;
        impl().receiver_state.top_action = 0;
        animation.retained.has_node = true;
        if (model) {
            // A tuning whose durations are all set, as a loaded level's are.
            tovik::ActorAnimationTuning& tuning = *impl().tuning;
            tuning.duration = 2.0f;
            for (std::size_t i = 0; i < tuning.timings.size(); ++i)
                tuning.timings[i] = 0.01f * static_cast<float>(i + 1);
        }
    }
    SoloActorSimulation::Impl& impl() { return actor->impl(); }
};

SoloActorFrameInput pad_input() {
    SoloActorFrameInput input;
    input.has_pad = 1;
    return input;
}

TEST(ActorLogic, AMarkedFrameOnlyMarksTheRecordEvenWithoutAModel) {
    Actor a(false, false);
    a.impl().frame_mark_byte = 1;
    a.impl().action_words = {1, 2, 3};
    a.impl().logic(pad_input());
    EXPECT_EQ(a.frame.marked, 1);
    EXPECT_EQ(a.impl().action_words, (std::array<std::uint32_t, 3>{1, 2, 3}));
}

TEST(ActorLogic, WithoutAModelOnlyABareBodyPasses) {
    Actor bare(false, false);
    bare.impl().action_words = {1, 2, 3};
    bare.impl().logic({});
    EXPECT_EQ(bare.impl().action_words, (std::array<std::uint32_t, 3>{1, 2, 3}));
    EXPECT_EQ(error_of([&] { bare.impl().logic(pad_input()); }),
              "Pad control needs an animation model");
    Actor ai(true, false);
    EXPECT_EQ(error_of([&] { ai.impl().logic({}); }),
              "Solo actor: an AI controller needs an animation model");

    Actor modelled;
    SoloActorFrameInput rooted;
    rooted.has_root_frame = 1;
    EXPECT_EQ(error_of([&] { modelled.impl().logic(rooted); }),
              "Root frames are only used without an animation model");
}

TEST(ActorLogic, AStepShiftsTheWordsAndRunsTheHooksInOrderWithTheActorsStep) {
    Actor a;
    SoloActorSimulation::Impl& s = a.impl();
    s.step = 0.25f;
    s.action_words = {1, 2, 3};
    s.held_item_words = {4, 5, 6};
    std::vector<std::string> order;
    const auto hook = [&](const char* name) {
        return [&order, name](float elapsed) {
            EXPECT_EQ(elapsed, 0.25f);
            order.emplace_back(name);
        };
    };
    s.receivers.early_frame_hook = hook("1");
    s.receivers.frame_hook_2 = hook("2");
    s.receivers.burning.frame_hook_3 = hook("3");
    s.receivers.frame_hook_4 = hook("4");
    s.receivers.frame_end_hook = hook("end");
    s.logic({});
    EXPECT_EQ(order, (std::vector<std::string>{"1", "2", "3", "4", "end"}));
    // Previous takes current; current takes next as the animation's patches
    // left it, and next keeps that value.
    EXPECT_EQ(s.action_words[0], 2u);
    EXPECT_EQ(s.action_words[1], s.action_words[2]);
    EXPECT_NE(s.action_words[1], 2u);
    EXPECT_EQ(s.held_item_words, (std::array<std::uint32_t, 3>{5, 6, 0}));
    // The animation step handed the model its channel commands.
    EXPECT_FALSE(a.animation.calls.empty());
}

TEST(ActorLogic, WithoutAFrameEndHookASupportedActorAsksForTheBodyPickup) {
    struct Case {
        const char* name;
        std::uint8_t standing;
        bool notice;
        bool answer;
        std::vector<std::string> expected;
    };
    for (const Case& c : {Case{"standing", 1, true, true, {"test", "notice"}},
                          Case{"refused", 1, true, false, {"test"}},
                          Case{"no notice", 1, false, true, {"test"}},
                          Case{"in the air", 0, true, true, {}}}) {
        SCOPED_TRACE(c.name);
        Actor a;
        std::vector<std::string> calls;
        tovik::ActorCombatHostCallbacks callbacks;
        callbacks.body_pickup_test = [&](std::uint64_t key) {
            EXPECT_EQ(key, a.actor->handle());
            calls.emplace_back("test");
            return c.answer;
        };
        if (c.notice)
            callbacks.body_pickup_notice = [&](std::uint64_t) { calls.emplace_back("notice"); };
        a.impl().combat_host = &callbacks;
        // The update's own steps leave the support byte as the test set it.
        a.impl().receivers.frame_hook_4 = [&](float) {
            a.impl().movement_state.response.standing = c.standing;
        };
        a.impl().logic({});
        EXPECT_EQ(calls, c.expected);
        a.impl().combat_host = nullptr;
    }
}

TEST(ActorLogic, AnAiActorIsDrivenByItsControllerAndRefusesPadInput) {
    Actor a(true);
    a.controller.view = {1, 0, 0};  // a player drives it: no navigation step
    a.impl().logic({});
    EXPECT_NE(std::find(a.controller.calls.begin(), a.controller.calls.end(), "think"),
              a.controller.calls.end());
    EXPECT_EQ(error_of([&] { a.impl().logic(pad_input()); }),
              "Solo actor: pad input for an actor with an AI controller");

    // An AI-navigated actor asks for the navigation step, not built yet.
    Actor navigated(true);
    EXPECT_EQ(error_of([&] { navigated.impl().logic({}); }),
              "Solo actor: the navigation step (navigation_body with the navigation driver, actor "
              "navigation) is not built");
}

TEST(ActorLogic, ThePadFrameNamesWhatItWaitsFor) {
    Actor a;
    EXPECT_EQ(error_of([&] { a.impl().logic(pad_input()); }),
              "Solo actor: the pad frame (the pad moves and the quick-turn detector of player pad "
              "control) is not built");
}

TEST(ActorAnimationHost, EventsArePatchesAreWrittenBackAndReadAgain) {
    Actor a;
    SoloActorSimulation::Impl& s = a.impl();
    tovik::ActorAnimationStepHost host;
    host = s.animation_step_host(&host);
    EXPECT_EQ(host.event_target(), 0u);

    tovik::ActorAnimationPatch patch;
    patch.set_a = 0x10;
    patch.set_b = 0x4;
    patch.accumulation = 0.5f;
    patch.approach_step = 0.125f;
    patch.motion = tovik::Float4{1.0f, 0.0f, 0.0f, 0.0f};
    patch.smoothed_motion = tovik::Float4{0.0f, 2.0f, 0.0f, 0.0f};
    patch.side = 1;
    patch.set_bit0 = true;
    host.apply_patch(patch);
    EXPECT_EQ(s.action_words[2], 0x10u);
    EXPECT_EQ(s.receiver_state.motion_flags & 0x4u, 0x4u);
    EXPECT_EQ(s.movement_word & 1, 1);
    const tovik::ActorAnimationSnapshot next = host.snapshot();
    EXPECT_EQ(next.accumulation, 0.5f);
    EXPECT_EQ(next.approach_step, 0.125f);
    EXPECT_EQ(next.motion_x, 1.0f);
    EXPECT_EQ(next.smoothed_motion[1], 2.0f);
    EXPECT_EQ(next.side, 1);

    // A notification counts and becomes a mode request; a timed event is kept whole.
    host.emit_event(tovik::ActorAnimationEvent{0, 0, 3, 0.0f, 0, 0});
    host.emit_event(tovik::ActorAnimationEvent{1, 7, 3, 1.5f, 9, 0});
    EXPECT_EQ(a.frame.animation_event_counts, (std::array<std::uint32_t, 2>{1, 1}));
    EXPECT_EQ(a.frame.motion_events, std::vector<std::uint32_t>{3});
    ASSERT_EQ(a.frame.animation_events.size(), 1u);
    EXPECT_EQ(a.frame.animation_events[0][0], 1);
    EXPECT_EQ(a.frame.animation_events[0][8], 7);
    EXPECT_EQ(a.frame.animation_events[0][24], 9);

    EXPECT_EQ(error_of([&] { host.continue_paired(); }),
              "Solo actor: the linked body's channel (apply_linked_channel, 0019d950) is not "
              "hosted");
}

TEST(ActorAnimationHost, TheLaddersAnimationValuesGoThroughTheFramesHost) {
    Actor a;
    SoloActorSimulation::Impl& s = a.impl();
    std::vector<std::string> calls;
    tovik::ActorAnimationStepHost host;
    host.snapshot = [&] {
        calls.emplace_back("snapshot");
        tovik::ActorAnimationSnapshot snapshot;
        snapshot.elapsed = 0.5f;
        return snapshot;
    };
    std::optional<tovik::ActorAnimationPatch> applied;
    host.apply_patch = [&](const tovik::ActorAnimationPatch& patch) {
        calls.emplace_back("apply_patch");
        applied = patch;
    };
    s.ladder_body_host(&host).prepare();
    EXPECT_EQ(calls, (std::vector<std::string>{"snapshot", "apply_patch"}));
    ASSERT_TRUE(applied.has_value());
    EXPECT_FALSE(applied->commands.empty());
    EXPECT_TRUE(applied->motion.has_value());

    EXPECT_EQ(error_of([&] { s.ladder_body_host(nullptr).prepare(); }),
              "Solo actor: the ladder's animation values need the frame's animation host");
}

}  // namespace solo_actor_logic_test
