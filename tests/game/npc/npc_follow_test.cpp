/*
 * Exercises npc_follow_mode, the handler of AI mode 9, by putting one NPC and one leader into a
 * simulated battle and sending it single messages. The fixture's callbacks read its fields at the
 * moment they are called, so a test changes distance, facing, speed or sight and then steps the
 * mode. Results are read back from the AI component, from a count of route requests and from the
 * sends recorded for the frame. Stage and speed carry over from step to step, while the tables
 * build a new fixture for each row.
 */
#include "npc_follow.h"

#include <gtest/gtest.h>

#include "error_text.h"
#include "npc_ai_component.h"
#include "npc_sub_hosts.h"
#include "npc_test_battle.h"

namespace npc_follow_test {
using namespace tovik;

// This is the object key; the component stores the ID kBattleEnemyId instead, and object_by_id
// turns that ID into this key.
constexpr std::uint64_t kLeader = test::kBattleEnemy;

// An NPC following the battle's player, who stands `distance` ahead of it on
// +y, faces `forward` and moves at `speed`; `blocked` hides it.
struct Follow : test::Battle {
    NpcVec4f forward{0.0f, 1.0f, 0.0f, 0.0f};
    float speed = 0.0f;
    bool blocked = false;
    std::int32_t hold = -1;
    NpcVisibilityQuery visibility;
    int route_requests = 0;
    NpcAiHost h;

