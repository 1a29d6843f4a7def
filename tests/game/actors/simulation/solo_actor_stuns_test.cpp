/*
 * Checks how a lone actor takes stuns, fire and revival when the animation model and the burning
 * callbacks it depends on are present or absent. Model calls refuse with an error when there is no
 * model. The respawn timer and the revive both put a fire out through the extinguish callback, and
 * a burning actor without one makes them fail before the state checked here changes. Tests that
 * read counters or notices first make their own frame current.
 */
#include <gtest/gtest.h>

#include <string>

#include "actor_fixtures.h"
#include "error_text.h"
#include "solo_actor_impl.h"

namespace solo_actor_stuns_test {

using tovik::SoloActorFrame;
using tovik::SoloActorSimulation;
using tovik::test::error_of;
using tovik::test::lone_actor;
using tovik::test::RecordingAnimation;
using tovik::test::RecordingController;

TEST(ActorTakedowns, DeathMotionsAreLookedUpByTheirCutName) {
    RecordingAnimation animation;
    animation.motion_indexes["abc"] = 7;
    // Names are cut to 47 characters before the lookup, so the 60 characters passed below find
    // this entry.
    animation.motion_indexes[std::string(47, 'x')] = 9;
    auto actor = lone_actor(&animation);
    const std::string long_name(60, 'x');
    actor->set_death_motion(long_name.data(), long_name.size(), 11);
    // Seven bytes are passed but the name ends at the embedded zero, so "abc" is what the model is
    // asked for.
    actor->set_death_motion("abc\0def", 7, 0);
    actor->set_death_motion("unknown", 7, 1);
    EXPECT_EQ(animation.names_asked,
              (std::vector<std::string>{std::string(47, 'x'), "abc", "unknown"}));
    EXPECT_EQ(actor->impl().death_motions[11], 9);
    EXPECT_EQ(actor->impl().death_motions[0], 7);
    // An unknown name raises no error; its slot reads 0.
    EXPECT_EQ(actor->impl().death_motions[1], 0);
    // Codes 0 to 11 have a slot. 12 is the first one past the end and is refused instead of being
    // written.
    EXPECT_EQ(error_of([&] { actor->set_death_motion("abc", 3, 12); }),
              "Solo actor: 0018c9d0 with death code 12 writes past +34e4[11]");
}

TEST(ActorTakedowns, ModelCallsNeedAModel) {
    auto actor = lone_actor();
    // The four calls below share this one message, so a caller cannot tell from the text which of
    // them failed.
    const std::string message = "Solo actor: the takedown's model calls need an animation model";
    EXPECT_EQ(error_of([&] { actor->receive_stunned_action(1); }), message);
    EXPECT_EQ(error_of([&] { actor->retained_motion(); }), message);
    EXPECT_EQ(error_of([&] { actor->motion_by_name("tased_loop"); }), message);
    EXPECT_EQ(error_of([&] { actor->set_death_motion("a", 1, 0); }), message);
}

TEST(ActorTakedowns, AStunPlaysTheLoopAndItsEndTheRetainedMotion) {
    RecordingAnimation animation;
    // The stun's end goes back to the retained motion, which needs a node to resolve; its start
    // needs "tased_loop" to be known to the model.
    animation.retained.has_node = true;
    animation.motion_indexes["tased_loop"] = 3;
    auto actor = lone_actor(&animation);
    const tovik::ActorStunnedActionResult started = actor->receive_stunned_action(1);
    EXPECT_EQ(started.started, 1);
    const tovik::ActorStunnedActionResult ended = actor->receive_stunned_action(0);
    EXPECT_EQ(ended.ended, 1);
    // One play belongs to the start and one to the end. Counting them by name leaves room for
    // other calls in the record.
    EXPECT_EQ(std::count(animation.calls.begin(), animation.calls.end(), "play"), 2);
}

TEST(ActorBurning, IgniteAndExtinguishGoThroughTheThrowsCallbacks) {
    auto actor = lone_actor();
    EXPECT_EQ(error_of([&] { actor->ignite(); }),
              "unhosted(0x00186360): Solo actor: the ignition (SetOnFire 0014b350) is not hosted");
    SoloActorFrame frame;
    actor->impl().current_frame = &frame;
    actor->impl().extinguish();  // not burning: only counted
    EXPECT_EQ(frame.respawn_word, 1u);
    // From here on extinguishing has real work to do, so the missing callback becomes an error
    // where the call above passed.
    actor->set_burning(1);
    EXPECT_EQ(error_of([&] { actor->impl().extinguish(); }),
              "Solo actor: extinguishing a burning actor (00186360) is not hosted");
    int ignited = 0;
    int put_out = 0;
    tovik::SoloActorBurningCallbacks callbacks;
    callbacks.ignite = [&] { ++ignited; };
    callbacks.extinguish = [&] { ++put_out; };
    actor->set_burning_callbacks(callbacks);
    actor->ignite();
    actor->impl().extinguish();
    EXPECT_EQ(ignited, 1);
    EXPECT_EQ(put_out, 1);
    // The count went to 1 for the call while not burning, stayed there for the one that threw, and
    // reached 2 with the callback: a failed extinguish is not counted.
    EXPECT_EQ(frame.respawn_word, 2u);
}

TEST(ActorBurning, TheRespawnTimerPutsTheFireOutThroughExtinguish) {
    // At level-end state 15 the timer's first firing shows the respawn and
    // puts the fire out; a burning actor needs the throws' callback for that.
    struct Case {
        const char* name;
        bool burning;
        bool callback;
        int put_out;
        std::string error;
    };
    const Case cases[] = {
        {"not burning", false, false, 0, ""},
        {"burning", true, true, 1, ""},
        {"burning without callback", true, false, 0,
         "Solo actor: extinguishing a burning actor (00186360) is not hosted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto actor = lone_actor();
        SoloActorSimulation::Impl& s = actor->impl();
        SoloActorFrame frame;
        s.current_frame = &frame;
        s.level_end_state.state = 15;
        // The timer has to be armed here, since the respawn step below acts on its firing.
        s.respawn_timer.start(1.0f, 0);
        actor->set_burning(c.burning ? 1 : 0);
        int put_out = 0;
        if (c.callback) {
            tovik::SoloActorBurningCallbacks callbacks;
            callbacks.extinguish = [&] { ++put_out; };
            actor->set_burning_callbacks(callbacks);
        }
        EXPECT_EQ(error_of([&] { s.respawn_step(); }), c.error);
        EXPECT_EQ(put_out, c.put_out);
        // An actor that is not burning still counts one extinguish. On the error both values stay
        // 0, so the respawn does not show while the fire could not be put out.
        EXPECT_EQ(frame.respawn_word, c.error.empty() ? 1u : 0u);
        EXPECT_EQ(frame.timed_state_bytes[1], c.error.empty() ? 1 : 0);
    }
}

TEST(ActorRevive, ABurningActorWithoutAnExtinguishFailsBeforeAnyChange) {
    RecordingAnimation animation;
    animation.retained.has_node = true;
    animation.duration = 0.5f;
    auto actor = lone_actor(&animation);
    actor->set_killed(1);
    actor->set_burning(1);
    SoloActorFrame frame;
    actor->impl().current_frame = &frame;
    // Drops the calls made while setting up, so that an empty list below proves the revive made
    // none.
    animation.calls.clear();
    EXPECT_EQ(error_of([&] { actor->impl().revive(); }),
              "Solo actor: extinguishing a burning actor (00186360) is not hosted");
    // Still knocked out from set_killed(1), with no note and no model call: the missing callback
    // is found before the revive begins its work.
    EXPECT_EQ(actor->health().knocked_out, 1);
    EXPECT_TRUE(frame.note_codes.empty());
    EXPECT_TRUE(animation.calls.empty());

    auto bare = lone_actor();
    EXPECT_EQ(error_of([&] { bare->impl().revive(); }),
              "Solo actor: the revive needs an animation model");
    // The retained motion resolves here but duration is left as built, which the revive does not
    // accept.
    RecordingAnimation no_duration;
    no_duration.retained.has_node = true;
    auto timeless = lone_actor(&no_duration);
    EXPECT_EQ(error_of([&] { timeless->impl().revive(); }),
              "Solo actor: the revive needs the model's default duration (0018a410)");
    // This model lacks both the node and a duration, and the error names the retained motion, so
    // that is checked ahead of the duration.
    RecordingAnimation unresolved;
    auto lost = lone_actor(&unresolved);
    EXPECT_EQ(error_of([&] { lost->impl().revive(); }),
              "Solo actor: the revive's retained motion (+326c) does not resolve");
}

TEST(ActorRevive, AnNpcComesBackWithoutTheProtection) {
    RecordingAnimation animation;
    animation.retained.has_node = true;
    animation.duration = 0.5f;
    RecordingController controller;
    // Passing a controller makes lone_actor build an NPC; without one it builds a player, as the
    // next test uses.
    auto npc = lone_actor(&animation, &controller);
    npc->set_killed(1);
    npc->set_burning(1);
    int put_out = 0;
    tovik::SoloActorBurningCallbacks callbacks;
    callbacks.extinguish = [&] { ++put_out; };
    npc->set_burning_callbacks(callbacks);
    // This test makes no frame current, and the revive still runs to its end.
    npc->impl().revive();
    EXPECT_EQ(npc->life_state(), 0);
    // An NPC comes back vulnerable and with the respawn timer not armed.
    EXPECT_EQ(npc->health().invulnerable, 0);
    EXPECT_EQ(npc->impl().respawn_timer.armed, 0);
    EXPECT_EQ(put_out, 1);
    EXPECT_EQ(npc->health().no_ignition, 1);  // only the callback puts the fire out
}

TEST(ActorRevive, ARespawnNoticeRevivesADeadPlayerAndAnNpc) {
    struct Case {
        const char* name;
        bool npc;
        bool dead;  // action 31 runs
        bool revived;
    };
    // A player is revived by the notice if action 31 is already running, while the NPC is revived
    // without it.
    const Case cases[] = {{"living player", false, false, false},
                          {"dead player", false, true, true},
                          {"living npc", true, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingAnimation animation;
        animation.retained.has_node = true;
        animation.duration = 0.5f;
        RecordingController controller;
        auto actor = lone_actor(&animation, c.npc ? &controller : nullptr);
        SoloActorFrame frame;
        actor->impl().current_frame = &frame;
        // Health starts at 0 in the three cases, so 100 afterwards can only come from the revive.
        actor->set_health(0.0f);
        if (c.dead) actor->impl().receiver_state.set_action_priority(31, true);
        actor->impl().deliver_respawn_notice(9);
        // The stamp and the notice byte are written even for the living player, whom the notice
        // does not revive.
        EXPECT_EQ(actor->respawn_stamp(), 9u);
        EXPECT_EQ(frame.notice_bytes[3], 1);
        EXPECT_EQ(actor->health().hit_points == 100.0f, c.revived);
        // The dead state ran either way: action 31 is raised by it or
        // cleared again by the revive.
        EXPECT_EQ(actor->impl().receiver_state.action_mask >> 31 & 1u, c.revived ? 0u : 1u);
    }
}

}  // namespace solo_actor_stuns_test
