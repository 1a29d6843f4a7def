/*
 * Checks the text and number the HUD shows for the weapon in the active slot, from a small weapon
 * table and a fresh inventory per case. The record's hold class and clip field decide between the
 * reserve alone, loaded and reserve together, or no text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"
#include "hud_values.h"
#include "weapon_database.h"
#include "weapon_inventory.h"

namespace hud_weapon_state_test {

using tovik::HudWeaponState;
using tovik::test::error_of;

// Record 1: a thrown class-7 weapon; record 2: a clip weapon (112 set);
// record 3: a weapon of class 2 without a clip.
tovik::WeaponDatabase database() {
    tovik::WeaponDatabase db;
    db.records.resize(4);
    // The numbers at 284 and 316 differ by record and by offset, so an expected value tells which
    // was read: 1001 is offset 284 of the class-7 record, 2002 is offset 316 of record 2.
    auto set = [&](std::size_t r, std::uint8_t hold, std::uint32_t clip) {
        tovik::set_weapon_record_u8(db.records[r], tovik::weapon_field::kHoldClass, hold);
        tovik::set_weapon_record_u32(db.records[r], 112, clip);
        tovik::set_weapon_record_u32(db.records[r], 284, 1000 + static_cast<std::uint32_t>(r));
        tovik::set_weapon_record_u32(db.records[r], 316, 2000 + static_cast<std::uint32_t>(r));
    };
    set(1, 7, 0);
    set(2, 2, 30);
    set(3, 2, 0);
    return db;
}

TEST(HudWeaponState, TextAndValueFromTheActiveSlot) {
    const tovik::WeaponDatabase db = database();
    struct Case {
        std::int32_t weapon;  // in slot 2, active; -2: nothing active
        std::int32_t loaded, reserve;
        tovik::HudWeaponStateInput input;
        HudWeaponState expected;
    };
    const std::vector<Case> cases = {
        {-2, 0, 0, {0, 0, 55}, {"", 55, 7}},
        {-1, 0, 0, {0, 0, 56}, {"", 56, 7}},  // an empty active slot
        {1, 2, -3, {0, 0, 0}, {"-3", 1001, 7}},
        {2, 12, 40, {0, 0, 0}, {"12/40", 2002, 7}},
        {2, 12, 40, {1, 0, 0}, {"", 2002, 7}},  // the flag: no text
        {2, 12, 40, {0, 1, 0}, {"", 2002, 7}},  // mode 1: no text
        {3, 5, 5, {0, 0, 0}, {"", 2003, 7}},
    };
    for (const Case& c : cases) {
        tovik::WeaponInventory inventory;
        // With -2 the inventory keeps its default active slot; with -1 slot 2 is active but holds
        // no weapon. Both fall back to the input's third number.
        if (c.weapon != -2) {
            inventory.active_slot = 2;
            inventory.slots[2] = {1, c.weapon, c.loaded, c.reserve};
        }
        EXPECT_EQ(tovik::hud_weapon_state(inventory, db, c.input), c.expected) << c.weapon;
        EXPECT_EQ(inventory.slots[2].reserve, c.reserve);  // untouched
    }
    tovik::WeaponInventory bad;
    // Slot 8 is out of range and raises the array's bounds error; it does not count as an empty
    // slot.
    bad.active_slot = 8;
    EXPECT_EQ(error_of([&] { tovik::hud_weapon_state(bad, db, {}); }),
              "invalid array<T, N> subscript");
}

}  // namespace hud_weapon_state_test
