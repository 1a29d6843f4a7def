// The inventory replicas of the humans in console memory, kept in step with
// the play session's weapon inventories, and the console's held-item routine
// (0x001439b0) served natively so that a change of the held item reaches the
// play session.
//
// The replica is the console's inventory layout: the side record's address
// at +0x00, eight 16-byte slots from +0x04 (first byte, weapon, loaded and
// reserve rounds), the held and previous slots at +0x84 and +0x85, two
// combat bytes at +0x98 and +0x99, the lock flag at +0xa0, the inventory
// level at +0xa4, a combat byte at +0xa8, the active hand at +0xa9, each
// hand's cooldown, time since its shot and spin-up at +0xac, +0xb4 and
// +0xcc, the two burst counts (the lock values) at +0xbc and +0xc0, and the
// lock byte at +0xef; the side record holds the inventory object's state at
// +0x08.

#include "lan_net_core.h"
#include "lan_net_received.h"

#include "human_sync.h"
#include "weapon_inventory.h"
#include "lan_net_humans.h"
#include "lan_net_journal.h"
#include "lan_net_level_network.h"
#include "lan_net_object_manager.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <utility>

namespace tovik::lan {
namespace {

// Copies weapon inventories from the play session into the replicas in console memory and carries
// held-item changes the other way. Full snapshots are checked, then written through the replica
// address kept in a human's block; a lighter refresh rewrites just the lock fields, which later
// decide whether a held-item change is refused. A change for a human with a known incarnation goes
// both to the ordered journal and to a plain list, and taking the list removes its journal twins.
// Queued weapon messages edit the same replica words, so snapshots are turned away until those
// messages and the journal have been drained.
constexpr std::uint32_t kInvLocalPlayer = 0x01D40000;
constexpr std::uint32_t kInvLocalReplica = 0x01D43C00;
constexpr std::uint32_t kInvLocalState = 0x01D43A00;
// Offset within a human's block of the word that holds the replica's address; zero there means the
// human has no replica.
constexpr std::uint32_t kInvReplicaWord = 0x3524;
constexpr std::uint32_t kInvSlots = 8;
// As a held slot this index means empty hands, although it lies inside the eight slots and passes
// the range checks.
constexpr std::uint32_t kInvNoSlot = 6;
// The same bits as item -1 cast to unsigned, so a weapon word can be compared directly with a cast
// item.
constexpr std::uint32_t kInvEmpty = 0xFFFFFFFFu;
constexpr std::uint32_t kInvHoldItem = 0x001439B0;
constexpr std::uint32_t kInvHeldEvent = 19;

// Gives an address inside one slot. Slot 2, field 8 is replica + 0x04 + 32 + 8 = replica + 0x2C,
// the loaded rounds of the third slot.
std::uint32_t slot_word(std::uint32_t replica, std::uint32_t slot, std::uint32_t field) {
    return replica + 0x04 + 16 * slot + field;
}

// A snapshot is refused before anything of it is written.
void check_snapshot_slots(const WeaponInventory& snapshot) {
    if (snapshot.active_slot >= kInvSlots || snapshot.last_slot >= kInvSlots)
        throw std::runtime_error("Inventory snapshot has invalid held/previous slot");
}

}  // namespace

// Reduces a full inventory to the fields that can block a held-item change, so that a lock refresh
// need not carry a whole snapshot.
InventoryLockState LanHumans::inventory_lock_state(const WeaponInventory& inventory) {
    InventoryLockState state;
    state.lock_byte = inventory.change_block;
    state.lock_flag = inventory.use_block;
    state.lock_a = static_cast<std::uint32_t>(inventory.burst_left[0]);
    state.lock_b = static_cast<std::uint32_t>(inventory.burst_left[1]);
    // The object's state counts only while the object exists, and is reduced to 0 or 1: state 3 on
    // an existing object gives 1, the same state without an object gives 0.
    state.side_lock =
        inventory.inventory_object_exists != 0 && inventory.inventory_object.state != 0 ? 1 : 0;
    return state;
}

// Each reported change sits in the journal as well as in this list. The journal copies are erased
// first, so a change taken here is not delivered again by a later journal take.
std::vector<HeldItemChange> LanHumans::take_held_item_changes() {
    core_.journal().erase_journal_kind(kInvHeldEvent);
    return std::exchange(held_item_changes, {});
}

// Returns false with nothing written while work is pending; the caller must drain the journal and
// the weapon messages and then try again.
bool LanHumans::publish_local_inventory(const WeaponInventory& snapshot) {
    if (core_.load_pump_running())
        throw std::runtime_error("Inventory snapshot during background load pump");
    // A waiting weapon message would alter a snapshot written ahead of it: a reserve of 30 becomes
    // 40 once a queued operation 4 with value 10 is applied.
    if (!core_.journal().remote_records.empty() || !received_weapon_messages.empty()) return false;
    // The snapshot writer checks too, but by then the replica word below would already have been
    // changed.
    check_snapshot_slots(snapshot);
    core_.memory.write(kInvLocalPlayer + kInvReplicaWord, 4, kInvLocalReplica);
    write_inventory_snapshot(kInvLocalPlayer, snapshot);
    // Done on the first successful publish only, and after the slots are written, so the current
    // weapon is published from a filled replica.
    if (!local_inventory_applied) state_publish_current_weapon(core_.memory, kInvLocalState, kInvLocalPlayer);
    local_inventory_applied = true;
    return true;
}

// False covers two cases: pending work, as for the local player, and a key and token that no
// longer name a listed human. Neither writes anything.
bool LanHumans::publish_remote_inventory(std::uint32_t key, std::uint64_t token,
                                          const WeaponInventory& snapshot) {
    if (core_.load_pump_running())
        throw std::runtime_error("Inventory snapshot during background load pump");
    if (!core_.journal().remote_records.empty() || !received_weapon_messages.empty()) return false;
    // The token ties the snapshot to one registered object. If the key has since been given to
    // another object, the tokens differ and the old snapshot is dropped.
    if (token == 0 || token != core_.object_manager().registered_npc_object(key)) return false;
    for (const RemoteHuman& human : remote_humans)
        if (human.key == key) {
            write_inventory_snapshot(human.block, snapshot);
            return true;
        }
    return false;
}

void LanHumans::refresh_local_inventory_lock(const InventoryLockState& state) {
    refresh_inventory_lock(kInvLocalPlayer, state);
}

// Unlike a snapshot, a lock refresh does not wait for the journal or weapon messages. True means
// the human was found; a human without a replica also gives true, with nothing written.
bool LanHumans::refresh_remote_inventory_lock(std::uint32_t key, std::uint64_t token,
                                               const InventoryLockState& state) {
    if (token == 0 || token != core_.object_manager().registered_npc_object(key)) return false;
    for (const RemoteHuman& human : remote_humans)
        if (human.key == key) {
            refresh_inventory_lock(human.block, state);
            return true;
        }
    return false;
}

// Needs a replica and throws without one, whereas the lock refresh it calls returns quietly. The
// slots go first, then the held state and timers, then the locks and the side record.
void LanHumans::write_inventory_snapshot(std::uint32_t block, const WeaponInventory& snapshot) {
    // Repeated here because the remote and queued paths come in without a check of their own.
    check_snapshot_slots(snapshot);
    const std::uint32_t replica = core_.memory.read(block + kInvReplicaWord, 4);
    if (replica == 0) throw std::runtime_error("Inventory snapshot has no replica");
    for (std::uint32_t i = 0; i < kInvSlots; ++i) {
        const WeaponSlot& slot = snapshot.slots[i];
        core_.memory.write(slot_word(replica, i, 0), 1, slot.flag);
        core_.memory.write(slot_word(replica, i, 4), 4, static_cast<std::uint32_t>(slot.weapon_id));
        core_.memory.write(slot_word(replica, i, 8), 4, static_cast<std::uint32_t>(slot.loaded));
        core_.memory.write(slot_word(replica, i, 12), 4, static_cast<std::uint32_t>(slot.reserve));
    }
    core_.memory.write(replica + 0x84, 1, snapshot.active_slot);
    core_.memory.write(replica + 0x85, 1, snapshot.last_slot);
    core_.memory.write(replica + 0x98, 1, snapshot.combat_byte_a);
    core_.memory.write(replica + 0x99, 1, snapshot.combat_byte_b);
    core_.memory.write(replica + 0xA8, 1, snapshot.combat_byte_c);
    core_.memory.write(replica + 0xA4, 4, static_cast<std::uint32_t>(snapshot.inventory_level));
    core_.memory.write(replica + 0xA9, 1, snapshot.active_hand);
    for (std::uint32_t h = 0; h < 2; ++h) {
        // The timers go over bit for bit; a numeric cast would drop the fraction and store a
        // different pattern.
        core_.memory.write(replica + 0xAC + 4 * h, 4, std::bit_cast<std::uint32_t>(snapshot.cooldown[h]));
        core_.memory.write(replica + 0xB4 + 4 * h, 4,
                     std::bit_cast<std::uint32_t>(snapshot.since_shot[h]));
        core_.memory.write(replica + 0xCC + 4 * h, 4, std::bit_cast<std::uint32_t>(snapshot.spin_up[h]));
    }
    // Must come before the side record's state is written below. The refresh may allocate that
    // record and stores just 0 or 1 in it, and the next step replaces this with the full state:
    // for state 3 the word goes 1, then 3. In the opposite order the 3 would be lost.
    refresh_inventory_lock(block, inventory_lock_state(snapshot));
    if (snapshot.inventory_object_exists != 0)
        if (const std::uint32_t side = core_.memory.read(replica, 4); side != 0)
            core_.memory.write(side + 0x08, 4, snapshot.inventory_object.state);
}

// Brings the replica's lock fields up to date without touching slots or rounds.
void LanHumans::refresh_inventory_lock(std::uint32_t block, const InventoryLockState& state) {
    if (core_.load_pump_running())
        throw std::runtime_error("Inventory state refresh during background load pump");
    const std::uint32_t replica = core_.memory.read(block + kInvReplicaWord, 4);
    if (replica == 0) return;
    core_.memory.write(replica + 0xEF, 1, state.lock_byte);
    core_.memory.write(replica + 0xA0, 1, state.lock_flag != 0 ? 1 : 0);
    core_.memory.write(replica + 0xBC, 4, state.lock_a);
    core_.memory.write(replica + 0xC0, 4, state.lock_b);
    std::uint32_t side = core_.memory.read(replica, 4);
    // A missing side record already reads as unlocked when an item is to be held, so one is
    // allocated only when there is a lock to store.
    if (side == 0 && state.side_lock != 0) {
        const std::uint32_t allocate[] = {0, 16, 0, 0};
        side = core_.call(core_.memory, 0x0036B180, allocate);
        core_.memory.write(replica, 4, side);
    }
    // Tested again because the allocation may have returned zero. An existing record is written
    // even when unlocked, which clears an earlier lock.
    if (side != 0) core_.memory.write(side + 0x08, 4, state.side_lock != 0 ? 1 : 0);
}

// The lookup serves as a yes or no here and its value is not used. It gives nothing for a zero
// receiver or an ignored handler, and throws for a handler that is not hosted.
bool LanHumans::apply_queued_inventory_snapshot(const QueuedActorTarget& target,
                                                 const WeaponInventory& snapshot) {
    if (!core_.object_manager().queued_body_native_target(target)) return false;
    write_inventory_snapshot(target.receiver, snapshot);
    return true;
}

namespace {

// A held-item change of a replica: the first listed human whose block holds
// it, with its key's incarnation while the key is listed with a block.
HeldItemChange held_change_of(LanNetCore& core, std::uint32_t replica, std::int32_t item,
                                          bool forced) {
    HeldItemChange change;
    change.item = item;
    change.forced = forced;
    // The match is by replica address, since the callers know the replica and not the human. A
    // replica that belongs to no listed human leaves key, block and token unset.
    for (const RemoteHuman& human : core.humans().remote_humans)
        if (core.memory.read(human.block + kInvReplicaWord, 4) == replica) {
            change.key = human.key;
            change.block = human.block;
            break;
        }
    for (const RemoteHuman& human : core.humans().remote_humans)
        if (change.block != 0 && human.key == change.key && human.block != 0) {
            // A zero token tells the callers that the change has no known remote incarnation; they
            // then skip the journal for it.
            const auto found = core.object_manager().incarnations.find(change.key);
            change.token = found == core.object_manager().incarnations.end() ? 0 : found->second;
            break;
        }
    return change;
}

}  // namespace

// Stores the change twice, once in order among the other journal events and once in the plain
// list, so that either way of taking it finds it.
void LanHumans::report_held_change(const HeldItemChange& change) {
    RemoteHumanLifecycle event;
    event.kind = kInvHeldEvent;
    event.held_item = change;
    core_.journal().append_journal_event(std::move(event));
    held_item_changes.push_back(change);
}

// Reports a remote human's change as forced even when the replica already holds the item, then
// updates the replica if it differs.
void LanHumans::force_held_item(std::uint32_t replica, std::int32_t item) {
    const HeldItemChange change = held_change_of(core_, replica, item, true);
    if (change.token != 0) report_held_change(change);
    const std::uint32_t held = core_.memory.read(replica + 0x84, 1);
    // Empty hands differ from any item but -1; otherwise the held slot's weapon decides. With slot
    // 2 held and weapon 9 in it, item 9 is no change and item 7 is. A held slot of 8 or more
    // counts as no difference, so the throw in hold_item is not reached from here.
    const bool differs = held == kInvNoSlot
                             ? item != -1
                             : held < kInvSlots && core_.memory.read(slot_word(replica, held, 4), 4) !=
                                                       static_cast<std::uint32_t>(item);
    // Quiet when the forced change was reported above, or the same change would be reported a
    // second time.
    if (differs) hold_item(replica, item, change.token != 0);
}

// Returns 1 when the request is accepted, also when the wanted slot is already held, and 0 when a
// lock stands or the weapon is not carried. Item -1 asks for empty hands.
std::uint32_t LanHumans::hold_item(std::uint32_t replica, std::int32_t item, bool quiet) {
    const HeldItemChange change = held_change_of(core_, replica, item, false);
    // A remote human's change is the play's to apply whether or not this
    // replica can follow it.
    if (!quiet && change.token != 0) report_held_change(change);
    const std::uint32_t side = core_.memory.read(replica, 4);
    // Any one nonzero lock refuses the change before the slots are looked at: the lock byte, the
    // lock flag, either burst count or the side record's state.
    if (core_.memory.read(replica + 0xEF, 1) != 0 || core_.memory.read(replica + 0xA0, 1) != 0 ||
        core_.memory.read(replica + 0xBC, 4) != 0 || core_.memory.read(replica + 0xC0, 4) != 0 ||
        (side != 0 && core_.memory.read(side + 0x08, 4) != 0))
        return 0;
    const auto weapon_of = [&](std::uint32_t slot) { return core_.memory.read(slot_word(replica, slot, 4), 4); };
    const auto wanted = static_cast<std::uint32_t>(item);
    std::uint32_t slot = kInvNoSlot;
    if (item != -1) {
        // With the class lookup set, the weapon must sit in the slot of its class; finding it in
        // another slot does not help.
        if (weapon_class_slot) {
            slot = weapon_class_slot(wanted);
            if (slot >= kInvSlots)
                LanNetCore::throw_unhosted(kInvHoldItem, "weapon class maps outside inventory slots");
            if (weapon_of(slot) != wanted) return 0;
        } else {
            // Without the lookup the first slot with the weapon wins. The slot count itself, 8,
            // stands for not found, because 6 is already taken for empty hands.
            slot = kInvSlots;
            for (std::uint32_t s = 0; s < kInvSlots && slot == kInvSlots; ++s)
                if (weapon_of(s) == wanted) slot = s;
            if (slot == kInvSlots) return 0;
        }
    }
    std::uint32_t held = core_.memory.read(replica + 0x84, 1);
    if (held >= kInvSlots) LanNetCore::throw_unhosted(kInvHoldItem, "held slot outside inventory");
    if (item == -1) {
        // Putting away empty hands again still sets the previous slot to 6, but the inventory
        // level is reset only if something was held.
        core_.memory.write(replica + 0x85, 1, held);
        if (held != kInvNoSlot) core_.memory.write(replica + 0xA4, 4, kInvEmpty);
        core_.memory.write(replica + 0x84, 1, kInvNoSlot);
    } else if (slot != held) {
        // Both hands of a dual weapon count as nothing held before.
        if (slot == 0 && weapon_of(1) != kInvEmpty) held = kInvNoSlot;
        // Going from slot 2 to slot 4 leaves previous 2 and held 4. Going from slot 2 to slot 0
        // while slot 1 is filled leaves previous 6 and held 0.
        core_.memory.write(replica + 0x85, 1, held);
        core_.memory.write(replica + 0x84, 1, slot);
        core_.memory.write(replica + 0xA4, 4, kInvEmpty);
    }
    // While the network section runs, a change of the human being stepped is left in the stepped
    // fields and not queued; a second change in the same step replaces the first.
    if (core_.level_network().network_section_running && stepped_human != 0 &&
        core_.memory.read(stepped_human + kInvReplicaWord, 4) == replica) {
        stepped_held_item = item;
        stepped_held_item_set = true;
        return 1;
    }
    // Changes with a token were reported at the top. The others go to the list alone and get no
    // journal event.
    if (!quiet && change.token == 0) held_item_changes.push_back(change);
    return 1;
}

// Applies one queued weapon message to its target's replica. The target may have gone or been
// replaced since the message was queued, so a run of checks comes first, and a failed check drops
// the message silently.
void LanHumans::apply_weapon_message(const RemoteWeaponMessage& message) {
    const QueuedActorTarget& target = message.target;
    const std::uint32_t key = target.key;
    // Without a stamp source the incarnation is 0, and a message that carries a stamp is then
    // dropped by the comparison below.
    const std::uint64_t incarnation = core_.object_manager().target_stamp_source ? core_.object_manager().target_stamp_source(key) : 0;
    if (target.receiver == 0) return;
    // Still the key's object: its NPC block, its registered object and the
    // incarnation the message was queued for.
    if (const auto npc = core_.object_manager().npc_blocks.find(key);
        npc != core_.object_manager().npc_blocks.end() && npc->second != target.receiver)
        return;
    // A zero token or stamp means the message carries none, and that comparison is skipped.
    if (target.human_token != 0 && core_.object_manager().registered_npc_object(key) != target.human_token) return;
    if (target.stamp != 0 && target.stamp != incarnation) return;
    const bool live = target.human_token != 0
                          ? core_.object_manager().npc_block_owner_differs(key, target.human_token).has_value()
                          : core_.object_manager().queued_target_alive(target);
    if (!live) return;
    // The receiver must still be the local player or a block listed in one of the two maps, as the
    // words below are written through its address.
    const bool known =
        target.receiver == kInvLocalPlayer ||
        std::any_of(core_.object_manager().key_map.begin(), core_.object_manager().key_map.end(),
                    [&](const auto& entry) { return entry.second == target.receiver; }) ||
        std::any_of(core_.object_manager().npc_blocks.begin(), core_.object_manager().npc_blocks.end(),
                    [&](const auto& entry) { return entry.second == target.receiver; });
    if (!known) return;
    const std::uint32_t replica = core_.memory.read(target.receiver + kInvReplicaWord, 4);
    if (replica == 0) return;
    // Taken from the message unchecked. The cases that write slot words themselves test it against
    // the slot count first; the addresses below are plain arithmetic until then.
    const std::uint32_t slot = message.argument;
    const std::int32_t value = message.value;
    const auto word = [&](std::uint32_t address) {
        return static_cast<std::int32_t>(core_.memory.read(address, 4));
    };
    const auto put = [&](std::uint32_t address, std::int32_t v) {
        core_.memory.write(address, 4, static_cast<std::uint32_t>(v));
    };
    // The slot's weapon, loaded and reserve words.
    const std::uint32_t weapon = slot_word(replica, slot, 4);
    const std::uint32_t loaded = weapon + 4;
    const std::uint32_t reserve = weapon + 8;
    switch (message.operation) {
        case 5: {
            // The value's two lowest bits become separate arguments: 1 gives 1 and 0, 2 gives 0
            // and 1, 3 gives 1 and 1.
            const std::uint32_t words[] = {replica, slot, static_cast<std::uint32_t>(value) & 1,
                                           (static_cast<std::uint32_t>(value) >> 1) & 1};
            core_.call(core_.memory, 0x00143DF0, words);
            return;
        }
        case 0:
            if (slot >= kInvSlots || (core_.memory.read(target.receiver + 0x3210, 4) & 0x8000000u) != 0)
                return;
            core_.memory.write(weapon, 4, kInvEmpty);
            put(loaded, 0);
            put(reserve, 0);
            // Clearing the held slot also empties the hands, or the held slot would point at a
            // slot without a weapon. The previous slot stays as it was.
            if (core_.memory.read(replica + 0x84, 1) == slot) core_.memory.write(replica + 0x84, 1, kInvNoSlot);
            return;
        // Sets the loaded rounds outright, where operation 4 adds to the reserve.
        case 3:
            if (slot < kInvSlots) put(loaded, value);
            return;
        case 1: {
            if (slot >= kInvSlots) return;
            const std::int32_t rounds = word(reserve);
            // Slot 0 beside a second weapon is one pool for both hands.
            const bool pair = slot == 0 && core_.memory.read(slot_word(replica, 1, 4), 4) != kInvEmpty;
            // The doubled count wraps as the console's 32-bit multiply does.
            const auto doubled =
                static_cast<std::int32_t>(static_cast<std::uint32_t>(rounds) * 2u);
            // With 10 in reserve, a pair asked for 6 takes min(20, 6) / 2 = 3 and leaves 7; asked
            // for 30 it takes 10 and leaves 0. A single weapon asked for 6 takes 6. The cap keeps
            // a large request from pushing the reserve below zero.
            const std::int32_t spent = pair ? std::min(doubled, value) / 2 : std::min(rounds, value);
            put(reserve, rounds - spent);
            return;
        }
        case 4: {
            if (slot >= kInvSlots) return;
            put(reserve, word(reserve) + value);
            // Sharing needs a weapon in both of the first two slots; it then happens whichever
            // slot the rounds were added to.
            if (core_.memory.read(slot_word(replica, 0, 4), 4) == kInvEmpty ||
                core_.memory.read(slot_word(replica, 1, 4), 4) == kInvEmpty)
                return;
            for (const std::uint32_t field : {8u, 12u}) {
                const std::uint32_t first = slot_word(replica, 0, field);
                const std::uint32_t second = slot_word(replica, 1, field);
                // Loaded and reserve are evened separately, and an odd sum rounds up: 5 and 8
                // loaded become 7 and 7. The sum is taken in 64 bits so that two large counts
                // cannot overflow.
                const std::int32_t even = static_cast<std::int32_t>(
                    (static_cast<std::int64_t>(word(first)) + word(second) + 1) / 2);
                put(first, even);
                put(second, even);
            }
            return;
        }
        default:
            return;
    }
}

}  // namespace tovik::lan
