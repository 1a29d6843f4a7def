/*
 * Runs host_landing and run_npc_locomotion for one NPC whose actor only records what it is asked
 * to do, then compares the actor's log, the last move record or the error text with the expected
 * result. A test builds a Stage, fills the NPC's component and the actor's record, takes a host
 * from the controller and replaces the host callbacks it needs before the run. The host reads the
 * record when it is used, so support and status may still change after the host was taken. A
 * service the run needs but does not have ends it with an error that names that service.
 */
#include "npc_locomotion.h"

#include <gtest/gtest.h>

#include <cmath>

#include "error_text.h"
#include "npc_ai_controller.h"
#include "npc_ai_dispatch.h"
#include "npc_ai_system.h"
#include "npc_perception.h"
#include "npc_sub_hosts.h"
#include "npc_test_actors.h"

namespace npc_locomotion_test {
using namespace tovik;

// Declaration order matters. The actor is made from the recorder above it, and the controller is
// built from the system, the node graph and the random state, so these are constructed before it
// and destroyed after it.
struct Stage {
    test::RecordingActors actors;
    NpcAiSystem system;
    NpcNodeGraph nodes;
    std::uint64_t rng = 5;
    std::unique_ptr<SoloActorSimulation> actor = actors.make("A");
    std::unique_ptr<NpcAiController> npc;
    Stage() {
        system.actors = &actors;
        npc = std::make_unique<NpcAiController>(system, nodes, -1, 0, rng);
        npc->component.mode_change_pending = 0;
    }
    test::NpcActorRecord& record() { return actors.of(*actor); }
    // The last move record handed to the actor.
    NpcAiSend last_move() const {
        // Walks the sends from newest to oldest, so other kinds of send after the move do not hide
        // it. Kind 1 is the move record; with none sent the caller gets a default record, not an
        // error.
        for (auto it = npc->frame_record.sends.rbegin(); it != npc->frame_record.sends.rend();
             ++it) {
            if (it->kind == 1) return *it;
        }
        return {};
    }
};

// The path height is 5.0. At 4.49 the NPC is 0.51 below it and gets placed; at 4.5 the gap is
// exactly 0.5 and nothing moves it; at 6.0 it is above the path. A placed NPC ends at 5.0 - 0.6 =
// 4.4, so it stays slightly under the path instead of on it.
TEST(NpcLocomotion, ASinkingNpcIsPlacedBelowThePathOnlyWhenMoreThanHalfAUnitBelow) {
    struct Case {
        float z;
        bool placed;
    };
    for (const Case c : {Case{4.49f, true}, Case{4.5f, false}, Case{6.0f, false}}) {
        Stage stage;
        // Element 14 is the height in the actor's matrix, the same element the teleport is checked
        // on below.
        stage.record().matrix[14] = c.z;
        // Support has to be off here, since a supported NPC returns early without a log line, as
        // the end of this test shows.
        stage.record().supported = false;
        NpcAiHost host = stage.npc->host(*stage.actor);
        host_landing(host, 1, 1, 5.0f);
        ASSERT_EQ(stage.actors.teleports.size(), c.placed ? 1u : 0u) << c.z;
        if (c.placed) {
            EXPECT_EQ(stage.actors.log.front(), "A: teleport 0 to 0 0 4.4");
            EXPECT_FLOAT_EQ(stage.actors.teleports[0][14], 5.0f - 0.6f);
        }
        // Moving exactly 1 goes on to the landing request without clearing motion.
        EXPECT_EQ(stage.actors.log.back(), "A: request bits 1");
        EXPECT_EQ(std::count(stage.actors.log.begin(), stage.actors.log.end(), "A: clear motion"),
                  0);
    }
    // A supported NPC that may not land does nothing at all.
    Stage stage;
    NpcAiHost host = stage.npc->host(*stage.actor);
    host_landing(host, 1, 1, 5.0f);
    EXPECT_TRUE(stage.actors.log.empty());
    // Not moving and not supported: motion cleared, landing run, dead landing when wanted.
    stage.record().supported = false;
    // With these two status bits set the dead landing is logged last, after the request; in the
    // cases above the request itself was the last line. The whole log is compared, so the order of
    // the four steps counts too.
    stage.record().status = 0x400 | 0x20000000;
    host_landing(host, 0, 1, 5.0f);
    EXPECT_EQ(stage.actors.log, (std::vector<std::string>{"A: clear motion", "A: landing",
                                                          "A: request bits 1", "A: dead landing"}));
}

// The limit is inclusive: 3.9 and 3.99 units give no facing, 4.0 does. The aim point goes into the
// move at its full length, with only its last component turned from 1 to 0, whereas a local NPC
// sends a unit direction.
TEST(NpcLocomotion, ANetworkNpcFacesItsAimPointOnlyFromFourUnits) {
    struct Case {
        std::array<float, 4> aim;
        std::array<float, 4> facing;
    };
    for (const Case c :
         {Case{{3.9f, 0, 0, 1}, {0, 0, 0, 0}}, Case{{0, 3.99f, 0, 1}, {0, 0, 0, 0}},
          Case{{4.0f, 0, 0, 1}, {4.0f, 0, 0, 0}}, Case{{0, -5, 1, 1}, {0, -5, 1, 0}}}) {
        Stage stage;
        // The callback accepts state 2 alone, and secondary_3314 below reports 2 in both slots, so
        // the states the aim facing reads are ones the system accepts.
        stage.system.secondary_state_entry = [](std::uint8_t state) { return state == 2; };
        NpcAiHost host = stage.npc->host(*stage.actor);
        host.control_kind = 2;
        // Speed 0 keeps the NPC standing, so the move's point carries the facing and not a path
        // target. The 1.5 is the remote heading, which must come through whether or not the aim
        // point is far enough away.
        host.remote_motion = {0.0f, 1, c.aim, 1.5f, 1};
        host.secondary_3314 = [] { return std::optional<std::array<std::uint8_t, 2>>({2, 2}); };
        run_npc_locomotion(stage.npc->component, host);
        const NpcAiSend move = stage.last_move();
        EXPECT_EQ(move.point, c.facing) << c.aim[0] << " " << c.aim[1];
        EXPECT_EQ(move.heading, 1.5f);  // the remote facing
    }
}

// A local NPC that sees its target faces the last known position its
// perception holds, from four units on; without a perception it cannot.
TEST(NpcLocomotion, ALocalNpcFacesTheLastKnownPositionOnlyFromFourUnits) {
    struct Case {
        std::array<float, 4> known;
        std::array<float, 4> facing;
    };
    // At 3.9 units the NPC keeps its own forward. A point exactly 4 units behind gives (0, -1, 0).
    // For (0, 6, 0.5) the length is about 6.02, so the expected direction is about (0, 0.997,
    // 0.083).
    for (const Case c :
         {Case{{3.9f, 0, 0, 1}, {0, 0, 0, 0}}, Case{{0, -4.0f, 0, 1}, {0, -4.0f, 0, 0}},
          Case{{0, 6, 0.5f, 1}, {0, 6, 0.5f, 0}}}) {
        Stage stage;
        stage.system.secondary_state_entry = [](std::uint8_t state) { return state == 2; };
        NpcPerception perception;
        perception.last_known_position = c.known;
        NpcAiHost host = stage.npc->host(*stage.actor);
        // The host keeps a plain pointer, so the perception has to live until the locomotion run
        // of this case is over.
        host.perception = &perception;
        host.secondary_3314 = [] { return std::optional<std::array<std::uint8_t, 2>>({2, 2}); };
        stage.npc->component.perception_flags = 0x05;  // in the cone, the line clear
        run_npc_locomotion(stage.npc->component, host);
        const NpcAiSend move = stage.last_move();
        // Standing, the NPC turns to the facing (normalised), else keeps its
        // own forward (+y).
        std::array<float, 4> expected{0, 1, 0, 0};
        const float length = std::sqrt(c.facing[0] * c.facing[0] + c.facing[1] * c.facing[1] +
                                       c.facing[2] * c.facing[2]);
        if (length > 0.0f)
            expected = {c.facing[0] / length, c.facing[1] / length, c.facing[2] / length, 0.0f};
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(move.point[i], expected[i], 1e-6f) << c.known[1] << " " << i;
    }
    Stage stage;
    stage.system.secondary_state_entry = [](std::uint8_t state) { return state == 2; };
    NpcAiHost host = stage.npc->host(*stage.actor);
    // The flags still say the target is seen, so the run has to read the last known position;
    // without a perception it stops there and does not fall back to the NPC's forward.
    host.perception = nullptr;
    host.secondary_3314 = [] { return std::optional<std::array<std::uint8_t, 2>>({2, 2}); };
    stage.npc->component.perception_flags = 0x05;
    EXPECT_EQ(test::error_of([&] { run_npc_locomotion(stage.npc->component, host); }),
              "NPC AI: 0014bff0's aim facing reads the perception's last known position (not "
              "hosted)");
}

// A script's facial request (look entry 2) turns a standing NPC toward the
// eye of what it names, near or far, over the aim facing; an object the
// perception no longer knows, or one whose ID changed, stops with its name.
TEST(NpcLocomotion, AFacialRequestTurnsTheNpcTowardWhatItNames) {
    static constexpr std::uint64_t kShooter = 0x100000;
    struct Case {
        const char* name;
        std::array<float, 4> eye;
    };
    // The NPC stands at the origin, so the eye position is also the direction to it. For (-3, 0,
    // 1.5) the length is about 3.354, giving the point (-0.894, 0, 0.447). Three units is closer
    // than the four the aim facing needs, which shows that the limit does not hold for a facial
    // request.
    for (const Case c : {Case{"three units to its left", {-3.0f, 0.0f, 1.5f, 1.0f}},
                         Case{"twenty behind", {0.0f, -20.0f, 1.5f, 1.0f}}}) {
        SCOPED_TRACE(c.name);
        Stage stage;
        NpcPerceptionHost sense;
        // Knows one key only and reports the ID that the look entry stores. Both have to agree
        // before the entry counts as resolved.
        sense.object = [](std::uint64_t key) -> std::optional<NpcSenseObject> {
            if (key != kShooter) return std::nullopt;
            NpcSenseObject view;
            view.id = 458753;
            return view;
        };
        NpcAttackHost attack;
        attack.eye_c0 = [&c](std::uint64_t key, std::int32_t part) {
            EXPECT_EQ(key, kShooter);
            // The eye is asked for with part -1, the same argument the error at the end of this
            // test names.
            EXPECT_EQ(part, -1);
            return c.eye;
        };
        NpcAiHost host = stage.npc->host(*stage.actor);
        host.sense = &sense;
        host.attack = &attack;
        NpcAiComponent& comp = stage.npc->component;
        comp.looks[2] = {kShooter, 458753, 5.0f, 100, 1, 1};
        run_npc_locomotion(comp, host);
        const NpcAiSend move = stage.last_move();
        const float length = std::sqrt(c.eye[0] * c.eye[0] + c.eye[1] * c.eye[1] + c.eye[2] * c.eye[2]);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(move.point[i], c.eye[i] / length, 1e-6f) << i;
        // Heading 0 is +y and grows toward -x, so the object on the left gives half pi. For the
        // one behind, negating the zero x gives -0, and atan2 then yields minus pi; plus pi would
        // fail.
        EXPECT_FLOAT_EQ(move.heading, std::atan2(-c.eye[0], c.eye[1]));
    }
    Stage stage;
    NpcPerceptionHost sense;
    // Answers any key with ID 7 while the entry stores 458753, as if another object had taken the
    // place of the one named.
    sense.object = [](std::uint64_t) -> std::optional<NpcSenseObject> {
        NpcSenseObject view;
        view.id = 7;
        return view;
    };
    NpcAiHost host = stage.npc->host(*stage.actor);
    NpcAiComponent& comp = stage.npc->component;
    comp.looks[2] = {kShooter, 458753, 5.0f, 100, 1, 1};
    // The three failures are reached in the order the run needs its services: first no perception
    // views, then an ID that does not match, then no source for the eye. Each step repairs the one
    // before it, so the next check is the one that stops the run.
    host.sense = nullptr;
    EXPECT_EQ(test::error_of([&] { run_npc_locomotion(comp, host); }),
              "NPC AI: 0014bff0's look entry 2 resolves its object (0014d350) through the perception "
              "views (not hosted)");
    host.sense = &sense;
    EXPECT_EQ(test::error_of([&] { run_npc_locomotion(comp, host); }),
              "NPC AI: 0014bff0 with look entry 2 unresolved (0014c790 reaches 0014c990 with the "
              "facing sp+610 unwritten)");
    // Now the stored ID matches the view, the entry resolves, and the run gets as far as reading
    // the eye.
    comp.looks[2].object_id = 7;
    host.attack = nullptr;
    EXPECT_EQ(test::error_of([&] { run_npc_locomotion(comp, host); }),
              "NPC AI: 0014bff0's look entry 2 reads its object's eye (virtual +c0(-1), not hosted)");
}

// The threshold itself still counts as standing: 0.000001 sends speed 0, and only more than that
// walks. The sent speed is capped at 1, so 3.0 goes out as 1.0, while net_travel_speed is told the
// uncapped 3.0.
TEST(NpcLocomotion, ANetworkNpcStandsBelowItsSpeedThreshold) {
    struct Case {
        float speed;
        float sent_speed;
        bool walks;
    };
    for (const Case c : {Case{0.0000005f, 0.0f, false}, Case{0.000001f, 0.0f, false},
                         Case{0.5f, 0.5f, true}, Case{3.0f, 1.0f, true}}) {
        Stage stage;
        // A walking NPC sends this target as its point. A standing one sends zeros, because the
        // aim below lies at the origin and gives no facing.
        stage.npc->component.path.target = {7, 8, 9, 1};
        stage.npc->component.path.direction = {0, 1, 0, 0};
        NpcAiHost host = stage.npc->host(*stage.actor);
        host.control_kind = 2;
        host.remote_motion = {c.speed, 0, {0, 0, 0, 1}, 0.25f, 1};
        std::vector<float> reported;
        host.net_travel_speed = [&](float s) { reported.push_back(s); };
        run_npc_locomotion(stage.npc->component, host);
        const NpcAiSend move = stage.last_move();
        EXPECT_EQ(move.speed, c.sent_speed) << c.speed;
        EXPECT_EQ(move.point,
                  c.walks ? (std::array<float, 4>{7, 8, 9, 1}) : (std::array<float, 4>{}));
        // Comparing the whole list also checks that the speed is reported exactly once per run, as
        // 0 when the NPC stands.
        EXPECT_EQ(reported, (std::vector<float>{c.walks ? c.speed : 0.0f}));
    }
}

// Link 0 sets off even at 90 degrees, without an action. Link 3 at 90 degrees stays in state 2 and
// starts nothing; once aligned it goes to state 1 and asks for action 26. Direction (0.2, 1) on
// link 11 is about 11 degrees off, which is near enough to set off.
TEST(NpcLocomotion, TurnsTowardThePathBeforeSettingOffOnNarrowLinks) {
    struct Case {
        std::int32_t link;
        std::array<float, 4> direction;
        std::uint8_t state_after;
        std::vector<std::string> actions;
    };
    // The actor faces +y; +x is 90 degrees away.
    for (const Case& c : {Case{0, {1, 0, 0, 0}, 1, {}}, Case{3, {1, 0, 0, 0}, 2, {}},
                          Case{4, {0, 1, 0, 0}, 1, {"A: action 15 now"}},
                          Case{11, {0.2f, 1, 0, 0}, 1, {"A: action 16 now"}},
                          Case{3, {0, 1, 0, 0}, 1, {"A: action 26 later"}}}) {
        Stage stage;
        NpcAiComponent& comp = stage.npc->component;
        // State 2 is the turn before setting off. The run either leaves it there or moves it on to
        // 1, the state of a moving NPC.
        comp.move_state = 2;
        comp.link_action = c.link;
        comp.path.direction = c.direction;
        comp.path.flags = 0;
        comp.path.next_node = -1;
        NpcAiHost host = stage.npc->host(*stage.actor);
        run_npc_locomotion(comp, host);
        EXPECT_EQ(comp.move_state, c.state_after) << c.link;
        std::vector<std::string> actions;
        for (const std::string& line : stage.actors.log) {
            // A prefix test: finding the text at position 0 keeps the action lines and leaves out
            // whatever else the run logged.
            if (line.rfind("A: action", 0) == 0) actions.push_back(line);
        }
        EXPECT_EQ(actions, c.actions) << c.link;
    }
}

TEST(NpcLocomotion, MissingServicesStopWithTheirNames) {
    Stage stage;
    NpcAiComponent& comp = stage.npc->component;
    NpcAiHost host = stage.npc->host(*stage.actor);
    // Each step picks flags that lead to one particular read. The flags are assigned, not added,
    // so a step does not run into the failure of the one before it.
    comp.perception_flags = 0x10;
    stage.record().held_class = 2;
    EXPECT_EQ(test::error_of([&] { run_npc_locomotion(comp, host); }),
              "NPC AI: 0014bff0's aim facing reads the held weapon's hold class (001437a0, "
              "NpcAiActor::held_class)");
    comp.perception_flags = 0x05;
    EXPECT_EQ(test::error_of([&] { run_npc_locomotion(comp, host); }),
              "NPC AI: 0014bff0's aim facing reads the secondary component +3314 "
              "(NpcAiActor::secondary_3314)");
    // With no perception flags the aim facing is skipped, and the run gets as far as the carried
    // body's region.
    comp.perception_flags = 0;
    stage.record().status = 0x400000;  // a carried body
    EXPECT_EQ(test::error_of([&] { run_npc_locomotion(comp, host); }),
              "NPC AI: 0014bff0 for a carried body reads the actor's region (0014d410, "
              "NpcAiActor::region_2fe0)");
}

}  // namespace npc_locomotion_test
