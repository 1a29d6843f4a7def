/*
 * Checks the copy in both directions between a WeaponInventory and the InventoryView the actor
 * side works on, and the slot snapshot that gives back spent ammunition. A view is filled from the
 * inventory, edited as the actor side might edit it, then applied back, where an edit to a slot's
 * weapon is either a removal or an error. The snapshot tests take a snapshot, change counts and
 * restore it, so the expected numbers show which changes survive. Each test builds its own
 * inventory, so no state passes between them.
 */
#include "inventory_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"
#include "weapon_records_fixture.h"
#include "weapon_reload.h"

namespace inventory_view_test {

using namespace tovik;
using tovik::test::error_of;

const std::string kReceiverText =
    "Combat actors: the receiver changed an inventory item (not hosted)";

// An inventory with weapon 17 in slot 2 (held) and weapon 9 in slot 0, and
// the view the actor side made of it.
struct Views {
    WeaponInventory inventory;
    InventoryView view;

    Views() {
        // The last three numbers are weapon, loaded rounds and reserve: slot 0 has 4 rounds loaded
        // and 30 in reserve.
        inventory.slots[0] = {1, 9, 4, 30};
        inventory.slots[2] = {1, 17, 6, 12};
        inventory.slots[7] = {1, 40, 1, 1};
        inventory.active_slot = 2;
        // Has to be set before filling, since fill_inventory_view throws on a view without it.
        view.inventory_view = 1;
        fill_inventory_view(inventory, view);
    }
};

TEST(InventoryView, FillingCopiesTheMirroredFieldsAndAnswersTheBlockedByte) {
    Views v;
    v.inventory.last_slot = 0;
    v.inventory.change_block = 1;
    v.inventory.burst_left = {2, 3};
    v.inventory.inventory_level = -1;
    v.inventory.inventory_object_exists = 1;
    v.inventory.inventory_object.state = 1;
    v.inventory.use_block = 1;
    // A fresh view, so that nothing the Views constructor already filled in can satisfy the checks
    // below.
    InventoryView view;
    view.inventory_view = 1;
    EXPECT_TRUE(fill_inventory_view(v.inventory, view));
    // The view's count is the reserve, 30; the 4 loaded rounds have no place in it. An empty slot
    // reads as item -1 with count 0.
    EXPECT_EQ(view.slots[0], (ActorInventorySlot{9, 30}));
    EXPECT_EQ(view.slots[2], (ActorInventorySlot{17, 12}));
    EXPECT_EQ(view.slots[1], (ActorInventorySlot{-1, 0}));
    EXPECT_EQ(view.selection, 2);
    EXPECT_EQ(view.hidden_selection, 0);
    EXPECT_EQ(view.busy, 1);
    EXPECT_EQ(view.counters, (std::array<std::int32_t, 2>{2, 3}));
    EXPECT_EQ(view.pending_slot, -1);
    EXPECT_EQ(view.held_item_active, 1);
    EXPECT_EQ(view.activity, 1);
    EXPECT_EQ(view.activity_known, 1);

    v.inventory.use_block = 0;
    v.inventory.inventory_object.state = 0;  // the record is there but nothing is held
    EXPECT_FALSE(fill_inventory_view(v.inventory, view));
    EXPECT_EQ(view.held_item_active, 0);

    InventoryView absent;
    EXPECT_EQ(error_of([&] { fill_inventory_view(v.inventory, absent); }),
              "Combat actors: the actor has no inventory view");
    // The refusal comes before the slots are written, so the view keeps its default contents.
    EXPECT_EQ(absent.slots[0], (ActorInventorySlot{}));
}

TEST(InventoryView, TheActorSideMayOnlyRemoveAWeapon) {
    Views cleared;
    cleared.view.slots[2].item = -1;
    // A changed count is accepted while the weapon stays the same: the reserve goes from 30 to 5.
    cleared.view.slots[0].count = 5;
    apply_inventory_view(cleared.view, cleared.inventory);
    EXPECT_EQ(cleared.inventory.slots[2].weapon_id, -1);
    EXPECT_EQ(cleared.inventory.slots[0].reserve, 5);
    EXPECT_EQ(cleared.inventory.slots[0].loaded, 4);  // loaded counts never come from the view
    EXPECT_EQ(cleared.inventory.slots[7].weapon_id, 40);

    // Slot 0 is taken before slot 2 refuses; nothing after it is.
    Views swapped;
    swapped.view.slots[0].count = 1;
    swapped.view.slots[2].item = 23;
    swapped.view.selection = 6;
    EXPECT_EQ(error_of([&] { apply_inventory_view(swapped.view, swapped.inventory); }),
              kReceiverText);
    EXPECT_EQ(swapped.inventory.slots[0].reserve, 1);
    EXPECT_EQ(swapped.inventory.slots[2].weapon_id, 17);
    EXPECT_EQ(swapped.inventory.active_slot, 2);

    Views added;  // an empty slot may not gain a weapon either
    added.view.slots[4].item = 9;
    EXPECT_EQ(error_of([&] { apply_inventory_view(added.view, added.inventory); }), kReceiverText);

    Views lost;
    // The view was valid when it was filled; the marker is checked again on the way back.
    lost.view.inventory_view = 0;
    EXPECT_EQ(error_of([&] { apply_inventory_view(lost.view, lost.inventory); }),
              "Combat actors: the actor lost its inventory view");
}

TEST(InventoryView, ApplyingTakesTheStateBytesAndTheBlockedByteOnlyWhenPresent) {
    struct Case {
        std::uint8_t known, value, before, after;
    };
    // With known at 0 the view's value is ignored, so value 1 leaves a 0 at 0. With known at 1 the
    // value is copied whether it sets or clears the byte.
    for (const Case c : {Case{0, 1, 1, 1}, Case{0, 1, 0, 0}, Case{1, 0, 1, 0}, Case{1, 1, 0, 1}}) {
        Views v;
        v.inventory.use_block = c.before;
        v.view.activity_known = c.known;
        v.view.activity = c.value;
        v.view.selection = 6;
        v.view.hidden_selection = 2;
        v.view.busy = 1;
        v.view.counters = {1, 0};
        v.view.pending_slot = -1;
        apply_inventory_view(v.view, v.inventory);
        EXPECT_EQ(v.inventory.use_block, c.after) << int(c.known) << int(c.before);
        EXPECT_EQ(v.inventory.active_slot, 6);
        EXPECT_EQ(v.inventory.last_slot, 2);
        EXPECT_EQ(v.inventory.change_block, 1);
        EXPECT_EQ(v.inventory.burst_left, (std::array<std::int32_t, 2>{1, 0}));
        EXPECT_EQ(v.inventory.inventory_level, -1);
    }
}

// One shot of the held gun, and a reload, inside a snapshot kept only for a
// player with the cheat on.
struct Shot {
    test::WeaponRecords w{18};
    WeaponInventory inventory;
    WeaponInventoryHost host;
    std::vector<WeaponInventoryEvent> events;
    std::vector<ReloadNote> notes;

