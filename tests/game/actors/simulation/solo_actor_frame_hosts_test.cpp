/*
 * Drives a lone actor's heading step, heading commands and motion hosts directly through its
 * implementation object, with no world or message queue around it. The heading tests write the
 * receiver state or a command, then read back the heading stack, the flag or the floor root's
 * rotation. The step needs an active top action, and the turn over time also needs the heading
 * curve advanced after each step. The last test checks that calls on the choke and quick-turn
 * hosts land in the animation model and the actor's random state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "actor_fixtures.h"
#include "error_text.h"
#include "solo_actor_impl.h"

namespace solo_actor_frame_hosts_test {

using tovik::ActorHeadingCommand;
using tovik::Float4;
using tovik::SoloActorSimulation;
using tovik::test::error_of;
using tovik::test::RecordingAnimation;

Float4 floor_rotation(SoloActorSimulation& actor) {
    return actor.impl().roots.world_transform(actor.impl().root_indexes[0]).rotation;
}

TEST(ActorHeadingHost, TheStepRunsOverTheActorAndSetsItsHeadingFlag) {
    RecordingAnimation animation;
    auto actor = tovik::test::lone_actor(&animation);
    // -1 marks no action; 0 is a real action, so the same step succeeds once it is set.
    actor->impl().receiver_state.top_action = -1;
    EXPECT_EQ(error_of([&] { tovik::run_actor_heading_step(actor->impl().heading_host()); }),
              "Solo actor: no priority action is active");
    actor->impl().receiver_state.top_action = 0;
    // Cleared first so that the 1 below can only come from the step.
    actor->impl().heading_flag = 0;
    tovik::run_actor_heading_step(actor->impl().heading_host());
    EXPECT_EQ(actor->impl().heading_flag, 1);
}

TEST(ActorHeadingHost, CommandsGoToTheStackOrTurnTheFloorRoot) {
    RecordingAnimation animation;
    auto actor = tovik::test::lone_actor(&animation);
    SoloActorSimulation::Impl& s = actor->impl();
    s.heading_command({0, 0, 0.5f, {}, -1.0f});
    EXPECT_EQ(s.heading.headings.back(), 0.5f);

    // Kind 3 before any kind 2 does nothing.
    const Float4 start = floor_rotation(*actor);
    s.heading_command({3, 0, 0.0f, {}, -1.0f});
    EXPECT_EQ(floor_rotation(*actor), start);

    const Float4 quarter{0.0f, 0.0f, 0.70710677f, 0.70710677f};
    s.heading_command({2, 0, 0.0f, quarter, -1.0f});
    EXPECT_EQ(s.floor_override.present, 1);
    EXPECT_EQ(floor_rotation(*actor), quarter);
    // Turned back to the start so the next check can tell that kind 3 reapplies the rotation kind
    // 2 stored; the command's own rotation is empty.
    s.roots.set_world_rotation(s.root_indexes[0], start, true);
    s.heading_command({3, 0, 0.0f, {}, -1.0f});
    EXPECT_EQ(floor_rotation(*actor), quarter);

    s.heading_command({4, 0, 0.0f, {}, -1.0f});
    EXPECT_EQ(s.heading_flag, 0);
}

// A lock (movement mode 5) pushes its heading on top of the actor's own.
// The heading step writes the actor's own entry, never the lock's, and the
// floor root turns along the heading curve toward the lock's heading; when
// the lock ends the actor keeps facing where it turned.
TEST(ActorHeadingHost, AStandingActorTurnsTowardALocksHeadingAndKeepsIt) {
    RecordingAnimation animation;
    auto actor = tovik::test::lone_actor(&animation);
    SoloActorSimulation::Impl& s = actor->impl();
    s.receiver_state.top_action = 0;
    const float yaw0 = s.heading.headings[0];
    const float lock = yaw0 + 1.0f;
    std::int32_t own = -1;
    // The two numbers are the previous and current mode: 0 to 5 pushes the lock, 5 to 5 holds it,
    // 5 to 0 pops it. The same index variable goes into each call.
    tovik::ActorHeadingStack::track_mode(s.heading, own, 0, 5, true, lock);
    ASSERT_EQ(s.heading.headings.size(), 2u);
    const auto floor_yaw = [&] {
        const Float4 q = floor_rotation(*actor);
        // Holds for a pure turn about z, where q[2] is sin(yaw/2) and q[3] is cos(yaw/2): 0.7071
        // in both gives 2 * atan2 = pi/2.
        return 2.0f * std::atan2(q[2], q[3]);
    };
    std::vector<float> yaws;
    for (int frame = 0; frame < 90; ++frame) {
        tovik::run_actor_heading_step(s.heading_host());
        tovik::AngleCurve::advance(s.heading.curve, s.step);
        tovik::ActorHeadingStack::track_mode(s.heading, own, 5, 5, true, lock);
        yaws.push_back(floor_yaw());
    }
    EXPECT_EQ(s.heading.headings[1], lock);
    // Eased over the lock's second, not snapped.
    EXPECT_LT(std::fabs(yaws[1] - yaw0), 0.05f);
    // The lock is 1 radian away, so these bounds put frame 30 between 5% and 95% of the turn.
    EXPECT_GT(std::fabs(yaws[30] - yaw0), 0.05f);
    EXPECT_LT(std::fabs(yaws[30] - yaw0), 0.95f);
    EXPECT_NEAR(yaws.back(), lock, 1e-3f);
    tovik::ActorHeadingStack::track_mode(s.heading, own, 5, 0, false, 0.0f);
    ASSERT_EQ(s.heading.headings.size(), 1u);
    // Runs on without the lock, since a turn back to the old heading would only show over later
    // frames.
    for (int frame = 0; frame < 30; ++frame) {
        tovik::run_actor_heading_step(s.heading_host());
        tovik::AngleCurve::advance(s.heading.curve, s.step);
    }
    EXPECT_NEAR(floor_yaw(), lock, 1e-3f);
}

TEST(ActorFrameHosts, ChokeAndQuickTurnReachTheModel) {
    auto bare = tovik::test::lone_actor();
    // Building the host already throws; no call on it is needed.
    EXPECT_EQ(error_of([&] { bare->impl().choke_host(); }),
              "Solo actor: the frame's motion hosts need an animation model");
    RecordingAnimation animation;
    animation.retained.has_node = true;
    animation.retained.node = 4;
    auto actor = tovik::test::lone_actor(&animation);
    const tovik::ActorQuickTurnHost turn = actor->impl().quick_turn_host();
    EXPECT_EQ(turn.retained_motion().node, 4u);
    turn.install_motion(tovik::MotionRequest(4, 0.2f), tovik::MotionInstallMode::crossfade);
    EXPECT_EQ(animation.calls.back(), "play");
    const tovik::ActorChokeHost choke = actor->impl().choke_host();
    // Copies the value, not the pointer, so a draw through the host shows as a change.
    const std::uint64_t state = *actor->impl().random_state;
    choke.random();
    EXPECT_NE(*actor->impl().random_state, state);
}

}  // namespace solo_actor_frame_hosts_test
