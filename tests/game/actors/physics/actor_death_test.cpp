/*
 * Drives run_actor_death, choose_landing_pose and run_dead_landing with a recording host and
 * checks the motion chosen, the requests sent out and the bits left in the receiver. A test fills
 * a Recorder with the answers the host should give, builds a request (usually from showing()),
 * makes the call and then reads both the returned outcome and the recorded calls. The receiver's
 * action mask carries state between calls: it tells whether an actor is already dying or still
 * falling. The landing pose is tested on its own as well as through a fall death.
 */
#include "actor_death.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "error_text.h"

namespace tovik::actor_death_test {

using test::error_of;

constexpr std::uint64_t kActor = 0x5000;

// Stands in for everything outside the death code: fields such as randoms and landing are answers,
// the vectors and counters are what was asked for. The host returned by host() points back into
// this object, so the Recorder must outlive it and must not be moved while the host is in use.
struct Recorder {
    std::deque<std::uint32_t> randoms;
    std::vector<std::int32_t> voices;
    std::vector<std::int32_t> self_actions;
    std::vector<std::pair<MotionRequest, MotionInstallMode>> installs;
    std::vector<std::string> registered;
    std::vector<std::string> sounds;
    std::vector<std::pair<std::uint64_t, float>> parameters;
    int dead_states = 0;
    int pops = 0;
    ActorLandingPoseInput landing;

    ActorDeathHost host() {
        ActorDeathHost h;
        // Queue at least as many values as the call will draw, because front() on an empty deque
        // is undefined. A test that leaves the queue empty therefore relies on no draw being made.
        h.random = [this] {
            const std::uint32_t r = randoms.front();
            randoms.pop_front();
            return r;
        };
        h.play_voice = [this](std::int32_t v) { voices.push_back(v); };
        h.self_action = [this](std::int32_t a) { self_actions.push_back(a); };
        h.pop_world_object = [this] { ++pops; };
        h.landing_pose_input = [this] { return landing; };
        h.set_model_parameter = [this](std::uint64_t p, float v) { parameters.push_back({p, v}); };
        h.play_landing_sound = [this](const std::string& s) { sounds.push_back(s); };
        h.landing_effect = [](std::int32_t, std::int32_t) {};
        // The two name lookups return different nodes, 40 here and 77 from register_motion, so the
        // node in an installed request tells which path was taken.
        h.motion_id_by_name = [this](std::string_view name) -> std::optional<std::uint32_t> {
            registered.emplace_back(name);
            return 40;
        };
        h.register_motion_id = [](std::uint32_t id) {
            ActorMotionRegistration r;
            r.node = id;
            r.has_node = true;
            return r;
        };
        h.register_motion = [this](std::string_view name) {
            registered.emplace_back(name);
            ActorMotionRegistration r;
            r.node = 77;
            r.has_node = true;
            return r;
        };
        h.play_motion = [this](const MotionRequest& r, MotionInstallMode m) {
            installs.push_back({r, m});
        };
        h.enter_dead_state = [this] { ++dead_states; };
        return h;
    }
};

ActorDeathRequest showing() {
    ActorDeathRequest r;
    r.model_present = 1;
    r.model_active = 1;
    r.actor = kActor;
    return r;
}

TEST(ActorDeath, MotionByCode) {
    struct Case {
        std::int32_t code;
        std::int32_t posture;
        std::uint32_t random;
        const char* motion;
        std::int32_t completion;
    };
    // A random value can change the motion within one code: code 6 gives one for 0x7FFFFFFF and
    // another for 0x3FFFFFFF, just under half of 2^31. Posture bits 0x08 and 0x10 select the
    // crouching motions. The last column is the completion event, 145 for the two falls (codes 2
    // and 3) and 146 for the other rows.
    const std::vector<Case> cases = {
        {0, 0, 7, "DATA_ID_DeathRiddledWithBullets", 146},
        {0, 0x08, 5, "DATA_ID_DeathCrouchGutshot", 146},
        {1, 0, 0, "DATA_ID_DeathByKnifeOrHeadShot", 146},
        {1, 0x10, 3, "DATA_ID_DeathCrouchFallLeft", 146},
        {2, 0, 0, "dataDeathFallOffLedge", 145},
        {3, 0, 0, "dataDeathFallOverRail", 145},
        {6, 0, 0x7FFFFFFF, "DATA_ID_DeathShotgunBlastBack", 146},
        {6, 0, 0x3FFFFFFF, "death_shot_from_behind", 146},
        {7, 0, 0x40000000, "death_shot_front_gut_shot", 146},
        {8, 0, 0, "death_from_taser", 146},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.motion);
        Recorder rec;
        rec.randoms = {c.random};
        ActorAnimationReceiverState receiver;
        ActorDeathRequest request = showing();
        request.posture_bits = c.posture;
        const ActorDeathOutcome out = run_actor_death(receiver, 2, c.code, request, rec.host());
        EXPECT_TRUE(out.started);
        EXPECT_EQ(out.motion, c.motion);
        EXPECT_EQ(rec.registered, std::vector<std::string>{c.motion});
        EXPECT_EQ(rec.self_actions, std::vector<std::int32_t>{36});
        EXPECT_NE(receiver.action_mask & (1u << 27), 0u);
        // Bit 27 is set for each of these deaths, bit 28 only for those that complete with 145.
        // Mask and completion event have to agree, so a new row with 145 must set both.
        EXPECT_EQ((receiver.action_mask & (1u << 28)) != 0, c.completion == 145);
        ASSERT_EQ(rec.installs.size(), 1u);
        const MotionRequest& m = rec.installs[0].first;
        EXPECT_EQ(rec.installs[0].second, MotionInstallMode::crossfade);
        EXPECT_EQ(m.node, 40u);
        EXPECT_EQ(m.fade_in, 0.5f);
        EXPECT_EQ(m.fade_out_rate, 2.0f);
        EXPECT_EQ(m.duration, -1.0f);
        EXPECT_TRUE(m.callbacks_armed);
        // Slot 4 carries the completion event and slots 4 and 6 address the actor itself. Slot 0
        // keeps -1, the value for no event, while slot 5 holds 0, which is a different thing from
        // an unused slot.
        EXPECT_EQ(m.callbacks[4].value, c.completion);
        EXPECT_EQ(m.callbacks[4].target, kActor);
        EXPECT_EQ(m.callbacks[5].value, 0);
        EXPECT_EQ(m.callbacks[6].target, kActor);
        EXPECT_EQ(m.callbacks[0].value, -1);
        // Only code 0 has to consume its queued value here; for the other rows the condition holds
        // whether or not a draw was made.
        EXPECT_TRUE(rec.randoms.empty() || c.code == 1 || c.code >= 2);
    }
}