    Shot() {
        // A clip of 10 is what the reload fills slot 2 up to.
        w.i32(17, weapon_field::kClip, 10).i32(17, weapon_field::kAmmoType, 9);
        inventory.slots[2] = {1, 17, 6, 12};
        inventory.active_slot = 2;
    }
    void fire_and_reload(bool is_player, bool infinite_ammo) {
        // Taken before the shot and restored after the reload, so the restore judges the net
        // result of both.
        InventorySlotSnapshot snapshot = take_slot_snapshot(inventory, is_player && infinite_ammo);
        WeaponInventoryOps ops{inventory, w.database, host, events};
        WeaponInventory::set_loaded_ammo(ops, 2, WeaponInventory::loaded_ammo(ops, 2) - 1);
        reload_held_weapon(inventory, w.database, false, notes);
        restore_slot_snapshot(snapshot);
    }
};

TEST(InventorySlotSnapshot, InfiniteAmmoKeepsAPlayersCountsAndNotAnNpcs) {
    Shot player;
    player.fire_and_reload(true, true);
    // Restoring only raises counts that fell. The reload left 10 loaded, above the saved 6, so 10
    // stays, while the reserve ends at its saved 12.
    EXPECT_EQ(player.inventory.slots[2].loaded, 10);
    EXPECT_EQ(player.inventory.slots[2].reserve, 12);
    EXPECT_EQ(player.inventory.unlimited_ammo, 0);

    Shot npc;
    npc.fire_and_reload(false, true);
    // The shot leaves 5 of 6 rounds, and the reload moves 5 from the reserve: 10 loaded, 12 - 5 =
    // 7 left.
    EXPECT_EQ(npc.inventory.slots[2].loaded, 10);
    EXPECT_EQ(npc.inventory.slots[2].reserve, 7);

    Shot shot_only;  // without the reload the spent round comes back
    InventorySlotSnapshot s = take_slot_snapshot(shot_only.inventory, true);
    // An active snapshot turns unlimited_ammo on until the restore puts the earlier value back.
    EXPECT_EQ(shot_only.inventory.unlimited_ammo, 1);
    shot_only.inventory.slots[2].loaded = 5;
    restore_slot_snapshot(s);
    EXPECT_EQ(shot_only.inventory.slots[2].loaded, 6);
}

TEST(InventorySlotSnapshot, ChangedWeaponsKeepTheirCountsAndAnInactiveSnapshotChangesNothing) {
    WeaponInventory inventory;
    inventory.slots[0] = {1, 3, 8, 20};
    inventory.slots[1] = {1, 4, 8, 20};
    inventory.unlimited_ammo = 1;  // an NPC's, kept after the operation
    InventorySlotSnapshot kept = take_slot_snapshot(inventory, true);
    inventory.slots[0] = {1, 5, 1, 2};  // another weapon now
    inventory.slots[1].reserve = 25;    // gained ammunition stays
    // The snapshot saved the 1 set above, so the restore must bring back that 1 and not simply
    // clear the flag.
    inventory.unlimited_ammo = 0;
    restore_slot_snapshot(kept);
    // The saved 8 and 20 belonged to weapon 3, so they are not given to weapon 5 although both are
    // higher.
    EXPECT_EQ(inventory.slots[0].loaded, 1);
    EXPECT_EQ(inventory.slots[0].reserve, 2);
    EXPECT_EQ(inventory.slots[1].reserve, 25);
    EXPECT_EQ(inventory.unlimited_ammo, 1);

    InventorySlotSnapshot inactive = take_slot_snapshot(inventory, false);
    EXPECT_EQ(inactive.slots[3].weapon_id, -1);
    EXPECT_EQ(inactive.slots[3].flag, 0);
    // Slot 1 still holds weapon 4, so an active snapshot would have raised this count again.
    inventory.slots[1].loaded = 0;
    inventory.unlimited_ammo = 0;
    restore_slot_snapshot(inactive);
    EXPECT_EQ(inventory.slots[1].loaded, 0);
    EXPECT_EQ(inventory.unlimited_ammo, 0);
}

}  // namespace inventory_view_test
