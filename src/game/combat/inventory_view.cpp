/*
 * Carries weapon ids, reserves and status fields from the inventory into the actor's view and
 * back, and protects ammunition with slot snapshots. Loaded rounds and the slots beyond kViewSlots
 * never cross, so the view cannot change them. A snapshot points at the live inventory, which must
 * stay in place until the restore.
 */
#include "inventory_view.h"

#include <algorithm>
#include <stdexcept>

namespace tovik {
namespace {

constexpr std::size_t kViewSlots = InventoryView::kSlots;

[[noreturn]] void inventory_view_fail(const char* text) {
    throw std::runtime_error(text);
}

}  // namespace

void apply_inventory_view(const InventoryView& view, WeaponInventory& inventory) {
    if (view.inventory_view == 0)
        inventory_view_fail("Combat actors: the actor lost its inventory view");
    for (std::size_t k = 0; k < kViewSlots; ++k) {
        const ActorInventorySlot& seen = view.slots[k];
        WeaponSlot& slot = inventory.slots[k];
        // With 12 in the inventory, a view of 12 updates just the reserve, -1 removes the weapon,
        // and 15 throws. An empty slot accepts nothing but -1.
        if (seen.item != slot.weapon_id) {
            if (seen.item != -1)
                inventory_view_fail(
                    "Combat actors: the receiver changed an inventory item (not hosted)");
            slot.weapon_id = -1;
        }
        slot.reserve = seen.count;
    }
    inventory.active_slot = view.selection;
    inventory.last_slot = view.hidden_selection;
    inventory.change_block = view.busy;
    inventory.inventory_level = view.pending_slot;
    inventory.burst_left = view.counters;
    // Without a known activity the inventory keeps its own byte; a known one is reduced to 0 or 1.
    if (view.activity_known != 0) inventory.use_block = view.activity != 0 ? 1 : 0;
}

std::uint8_t inventory_holds_item(const WeaponInventory& inventory) {
    return inventory.inventory_object_exists != 0 && inventory.inventory_object.state != 0 ? 1 : 0;
}

bool fill_inventory_view(const WeaponInventory& inventory, InventoryView& view) {
    if (view.inventory_view == 0)
        inventory_view_fail("Combat actors: the actor has no inventory view");
    for (std::size_t k = 0; k < kViewSlots; ++k)
        view.slots[k] = {inventory.slots[k].weapon_id, inventory.slots[k].reserve};
    view.selection = inventory.active_slot;
    view.hidden_selection = inventory.last_slot;
    view.busy = inventory.change_block;
    view.counters = inventory.burst_left;
    view.pending_slot = inventory.inventory_level;
    // Goes one way: apply_inventory_view does not read it back.
    view.held_item_active = inventory_holds_item(inventory);
    view.activity = inventory.use_block;
    view.activity_known = 1;
    view.inventory_view = 1;
    return inventory.use_block != 0;
}

InventorySlotSnapshot take_slot_snapshot(WeaponInventory& inventory, bool keep) {
    InventorySlotSnapshot snapshot;
    snapshot.inventory = &inventory;
    snapshot.keep = keep;
    for (WeaponSlot& slot : snapshot.slots) slot = {0, -1, 0, 0};
    if (keep) {
        snapshot.slots = inventory.slots;
        // Saved before it is overwritten. A nested snapshot saves the 1 set here, so nested
        // restores must run innermost first.
        snapshot.saved_infinite = inventory.unlimited_ammo;
        inventory.unlimited_ammo = 1;
    }
    return snapshot;
}

void restore_slot_snapshot(InventorySlotSnapshot& snapshot) {
    if (!snapshot.keep || snapshot.inventory == nullptr) return;
    WeaponInventory& inventory = *snapshot.inventory;
    for (std::size_t k = 0; k < inventory.slots.size(); ++k) {
        WeaponSlot& now = inventory.slots[k];
        const WeaponSlot& then = snapshot.slots[k];
        // An emptied or swapped slot is skipped, or the old weapon's rounds would pass to the new
        // one.
        if (now.weapon_id < 0 || now.weapon_id != then.weapon_id) continue;
        // Taking the larger count refunds shots but keeps pickups: 8 loaded and 40 in reserve
        // before, 3 and 60 now, ends as 8 and 60.
        now.loaded = std::max(now.loaded, then.loaded);
        now.reserve = std::max(now.reserve, then.reserve);
    }
    inventory.unlimited_ammo = snapshot.saved_infinite;
}

}  // namespace tovik
