/*
 * Exercises the calls through which a script sets, equips, holsters, steals, adds and removes the
 * player's weapons, and the queries on them. Each test builds its own level, calls the session
 * directly and reads the result back from the inventory, the backpack or the text of a thrown
 * error. The log of those calls comes out with the next frame, so the tests run a frame after the
 * calls and search its lines. Calls within a test share one inventory: each step starts from the
 * slots the step before it left, so steps cannot be reordered freely. Options such as the ammo
 * perk and the model library go in through the configuration when the level is built.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "backpack_level.h"
#include "error_text.h"
#include "weapon_model_library.h"

namespace combat_play_script_weapons_test {

using namespace tovik;
using tovik::test::error_of;
using tovik::test::backpack_level::Level;
using tovik::test::linked_level::kPistol;
using tovik::test::linked_level::kRifle;
using tovik::test::linked_level::Linked;
namespace bf = backpack_field;
namespace field = weapon_field;

// Serves both as the index of the weapon record and as the weapon ID that the slots report.
constexpr std::int32_t kGoggles = 5;

// Matches whole lines only, so an expected text must carry the full line, including endings such
// as ": slot 1".
bool logged(const std::vector<std::string>& lines, const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

TEST(CombatPlayScriptWeapons, SetWeaponsKeepsTheGogglesAndQueries) {
    Level v;
    // The class has to be in the record before the item is added; with class 6 the goggles are
    // found in slot 6 below, outside the range that (-1, -1) empties.
    set_weapon_record_u8(v.l.database.records[kGoggles], field::kClass, 6);
    CombatPlaySession& s = v.s;
    s.add_player_item(kGoggles);
    ASSERT_TRUE(s.set_player_weapons(kPistol, kRifle));
    const WeaponInventory& weapons = s.player_inventory();
    EXPECT_EQ(weapons.slots[0].weapon_id, kPistol);
    EXPECT_EQ(weapons.slots[2].weapon_id, kRifle);
    EXPECT_EQ(weapons.active_slot, 0);
    // The answer for 6 follows the guns, not the goggles: it is 10 while the pistol is active and
    // 0 once the guns are gone, though the goggles sit in slot 6 both times.
    EXPECT_EQ(s.player_loaded_rounds(6), 10);
    EXPECT_EQ(s.player_reserve_rounds(2), weapons.slots[2].reserve);
    // -1 asks about the weapon in hand: true with the pistol active, false below when nothing is
    // drawn.
    EXPECT_TRUE(s.player_item_uses_rounds(-1));
    EXPECT_FALSE(s.player_item_uses_rounds(kGoggles));  // no clip

    // (-1, -1) empties slots 0 to 5 and draws nothing; the goggles stay.
    ASSERT_TRUE(s.set_player_weapons(-1, -1));
    EXPECT_EQ(s.player_inventory().slots[0].weapon_id, -1);
    EXPECT_EQ(s.player_inventory().slots[2].weapon_id, -1);
    EXPECT_EQ(s.player_inventory().slots[6].weapon_id, kGoggles);
    EXPECT_EQ(s.player_loaded_rounds(6), 0);
    EXPECT_FALSE(s.player_item_uses_rounds(-1));
    EXPECT_EQ(s.player_goggles_on(), 0);

    // The rifle was just emptied out of slot 2, so there is nothing to draw; the attempt is still
    // logged, as refused.
    EXPECT_FALSE(s.equip_player_weapon(kRifle));
    s.set_player_weapons(-1, kRifle);
    EXPECT_EQ(s.player_inventory().active_slot, 2);  // the second is drawn when the first is none
    s.holster_player_if_held();
    EXPECT_EQ(s.player_inventory().active_slot, kNoSlot);
    // ForceHolster with nothing held logs nothing.
    s.holster_player_if_held();
    // Holstering only cleared the active slot. The rifle stayed in slot 2, so the call that failed
    // above now succeeds.
    EXPECT_TRUE(s.equip_player_weapon(kRifle));

    // Without the IncreasedAmmo perk the clip count stays; slot 8 is refused.
    EXPECT_EQ(s.player_clip_count(3), 3);
    EXPECT_EQ(error_of([&] { s.player_loaded_rounds(8); }),
              "Weapon inventory: slot outside the 8-slot array");

    const std::vector<std::string> lines = v.l.frame().lines;
    const std::vector<std::string> expected = {
        "SetPlayerWeapons(3, 1)",        "SetPlayerWeapons(-1, -1)",
        "00175ff0(player, 1): refused", "SetPlayerWeapons(-1, 1)",
        "00143b60(player +3524)",       "00175ff0(player, 1)"};
    std::vector<std::string> ours;
    // Filtering keeps order and repeats while ignoring unrelated lines. A second holster line
    // would make the list seven long and fail the comparison, which a plain search would miss.
    for (const std::string& line : lines)
        if (std::find(expected.begin(), expected.end(), line) != expected.end())
            ours.push_back(line);
    // One holster line: the second call found nothing held.
    EXPECT_EQ(ours, expected);
}

TEST(CombatPlayScriptWeapons, PerkClipCountAndHandEvents) {
    Level v([](CombatPlayConfig& c) { c.increased_ammo_unlock = true; });
    EXPECT_EQ(v.s.player_clip_count(3), 4);  // 3.6 truncates to 3, raised by one
    // The factor is 1.2: ten gives exactly 12 and gets no extra round, while three would have
    // stayed at three after truncation.
    EXPECT_EQ(v.s.player_clip_count(10), 12);
    EXPECT_TRUE(v.s.hand_weapon_events(1, 0).empty());  // no fire sound playing
    EXPECT_EQ(error_of([&] { v.s.hand_weapon_events(2, 0); }),
              "Combat play: 00144ba0: no inventory of actor 2");
    EXPECT_EQ(error_of([&] { v.s.hand_weapon_events(1, 2); }), "Weapon update: hand outside 0/1");
}

TEST(CombatPlayScriptWeapons, StealMovesEachSlotOnce) {
    Level v;
    CombatPlaySession& s = v.s;
    s.set_player_weapons(kPistol, kPistol);  // both hands
    s.set_player_weapons(kPistol, kPistol);
    // A copy, because the steal changes the slots and the expected sums need the counts from
    // before it.
    const WeaponInventory before = s.player_inventory();
    ASSERT_EQ(before.slots[1].weapon_id, kPistol);
    // The handle less its base is the index into the backpack list, so 0xB0000000 is backpack 0.
    // The steal itself takes the object ID, not this handle.
    const std::uint64_t n = s.make_backpack(1, false) - 0xB0000000u;
    const std::uint32_t id = backpack_field_u32(s.backpacks()[n].object, bf::kObjectId);

    // Slot 0 is named twice but yields one item. The 8 names no slot and is passed over, whereas
    // the 9 further down throws.
    ASSERT_TRUE(s.steal_player_weapons(id, {0, 0, 8}));
    // The single item carries the rounds of both pistols, reserve and loaded, although only slot 0
    // is emptied.
    const BackpackAddedItem taken{kPistol, before.slots[0].reserve + before.slots[1].reserve,
                                  before.slots[0].loaded + before.slots[1].loaded};
    EXPECT_EQ(s.backpacks()[n].added_items, (std::vector<BackpackAddedItem>{taken}));
    EXPECT_EQ(v.totals(n, kPistol).sum, taken.reserve + taken.loaded);
    EXPECT_EQ(s.player_inventory().slots[0].weapon_id, -1);
    EXPECT_EQ(s.player_inventory().slots[1].weapon_id, kPistol);  // the second hand stays
    EXPECT_EQ(backpack_field_u8(s.backpacks()[n].object, bf::kLocalOnly), 1);
    EXPECT_EQ(backpack_field_u8(s.backpacks()[n].object, bf::kTakeAll), 0);
    EXPECT_TRUE(logged(v.l.frame().lines, "StealPlayerWeapons(" + std::to_string(id) + ")"));

    EXPECT_EQ(error_of([&] { s.steal_player_weapons(id, {1, 9, 8}); }),
              "Combat play: 00253dd0 reads a player inventory slot outside the 8 slots");
    // The message prints the ID as unsigned decimal: 0xFEDCBA98 is 4275878552.
    EXPECT_EQ(error_of([&] { s.steal_player_weapons(0xFEDCBA98u, {0, 8, 8}); }),
              "Combat play: StealPlayerWeapons 00253dd0: no constructed backpack with +c "
              "4275878552");
    Linked bare;
    EXPECT_FALSE(bare.session->steal_player_weapons(id, {0, 8, 8}));
}

TEST(CombatPlayScriptWeapons, AddAndRemoveNeedTheModelLibrary) {
    // The library takes this database's address and the configuration takes the library's, so both
    // are declared before the level and outlive it.
    WeaponDatabase models_database = tovik::test::linked_level::link_weapons();
    WeaponModelLibrary library(&models_database, {}, std::vector<std::uint8_t>(64, 0xE7));
    Level v([&](CombatPlayConfig& c) { c.weapon_models = &library; });
    CombatPlaySession& s = v.s;
    // The main program answers attached models from the library's table.
    s.combat_world().attached_model_lookup = [](std::int32_t) {
        return AttachedModel{kPistol, 0};
    };
    // True does not mean that a weapon was added, only that the session could handle the call; the
    // slot check shows that nothing changed. Without a library the answer is false, as at the end
    // of the test.
    EXPECT_TRUE(s.add_player_weapon(kRifle));  // no model at +13c: nothing
    EXPECT_EQ(s.player_inventory().slots[2].weapon_id, -1);

    // The handle goes into the record of the level's own database, not into the one the library
    // was built on.
    set_weapon_record_u32(v.l.database.records[kPistol], field::kModelHandle,
                          library.add_model(GunModel{}, {}));
    EXPECT_TRUE(s.add_player_weapon(kPistol));
    // Adding the same pistol again fills the second hand, slot 1.
    EXPECT_TRUE(s.add_player_weapon(kPistol));
    EXPECT_EQ(s.player_inventory().slots[1].weapon_id, kPistol);
    EXPECT_TRUE(s.remove_player_weapon(kPistol));  // the second hand first
    EXPECT_EQ(s.player_inventory().slots[1].weapon_id, -1);
    EXPECT_EQ(s.player_inventory().slots[0].weapon_id, kPistol);
    EXPECT_TRUE(s.remove_player_weapon(kPistol));
    EXPECT_EQ(s.player_inventory().slots[0].weapon_id, -1);
    EXPECT_TRUE(s.remove_player_weapon(kPistol));

    const std::vector<std::string> lines = v.l.frame().lines;
    for (const char* line :
         {"AddWeapon(Player, 1): record +13c is 0, nothing", "AddWeapon(Player, 3)",
          "RemoveWeapon(Player, 3): slot 1", "RemoveWeapon(Player, 3): slot 0",
          "RemoveWeapon(Player, 3): not in its slot, nothing"})
        EXPECT_TRUE(logged(lines, line)) << line;

    Level plain;
    EXPECT_FALSE(plain.s.add_player_weapon(kPistol));
    EXPECT_FALSE(plain.s.remove_player_weapon(kPistol));
}

// The hand attach offset of a held weapon is its model's four floats (+130
// to +13c); a point without a model has none, a point past 9 is refused; a
// session without the model library leaves the offset to the attach frame.
TEST(CombatPlayScriptWeapons, TheAttachOffsetIsTheAttachedModelsPoint) {
    WeaponDatabase models_database = tovik::test::linked_level::link_weapons();
    WeaponModelLibrary library(&models_database, {}, std::vector<std::uint8_t>(64, 0xE7));
    Level v([&](CombatPlayConfig& c) { c.weapon_models = &library; });
    CombatPlaySession& s = v.s;
    s.combat_world().attached_model_lookup = [](std::int32_t) {
        return AttachedModel{kPistol, 0};
    };
    GunModel model;
    const std::array<float, 4> point{0.25f, -1.5f, 2.0f, 1.0f};
    // Four bytes per float: i = 0 writes 0.25 at 0x130 and i = 3 writes 1.0 at 0x13c.
    for (std::size_t i = 0; i < point.size(); ++i) gun_store_float(model, 0x130 + 4 * i, point[i]);
    set_weapon_record_u32(v.l.database.records[kPistol], field::kModelHandle,
                          library.add_model(model, {}));
    ASSERT_TRUE(s.add_player_weapon(kPistol));
    const auto& offset = s.combat_actors().configuration().attach_offset;
    ASSERT_TRUE(offset);
    const AttachedModelTable& attached = s.combat_world().attached_models(0);
    std::size_t with_model = 0;
    for (std::uint8_t slot = 0; slot < kCombatAttachPoints; ++slot) {
        SCOPED_TRACE(static_cast<int>(slot));
        if (attached[slot] == 0) {
            EXPECT_EQ(offset(0, slot), std::nullopt);
        } else {
            ++with_model;
            EXPECT_EQ(offset(0, slot), point);
        }
    }
    // Without this the loop would also pass if no point had a model and the offset were never
    // compared.
    EXPECT_GE(with_model, 1u);
    EXPECT_THROW(offset(0, 10), std::out_of_range);

    Level plain;
    EXPECT_FALSE(plain.s.combat_actors().configuration().attach_offset);
}

}  // namespace combat_play_script_weapons_test
