// The receiver state's bit writers and its inventory operations.

#include "actor_animation_receivers.h"

#include <bit>
#include <stdexcept>

#include "host_slot.h"

namespace tovik {
namespace {

constexpr const char* kActorAnimationReceiversBundle = "ActorAnimationReceiverHost";
constexpr const char* kActivityUnresolved = "Actor inventory activity byte is unresolved";

[[noreturn]] void fail(const char* message) {
    throw std::runtime_error(message);
}

// Gives the index of the highest set bit, or -1 for an empty mask. For 0x14 there are 27 leading
// zeros, so the result is 31 - 27 = 4.
std::int32_t highest_bit(std::uint32_t mask) {
    return mask == 0 ? -1 : 31 - std::countl_zero(mask);
}

bool holds_item(const ActorInventorySlot& slot) {
    return slot.item != -1;
}

}  // namespace

void ActorAnimationReceiverState::set_action_priority(std::uint32_t action, bool on) {
    // set_action_flag wraps its index to five bits, so without this test action 33 would quietly
    // change bit 1.
    if (action >= 32) fail("Actor action index outside the priority mask");
    set_action_flag(action, on);
}

void ActorAnimationReceiverState::set_action_flag(std::uint32_t action, bool on) {
    const std::uint32_t bit = 1u << (action & 31);
    if (on) {
        action_mask |= bit;
        // action_seen only gathers bits here: switching an action off clears it in action_mask but
        // leaves it marked as seen.
        action_seen |= bit;
    } else {
        action_mask &= ~bit;
    }
    // Recomputed from the whole mask, so clearing the top action falls back to the next lower one
    // still set, or to -1 when none is left.
    top_action = highest_bit(action_mask);
}

void ActorAnimationReceiverState::set_channel(std::uint32_t channel, bool on) {
    if (!channels_enabled) return;
    const std::uint32_t bit = 1u << (channel & 31);
    if (on)
        channel_mask |= bit;
    else
        channel_mask &= ~bit;
    // Bits 13 and up are stored in channel_mask but masked out here. With channels 3 and 15 on,
    // top_channel is 3.
    top_channel = highest_bit(channel_mask & 0x1FFFu);
}

void ActorAnimationReceiverState::require_resolved() const {
    // A selection of 6 means none and passes. Anything larger is rejected, so a selection other
    // than 6 can index slots after this check.
    if (!inventory_view || inventory == 0 || selection > kNoSelection ||
        hidden_selection > kNoSelection)
        fail("Actor inventory state is unresolved");
}

std::uint64_t ActorAnimationReceiverState::inventory_handle() const {
    require_resolved();
    return inventory;
}

bool ActorAnimationReceiverState::idle() const {
    // Tested before activity_known, so a busy actor reports not idle instead of failing on an
    // unresolved activity byte.
    if (busy) return false;
    if (!activity_known) fail(kActivityUnresolved);
    return activity == 0 && counters[0] == 0 && counters[1] == 0 && held_item_active == 0;
}

void ActorAnimationReceiverState::check_slot_table(const ActorReceiverView& view,
                                                   const ActorAnimationReceiverHost& host) const {
    if (!view.slot_table_present || !host.attach_point_count || !host.swap_attach_points)
        fail("Actor inventory model slot hosting is unresolved");
    const std::uint64_t count = host.attach_point_count(inventory);
    // All twelve entries must fit the model, not just the pair about to be swapped. With 8 attach
    // points, entries 0 to 7 pass and an 8 fails.
    for (const std::uint8_t entry : view.slot_table)
        if (entry >= count) fail("Inventory slot mapping outside model");
}

void ActorAnimationReceiverState::check_event_hosting(
    const ActorAnimationReceiverHost& host) const {
    if (!host.attach_point_used || !host.inventory_owner || !host.selection_sound)
        fail("Actor inventory event hosting is unresolved");
}

// Moves a slot's model from its second attach point back to its first and remembers the slot in
// hidden_selection for restore_hidden. It does not check the table itself, so callers run
// check_slot_table beforehand.
void ActorAnimationReceiverState::hide(std::uint32_t mode, const ActorReceiverView& view,
                                       const ActorAnimationReceiverHost& host) {
    if (mode > 5) fail("Inventory hide mode outside table");
    // Slot 1 goes away together with slot 0. The nested call records 1 as hidden, and the lines
    // below then overwrite that with 0.
    if (mode == 0 && holds_item(slots[1])) hide(1, view, host);
    // For mode 3 this swaps from entry 9 to entry 3. The callback still sees the old selection,
    // because the fields change only afterwards.
    host_slot(host.swap_attach_points, kActorAnimationReceiversBundle, "swap_attach_points")(
        inventory, view.slot_table[mode + 6], view.slot_table[mode], *this);
    selection = kNoSelection;
    hidden_selection = static_cast<std::uint8_t>(mode);
    pending_slot = -1;
}

void ActorAnimationReceiverState::select(std::uint32_t index, const ActorReceiverView& view,
                                         const ActorAnimationReceiverHost& host) {
    if (index > 5) fail("Inventory selection outside table");
    if (index == selection) return;
    // Puts the current slot away only when the actor is idle. Going from slot 3 to slot 2 while
    // idle leaves 3 in hidden_selection.
    hide_current(view, host);
    // Slot 1 comes out along with slot 0. The nested call sets selection to 1 for a moment before
    // this call sets it to 0.
    if (index == 0 && holds_item(slots[1])) select(1, view, host);
    const ActorAnimationInventoryOwner owner = host_slot(
        host.inventory_owner, kActorAnimationReceiversBundle, "inventory_owner")(inventory);
    // Leaving out index 1 keeps the paired selection of slots 1 and 0 from asking for the sound
    // twice.
    if (owner.item != 0 && owner.present && owner.flag && index != 1)
        host_slot(host.selection_sound, kActorAnimationReceiversBundle, "selection_sound")(
            inventory, *this);
    selection = static_cast<std::uint8_t>(index);
    // The swap runs the opposite way to hide, from first point to second, and is skipped when the
    // host reports the first point unused. The selection changes either way.
    if (host_slot(host.attach_point_used, kActorAnimationReceiversBundle, "attach_point_used")(
            inventory, view.slot_table[index]))
        host_slot(host.swap_attach_points, kActorAnimationReceiversBundle, "swap_attach_points")(
            inventory, view.slot_table[index], view.slot_table[index + 6], *this);
    pending_slot = -1;
}

void ActorAnimationReceiverState::hide_current(const ActorReceiverView& view,
                                               const ActorAnimationReceiverHost& host) {
    if (!idle()) return;
    if (selection != kNoSelection)
        hide(selection, view, host);
    else
        hidden_selection = kNoSelection;
}

void ActorAnimationReceiverState::refresh(const ActorReceiverView& view,
                                          const ActorAnimationReceiverHost& host) {
    validate(view, host);
    hide_current(view, host);
}

void ActorAnimationReceiverState::validate(const ActorReceiverView& view,
                                           const ActorAnimationReceiverHost& host) const {
    require_resolved();
    // The table is needed only when hide_current would really hide a slot, so the check follows
    // the same conditions and fails before anything changes.
    if (idle() && selection != kNoSelection) check_slot_table(view, host);
}

void ActorAnimationReceiverState::prepare_event(bool force, const ActorReceiverView& view,
                                                const ActorAnimationReceiverHost& host) const {
    require_resolved();
    // Without force, an actor with no hidden slot has nothing to restore and needs no hosting.
    if (hidden_selection == kNoSelection && !force) return;
    check_slot_table(view, host);
    check_event_hosting(host);
    if (!activity_known) fail(kActivityUnresolved);
}

void ActorAnimationReceiverState::restore_hidden(const ActorReceiverView& view,
                                                 const ActorAnimationReceiverHost& host) {
    require_resolved();
    if (hidden_selection == kNoSelection) return;
    check_slot_table(view, host);
    check_event_hosting(host);
    // The index is passed by value, so it survives when hide_current clears hidden_selection
    // inside select.
    select(hidden_selection, view, host);
}

void ActorAnimationReceiverState::check_empty_hosting(
    const ActorReceiverView& view, const ActorAnimationReceiverHost& host) const {
    check_slot_table(view, host);
    check_event_hosting(host);
    if (!host.out_of_ammo) fail("Actor empty inventory event hosting is unresolved");
}

void ActorAnimationReceiverState::release_selected(const ActorReceiverView& view,
                                                   const ActorAnimationReceiverHost& host) {
    require_resolved();
    // Only slots 4 and 5 release anything; for other selections the call just clears busy. The
    // hosting checks come first, so a failure there leaves busy and the slots untouched.
    const bool releasing = selection == 4 || selection == 5;
    if (releasing) {
        if (slots[selection].count > 0) {
            // An item with no part records has nothing to attach: treat it as
            // unhosted rather than read past the list.
            if (!view.item_definitions || !host.release_attached_part || view.item_parts.empty())
                fail("Actor inventory definition/model hosting is unresolved");
        } else {
            check_empty_hosting(view, host);
            if (!activity_known) fail(kActivityUnresolved);
        }
    }
    busy = 0;
    if (!releasing) return;

    ActorInventorySlot& slot = slots[selection];
    if (slot.count > 0) {
        // An item outside the list falls back to record 0: item 7 with three records uses the
        // first. The earlier empty-list check guarantees that record exists.
        const std::size_t part =
            slot.item >= 0 && std::size_t(slot.item) < view.item_parts.size() ? slot.item : 0;
        const std::optional<ActorModelPart>& record = view.item_parts[part];
        // Only a present record with a kind above 7 is skipped. An absent record still goes to the
        // host.
        if (record && record->kind > 7) return;
        host_slot(host.release_attached_part, kActorAnimationReceiversBundle,
                  "release_attached_part")(inventory, 0, record, *this);
        return;
    }

    const ActorAnimationInventoryOwner owner = host_slot(
        host.inventory_owner, kActorAnimationReceiversBundle, "inventory_owner")(inventory);
    // The filter is optional: without one the empty slot is reported, and a filter returning true
    // suppresses the report.
    if (owner.item != 0 && owner.present)
        if (!(host.release_filter && host.release_filter(owner.item)))
            host_slot(host.out_of_ammo, kActorAnimationReceiversBundle, "out_of_ammo")(
                owner.item, slot.item, *this);
    // The reference was taken before the callbacks, so the slot being released is emptied even if
    // a callback changed the selection. The host receives the item number before it is cleared.
    slot.item = -1;

    if (busy) return;  // a host callback started another release
    if (!activity_known) fail(kActivityUnresolved);
    // These are idle's remaining conditions. If one fails, the slot stays selected though it is
    // now empty.
    if (activity != 0 || counters[0] != 0 || counters[1] != 0 || held_item_active != 0) return;
    std::uint32_t next = kNoSelection;
    if (selection == kNoSelection) {
        // Reached when a callback cleared the selection: the lowest slot holding an item wins,
        // slot 1 included.
        for (std::uint32_t s = 0; s < kSlots && next == kNoSelection; ++s)
            if (holds_item(slots[s])) next = s;
        if (next == kNoSelection) return;
    } else {
        const std::uint32_t s = selection;
        // Looks only at higher slots and skips slot 1. After slot 4 runs out, slot 5 is selected
        // if it holds an item; otherwise slot 4 is hidden.
        for (std::uint32_t t = s + 1; t < kSlots && next == kNoSelection; ++t)
            if (t != 1 && holds_item(slots[t])) next = t;
        if (s == 5 || next == kNoSelection) {
            hide(s, view, host);
            return;
        }
    }
    select(next, view, host);
}

// Copies without checking, so an unresolved source shows up only at the next require_resolved.
// Action masks, channels and held_object keep this record's own values.
void ActorAnimationReceiverState::take_inventory_view(const ActorAnimationReceiverState& from) {
    activity = from.activity;
    activity_known = from.activity_known;
    inventory = from.inventory;
    slots = from.slots;
    selection = from.selection;
    hidden_selection = from.hidden_selection;
    busy = from.busy;
    counters = from.counters;
    pending_slot = from.pending_slot;
    held_item_active = from.held_item_active;
    inventory_view = from.inventory_view;
}

}  // namespace tovik
