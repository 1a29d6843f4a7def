#include <gtest/gtest.h>

#include <algorithm>

#include "error_text.h"
#include "npc_test_remote.h"

namespace npc_remote_update_test {
using namespace tovik;
using test::Remote;

// Without published aim: 58 and 63 every frame, and the combat link's aim is
// never asked.
TEST(NpcRemoteUpdate, WithoutAimEveryFrameStandsDown) {
    Remote r;
    for (int frame = 0; frame < 2; ++frame) {
        r.update();
        EXPECT_EQ(r.actions(), (std::vector<std::int32_t>{58, 63}));
        for (const std::string& c : r.calls) EXPECT_NE(c.rfind("aim", 0), 0u) << c;
    }
}

// Due shots: with shots left and the timers run down one shot fires (59;
// then 62); with no shots left and the burst pause running nothing fires and
// only 57 and 62 are sent; when the pause is over a burst of seed & 7 + 3
// begins with a pause of (seed & 15 x 0.01 + 0.2) x 4.
TEST(NpcRemoteUpdate, DueShotsReplayTheOwnersBursts) {
    struct Case {
        const char* what;
        std::int16_t shots;
        float pause;
        std::vector<std::int32_t> actions;
        std::int16_t shots_after;
        float pause_after;
    };
    const Case cases[] = {
        {"shot", 2, 0.0f, {57, 59, 62}, 1, 0.0f},
        {"pausing", 0, 0.5f, {57, 62}, 0, 0.4f},
        {"new burst", 0, 0.05f, {57, 62}, 8, 1.0f},
    };
    for (const Case& c : cases) {
        Remote r;
        r.aim = r.aiming(1);
        r.npc.remote_state.shots_left = c.shots;
        r.npc.remote_state.fire_interval = 0.25f;
        r.npc.component.burst_pause = c.pause;
        r.update();
        EXPECT_EQ(r.actions(), c.actions) << c.what;
        EXPECT_EQ(r.npc.remote_state.shots_left, c.shots_after) << c.what;
        EXPECT_FLOAT_EQ(r.npc.component.burst_pause, c.pause_after) << c.what;
        // The aim goes to the target's object with the sign-extended aim byte;
        // the immediate 57 and 62 reach the combat link at once.
        EXPECT_EQ(r.calls.front(), "aim 77 0 -2") << c.what;
        EXPECT_EQ(r.calls[1], "action 57") << c.what;
    }
    // The last round fired: a reload follows the shot.
    Remote empty;
    empty.aim = empty.aiming(1);
    empty.npc.remote_state.shots_left = 1;
    empty.inventory.slots[0].loaded = 0;
    empty.update();
    EXPECT_EQ(empty.actions(), (std::vector<std::int32_t>{57, 59, 60, 62}));
    // No shot due: the aim point, pushed out along the forward row when it is
    // nearer than 3, then 63.
    Remote idle;
    idle.aim = idle.aiming(1);
    idle.aim->aim_at_point = 1;
    idle.aim->aim_point = {11.0f, 0.0f, 0.0f, 1.0f};
    idle.due = false;
    idle.update();
    EXPECT_EQ(idle.actions(), (std::vector<std::int32_t>{57, 63}));
    EXPECT_EQ(idle.npc.frame_record.sends[0].action_point, (NpcVec4f{11.0f, 20.0f, 0.0f, 1.0f}));
}

// A remote NPC more than 4 units from the owner's position is snapped to it
// (the combat link has no state 38); at exactly 4 it walks.
TEST(NpcRemoteUpdate, SnapsToTheOwnerOnlyBeyondFourUnits) {
    for (const float away : {4.5f, 4.0f}) {
        Remote r;
        NpcRemoteMotion m;
        m.position = {10.0f + away, 0.0f, 0.0f, 1.0f};
        r.motion = m;
        r.actors.teleports.clear();
        r.update();
        ASSERT_EQ(r.actors.teleports.size(), away > 4.0f ? 1u : 0u) << away;
        if (away > 4.0f) {
            EXPECT_EQ(r.actors.teleports[0][12], 14.5f);
        }
    }
}

// The speed blend: approach 1 speeds up from the larger of the two by 0.015
// (at most 1.0), approach 2 slows down from the smaller (at least 0.0),
// approach 0 takes the published speed as it is. The approach comes from the
// destination node's place in the route.
TEST(NpcRemoteUpdate, TheSpeedBlendFollowsTheApproach) {
    struct Case {
        std::int32_t route_index;  // destination node 1 at index 1 of {0, 1, 2}
        float blend;
        float speed;
        std::uint8_t approach;
        float expected;
    };
    const Case cases[] = {
        {1, 0.2f, 0.9f, 1, 0.915f},  // still ahead: speed up
        {-1, 0.5f, 0.01f, 2, 0.0f},  // passed earlier: slow down
        {0, 0.5f, 0.4f, 2, 0.385f},  // just passed, the owner farther from node 2
        {5, 0.5f, 1.25f, 0, 1.25f},  // not in the route: the published speed
    };
    for (const Case& c : cases) {
        Remote r;
        NpcRemoteMotion m;
        m.position = {10.0f, 1.0f, 0.0f, 1.0f};
        m.speed = c.speed;
        r.motion = m;
        auto route = std::make_shared<NpcRouteBuffer>();
        route->nodes = c.route_index == 5 ? std::vector<std::int32_t>{0, 2}
                                          : std::vector<std::int32_t>{0, 1, 2};
        r.npc.component.path.route = route;
        r.npc.component.path.route_index = c.route_index;
        r.npc.component.path.next_node = 2;
        r.npc.component.path.remaining = 10.0f;
        r.npc.component.path.flags = 0;  // walking
        r.npc.remote_state.speed_blend = c.blend;
        r.update();
        EXPECT_EQ(r.npc.remote_state.approach, c.approach) << c.route_index;
        EXPECT_FLOAT_EQ(r.npc.remote_state.speed_blend, c.expected) << c.route_index;
    }
}

// Without an owning object, away from its node and not grounded, the contact
// timer runs; past 1.0 the actor is deactivated and the terrain activation
// asked. A reached node resets the timer.
TEST(NpcRemoteUpdate, LostContactDeactivatesAfterOneSecond) {
    Remote r;
    r.owner = 0x20000;
    r.npc.remote_state.node = -1;
    r.npc.component.grounded = 0;
    r.actors.log.clear();
    for (int frame = 0; frame < 3; ++frame) {
        r.npc.component.grounded = 0;
        r.update(0.6f);
    }
    EXPECT_EQ(r.calls.back(), "terrain");
    EXPECT_EQ(std::count(r.actors.log.begin(), r.actors.log.end(), "A: deactivate"), 1);
    EXPECT_FLOAT_EQ(r.npc.remote_state.contact_timer, 1.8f);

    r.npc.remote_state.node = 1;  // node 1 is always reached
    r.npc.component.grounded = 0;
    r.update(0.6f);
    EXPECT_EQ(r.npc.remote_state.contact_timer, 0.0f);
    EXPECT_TRUE(r.npc.remote_node_test(*r.body));
    r.npc.remote_state.node = -1;
    EXPECT_FALSE(r.npc.remote_node_test(*r.body));
}

// A node teleport places the NPC on its node facing the published heading,
// writes the node into the owner's record and clears the request; without a
// node it stops with its message.
TEST(NpcRemoteUpdate, NodeTeleportPlacesTheNpcOnItsNode) {
    Remote r;
    NpcRemoteMotion m;
    m.position = {10.0f, 0.0f, 0.0f, 1.0f};
    r.motion = m;
    ASSERT_TRUE(r.npc.received_teleport_node(2));
    r.update();
    ASSERT_EQ(r.actors.teleports.size(), 1u);
    EXPECT_EQ(r.actors.teleports[0][12], 20.0f);
    EXPECT_EQ(r.actors.teleports[0][0], 1.0f);  // heading 0: the identity rotation
    EXPECT_EQ(r.npc.remote_state.flags & 0x04, 0);
    EXPECT_NE(std::find(r.calls.begin(), r.calls.end(), "teleport"), r.calls.end());

    Remote lost;
    lost.motion = m;
    lost.npc.remote_state.node = -1;
    lost.npc.remote_state.flags |= 0x04;
    EXPECT_EQ(test::error_of([&] { lost.update(); }),
              "NPC AI: the remote NPC's node teleport without a node (002d55cc reads 0015c2c0 "
              "of +1e8 = 0)");
}

// One update asks the remote link at most eight times besides the actions.
TEST(NpcRemoteUpdate, AnUpdateMakesAtMostEightLinkCalls) {
    Remote r;
    r.aim = r.aiming(1);
    NpcRemoteMotion m;
    m.position = {10.0f, 1.0f, 0.0f, 1.0f};
    r.motion = m;
    r.link_calls = 0;
    r.update();
    EXPECT_LE(r.link_calls, 8u);
    EXPECT_GE(r.link_calls, 5u);
}

TEST(NpcRemoteUpdate, MissingServicesNameThemselves) {
    struct Case {
        std::function<void(Remote&)> spoil;
        std::string message;
    };
    const Case cases[] = {
        {[](Remote& r) {
             NpcCombatLink l = r.npc.combat_link;
             l.aim = nullptr;
             r.npc.set_combat_link(l);
             r.aim = r.aiming(1);
         },
         "NPC AI: the remote NPC's aim 0022f5b0 needs the combat link (NpcCombatLink::aim)"},
        {[](Remote& r) {
             r.aim = r.aiming(1);
             r.aim->target_key = 0x777;
             r.npc.remote_link.object_of_key = [](std::uint32_t) { return std::uint64_t{5}; };
         },
         "NPC AI: the remote NPC's target is not an object the perception knows"},
        {[](Remote& r) {
             r.aim = r.aiming(1);
             r.npc.remote_link.fire_counter = nullptr;
         },
         "NPC AI: 002c4f20 needs the cNetHuman fire-counter link"},
        {[](Remote& r) {
             NpcCombatLink l = r.npc.combat_link;
             l.inventory = [] { return static_cast<WeaponInventory*>(nullptr); };
             r.npc.set_combat_link(l);
         },
         "NPC AI: the remote NPC's update 002d5160 for an actor without a combat inventory"},
        {[](Remote& r) {
             r.owner = 0x20000;
             r.npc.remote_state.node = -1;
             r.npc.remote_state.contact_timer = 1.5f;
             r.npc.component.grounded = 0;
             r.npc.remote_link.terrain_activation = nullptr;
         },
         "NPC AI: the remote NPC's lost contact needs NpcRemoteLink::terrain_activation "
         "(0042d790)"},
    };
    for (const Case& c : cases) {
        Remote r;
        c.spoil(r);
        EXPECT_EQ(test::error_of([&] { r.update(); }), c.message);
    }
}

}  // namespace npc_remote_update_test