TEST(ActorDeath, AlreadyDyingAndOtherModes) {
    // Either action marks the actor as dying already. The request is otherwise one that would
    // start a motion, and no random value is queued, so the call has to return before it draws or
    // sends the self action.
    for (std::uint32_t action : {27u, 31u}) {
        Recorder rec;
        ActorAnimationReceiverState receiver;
        receiver.set_action_priority(action, true);
        const ActorDeathOutcome out = run_actor_death(receiver, 2, 0, showing(), rec.host());
        EXPECT_TRUE(out.already_dying);
        EXPECT_FALSE(out.started);
        EXPECT_TRUE(rec.self_actions.empty());
    }
    // Mode 1 of a player-driven actor: the voice and the self action only.
    Recorder rec;
    // One draw is queued for the voice; 0x7FFFFFFF, the largest value the generator can give,
    // selects voice 9.
    rec.randoms = {0x7FFFFFFF};
    ActorAnimationReceiverState receiver;
    ActorDeathRequest request = showing();
    request.player_driven = 1;
    const ActorDeathOutcome out = run_actor_death(receiver, 1, 4, request, rec.host());
    EXPECT_FALSE(out.started);
    EXPECT_EQ(rec.voices, std::vector<std::int32_t>{9});
    EXPECT_EQ(rec.self_actions, std::vector<std::int32_t>{36});
    EXPECT_TRUE(rec.installs.empty());
    // With no motion started, no dying bit may be left behind, or the next death request would be
    // turned away as already dying.
    EXPECT_EQ(receiver.action_mask, 0u);
}

