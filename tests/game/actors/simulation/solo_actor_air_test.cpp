#include <gtest/gtest.h>

#include "actor_fixtures.h"
#include "error_text.h"
#include "solo_actor_impl.h"

namespace solo_actor_air_test {

using tovik::SoloActorFrame;
using tovik::SoloActorSimulation;
using tovik::test::error_of;
using tovik::test::RecordingAnimation;
using tovik::test::RecordingController;

struct Player {
    RecordingAnimation animation;
    std::unique_ptr<SoloActorSimulation> actor = tovik::test::lone_actor(&animation);
    SoloActorFrame frame;
    Player() { actor->impl().current_frame = &frame; }
    SoloActorSimulation::Impl& impl() { return actor->impl(); }
};

TEST(ActorAirState, AStandingActorStepsAndANestedViewIsRefused) {
    Player p;
    p.impl().update_air_state(1.0f / 60.0f);
    EXPECT_FALSE(p.impl().physical_view);
    p.impl().physical_view = true;
    EXPECT_EQ(error_of([&] { p.impl().update_air_state(1.0f / 60.0f); }),
              "Solo actor: nested jump/hang physical views");
}

TEST(ActorAirState, HostMembersReachTheActor) {
    Player p;
    tovik::ActorHangPhysicalView view = p.impl().make_physical_view();
    const tovik::ActorAirStateHost host = p.impl().air_state_host(view);

    EXPECT_EQ(error_of([&] { host.object_code(0x400001, 3); }),
              "Solo actor: 0019f890's CAS code to an object no object action named");
    EXPECT_TRUE(p.frame.object_action_list.empty());
    p.impl().touched_objects.push_back(0x400001);
    host.object_code(0x400001, 3);
    EXPECT_EQ(p.frame.object_action_list, (std::vector<std::uint64_t>{0x400001, 3}));

    p.impl().pad_flag_word = 0;
    host.ladder_reaction(2);  // a mode request, applied by the player itself
    EXPECT_EQ(p.impl().pad_flag_word, 0x14u);
    host.action_ended(7);  // no controller: a controller message to itself
    EXPECT_EQ(p.frame.motion_events, (std::vector<std::uint32_t>{2, 7}));
    EXPECT_EQ(p.impl().message_queue.back().kind, 0u);
    EXPECT_EQ(p.impl().message_queue.back().code, 7u);

    const float before = p.actor->health().hit_points;
    host.apply_fall_damage(12, 30.0f);
    EXPECT_LT(p.actor->health().hit_points, before);
    EXPECT_FALSE(p.frame.damage_events.empty());

    tovik::ActorFallStateTrace trace;
    trace.fall_distance = 4.0f;
    trace.action_mask = 0x40;
    host.trace(trace);
    EXPECT_EQ(p.frame.fall_trace.present, 1);
    EXPECT_EQ(p.frame.fall_trace.word, 0x40u);
    EXPECT_EQ(p.frame.fall_trace.vectors[0][3], 4.0f);

    EXPECT_EQ(host.floor_height(),
              p.impl().roots.world_transform(p.impl().root_indexes[0]).position[2]);
}

// The air-state landing blends into the retained motion by the fall's air
// time: a short fall from a hang (air time 0) or a fall; the model's default
// duration is not asked for (this model has none).
TEST(ActorAirState, TheAirLandingBlendsByTheAirTime) {
    struct Case {
        float air_time;
        const char* blend;
    };
    for (const Case c : {Case{0.0f, "blendLandFromShortFallFromHang"}, Case{1.5f, "blendLand"}}) {
        SCOPED_TRACE(c.blend);
        Player p;
        p.animation.retained.has_node = true;
        p.animation.blend.has_node = true;
        p.impl().jump.air_time = c.air_time;
        tovik::ActorHangPhysicalView view = p.impl().make_physical_view();
        p.impl().air_state_host(view).land();
        EXPECT_EQ(p.frame.notes, (std::vector<std::string>{c.blend, ""}));
        EXPECT_EQ(p.frame.landing_bytes[3], 1);
        EXPECT_EQ(p.frame.landing_words[0], 1u);
        EXPECT_EQ(p.frame.landing_words[1], 1u);
    }
}

TEST(ActorAirState, AnNpcsEventsGoToItsController) {
    RecordingAnimation animation;
    RecordingController controller;
    auto npc = tovik::test::lone_actor(&animation, &controller);
    tovik::ActorHangPhysicalView view = npc->impl().make_physical_view();
    const tovik::ActorAirStateHost host = npc->impl().air_state_host(view);
    host.ladder_reaction(2);
    EXPECT_EQ(controller.calls.back(), "ai_event 2");
    EXPECT_EQ(npc->queued_messages(), 0u);
}

TEST(ActorAirState, TheDropFromAHangPlaysTheFallAndNotesIt) {
    Player p;
    p.impl().receiver_state.top_action = 31;  // a dead body only marks the fall
    p.impl().run_drop_hang();
    EXPECT_EQ(p.impl().receiver_state.action_mask >> 29 & 1u, 1u);
    EXPECT_EQ(p.frame.landing_bytes[2], 1);

    Player q;
    q.impl().receiver_state.top_action = 0;
    EXPECT_EQ(error_of([&] { q.impl().run_drop_hang(); }),
              "Actor fall: named root blendFall is unresolved (the original does not check)");
}

TEST(ActorAirState, ControllerMessagesTakeTheInstalledTarget) {
    Player p;
    p.impl().queue_controller_message(5);
    EXPECT_FALSE(p.impl().message_queue.back().target_check);
    int checks = 0;
    p.actor->set_controller_message_target([&] {
        SoloActorSimulation::ControllerMessageTarget target;
        target.target_check = [&] { return ++checks > 0; };
        return target;
    });
    p.impl().queue_controller_message(6);
    ASSERT_TRUE(p.impl().message_queue.back().target_check);
    EXPECT_TRUE(p.impl().message_queue.back().target_check());
    EXPECT_FALSE(p.impl().message_queue.back().script_handler);
    EXPECT_EQ(p.impl().message_queue.back().code, 6u);
}

TEST(ActorRolls, TheRollHostAndTheDelivery) {
    Player p;
    p.animation.retained.has_node = true;
    p.animation.retained.node = 12;
    const tovik::ActorRollHost host = p.impl().roll_host();
    EXPECT_EQ(error_of([&] { host.roll_motion(7); }), "Solo actor: roll class outside 1..6");
    EXPECT_EQ(host.roll_motion(0).node, 12u);  // class 0: the retained motion

    p.impl().receiver_state.top_action = -1;
    EXPECT_EQ(error_of([&] { p.impl().deliver_roll(); }),
              "Solo actor: no priority action is active");
    EXPECT_EQ(p.frame.delivered_actions, (std::vector<std::int32_t>{8}));
    p.impl().receiver_state.top_action = 0;
    // Standing still: class 6, whose motion the model lacks; the retained
    // motion is queued after it.
    p.impl().deliver_roll();
    EXPECT_EQ(p.frame.delivered_actions, (std::vector<std::int32_t>{8, 8}));
    EXPECT_EQ(p.frame.notes, (std::vector<std::string>{"retained"}));
    EXPECT_TRUE(p.frame.missing_motions.empty());
}

// A motion set without the roll's named root leaves the roll out: the press
// is delivered, the frame names the missing motion, and the level goes on.
TEST(ActorRolls, ARollTheMotionSetLacksIsLeftOutAndNamed) {
    Player p;
    p.animation.retained.has_node = true;
    p.animation.blend.has_node = true;
    p.animation.absent_roots = {"RollBack"};
    p.impl().receiver_state.top_action = 0;
    EXPECT_EQ(error_of([&] { p.impl().deliver_roll(); }), "");
    EXPECT_EQ(p.frame.delivered_actions, (std::vector<std::int32_t>{8}));
    EXPECT_EQ(p.frame.missing_motions, (std::vector<std::string>{"RollBack"}));
    EXPECT_EQ(p.frame.notes, (std::vector<std::string>{"retained"}));

    // With the root the roll plays and nothing is missing.
    Player q;
    q.animation.retained.has_node = true;
    q.animation.blend.has_node = true;
    q.impl().receiver_state.top_action = 0;
    q.impl().deliver_roll();
    EXPECT_TRUE(q.frame.missing_motions.empty());
    EXPECT_EQ(q.frame.notes, (std::vector<std::string>{"RollBack", "retained"}));
}

// An actor in its weapon stance (bit 4 of the current action word, which a
// held firearm gives) rolls from the floor; only while its body's landing
// latch is set is the roll refused, and the player's button view carries
// that same byte, so a use box is let go of exactly when a roll may start.
TEST(ActorRolls, TheWeaponStanceRollsFromTheFloorAndWaitsForTheLanding) {
    struct Case {
        std::uint32_t action_word;
        std::uint8_t standing;
        std::uint8_t landing;
        bool rolls;
    };
    for (const Case& c : {Case{0x90, 1, 0, true}, Case{0x90, 1, 1, false}, Case{0x80, 1, 1, true},
                          Case{0x90, 0, 0, true}}) {
        Player p;
        p.animation.retained.has_node = true;
        p.animation.blend.has_node = true;
        p.impl().receiver_state.top_action = 0;
        p.impl().action_words[1] = c.action_word;
        p.impl().movement_state.response.standing = c.standing;
        p.impl().movement_state.response.landing = c.landing;
        const std::string label = "action word " + std::to_string(c.action_word) + ", standing " +
                                  std::to_string(c.standing) + ", landing " + std::to_string(c.landing);
        EXPECT_EQ(p.impl().player_button_host(nullptr).view().latch_flag, c.landing) << label;
        p.impl().deliver_roll();
        const std::vector<std::string> rolled{"RollBack", "retained"};
        EXPECT_EQ(p.frame.notes, c.rolls ? rolled : std::vector<std::string>{}) << label;
    }
}

}  // namespace solo_actor_air_test
