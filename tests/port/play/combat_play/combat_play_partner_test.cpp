/*
 * Checks what a combat session reports to partner logic about the agents and the backpacks around
 * them. The first test changes weapon records and armour, then compares the views of actor 0, the
 * player, and actor 1, the partner. The second places a crate and a dropped backpack, marks the
 * latter stolen, then removes its box, reading the list again after each stage because an earlier
 * result is a separate copy.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backpack_level.h"
#include "error_text.h"

namespace combat_play_partner_test {

using namespace tovik;
using tovik::test::backpack_level::Level;
using tovik::test::linked_level::kDarts;
using tovik::test::linked_level::kPistol;
using tovik::test::linked_level::kRifle;
namespace bf = backpack_field;
namespace field = weapon_field;

TEST(CombatPlayPartner, AgentViewCapacityAndArmour) {
    Level v([](CombatPlayConfig& c) { c.increased_ammo_unlock = true; });
    set_weapon_record_u32(v.l.database.records[kRifle], field::kClip, 15);
    set_weapon_record_u32(v.l.database.records[kRifle], field::kClips, 3);
    v.l.world.actor(1).set_armour(20, 80);
    const PartnerAgentView player = v.s.partner_agent_view(0);
    const PartnerAgentView partner = v.s.partner_agent_view(1);
    // 3 x 1.2 truncates to 3, an unchanged count is raised by one: 15 x 4.
    EXPECT_EQ(player.capacity(kRifle), 60);
    // Three clips of 15, with no extra clip added: 15 x 3 = 45.
    EXPECT_EQ(partner.capacity(kRifle), 45);  // the partner never gets the perk
    EXPECT_EQ(partner.inventory, &v.s.combat_world().inventory(1));
    EXPECT_EQ(partner.armour, 20);
    EXPECT_EQ(partner.armour_maximum, 80);
}

TEST(CombatPlayPartner, BackpackReads) {
    Level v;
    EXPECT_TRUE(v.s.partner_backpacks(1).empty());
    BackpackInvRecord crate;
    crate.version = 0x39;
    crate.id_high = 0x12;
    crate.id_low = 0x34;
    crate.position = {5.0f, 6.0f, 0.0f};
    crate.items[0] = {kRifle, 2, 3, 0};
    crate.items[1] = {kDarts, 1, 2, 0};
    crate.armour = 40;
    crate.armour_present = 1;
    v.s.construct_crates({crate}, {});
    const std::vector<PartnerBackpackRead> reads = v.s.partner_backpacks(1);
    ASSERT_EQ(reads.size(), 1u);
    const PartnerBackpackRead& r = reads[0];
    EXPECT_EQ(r.index, 0u);
    EXPECT_EQ(r.position, (std::array<float, 4>{5.0f, 6.0f, 0.0f, 1.0f}));
    EXPECT_EQ(r.has_bounds, 1);
    // The box reaches 2.5 to each side in x and y and 4 in z, so x runs from 5 - 2.5 = 2.5 to 5 +
    // 2.5 = 7.5.
    EXPECT_EQ(r.box_min, (std::array<float, 4>{2.5f, 3.5f, -4.0f, 1.0f}));
    EXPECT_EQ(r.box_max, (std::array<float, 4>{7.5f, 8.5f, 4.0f, 1.0f}));
    EXPECT_EQ(r.crate, 1);
    EXPECT_EQ(r.take_all, 0);
    EXPECT_EQ(r.stolen, 0);
    EXPECT_EQ(r.armour, 40);
    ASSERT_EQ(r.entries.size(), 2u);
    EXPECT_EQ(r.entries[0].item, kRifle);
    // Two copies with three clips of ten each: 2 x 3 x 10 = 60.
    EXPECT_EQ(r.entries[0].rounds, 60);
    EXPECT_EQ(r.entries[1].item, kDarts);
    for (const PartnerBackpackEntry& e : r.entries) EXPECT_EQ(e.walk_over, 1) << e.item;

    // The player's stolen weapons are marked; a backpack without its box is not read.
    v.s.set_player_weapons(kPistol, -1);
    // The returned key is 0xB0000000 plus the position in backpacks(), so subtracting the base
    // gives an index. The crate already holds 0.
    const std::uint64_t n = v.s.make_backpack(1, false) - 0xB0000000u;
    v.s.steal_player_weapons(backpack_field_u32(v.s.backpacks()[n].object, bf::kObjectId),
                             {0, 8, 8});
    std::vector<PartnerBackpackRead> after = v.s.partner_backpacks(1);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[1].stolen, 1);
    EXPECT_EQ(after[1].entries.at(0).item, kPistol);
    v.s.remove_backpack_box(n);
    after = v.s.partner_backpacks(1);
    ASSERT_EQ(after.size(), 1u);
    // Index 0 shows that the crate is the one still listed.
    EXPECT_EQ(after[0].index, 0u);
}

}  // namespace combat_play_partner_test
