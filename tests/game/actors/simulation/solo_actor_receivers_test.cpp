/*
 * Sends motion effect codes and controller requests to a lone player and observes where they land:
 * in the frame record, the movement state, the control fields, the message queue or the sound
 * receiver. The Player fixture opens a frame as soon as it is built, because the receivers write
 * their notes into the current one. Some cases take the functions from receiver_host() and call
 * them directly, with no motion effect in between. Which of the actor's two handles a request
 * names decides whether it is taken or refused.
 */
#include <gtest/gtest.h>

#include "actor_fixtures.h"
#include "error_text.h"
#include "solo_actor_impl.h"

namespace solo_actor_receivers_test {

using tovik::ActorAnimationSoundRequest;
using tovik::MotionEffect;
using tovik::SoloActorFrame;
using tovik::SoloActorSimulation;
using tovik::test::error_of;
using tovik::test::RecordingAnimation;

// One sound as the receiver got it. The defaulted equality lets whole lists be compared, order
// included.
struct Heard {
    std::string name;
    bool flag = false;
    bool operator==(const Heard&) const = default;
};

// A lone player with a model and an open frame record; its sounds are kept.
struct Player {
    // Declared before the actor that points to it: members are destroyed in reverse order, so the
    // animation outlives the actor.
    RecordingAnimation animation;
    std::unique_ptr<SoloActorSimulation> actor = tovik::test::lone_actor(&animation);
    SoloActorFrame frame;
    std::vector<Heard> heard;
    // The actor keeps the address of frame and the receiver captures this, so a Player has to stay
    // where it was built; a moved one would leave both pointing at the old object.
    Player() {
        impl().current_frame = &frame;
        actor->set_sound_receiver([this](const ActorAnimationSoundRequest& request, bool flag) {
            // Reads the record as a C string, which needs the name at its start and a zero byte
            // after it.
            heard.push_back({reinterpret_cast<const char*>(request.record.data()), flag});
        });
    }
    SoloActorSimulation::Impl& impl() { return actor->impl(); }
    // Addresses the effect to the actor's first handle; a test that wants another receiver
    // overwrites target afterwards.
    MotionEffect code(std::int32_t value) const {
        MotionEffect effect;
        effect.kind = 1;
        effect.target = actor->handle();
        effect.value = value;
        return effect;
    }
};

TEST(ActorMotionEffects, AnEffectForAnotherKeyChangesNothing) {
    Player p;
    const auto before = p.impl().receiver_state.action_mask;
    MotionEffect effect = p.code(1);
    // The second handle belongs to the same actor, yet motion effects are taken only under the
    // first. Controller requests below work the other way round.
    effect.target = p.actor->second_handle();
    EXPECT_EQ(error_of([&] { p.actor->receive_motion_effect(effect); }),
              "Solo actor: animation effect for an unhosted receiver");
    EXPECT_EQ(p.impl().receiver_state.action_mask, before);
    EXPECT_EQ(p.impl().receiver_state.channels_enabled, 0);
}

TEST(ActorMotionEffects, ThePhysicalWindowOpensOnlyForAPhysicalActor) {
    for (const std::uint8_t physical : {1, 0}) {
        SCOPED_TRACE(physical);
        Player p;
        p.impl().center_from_model = physical;
        p.impl().movement_state.requested_movement_flags = 0;
        // A marker value: code 18 replaces it with 1.74 for a physical actor, and it must survive
        // for the other.
        p.impl().movement_state.body_radius_limit = 0.5f;
        p.actor->receive_motion_effect(p.code(1));   // sets channel flag 2
        p.actor->receive_motion_effect(p.code(18));  // takes the view's tuning
        // The channel flags are the movement flags asked of the next physical
        // frame, which takes them over as its own.
        EXPECT_EQ(p.impl().movement_state.requested_movement_flags, physical != 0 ? 2u : 0u);
        EXPECT_EQ(p.impl().movement_state.movement_flags, 0u);
        EXPECT_EQ(p.impl().movement_state.body_radius_limit, physical != 0 ? 1.74f : 0.5f);
        EXPECT_EQ(p.impl().receiver_state.channels_enabled, 0);
    }
}

TEST(ActorMotionEffects, TheResetOfADeathClearsTheControlFieldsAndNotesOnce) {
    Player p;
    // Non-zero values throughout, so that a real clear can be told from fields nobody touched.
    p.impl().control_fields.vector = {1.0f, 2.0f, 3.0f, 4.0f};
    p.impl().control_fields.speed = 5.0f;
    p.impl().control_fields.turn = 6.0f;
    p.impl().control_fields.turn_byte = 1;
    p.actor->receive_motion_effect(p.code(146));
    EXPECT_EQ(p.frame.notice_bytes[0], 1);
    EXPECT_EQ(p.impl().control_fields.vector, (tovik::Float4{}));
    EXPECT_EQ(p.impl().control_fields.speed, 0.0f);
    EXPECT_EQ(p.impl().control_fields.turn, 0.0f);
    EXPECT_EQ(p.impl().control_fields.turn_byte, 0);
    EXPECT_EQ(p.frame.motion_events, (std::vector<std::uint32_t>{16}));
    EXPECT_EQ(p.actor->queued_messages(), 1u);  // the controller message to itself

    // Action 31 now runs: a second reset leaves the notice alone.
    p.frame = SoloActorFrame{};
    p.actor->receive_motion_effect(p.code(146));
    EXPECT_EQ(p.frame.notice_bytes[0], 0);
}

TEST(ActorMotionEffects, SoundsAreNotedAndHeard) {
    Player p;
    p.actor->receive_motion_effect(p.code(83));
    p.actor->receive_motion_effect(p.code(87));
    p.impl().movement_state.response.floor_seen = 1;
    p.actor->receive_motion_effect(p.code(3));  // the contact sound, queued
    // The frame's note tells how a sound was issued, with "stop" or "queued" in front, while the
    // receiver gets the bare name. A stop arrives there with the same true flag as a start, so
    // only the note tells those two apart; the queued sound comes with false.
    EXPECT_EQ(p.frame.sound_requests,
              (std::vector<std::string>{"F_LADDER_M", "stop O_SLIDE_LADDER", "queued M_ROLL"}));
    EXPECT_EQ(p.heard, (std::vector<Heard>{
                           {"F_LADDER_M", true}, {"O_SLIDE_LADDER", true}, {"M_ROLL", false}}));
}

TEST(ActorMotionEffects, ControllerRequestsReachTheSecondHandleOrATouchedObject) {
    Player p;
    const tovik::ActorAnimationReceiverHost host = p.impl().receiver_host();
    tovik::ActorAnimationReceiverState state;
    const tovik::MotionDeliveryView view;
    tovik::ActorControllerRequest request;
    request.target = p.actor->handle();
    request.kind = 6;
    EXPECT_EQ(error_of([&] { host.controller_queue(request, state, view); }),
              "Solo actor: controller request for an unhosted receiver");
    EXPECT_EQ(error_of([&] { host.immediate_controller(request, state, view); }),
              "Solo actor: controller message for an unhosted receiver");
    EXPECT_EQ(error_of([&] { host.plays_player_role(request.target); }),
              "Solo actor: player-role query for an unhosted receiver");

    // Listing the handle among the touched objects is what makes the request refused above
    // acceptable.
    p.impl().touched_objects.push_back(p.actor->handle());
    host.controller_queue(request, state, view);
    EXPECT_EQ(p.frame.object_action_list, (std::vector<std::uint64_t>{p.actor->handle(), 6}));
    ASSERT_EQ(p.impl().message_queue.size(), 1u);
    // Request kind 6 is noted under its own number but queued as message kind 8, so the two
    // numberings must not be mixed.
    EXPECT_EQ(p.impl().message_queue[0].kind, 8u);

    request.target = p.actor->second_handle();
    request.kind = 2;  // a mode request applied by the player itself
    // Cleared first, so the 0x14 below can only come from this request.
    p.impl().pad_flag_word = 0;
    host.immediate_controller(request, state, view);
    EXPECT_EQ(p.impl().pad_flag_word, 0x14u);
    EXPECT_EQ(p.impl().requested_selector, 4);
}

TEST(ActorMotionEffects, TheContactQueryAnswersOnlyForTheActorsOwnModel) {
    Player p;
    const tovik::ActorAnimationReceiverHost host = p.impl().receiver_host();
    // The model is identified by its address passed as an integer, and the answer is the z of the
    // actor's floor root. A second animation of the same type has another address and is refused.
    EXPECT_EQ(host.contact_root_height(reinterpret_cast<std::uintptr_t>(&p.animation)),
              p.impl().roots.world_transform(p.impl().root_indexes[0]).position[2]);
    RecordingAnimation other;
    EXPECT_EQ(error_of([&] { host.contact_root_height(reinterpret_cast<std::uintptr_t>(&other)); }),
              "Solo actor: the contact model-root query 001e96a0 for another model or a root "
              "other than 'flor'");
}

TEST(ActorMotionEffects, AContactInWaterAsksTheFloorRootAndQueuesTheSplash) {
    Player p;
    p.impl().movement_state.response.floor_seen = 1;
    // The water height is what changes the outcome: the same code queued M_ROLL without it and
    // queues the splash with it.
    p.impl().movement_state.response.water_height = 0.5f;
    p.actor->receive_motion_effect(p.code(3));
    EXPECT_EQ(p.frame.sound_requests, (std::vector<std::string>{"queued F_WATER_SPLASH2"}));
    // The height is only consulted, so the contact must leave it as it was.
    EXPECT_EQ(p.impl().movement_state.response.water_height, 0.5f);
}

}  // namespace solo_actor_receivers_test
