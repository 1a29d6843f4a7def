/*
 * Drives a player through the jump to grab, the ledge catch, the landing and the landing of a
 * teleport, and checks what each leaves behind. A Hanger builds a one-player world and points the
 * actor at its own frame, so notes, sounds and landing bytes can be read right after a call.
 * Sounds and timer requests go to recording lists. The tests call the actor's Impl without
 * stepping the world, after putting flags and action bits in place by hand.
 */
#include <gtest/gtest.h>

#include "actor_fixtures.h"
#include "error_text.h"
#include "solo_actor_impl.h"

namespace solo_actor_hanging_test {

using tovik::ActorAnimationSoundRequest;
using tovik::ActorWorld;
using tovik::SoloActorFrame;
using tovik::SoloActorSimulation;
using tovik::test::error_of;
using tovik::test::RecordingAnimation;

// The player of a world, with a model whose motions resolve, its sounds and
// timers recorded.
struct Hanger {
    ActorWorld world = tovik::test::empty_world();
    RecordingAnimation model;
    SoloActorFrame frame;
    std::vector<std::pair<std::string, std::uint32_t>> heard;
    std::vector<std::int32_t> delays;
    // The actor is given pointers to model and frame, and both callbacks capture this, so a Hanger
    // has to stay where it was built. Emptying the frame with frame = {} keeps its address.
    Hanger() {
        model.retained.has_node = true;
        model.duration = 0.25f;
        world.add_player(tovik::test::npc_config(), &model, tovik::ActorAnimationTuning{}, {},
                         true);
        // Drops whatever was recorded while the player was added, so a test counts its own plays
        // alone.
        model.calls.clear();
        impl().current_frame = &frame;
        impl().receiver_state.top_action = 0;
        actor().set_sound_receiver([this](const ActorAnimationSoundRequest& request, bool) {
            heard.emplace_back(reinterpret_cast<const char*>(request.record.data()), request.word);
        });
        // The callback is dropped: a delayed step never runs here, and just its delay is kept.
        actor().set_timer_host([this](std::int32_t delay, std::function<void()>) {
            delays.push_back(delay);
        });
    }
    SoloActorSimulation& actor() { return world.actor(0); }
    SoloActorSimulation::Impl& impl() { return actor().impl(); }
};

TEST(ActorHanging, AJumpToGrabThenALedgeCatchSchedulesItsShimmyFromTheWorldsRandomState) {
    Hanger h;
    tovik::RootParentTransform grab;
    grab.position = {0.0f, 1.0f, 9.0f, 1.0f};
    h.impl().hang_action(grab);
    EXPECT_EQ(h.frame.notes, (std::vector<std::string>{
                                 "jump_straight_up_for_grab_8_to_10_feet_longer",
                                 "jump_idle_in_air"}));
    EXPECT_EQ(h.impl().jump.kind, 2);
    EXPECT_EQ(h.impl().jump.position, grab.position);
    // Clears what the jump recorded; its notes and plays would otherwise stand ahead of the
    // catch's in the exact lists compared below.
    h.frame = {};
    h.model.calls.clear();

    // The actor has to draw from the world's random state, not from its private one. The value is
    // copied first because the catch must advance it; the delay is checked as a range, 20 to 40,
    // since it depends on the draw.
    ASSERT_NE(h.impl().random_state, &h.impl().own_random_state);
    const std::uint64_t before = *h.impl().random_state;
    tovik::ActorHangPhysicalView view = h.impl().make_physical_view();
    h.impl().ledge_catch(view);

    EXPECT_NE(*h.impl().random_state, before);
    ASSERT_EQ(h.delays.size(), 1u);
    EXPECT_GE(h.delays[0], 20);
    EXPECT_LE(h.delays[0], 40);
    EXPECT_EQ(h.heard, (std::vector<std::pair<std::string, std::uint32_t>>{{"M_SHIMMY_ON", 1}}));
    EXPECT_EQ(h.frame.notes, (std::vector<std::string>{"DATA_ID_JumpGrabLedge", "sliderHang"}));
    EXPECT_EQ(h.frame.sound_requests, std::vector<std::string>{"M_SHIMMY_ON"});
    EXPECT_EQ(h.frame.landing_bytes[1], 1);
    EXPECT_EQ(h.frame.ledge_word, 1u);
    // The shift binds tighter than the mask, so this tests bit 7 (0x80) alone.
    EXPECT_EQ(h.impl().receiver_state.action_mask >> 7 & 1u, 1u);
    EXPECT_EQ(h.model.calls, (std::vector<std::string>{"play", "play"}));

    // A caught actor catches nothing more.
    h.frame = {};
    h.impl().ledge_catch(view);
    EXPECT_TRUE(h.frame.notes.empty());
    EXPECT_EQ(h.frame.landing_bytes[1], 0);
}

TEST(ActorHanging, TheOwnViewCatchWritesBackAndRefusesNesting) {
    Hanger h;
    // The limit starts at 3.0 so that the 1.74 read from the actor afterwards shows that the view
    // was written back.
    h.impl().movement_state.body_radius_limit = 3.0f;
    h.impl().receiver_state.set_action_priority(5, true);
    h.impl().ledge_catch_in_own_view();
    EXPECT_FALSE(h.impl().physical_view);
    // Leaving action 5 resets the body radius limit through the view.
    EXPECT_EQ(h.impl().movement_state.body_radius_limit, 1.74f);
    EXPECT_EQ(h.impl().movement_state.response.keep_contacts, 0);

    Hanger nested;
    // Setting the flag by hand stands for a view that is already open; the refusal comes before a
    // note is written.
    nested.impl().physical_view = true;
    EXPECT_EQ(error_of([&] { nested.impl().ledge_catch_in_own_view(); }),
              "Solo actor: nested jump/hang physical views");
    EXPECT_TRUE(nested.frame.notes.empty());
}

TEST(ActorHanging, OnlyTheShimmySoundIsKnown) {
    Hanger h;
    tovik::LedgeCatchResult result;
    result.sounds = {"M_SHIMMY_MOVE"};
    // The name is refused before a sound is sent or a timer asked for, so both lists stay empty.
    EXPECT_EQ(error_of([&] { h.impl().report_ledge_catch(result); }),
              "Solo actor: an unknown ledge-catch sound M_SHIMMY_MOVE");
    EXPECT_TRUE(h.heard.empty());
    EXPECT_TRUE(h.delays.empty());
}

TEST(ActorHanging, ALandingResumesTheBodyAndCountsItsFootfalls) {
    Hanger h;
    // Both flags start at the opposite of what a landing on the ground leaves (1 and 0), so the
    // checks below can tell that land() wrote them.
    h.impl().movement_state.reset_requested = 0;
    h.impl().movement_state.response.keep_contacts = 1;
    h.impl().land();
    EXPECT_EQ(h.frame.landing_bytes[3], 1);
    EXPECT_EQ(h.frame.notes, std::vector<std::string>{""});  // the retained motion
    EXPECT_EQ(h.frame.landing_words[0], 1u);
    EXPECT_EQ(h.frame.landing_words[1], 1u);
    EXPECT_EQ(h.impl().movement_state.reset_requested, 1);
    EXPECT_EQ(h.impl().movement_state.response.keep_contacts, 0);
    EXPECT_EQ(h.delays.size(), 1u);  // the delayed footfall
    EXPECT_GE(h.delays[0], 70);

    // Without a default duration the landing cannot be timed.
    Hanger untimed;
    untimed.model.duration.reset();
    EXPECT_EQ(error_of([&] { untimed.impl().land(); }),
              "Actor landing 001a0b30(actor, 0) needs the model's default duration (0018a410)");

    // A dead actor does not land.
    Hanger dead;
    dead.actor().set_killed(1);
    dead.impl().land();
    EXPECT_EQ(dead.frame.landing_bytes[3], 0);
    EXPECT_TRUE(dead.model.calls.empty());
}

// A landing while the body is still in the air (the NPC AI lands an NPC
// below its path while it falls) plays its motion but leaves the fall alone:
// no restart from the floor root, which would stop the body and take the
// root for its support.
TEST(ActorHanging, ALandingInTheAirKeepsTheFall) {
    Hanger h;
    h.impl().movement_state.reset_requested = 0;
    h.impl().movement_state.response.keep_contacts = 1;
    // The one difference in setup from the grounded landing above: with free at 1 the two flags
    // keep their values, while the landing byte and the motion note still appear.
    h.impl().movement_state.response.free = 1;
    h.impl().land();
    EXPECT_EQ(h.frame.landing_bytes[3], 1);
    EXPECT_EQ(h.frame.notes, std::vector<std::string>{""});
    EXPECT_EQ(h.impl().movement_state.reset_requested, 0);
    EXPECT_EQ(h.impl().movement_state.response.keep_contacts, 1);
}

TEST(ActorHanging, ATeleportOfALandingActorLands) {
    Hanger h;
    // Bit 0x400 is what makes the teleport run a landing, seen below in landing_bytes[3].
    h.impl().receiver_state.action_mask |= 0x400;
    const tovik::ActorTeleportTarget target{
        {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 2, 0}}};
    EXPECT_EQ(h.actor().teleport(3, target).done, 1);
    EXPECT_EQ(h.frame.landing_bytes[3], 1);
    EXPECT_EQ(h.frame.teleports.size(), 1u);

    Hanger without_model_duration;
    without_model_duration.model.duration.reset();
    without_model_duration.impl().receiver_state.action_mask |= 0x400;
    // The missing duration is refused before the teleport is recorded, so the frame lists none;
    // the message differs from the one land() gives.
    EXPECT_EQ(error_of([&] { without_model_duration.actor().teleport(3, target); }),
              "Solo actor: the teleport's landing needs the model's default duration (0018a410)");
    EXPECT_TRUE(without_model_duration.frame.teleports.empty());
}

}  // namespace solo_actor_hanging_test
