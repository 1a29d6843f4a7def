/*
 * Checks the path of a loadout from the text of the option to the inventory: parsing into a
 * selection, recognising a fresh profile's selection, applying it, and printing the result. The
 * parser knows only the syntax and the category names; whether an item exists and fits its place
 * is decided when the selection is applied to a weapon database. A selection describes the whole
 * loadout, so places it leaves out are emptied. Refusals come as exact texts and must leave the
 * inventory as it was.
 */
#include "play_loadout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"

namespace play_loadout_test {

using tovik::EquipmentLoadoutSelection;
using tovik::WeaponDatabase;
using tovik::WeaponInventory;
using tovik::test::error_of;
namespace field = tovik::weapon_field;

// The items are back, hip, leg, grenade and melee, with -1 for none. The hand is a point number,
// not an index: 2 is the back, 3 the hip, 0 nothing.
EquipmentLoadoutSelection selection(std::array<std::int32_t, 5> items, std::uint8_t hand) {
    EquipmentLoadoutSelection s;
    s.items = items;
    s.hand = hand;
    return s;
}

TEST(LoadoutOption, ValuesAndErrors) {
    const EquipmentLoadoutSelection fresh = selection({-1, 106, -1, -1, 129}, 3);
    struct Case {
        std::string value;
        // Without a value the row expects the error text instead.
        std::optional<EquipmentLoadoutSelection> result;
        std::string error;
    };
    // A later entry for the same category replaces the earlier one, so hip=5,hip=106 gives 106,
    // and the hand stays at the hip unless named, even with no hip item. One comma at the end is
    // accepted, but a leading or doubled comma makes an empty entry and fails. Names are matched
    // exactly, with no trimming or change of case. "-0" reads as item 0, while "-5" is refused; an
    // empty place is written none.
    const std::vector<Case> cases = {
        {"default", fresh, ""},
        {"hip=106,melee=129,hand=hip", fresh, ""},
        {"hip=106,melee=129", fresh, ""},
        {"melee=129,hip=5,hip=106", fresh, ""},
        {"hip=106,", selection({-1, 106, -1, -1, -1}, 3), ""},
        {"", selection({-1, -1, -1, -1, -1}, 3), ""},
        {"hand=none,hip=106", selection({-1, 106, -1, -1, -1}, 0), ""},
        {"hip=106,hip=none", selection({-1, -1, -1, -1, -1}, 3), ""},
        {"back=-0,hand=leg,hand=back", selection({0, -1, -1, -1, -1}, 2), ""},
        {",hip=106", std::nullopt, "--loadout: entry '' is not name=value"},
        {"hip=106,,melee=129", std::nullopt, "--loadout: entry '' is not name=value"},
        {"hip", std::nullopt, "--loadout: entry 'hip' is not name=value"},
        {"HIP=106", std::nullopt,
         "--loadout: unknown category 'HIP' (back, hip, leg, grenade, melee, hand)"},
        {" hip=106", std::nullopt,
         "--loadout: unknown category ' hip' (back, hip, leg, grenade, melee, hand)"},
        {"=106", std::nullopt,
         "--loadout: unknown category '' (back, hip, leg, grenade, melee, hand)"},
        {"hand=hand", std::nullopt,
         "--loadout: unknown category 'hand' (back, hip, leg, grenade, melee, hand)"},
        {"hip=+5", std::nullopt, "--loadout: '+5' is not an item ID or none"},
        {"hip=5x", std::nullopt, "--loadout: '5x' is not an item ID or none"},
        {"hip=", std::nullopt, "--loadout: '' is not an item ID or none"},
        {"hip=-5", std::nullopt, "--loadout: '-5' is not an item ID or none"},
        {"hip=-", std::nullopt, "--loadout: '-' is not an item ID or none"},
        {"hip=2147483648", std::nullopt, "--loadout: '2147483648' is not an item ID or none"},
        {"hip=99999999999999999999", std::nullopt,
         "--loadout: '99999999999999999999' is not an item ID or none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        if (c.result) {
            EXPECT_EQ(tovik::parse_loadout_option(c.value), *c.result);
        } else {
            EXPECT_EQ(error_of([&] { tovik::parse_loadout_option(c.value); }), c.error);
        }
    }
    // The largest 32-bit value still parses; one more is refused above. No database is involved
    // yet, so such an ID fails only when applied.
    EXPECT_EQ(tovik::parse_loadout_option("hip=2147483647").items[1], 2147483647);
}

TEST(LoadoutOption, FreshProfileSelections) {
    EXPECT_TRUE(tovik::is_fresh_profile_selection(tovik::parse_loadout_option("default")));
    // Empty places and empty hands do not count against a fresh profile; an item other than the
    // fresh one does. In back=0 the 0 is a real item ID, not an empty place.
    EXPECT_TRUE(tovik::is_fresh_profile_selection(tovik::parse_loadout_option("hand=none")));
    EXPECT_TRUE(tovik::is_fresh_profile_selection(tovik::parse_loadout_option("melee=129")));
    EXPECT_FALSE(tovik::is_fresh_profile_selection(tovik::parse_loadout_option("hip=107")));
    EXPECT_FALSE(tovik::is_fresh_profile_selection(tovik::parse_loadout_option("back=0")));
}

TEST(InventorySummary, SlotsAndHeldSlot) {
    WeaponInventory inventory;
    // With no slot to list, the text starts directly with the separator.
    EXPECT_EQ(tovik::inventory_summary(inventory), "; nothing held");
    inventory.slots[0] = {1, 106, 15, 45};
    inventory.slots[5] = {0, 129, 0, 0};
    inventory.active_slot = 0;
    EXPECT_EQ(tovik::inventory_summary(inventory),
              "slot 0 item 106 15/45, slot 5 item 129 0/0; holding slot 0");
    // Negative counts are printed as they are, and the slots are listed by number, not in the
    // order they were filled.
    inventory.slots[3] = {0, 7, -1, -2};
    // Slot 6 is empty, so pointing at it reads the same as holding nothing.
    inventory.active_slot = 6;
    EXPECT_EQ(tovik::inventory_summary(inventory),
              "slot 0 item 106 15/45, slot 3 item 7 -1/-2, slot 5 item 129 0/0; nothing held");
}

// Items 106 (hip, clip 15 of 3 clips), 107 (hip), 110 (back), 129 (melee),
// 73 (goggles, class 6); item 5 has class 0.
WeaponDatabase loadout_weapons() {
    WeaponDatabase database;
    // The last valid ID is 129, which makes 130 the first one outside; the refusal rows use it as
    // that edge.
    database.records.resize(130);
    const auto item = [&](std::int32_t id, std::uint8_t weapon_class, std::uint32_t clip) {
        tovik::WeaponRecord& r = database.records[static_cast<std::size_t>(id)];
        tovik::set_weapon_record_u8(r, field::kClass, weapon_class);
        tovik::set_weapon_record_u32(r, field::kClip, clip);
        tovik::set_weapon_record_u32(r, field::kClips, 3);
        tovik::set_weapon_record_u32(r, field::kModelHandle, 77);  // a real model, never a stand-in
    };
    item(106, 3, 15);
    item(107, 3, 10);
    item(110, 2, 30);
    item(129, 9, 0);
    item(73, 6, 0);
    return database;
}

struct Accept {
    WeaponDatabase database = loadout_weapons();
    WeaponInventory inventory;
    std::vector<tovik::WeaponInventoryEvent> events;

