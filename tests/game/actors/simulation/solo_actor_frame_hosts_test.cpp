#include <gtest/gtest.h>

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
    actor->impl().receiver_state.top_action = -1;
    EXPECT_EQ(error_of([&] { tovik::run_actor_heading_step(actor->impl().heading_host()); }),
              "Solo actor: no priority action is active");
    actor->impl().receiver_state.top_action = 0;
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
    s.roots.set_world_rotation(s.root_indexes[0], start, true);
    s.heading_command({3, 0, 0.0f, {}, -1.0f});
    EXPECT_EQ(floor_rotation(*actor), quarter);

    s.heading_command({4, 0, 0.0f, {}, -1.0f});
    EXPECT_EQ(s.heading_flag, 0);
}

TEST(ActorFrameHosts, ChokeAndQuickTurnReachTheModel) {
    auto bare = tovik::test::lone_actor();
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
    const std::uint64_t state = *actor->impl().random_state;
    choke.random();
    EXPECT_NE(*actor->impl().random_state, state);
}

}  // namespace solo_actor_frame_hosts_test
