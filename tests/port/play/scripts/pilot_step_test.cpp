#include "pilot_step.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "actor_world.h"
#include "backpack_level.h"
#include "combat_play.h"
#include "error_text.h"
#include "level_frame_loop.h"

namespace pilot_step_test {
namespace {

using tovik::play::FrameControls;
using tovik::play::parse_pilot_line;
using tovik::play::PilotMeasure;
using tovik::play::PilotState;
using tovik::play::PilotStepContext;
using tovik::play::run_pilot_step;

struct PilotWorld {
    tovik::ActorWorld world{tovik::SoloCollisionWorld{}};
    std::uint64_t player = world.add_player({}, nullptr, std::nullopt, {}, true);
    PilotState pilot;
    std::ostringstream out;

    explicit PilotWorld(const std::vector<std::string>& lines) {
        for (const std::string& line : lines) pilot.commands.push_back(parse_pilot_line(line));
    }
    // One step at `frame`: whether the pilot goes on, and the controls.
    bool step(std::uint32_t frame, FrameControls& controls) {
        PilotStepContext context{world.actor(player), nullptr, frame, out, &pilot.world};
        return run_pilot_step(pilot, controls, context);
    }
};

TEST(PilotStep, CommandsRunInOrderAndTheLastOneEndsTheRun) {
    PilotWorld w({"wait 0", "teleport 1 2 0 0", "waitframe 3", "hold 2 0.5 1 0 0 0 0 1 0 0 0 0 0 1 0 0 0 1", "wait 1"});
    std::vector<float> moves;
    std::uint32_t frame = 0;
    for (; frame < 10; ++frame) {
        FrameControls c;
        if (!w.step(frame, c)) break;
        moves.push_back(c.move_y + 10.0f * c.cross + 100.0f * c.up + 1000.0f * c.select);
    }
    // Frame 0: wait 0 and the teleport in one step (the teleport yields);
    // frames 1 and 2 wait for frame 3; frames 3 and 4 hold; frame 5 starts
    // the wait, frame 6 ends it and the list.
    EXPECT_EQ(frame, 6u);
    EXPECT_EQ(moves, (std::vector<float>{0, 0, 0, 1111, 1111, 0}));
    EXPECT_EQ(w.out.str(),
              "Pilot: \"wait 0\" done at frame 0 (0, 0, 0) heading 0\n"
              "Test teleport at frame 0 (host test convenience; 001bc4b0 mode 2): (1, 2, 0) heading 0\n"
              "Pilot: \"teleport 1 2 0 0\" done at frame 0 (1, 2, 0) heading 0\n"
              "Pilot: \"waitframe 3\" done at frame 3 (1, 2, 0) heading 0\n"
              "Pilot: \"hold 2 0.5 1 0 0 0 0 1 0 0 0 0 0 1 0 0 0 1\" done at frame 5 (1, 2, 0) heading 0\n"
              "Pilot: \"wait 1\" done at frame 6 (1, 2, 0) heading 0\n"
              "Pilot: commands finished at frame 6\n");
}

TEST(PilotStep, TimeoutsAndWorldCommandsFailWithTheLine) {
    {
        // A player that never turns: face gives up after 600 frames.
        PilotWorld w({"face 90"});
        FrameControls c;
        for (std::uint32_t frame = 0; frame < 600; ++frame) ASSERT_TRUE(w.step(frame, c)) << frame;
        EXPECT_EQ(c.move_x, -1.0f);  // turning left toward +90
        EXPECT_EQ(tovik::test::error_of([&] { w.step(600, c); }), "Pilot: face timed out: face 90");
    }
    {
        PilotWorld w({"goto 10 0 0.6 2"});
        FrameControls c;
        ASSERT_TRUE(w.step(0, c));
        ASSERT_TRUE(w.step(1, c));
        EXPECT_EQ(tovik::test::error_of([&] { w.step(2, c); }),
                  "Pilot: goto timed out at (0.000000, 0.000000, 0.000000): goto 10 0 0.6 2");
    }
    {
        // Without the combat session no actor has an ID: the waits run out,
        // the commands that need an actor or the combat camera fail by name.
        struct Case {
            const char* line;
            std::uint32_t steps;
            const char* error;
        };
        for (const Case& c : {
                 Case{"waitcommand 3", 3, "Pilot: waitcommand timed out: waitcommand 3"},
                 Case{"waitnear 2 5 0 0 100", 2, "Pilot: waitnear timed out: waitnear 2 5 0 0 100"},
                 Case{"stalk 100 2 7", 0, "Pilot: stalk needs a --combat actor: stalk 100 2 7"},
                 Case{"waitnpc 100 7 0 0 1 1", 0, "Pilot: waitnpc needs a --combat actor: waitnpc 100 7 0 0 1 1"},
                 Case{"strike 100 2 7", 0, "Pilot: strike names no --combat actor: strike 100 2 7"},
                 Case{"hunt 100 0 1 10 5", 0, "Pilot: aim needs --combat: hunt 100 0 1 10 5"},
                 Case{"pickup 5", 0, "Pilot: pickup needs --combat: pickup 5"},
                 Case{"waitbeamrise 10 9 1", 0, "Pilot: waitbeam needs --mission-scripts: waitbeamrise 10 9 1"},
                 Case{"waitpathed 10 9", 0, "Pilot: waitpathed names no PathedGOBJ: waitpathed 10 9"},
                 Case{"seek 1 2 4", 0,
                      "Pilot: seek needs the aim view's look-stick aim, the interact prompt and the beam "
                      "objects of the frame loop for the pilot, not built into this version yet: seek 1 2 4"},
             }) {
            PilotWorld w({c.line});
            w.pilot.world.world = &w.world;
            FrameControls controls;
            for (std::uint32_t frame = 0; frame < c.steps; ++frame) ASSERT_TRUE(w.step(frame, controls)) << c.line;
            EXPECT_EQ(tovik::test::error_of([&] { w.step(c.steps, controls); }), c.error);
        }
    }
    {
        // waitactive gives up waiting and completes; npcwatch reports the
        // actors the ID table names.
        PilotWorld w({"npcwatch 50 2", "waitactive 2 9"});
        w.pilot.world.world = &w.world;
        tovik::SoloActorConfig npc;
        npc.position = {3.0f, 4.0f, 0.0f, 1.0f};
        w.world.add_player(npc, nullptr, std::nullopt, {}, true);
        w.pilot.world.object_ids = {0, 42};
        FrameControls controls;
        EXPECT_TRUE(w.step(0, controls));
        EXPECT_TRUE(w.step(1, controls));
        EXPECT_FALSE(w.step(2, controls));
        EXPECT_NE(w.out.str().find("Pilot npcwatch at frame 2: 42 at (3, 4, 0) distance 5 heading 0 life "),
                  std::string::npos)
            << w.out.str();
        EXPECT_NE(w.out.str().find("Pilot: commands finished at frame 2\n"), std::string::npos);
    }
}

// The pilot's world with one live NPC, object 42, at `at`.
struct PilotNpcWorld : PilotWorld {
    std::uint64_t npc = 0;
    PilotNpcWorld(const std::vector<std::string>& lines, const tovik::Float4& at) : PilotWorld(lines) {
        pilot.world.world = &world;
        tovik::SoloActorConfig config;
        config.position = at;
        npc = world.add_player(config, nullptr, std::nullopt, {}, true);
        // Alive: an actor without a whole hit point counts as dead.
        world.actor(npc).health().max_hit_points = 100;
        world.actor(npc).set_health(100.0f);
        pilot.world.object_ids = {100, 42};
    }
};

TEST(PilotStep, WaitnpcWaitsForTheActorInItsBoxAndReportsItWhileWaiting) {
    {
        PilotNpcWorld w({"waitnpc 100 42 0 0 5 5"}, {3.0f, 4.0f, 0.0f, 1.0f});
        FrameControls c;
        EXPECT_FALSE(w.step(0, c));
        EXPECT_EQ(w.out.str(),
                  "Pilot: waitnpc 42 at (3, 4, 0)\n"
                  "Pilot: \"waitnpc 100 42 0 0 5 5\" done at frame 0 (0, 0, 0) heading 0\n"
                  "Pilot: commands finished at frame 0\n");
    }
    {
        // Outside the box: neutral sticks, a line at the wait's start, then
        // the time runs out.
        PilotNpcWorld w({"waitnpc 2 42 10 10 20 20"}, {3.0f, 4.0f, 0.0f, 1.0f});
        FrameControls c;
        EXPECT_TRUE(w.step(0, c));
        EXPECT_TRUE(w.step(1, c));
        EXPECT_EQ(c.move_x, 0.0f);
        EXPECT_EQ(c.move_y, 0.0f);
        EXPECT_EQ(w.out.str(), "Pilot waitnpc at frame 0: 42 at (3, 4, 0)\n");
        EXPECT_EQ(tovik::test::error_of([&] { w.step(2, c); }),
                  "Pilot: waitnpc timed out: waitnpc 2 42 10 10 20 20");
    }
}

TEST(PilotStep, StalkTurnsTowardItsTargetPressesSquareWithinReachAndEndsWhenItIsDown) {
    PilotNpcWorld w({"stalk 100 10 42"}, {3.0f, 4.0f, 0.0f, 1.0f});
    std::vector<int> squares;
    for (std::uint32_t frame = 0; frame < 14; ++frame) {
        FrameControls c;
        ASSERT_TRUE(w.step(frame, c));
        // The target lies 36.9 degrees to the right: a right turn, no walk
        // while it is more than 25 off.
        EXPECT_EQ(c.move_x, 1.0f) << frame;
        EXPECT_EQ(c.move_y, 0.0f) << frame;
        squares.push_back(static_cast<int>(c.square));
    }
    // Two frames of Square, then again 12 frames after the first press.
    EXPECT_EQ(squares, (std::vector<int>{1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1}));
    EXPECT_EQ(w.out.str(), "Pilot stalk at frame 0: 42 distance 5 from (0, 0, 0) target (3, 4, 0)\n");
    w.world.actor(w.npc).set_health(0.0f);
    const std::uint8_t life = w.world.actor(w.npc).life_state();
    ASSERT_TRUE(life == 2 || life == 3);
    FrameControls c;
    EXPECT_FALSE(w.step(14, c));
    EXPECT_NE(w.out.str().find("Pilot: stalk target 42 down (life state " + std::to_string(life) + ")\n"),
              std::string::npos)
        << w.out.str();
}

TEST(PilotStep, StrikeWalksUpPressesOncePerSpacingAndEndsAfterItsStrikesOrItsFrames) {
    {
        // Straight ahead within reach: a press, one more frame held, the next
        // 30 frames later; two strikes, then done once the spacing passed.
        PilotNpcWorld w({"strike 100 10 42 2"}, {0.0f, 4.0f, 0.0f, 1.0f});
        std::vector<std::uint32_t> pressed;
        std::uint32_t frame = 0;
        for (; frame < 100; ++frame) {
            FrameControls c;
            if (!w.step(frame, c)) break;
            if (c.square != 0.0f) pressed.push_back(frame);
        }
        EXPECT_EQ(pressed, (std::vector<std::uint32_t>{0, 1, 30, 31}));
        EXPECT_EQ(frame, 60u);
        EXPECT_NE(w.out.str().find("Pilot strike at frame 30: 42 distance 4 health "), std::string::npos)
            << w.out.str();
    }
    {
        // Out of reach it walks toward the target, and completes when its
        // frames are up.
        PilotNpcWorld w({"strike 3 2 42"}, {0.0f, 40.0f, 0.0f, 1.0f});
        for (std::uint32_t frame = 0; frame < 3; ++frame) {
            FrameControls c;
            ASSERT_TRUE(w.step(frame, c));
            EXPECT_EQ(c.move_y, 1.0f);
            EXPECT_EQ(c.square, 0.0f);
        }
        FrameControls c;
        EXPECT_FALSE(w.step(3, c));
        EXPECT_NE(w.out.str().find("Pilot: \"strike 3 2 42\" done at frame 3"), std::string::npos);
    }
}

TEST(PilotStep, TurningLeadsTheHeadingRateAndWalksOnlyWhenFacing) {
    struct Case {
        float target, heading, rate, speed;
        bool walk;
        float move_x, move_y, left;
    };
    for (const Case& c : {
             Case{90, 0, 0, 0, true, -1, 0, 90},     // far left: turn, no walk
             Case{-30, 0, 0, 0, true, 1, 0, 30},     // right
             Case{3, 0, 0, 0, true, -1, 1, 3},       // within the tolerance: walk while turning
             Case{1, 0, 0, 0, true, 0, 1, 1},        // within 2 degrees: no turn
             Case{10, 0, 2, 0, true, 0, 0, 10},      // turning toward it at 2/step: lead 16 holds
             Case{15, 0, 0, 0.2f, true, -1, 1, 15},  // moving: the walk window is 20
             Case{15, 0, 0, 0.2f, false, -1, 0, 15}, // no walk asked
             Case{10, 350, 0, 0, true, -1, 0, 20},   // across 0/360
             Case{2, 0, 0, 0, true, 0, 1, 2},        // exactly the dead band: no turn
             Case{2.001f, 0, 0, 0, true, -1, 1, 2.001f},   // just past it: turn against the error
             Case{-2.001f, 0, 0, 0, true, 1, 1, 2.001f},
             Case{8, 0, 0, 0.1f, true, -1, 0, 8},    // exactly 0.1: the near limit of 5 holds
             Case{8, 0, 0, 0.1001f, true, -1, 1, 8}, // faster: the limit is 20
             Case{0, 0, 1.5f, 0, true, 0, 0, 0},     // a rate of exactly 1.5 blocks advancing
             Case{0, 0, -1.5f, 0, true, 0, 0, 0},
             Case{0, 0, 1.4f, 0, true, 0, 1, 0},
         }) {
        FrameControls controls;
        const float left = tovik::play::steer_pilot_heading(c.target, c.walk, 5.0f,
                                                          PilotMeasure{c.heading, c.rate, c.speed}, controls);
        EXPECT_EQ(controls.move_x, c.move_x) << c.target << " from " << c.heading;
        EXPECT_EQ(controls.move_y, c.move_y) << c.target << " from " << c.heading;
        EXPECT_FLOAT_EQ(left, c.left);
    }
}

TEST(PilotStep, AFinishedStepPrintsItsLineAndStartsTheNextOver) {
    PilotWorld w({"goto 1 2", "wait 3"});
    w.pilot.elapsed = 40;
    w.pilot.previous_distance = 2.0f;
    w.pilot.fire_hold = 3;
    w.pilot.next_fire = 9;
    w.pilot.presses = 2;
    tovik::play::finish_pilot_step(w.pilot, w.pilot.commands[0], 17, w.world.actor(w.player), w.out);
    EXPECT_EQ(w.out.str(), "Pilot: \"goto 1 2\" done at frame 17 (0, 0, 0) heading 0\n");
    EXPECT_EQ(w.pilot.current, 1u);
    EXPECT_EQ(w.pilot.elapsed, 0u);
    EXPECT_FALSE(w.pilot.previous_distance);
    EXPECT_EQ(w.pilot.fire_hold, 0u);
    EXPECT_EQ(w.pilot.next_fire, 0u);
    EXPECT_EQ(w.pilot.presses, 0u);
}

TEST(PilotStep, TheTargetChecksOfAStep) {
    using tovik::play::npc_from_step_generators;
    using tovik::play::npc_within_step_radius;
    using tovik::play::step_targets_all_down;
    const std::map<std::int32_t, std::int32_t> generators{{7, 2}, {8, 5}};
    const auto grouped = parse_pilot_line("aim 0 0 0 7 g2 g3");
    const auto ungrouped = parse_pilot_line("aim 0 0 0 7");
    EXPECT_TRUE(npc_from_step_generators(grouped, 7, generators));
    EXPECT_FALSE(npc_from_step_generators(grouped, 8, generators));  // generator 5 is not listed
    EXPECT_FALSE(npc_from_step_generators(grouped, 9, generators));  // no generator spawned it
    EXPECT_FALSE(npc_from_step_generators(ungrouped, 7, generators));

    const auto near = parse_pilot_line("aim 0 0 0 7 r10");
    const std::array<float, 4> player{1, 1, 0, 1};
    EXPECT_TRUE(npc_within_step_radius(ungrouped, {500, 0, 0, 1}, player));  // no radius: every NPC
    EXPECT_TRUE(npc_within_step_radius(near, {11, 1, 90, 1}, player));      // 10 away, any height
    EXPECT_FALSE(npc_within_step_radius(near, {11.01f, 1, 0, 1}, player));

    // The targets start at the runner's argument position.
    const auto two = parse_pilot_line("aim 0 0 0 7 -1 9");
    EXPECT_FALSE(step_targets_all_down(two, 3, {}));
    EXPECT_FALSE(step_targets_all_down(two, 3, {7}));
    EXPECT_TRUE(step_targets_all_down(two, 3, {9, 7}));
    EXPECT_TRUE(step_targets_all_down(parse_pilot_line("aim 0 0 0 -1 -2"), 3, {}));
    EXPECT_TRUE(step_targets_all_down(parse_pilot_line("wait 5"), 4, {}));
}

}  // namespace
}  // namespace pilot_step_test

