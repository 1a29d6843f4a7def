/*
 * Feeds single messages to the Attack mode handler in a test battle of one NPC and one enemy, then
 * checks the component fields, the recorded sends and the requested route or node search. The
 * messages differ by their first two numbers: {0, 0} enters the mode, {0, 3} is its countdown, {0,
 * 8} a hit and {1, 2} a ready route. The fields are set by hand first, so each test starts from
 * the exact state that it needs. The last test also calls the shared route-ready step, which the
 * message reaches after the mode has had its turn.
 */
#include <gtest/gtest.h>

#include "error_text.h"
#include "npc_ai_component.h"
#include "npc_attack_stages.h"
#include "npc_route_ready.h"
#include "npc_test_battle.h"

namespace npc_attack_mode_test {
using namespace tovik;
using test::Battle;

// The kind is compared too, because the same record holds messages to the NPC itself (kind 0). The
// record collects sends until a test clears it.
bool sent_action(const Battle& b, std::int32_t action) {
    for (const NpcAiSend& s : b.npc->frame_record.sends)
        if (s.kind == 2 && s.action == action) return true;
    return false;
}

TEST(NpcAttackMode, EnteringReadiesTheWeaponAndDropsOldNodes) {
    for (const bool remembered : {true, false}) {
        Battle b;
        b.see(true);
        // 0x05 still means seen with a clear line, so only the other bits that see(true) gave are
        // lost. That alone turns the countdown from 1 into -1.
        if (!remembered) b.c().perception_flags = 0x05;
        // Valid indices go in first, so that -1 afterwards proves that entering the mode cleared
        // them.
        b.c().firing_node = 2;
        b.c().cover_node = 1;
        NpcAiHost h = b.host_now();
        EXPECT_TRUE(attack_mode(b.c(), NpcAiMessage{0, 0, -1}, h));
        EXPECT_EQ(b.c().notice_countdown, remembered ? 1 : -1);
        EXPECT_EQ(b.c().weapon_ready, 2);
        EXPECT_EQ(b.c().firing_node, -1);
        EXPECT_EQ(b.c().cover_node, -1);
    }
}

TEST(NpcAttackMode, TheCountdownPursuesOrFallsBack) {
    struct Case {
        const char* what;
        bool seen;
        NpcVec4f enemy_at;
        std::int32_t enemy_region;
        std::uint8_t controller_kind;
        bool region_allowed;
        bool routed;
        bool fallback;
    };
    const NpcVec4f near{0.0f, 40.0f, 0.0f, 1.0f};
    // Sixty units is beyond the 40 at which a seen enemy needs no pursuit. Past that, the region
    // and the kind of controller decide.
    const NpcVec4f far{0.0f, 60.0f, 0.0f, 1.0f};
    for (const Case& k : {Case{"seen within 40", true, near, 0, 1, true, false, false},
                          Case{"seen far, same region, a player", true, far, 0, 1, true, true, false},
                          Case{"seen far, same region, an AI", true, far, 0, 2, true, false, false},
                          Case{"seen far, another region", true, far, 1, 2, true, true, false},
                          Case{"seen far, a forbidden region", true, far, 1, 1, false, false, true},
                          Case{"unseen, standing", false, near, 0, 1, true, true, false}}) {
        Battle b;
        b.objects[test::kBattleEnemy].position = k.enemy_at;
        b.objects[test::kBattleEnemy].controller_kind = k.controller_kind;
        b.see(k.seen);
        b.npc->perception.last_known_region = k.enemy_region;
        // Region 1 is bit 1 of the first word, and 1 << 1 = 2. With it cleared, the far enemy
        // leads to a node search of kind 4 and no route.
        if (!k.region_allowed) b.c().allowed_regions[0] &= ~2u;
        b.c().mode_stage = 3;
        NpcAiHost h = b.host_now();
        EXPECT_TRUE(attack_mode(b.c(), NpcAiMessage{0, 3, -1}, h));
        EXPECT_EQ(b.c().notice_countdown, 40) << k.what;
        EXPECT_EQ(b.c().mode_stage, 4) << k.what;
        EXPECT_EQ(b.route_requested(), k.routed) << k.what;
        EXPECT_EQ(b.search_queued(), k.fallback) << k.what;
        if (k.fallback) {
            EXPECT_EQ(b.c().search_kind, 4) << k.what;
        }
    }
}

TEST(NpcAttackMode, AnUnseenTargetMakesTheNpcReloadAndAVanishedOneStopsIt) {
    Battle b;
    b.see(false);
    b.c().burst_count = 40;  // more than the clip
    // A moving NPC still reloads but does not ask for a pursuit route. In the table above, the
    // unseen enemy of a standing NPC does lead to one.
    b.c().move_state = 1;
    NpcAiHost h = b.host_now();
    attack_mode(b.c(), NpcAiMessage{0, 3, -1}, h);
    EXPECT_TRUE(sent_action(b, 60));
    EXPECT_FALSE(b.route_requested());  // still moving: no pursuit

    Battle gone;
    // The distance matters: at 60 units in the same region the controller kind has to be read, and
    // that read needs a target that resolves.
    gone.objects[test::kBattleEnemy].position = {0.0f, 60.0f, 0.0f, 1.0f};
    gone.see(true);
    gone.npc->perception.target_id = 99;  // the slot was reused
    NpcAiHost g = gone.host_now();
    EXPECT_EQ(test::error_of([&] { attack_mode(gone.c(), NpcAiMessage{0, 3, -1}, g); }),
              "NPC AI: Attack reads the controller +58 of a target that no longer resolves");
}

TEST(NpcAttackMode, AHitWithAPoorOutlookSearchesForCover) {
    struct Case {
        float aggressiveness;
        bool cover;
    };
    // Aim 0.6 x 1 x 15 + 0.1 = 9.1, threat 0.5: h = 9.1 a - 0.6.
    for (const Case& k : {Case{0.0f, true}, Case{0.5f, false}}) {
        // Aggressiveness 0 gives h = -0.6 and a cover search. At 0.5 it is 4.55 - 0.6 = 3.95, and
        // the NPC stays as it is.
        Battle b;
        b.see(true);
        b.c().aggressiveness = k.aggressiveness;
        b.npc->perception.entries[0].threat_score = 0.5f;
        NpcAiHost h = b.host_now();
        EXPECT_FALSE(attack_mode(b.c(), NpcAiMessage{0, 8, -1}, h));
        EXPECT_EQ(b.search_queued(), k.cover);
        EXPECT_EQ(b.c().follow_up_mode, k.cover ? 2 : 0);
    }
}

TEST(NpcAttackMode, RouteReadyAsksForTheFollowUpModeThenWalks) {
    Battle b;
    b.c().mode = 4;
    b.c().requesting_mode = 4;
    b.c().follow_up_mode = 2;
    b.c().search_kind = 2;
    NpcAiHost h = b.host_now();
    // A route of one node to node 1.
    b.c().path.route->nodes = {1};
    b.c().path.route->end_node = 1;
    b.c().path.route->point = b.nodes.node_position(1);
    b.c().path.route->point_valid = 1;
    // Sent through npc_host_message and not attack_mode, because two steps are under test: the
    // mode asks for its follow-up, then the route-ready step takes the search kind and starts the
    // walk.
    npc_host_message(b.c(), NpcAiMessage{1, 2, -1}, h);
    EXPECT_EQ(b.c().pending_mode, 2);
    EXPECT_EQ(b.c().last_search_kind, 2);
    EXPECT_EQ(b.c().search_kind, 0);
    EXPECT_EQ(b.c().move_state, 1);

    // An empty route does not start: movement and speed stay.
    Battle idle;
    idle.c().search_kind = 3;
    idle.c().travel_speed = 0.3f;
    // The point is valid but the node list stays empty. The search kind is still moved to
    // last_search_kind, so a finished search does not linger.
    idle.c().path.route->point_valid = 1;
    idle.c().path.route->end_node = 0;
    NpcAiHost i = idle.host_now();
    npc_route_ready(idle.c(), i);
    EXPECT_EQ(idle.c().search_kind, 0);
    EXPECT_EQ(idle.c().last_search_kind, 3);
    EXPECT_EQ(idle.c().move_state, 0);
    EXPECT_EQ(idle.c().travel_speed, 0.3f);
}

}  // namespace npc_attack_mode_test
