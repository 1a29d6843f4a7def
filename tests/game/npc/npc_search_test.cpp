#include "npc_search.h"

#include <gtest/gtest.h>

#include "error_text.h"
#include "npc_ai_component.h"
#include "npc_host_services.h"
#include "npc_test_battle.h"

namespace npc_search_test {
using namespace tovik;
using test::Battle;

std::uint64_t node_key(std::int32_t n) { return kNpcNodeHandleBase + static_cast<std::uint32_t>(n); }

// What the look-at selection told the actor, frame by frame: the node of
// each new look (action 61, argument 4) and -1 for "stop looking".
std::vector<std::int32_t> looks_told(Battle& b, int frames, float dt) {
    std::vector<std::int32_t> told;
    for (int i = 0; i < frames; ++i) {
        b.npc->frame_record.sends.clear();
        NpcAiHost h = b.host_now();
        look_at_selection(b.c(), dt, h);
        for (const NpcAiSend& s : b.npc->frame_record.sends) {
            if (s.kind != 2 || s.action != 61) continue;
            if (s.action_arg == 1) {
                told.push_back(-1);
                continue;
            }
            for (std::int32_t n = 0; n < b.nodes.node_count(); ++n) {
                NpcVec4 p = b.nodes.node_position(n);
                p[2] += 4.5f;
                if (p == s.action_point) told.push_back(n);
            }
        }
    }
    return told;
}

TEST(NpcSearch, TheLookAroundTurnsToUnseenNodesNearestFirst) {
    struct Case {
        std::uint8_t nearest;
        std::vector<std::int32_t> order;
    };
    // From node 0 facing +y: node 4 is in view, nodes 1 and 3 are 11.2
    // away to the sides, node 2 15 away; the node itself is below the eye.
    for (const Case& k : {Case{1, {1, 3, 2, -1}}, Case{0, {2, 1, 3, -1}}}) {
        Battle b;
        NpcAiHost h = b.host_now();
        look_around_begin(b.c(), 0, h);
        b.c().look_nearest = k.nearest;
        std::vector<NpcLookPoint>& points = *look_points(b.c(), h);
        ASSERT_EQ(points.size(), 4u);  // the links of node 0
        std::swap(points[0], points[1]);  // list order 2, 1, 3, 4
        add_look_point(b.c(), 0, 0, 1.0f, h);
        EXPECT_EQ(looks_told(b, 10, 0.5f), k.order) << int(k.nearest);
        EXPECT_EQ(b.c().look_around_active, 0);
        EXPECT_EQ(b.c().looks[0].active, 0);
        // Every point was dealt with; the node below and the one in view
        // were never looked at but counted for the best candidate.
        for (const NpcLookPoint& p : points) EXPECT_EQ(p.done, 1);
    }
}

TEST(NpcSearch, ALookEntryKeepsItsPriorityAgainstAScriptLookAround) {
    Battle b;
    NpcAiHost h = b.host_now();
    request_look(b.c(), test::kBattleEnemy, test::kBattleEnemyId, 20, 100.0f);
    b.c().move_state = 1;
    b.c().path.flags = 0;
    look_around_request(b.c(), 10, h);
    EXPECT_EQ(b.c().move_state, 0);
    EXPECT_EQ(b.c().pause_timer, 10000.0f);
    EXPECT_EQ(b.c().look_resume, 1);
    look_at_selection(b.c(), 0.1f, h);
    // The point was used up, but entry 0 still holds the enemy.
    EXPECT_EQ(b.c().looks[0].object, test::kBattleEnemy);
    EXPECT_EQ(b.c().looks[0].priority, 20);
    EXPECT_EQ(b.c().look_point_chosen, 1);
}

TEST(NpcSearch, ALowerLookAroundAddsPointsWithoutTakingTheEntry) {
    Battle b;
    b.see(false);
    b.c().mode = 5;
    NpcAiHost h = b.host_now();
    search_mode(b.c(), NpcAiMessage{1, 6, 0}, h);  // the Search's look-around: entry 1, 20
    const std::size_t points = look_points(b.c(), h)->size();
    look_around_begin(b.c(), 0, h);
    EXPECT_EQ(b.c().look_entry, 1);
    EXPECT_EQ(b.c().look_priority, 20);
    EXPECT_EQ(look_points(b.c(), h)->size(), points + 4);  // node 0's links at priority 20
    look_around_begin(b.c(), 30, h);
    EXPECT_EQ(b.c().look_entry, 0);
    EXPECT_EQ(b.c().look_priority, 30);
    EXPECT_EQ(look_points(b.c(), h)->size(), 4u);
}

TEST(NpcSearch, ASearchEnteredWhileTheTargetIsSeenFightsAtOnce) {
    struct Case {
        float aggressiveness;
        std::int32_t mode;
    };
    for (const Case& k : {Case{0.5f, 3}, Case{0.8999f, 3}, Case{0.9f, 4}}) {
        Battle b;
        b.see(true);
        b.c().mode = 5;
        b.c().aggressiveness = k.aggressiveness;
        b.c().pending_mode_priority = 0;
        NpcAiHost h = b.host_now();
        EXPECT_TRUE(search_mode(b.c(), NpcAiMessage{0, 0, -1}, h));
        EXPECT_EQ(b.c().pending_mode, k.mode);
        EXPECT_EQ(b.c().mode, 5);  // the change waits for the next AI frame
        EXPECT_FALSE(b.route_requested());
    }
}

TEST(NpcSearch, TheSearchWalksToTheLastKnownPlaceAndLooksAroundTheRegion) {
    Battle b;
    b.see(false);
    b.c().mode = 5;
    NpcAiHost h = b.host_now();
    EXPECT_TRUE(search_mode(b.c(), NpcAiMessage{0, 0, -1}, h));
    EXPECT_TRUE(b.route_requested());
    EXPECT_EQ(b.c().mode_stage, 0);
    // At the end of the walk (node 4), every node of region 0 is looked at.
    b.place(4);
    b.c().path.flags |= NpcPathFollower::kFinished;
    search_mode(b.c(), NpcAiMessage{1, 6, 4}, h);
    EXPECT_EQ(b.c().mode_stage, 2);
    EXPECT_EQ(b.c().look_entry, 1);
    EXPECT_EQ(b.c().look_priority, 20);
    std::vector<std::uint64_t> keys;
    for (const NpcLookPoint& p : *look_points(b.c(), h)) {
        keys.push_back(p.key);
        EXPECT_EQ(p.time, 3.0f);
    }
    EXPECT_EQ(keys, (std::vector<std::uint64_t>{node_key(0), node_key(1), node_key(2), node_key(4)}));
    // While the look-around runs the countdown only waits.
    search_mode(b.c(), NpcAiMessage{0, 3, -1}, h);
    EXPECT_EQ(b.c().notice_countdown, 1);
    EXPECT_EQ(b.c().mode_stage, 2);
    // Run it out; then the NPC faces the point found in view most often and idles.
    for (int i = 0; i < 40 && b.c().look_around_active != 0; ++i) look_at_selection(b.c(), 0.5f, h);
    ASSERT_EQ(b.c().look_around_active, 0);
    std::int32_t most = -1;
    std::int32_t best = -1;
    for (const NpcLookPoint& p : *look_points(b.c(), h)) {
        if (p.count > best) {
            best = p.count;
            most = static_cast<std::int32_t>(p.key - kNpcNodeHandleBase);
        }
    }
    search_mode(b.c(), NpcAiMessage{0, 3, -1}, h);
    EXPECT_EQ(b.c().mode_stage, 0);
    EXPECT_EQ(b.c().look_node, most);
    EXPECT_EQ(b.c().pending_mode, 0);
}

TEST(NpcSearch, AWaypointAfterALinkActionStartsALookAroundThere) {
    Battle b;
    b.see(false);
    b.c().mode = 5;
    NpcAiHost h = b.host_now();
    search_mode(b.c(), NpcAiMessage{1, 5, 0}, h);  // stage 0: nothing yet
    EXPECT_EQ(b.c().mode_stage, 0);
    search_mode(b.c(), NpcAiMessage{1, 7, 10}, h);
    EXPECT_EQ(b.c().mode_stage, 1);
    b.c().move_state = 1;
    search_mode(b.c(), NpcAiMessage{1, 5, 0}, h);
    EXPECT_EQ(b.c().mode_stage, 2);
    EXPECT_EQ(b.c().move_state, 0);
    EXPECT_EQ(b.c().pause_timer, 10.0f);
    EXPECT_EQ(look_points(b.c(), h)->size(), 3u);  // the links of node 0 in region 0
    // Awareness while searching: back to engage.
    search_mode(b.c(), NpcAiMessage{0, 7, 1}, h);
    EXPECT_EQ(b.c().pending_mode, 1);
}

TEST(NpcSearch, LookSlotsAndEntriesAreBoundChecked) {
    Battle b;
    NpcAiHost h = b.host_now();
    EXPECT_EQ(test::error_of([&] { look_entry_at(b.c(), 3); }),
              "NPC AI: the look-around on look entry 3 (outside the three entries)");
    EXPECT_EQ(test::error_of([&] { add_look_points(b.c(), 2, -1, -1, 1.0f, h); }),
              "NPC AI: 0014ef80 with a region beyond the groups (no bound check in the original)");
    b.c().look_slot = 16;
    EXPECT_EQ(test::error_of([&] { look_points(b.c(), h); }),
              "NPC AI: look slot +1b8 outside 004ea1d0");
    b.c().look_slot = -1;
    EXPECT_EQ(look_points(b.c(), h), nullptr);
    EXPECT_EQ(test::error_of([&] { add_look_point(b.c(), 1, 0, 1.0f, h); }),
              "NPC AI: 0014ef80 reads the list of look slot +1b8 before Activate assigned one "
              "(address 4)");
    h.system = nullptr;
    b.c().look_slot = 0;
    EXPECT_EQ(test::error_of([&] { look_points(b.c(), h); }),
              "NPC AI: the look-around's slot list 004ea1d0 needs the shared AI state "
              "(NpcAiHost::system)");
}

TEST(NpcSearch, TwoNpcsSharingASlotMixTheirLookPoints) {
    Battle b;
    NpcAiHost h = b.host_now();
    NpcAiComponent other;
    other.look_slot = b.c().look_slot;
    add_look_point(b.c(), 1, 0, 1.0f, h);
    add_look_point(other, 2, 0, 1.0f, h);
    EXPECT_EQ(look_points(b.c(), h)->size(), 2u);
}

}  // namespace npc_search_test