namespace pilot_pickup_choice_test {

// A body's backpack (owner actor 1) at the level's origin: the pickup step
// walks only to one with its pickup box, not given up, within the radius
// and less than 30 above or below the player.
TEST(PilotStep, PickupChoosesTheNearestBoxedBackpackNotGivenUp) {
    tovik::test::backpack_level::Level v;
    v.l.world.actor(1).set_pickupable(1);  // a body that may be carried: its backpack gets a box
    const std::uint64_t n = v.s.make_backpack(1, false) - tovik::kBackpackAddressBase;
    ASSERT_TRUE(v.s.backpacks()[n].box);
    struct Case {
        std::array<float, 3> player;
        float radius;
        std::set<std::uint64_t> given_up;
        std::optional<std::uint64_t> choice;
    };
    for (const Case& c : {
             Case{{3, 4, 0}, 10, {}, n},
             Case{{3, 4, 0}, 5, {}, std::nullopt},    // not nearer than the radius
             Case{{3, 4, 0}, 10, {n}, std::nullopt},  // given up
             Case{{0, 0, 29}, 10, {}, n},
             Case{{0, 0, 30}, 10, {}, std::nullopt},  // too far above
         })
        EXPECT_EQ(tovik::play::pilot_pickup_choice(v.s, c.given_up, c.player, c.radius), c.choice)
            << c.player[0] << " " << c.player[2] << " " << c.radius;
    // A carried body's backpack has lost its box: no pickup walks to it.
    v.s.remove_backpack_box(n);
    EXPECT_EQ(tovik::play::pilot_pickup_choice(v.s, {}, {0, 0, 0}, 10), std::nullopt);
}

}  // namespace pilot_pickup_choice_test
