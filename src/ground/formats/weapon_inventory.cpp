/*
 * Holds a character's weapons in eight slots and carries out adding, equipping, holstering,
 * ammunition and removal. Operations work on a WeaponInventoryOps, which brings together the
 * inventory, the weapon database, the host callbacks and the event list; state changes are written
 * to the inventory, while model and sound work goes out as events. Slots 0 and 1 form a pair of
 * hands, so several methods treat slot 0 as both when slot 1 is filled. A weapon id of -1 marks an
 * empty slot and kNoSlot an empty hand. The inventory must be set up by initialise before the
 * other calls.
 */
#include "weapon_inventory.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <string>

#include "console_float.h"
#include "console_int_float.h"

namespace tovik {
namespace {

using Inv = WeaponInventory;

// equip_slot looks for a slot's model at its kCategory point and sends an event with kCategory
// first and kGroup second; holster_slot sends the same pair reversed. Slot 6 has the value 6 in
// both tables, so its code does not depend on whether it is active.
constexpr std::uint32_t kCategory[8] = {3, 4, 2, 5, 8, 9, 6, 7};
constexpr std::uint32_t kGroup[8] = {0, 1, 0, 0, 0, 0, 6, 0};
constexpr float kTwoTo31 = 2147483648.0f;
constexpr const char* kCvtRange = "Weapon inventory 00142170: an amount outside the cvt.w.s range";

void check_slot(std::uint32_t slot) {
    if (slot > 7) throw std::runtime_error("Weapon inventory: slot outside the 8-slot array");
}

// The console's integer arithmetic wraps; so does ours, without undefined
// behaviour on a record's extreme values.
std::int32_t wrap_add(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t wrap_sub(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
std::int32_t wrap_mul(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

// cvt.w.s after the range check the console's caller made.
std::int32_t checked_truncate(float value) {
    // The negated test also refuses NaN, which fails both comparisons. Exactly -2^31 is refused
    // too, although an int32 could hold it. Values in range lose their fraction, so 7.9 becomes 7.
    if (!(value > -kTwoTo31 && value < kTwoTo31)) throw std::runtime_error(kCvtRange);
    return static_cast<std::int32_t>(value);
}

bool holds(const WeaponSlot& slot) {
    return slot.weapon_id != -1;
}

const WeaponRecord& record_of(const WeaponInventoryOps& ops, std::int32_t id) {
    // An id of -1 or one past the records yields record 0, so code that must tell an empty slot
    // apart has to call holds first.
    return ops.database.record(id);
}
std::int32_t clip_of(const WeaponRecord& r) {
    return static_cast<std::int32_t>(weapon_record_u32(r, weapon_field::kClip));
}
std::int32_t clips_of(const WeaponRecord& r) {
    return static_cast<std::int32_t>(weapon_record_u32(r, weapon_field::kClips));
}
std::uint8_t hold_class_of(const WeaponRecord& r) {
    return weapon_record_u8(r, weapon_field::kHoldClass);
}
std::uint32_t ammo_type_of(const WeaponRecord& r) {
    return weapon_record_u32(r, weapon_field::kAmmoType);
}

bool changes_blocked(const Inv& inv) {
    // A burst left in either hand blocks a change, whichever hand is active. The inventory
    // object's state counts only once that object exists.
    return inv.change_block != 0 || inv.use_block != 0 || inv.burst_left[0] != 0 ||
           inv.burst_left[1] != 0 ||
           (inv.inventory_object_exists != 0 && inv.inventory_object.state != 0);
}

void emit(WeaponInventoryOps& ops, std::initializer_list<std::uint32_t> words) {
    // Words not given keep the event's default values. The list must fit in event.words; the
    // longest one here is the nine-word switch sound.
    WeaponInventoryEvent event;
    std::copy(words.begin(), words.end(), event.words.begin());
    ops.events.push_back(event);
    if (ops.host.on_event) ops.host.on_event(event);
}

void notify(WeaponInventoryOps& ops, std::uint8_t kind, std::uint32_t slot_or_weapon,
            std::int32_t value) {
    // The second argument is cut to its low byte, so a weapon id above 255 does not reach the host
    // whole.
    if (ops.host.notify) ops.host.notify(kind, static_cast<std::uint8_t>(slot_or_weapon), value);
}

std::uint32_t added_slot_code(const Inv& inv, std::uint32_t s) {
    // A weapon added to slot 1 while slot 0 is active counts as in use and gets code 1. Otherwise
    // slot 3, for example, gives 0 when it is active and 5 when it is not.
    if (s == 1 && inv.active_slot == 0) return 1;
    return s == inv.active_slot ? kGroup[s] : kCategory[s];
}

std::uint32_t removed_slot_code(const Inv& inv, std::uint32_t s) {
    return s == inv.active_slot || (s == 1 && inv.active_slot == 0) ? kGroup[s] : kCategory[s];
}

// A query's slot: 6 means the active slot, or 0 when nothing is held.
std::uint32_t query_slot(const Inv& inv, std::uint32_t slot) {
    check_slot(slot);
    if (slot != 6) return slot;
    const std::uint32_t active = inv.active_slot == kNoSlot ? 0 : inv.active_slot;
    check_slot(active);
    return active;
}

// A query's rounds; slot 0 counts the second hand's as well.
std::int32_t both_hands(const Inv& inv, std::uint32_t slot, std::int32_t WeaponSlot::*rounds) {
    const std::uint32_t s = query_slot(inv, slot);
    // The member pointer selects loaded or reserve. With 12 rounds in slot 0 and 10 in slot 1, a
    // query for slot 0 gives 22 and one for slot 1 gives 10.
    std::int32_t total = inv.slots[s].*rounds;
    if (s == 0 && holds(inv.slots[1])) total = wrap_add(total, inv.slots[1].*rounds);
    return total;
}

bool shares_ammo(const WeaponInventoryOps& ops, std::int32_t a, std::int32_t b) {
    // Comparing record indices rather than ids treats two ids that fall back to record 0 as the
    // same weapon. Weapons of hold class 1 share with their own record but not with another of the
    // same ammo type.
    if (ops.database.record_index(a) == ops.database.record_index(b)) return true;
    const WeaponRecord& ra = record_of(ops, a);
    const WeaponRecord& rb = record_of(ops, b);
    return ammo_type_of(ra) == ammo_type_of(rb) && hold_class_of(ra) != 1 && hold_class_of(rb) != 1;
}

}  // namespace

std::uint32_t weapon_slot_category(std::uint32_t slot) {
    check_slot(slot);
    return kCategory[slot];
}

std::uint32_t weapon_slot_group(std::uint32_t slot) {
    check_slot(slot);
    return kGroup[slot];
}

void Inv::initialise(WeaponInventory& inventory, void* owner, bool create_default,
                     const WeaponDatabase& database, WeaponInventoryHost& host,
                     std::vector<WeaponInventoryEvent>& events) {
    // Everything is replaced, so slots, blocks and timers from earlier use do not survive. The
    // owner is set before the default object is made, because create_default_object copies it.
    inventory = WeaponInventory{};
    constexpr std::uint8_t kFlags[8] = {1, 1, 1, 1, 0, 0, 1, 1};
    for (std::size_t i = 0; i < 8; ++i) inventory.slots[i] = WeaponSlot{kFlags[i], -1, 0, 0};
    inventory.owner = owner;
    if (create_default) {
        WeaponInventoryOps ops{inventory, database, host, events};
        create_default_object(ops);
    }
}

void Inv::create_default_object(WeaponInventoryOps& ops) {
    Inv& inv = ops.inventory;
    if (inv.inventory_object_exists)
        throw std::runtime_error("Weapon inventory: default object already exists");
    // The object has to exist before add_weapon runs, since add_weapon records a weapon of hold
    // class 5 in it only when it is there.
    inv.inventory_object = WeaponInventoryObject{};
    inv.inventory_object.owner = inv.owner;
    inv.inventory_object_exists = 1;
    ops.events.push_back(WeaponInventoryEvent{});  // kind 0: recorded, not announced
    add_weapon(ops, 103, false, false);
}

std::int32_t Inv::clip_capacity(WeaponInventoryOps& ops, std::int32_t clips) {
    // For the player this event goes out at each call, even when the capacity is needed only to
    // work out the room left.
    if (ops.host.player) emit(ops, {7, 5});
    if (!ops.host.clip_bonus) return clips;
    const float raised = mul_flush_denormal(int_to_float_truncated(clips), 1.2f);
    // The product stays below 2^32 x 1.2: an int64 holds it; the word wraps.
    auto result = static_cast<std::int32_t>(static_cast<std::int64_t>(raised));
    // The bonus always changes the count: 10 clips become 12, while 3 give 3.6, cut back to 3, and
    // are then raised to 4.
    if (result == clips) result = wrap_add(result, 1);
    return result;
}

void Inv::add_weapon(WeaponInventoryOps& ops, std::int32_t weapon_id, bool with_ammo,
                     bool announce) {
    Inv& inv = ops.inventory;
    const WeaponRecord& r = record_of(ops, weapon_id);
    // The slot comes from the weapon's class, and what it held before is overwritten without the
    // removal events that clear_slot sends.
    std::uint32_t s = weapon_class_slot(weapon_record_u8(r, weapon_field::kClass));
    if (announce) emit(ops, {1, static_cast<std::uint32_t>(weapon_id)});
    // A second copy of the weapon in slot 0 goes to the free second hand. With slot 1 already
    // filled, or a different weapon in slot 0, the new one is written to slot 0.
    if (s == 0 && inv.slots[0].weapon_id == weapon_id && !holds(inv.slots[1])) s = 1;
    WeaponSlot& slot = inv.slots[s];
    slot.weapon_id = weapon_id;
    if (with_ammo) {
        slot.loaded = clip_of(r);
        // The reserve comes on top of the loaded clip: 3 clips of 30 give 30 loaded and 90 in
        // reserve, or 120 in reserve when the bonus makes it 4 clips.
        slot.reserve = wrap_mul(clip_capacity(ops, clips_of(r)), clip_of(r));
    } else {
        slot.loaded = 0;
        slot.reserve = 0;
    }
    // Parsing leaves this handle at 0, and while it is 0 no model event is sent.
    const std::uint32_t handle = weapon_record_u32(r, weapon_field::kModelHandle);
    if (handle != 0)
        emit(ops, {3, static_cast<std::uint32_t>(weapon_id), added_slot_code(inv, s), 0, handle});
    if (s == 6 || s == 7)
        emit(ops, {6, static_cast<std::uint32_t>(weapon_id), added_slot_code(inv, s)});
    if (hold_class_of(r) == 5 && inv.inventory_object_exists) {
        inv.inventory_object.weapon_id = weapon_id;
        inv.inventory_object.present = 1;
    }
    // The value packs two flags: 2 for announce and 1 for with_ammo, so 3 means both.
    notify(ops, 5, static_cast<std::uint32_t>(weapon_id) & 0xFFu,
           (announce ? 2 : 0) + (with_ammo ? 1 : 0));
}

std::int32_t Inv::add_reserve_ammo(WeaponInventoryOps& ops, std::uint32_t slot, std::int32_t amount,
                                   bool force) {
    check_slot(slot);
    WeaponSlot& s = ops.inventory.slots[slot];
    const WeaponRecord& r = record_of(ops, s.weapon_id);
    // The room is the full reserve less what is there. With a limit of 90, a reserve of 80 and an
    // offer of 30, 10 rounds go in and 10 is returned, while the host is told 30. Forced additions
    // skip both the limit and the notice.
    const std::int32_t room =
        wrap_sub(wrap_mul(clip_capacity(ops, clips_of(r)), clip_of(r)), s.reserve);
    const std::int32_t added = amount < room || force ? amount : room;
    s.reserve = wrap_add(s.reserve, added);
    if (!force) notify(ops, 4, slot, amount);
    return added;
}

std::int32_t Inv::add_ammo_for_weapon(WeaponInventoryOps& ops, std::int32_t weapon_id,
                                      std::int32_t amount) {
    Inv& inv = ops.inventory;
    std::int32_t total = 0;
    // The active slot is filled first and the others follow in slot order, each offered only what
    // is still left. An offer of 50 with room for 20 in the active slot passes 30 on.
    const std::uint32_t active = inv.active_slot;
    if (active <= 7 && active != kNoSlot && holds(inv.slots[active]) &&
        shares_ammo(ops, inv.slots[active].weapon_id, weapon_id))
        total = wrap_add(total, add_reserve_ammo(ops, active, amount, false));
    for (std::uint32_t s = 0; s <= 5; ++s) {
        const std::int32_t remaining = wrap_sub(amount, total);
        if (remaining <= 0) break;
        if (s == active || !holds(inv.slots[s]) ||
            !shares_ammo(ops, inv.slots[s].weapon_id, weapon_id))
            continue;
        total = wrap_add(total, add_reserve_ammo(ops, s, remaining, false));
    }
    // Evening out comes last, because the loop may have filled one hand and not the other. The
    // returned total is the sum from before this step.
    if (holds(inv.slots[0]) && holds(inv.slots[1])) split_dual_ammo(ops);
    return total;
}

std::int32_t Inv::take_reserve_ammo(WeaponInventoryOps& ops, std::uint32_t slot,
                                    std::int32_t amount, bool silent) {
    check_slot(slot);
    Inv& inv = ops.inventory;
    std::int32_t taken = 0;
    if (slot == 0 && holds(inv.slots[1])) {
        // With a pair in hand, slot 0's reserve stands for half of what can be drawn: 20 there
        // allows up to 40. Taking 15 returns 15 and lowers slot 0 by 15 / 2 = 7.
        taken = std::min(amount, wrap_mul(2, inv.slots[0].reserve));
        inv.slots[0].reserve = wrap_sub(inv.slots[0].reserve, taken / 2);
    } else {
        taken = std::min(amount, inv.slots[slot].reserve);
        inv.slots[slot].reserve = wrap_sub(inv.slots[slot].reserve, taken);
    }
    if (!silent) notify(ops, 1, slot, taken);
    return taken;
}

// Sets the ammunition of the weapons in slots 0 to 5 to a random share of their full reserve,
// replacing what they had. A weapon uses one draw, or two when rounds are left over after filling
// the clip, so changing the order or number of draws alters what later users of the generator
// receive.
void Inv::add_random_ammo(WeaponInventoryOps& ops, const std::function<std::int32_t()>& random,
                          float low, float high) {
    if (!random) throw std::runtime_error("Weapon inventory 00142170: the game RNG is required");
    Inv& inv = ops.inventory;
    for (std::uint32_t s = 0; s <= 5; ++s) {
        WeaponSlot& slot = inv.slots[s];
        if (!holds(slot)) continue;
        const WeaponRecord& r = record_of(ops, slot.weapon_id);
        const std::int32_t clip = clip_of(r);
        const std::int32_t total = wrap_mul(clip_capacity(ops, clips_of(r)), clip);
        // A non-negative draw becomes a fraction from 0 to 1, which picks a point between low and
        // high. With low 0.5, high 1.0 and a draw of 2^30, f is 0.75, and a total of 120 gives 90
        // rounds.
        const float unit = div_flush_denormal(int_to_float_truncated(random()), kTwoTo31);
        float f = add_flush_denormal(low, mul_flush_denormal(sub_flush_denormal(high, low), unit));
        // Weapons with a total below 10 get twice the share, so f can exceed high here.
        if (total < 10) f = mul_flush_denormal(f, 2.0f);
        const std::int32_t amount =
            checked_truncate(mul_flush_denormal(int_to_float_truncated(total), f));
        // Hold class 1 keeps its rounds in reserve with nothing loaded, and skips the second draw.
        if (hold_class_of(r) == 1) {
            slot.reserve = amount;
            slot.loaded = 0;
            continue;
        }
        slot.loaded = std::min(clip, amount);
        const std::int32_t excess = wrap_sub(amount, slot.loaded);
        slot.reserve = excess > 0 ? excess : 0;
        // Rounds left over mean the clip is full, so part of it can move back to reserve without
        // changing the sum. From 90 rounds and a clip of 30, a second draw of 2^30 moves 15,
        // leaving 15 loaded and 75 in reserve.
        if (excess > 0) {
            const float share = div_flush_denormal(int_to_float_truncated(random()), kTwoTo31);
            const std::int32_t move =
                checked_truncate(mul_flush_denormal(share, int_to_float_truncated(clip)));
            slot.loaded = wrap_sub(slot.loaded, move);
            slot.reserve = wrap_add(slot.reserve, move);
        }
    }
}

std::int32_t Inv::loaded_ammo(WeaponInventoryOps& ops, std::uint32_t slot) {
    return both_hands(ops.inventory, slot, &WeaponSlot::loaded);
}

std::int32_t Inv::reserve_ammo(WeaponInventoryOps& ops, std::uint32_t slot) {
    return both_hands(ops.inventory, slot, &WeaponSlot::reserve);
}

std::int32_t Inv::clip_size(WeaponInventoryOps& ops, std::uint32_t slot) {
    const std::uint32_t s = query_slot(ops.inventory, slot);
    // This is one weapon's clip even when both hands are filled, unlike the round counts, and an
    // empty slot gives the clip of record 0.
    return clip_of(record_of(ops, ops.inventory.slots[s].weapon_id));
}

bool Inv::set_loaded_ammo(WeaponInventoryOps& ops, std::uint32_t slot, std::int32_t value) {
    // Slot 6 here is the slot itself, not the active one as in the queries. The value is stored
    // without being held to the clip size.
    check_slot(slot);
    ops.inventory.slots[slot].loaded = value;
    notify(ops, 3, slot, value);
    return true;
}

void Inv::split_dual_ammo(WeaponInventoryOps& ops) {
    auto& slots = ops.inventory.slots;
    if (!holds(slots[0]) || !holds(slots[1])) return;
    // Adding 1 before halving rounds up: 7 and 4 loaded become 6 each, so an odd sum gains one
    // round.
    const std::int32_t loaded = wrap_add(wrap_add(slots[0].loaded, slots[1].loaded), 1) / 2;
    const std::int32_t reserve = wrap_add(wrap_add(slots[0].reserve, slots[1].reserve), 1) / 2;
    slots[0].loaded = slots[1].loaded = loaded;
    slots[0].reserve = slots[1].reserve = reserve;
}

// The result tells whether a model was found at the slot's attachment point, not whether the
// switch took place. The slot becomes active either way; false also comes back when it already
// was.
bool Inv::equip_slot(WeaponInventoryOps& ops, std::uint32_t slot) {
    check_slot(slot);
    Inv& inv = ops.inventory;
    if (slot == inv.active_slot) return false;
    // A blocked change still switches: it only skips putting the weapon away.
    if (!changes_blocked(inv)) {
        if (inv.active_slot == kNoSlot)
            inv.last_slot = kNoSlot;
        else
            holster_slot(ops, inv.active_slot);
    }
    // The second hand is equipped first, so that slot 0 is the one left active. The sound below
    // leaves out slot 1, so a pair makes one sound.
    if (slot == 0 && holds(inv.slots[1])) equip_slot(ops, 1);
    if (ops.host.player && ops.host.controlled && slot != 1) {
        if (!ops.host.position)
            throw std::runtime_error(
                "Weapon inventory: the switch sound needs the actor's +c0 position");
        const std::array<float, 4> p = ops.host.position();
        // The position travels as the raw bits of its four floats, since event words are integers.
        emit(ops,
             {8, 0, 0, 0, 0, std::bit_cast<std::uint32_t>(p[0]), std::bit_cast<std::uint32_t>(p[1]),
              std::bit_cast<std::uint32_t>(p[2]), std::bit_cast<std::uint32_t>(p[3])});
    }
    inv.active_slot = static_cast<std::uint8_t>(slot);
    if (!ops.host.point_occupied)
        throw std::runtime_error(
            "Weapon inventory: equip needs the actor's model attachment table");
    const bool attached = ops.host.point_occupied(static_cast<std::uint8_t>(kCategory[slot]));
    if (attached) emit(ops, {5, 0, kCategory[slot], kGroup[slot]});
    inv.inventory_level = -1;
    return attached;
}

bool Inv::equip_weapon(WeaponInventoryOps& ops, std::int32_t weapon_id) {
    Inv& inv = ops.inventory;
    if (changes_blocked(inv)) return false;
    // An id of -1 asks for empty hands.
    if (weapon_id == -1) {
        holster(ops);
        return true;
    }
    const std::uint32_t s = slot_of_weapon(ops, weapon_id);
    if (inv.slots[s].weapon_id != weapon_id) return false;
    equip_slot(ops, s);
    // The slot's content decides the result, so a weapon that was already active also gives true,
    // although equip_slot returned false.
    return inv.slots[s].weapon_id == weapon_id;
}

void Inv::equip_first_weapon(WeaponInventoryOps& ops) {
    // Slots 6 and 7 are not considered, and with 0 to 5 empty nothing changes.
    for (std::uint32_t s = 0; s <= 5; ++s) {
        if (holds(ops.inventory.slots[s])) {
            equip_slot(ops, s);
            return;
        }
    }
}

void Inv::cycle_weapon(WeaponInventoryOps& ops, bool holster_after_last) {
    Inv& inv = ops.inventory;
    if (changes_blocked(inv)) return;
    if (inv.active_slot == kNoSlot) {
        equip_first_weapon(ops);
        return;
    }
    const std::uint32_t active = inv.active_slot;
    std::vector<std::uint32_t> candidates;
    // Later slots are tried first, then, unless holstering ends the cycle, the earlier ones. From
    // slot 2 the order is 3, 4, 5, 0, 1.
    for (std::uint32_t s = active + 1; s <= 5; ++s) candidates.push_back(s);
    if (!holster_after_last)
        for (std::uint32_t s = 0; s < active && s <= 5; ++s) candidates.push_back(s);
    for (const std::uint32_t s : candidates) {
        // Slot 1 is passed over because equipping slot 0 brings the second hand along. If no
        // candidate holds a weapon, the current one stays out or is holstered by the line after
        // the loop.
        if (s != 1 && holds(inv.slots[s])) {
            equip_slot(ops, s);
            return;
        }
    }
    if (holster_after_last) holster_slot(ops, active);
}

void Inv::holster_slot(WeaponInventoryOps& ops, std::uint32_t slot) {
    check_slot(slot);
    Inv& inv = ops.inventory;
    // The second hand goes first, so the writes below for slot 0 come last and last_slot ends as
    // 0, not 1. Blocks are not tested here; the callers do that.
    if (slot == 0 && holds(inv.slots[1])) holster_slot(ops, 1);
    emit(ops, {5, 0, kGroup[slot], kCategory[slot]});
    inv.active_slot = kNoSlot;
    inv.last_slot = static_cast<std::uint8_t>(slot);
    inv.inventory_level = -1;
}

// With nothing in hand this still clears last_slot, which force_holster leaves alone.
void Inv::holster(WeaponInventoryOps& ops) {
    Inv& inv = ops.inventory;
    if (changes_blocked(inv)) return;
    if (inv.active_slot != kNoSlot)
        holster_slot(ops, inv.active_slot);
    else
        inv.last_slot = kNoSlot;
}

void Inv::force_holster(WeaponInventoryOps& ops) {
    Inv& inv = ops.inventory;
    if (changes_blocked(inv) || inv.active_slot == kNoSlot) return;
    holster_slot(ops, inv.active_slot);
}

bool Inv::can_change_weapon(WeaponInventoryOps& ops) {
    return !changes_blocked(ops.inventory);
}

bool Inv::ready_to_fire(WeaponInventoryOps& ops, bool force) {
    const Inv& inv = ops.inventory;
    if (inv.active_hand > 1) throw std::runtime_error("Weapon inventory: active hand outside 0/1");
    const std::size_t hand = inv.active_hand;
    // The negated comparison also keeps a NaN cooldown from firing.
    if (inv.use_block != 0 || !(inv.cooldown[hand] <= 0.0f) || inv.active_slot == kNoSlot)
        return false;
    // For slot 0 this counts both hands, so the active hand may itself be empty. Passing force
    // lifts only the burst condition, not the cooldown, spin-up or rounds.
    const std::int32_t rounds = loaded_ammo(ops, inv.active_slot);
    return rounds > 0 && (force || inv.burst_left[hand] == 0) && inv.spin_up[hand] == 0.0f;
}

bool Inv::can_reload(WeaponInventoryOps& ops) {
    const Inv& inv = ops.inventory;
    // This test is narrower than changes_blocked: change_block and the inventory object's state do
    // not prevent a reload.
    if (inv.active_slot == kNoSlot || inv.use_block != 0 || inv.burst_left[0] != 0 ||
        inv.burst_left[1] != 0)
        return false;
    check_slot(inv.active_slot);
    const WeaponSlot& active = inv.slots[inv.active_slot];
    if (!holds(active)) return false;
    const WeaponRecord& r = record_of(ops, active.weapon_id);
    if (weapon_record_u8(r, weapon_field::kFullAuto) == 2) return false;
    // A pair is judged by its average, rounded down: with clips of 10, hands holding 10 and 9
    // average 9 and may reload.
    const std::int32_t loaded = inv.active_slot == 0 && holds(inv.slots[1])
                                    ? wrap_add(active.loaded, inv.slots[1].loaded) / 2
                                    : active.loaded;
    if (loaded >= clip_of(r)) return false;
    // Matching reserve in another slot is enough. The ammo type alone decides, without the hold
    // class test of shares_ammo.
    for (std::uint32_t s = 0; s <= 5; ++s)
        if (holds(inv.slots[s]) && inv.slots[s].reserve > 0 &&
            ammo_type_of(record_of(ops, inv.slots[s].weapon_id)) == ammo_type_of(r))
            return true;
    return false;
}

bool Inv::active_weapon_full_auto(WeaponInventoryOps& ops) {
    const Inv& inv = ops.inventory;
    if (inv.active_slot == kNoSlot) return false;
    check_slot(inv.active_slot);
    const WeaponRecord& r = record_of(ops, inv.slots[inv.active_slot].weapon_id);
    // Only the value 1 counts; the value 2, which can_reload refuses, gives false.
    return weapon_record_u8(r, weapon_field::kFullAuto) == 1;
}

void Inv::clear_slot(WeaponInventoryOps& ops, std::uint32_t slot, bool release) {
    check_slot(slot);
    Inv& inv = ops.inventory;
    WeaponSlot& s = inv.slots[slot];
    s.loaded = 0;
    s.reserve = 0;
    const auto id = static_cast<std::uint32_t>(s.weapon_id);
    // The removal code depends on the active slot, so this event must come before active_slot is
    // cleared below.
    emit(ops, {4, id, removed_slot_code(inv, slot)});
    if (slot == inv.active_slot) inv.active_slot = kNoSlot;
    // The record is read before the id becomes -1, which would look up record 0 instead. The
    // second event is skipped when the caller does not release the weapon or its record marks the
    // model as kept.
    if (release && weapon_record_u8(record_of(ops, s.weapon_id), weapon_field::kModelKept) == 0)
        emit(ops, {2, id});
    s.weapon_id = -1;
    notify(ops, 0, slot, release ? 1 : 0);
}

void Inv::clear_all_slots(WeaponInventoryOps& ops) {
    // Slots 6 and 7 keep their contents.
    for (std::uint32_t s = 0; s <= 5; ++s)
        if (holds(ops.inventory.slots[s])) clear_slot(ops, s, true);
}

void Inv::reset_to_weapons(WeaponInventoryOps& ops, std::int32_t first_id, std::int32_t second_id) {
    clear_all_slots(ops);
    // The order matters when both ids name the same slot 0 weapon: the first fills slot 0 and the
    // second goes to slot 1 as a pair. A negative id means no weapon in that position.
    if (first_id >= 0) add_weapon(ops, first_id, true, true);
    if (second_id >= 0) add_weapon(ops, second_id, true, true);
    equip_slot(ops, slot_of_weapon(ops, first_id >= 0 ? first_id : second_id));
}

std::uint32_t Inv::slot_of_weapon(WeaponInventoryOps& ops, std::int32_t weapon_id) {
    // This is the slot the class assigns, whether or not the weapon is held there. A copy carried
    // in the second hand still gives slot 0.
    return weapon_class_slot(weapon_record_u8(record_of(ops, weapon_id), weapon_field::kClass));
}

std::int32_t WeaponInventory::held_weapon_id() const {
    if (active_slot == kNoSlot) return -1;
    if (active_slot > 7)
        throw std::runtime_error("GetActiveWeapon 001855c0: held slot " +
                                 std::to_string(active_slot) + " past the slot array");
    return slots[active_slot].weapon_id;
}

}  // namespace tovik
