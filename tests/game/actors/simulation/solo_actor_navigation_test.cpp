/*
 * Follows actor navigation from the input gathered out of the actor's state, through the plan
 * written back to its control fields, to edge detection over level geometry. navigation_input
 * reads the priority action, the placement and the root positions; navigation_body turns such
 * state into a direction, a speed, an arrived flag or a ladder exit. The tests write the shared
 * Impl state directly and set a priority action first, because navigation_input fails without one.
 * The last test reaches edge detection through a full step of an actor world.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "actor_fixtures.h"
#include "actor_world.h"
#include "edge_detection.h"
#include "error_text.h"
#include "physics_levels.h"
#include "solo_actor_impl.h"

namespace solo_actor_navigation_test {

using tovik::ActorNavigationInput;
using tovik::ActorNavigationPlan;
using tovik::Float4;
using tovik::NavVector;
using tovik::SoloActorSimulation;
using tovik::test::error_of;
using tovik::test::lone_actor;
using tovik::test::RecordingAnimation;
using tovik::test::RecordingController;

NavVector nav(const Float4& v) {
    return {v[0], v[1], v[2], v[3]};
}

TEST(SoloActorNavigation, InputFromTheActor) {
    RecordingAnimation animation;
    animation.edge_value = 3;
    auto actor = lone_actor(&animation);
    SoloActorSimulation::Impl& s = actor->impl();
    s.receiver_state.top_action = -1;
    EXPECT_EQ(error_of([&] { s.navigation_input(); }), "Solo actor: no priority action is active");

    // The different heights 0, 2 and 4 tell which root feeds which field below: root 0 the
    // position, root 1 ladder_anchor_a and root 2 ladder_anchor_b.
    s.roots.set_world_position(s.root_indexes[0], {1.0f, 2.0f, 0.0f, 1.0f});
    s.roots.set_world_position(s.root_indexes[1], {1.0f, 2.0f, 2.0f, 1.0f});
    s.roots.set_world_position(s.root_indexes[2], {1.0f, 2.0f, 4.0f, 1.0f});
    actor->set_placement({5.0f, 2.0f, 0.0f, 1.0f}, 0.5f, 0.75f);
    s.action_words = {7, 0x10, 9};
    s.receiver_state.action_mask = 1u << 13;

    s.receiver_state.top_action = 16;
    const ActorNavigationInput ladder = s.navigation_input();
    EXPECT_EQ(ladder.mode, 16u);
    EXPECT_EQ(ladder.active, 1);
    EXPECT_EQ(ladder.move_flags, 0x10);
    EXPECT_EQ(ladder.state_flags, 1u << 13);
    EXPECT_EQ(ladder.goal, (NavVector{5.0f, 2.0f, 0.0f, 1.0f}));
    EXPECT_EQ(ladder.heading, 0.5f);
    EXPECT_EQ(ladder.speed_limit, 0.75f);
    EXPECT_EQ(ladder.position, (NavVector{1.0f, 2.0f, 0.0f, 1.0f}));
    EXPECT_EQ(ladder.ladder_anchor_a, (NavVector{1.0f, 2.0f, 2.0f, 1.0f}));
    EXPECT_EQ(ladder.ladder_weight_a, 3.0f);  // the model's value for 'edge'
    EXPECT_EQ(ladder.ladder_anchor_b, (NavVector{1.0f, 2.0f, 4.0f, 1.0f}));
    EXPECT_EQ(ladder.ladder_fallback, ladder.position);
    EXPECT_EQ(ladder.deliver_goal, 0);
    EXPECT_EQ(ladder.stance, 6);

    s.receiver_state.top_action = 7;
    // Under action 7 the roots still hold their positions but are not copied: ladder_anchor_a and
    // the fallback revert to the origin with w 1, and the weight to 0.
    const ActorNavigationInput walking = s.navigation_input();
    EXPECT_EQ(walking.ladder_anchor_a, (NavVector{0.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(walking.ladder_weight_a, 0.0f);
    EXPECT_EQ(walking.ladder_fallback, (NavVector{0.0f, 0.0f, 0.0f, 1.0f}));
    // The action is still 7, so the change of stance from 6 to 2 comes from these receiver fields
    // alone.
    s.receiver_state.inventory_view = 1;
    s.receiver_state.selection = 2;
    s.receiver_state.activity = 1;
    const ActorNavigationInput viewing = s.navigation_input();
    EXPECT_EQ(viewing.stance, 2);
    EXPECT_EQ(viewing.further_flag, 1);
}

TEST(SoloActorNavigation, EngagedUnlessAnAiDrivesIt) {
    RecordingAnimation animation;
    RecordingController controller;
    // The second row is the one that turns engaged off: a controller is attached, view[0] is 0 and
    // nothing suppresses it. The first row has the same view but passes no controller, so the view
    // cannot matter there.
    const struct Case {
        bool with_ai;
        RecordingController::ControllerView view;
        bool suppressed;
        std::uint8_t engaged;
    } cases[] = {
        {false, {0, 1, 0}, false, 1},
        {true, {0, 1, 0}, false, 0},
        {true, {1, 0, 0}, false, 1},
        {true, {0, 1, 0}, true, 1},
    };
    for (const Case& c : cases) {
        controller.view = c.view;
        auto actor = lone_actor(&animation, c.with_ai ? &controller : nullptr);
        actor->impl().controller_suppressed = c.suppressed ? 1 : 0;
        // With -1 here navigation_input would fail before engaged could be read; 0 already counts
        // as an active action.
        actor->impl().receiver_state.top_action = 0;
        EXPECT_EQ(actor->impl().navigation_input().engaged, c.engaged);
    }
}

TEST(SoloActorNavigation, PlanDeliveryAndLadderStartReport) {
    RecordingAnimation animation;
    RecordingController controller;
    auto actor = lone_actor(&animation, &controller);
    SoloActorSimulation::Impl& s = actor->impl();
    s.receiver_state.top_action = 7;
    actor->set_placement({0.0f, 5.0f, 0.0f, 1.0f}, 0.0f, 1.0f);
    s.navigation_tuning = {0.5f, 0.0f, 2.0f};
    s.control_fields.bytes = {4, 5, 6};
    s.navigation_body();
    // The vector is a direction, not a point: w is 0 where the goal had 1. It keeps the full
    // length of 5 and is not normalized, while the speed is held separately.
    EXPECT_EQ(s.control_fields.vector, (Float4{0.0f, 5.0f, 0.0f, 0.0f}));
    EXPECT_EQ(s.control_fields.speed, 1.0f);
    EXPECT_EQ(s.control_fields.bytes, (std::array<std::uint8_t, 3>{4, 5, 6}));
    EXPECT_EQ(s.placement_request.arrived, 0);

    // Close enough: arrived.
    actor->set_placement({0.0f, 0.5f, 0.0f, 1.0f}, 0.0f, 1.0f);
    s.navigation_body();
    EXPECT_EQ(s.placement_request.arrived, 1);
    EXPECT_EQ(s.control_fields.speed, 0.0f);

    // A ladder goal upward asks the ladders for the top exit (32): without a
    // top exit on the span nothing starts, with one the get-off motion does.
    s.receiver_state.top_action = 16;
    actor->set_placement({0.0f, 0.0f, 5.0f, 1.0f}, 0.0f, 1.0f);
    s.navigation_body();
    EXPECT_EQ(s.ladder_exit.started, 0);
    animation.motion_indexes["animLadderGetOffTop_LeftHand"] = 5;
    animation.motion_indexes["animLadderGetOffTop_RightHand"] = 6;
    s.movement_state.edge_preset.ladder.ladder_level = 1;  // the span's top exit
    s.navigation_body();
    EXPECT_EQ(s.ladder_exit.started, 1);
    EXPECT_EQ(s.ladder_exit.kind, 4);
    EXPECT_TRUE(s.ladder_exit.motion == 5 || s.ladder_exit.motion == 6);

    const tovik::ActorNavigationHost host = s.navigation_host();
    EXPECT_FALSE(static_cast<bool>(host.follow_goal_curve));
    const struct Case {
        std::uint8_t lock, before;
        // The outcome is "value and not lock", written whatever stood there before. Row two has
        // lock 1 and arrived 1 and still ends at 0, so the lock does not merely keep the old
        // value.
        bool value;
        std::uint8_t after;
    } cases[] = {{0, 1, false, 0}, {1, 1, false, 0}, {0, 0, true, 1}, {1, 0, true, 0}};
    for (const Case& c : cases) {
        s.ladder_lock = c.lock;
        s.placement_request.arrived = c.before;
        host.report_ladder_start(c.value);
        EXPECT_EQ(s.placement_request.arrived, c.after);
    }
}

TEST(SoloActorNavigation, EdgeDetectionMarksTheFrame) {
    auto actor = lone_actor();
    SoloActorSimulation::Impl& s = actor->impl();
    tovik::SoloActorFrame frame;
    s.current_frame = &frame;
    tovik::ActorEdgePresetState state;
    state.slots[0].enabled = 1;
    state.ladder.ladder_top_z = 7.0f;
    s.detect_edges(state);
    EXPECT_EQ(frame.edges_detected, 1);
    // Nothing near on an empty level: the slot stays unpublished, the stored
    // ladder top passes through.
    EXPECT_EQ(state.slots[0].published, 0);
    EXPECT_EQ(state.ladder.ladder_top_z, 7.0f);
    // The frame is declared after the actor and is therefore destroyed first; clearing the pointer
    // keeps the actor from holding a dead frame.
    s.current_frame = nullptr;
}

// A ladder before an actor standing at its foot: three rungs, and a fourth
// twelve up, out of reach of a box that looks five above the feet.
tovik::test::LevelMesh rung_level() {
    tovik::test::LevelMesh m;
    m.quad({-20, -20, 0}, {20, -20, 0}, {20, 20, 0}, {-20, 20, 0});
    for (const int rung : {1, 2, 3, 12}) {
        const float z = static_cast<float>(rung);
        // Each rung is a flat strip 2 wide and 0.2 deep, centred on x 1.5 and y 8.1, the point
        // over which the hand roots are placed below.
        m.quad({2.5f, 8.2f, z}, {0.5f, 8.2f, z}, {0.5f, 8.0f, z}, {2.5f, 8.0f, z}, 0, {0x05, 0, 0});
    }
    return m;
}

// The ladder mode of edge detection is bit 9 of the physical state's mode
// word, which follows the requested mode the motion priority keeps; the
// movement flags do not select it. In ladder mode the gather box reaches
// fourteen above the feet, so the whole ladder is summarized.
tovik::ActorEdgeLadderSummary ladder_after_a_step(std::uint32_t mode, std::uint32_t flags) {
    tovik::test::PhysicsLevel level;
    level.add(rung_level(), "rungs");
    tovik::ActorWorld world(std::move(level.world));
    tovik::SoloActorConfig config = tovik::test::npc_config();
    config.position = {1.5f, 8.3f, 0.0f, 1.0f};
    config.step = 1.0f / 30.0f;
    RecordingAnimation animation;
    // The feet at the ladder's foot, the hands on its face, as the model
    // places its roots.
    const auto anchor_at = [&](const char* code, const tovik::Float4& at) {
        tovik::RootAnimationState state;
        state.position = state.world_position = at;
        animation.anchors[code] = state;
    };
    anchor_at("flor", {1.5f, 8.3f, 0.0f, 1.0f});
    anchor_at("edge", {1.5f, 8.1f, 2.0f, 1.0f});
    anchor_at("ladd", {1.5f, 8.1f, 2.0f, 1.0f});
    tovik::ActorAnimationTuning tuning;
    tuning.duration = 2.0f;
    for (std::size_t i = 0; i < tuning.timings.size(); ++i)
        tuning.timings[i] = 0.01f * static_cast<float>(i + 1);
    world.add_player(config, &animation, tuning, {}, true);
    SoloActorSimulation::Impl& s = world.actor(0).impl();
    // Current and requested mode are set alike, so the two do not disagree when the step begins.
    // Mode 9 gives the bit word 1 << 9, which is 0x200.
    s.movement_state.mode = s.movement_state.requested_mode = mode;
    s.movement_state.mode_bits = s.movement_state.requested_mode_bits = 1u << mode;
    s.movement_state.requested_movement_flags = flags;
    std::vector<tovik::SoloActorFrame> frames;
    std::vector<tovik::SoloActorFrameInput> inputs(1);
    // The callback decides when the frame moves on: it first delivers the waiting messages, up to
    // the largest possible bound, and then calls advance itself.
    world.step_staged(
        inputs,
        [](tovik::ActorMessagePump& pump, const std::function<void()>& advance) {
            pump.deliver_through(UINT64_MAX);
            advance();
        },
        {}, frames);
    // Returned by value, since the world that owns the summary ends with this function.
    return s.movement_state.edge_preset.ladder;
}

TEST(SoloActorNavigation, EdgeDetectionGathersTheLadderInLadderMode) {
    // 0x200 is bit 9 put in the movement flags under mode 0, the same bit that mode 9 sets in the
    // mode word. Mixing up the two words would gather rungs here.
    const tovik::ActorEdgeLadderSummary off = ladder_after_a_step(0, 0x200u);
    // The lowest finite float is what a maximum over no rungs yields, so nothing was gathered.
    EXPECT_EQ(off.ladder_high_z, -3.4028235e38f);
    const tovik::ActorEdgeLadderSummary on = ladder_after_a_step(9, 0);
    // The top rung lies beyond five but within fourteen, so a high of 12 proves the taller box.
    // The low of 1 is the first rung, not the floor at 0.
    EXPECT_EQ(on.ladder_high_z, 12.0f);
    EXPECT_EQ(on.ladder_low_z, 1.0f);
}

}  // namespace solo_actor_navigation_test