    explicit Follow(float distance) {
        NpcCombatLink l = npc->combat_link;
        // Builds the matrix from `forward` on each call: row 0 is forward turned to its right, row
        // 1 is forward, the last row is the position. Forward (0, 1) gives the identity rotation;
        // (0, -1) gives rows (-1, 0) and (0, -1), a half turn. The lambdas capture `this`, so a
        // Follow must stay where it was constructed.
        l.world_f4_of = [this](std::uint64_t key) {
            const NpcVec4f p = objects[key].position;
            return NpcMatrix16{forward[1], -forward[0], 0, 0, forward[0], forward[1], 0, 0,
                               0,          0,           1, 0, p[0],       p[1],       p[2], 1};
        };
        // Ignores the key and answers the same speed for whatever object is asked about. The
        // follower's own speed is set apart from it, through navigation_speed.
        l.speed_of = [this](std::uint64_t) { return speed; };
        l.hold_4c_of = [this](std::uint64_t) { return hold; };
        npc->set_combat_link(l);
        visibility.blocking_object = [this](std::uint64_t, std::uint64_t) -> std::uint64_t {
            return blocked ? 0xE0000001u : 0u;
        };
        sense.visibility = &visibility;
        sense.player_region = [](std::int32_t) { return 0; };
        objects[kLeader].position = {0.0f, distance, 0.0f, 1.0f};
        c().mode = 9;
        c().mode_object = test::kBattleEnemyId;
        actors.of(*actor).navigation_speed = 0.5f;  // the NPC's own speed
        rebuild();
    }
    // Makes the host again from the present combat link. A test that changes the link calls this
    // afterwards, and has to put its own overrides on `h` after the call, because `h` is replaced
    // here.
    void rebuild() {
        h = host_now();
        h.object_by_id = [this](std::int32_t id) -> std::uint64_t {
            return id == test::kBattleEnemyId ? kLeader : 0;
        };
        // Copied out before the member is overwritten, so that the counting wrapper forwards to
        // the earlier function and not to itself.
        auto original = h.follow->request_route;
        h.follow->request_route = [this, original](std::int32_t a, std::int32_t b, std::int32_t r,
                                                   const NpcVec4f& p,
                                                   const std::shared_ptr<NpcRouteBuffer>& buf) {
            ++route_requests;
            original(a, b, r, p, buf);
        };
    }
    bool step() { return npc_follow_mode(c(), NpcAiMessage{0, 2, -1}, h); }
};

// One distance is tried with three starting stages, so the differing results come from the stage
// the follower was already in.
TEST(NpcFollow, AStandingPlayerSixAwayHoldsEachStage) {
    struct Case {
        std::int32_t stage;
        std::uint8_t moving;
        float speed;
    };
    // Stages 0 and 1 stand still; a follower catching up (2) keeps walking at 0.1.
    for (const Case& k : {Case{0, 0, 0.5f}, Case{1, 0, 0.5f}, Case{2, 1, 0.1f}}) {
        Follow f(6.0f);
        f.c().mode_stage = k.stage;
        f.c().travel_speed = 0.5f;
        // Each start makes the expected value tell something: stage 1 begins moving and must be
        // stopped, stage 2 begins at rest and must be set walking.
        f.c().move_state = k.stage == 1 ? 1 : 0;
        EXPECT_TRUE(f.step());
        EXPECT_EQ(f.c().mode_stage, k.stage);
        EXPECT_EQ(f.c().move_state, k.moving) << k.stage;
        EXPECT_EQ(f.c().travel_speed, k.speed) << k.stage;
    }
    // Within 1 of the player the follower is there and stops.
    Follow f(0.5f);
    // Starts in the catching-up stage and moving, so both values have to change for the checks
    // below to pass.
    f.c().mode_stage = 2;
    f.c().move_state = 1;
    f.step();
    EXPECT_EQ(f.c().mode_stage, 0);
    EXPECT_EQ(f.c().mode_place, 0);
    EXPECT_EQ(f.c().move_state, 0);
}

TEST(NpcFollow, TravelSpeedFollowsTheLeader) {
    struct Case {
        const char* what;
        float distance;
        NpcVec4f forward;
        float leader_speed;
        float own_speed;
        float before;
        std::int32_t stage;
        float after;
    };
    // The step is 0.025 towards the wanted speed: 0.5 becomes 0.525 when the NPC's own 0.5 is
    // below 1.1, and stays 0.5 when its own speed is already 1.1. In the slowing case 0.01 - 0.025
    // = -0.015 is below zero, so 0.05 is used.
    for (const Case& k : {
             // Far and standing: a slow follower jumps to 0.9, a fast one keeps its speed.
             Case{"standing 20 away", 20.0f, {0, 1, 0, 0}, 0.0f, 0.5f, 0.3f, 2, 0.9f},
             Case{"standing 20 away, fast", 20.0f, {0, 1, 0, 0}, 0.0f, 0.5f, 0.6f, 2, 0.6f},
             // Walking toward the NPC within offset + 6: wanted (0.3 - 0.1) / 2 = 0.1,
             // the NPC's own 0.5 is far above: slower by 0.025.
             Case{"coming closer", 5.0f, {0, -1, 0, 0}, 0.3f, 0.5f, 0.5f, 1, 0.475f},
             // Walking away within reach: catch up, wanted 0.5 + 2 x 0.3 = 1.1.
             Case{"walking away", 5.0f, {0, 1, 0, 0}, 0.3f, 0.5f, 0.5f, 2, 0.525f},
             Case{"matched", 5.0f, {0, 1, 0, 0}, 0.3f, 1.1f, 0.5f, 2, 0.5f},
             // Below zero after slowing: half of speed 1.
             Case{"slowed past zero", 5.0f, {0, -1, 0, 0}, 0.3f, 0.5f, 0.01f, 1, 0.05f},
             // The NPC itself standing: speed 1.
             Case{"own speed zero", 5.0f, {0, 1, 0, 0}, 0.3f, 0.0f, 0.5f, 2, 0.1f}}) {
        Follow f(k.distance);
        f.forward = k.forward;
        f.speed = k.leader_speed;
        f.actors.of(*f.actor).navigation_speed = k.own_speed;
        f.c().travel_speed = k.before;
        // Starting in stage 2 makes the rows that expect stage 1 prove a change; they are the ones
        // where the leader faces the NPC.
        f.c().mode_stage = 2;
        f.step();
        EXPECT_EQ(f.c().mode_stage, k.stage) << k.what;
        EXPECT_FLOAT_EQ(f.c().travel_speed, k.after) << k.what;
        // Priority 50 is written only along with a new speed. The rows whose speed stays at 0.6 or
        // 0.5 must leave the priority at 0.
        EXPECT_EQ(f.c().travel_speed_priority, k.before == k.after ? 0 : 50) << k.what;
        EXPECT_EQ(f.c().move_state, 1) << k.what;
    }
    // A script-held speed is not touched.
    Follow held(20.0f);
    // At this distance the table's first row raised 0.3 to 0.9; priority 60, above the 50 the mode
    // writes, prevents that here.
    held.c().travel_speed = 0.3f;
    held.c().travel_speed_priority = 60;
    held.step();
    EXPECT_EQ(held.c().travel_speed, 0.3f);
}

TEST(NpcFollow, ALeaderOutOfSightGivesStageThreeAndOneRoute) {
    Follow f(20.0f);
    f.blocked = true;
    f.c().mode_stage = 2;
    f.step();
    EXPECT_EQ(f.c().mode_stage, 3);
    EXPECT_EQ(f.route_requests, 1);
    // Two more steps with the leader still hidden must neither leave stage 3 nor ask for a second
    // route.
    f.step();
    f.step();
    EXPECT_EQ(f.c().mode_stage, 3);
    EXPECT_EQ(f.route_requests, 1);
    // Waypoints and the destination route straight to the follow point.
    std::vector<NpcVec4f> routed;
    f.h.follow->route_to_point = [&](const NpcVec4f& p, std::int32_t) -> std::optional<std::uint8_t> {
        routed.push_back(p);
        return 1;
    };
    EXPECT_TRUE(npc_follow_mode(f.c(), NpcAiMessage{1, 5, 2}, f.h));
    EXPECT_TRUE(npc_follow_mode(f.c(), NpcAiMessage{1, 6, 4}, f.h));
    // One entry for each of the two messages, and both equal the leader's position 20 ahead.
    EXPECT_EQ(routed, (std::vector<NpcVec4f>(2, NpcVec4f{0.0f, 20.0f, 0.0f, 1.0f})));
    // An empty result stands for a route call without a usable answer; the mode has to raise an
    // error and not pick a value.
    f.h.follow->route_to_point = [](const NpcVec4f&, std::int32_t) -> std::optional<std::uint8_t> {
        return std::nullopt;
    };
    EXPECT_EQ(test::error_of([&] { npc_follow_mode(f.c(), NpcAiMessage{0, 3, -1}, f.h); }),
              "NPC AI mode 9 (00153870): 0015fa70 returned an unset stack byte (0015efb0 updated a "
              "queued request in place)");
    // Back in sight within reach: the stage leaves 3.
    f.blocked = false;
    // The leader now walks away from the NPC at 0.3 from a distance of 4, which leads to the
    // catching-up stage.
    f.speed = 0.3f;
    f.objects[kLeader].position = {0.0f, 4.0f, 0.0f, 1.0f};
    f.step();
    EXPECT_EQ(f.c().mode_stage, 2);
}

TEST(NpcFollow, AFollowedNpcsNodeBecomesTheFollowersNode) {
    struct Case {
        std::int32_t hold;
        std::uint8_t ends_at_node;
        std::int32_t current;
        bool reported;
    };
    // Node 0 is the follower's own; 4 is new; -1 is none.
    for (const Case& k : {Case{4, 1, 4, true}, Case{4, 0, 4, false}, Case{0, 1, 0, false},
                          Case{-1, 1, 0, false}}) {
        Follow f(5.0f);
        // Makes the leader an AI-driven NPC, since a node is taken over only from a followed NPC.
        f.objects[kLeader].controller_kind = 2;
        f.objects[kLeader].ai_region = 0;
        f.hold = k.hold;
        f.h.follow->point_ends_at_node = k.ends_at_node;
        f.step();
        EXPECT_EQ(f.c().path.current_node, k.current);
        bool reported = false;
        // Other kinds of send may be in the record, so only kind 6 counts. Taking over node 4 is
        // reported only if the point ends at a node, and keeping node 0 is not reported.
        for (const NpcAiSend& s : f.npc->frame_record.sends) {
            if (s.kind == 6) {
                reported = true;
                EXPECT_EQ(s.notice_type, 0x51f0a8u);
                EXPECT_EQ(s.action, 45);
                EXPECT_EQ(s.action_arg, 4);
                EXPECT_EQ(s.notice_a, k.hold);
            }
        }
        EXPECT_EQ(reported, k.reported);
    }
}

TEST(NpcFollow, TheModeEndsWhenTheLeaderIsGoneAndNamesWhatIsMissing) {
    Follow f(5.0f);
    f.see(false);
    f.c().pending_mode_priority = 100;
    // No object has this ID, so object_by_id returns 0 and the mode ends. The priority of 100 set
    // before must drop to 0 with it.
    f.c().mode_object = 77;
    EXPECT_FALSE(f.step());
    EXPECT_EQ(f.c().pending_mode_priority, 0);
    EXPECT_EQ(f.c().pending_mode, 1);  // the perception still has a target

    struct Case {
        std::function<void(Follow&)> spoil;
        const char* message;
    };
    for (const Case& k : {
             Case{[](Follow& x) { x.h.follow = nullptr; },
                  "NPC AI mode 9 (00153870): mode 9 needs its host (NpcAiHost::follow)"},
             Case{[](Follow& x) { x.h.object_by_id = nullptr; },
                  "NPC AI mode 9 (00153870): the target lookup 0040c540 (NpcAiHost::object_by_id)"},
             Case{[](Follow& x) { x.h.follow->world_f4 = nullptr; },
                  "NPC AI mode 9 (00153870): the host does not supply the +f4 matrix "
                  "(NpcFollowHost::world_f4)"},
             Case{[](Follow& x) { x.sense.visibility = nullptr; },
                  "NPC AI mode 9 (00153870): 0022cb10 (NpcPerceptionHost::visibility)"},
             Case{[](Follow& x) { x.objects[kLeader].team = -1; },
                  "NPC AI mode 9 (00153870): 004ed9c0 indexed by a negative 003cc950"},
             Case{[](Follow& x) {
                      x.objects[kLeader].is_actor = 0;
                      x.objects[kLeader].controller_kind = 0;
                      NpcCombatLink l = x.npc->combat_link;
                      l.velocity_74_of = [](std::uint64_t) { return std::nullopt; };
                      x.npc->set_combat_link(l);
                      x.rebuild();
                      // Assigned after rebuild(), which would otherwise replace it.
                      x.h.follow->region_at = [](const NpcVec4f&, std::int32_t,
                                                 std::optional<float>,
                                                 const std::string&) { return 0; };
                  },
                  "NPC AI mode 9 (00153870): the target's +58 is null (00153be8 calls its "
                  "virtual +74 through null)"}}) {
        // A new fixture for each row keeps one removed callback from hiding the error of the next.
        Follow g(5.0f);
        k.spoil(g);
        EXPECT_EQ(test::error_of([&] { g.step(); }), k.message);
    }
    // The sub-host's own message when the combat link lacks the member.
    Follow bare(5.0f);
    NpcCombatLink l = bare.npc->combat_link;
    // Unlike the table row that clears world_f4 on the follow host, this removes the function one
    // layer below, so the message comes without the mode's prefix.
    l.world_f4_of = nullptr;
    bare.npc->set_combat_link(l);
    bare.rebuild();
    EXPECT_EQ(test::error_of([&] { bare.step(); }),
              "NPC AI: mode 9 reads an object's +f4 (NpcCombatLink::world_f4_of)");
}

TEST(NpcFollow, RequestFollowNeedsAnObject) {
    NpcAiComponent c;
    // Without an object the request changes nothing. With one it asks for mode 9 at priority 100
    // and puts the two distances in the first two offset slots, the rest being zero.
    request_follow(c, std::nullopt, 1.0f, 2.0f);
    EXPECT_EQ(c.pending_mode, 0);
    request_follow(c, 12, 1.0f, 2.0f);
    EXPECT_EQ(c.pending_mode, 9);
    EXPECT_EQ(c.pending_mode_priority, 100);
    EXPECT_EQ(c.mode_object, 12);
    EXPECT_EQ(c.follow_offset, (std::array<float, 4>{1.0f, 2.0f, 0.0f, 0.0f}));
}

}  // namespace npc_follow_test
