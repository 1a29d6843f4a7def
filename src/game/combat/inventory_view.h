#pragma once
// The inventory view in an actor's status record: a compact copy of the
// combat inventory that the actor's own routines, the network code and the
// HUD read and may change. The combat world keeps the authoritative
// inventory; these copy it into the view before the actors run and take the
// view back afterwards, refusing changes the actor side may not make (it may
// only remove a weapon, never put another one in).
//
// The view's fields in the status record and the inventory fields they mirror:
//   activity / activity_known   weapons-blocked byte (`use_block`), optional
//   slots[0..5] item / count    weapon id and reserve of slots 0..5
//   selection                   current slot (6: nothing held)
//   hidden_selection            the slot last put away
//   busy                        the action lock (`change_block`)
//   counters                    both hands' burst follow-up counters
//   pending_slot                the level word (-1 after an equip or holster)
//   held_item_active            1 while a hand-held item is held
//   inventory_view              set while the actor has its view
//
// Also the slot snapshot that keeps a player's ammunition whole around a
// weapon operation while the "Infinite Ammo" cheat is on.

#include <array>
#include <cstdint>

#include "actor_animation_receivers.h"
#include "weapon_inventory.h"

namespace tovik {

using InventoryView = ActorAnimationReceiverState;

// View -> inventory. Fails with "Combat actors: the actor lost its inventory
// view" when the view is not present and with "Combat actors: the receiver
// changed an inventory item (not hosted)" when a slot names another weapon
// than -1 or the inventory's; the fields copied before a failure stay.
void apply_inventory_view(const InventoryView& view, WeaponInventory& inventory);

// Inventory -> view; the view must be present ("Combat actors: the actor has
// no inventory view"). Returns the inventory's weapons-blocked byte.
bool fill_inventory_view(const WeaponInventory& inventory, InventoryView& view);

// 1 while the inventory holds a hand-held item.
std::uint8_t inventory_holds_item(const WeaponInventory& inventory);

struct InventorySlotSnapshot {
    WeaponInventory* inventory = nullptr;
    bool keep = false;
    std::array<WeaponSlot, 8> slots{};
    std::uint8_t saved_infinite = 0;
};

// With `keep` the eight slots are copied and the inventory's
// unlimited-ammunition byte is set until the restore; without it the snapshot
// holds zeros with weapon ids -1 and the restore changes nothing.
InventorySlotSnapshot take_slot_snapshot(WeaponInventory& inventory, bool keep);
// Every slot still holding the snapshot's weapon gets back at least the
// loaded and reserve counts it had; the unlimited-ammunition byte takes its
// saved value. Runs also after a failed operation.
void restore_slot_snapshot(InventorySlotSnapshot& snapshot);

// Puts the slots back however the operation it guards ends.
struct SlotSnapshotGuard {
    InventorySlotSnapshot snapshot;
    ~SlotSnapshotGuard() { restore_slot_snapshot(snapshot); }
};

}  // namespace tovik