    Accept() {
        // An empty slot must hold exactly -1, because applying a loadout also checks what the
        // inventory already holds and refuses an ID such as -7.
        for (auto& slot : inventory.slots) slot.weapon_id = -1;
    }
    void apply(const EquipmentLoadoutSelection& s) {
        tovik::WeaponInventoryHost host;
        host.position = [] { return std::array<float, 4>{}; };
        tovik::apply_equipment_loadout(inventory, database, host, s, events);
    }
};

TEST(EquipmentLoadout, DefaultFillsHipAndMeleeAndKeepsGogglesAndUnchangedRounds) {
    Accept a;
    a.inventory.slots[2] = {1, 110, 30, 60};  // back
    a.inventory.slots[6] = {1, 73, 0, 0};     // goggles
    // Slot 1, like the goggles in slot 6, has no category in the option, so item 107 stays
    // although its class is that of the hip. The back does have a category and was not named, so
    // item 110 goes.
    a.inventory.slots[1] = {1, 107, 3, 0};    // point 4
    a.apply(tovik::parse_loadout_option("default"));
    EXPECT_EQ(a.inventory.slots[0].weapon_id, 106);
    EXPECT_EQ(a.inventory.slots[5].weapon_id, 129);
    EXPECT_EQ(a.inventory.slots[2].weapon_id, -1);
    EXPECT_EQ(a.inventory.slots[6].weapon_id, 73);
    EXPECT_EQ(a.inventory.slots[1].weapon_id, 107);
    // Hand point 3, the hip, ends up as slot 0: points and slots are numbered differently.
    EXPECT_EQ(a.inventory.active_slot, 0);
    // The database handed in keeps its real models.
    EXPECT_EQ(tovik::weapon_record_u32(a.database.record(106), field::kModelHandle), 77u);

    // The same hip item again keeps its rounds, even while held.
    a.inventory.slots[0].loaded = 4;
    a.inventory.slots[0].reserve = 9;
    a.apply(tovik::parse_loadout_option("default"));
    // 4 and 9 are unlike the record's clip of 15, so a slot that had been emptied and filled again
    // would show here.
    EXPECT_EQ(a.inventory.slots[0].loaded, 4);
    EXPECT_EQ(a.inventory.slots[0].reserve, 9);

    a.apply(tovik::parse_loadout_option("hand=none,hip=106"));
    // Point 0 in the selection becomes kNoSlot in the inventory. The melee weapon goes as well,
    // since this option does not name it.
    EXPECT_EQ(a.inventory.active_slot, tovik::kNoSlot);
    EXPECT_EQ(a.inventory.slots[5].weapon_id, -1);
}

TEST(EquipmentLoadout, RefusalsLeaveTheInventoryAlone) {
    struct Case {
        EquipmentLoadoutSelection selection;
        std::int32_t inventory_item;  // in slot 3
        std::string error;
    };
    // The first three rows fail on the chosen item, the fourth on hand point 4, which belongs to
    // no category. The last two choose a valid item and fail on what slot 3 already holds.
    const std::vector<Case> cases = {
        {selection({-1, 130, -1, -1, -1}, 3), -1,
         "--loadout: item 130 is outside the weapon database (00147840 would select record 0)"},
        {selection({-1, 129, -1, -1, -1}, 3), -1,
         "--loadout: item 129 has class 9, not the hip point 3 (002bf090 lists items by class)"},
        {selection({5, -1, -1, -1, -1}, 3), -1,
         "--loadout: item 5 has class 0, not the back point 2 (002bf090 lists items by class)"},
        {selection({-1, 106, -1, -1, -1}, 4), -1,
         "--loadout: the hand point must be a category's point"},
        {selection({-1, 106, -1, -1, -1}, 3), -7,
         "--loadout: item -7 is outside the weapon database (00147840 would select record 0)"},
        {selection({-1, 106, -1, -1, -1}, 3), 500,
         "--loadout: item 500 is outside the weapon database (00147840 would select record 0)"},
    };
    for (const Case& c : cases) {
        Accept a;
        a.inventory.slots[3] = {1, c.inventory_item, 2, 2};
        // The copy shows that the checks finish before the first write: a refusal halfway would
        // leave a changed slot, another held slot or an event behind.
        const WeaponInventory before = a.inventory;
        EXPECT_EQ(error_of([&] { a.apply(c.selection); }), c.error);
        for (std::size_t i = 0; i < before.slots.size(); ++i) {
            EXPECT_EQ(a.inventory.slots[i].weapon_id, before.slots[i].weapon_id);
            EXPECT_EQ(a.inventory.slots[i].loaded, before.slots[i].loaded);
        }
        EXPECT_EQ(a.inventory.active_slot, before.active_slot);
        EXPECT_TRUE(a.events.empty());
    }
    // A point-4 item past the records is refused too.
    Accept a;
    // Everything else in the selection is none, so only the point-4 item can cause the error.
    EquipmentLoadoutSelection s = selection({-1, -1, -1, -1, -1}, 0);
    s.has_point4_item = true;
    s.point4_item = 130;
    EXPECT_EQ(error_of([&] { a.apply(s); }),
              "--loadout: item 130 is outside the weapon database (00147840 would select record 0)");
}

TEST(EquipmentLoadout, StandInModelsAndAttachEvents) {
    EXPECT_EQ(tovik::loadout_model(106), 0x1006a);
    tovik::WeaponInventoryEvent attach{{3, 0, 3, 0, 0x1006a}};
    EXPECT_TRUE(tovik::is_loadout_attach_event(attach));
    attach.words[4] = 0xffff;
    EXPECT_FALSE(tovik::is_loadout_attach_event(attach));
    tovik::WeaponInventoryEvent detach{{4, 0, 3, 0, 0x1006a}};
    EXPECT_FALSE(tovik::is_loadout_attach_event(detach));
}

}  // namespace play_loadout_test
