/*
 * Checks how an NPC finds, re-checks and uses cover: the allowed-region bits, the search for a
 * hidden node with a firing partner, the line-of-sight check of a cover point, and the TakeCover
 * and AttackFromCover modes. A search is a chain of requests and answers, in which search_kind
 * says what is being waited for, the answer fills cover_node and firing_node, and a ready route
 * starts the walk. Some tests let the battle run frame by frame through that chain, while others
 * call one step or send one message to look at a single link of it. A request is refused while
 * another is waiting, so search_kind has to return to 0 before a new one.
 */
#include "npc_cover.h"

#include <gtest/gtest.h>

#include "error_text.h"
#include "npc_ai_component.h"
#include "npc_mode_support.h"
#include "npc_test_battle.h"

namespace npc_cover_test {
using namespace tovik;
using test::Battle;

TEST(NpcCover, AllowedRegionsReadTheirBitAndKeepTheNegativeQuirk) {
    NpcAiComponent c;
    // The bits lie in words of 32, so region 5 is bit 5 of word 0, and region 287 is bit 31 of
    // word 8 because 8 x 32 + 31 = 287.
    c.allowed_regions[0] &= ~(1u << 5);
    c.allowed_regions[8] &= ~(1u << 31);
    struct Case {
        std::int32_t region;
        bool allowed;
        bool attack_allowed;
    };
    // -27 has the low five bits 5 and reads word 0 like region 5; the Attack
    // mode takes every negative region as allowed.
    for (const Case& k : {Case{0, true, true}, Case{5, false, false}, Case{-27, false, true},
                          Case{-1, true, true}, Case{287, false, false}, Case{37, true, true}}) {
        EXPECT_EQ(region_allowed(c, k.region), k.allowed) << k.region;
        EXPECT_EQ(attack_region_allowed(c, k.region), k.attack_allowed) << k.region;
    }
    // Nine words cover regions 0 to 287, so 288 is the first one past the end. At the other end,
    // -32 is the first to fall in the word before word 0.
    EXPECT_EQ(test::error_of([&] { region_allowed(c, 288); }),
              "NPC AI: the allowed-region bit of region 288 lies outside +bc..+dc");
    EXPECT_EQ(test::error_of([&] { region_allowed(c, -32); }),
              "NPC AI: the allowed-region bit of region -32 lies outside +bc..+dc");
    EXPECT_EQ(test::error_of([&] { attack_region_allowed(c, 288); }),
              "NPC AI: a region index beyond the allowed-region bits +bc..+dc");

    const NpcNodeGraph graph = test::battle_graph();
    // These helpers take a node and look up its region in the graph. Node 3 lies in region 1 and
    // node 0 in region 0.
    restrict_to_node_region(c, graph, 3);  // region 1 only
    EXPECT_FALSE(region_allowed(c, 0));
    EXPECT_TRUE(region_allowed(c, 1));
    allow_node_region(c, graph, 0);
    disallow_node_region(c, graph, 3);
    EXPECT_TRUE(region_allowed(c, 0));
    EXPECT_FALSE(region_allowed(c, 1));
    // Node -1 belongs to no region. The call still takes away region 0, which was allowed just
    // before.
    restrict_to_node_region(c, graph, -1);
    EXPECT_FALSE(region_allowed(c, 0));
}

TEST(NpcCover, TheCoverSearchFindsAHiddenNodeWithAFiringPartnerAndWalksThere) {
    Battle b;
    b.see(true);
    b.c().mode = 2;  // TakeCover lets the answer through unhandled
    b.c().follow_up_mode = 3;
    NpcAiHost h = b.host_now();
    ASSERT_TRUE(cover_search(b.c(), h));
    EXPECT_EQ(b.c().search_kind, 2);
    // The refusal while the request waits.
    EXPECT_FALSE(cover_search(b.c(), h));
    // frames_until gives a negative number when the condition does not come true within 20 frames,
    // so the test stops here instead of reading nodes that were not found.
    ASSERT_GE(b.frames_until([&] { return b.c().cover_node >= 0; }, 20), 0);
    EXPECT_EQ(b.c().cover_node, 1);   // hidden from the enemy
    EXPECT_EQ(b.c().firing_node, 2);  // its firing partner
    ASSERT_GE(b.frames_until([&] { return b.c().move_state == 1; }, 20), 0);
    // The route-ready step took the search kind and started the walk.
    EXPECT_EQ(b.c().last_search_kind, 2);
    EXPECT_EQ(b.c().search_kind, 0);
    // The walk goes to the cover node. Its firing partner is only remembered for later.
    EXPECT_EQ(b.c().path.mode_node, 1);
}

TEST(NpcCover, ACoverNodeFoundEarlierIsCheckedAgainBeforeUse) {
    struct Case {
        std::vector<std::int32_t> hidden;
        bool crouch;
        bool kept;
    };
    // The list names the nodes hidden from the enemy. With node 1 on it the old cover is kept, and
    // with an empty list it is given up.
    for (const Case& k : {Case{{1}, true, true}, Case{{}, true, false}, Case{{1}, false, true}}) {
        Battle b;
        b.hidden = k.hidden;
        if (!k.crouch) b.nodes.nodes[1].flags = 0x02;
        b.see(false);
        b.c().mode = 2;
        b.c().cover_node = 1;
        b.c().path.route->point = b.nodes.node_position(1);
        b.c().path.route->point_valid = 1;
        b.c().path.mode_node = 1;
        NpcAiHost h = b.host_now();
        ASSERT_TRUE(cover_search(b.c(), h));
        // Kind 10 marks the check of a known node. The answer turns it back into 2, either for the
        // route to that node or for a new search.
        EXPECT_EQ(b.c().search_kind, 10);
        EXPECT_EQ(b.c().los_pending, 1u);
        // Drops earlier sight queries, so the one counted below must be the cover check.
        b.queries.clear();
        b.los.update(b.provider());
        ASSERT_EQ(b.queries.size(), 1u);
        // From 4.5 above the enemy to the route point, 3 lower for a crouch node.
        EXPECT_EQ(b.queries[0].from, (LosVec4{0.0f, 40.0f, 4.5f, 1.0f}));
        // The delta is end minus start: 10 - 0 and 0 - 40, with a height difference of 0 when
        // standing. For a crouch node the ray ends at 4.5 - 3 = 1.5.
        EXPECT_EQ(b.queries[0].delta, (LosVec4{10.0f, -40.0f, k.crouch ? -3.0f : 0.0f, 0.0f}));
        EXPECT_EQ(b.c().los_pending, 0u);
        if (k.kept) {
            EXPECT_EQ(b.c().cover_node, 1);
            EXPECT_EQ(b.c().search_kind, 2);
            EXPECT_TRUE(b.route_requested());
            EXPECT_FALSE(b.search_queued());
        } else {
            // The enemy's last known place sees the point: a new search starts.
            EXPECT_EQ(b.c().cover_node, -1);
            EXPECT_EQ(b.c().search_kind, 2);
            EXPECT_TRUE(b.search_queued());
        }
    }
}

TEST(NpcCover, TheSightCheckOfTheCoverPointNeedsARoutePoint) {
    Battle b;
    b.see(false);
    NpcAiHost h = b.host_now();
    // Holds on to the buffer while the path lets go of it, so that the same one can be put back.
    auto buffer = b.c().path.route;
    b.c().path.route.reset();
    EXPECT_EQ(test::error_of([&] { npc_los_check_request(b.c(), h); }),
              "NPC AI: 00151790 without a route buffer (the original reads the point at address 0)");
    b.c().path.route = buffer;
    // No point yet: (0, 0, 0) counted by a level NPC; a spawned one without
    // the second counter stops.
    EXPECT_EQ(npc_los_check_request(b.c(), h), 1);
    EXPECT_EQ(b.counter, 1);
    // Both changes are needed for the error: an NPC loaded with the level counts the read in its
    // counter and goes on with (0, 0, 0).
    h.loaded_with_level = 0;
    h.route_point_counters[1] = nullptr;
    EXPECT_EQ(test::error_of([&] { npc_los_check_request(b.c(), h); }),
              "NPC AI: 00151790 reads the route buffer's point before any route of an actor not "
              "loaded with the level (heap content)");
    // A zero distance sends nothing.
    b.c().path.route->point = b.npc->perception.last_known_position;
    b.c().path.route->point_valid = 1;
    b.c().los_pending = 0;
    EXPECT_EQ(npc_los_check_request(b.c(), h), 0);
    EXPECT_EQ(b.c().los_pending, 0u);
}

TEST(NpcCover, AFoundNodeOutsideTheAllowedRegionsIsRecordedButNotWalkedTo) {
    struct Case {
        std::uint8_t kind;
        bool region_1_allowed;
        std::int32_t cover;
        std::int32_t firing;
        bool routed;
    };
    // Kind 2 looks for cover, so the found node 3 becomes the cover node and its partner 0 the
    // firing node. Kind 3 looks for a firing position and fills them the other way round.
    for (const Case& k : {Case{2, false, 3, 0, false}, Case{2, true, 3, 0, true},
                          Case{3, true, 0, 3, true}}) {
        Battle b;
        // Node 3 lies in region 1. With that bit cleared both nodes are still stored, but no route
        // is asked for.
        if (!k.region_1_allowed) b.c().allowed_regions[0] &= ~2u;
        b.c().search_kind = k.kind;
        // Set beforehand, because a new node makes the old line-of-fire result worthless. The flag
        // must be gone even when no route follows.
        b.c().ai_flags |= kNpcLineOfFire;
        NpcAiHost h = b.host_now();
        on_node_search_found(b.c(), 3, 0, h);
        EXPECT_EQ(b.c().cover_node, k.cover);
        EXPECT_EQ(b.c().firing_node, k.firing);
        EXPECT_EQ(b.route_requested(), k.routed);
        EXPECT_EQ(b.c().ai_flags & kNpcLineOfFire, 0);
    }
}

TEST(NpcCover, ALineOfFireChangeIsToldToTheNpcOnce) {
    Battle b;
    NpcAiHost h = b.host_now();
    b.c().search_kind = 3;
    b.c().los_pending = 1;
    EXPECT_FALSE(on_cover_los_answer(b.c(), 0, h));  // clear: a change
    EXPECT_FALSE(on_cover_los_answer(b.c(), 0, h));  // the same: no message
    EXPECT_FALSE(on_cover_los_answer(b.c(), 1, h));
    std::vector<std::int32_t> told;
    for (const NpcAiSend& s : b.npc->frame_record.sends) {
        if (s.kind == 0 && s.message.category == 0 && s.message.type == 6)
            told.push_back(s.message.value);
    }
    // The message value is the opposite of the answer: a clear ray (0) is told as 1 and a blocked
    // one (1) as 0. Three answers give two messages, because the second changed nothing.
    EXPECT_EQ(told, (std::vector<std::int32_t>{1, 0}));
    EXPECT_EQ(b.c().los_pending, 0u);
}

TEST(NpcCover, TheDiveStartsOneUnitPastTheSpeedClassDistance) {
    struct Case {
        float speed;
        float remaining;
        bool dives;
    };
    // Class 3 dives between 18.5 and 19.5, classes 1 and 2 between 13 and
    // 14, class 0 never.
    for (const Case& k : {Case{0.9f, 19.0f, true}, Case{0.9f, 19.6f, false},
                          Case{0.9f, 18.5f, false}, Case{0.5f, 13.5f, true},
                          Case{0.0f, 19.0f, false}}) {
        Battle b;
        b.see(false);
        b.c().mode = 2;
        b.c().move_state = 1;
        b.c().travel_speed = k.speed;
        // Walking to node 4 straight ahead, in the body's view cone.
        b.c().path.mode_node = 4;
        b.c().path.next_node = 4;
        b.c().path.remaining = k.remaining;
        b.c().path.target = b.nodes.node_position(4);
        b.c().path.route->point = b.nodes.node_position(4);
        b.c().path.route->point_valid = 1;
        NpcAiHost h = b.host_now();
        take_cover_mode(b.c(), NpcAiMessage{0, 2, -1}, h);
        bool dived = false;
        // Action 8 is the dive. Other sends from the same message are passed over.
        for (const NpcAiSend& s : b.npc->frame_record.sends) dived |= s.kind == 2 && s.action == 8;
        EXPECT_EQ(dived, k.dives) << k.speed << " " << k.remaining;
    }
}

TEST(NpcCover, TakeCoverReloadsOutOfSightAndAsksForAFiringPositionWhenStill) {
    Battle b;
    b.see(false);
    b.c().mode = 2;
    // Ten rounds do not cover a burst of 20 and the enemy is out of sight, so the stage message
    // makes the NPC reload with action 60.
    b.inventory.slots[2].loaded = 10;  // fewer than a burst, with rounds to spare
    b.inventory.slots[2].reserve = 60;
    b.c().burst_count = 20;
    NpcAiHost h = b.host_now();
    take_cover_mode(b.c(), NpcAiMessage{0, 2, -1}, h);
    EXPECT_EQ(b.c().mode_stage, 2);
    bool reloaded = false;
    for (const NpcAiSend& s : b.npc->frame_record.sends) reloaded |= s.kind == 2 && s.action == 60;
    EXPECT_TRUE(reloaded);

    EXPECT_TRUE(take_cover_mode(b.c(), NpcAiMessage{0, 3, -1}, h));
    EXPECT_EQ(b.c().notice_countdown, 30);
    // Kind 3 asks for a firing position. The mode stores itself as the requester and 3 as the
    // follow-up, and the ready route below turns that into the pending mode.
    EXPECT_EQ(b.c().search_kind, 3);
    EXPECT_EQ(b.c().requesting_mode, 2);
    EXPECT_EQ(b.c().follow_up_mode, 3);
    EXPECT_TRUE(b.search_queued());
    // The firing-position route is ready: TakeCover asks for its follow-up.
    b.c().pending_mode_priority = 0;
    take_cover_mode(b.c(), NpcAiMessage{1, 2, -1}, h);
    EXPECT_EQ(b.c().pending_mode, 3);
    // A failed cover search of an NPC that wanted cover sends it to Attack.
    b.c().follow_up_mode = 2;
    take_cover_mode(b.c(), NpcAiMessage{1, 1, -1}, h);
    EXPECT_EQ(b.c().pending_mode, 4);
}

TEST(NpcCover, AttackFromCoverFallsBackToCoverAndThenToSearch) {
    Battle b;
    b.see(false);
    b.c().mode = 3;
    b.c().aggressiveness = 0.4f;
    NpcAiHost h = b.host_now();
    // A hit with low aggressiveness: cover, then TakeCover.
    attack_from_cover_mode(b.c(), NpcAiMessage{0, 8, -1}, h);
    EXPECT_EQ(b.c().requesting_mode, 3);
    EXPECT_EQ(b.c().follow_up_mode, 2);
    EXPECT_EQ(b.c().search_kind, 2);
    // Unseen countdowns: the look-around at stage 2, Search past stage 4.
    b.c().follow_up_mode = 3;
    // A full burst is left, so the countdowns below do not start with an empty one.
    b.c().burst_fired = b.c().burst_count;
    // Six countdowns take the stage from 0 to 6. The look-around starts on the way, and past stage
    // 4 the mode asks for mode 5.
    for (int i = 0; i < 6; ++i) attack_from_cover_mode(b.c(), NpcAiMessage{0, 3, -1}, h);
    EXPECT_EQ(b.c().mode_stage, 6);
    EXPECT_EQ(b.c().pending_mode, 5);
    EXPECT_EQ(b.c().look_entry, 0);
    // Seen again: the stage starts over.
    b.see(true);
    attack_from_cover_mode(b.c(), NpcAiMessage{0, 3, -1}, h);
    EXPECT_EQ(b.c().mode_stage, 0);

    Battle bare;
    bare.npc->attack_host.reset();
    NpcAiHost no_attack = bare.npc->host(*bare.actor);
    // host() may build the attack host again from the links, so the pointer in this copy is
    // cleared as well to reach the error.
    no_attack.attack = nullptr;
    EXPECT_EQ(test::error_of([&] {
                  attack_from_cover_mode(bare.c(), NpcAiMessage{0, 3, -1}, no_attack);
              }),
              "NPC AI: AttackFromCover needs the attack stages' host (NpcAiHost::attack)");
}

}  // namespace npc_cover_test
