/*
 * Calls the NPC's mode functions one message at a time and checks the routes, sends and component
 * fields that result. A request function only stores the pending mode and its object, node or
 * place; no thinker runs here, so the tests set the mode by hand before calling it. The message
 * {0, 0, -1} starts a mode, {0, 3, -1} is its countdown running out, and {1, 6, n} is the arrival
 * at node n. The Modes fixture supplies the objects and records what the modes ask for.
 */
#include "npc_modes.h"

#include <gtest/gtest.h>

#include "error_text.h"
#include "npc_ai_component.h"
#include "npc_sub_hosts.h"
#include "npc_test_battle.h"

namespace npc_modes_test {
using namespace tovik;

// Objects have both a key, used by the views and lookups, and an ID, used by requests and
// mode_object. The two differ on purpose, so mixing them up finds nothing.
constexpr std::uint64_t kBody = 0x100007;
constexpr std::int32_t kBodyId = 7;
constexpr std::uint64_t kGrenade = 0x100009;
constexpr std::int32_t kGrenadeId = 9;

// The battle NPC with a body (an AI's, dying unless told) at (20, 0) and a
// grenade at (0, 20); its host finds both by ID and records the routes and
// sends the modes ask for.
struct Modes : test::Battle {
    // The host handed to the modes. Tests take single services out of it to reach the errors for a
    // missing one.
    NpcAiHost h;
    std::vector<NpcVec4f> routed_points;
    std::vector<std::int32_t> routed_nodes;
    std::vector<NpcAiSend> sent;