TEST(ActorDeath, TossedFinalPoseWithoutAModel) {
    Recorder rec;
    ActorAnimationReceiverState receiver;
    // Built by hand and not with showing(), so the model flags keep their defaults. The body then
    // goes straight to its final pose: the motion replaces the current one with no fade and the
    // dead state is entered in the same call.
    ActorDeathRequest request;
    request.physically_present = 1;
    request.player_driven = 0;
    request.actor = kActor;
    request.motion_ids[11] = 12;
    const ActorDeathOutcome out = run_actor_death(receiver, 2, 11, request, rec.host());
    EXPECT_EQ(out.motion, "animBodyFinalPoseAfterTossed");
    ASSERT_EQ(rec.installs.size(), 1u);
    EXPECT_EQ(rec.installs[0].second, MotionInstallMode::replace);
    EXPECT_EQ(rec.installs[0].first.fade_in, 0.0f);
    EXPECT_TRUE(out.dead_state);
    EXPECT_EQ(rec.dead_states, 1);
    EXPECT_EQ(out.death_mode, std::optional<std::uint8_t>(2));
    EXPECT_EQ(out.final_pose_mode, std::optional<std::uint8_t>(1));
    EXPECT_EQ(out.secondary_mode, 0);

    // With the model showing, code 11 plays "jump_idle_in_air" with no
    // completion event and enters the dead state.
    Recorder shown;
    ActorAnimationReceiverState r2;
    const ActorDeathOutcome o2 = run_actor_death(r2, 2, 11, showing(), shown.host());
    EXPECT_EQ(o2.motion, "jump_idle_in_air");
    EXPECT_EQ(shown.installs[0].first.callbacks[4].value, -1);
    EXPECT_TRUE(o2.dead_state);
}

TEST(ActorDeath, FallDeathUsesTheLandingPose) {
    Recorder rec;
    rec.landing.root_matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Above the height of 12 at which the sound changes, hence M_BODY_DROP below.
    rec.landing.fall_height = 20;
    rec.landing.never_face_down = 1;  // cleared by the death
    ActorAnimationReceiverState receiver;
    const ActorDeathOutcome out = run_actor_death(receiver, 2, 10, showing(), rec.host());
    ASSERT_TRUE(out.landing_pose.has_value());
    // Upright body: steep, the body vector W3 row 1 + W1 row 1 = (0, 2, 0)
    // lies in the ground plane, so O row 2 . S = 0 means face down.
    EXPECT_EQ(out.motion, "animBodyLandFaceDown_LastFrameOnly");
    EXPECT_EQ(rec.sounds, std::vector<std::string>{"M_BODY_DROP"});
    ASSERT_EQ(rec.parameters.size(), 1u);
    EXPECT_EQ(rec.parameters[0].first, 22u);
    EXPECT_EQ(rec.installs[0].first.fade_in, 0.25f);
}

TEST(LandingPose, SoundBlendAndHeading) {
    ActorLandingPoseInput in;
    in.root_matrix = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1};  // lying: z row along -y
    struct Case {
        float height;
        float speed;
        const char* sound;
        float blend;
    };
    // Height alone picks the sound: 12 still gives M_BODY_FALL and 12.01 gives M_BODY_DROP, and a
    // fast landing from 5 stays M_BODY_FALL. Speed alone picks the blend: 0 and -16 both give
    // 0.25, -56 and -100 both give 0.125, so a speed beyond either end changes nothing more.
    for (const Case& c :
         {Case{12, -16, "M_BODY_FALL", 0.25f}, Case{12.01f, -56, "M_BODY_DROP", 0.125f},
          Case{5, 0, "M_BODY_FALL", 0.25f}, Case{5, -100, "M_BODY_FALL", 0.125f}}) {
        in.fall_height = c.height;
        in.has_vertical_speed = 1;
        in.vertical_speed = c.speed;
        const ActorLandingPose pose = choose_landing_pose(in);
        EXPECT_EQ(pose.landing_sound, c.sound);
        EXPECT_FLOAT_EQ(pose.blend, c.blend);
        EXPECT_EQ(pose.steep, 0);
    }
    // Not steep: the heading vector is W0 row 2 = (0, -1, 0): atan2f(-0, -1) =
    // -pi, so the heading is (pi - pi) / 2pi, about 0.
    EXPECT_NEAR(choose_landing_pose(in).heading, 0.0f, 1e-6f);
    // Sideways, (-1, 0, 0): atan2f(1, 0) = pi / 2, three quarters round.
    ActorLandingPoseInput side = in;
    // Row 2 is now (-1, 0, 0). The angle pi / 2 is shifted by pi and divided by 2pi: (3pi / 2) /
    // 2pi = 0.75.
    side.root_matrix = {0, 1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_FLOAT_EQ(choose_landing_pose(side).heading, 0.75f);
    // Body vector W2 row 1 = (0, 0, 0)... here row 1 of the root is (0, 0, 1):
    // O row 2 . S = 1 > 0, on its back.
    EXPECT_EQ(choose_landing_pose(in).motion, "animBodyLandOnBack");
    // Done last because it spoils the input that the checks above share.
    in.root_matrix[0] = std::numeric_limits<float>::infinity();
    EXPECT_EQ(error_of([&] { choose_landing_pose(in); }), "Actor death: nonfinite arithmetic");
}

