/*
 * Checks the steps that the attack modes are built from: the decision between modes 2, 3 and 4,
 * the firing gate with its bursts and pauses, forced bursts, shot counting by look slot, and
 * weapon posture and aim. Armed prepares a fight whose target resolves and whose attack host is
 * ready, and the tests then change its aim, threat or component fields between calls. The gate
 * works on state that it keeps in the component, so the burst tests call it once a frame with a
 * fixed step of 0.1. Sends pile up in the frame record, which a test clears before it looks at the
 * next step.
 */
#include "npc_attack_stages.h"

#include <gtest/gtest.h>

#include <cmath>

#include "error_text.h"
#include "npc_ai_component.h"
#include "npc_look_slots.h"
#include "npc_test_fight.h"

namespace npc_attack_stages_test {
using namespace tovik;

constexpr std::uint64_t kEnemy = 0x100002;

// A fight whose NPC sees a living enemy (a player unless told otherwise)
// with the given threat score.
struct Armed : test::Fight {
    NpcAiHost h;
    // The link reads this through a callback, so a test can change the aim after construction
    // without building the host again.
    std::array<float, 2> aim{0.0f, 1.0f};

    explicit Armed(std::uint32_t seed = 0, std::uint8_t controller_kind = 1) : Fight(seed) {
        NpcCombatLink l = link();
        // Captures this, so an Armed must stay where it was built: a copy would go on reading the
        // first object's aim.
        l.aim_block = [this] { return aim; };
        // An empty optional says that there is no secondary component. Leaving the callback unset
        // would raise an error when it is asked for.
        l.secondary = [] { return std::optional<std::array<std::uint8_t, 2>>{}; };
        npc->set_combat_link(l);
        // Stands in for the combat world's fire test, and having an item in hand is enough here.
        // Without it, asking whether the NPC can attack raises an error.
        system.can_fire_current = [](WeaponInventory& inv, const WeaponDatabase&) {
            return inv.active_slot != kNoSlot;
        };
        NpcSenseObject enemy;
        // This id has to agree with target_id and with the id of the awareness entry below. A
        // handle with another id counts as a reused slot, and the target no longer resolves.
        enemy.id = 5;
        enemy.present = enemy.enabled = enemy.is_actor = 1;
        enemy.controller_kind = controller_kind;
        enemy.position = {0.0f, 30.0f, 0.0f, 1.0f};
        objects[kEnemy] = enemy;
        npc->perception.target = kEnemy;
        npc->perception.target_id = 5;
        NpcAwarenessEntry entry;
        entry.object = kEnemy;
        entry.id = 5;
        npc->perception.entries.push_back(entry);
        // Counting a shot needs an assigned look slot and raises an error without one.
        acquire_look_slot(npc->component, system);
        // Built last, because setting a combat link drops the attack host and h keeps a pointer to
        // the one made here.
        h = host();
    }
    NpcAiComponent& c() { return npc->component; }
    void threat(float t) { npc->perception.entries[0].threat_score = t; }
    // Returns a copy, so a result already taken survives clearing the frame record.
    std::vector<NpcAiSend> sends() const { return npc->frame_record.sends; }
};

TEST(NpcAttackStages, TheDecisionWeighsAimAndAggressionAgainstThreatAndReloads) {
    struct Case {
        float aim;
        float aggressiveness;
        float threat;
        std::int32_t clip;
        std::int32_t mode;
    };
    // h = (aim x 15 + 0.1) x aggressiveness - (threat + 0.1) - (reload needed)
    for (const Case& k : {Case{0.5f, 0.5f, 0.0f, 30, 4}, Case{0.0f, 0.5f, 0.5f, 30, 2},
                          Case{0.05f, 0.5f, 0.0f, 30, 3}, Case{0.5f, 0.5f, 0.0f, 0, 4},
                          Case{0.1f, 0.5f, 0.0f, 0, 2}}) {
        // In order, h is 3.8 - 0.1 = 3.7 (mode 4), 0.05 - 0.6 = -0.55 (mode 2), 0.425 - 0.1 =
        // 0.325 (mode 3), 3.7 - 1 = 2.7 (mode 4) and 0.8 - 0.1 - 1 = -0.3 (mode 2). The empty clip
        // costs 1 in the last two, which a strong aim can outweigh and a weak one cannot.
        Armed fight;
        fight.aim = {k.aim, 1.0f};
        fight.c().aggressiveness = k.aggressiveness;
        fight.c().burst_count = 3;
        fight.inventory.slots[2].loaded = k.clip;
        fight.threat(k.threat);
        EXPECT_EQ(attack_decision(fight.c(), fight.h), k.mode) << k.aim << " " << k.clip;
    }

    // h exactly -0.2 and exactly 0.45 both stay with mode 3.
    Armed fight;
    fight.aim = {0.0f, 1.0f};
    // With no aggressiveness the aim term drops out and h rests on the threat alone.
    fight.c().aggressiveness = 0.0f;
    fight.threat(0.1f);  // h = -(0.1 + 0.1) = -0.2
    EXPECT_EQ(attack_decision(fight.c(), fight.h), 3);
    // One float step more threat takes h just below -0.2, which shows that the limit itself still
    // belongs to mode 3.
    fight.threat(std::nextafter(0.1f, 1.0f));
    EXPECT_EQ(attack_decision(fight.c(), fight.h), 2);
    // A threat whose single-precision h is exactly 0.45.
    // b = -0.1 + 0.1 = 0 and aggressiveness 1: h = a, found for an aim
    // value whose single-precision a is exactly 0.45.
    fight.threat(-0.1f);
    fight.c().aggressiveness = 1.0f;
    float f0 = 0.0233f;
    while (f0 < 0.0234f && f0 * 1.0f * 15.0f + 0.1f != 0.45f) f0 = std::nextafter(f0, 1.0f);
    // The loop also ends at 0.0234 without a match, so this stops the test before it relies on a
    // value that was not found.
    ASSERT_EQ(f0 * 1.0f * 15.0f + 0.1f, 0.45f);
    fight.aim = {f0, 1.0f};
    EXPECT_EQ(attack_decision(fight.c(), fight.h), 3);
    fight.aim = {std::nextafter(f0, 1.0f), 1.0f};
    EXPECT_EQ(attack_decision(fight.c(), fight.h), 4);

    // Without a target only a reload weighs.
    fight.npc->perception.target = 0;
    // The aim left over from above would give mode 4 if it still counted. Instead h is 0, and the
    // reload below brings it to -1.
    EXPECT_EQ(attack_decision(fight.c(), fight.h), 3);
    fight.inventory.ai_reloading = 1;
    EXPECT_EQ(attack_decision(fight.c(), fight.h), 2);
}

TEST(NpcAttackStages, TheFiringGateFiresBurstsAndPausesBySeed) {
    struct Case {
        std::uint32_t seed;
        float pause;
    };
    for (const Case& k : {Case{15, 1.4f}, Case{16, 0.8f}}) {
        Armed fight(k.seed);
        NpcAiComponent& c = fight.c();
        c.perception_flags = 0x05;  // seen, clear line
        c.burst_count = 2;
        // One frame long, so the cooldown allows a shot on the very next frame.
        c.reaction_delay = 0.1f;
        fight.aim = {1.0f, 1.0f};
        fight.actors.of(*fight.actor).held_class = 0;
        std::vector<int> fired;
        // Twenty frames hold two bursts for either seed: shots at 0, 1, 15 and 16 with the 1.4
        // pause, and at 0, 1, 9 and 10 with the 0.8 pause.
        for (int frame = 0; frame < 20; ++frame) {
            const std::int32_t before = c.burst_fired;
            const float pause_before = c.burst_pause;
            firing_gate(c, fight.system, 0.1f, fight.h);
            // burst_fired counts down. A new burst goes from 0 to 2 and its first shot leaves 1 in
            // the same call, the second leaves 0 and starts the pause, so a changed value marks a
            // shot.
            if (c.burst_fired != before ||
                (before == 0 && pause_before <= 0.0f && c.burst_fired != c.burst_count)) {
                fired.push_back(frame);
            }
        }
        // Two shots a burst on consecutive frames (the cooldown runs down in
        // the shot's own frame), then the pause.
        ASSERT_GE(fired.size(), 4u) << k.seed;
        EXPECT_EQ(fired[0], 0);
        EXPECT_EQ(fired[1], 1);
        const int gap = fired[2] - fired[1];
        // Rounded rather than cut off, because 0.1 is not exact as a float. The pauses come to 14
        // and 8 frames.
        EXPECT_EQ(gap, static_cast<int>(std::lround(k.pause / 0.1f))) << k.seed;
    }
}

TEST(NpcAttackStages, TheGateHalvesTheThresholdForANonPlayerAndHoldsForLooksAndPermission) {
    struct Case {
        const char* what;
        std::uint8_t controller_kind;
        float aim;
        std::uint8_t permission;
        bool look_active;
        bool fires;
    };
    // The threshold is 0.3, or 0.15 against an enemy that is no player, and an aim equal to it is
    // enough. Permission 2 fires without any aim and past an active look entry, while permission 0
    // holds even a perfect aim.
    for (const Case& k : {Case{"non-player, aim 0.15", 2, 0.15f, 1, false, true},
                          Case{"player, aim 0.15", 1, 0.15f, 1, false, false},
                          Case{"player, aim 0.3", 1, 0.3f, 1, false, true},
                          Case{"no permission", 2, 1.0f, 0, false, false},
                          Case{"look entry 1", 2, 1.0f, 1, true, false},
                          Case{"permission 2 without aim", 1, 0.0f, 2, true, true}}) {
        Armed fight(0, k.controller_kind);
        NpcAiComponent& c = fight.c();
        c.perception_flags = 0x05;
        c.firing_threshold = 0.3f;
        c.burst_count = 3;
        c.fire_permission = k.permission;
        c.looks[1].active = k.look_active ? 1 : 0;
        fight.aim = {k.aim, 1.0f};
        fight.actors.of(*fight.actor).held_class = 0;
        firing_gate(c, fight.system, 0.1f, fight.h);
        // The empty burst is first filled to 3 whether or not the gate opens, so a shot shows as 2
        // and a held one as 3.
        EXPECT_EQ(c.burst_fired, k.fires ? 2 : 3) << k.what;
        // Only a shot that firing permission alone held back is counted as
        // held; one a look entry or the aim holds back is not.
        EXPECT_EQ(c.held_shot_counter, k.permission == 0 ? 1u : 0u) << k.what;
    }
}

TEST(NpcAttackStages, ForcedBurstsFireEveryFrameAndRestoreTheWeapon) {
    Armed fight;
    NpcAiComponent& c = fight.c();
    c.reaction_delay = 0.5f;
    fight.aim = {0.0f, 1.0f};
    fight.actors.of(*fight.actor).held_class = 0;
    // Item -1 keeps the weapon in hand, so there is nothing to restore later. The delay of 0.5 is
    // cut to the whole number 0, which lets the burst fire on successive frames even with an aim
    // of 0.
    force_weapon_fire(c, 3, -1, 0.0f, fight.h);  // the interval is reaction_delay
    EXPECT_EQ(c.forced_fire_interval, 0);
    EXPECT_EQ(c.saved_weapon, -1);
    for (int frame = 0; frame < 3; ++frame) firing_gate(c, fight.system, 0.1f, fight.h);
    EXPECT_EQ(c.forced_fire_pending, 0);

    std::vector<std::int32_t> selected;
    // Replaces the callback on the host itself, so the selections are written down and the
    // inventory stays as it is.
    fight.npc->attack_host->select_item = [&](std::int32_t w) { selected.push_back(w); };
    force_weapon_fire(c, 1, 0, 0.5f, fight.h);
    EXPECT_EQ(c.saved_weapon, 1);
    firing_gate(c, fight.system, 0.1f, fight.h);
    // Item 0 was taken for the burst, and item 1 came back once its single shot was fired.
    // saved_weapon then returns to -1, which means that nothing is waiting to be restored.
    EXPECT_EQ(selected, (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(c.saved_weapon, -1);

    EXPECT_EQ(test::error_of([&] { force_weapon_fire(c, 1, -1, std::nanf(""), fight.h); }),
              "NPC AI: cvt.w.s of a NaN");
    // The interval is cut toward zero, so 3.9 becomes 3. The same conversion refuses the NaN
    // above.
    set_forced_burst(c, 4, 3.9f);
    EXPECT_EQ(c.forced_fire_pending, 4);
    EXPECT_EQ(c.forced_fire_interval, 3);
    // A burst without an item spaces its shots by the reaction delay too.
    c.reaction_delay = 2.5f;
    // A left-over item, to show that a burst without an item forgets it and cannot switch weapons
    // when it ends.
    c.saved_weapon = 6;
    set_forced_burst(c, 2, 0.0f);
    EXPECT_EQ(c.forced_fire_pending, 2);
    EXPECT_EQ(c.forced_fire_interval, 2);
    EXPECT_EQ(c.saved_weapon, -1);
}

TEST(NpcAttackStages, TheSeventeenthNpcSharesLookSlotZero) {
    test::Fight fight;
    // One more than the 16 look slots. The last component gets slot 0 instead of an error, so two
    // NPCs then write to the same counters.
    std::vector<NpcAiComponent> npcs(17);
    for (NpcAiComponent& c : npcs) acquire_look_slot(c, fight.system);
    EXPECT_EQ(npcs[15].look_slot, 15);
    EXPECT_EQ(npcs[16].look_slot, 0);
    // Its shots count with slot 0's owner.
    fight.npc->set_combat_link(fight.link());
    NpcAiHost h = fight.host();
    fight.actors.of(*fight.actor).held_class = 0;
    // Within 90 frames of the slot's starting notice frame, so no notice goes out and resets the
    // count before it is checked.
    fight.system.frame_count = 10;
    count_shots(npcs[0], fight.system, {{kEnemy, 0}}, h);
    // Two hit entries in one call are one shot. The slot therefore reads 1 + 1 = 2, although three
    // entries were passed in all.
    count_shots(npcs[16], fight.system, {{kEnemy, 0}, {kEnemy, 1}}, h);
    EXPECT_EQ(fight.system.look_slots[0].shots_since_notice, 2);
    NpcAiComponent unassigned;
    EXPECT_EQ(test::error_of([&] {
                  count_shots(unassigned, fight.system, {{kEnemy, 0}}, h);
              }),
              "NPC AI: the look slot +1b8 is read before Activate assigned one");
}

TEST(NpcAttackStages, PostureAndAimFollowTheSeenTarget) {
    Armed fight;
    NpcAiComponent& c = fight.c();
    std::vector<std::pair<std::uint64_t, std::int32_t>> aimed;
    fight.npc->attack_host->aim = [&](std::uint64_t t, std::int32_t item, std::int32_t) {
        aimed.emplace_back(t, item);
    };
    fight.npc->attack_host->eye_c0 = [](std::uint64_t, std::int32_t) {
        return NpcVec4f{0.0f, 30.0f, 5.0f, 1.0f};
    };
    // Called once before anything is seen and once after. The first call aims at target 0 and the
    // second at the enemy, both with the held item 1.
    aim_step(c, fight.h);
    c.perception_flags = 0x05;
    aim_step(c, fight.h);
    EXPECT_EQ(aimed, (std::vector<std::pair<std::uint64_t, std::int32_t>>{{0, 1}, {kEnemy, 1}}));

    // A raised weapon sends 57 with the target's eye point and then 62 with the target's id, 5.
    c.weapon_ready = 1;
    weapon_posture_step(c, fight.system, fight.h);
    std::vector<NpcAiSend> s = fight.sends();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].action, 57);
    EXPECT_EQ(s[0].action_point, (NpcVec4f{0.0f, 30.0f, 5.0f, 1.0f}));
    EXPECT_EQ(s[1].action, 62);
    EXPECT_EQ(s[1].notice_a, 5);
    EXPECT_EQ(fight.actions.size(), 2u);  // both went to the combat link

    // Lowered: 58 then 63.
    c.weapon_ready = 0;
    fight.npc->frame_record.sends.clear();
    weapon_posture_step(c, fight.system, fight.h);
    s = fight.sends();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].action, 58);
    EXPECT_EQ(s[1].action, 63);

    // Nothing seen, no last known place: 20 ahead and 4.5 up.
    c.weapon_ready = 2;
    c.perception_flags = 0;
    // Without this the two sends of the lowered weapon would still be at the front of the record.
    fight.npc->frame_record.sends.clear();
    weapon_posture_step(c, fight.system, fight.h);
    s = fight.sends();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].action_point, (NpcVec4f{0.0f, 20.0f, 4.5f, 1.0f}));
}

}  // namespace npc_attack_stages_test
