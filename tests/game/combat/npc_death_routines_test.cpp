/*
 * Runs a whole NPC death through the AI controller, from the death notice to the backpack, with
 * the real routines installed in the AI system. Level ties together a recording actor, the
 * controller, an inventory and a combat link whose lambdas log what they are asked. die() delivers
 * the notice, which leaves its events in the frame record and changes the component, the
 * statistics and the system's lists. dead_state_drop() comes after it, since the dropped rounds
 * are the ones the notice loaded. The second test changes one fact at a time and checks both
 * steps.
 */
#include "npc_death_routines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "actor_death_notice.h"
#include "agent_statistics.h"
#include "npc_ai_controller.h"
#include "npc_ai_system.h"
#include "npc_test_actors.h"
#include "weapon_records_fixture.h"

namespace npc_death_routines_test {

using namespace tovik;

constexpr std::uint64_t kKiller = 0x100000;

// One NPC of a level whose AI system has the combat world's death routines
// installed: a gunner in mid-burst holding weapon 3 (full-automatic, one clip
// of 30) in slot 0, weapon 1 (two clips of 10) in slot 2 and weapon 2 in
// slot 4; weapons 1 and 3 may be dropped. The death notice gives the dropped
// weapons their random share of rounds: 5 of weapon 3's 30 and 3 of weapon
// 1's 20. The combat link records what the routines ask of it.
struct Level {
    test::RecordingActors actors;
    NpcAiSystem system;
    NpcNodeGraph nodes;
    std::uint64_t rng = 7;
    test::WeaponRecords w{5};
    WeaponInventory inventory;
    AgentStatistics statistics;
    std::vector<std::string> calls;
    // Made by actors, so it must be declared after it. The controller on the next line likewise
    // takes system, nodes and rng, which have to exist by then.
    std::unique_ptr<SoloActorSimulation> body = actors.make("A");
    NpcAiController npc{system, nodes, -1, 5, rng};

    Level() {
        w.i32(3, weapon_field::kClip, 30)
            .i32(3, weapon_field::kClips, 1)
            .u8(3, weapon_field::kFullAuto, 1)
            .u8(3, weapon_field::kDroppable, 1)
            .i32(1, weapon_field::kClip, 10)
            .i32(1, weapon_field::kClips, 2)
            .u8(1, weapon_field::kDroppable, 1);
        inventory.slots[0] = {1, 3, 0, 0};
        inventory.slots[2] = {1, 1, 5, 20};
        inventory.slots[4] = {1, 2, 0, 8};
        inventory.active_slot = 0;
        statistics.words[25] = 2;  // two friendly kills this level before this one

        system.actors = &actors;
        // Has to happen before die(): it gives the AI system the routines that the controller's
        // death notice and drop go through.
        install_npc_death_routines(system);
        NpcCombatLink link;
        link.inventory = [this] { return &inventory; };
        link.weapon_database = &w.database;
        link.random = [] { return 0x40000000u; };  // one half
        link.killer_view = [](std::uint64_t) { return std::optional<NpcKillerView>({1, 1}); };
        link.is_enemy = [](std::uint64_t) { return false; };
        link.death_context = &statistics;
        // States 2 and 3 let both hands fire. Without an answer here there is no death burst, as
        // the first case of the table below shows.
        link.secondary = [] { return std::optional<std::array<std::uint8_t, 2>>({2, 3}); };
        link.inventory_changed = [this] { calls.push_back("changed"); };
        link.friendly_kill_voice = [this](std::uint64_t killer, std::int32_t code) {
            calls.push_back("voice " + std::to_string(killer) + " " + std::to_string(code));
        };
        link.create_backpack = [this] {
            calls.push_back("backpack");
            return std::uint64_t{77};
        };
        link.backpack_add_weapon = [this](std::uint64_t b, std::int32_t id, std::int32_t reserve,
                                          std::int32_t loaded) {
            calls.push_back("weapon " + std::to_string(b) + " " + std::to_string(id) + " " +
                            std::to_string(reserve) + " " + std::to_string(loaded));
        };
        link.backpack_add_armor = [this](std::uint64_t b, std::int32_t a, std::int32_t c) {
            calls.push_back("armour " + std::to_string(b) + " " + std::to_string(a) + " " +
                            std::to_string(c));
        };
        link.backpack_done = [this](std::uint64_t b) {
            calls.push_back("done " + std::to_string(b));
        };
        npc.set_combat_link(link);

        NpcAiComponent& c = npc.component;
        // These fields feed the burst: six shots, no cooldown running, and a delay of 2.7 that
        // becomes an interval of 2 frames. Flags 0x05 have bits 0 and 2 set, and the burst needs
        // both.
        c.burst_fired = 6;  // six shots left of the burst
        c.shot_cooldown = 0.0f;
        c.reaction_delay = 2.7f;
        c.perception_flags = 0x05;  // the target in the cone and in sight
        // Any value but -1 would do here, so that the test can see the burst overwrite it.
        c.saved_weapon = 4;
        actors.of(*body).root = {1, 1, 0};
        actors.of(*body).armour = {50, 100};
        // Two entries, so that the emptied list after the death means something.
        npc.perception.entries.resize(2);
        // The NPC starts in the think list, so the notice has an entry to take out before it puts
        // the component in the dead list.
        system.think_list.push_back({&npc.component, nullptr, nullptr, 5, nullptr, 1});
        npc.bind_actor(*body);
    }