TEST(ActorDeath, Errors) {
    struct Case {
        std::int32_t code;
        const char* message;
        std::function<void(ActorDeathHost&, ActorDeathRequest&)> change;
    };
    const std::vector<Case> cases = {
        {0, "Actor death: self action host required",
         [](ActorDeathHost& h, ActorDeathRequest&) { h.self_action = nullptr; }},
        {0, "Actor death: the RNG and the voice host (0018c770) are required",
         [](ActorDeathHost& h, ActorDeathRequest& r) {
             r.player_driven = 1;
             h.play_voice = nullptr;
         }},
        {0, "Actor death: the RNG host is required",
         [](ActorDeathHost& h, ActorDeathRequest&) { h.random = nullptr; }},
        {12, "Actor death: death code 12 is outside the jump table 0049dbe0 (0..11)",
         [](ActorDeathHost&, ActorDeathRequest&) {}},
        {9, "Actor death: landing pose hosts (0019e9a0) required",
         [](ActorDeathHost& h, ActorDeathRequest&) { h.landing_effect = nullptr; }},
        {4, "Actor death: node-name map host required",
         [](ActorDeathHost& h, ActorDeathRequest&) { h.motion_id_by_name = nullptr; }},
        {4, "Actor death: world-pop host required for player +326b",
         [](ActorDeathHost& h, ActorDeathRequest& r) {
             r.player_driven = r.controlled = r.world_pushed = 1;
             h.pop_world_object = nullptr;
         }},
        {4, "Actor death: 001977f0 with a held item needs the actor's fields",
         [](ActorDeathHost&, ActorDeathRequest& r) { r.held_item_kind = 2; }},
        {4, "Actor death: secondary component host (001cb120) required",
         [](ActorDeathHost&, ActorDeathRequest& r) { r.has_secondary_component = 1; }},
    };
    // Every case starts from a complete host and a valid request and breaks one thing, so the
    // message shows which requirement was missed. Two random values are queued so that a draw made
    // before the refusal does not empty the deque.
    for (const Case& c : cases) {
        Recorder rec;
        rec.randoms = {1, 1};
        ActorDeathHost host = rec.host();
        ActorDeathRequest request = showing();
        c.change(host, request);
        ActorAnimationReceiverState receiver;
        EXPECT_EQ(error_of([&] { run_actor_death(receiver, 2, c.code, request, host); }),
                  c.message);
    }
    EXPECT_EQ(error_of([] {
                  ActorAnimationReceiverState receiver;
                  // An idle receiver does not start a landing, so a falling action is set before
                  // the empty host is passed.
                  receiver.set_action_priority(29, true);
                  run_dead_landing(receiver, false, false, 9, kActor, ActorDeathHost{});
              }),
              "Actor dead landing: hosts (0019e9a0, 0018c5a0, 003ad500) required");
}

TEST(DeadLanding, OnlyWhileFalling) {
    Recorder rec;
    rec.landing.root_matrix = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1};
    ActorAnimationReceiverState idle;
    EXPECT_FALSE(run_dead_landing(idle, false, false, 9, kActor, rec.host()).started);
    ActorAnimationReceiverState falling;
    falling.set_action_priority(30, true);
    // The first flag stops the landing even though the actor is falling. The same receiver is used
    // again below, so this refused call must leave the falling action in place.
    EXPECT_FALSE(run_dead_landing(falling, true, true, 9, kActor, rec.host()).started);
    const ActorDeadLandingOutcome out =
        run_dead_landing(falling, false, true, 9, kActor, rec.host());
    EXPECT_TRUE(out.started);
    EXPECT_EQ(out.code, 9);
    EXPECT_EQ(out.motion, "animBodyLandOnBack");
    // Both falling bits, 29 and 30, are cleared once the landing starts, though only action 30 was
    // set. Otherwise a further call could land the same body again.
    EXPECT_EQ(falling.action_mask & (3u << 29), 0u);
    // Here all three slots carry 146, unlike a death motion, where slot 5 holds 0.
    for (std::size_t slot : {4, 5, 6}) EXPECT_EQ(rec.installs[0].first.callbacks[slot].value, 146);

    // State 22 is locked: the new value reaches the output byte but the state stays. From state 3
    // the same call does change the state, so a caller cannot take the output byte as proof that
    // the state moved.
    std::uint8_t state = 22, out_byte = 0;
    set_state_byte_guarded(state, out_byte, 5);
    EXPECT_EQ(state, 22);
    EXPECT_EQ(out_byte, 5);
    state = 3;
    set_state_byte_guarded(state, out_byte, 7);
    EXPECT_EQ(state, 7);
}

}  // namespace tovik::actor_death_test