    // The callbacks set here hold a pointer to this fixture, so it must not be copied or moved
    // once built.
    Modes() {
        NpcSenseObject body;
        body.id = kBodyId;
        body.present = body.enabled = body.is_actor = 1;
        // Controller kind 2 is an AI, 1 a player and 0 none; the carry mode chooses its route by
        // it.
        body.controller_kind = 2;
        // Life state 2 is dying and 3 is dead. The body starts out dying, so a test that needs it
        // dead has to say so.
        body.life_state = 2;
        body.ai_region = 0;
        body.team = 1;
        body.position = {20.0f, 0.0f, 0.0f, 1.0f};
        objects[kBody] = body;
        NpcSenseObject grenade;
        grenade.id = kGrenadeId;
        grenade.present = grenade.enabled = 1;
        grenade.position = {0.0f, 20.0f, 0.0f, 1.0f};
        objects[kGrenade] = grenade;
        // The link is changed as a copy and set back before host_now() builds the host, so the NPC
        // already has these lookups by then.
        NpcCombatLink l = npc->combat_link;
        // An identity matrix with the position in elements 12 to 14. It is built on each call, so
        // it follows an object that a test moves.
        l.world_f4_of = [this](std::uint64_t key) {
            const NpcVec4f p = objects[key].position;
            return NpcMatrix16{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, p[0], p[1], p[2], 1};
        };
        l.hold_4c_of = [](std::uint64_t) { return 2; };
        // One unit above the object's position. For the body at (20, 0, 0) this is the head at
        // height 1 that the carried player test expects.
        l.node_14_of = [this](std::uint64_t key) {
            const NpcVec4f p = objects[key].position;
            return NpcMatrix16{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, p[0], p[1], p[2] + 1.0f, 1};
        };
        l.projectile_view = [](std::uint64_t key) -> std::optional<NpcProjectileView> {
            // Only the grenade has a projectile view. The body can be found by ID but has none,
            // which the flight test uses for its error.
            if (key != kGrenade) return std::nullopt;
            NpcProjectileView v;
            v.position = {0.0f, 20.0f, 0.0f, 1.0f};
            return v;
        };
        npc->set_combat_link(l);
        sense.player_region = [](std::int32_t team) { return 10 + team; };
        h = host_now();
        h.object_by_id = [this](std::int32_t id) -> std::uint64_t {
            for (const auto& [key, view] : objects)
                if (view.id == id && key < kNpcNodeHandleBase) return key;
            return 0;
        };
        h.carry->route_to_point = [this](const NpcVec4f& p, std::int32_t) {
            routed_points.push_back(p);
            return std::optional<std::uint8_t>(1);
        };
        // Both modes share this recorder, so routed_points holds the points asked for by either of
        // them.
        h.go_to_body->route_to_point = h.carry->route_to_point;
        h.carry->route_to_node = [this](std::int32_t n) {
            routed_nodes.push_back(n);
            return std::optional<std::uint8_t>(1);
        };
        h.send = [this](const NpcAiSend& s) { sent.push_back(s); };
    }
    bool sent_action(std::int32_t action) const {
        // Kind 2 is an action send; the kind is checked first because other sends may hold the
        // same number in that field.
        for (const NpcAiSend& s : sent)
            if (s.kind == 2 && s.action == action) return true;
        return false;
    }
};

// Only life state 3 gives a route, for an AI's body and a player's alike; alive (0) and dying (2)
// give none. Speed 0.5 at priority 10 is set in each case, so the speed alone does not tell
// whether a route was asked for.
TEST(NpcModes, GoToOnlyGoesToTheDead) {
    struct Case {
        std::uint8_t life;
        std::uint8_t controller_kind;
        std::size_t routes;
    };
    for (const Case& k : {Case{0, 2, 0}, Case{2, 2, 0}, Case{3, 2, 1}, Case{3, 1, 1}}) {
        Modes m;
        m.objects[kBody].life_state = k.life;
        m.objects[kBody].controller_kind = k.controller_kind;
        request_go_to_object(m.c(), kBodyId);
        EXPECT_EQ(m.c().pending_mode, 7);
        EXPECT_EQ(m.c().pending_node, -1);
        m.c().mode = 7;
        EXPECT_TRUE(go_to_mode(m.c(), NpcAiMessage{0, 0, -1}, m.h));
        EXPECT_EQ(m.routed_points.size(), k.routes) << int(k.life);
        if (k.routes != 0) {
            EXPECT_EQ(m.routed_points[0], (NpcVec4f{20.0f, 0.0f, 0.0f, 1.0f}));
        }
        EXPECT_EQ(m.c().travel_speed, 0.5f);
        EXPECT_EQ(m.c().travel_speed_priority, 10);
    }
    // Without a lookup of the level's objects (NPCs that do not perceive)
    // no body is known: nothing is routed, and the mode still runs.
    {
        Modes m;
        m.objects[kBody].life_state = 3;
        m.h.object_by_id = nullptr;
        request_go_to_object(m.c(), kBodyId);
        m.c().mode = 7;
        EXPECT_TRUE(go_to_mode(m.c(), NpcAiMessage{0, 0, -1}, m.h));
        EXPECT_TRUE(m.routed_points.empty());
        EXPECT_EQ(m.c().travel_speed, 0.5f);
    }
    // Toward a node: a route of the route manager.
    Modes m;
    request_go_to_node(m.c(), 2);
    m.c().mode = 7;
    go_to_mode(m.c(), NpcAiMessage{0, 0, -1}, m.h);
    // This route goes through the route manager and not through the recorders above, hence the
    // different check.
    EXPECT_TRUE(m.route_requested());
}

// Kinds 2 and 3 are taken and kind 1 is not, the accept flag must be set, and an NPC already in
// mode 8 refuses. The function returns false even for a request it takes, so the result is read
// from the fields; a refusal leaves object and place at -1.
TEST(NpcModes, ACarryRequestNeedsKindAcceptAndAnotherMode) {
    struct Case {
        std::int32_t kind;
        bool accept;
        std::int32_t mode;
        bool taken;
    };
    for (const Case& k : {Case{1, true, 0, false}, Case{2, false, 0, false},
                          Case{3, true, 8, false}, Case{2, true, 0, true}, Case{3, true, 4, true}}) {
        NpcAiComponent c;
        c.mode = k.mode;
        EXPECT_FALSE(request_carry_body(c, k.kind, k.accept, 4, kBodyId));
        EXPECT_EQ(c.pending_mode == 8, k.taken);
        EXPECT_EQ(c.mode_object, k.taken ? kBodyId : -1);
        EXPECT_EQ(c.mode_place, k.taken ? 4 : -1);
    }
}

TEST(NpcModes, ADyingBodyMakesTheCarrierWaitAskingEveryThreeFrames) {
    Modes m;
    request_carry_body(m.c(), 2, true, 4, kBodyId);
    m.c().mode = 8;
    carry_body_mode(m.c(), NpcAiMessage{0, 0, -1}, m.h);
    // Stage -1 is the wait for the body to die. Stage 0 is the walk to it and stage 1 the
    // carrying.
    EXPECT_EQ(m.c().mode_stage, -1);
    EXPECT_EQ(m.c().travel_speed, 0.1f);
    // The thinker's countdown: each time it runs out the mode is asked again.
    std::vector<int> asked;
    // The countdown is set to 3, so it reaches zero in frame 2, and each call that still finds the
    // body dying sets it again: 2, 5, 8. The body dies at the start of frame 8, before that
    // frame's call, so the third call is the one that routes.
    for (int frame = 0; frame < 10; ++frame) {
        if (frame == 8) m.objects[kBody].life_state = 3;
        if (m.c().notice_countdown > 0 && --m.c().notice_countdown == 0) {
            asked.push_back(frame);
            EXPECT_TRUE(carry_body_mode(m.c(), NpcAiMessage{0, 3, -1}, m.h));
        }
    }
    EXPECT_EQ(asked, (std::vector<int>{2, 5, 8}));
    // Dead at the third: an AI's body is walked to at its path node.
    EXPECT_EQ(m.routed_nodes, (std::vector<std::int32_t>{2}));
    EXPECT_EQ(m.c().mode_stage, 0);
    // A countdown of -1 is off: the loop above counts only values over zero, so the walk is not
    // interrupted by more questions.
    EXPECT_EQ(m.c().notice_countdown, -1);
    // There: pick it up, carry it to node 4, put it down and let go.
    carry_body_mode(m.c(), NpcAiMessage{1, 6, 2}, m.h);
    EXPECT_TRUE(m.sent_action(43));
    EXPECT_EQ(m.c().mode_stage, 1);
    // Set high so that the zero after putting the body down can only come from the mode letting
    // go. Node 4 is the place stored by the request at the start.
    m.c().pending_mode_priority = 100;
    EXPECT_TRUE(carry_body_mode(m.c(), NpcAiMessage{0, 3, -1}, m.h));
    EXPECT_EQ(m.routed_nodes, (std::vector<std::int32_t>{2, 4}));
    carry_body_mode(m.c(), NpcAiMessage{1, 6, 4}, m.h);
    EXPECT_TRUE(m.sent_action(44));
    EXPECT_EQ(m.sent.back().notice_a, kBodyId);
    EXPECT_EQ(m.c().pending_mode_priority, 0);
    EXPECT_EQ(m.c().pending_mode, 0);
}

TEST(NpcModes, ACarriedPlayerIsRoutedToByPointAndAFailedRouteLetsGo) {
    Modes m;
    m.objects[kBody].life_state = 3;
    m.objects[kBody].controller_kind = 1;
    // The object is set directly, without a request, so no place is stored; this test ends before
    // one is needed.
    m.c().mode_object = kBodyId;
    m.c().mode = 8;
    EXPECT_TRUE(carry_body_mode(m.c(), NpcAiMessage{0, 3, -1}, m.h));
    EXPECT_EQ(m.routed_points, (std::vector<NpcVec4f>{{20.0f, 0.0f, 1.0f, 1.0f}}));  // the head
    m.c().pending_mode_priority = 100;
    // This message reports the failed route. The mode drops its priority to 0, which lets another
    // mode take over.
    carry_body_mode(m.c(), NpcAiMessage{1, 3, -1}, m.h);
    EXPECT_EQ(m.c().pending_mode_priority, 0);

    // A body of no controller cannot be carried.
    Modes odd;
    odd.objects[kBody].life_state = 3;
    odd.objects[kBody].controller_kind = 0;
    odd.c().mode_object = kBodyId;
    EXPECT_EQ(test::error_of([&] { carry_body_mode(odd.c(), NpcAiMessage{0, 3, -1}, odd.h); }),
              "NPC AI mode 8 (00153150): a body without a player or AI controller (+58 null: "
              "00153284 calls its virtual +58 through null)");
    // The body still has no controller, yet the error names the missing host, so that check comes
    // before the look at the body.
    odd.h.carry = nullptr;
    EXPECT_EQ(test::error_of([&] { carry_body_mode(odd.c(), NpcAiMessage{0, 3, -1}, odd.h); }),
              "NPC AI mode 8 (00153150): mode 8 needs its host (NpcAiHost::carry)");
}

// The mode looks at the grenade again each time its countdown of 4 runs out, so a pick-up is
// noticed then and not at once. While the grenade is present the priority of 50 stays; once it is
// gone the mode asks for mode 1 and gives up its priority.
TEST(NpcModes, APickedUpGrenadeEndsTheFlightAtTheNextCountdown) {
    Modes m;
    m.c().mode_object = kGrenadeId;
    m.c().mode = 10;
    EXPECT_TRUE(flee_projectile_mode(m.c(), NpcAiMessage{0, 0, -1}, m.h));
    EXPECT_TRUE(m.search_queued());  // a node hidden from the grenade
    EXPECT_EQ(m.c().search_kind, 2);
    EXPECT_EQ(m.c().travel_speed, 0.9f);
    EXPECT_EQ(m.c().notice_countdown, 4);
    m.c().pending_mode_priority = 50;
    flee_projectile_mode(m.c(), NpcAiMessage{0, 3, -1}, m.h);
    EXPECT_EQ(m.c().pending_mode_priority, 50);  // still there
    m.objects[kGrenade].present = 0;              // someone picked it up
    flee_projectile_mode(m.c(), NpcAiMessage{0, 3, -1}, m.h);
    EXPECT_EQ(m.c().pending_mode, 1);
    EXPECT_EQ(m.c().pending_mode_priority, 0);
    EXPECT_EQ(m.c().notice_countdown, 4);

    // The ID resolves to an existing object, but one without a projectile view, which is an error
    // and not the same as a grenade that is gone.
    m.c().mode_object = kBodyId;
    EXPECT_EQ(test::error_of([&] { flee_projectile_mode(m.c(), NpcAiMessage{0, 3, -1}, m.h); }),
              "NPC AI mode 10 (001535e0): 00153638: +f4 names an object that is not a thrown "
              "projectile");
    m.h.projectile = nullptr;
    EXPECT_EQ(test::error_of([&] { flee_projectile_mode(m.c(), NpcAiMessage{0, 0, -1}, m.h); }),
              "NPC AI mode 10 (001535e0): the host does not supply the projectile view "
              "(NpcAiHost::projectile)");
}

TEST(NpcModes, HidingSearchesAndWatchesAnUnseenEnemy) {
    Modes m;
    std::array<std::uint8_t, 256> teams{};
    // The matrix is 16 by 16 in one array: the row is the NPC's own team, the column the other
    // team.
    teams[static_cast<std::size_t>(team(m.c()) * 16)] = 1;  // the NPC's team hates team 0
    m.sense.team_matrix = &teams;
    m.see(false);
    m.c().mode = 6;
    EXPECT_TRUE(hide_mode(m.c(), NpcAiMessage{0, 0, -1}, m.h));
    EXPECT_EQ(m.c().weapon_ready, 0);
    EXPECT_EQ(m.c().notice_countdown, 60);
    EXPECT_TRUE(m.search_queued());
    // The finished search makes the NPC look at the enemy for 1.0 at priority 0, so a request of
    // higher priority can replace that look.
    hide_mode(m.c(), NpcAiMessage{1, 7, 10}, m.h);
    EXPECT_EQ(m.c().looks[0].object, test::kBattleEnemy);
    EXPECT_EQ(m.c().looks[0].timer, 1.0f);
    EXPECT_EQ(m.c().looks[0].priority, 0);
    // The last message returns false and makes the weapon ready again, undoing what the first one
    // did.
    EXPECT_FALSE(hide_mode(m.c(), NpcAiMessage{0, 1, -1}, m.h));
    EXPECT_EQ(m.c().weapon_ready, 1);

    Modes lost;
    lost.h.routes = nullptr;
    EXPECT_EQ(test::error_of([&] { hide_mode(lost.c(), NpcAiMessage{0, 0, -1}, lost.h); }),
              "NPC AI mode 6 (001548f0): the node search needs the route manager 004ed9b0 "
              "(NpcAiHost::routes / route_client)");
}

TEST(NpcModes, ScriptRequestsWithARouteAndStops) {
    Modes m;
    // Mode 7 is refused without an error: no pending mode and no route. Mode 3 is taken at
    // priority 100 and asks for its route at once.
    request_mode_with_route(m.c(), 7, 2, m.h);
    EXPECT_EQ(m.c().pending_mode, 0);
    EXPECT_FALSE(m.route_requested());
    request_mode_with_route(m.c(), 3, 2, m.h);
    EXPECT_EQ(m.c().pending_mode, 3);
    EXPECT_EQ(m.c().pending_mode_priority, 100);
    // The route between neighbours is ready at once, and its step keeps the kind.
    EXPECT_TRUE(m.c().search_kind == 3 || m.c().last_search_kind == 3);
    EXPECT_TRUE(m.route_requested());

    // Both fields start at 1 so that the zeros below show that the stop cleared them.
    m.c().move_state = 1;
    m.c().look_resume = 1;
    stop_for(m.c(), 30, 2.5f, m.h);
    EXPECT_EQ(m.c().move_state, 0);
    EXPECT_EQ(m.c().move_priority, 30);
    EXPECT_EQ(m.c().pause_timer, 2.5f);
    EXPECT_EQ(m.c().look_resume, 0);
}

}  // namespace npc_modes_test