    // Cause 0 and kind 10 by a killer that the link reports as local and not an enemy, so the
    // death counts as a friendly kill, the third of the level.
    void die() { npc.death_notice_7c(*body, ActorDeathNotice{0, kKiller, {0, 10}}); }
};

NpcDeathNoticeEvent ev(std::uint8_t kind, std::uint32_t value = 0, std::uint64_t object = 0) {
    return {kind, value, object};
}

TEST(NpcDeathRoutines, ADyingGunnerFiresItsBurstAndLeavesItsWeaponsInABackpack) {
    Level level;
    level.die();
    const std::uint64_t self = level.body->handle();
    EXPECT_EQ(level.npc.frame_record.death_results,
              (std::vector<NpcDeathNoticeEvent>{ev(0, 0, self), ev(1, 10, kKiller), ev(2, 0),
                                                ev(2, 7), ev(3, 15, kKiller), ev(2, 3), ev(4, 6),
                                                ev(5), ev(6, 1), ev(7)}));
    // The rest of the burst becomes a forced burst with nothing to restore.
    EXPECT_EQ(level.npc.component.saved_weapon, -1);
    // The six shots left in burst_fired move here, and the interval is 2.7 cut to 2.
    EXPECT_EQ(level.npc.component.forced_fire_pending, 6);
    EXPECT_EQ(level.npc.component.forced_fire_interval, 2);
    EXPECT_EQ(level.statistics.value(0), 1u);
    EXPECT_EQ(level.statistics.value(7), 1u);
    EXPECT_EQ(level.statistics.value(3), 1u);
    EXPECT_TRUE(level.npc.perception.entries.empty());
    EXPECT_EQ(level.inventory.slots[0].loaded, 5);  // 30 x (0.05 + 0.25 x 0.5), toward zero
    EXPECT_TRUE(level.system.think_list.empty());
    ASSERT_EQ(level.system.dead_list.size(), 1u);
    EXPECT_EQ(level.system.dead_list.front().first, &level.npc.component);
    // The killer's handle is logged in decimal: 1048576 is 0x100000, followed by the kind, 10.
    EXPECT_EQ(level.actors.log,
              (std::vector<std::string>{"A: notice 004ff278 -1 -1 1048576 10"}));
    // Loading the dropped guns changes the inventory, and the voice code 15 is the one for a
    // friendly kill with two before it.
    EXPECT_EQ(level.calls, (std::vector<std::string>{"changed", "voice 1048576 15"}));

    level.calls.clear();
    level.npc.dead_state_drop(*level.body);
    // The share is 0.05 + 0.25 x 0.5 = 0.175. Weapon 1 gets 20 x 0.175 = 3.5, cut to 3, and weapon
    // 3 gets 5.25, cut to 5. These replace the 5 loaded and 20 in reserve that weapon 1 started
    // with, so both go over with a reserve of 0. Slot 2 is emptied before slot 0, and the armour
    // follows the weapons.
    EXPECT_EQ(level.calls,
              (std::vector<std::string>{"backpack", "weapon 77 1 0 3", "weapon 77 3 0 5",
                                        "armour 77 50 100", "done 77", "changed"}));
    EXPECT_EQ(level.npc.last_dropped_object, 77u);
    EXPECT_EQ(level.inventory.slots[0].weapon_id, -1);
    EXPECT_EQ(level.inventory.slots[2].weapon_id, -1);
    EXPECT_EQ(level.inventory.slots[4].weapon_id, 2);  // not droppable
    // The backpack is now the body's: a second drop leaves nothing.
    level.calls.clear();
    level.npc.dead_state_drop(*level.body);
    EXPECT_EQ(level.calls, std::vector<std::string>{"changed"});
}

// What the controller hands over decides the burst, the body's place and the
// backpack: each case changes one thing of the level above.
TEST(NpcDeathRoutines, TheControllersFactsSteerTheCombatRoutines) {
    struct Case {
        const char* name;
        void (*change)(Level&);
        bool burst;
        // A last event of kind 7 means that the body went to the dead list; 5 means that it stayed
        // in the think list.
        std::uint8_t last_kind;
        std::vector<std::string> drop;
    };
    // The burst and the drop do not depend on each other: the first three cases lose the burst and
    // still leave the full backpack, while an earlier backpack or an uncontrolled NPC stops the
    // drop but not the burst. In each case the drop ends by reporting the inventory as changed.
    const Case cases[] = {
        {"no secondary component",
         [](Level& l) {
             // set_combat_link takes a whole link, so the case copies the current one and changes
             // a single member; starting from an empty link would lose the other services.
             NpcCombatLink link = l.npc.combat_link;
             link.secondary = nullptr;
             l.npc.set_combat_link(link);
         },
         false, 7, {"backpack", "weapon 77 1 0 3", "weapon 77 3 0 5", "armour 77 50 100",
                     "done 77", "changed"}},
        {"burst over", [](Level& l) { l.npc.component.burst_fired = 0; }, false, 7,
         {"backpack", "weapon 77 1 0 3", "weapon 77 3 0 5", "armour 77 50 100", "done 77",
          "changed"}},
        {"target out of sight", [](Level& l) { l.npc.component.perception_flags = 0x01; },
         false, 7,
         {"backpack", "weapon 77 1 0 3", "weapon 77 3 0 5", "armour 77 50 100", "done 77",
          "changed"}},
        {"kept weapons", [](Level& l) { EXPECT_TRUE(l.npc.script_dont_drop_weapons()); }, true,
         7, {"backpack", "armour 77 50 100", "done 77", "changed"}},
        {"a body to pick up", [](Level& l) { l.actors.of(*l.body).pickupable = 1; }, true, 5,
         {"backpack", "weapon 77 1 0 3", "weapon 77 3 0 5", "armour 77 50 100", "done 77",
          "changed"}},
        {"an earlier backpack",
         [](Level& l) {
             // The handle of an earlier backpack is enough to stop a new one: nothing is created
             // or added.
             NpcCombatLink link = l.npc.combat_link;
             link.existing_backpack = [] { return std::optional<std::uint64_t>{0x55}; };
             l.npc.set_combat_link(link);
         },
         true, 7, {"changed"}},
        {"not controlled", [](Level& l) { l.actors.of(*l.body).controlled = 0; }, true, 7,
         {"changed"}},
    };
    for (const Case& c : cases) {
        // A new level for each case, because a death uses up the think-list entry, the burst and
        // the weapons.
        Level level;
        c.change(level);
        level.die();
        const std::vector<NpcDeathNoticeEvent>& results = level.npc.frame_record.death_results;
        // back() is undefined on an empty vector, so the test stops here if nothing was reported.
        ASSERT_FALSE(results.empty()) << c.name;
        EXPECT_EQ(results.back().kind, c.last_kind) << c.name;
        const bool burst = std::find(results.begin(), results.end(), ev(4, 6)) != results.end();
        EXPECT_EQ(burst, c.burst) << c.name;
        // Without a burst the field stays at 0, so a burst that was refused but half set up would
        // show here.
        EXPECT_EQ(level.npc.component.forced_fire_pending, c.burst ? 6 : 0) << c.name;
        // Drops what the notice logged, so that the comparison sees the calls of the drop alone.
        level.calls.clear();
        level.npc.dead_state_drop(*level.body);
        EXPECT_EQ(level.calls, c.drop) << c.name;
    }
}

}  // namespace npc_death_routines_test
