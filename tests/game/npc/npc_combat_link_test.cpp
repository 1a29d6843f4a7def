/*
 * Checks how the controller turns an NpcCombatLink, a set of callbacks into the game, into the
 * host objects that the AI modes call. Setting a link marks the inventory, registers the fire
 * notice and drops the old attack host, and the next host() call builds a new one if the required
 * callbacks are there. Optional callbacks may stay empty, and their absence is reported by name
 * when a mode first asks for them. Fire notices come back through the registered function and feed
 * the burst counters and the shared look slot, so they need an actor that host() has shown to the
 * controller and an assigned look slot.
 */
#include "npc_combat_link.h"

#include <gtest/gtest.h>

#include "error_text.h"
#include "npc_ai_controller.h"
#include "npc_ai_system.h"
#include "npc_attack_stages.h"
#include "npc_route_client.h"
#include "npc_route_manager.h"
#include "npc_test_fight.h"

namespace npc_combat_link_test {
using namespace tovik;

using test::Fight;

TEST(NpcCombatLink, SetCombatLinkMarksTheInventoryAndRegistersTheFireNotice) {
    Fight fight;
    NpcCombatLink first = fight.link();
    fight.npc->set_combat_link(first);
    EXPECT_EQ(fight.inventory.unlimited_ammo, 1);
    ASSERT_EQ(fight.registered.size(), 1u);

    // The notice needs an actor first.
    EXPECT_EQ(test::error_of([&] { fight.registered[0](0x100002, false); }),
              "NPC AI: a fire notice before the controller saw its actor");

    // A second link replaces the first: its own registration and callbacks.
    std::vector<std::string> used;
    NpcCombatLink second = fight.link();
    second.aim_block = [&] {
        used.push_back("second");
        return std::array<float, 2>{0.25f, 1.0f};
    };
    second.on_fire_notice = [&](std::function<void(std::uint64_t, bool)> f) {
        used.push_back("registered");
        // Keeps the new notice function at the back of the list. Tests that fire a shot call
        // registered.back() to reach the current link's function.
        fight.registered.push_back(std::move(f));
    };
    fight.npc->set_combat_link(second);
    NpcAiHost h = fight.host();
    ASSERT_NE(h.attack, nullptr);
    EXPECT_EQ(h.attack->aim_block()[0], 0.25f);
    // Setting the link only registers the notice. The aim callback runs later, when the host is
    // asked for the aim.
    EXPECT_EQ(used, (std::vector<std::string>{"registered", "second"}));

    // An inventory member that gives no inventory leaves nothing to mark.
    Fight bare;
    NpcCombatLink none = bare.link();
    // The callback exists but finds no inventory. That still allows an attack host, which raises
    // an error when the inventory is read, whereas an empty callback gives no attack host at all.
    none.inventory = [] { return static_cast<WeaponInventory*>(nullptr); };
    bare.npc->set_combat_link(none);
    EXPECT_EQ(bare.inventory.unlimited_ammo, 0);
    EXPECT_EQ(test::error_of([&] { bare.host().attack->inventory_84(); }),
              "NPC AI: the attack stages for an actor without a combat inventory");
}

TEST(NpcCombatLink, TheAttackHostNeedsBothLinksAndIsRemadeForANewLink) {
    struct Case {
        const char* missing;
        bool perception;
        std::function<void(NpcCombatLink&)> drop;
    };
    // Each row leaves out one thing that the attack host cannot do without. The perception row
    // drops nothing from the combat link, since its flag removes the perception link instead.
    const std::vector<Case> cases = {
        {"perception", false, [](NpcCombatLink&) {}},
        {"inventory", true, [](NpcCombatLink& l) { l.inventory = nullptr; }},
        {"weapon_database", true, [](NpcCombatLink& l) { l.weapon_database = nullptr; }},
        {"aim", true, [](NpcCombatLink& l) { l.aim = nullptr; }},
        {"aim_block", true, [](NpcCombatLink& l) { l.aim_block = nullptr; }},
        {"actor_action", true, [](NpcCombatLink& l) { l.actor_action = nullptr; }},
        {"discharge", true, [](NpcCombatLink& l) { l.discharge = nullptr; }},
    };
    for (const Case& c : cases) {
        Fight fight;
        if (!c.perception) fight.npc->set_perception_link(nullptr);
        NpcCombatLink l = fight.link();
        c.drop(l);
        fight.npc->set_combat_link(l);
        // The absence shows as a null pointer and not as an error, so a mode has to check it
        // before use.
        EXPECT_EQ(fight.host().attack, nullptr) << c.missing;
    }

    Fight fight(15);
    fight.npc->set_combat_link(fight.link());
    NpcAiHost first = fight.host();
    NpcAttackHost* attack = first.attack;
    NpcFollowHost* follow = first.follow;
    ASSERT_NE(attack, nullptr);
    EXPECT_EQ(attack->seed, 15u);
    // The same object comes back, so state kept in the attack host lasts from one host() call to
    // the next.
    EXPECT_EQ(fight.host().attack, attack);  // kept between host builds
    // Even an equal link drops the attack host at once. The pointer in attack must not be followed
    // after this, because attack_host no longer holds that object.
    fight.npc->set_combat_link(fight.link());
    EXPECT_EQ(fight.npc->attack_host, nullptr);
    NpcAiHost second = fight.host();
    ASSERT_NE(second.attack, nullptr);
    // The follow host outlives a change of link, so a pointer to it stays good where one to the
    // attack host does not.
    EXPECT_EQ(second.follow, follow);  // the follow host keeps its object
    EXPECT_EQ(second.follow->self, fight.actor->handle());
}

TEST(NpcCombatLink, AttackHostMembersAnswerNodesThemselvesAndNameWhatIsMissing) {
    Fight fight;
    fight.npc->set_combat_link(fight.link());
    // The reference outlives the temporary host because the controller keeps the attack host until
    // another link is set.
    NpcAttackHost& a = *fight.host().attack;
    // A node key is answered from the graph even without the link's member.
    EXPECT_EQ(a.eye_c0(0xE0000001u, -1), (NpcVec4f{10.0f, 5.0f, 2.0f, 1.0f}));
    // Node keys are 0xE0000000 plus the node index: this one is node 0, and the key ending in 1
    // above is node 1.
    EXPECT_EQ(a.position_f4(0xE0000000u), (NpcVec4f{0.0f, 5.0f, 2.0f, 1.0f}));
    struct Case {
        std::function<void()> call;
        const char* message;
    };
    // The calls are stored and run in the loop below. The messages name the callback or service to
    // supply, so a new optional member needs its own text here.
    const std::vector<Case> cases = {
        {[&] { a.eye_c0(0xE0000002u, -1); },
         "NPC AI: the eye +c0 of an object (NpcCombatLink::eye_c0_of)"},
        {[&] { a.position_f4(0x100001); },
         "NPC AI: +f4 of an object (NpcCombatLink::position_f4_of)"},
        {[&] { a.slot_item(8); }, "Weapon inventory: slot outside the 8-slot array"},
        {[&] { a.byte_33e4(); }, "NPC AI: the actor's +33e4 (NpcCombatLink::byte_33e4)"},
        {[&] { a.secondary(); },
         "NPC AI: the secondary component +3314 (NpcCombatLink::secondary)"},
        {[&] { a.secondary_slot1_415(); },
         "NPC AI: the secondary aim slot 1 (+415, NpcCombatLink::secondary_slot1_415)"},
        {[&] { a.random(); }, "NPC AI: the game RNG (NpcCombatLink::random)"},
        {[&] { a.weapon_rating_of(0x100001); },
         "NPC AI: 00142b50 of another actor (NpcCombatLink::weapon_rating_of)"},
        {[&] { a.route_head_pending(); },
         "NPC AI: Attack's relocation needs the route manager 004ed9b0 (NpcAiSystem::routes)"},
        {[&] { a.can_attack(); },
         "NPC AI: the attack host's can_attack needs the combat world's fire test "
         "(NpcAiSystem::can_fire_current)"},
    };
    for (const Case& c : cases) EXPECT_EQ(test::error_of(c.call), c.message);

    // 2 is the active slot and not an item. That slot holds item 1 with 30 rounds loaded.
    EXPECT_EQ(a.inventory_84(), 2);
    EXPECT_EQ(a.slot_item(2), 1);
    EXPECT_EQ(a.clip(), 30);
    EXPECT_TRUE(a.ready());
    EXPECT_FALSE(a.reloading_a0());
    // Set straight in the inventory: the host reads it on the call and keeps no copy of its own.
    fight.inventory.ai_reloading = 1;
    EXPECT_TRUE(a.reloading_a0());
    fight.inventory.slots[2].loaded = 0;
    EXPECT_EQ(a.clip(), 0);
    EXPECT_FALSE(a.ready());

    // The latch holds fire and counts every call while it is set.
    EXPECT_FALSE(a.burst_latch());
    // Asking about the latch changes the count. The call above, with the latch clear, added
    // nothing, so the two calls below make 2.
    fight.npc->burst_latch = 1;
    EXPECT_TRUE(a.burst_latch());
    EXPECT_TRUE(a.burst_latch());
    EXPECT_EQ(fight.npc->burst_latch_count, 2);
}

TEST(NpcCombatLink, FollowCarryAndGoToBodyHostsNameTheirMissingServices) {
    Fight fight;
    NpcCombatLink l = fight.link();
    l.speed_of = [](std::uint64_t) { return 7.0f; };
    fight.npc->set_combat_link(l);
    fight.actors.of(*fight.actor).navigation_speed = 0.5f;
    fight.actors.of(*fight.actor).matrix[12] = 3.0f;
    NpcAiHost h = fight.host();
    const std::uint64_t self = fight.actor->handle();
    // The link's speed_of would answer 7 for any handle, so 0.5 shows that the NPC's own speed
    // never goes through it.
    EXPECT_EQ(h.follow->speed(self), 0.5f);  // own navigation speed without the link
    EXPECT_EQ(h.follow->speed(self + 1), 7.0f);
    // The position is taken from the actor's matrix, where elements 12 to 14 hold the translation.
    // Only the NPC itself is answered this way, and another handle raises the first error below.
    EXPECT_EQ(h.follow->position_e8(self), (NpcVec4f{3.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(h.follow->point_ends_at_node, 1);
    struct Case {
        std::function<void()> call;
        const char* message;
    };
    const NpcVec4f p{0, 0, 0, 1};
    const std::vector<Case> cases = {
        {[&] { h.follow->position_e8(self + 1); }, "NPC AI: mode 9 reads +e8 of another object"},
        {[&] { h.follow->world_f4(self); },
         "NPC AI: mode 9 reads an object's +f4 (NpcCombatLink::world_f4_of)"},
        {[&] { h.follow->velocity_74(self); },
         "NPC AI: mode 9 reads +58 virtual +74 (0022f510, NpcCombatLink::velocity_74_of)"},
        {[&] { h.follow->hold_4c(self); },
         "NPC AI: mode 9 reads an AI target's path follower +4c (NpcCombatLink::hold_4c_of)"},
        {[&] { h.follow->release_routes(); },
         "NPC AI: mode 9 needs the route manager 004ed9b0 and its regions"},
        {[&] { h.follow->route_to_point(p, 0); },
         "NPC AI: mode 9 needs the route manager 004ed9b0 and its regions"},
        {[&] { h.carry->hold_4c(self); },
         "NPC AI: mode 8 reads an AI body's path follower +4c (NpcCombatLink::hold_4c_of)"},
        {[&] { h.carry->head_row3(self); },
         "NPC AI: mode 8 reads the body's node 14 matrix (NpcCombatLink::node_14_of)"},
        {[&] { h.carry->route_to_node(1); },
         "NPC AI: mode 8 needs the route manager 004ed9b0 and its regions"},
        {[&] { h.go_to_body->world_f4(self); },
         "NPC AI: mode 7 reads a body's +f4 (NpcCombatLink::world_f4_of)"},
        {[&] { h.go_to_body->region_at(p, 0, std::nullopt); },
         "NPC AI: mode 7 needs the route manager 004ed9b0 and its regions"},
    };
    // Runs before the next link is set, because the stored calls use the hosts and callbacks of
    // this one.
    for (const Case& c : cases) EXPECT_EQ(test::error_of(c.call), c.message);

    // A carried body's head is row 3 of its node 14 matrix.
    NpcCombatLink carry = fight.link();
    // Row 3 is elements 12 to 15 of the flat array, which gives (1, 2, 3, 1).
    carry.node_14_of = [](std::uint64_t) {
        NpcMatrix16 m{};
        m[12] = 1.0f;
        m[13] = 2.0f;
        m[14] = 3.0f;
        m[15] = 1.0f;
        return m;
    };
    fight.npc->set_combat_link(carry);
    EXPECT_EQ(fight.host().carry->head_row3(self), (NpcVec4f{1.0f, 2.0f, 3.0f, 1.0f}));
}

TEST(NpcCombatLink, FireNoticesCountBurstsAndSendTheWeaponFiredNoticeEveryNinetyFrames) {
    struct Case {
        std::uint32_t seed;
        float pause;
    };
    for (const Case& c : {Case{15, 1.4f}, Case{16, 0.8f}}) {
        Fight fight(c.seed);
        fight.npc->set_combat_link(fight.link());
        // The notice adds to the shot count of a look slot, and an NPC without one raises an
        // error.
        acquire_look_slot(fight.npc->component, fight.system);
        fight.host();  // the controller sees its actor
        NpcAiComponent& npc = fight.npc->component;
        // Three shots left, as many as are fired below, so the last one ends the burst and starts
        // the seeded pause.
        npc.burst_fired = 3;
        npc.reaction_delay = 0.25f;
        fight.actors.of(*fight.actor).held_class = 0;
        // The frame 91 shot is the first more than 90 frames after frame 0.
        for (std::int32_t frame : {10, 50, 91}) {
            fight.frame = frame;
            fight.registered.back()(0x100002, false);
        }
        // Shots at frames 10 and 50 only add to the count. Frame 91 is 91 past the slot's frame 0,
        // so one notice carries all three shots and the count starts again from 0.
        const std::vector<NpcAiSend>& sent = fight.npc->frame_record.sends;
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].notice_type, kAiWeaponFiredMsg);
        EXPECT_EQ(sent[0].notice_object, 0x100002u);
        EXPECT_EQ(sent[0].notice_value, 1);   // the held weapon record
        EXPECT_EQ(sent[0].notice_value2, 3);  // the shots since the last notice
        EXPECT_EQ(sent[0].notice_flag, 0);
        EXPECT_EQ(npc.burst_fired, 0);
        EXPECT_FLOAT_EQ(npc.burst_pause, c.pause);
        EXPECT_EQ(npc.shot_cooldown, 0.25f);
        // A reference, so the check after the network shot below reads the slot's current state.
        const NpcLookSlot& slot = fight.system.look_slots[0];
        EXPECT_EQ(slot.shots_since_notice, 0);
        EXPECT_EQ(slot.notice_frame, 91);
        // A network shot counts for the burst but not toward the notice.
        npc.burst_fired = 2;
        fight.frame = 300;
        fight.registered.back()(0x100002, true);
        EXPECT_EQ(slot.shots_since_notice, 0);
        EXPECT_EQ(npc.burst_fired, 1);
    }
}

TEST(NpcCombatLink, SelectItemEquipsThroughTheLinkAndRerollsTheBurst) {
    Fight fight;
    NpcCombatLink l = fight.link();
    int changed = 0;
    std::vector<std::uint8_t> asked_classes;
    l.inventory_changed = [&] { ++changed; };
    l.may_hold_class = [&](std::uint8_t c) {
        // Answers false to every class. Item 1 is still equipped, and the list proves that the
        // question was asked.
        asked_classes.push_back(c);
        return false;
    };
    l.random = [] { return 1u; };  // odd: one more shot a burst
    fight.npc->set_combat_link(l);
    // Starting with empty hands, so that the slot found afterwards must come from select_item.
    fight.inventory.active_slot = kNoSlot;
    NpcAiHost h = fight.host();
    ASSERT_NE(h.attack, nullptr);
    // The argument is an item number. It is looked up in the inventory, where item 1 sits in slot
    // 2.
    h.attack->select_item(1);
    EXPECT_EQ(fight.inventory.active_slot, 2);
    EXPECT_EQ(changed, 1);
    EXPECT_FALSE(asked_classes.empty());
    // Seed 0: (0 & 7) + 3 + 1 shots, within the 30-round clip.
    EXPECT_EQ(fight.npc->component.burst_count, 4);
    EXPECT_EQ(fight.npc->component.burst_fired, 0);

    // An inventory that the link no longer finds.
    NpcCombatLink lost = fight.link();
    // The callback is set, so the attack host is still built, and the failure comes only when an
    // item is selected.
    lost.inventory = []() -> WeaponInventory* { return nullptr; };
    fight.npc->set_combat_link(lost);
    NpcAiHost g = fight.host();
    ASSERT_NE(g.attack, nullptr);
    EXPECT_EQ(test::error_of([&] { g.attack->select_item(1); }),
              "NPC AI: 0014bae0 for an actor without a combat inventory");
}

}  // namespace npc_combat_link_test
