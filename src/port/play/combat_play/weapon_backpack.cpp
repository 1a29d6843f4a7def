/*
 * Keeps a weapon backpack's contents in a fixed-size byte object and moves weapons, rounds and
 * armour between it and a taker. Slots are matched by inventory class and hold entries, one per
 * weapon; an entry holds up to four copies, each with reserve and loaded rounds. A touch passes
 * through message or trigger to touch_steps, which may run take_all and open a menu. Effects
 * outside the object are recorded in order as events or asked of the host. The contents also
 * travel as a byte stream, which is checked in full before it is stored.
 */
#include "weapon_backpack.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <string>

namespace tovik {

namespace {

namespace bf = backpack_field;

// Common prefix for refusals about contents, hosting and streams; the transform component below
// has its own prefix.
[[noreturn]] void backpack_fail(const std::string& sentence) {
    throw std::runtime_error("Weapon backpack: " + sentence);
}

[[noreturn]] void backpack_field_outside() {
    backpack_fail("field access outside the 0x318-byte object (the original has no bounds check)");
}

[[noreturn]] void backpack_transform_outside() {
    throw std::runtime_error("Backpack object: transform access outside the 0x60-byte component");
}

constexpr const char* kStreamEnds = "002536d0: the backpack stream ends inside its contents";

}  // namespace

// ---- Accessors ----

std::uint8_t backpack_field_u8(const WeaponBackpack& object, std::uint32_t offset) {
    // The sum is made in 64 bits, since a 32-bit offset near the maximum would wrap to a small
    // number and pass.
    if (std::uint64_t{offset} + 1 > kWeaponBackpackSize) backpack_field_outside();
    return object.bytes[offset];
}

std::uint32_t backpack_field_u32(const WeaponBackpack& object, std::uint32_t offset) {
    // All four bytes must fit: in the 792-byte object the last accepted offset is 788.
    if (std::uint64_t{offset} + 4 > kWeaponBackpackSize) backpack_field_outside();
    std::uint32_t value;
    // Copied rather than read through a cast pointer, so the offset needs no alignment. The bytes
    // are in the machine's own order, unlike the contents stream, which fixes its order.
    std::memcpy(&value, object.bytes.data() + offset, 4);
    return value;
}

std::int32_t backpack_field_i32(const WeaponBackpack& object, std::uint32_t offset) {
    return static_cast<std::int32_t>(backpack_field_u32(object, offset));
}

float backpack_field_f32(const WeaponBackpack& object, std::uint32_t offset) {
    // Reinterprets the stored bits; a numeric conversion would turn the pattern 0xBF800000 into a
    // huge number instead of -1.0.
    return std::bit_cast<float>(backpack_field_u32(object, offset));
}

void set_backpack_field_u8(WeaponBackpack& object, std::uint32_t offset, std::uint8_t value) {
    if (std::uint64_t{offset} + 1 > kWeaponBackpackSize) backpack_field_outside();
    object.bytes[offset] = value;
}

void set_backpack_field_u32(WeaponBackpack& object, std::uint32_t offset, std::uint32_t value) {
    if (std::uint64_t{offset} + 4 > kWeaponBackpackSize) backpack_field_outside();
    std::memcpy(object.bytes.data() + offset, &value, 4);
}

void set_backpack_field_f32(WeaponBackpack& object, std::uint32_t offset, float value) {
    set_backpack_field_u32(object, offset, std::bit_cast<std::uint32_t>(value));
}

std::uint32_t backpack_entry_offset(std::uint32_t slot, std::uint32_t entry) {
    // Slots are 212 bytes apart and entries 40: slot 1, entry 2 starts at 212 + 80 + 104 = 396.
    // The 64-bit arithmetic keeps a bad index from wrapping back into the object.
    const std::uint64_t offset = 212ull * slot + 40ull * entry + 104;
    // Tests only where the entry starts. Its fields are checked again by the accessors, and
    // remove_entry checks the whole entry before it moves bytes.
    if (offset > kWeaponBackpackSize) backpack_fail("entry outside the 0x318-byte object");
    return static_cast<std::uint32_t>(offset);
}

std::uint32_t backpack_slot_offset(std::uint32_t slot) {
    const std::uint64_t offset = std::uint64_t{bf::kSlotSize} * slot + bf::kSlots;
    // Bounds the start of the slot only; the accessor that uses the result still checks the
    // field's own width.
    if (offset > kWeaponBackpackSize) backpack_field_outside();
    return static_cast<std::uint32_t>(offset);
}

std::uint32_t backpack_transform_u32(const BackpackTransform& component, std::uint32_t offset) {
    if (std::uint64_t{offset} + 4 > kBackpackTransformSize) backpack_transform_outside();
    std::uint32_t value;
    std::memcpy(&value, component.bytes.data() + offset, 4);
    return value;
}

void set_backpack_transform_u32(BackpackTransform& component, std::uint32_t offset,
                                std::uint32_t value) {
    if (std::uint64_t{offset} + 4 > kBackpackTransformSize) backpack_transform_outside();
    std::memcpy(component.bytes.data() + offset, &value, 4);
}

void set_backpack_transform_u8(BackpackTransform& component, std::uint32_t offset,
                               std::uint8_t value) {
    // Equivalent to testing offset + 1 against the size, but without a sum that could wrap.
    if (offset > kBackpackTransformSize - 1) backpack_transform_outside();
    component.bytes[offset] = value;
}

float backpack_transform_f32(const BackpackTransform& component, std::uint32_t offset) {
    return std::bit_cast<float>(backpack_transform_u32(component, offset));
}

void set_backpack_transform_f32(BackpackTransform& component, std::uint32_t offset, float value) {
    set_backpack_transform_u32(component, offset, std::bit_cast<std::uint32_t>(value));
}

// ---- Contents routines ----

namespace {

// The fields of slot s and entry e by name.
std::uint32_t slot_class_at(std::uint32_t s) {
    // The class byte is the first byte of a slot, so the slot's offset serves as the field's
    // offset.
    return backpack_slot_offset(s);
}
std::uint32_t slot_count_at(std::uint32_t s) {
    return backpack_slot_offset(s) + bf::kSlotEntryCount;
}
std::uint32_t slot_flag_at(std::uint32_t s) {
    return backpack_slot_offset(s) + bf::kSlotFlag;
}
std::uint32_t entry_weapon_at(std::uint32_t s, std::uint32_t e) {
    return backpack_entry_offset(s, e) + bf::kEntryWeapon;
}
std::uint32_t entry_copies_at(std::uint32_t s, std::uint32_t e) {
    return backpack_entry_offset(s, e) + bf::kEntryCopies;
}
std::uint32_t entry_reserve_at(std::uint32_t s, std::uint32_t e, std::uint32_t j) {
    // The four reserve counts come first in an entry and the four loaded counts follow 16 bytes
    // in. For copy 2 of slot 0, entry 0 the reserve is at 104 + 8 = 112 and the loaded count at
    // 104 + 16 + 8 = 128. The copy index j must stay below four, or it runs into the next array.
    return backpack_entry_offset(s, e) + 4 * j;
}
std::uint32_t entry_loaded_at(std::uint32_t s, std::uint32_t e, std::uint32_t j) {
    return backpack_entry_offset(s, e) + 16 + 4 * j;
}

// Entry and copy counts as loops use them: a negative count holds nothing.
std::uint32_t held_count(std::int32_t count, std::uint32_t limit) {
    // The upper limit keeps a loop inside its array whatever the field says: a count of 9 with a
    // limit of 5 gives 5, and -1 gives 0.
    if (count <= 0) return 0;
    return std::min(static_cast<std::uint32_t>(count), limit);
}

// A flag alone keeps a slot occupied. mark_dropped makes such a slot, with a class but no entry,
// and add must not hand it to another class.
bool slot_in_use(const WeaponBackpack& o, std::uint32_t s) {
    return backpack_field_u32(o, slot_count_at(s)) != 0 ||
           backpack_field_u8(o, slot_flag_at(s)) != 0;
}

// All three conditions are needed; has_items is judged without them in owner_notice.
bool owner_live(const WeaponBackpackOwner& owner) {
    return owner.present != 0 && owner.enabled != 0 && owner.retired == 0;
}

}  // namespace

// The fifth member, the position, is zero here; emit_at is the form for events that happen at a
// place.
void WeaponBackpackOps::emit(std::uint32_t kind, std::uint32_t a, std::uint32_t b,
                             std::uint32_t c) {
    events.push_back({kind, a, b, c, {}});
}

std::uint32_t WeaponBackpackOps::weapon_slot(std::int32_t weapon) const {
    // Goes from the weapon's record to its class and from there to an inventory slot number. That
    // number, not the record's class, is what a backpack slot stores and what the tests against 4,
    // 6 and 7 refer to.
    return weapon_class_slot(weapon_record_u8(database.record(weapon), weapon_field::kClass));
}

std::uint32_t WeaponBackpackOps::slot_for(std::uint32_t slot_class) const {
    // Matches on the class byte alone. An emptied slot keeps its class byte, so a match may hold
    // no entries; callers must still look at the count. kBackpackSlots means no match.
    for (std::uint32_t s = 0; s < kBackpackSlots; ++s)
        if (backpack_field_u8(object, slot_class_at(s)) == slot_class) return s;
    return kBackpackSlots;
}

// Answers the slot and entry index. The pair stays valid only until remove_entry runs on that
// slot, because that call can put another weapon at the same index.
std::optional<std::pair<std::uint32_t, std::uint32_t>> WeaponBackpackOps::find_entry(
    std::int32_t weapon) const {
    const std::uint32_t s = slot_for(weapon_slot(weapon));
    if (s == kBackpackSlots) return std::nullopt;
    const std::uint32_t count =
        held_count(backpack_field_i32(object, slot_count_at(s)), kBackpackEntries);
    for (std::uint32_t e = 0; e < count; ++e)
        if (backpack_field_i32(object, entry_weapon_at(s, e)) == weapon) return std::pair{s, e};
    return std::nullopt;
}

std::optional<WeaponBackpackOwner> WeaponBackpackOps::owner_view() const {
    const std::uint32_t owner = backpack_field_u32(object, bf::kOwner);
    if (owner == 0) return std::nullopt;
    if (!host.owner) backpack_fail("the owner view of +768 is not hosted");
    const WeaponBackpackOwner view = host.owner(owner);
    // The reference alone is not enough: if the identity differs from the one stored with it, the
    // backpack is treated as having no owner.
    if (view.identity != backpack_field_u32(object, bf::kOwnerIdentity)) return std::nullopt;
    return view;
}

void WeaponBackpackOps::add(std::int32_t weapon, std::int32_t reserve, std::int32_t loaded,
                            std::uint32_t flag) {
    const std::uint32_t s = weapon_slot(weapon);
    // Class 4 is held as a plain number of rounds, so a reserve of zero would leave an entry with
    // nothing in it. This return also skips the box check.
    if (s == 4 && reserve == 0) return;
    std::uint32_t chosen = kBackpackSlots;
    // A slot in use with the same class comes first, and only then the first free one, so that one
    // class does not spread over two slots. The in-use test matters, as a freed slot still carries
    // its old class byte.
    for (std::uint32_t i = 0; i < kBackpackSlots && chosen == kBackpackSlots; ++i)
        if (slot_in_use(object, i) && backpack_field_u8(object, slot_class_at(i)) == s) chosen = i;
    for (std::uint32_t i = 0; i < kBackpackSlots && chosen == kBackpackSlots; ++i)
        if (!slot_in_use(object, i)) chosen = i;
    // With no slot of this class and none free, nothing is stored and the caller is not told; the
    // box check still runs.
    if (chosen != kBackpackSlots) {
        const std::int32_t count = backpack_field_i32(object, slot_count_at(chosen));
        const std::uint32_t entries = held_count(count, kBackpackEntries);
        // An index equal to entries means "not found", which the branch below relies on.
        std::uint32_t found = entries;
        for (std::uint32_t e = 0; e < entries && found == entries; ++e)
            if (backpack_field_i32(object, entry_weapon_at(chosen, e)) == weapon) found = e;
        bool room = true;
        if (found == entries) {
            // A slot of five entries has no sixth to append.
            room = count >= 0 && count < static_cast<std::int32_t>(kBackpackEntries);
            if (room) {
                // The old count is the index of the new entry, and it is raised only after the
                // fields are filled. A new weapon starts with one copy, whose rounds go to index
                // 0.
                const auto e = static_cast<std::uint32_t>(count);
                set_backpack_field_u32(object, entry_weapon_at(chosen, e),
                                       static_cast<std::uint32_t>(weapon));
                set_backpack_field_u32(object, entry_reserve_at(chosen, e, 0),
                                       static_cast<std::uint32_t>(reserve));
                set_backpack_field_u32(object, entry_loaded_at(chosen, e, 0),
                                       static_cast<std::uint32_t>(loaded));
                set_backpack_field_u32(object, entry_copies_at(chosen, e), 1);
                set_backpack_field_u8(object, slot_class_at(chosen), static_cast<std::uint8_t>(s));
                set_backpack_field_u32(object, slot_count_at(chosen),
                                       static_cast<std::uint32_t>(count + 1));
            }
        } else if (s == 4) {
            // Class 4 adds to the single pile of copy 0 instead of making another copy: 10 held
            // and 5 given become 15, with the copy count still 1. The loaded value given is not
            // used.
            const std::uint32_t at = entry_reserve_at(chosen, found, 0);
            set_backpack_field_u32(
                object, at, backpack_field_u32(object, at) + static_cast<std::uint32_t>(reserve));
        } else {
            const std::int32_t copies = backpack_field_i32(object, entry_copies_at(chosen, found));
            // Four copies fill an entry: the copy stays with the giver.
            room = copies >= 0 && copies < static_cast<std::int32_t>(kBackpackCopies);
            if (room) {
                // The old copy count is the index of the new pair: with two copies held, the
                // rounds go to index 2 and the count becomes 3.
                const auto j = static_cast<std::uint32_t>(copies);
                set_backpack_field_u32(object, entry_reserve_at(chosen, found, j),
                                       static_cast<std::uint32_t>(reserve));
                set_backpack_field_u32(object, entry_loaded_at(chosen, found, j),
                                       static_cast<std::uint32_t>(loaded));
                set_backpack_field_u32(object, entry_copies_at(chosen, found),
                                       static_cast<std::uint32_t>(copies + 1));
            }
        }
        // The flag is set only if the weapon found a place, and a flag of 0 leaves an earlier one
        // standing.
        if (room && flag != 0)
            set_backpack_field_u8(object, slot_flag_at(chosen), static_cast<std::uint8_t>(flag));
    }
    box_check();
}

// Fills the gap with the last entry instead of shifting the rest: removing A from A, B, C leaves
// C, B. Entry order is therefore not kept, and an index held by a caller may name another weapon
// afterwards.
void WeaponBackpackOps::remove_entry(std::uint32_t slot, std::uint32_t entry) {
    const std::int32_t count = backpack_field_i32(object, slot_count_at(slot));
    const std::uint32_t last = static_cast<std::uint32_t>(count - 1);
    const std::uint32_t from = backpack_entry_offset(slot, last);
    const std::uint32_t to = backpack_entry_offset(slot, entry);
    // Both ranges are checked before the count is lowered, so a refused removal changes nothing. A
    // count of zero does not get this far: last wraps to a huge index and the offset helper
    // refuses it.
    if (std::uint64_t{from} + bf::kEntrySize > kWeaponBackpackSize ||
        std::uint64_t{to} + bf::kEntrySize > kWeaponBackpackSize)
        backpack_field_outside();
    set_backpack_field_u32(object, slot_count_at(slot), last);
    // When the removed entry is the last one, source and target are the same bytes, which memmove
    // permits and memcpy does not.
    std::memmove(object.bytes.data() + to, object.bytes.data() + from, bf::kEntrySize);
}

// Adds up the rounds of one weapon and also reports its last copy alone. Copies of 30 reserve with
// 15 loaded and 20 with 10 give a sum of 75 and a last pair of 20 and 10. No value means no entry;
// an entry without copies gives the default totals.
std::optional<BackpackTotals> WeaponBackpackOps::totals(std::int32_t weapon) const {
    const std::uint32_t s = weapon_slot(weapon);
    std::optional<BackpackTotals> result;
    for (std::uint32_t i = 0; i < kBackpackSlots; ++i) {
        if (backpack_field_u8(object, slot_class_at(i)) != s) continue;
        const std::uint32_t entries =
            held_count(backpack_field_i32(object, slot_count_at(i)), kBackpackEntries);
        for (std::uint32_t e = 0; e < entries; ++e) {
            if (backpack_field_i32(object, entry_weapon_at(i, e)) != weapon) continue;
            const std::uint32_t copies =
                held_count(backpack_field_i32(object, entry_copies_at(i, e)), kBackpackCopies);
            BackpackTotals t;
            for (std::uint32_t j = 0; j < copies; ++j) {
                t.sum += backpack_field_i32(object, entry_reserve_at(i, e, j));
                // Class 4 has only a reserve pile, so its loaded field is left out of the sum.
                if (s != 4) t.sum += backpack_field_i32(object, entry_loaded_at(i, e, j));
            }
            if (copies > 0) {
                t.last_reserve = backpack_field_i32(object, entry_reserve_at(i, e, copies - 1));
                t.last_loaded = backpack_field_i32(object, entry_loaded_at(i, e, copies - 1));
            }
            // The scan goes on after a match, so if two slots hold the weapon the later one is
            // answered.
            result = t;
        }
    }
    return result;
}

std::int32_t WeaponBackpackOps::neighbour(std::int32_t weapon, bool backwards) const {
    const std::optional<std::pair<std::uint32_t, std::uint32_t>> at = find_entry(weapon);
    // A weapon that is not in the backpack is its own neighbour, so the caller needs no special
    // case.
    if (!at) return weapon;
    const auto [s, e] = *at;
    const std::uint32_t count =
        held_count(backpack_field_i32(object, slot_count_at(s)), kBackpackEntries);
    // Steps around the slot in a ring. With three entries, forwards from 2 gives 0 and backwards
    // from 0 gives 2; a single entry gives itself. The count is at least 1 here because the weapon
    // was found.
    const std::uint32_t next =
        backwards ? (e == 0 ? count - 1 : e - 1) : (e + 1 == count ? 0 : e + 1);
    return backpack_field_i32(object, entry_weapon_at(s, next));
}

std::uint8_t WeaponBackpackOps::slot_flag(std::int32_t weapon) const {
    const std::uint32_t s = slot_for(weapon_slot(weapon));
    return s == kBackpackSlots ? 0 : backpack_field_u8(object, slot_flag_at(s));
}

// With peek it only answers whether the weapon is there. Otherwise it drops the last copy by
// lowering the count, which is the copy that totals reports as last_reserve and last_loaded.
bool WeaponBackpackOps::has_or_remove_one(std::int32_t weapon, bool peek) {
    const std::optional<std::pair<std::uint32_t, std::uint32_t>> at = find_entry(weapon);
    if (!at) return false;
    if (peek) return true;
    const auto [s, e] = *at;
    const std::int32_t copies = backpack_field_i32(object, entry_copies_at(s, e));
    // The sole copy takes the whole entry with it, as an entry is not kept with a count of zero.
    if (copies == 1)
        remove_entry(s, e);
    else
        set_backpack_field_u32(object, entry_copies_at(s, e),
                               static_cast<std::uint32_t>(copies - 1));
    return true;
}

// Removes up to the given number of rounds and answers how many really went. Asking for more than
// is held empties what can be taken and returns the smaller number; an unknown weapon returns 0.
std::int32_t WeaponBackpackOps::take(std::int32_t weapon, std::int32_t amount) {
    const std::optional<std::pair<std::uint32_t, std::uint32_t>> at = find_entry(weapon);
    if (!at || amount == 0) return 0;
    const auto [s, e] = *at;
    const std::uint8_t kind = weapon_record_u8(database.record(weapon), weapon_field::kHoldClass);
    // For hold classes 1 and 7 the loaded rounds are not drawn on, and a copy whose reserve runs
    // out is itself used up.
    const bool by_copies = kind == 1 || kind == 7;
    std::int32_t remaining = amount;
    const auto take_from = [&](std::uint32_t offset) {
        const std::int32_t held = backpack_field_i32(object, offset);
        // The clamp keeps a negative stored count from adding to remaining.
        const std::int32_t taken = std::max(0, std::min(held, remaining));
        set_backpack_field_u32(object, offset, static_cast<std::uint32_t>(held - taken));
        remaining -= taken;
        return held - taken;
    };
    for (std::uint32_t j = 0; remaining > 0; ++j) {
        // Read again on each pass, because the branch for used-up copies lowers the count.
        const std::int32_t copies = backpack_field_i32(object, entry_copies_at(s, e));
        if (j >= held_count(copies, kBackpackCopies)) break;
        const std::int32_t left = take_from(entry_reserve_at(s, e, j));
        if (by_copies) {
            if (left == 0) {
                if (copies == 1) {
                    remove_entry(s, e);
                    // The loop must end here: after the removal this index may hold another
                    // weapon, whose rounds would be taken next.
                    break;
                }
                set_backpack_field_u32(object, entry_copies_at(s, e),
                                       static_cast<std::uint32_t>(copies - 1));
            }
        } else if (remaining > 0) {
            // Loaded rounds go after the same copy's reserve and before the next copy. Asking 50
            // from 30 with 15 loaded and 20 with 10 takes 30, 15 and then 5, leaving 15 and 10 in
            // the second copy.
            take_from(entry_loaded_at(s, e, j));
        }
    }
    return amount - remaining;
}

void WeaponBackpackOps::push_armour(std::int32_t armour, std::int32_t maximum) {
    if (armour == 0) return;
    const std::uint32_t count = backpack_field_u32(object, bf::kArmourCount);
    set_backpack_field_u32(object, bf::kArmourCount, count + 1);
    // There is one pair of value fields, so only the first armour's values are stored; a further
    // push raises the count alone.
    if (count == 0) {
        set_backpack_field_u32(object, bf::kArmour, static_cast<std::uint32_t>(armour));
        set_backpack_field_u32(object, bf::kArmourMax, static_cast<std::uint32_t>(maximum));
    }
    box_check();
}

BackpackArmour WeaponBackpackOps::pop_armour() {
    const std::uint32_t count = backpack_field_u32(object, bf::kArmourCount);
    // The values stay in their fields after the last pop, so the count decides whether there is
    // armour. The default result marks "none", and a real one carries true.
    if (count == 0) return {};
    set_backpack_field_u32(object, bf::kArmourCount, count - 1);
    return {backpack_field_i32(object, bf::kArmour), backpack_field_i32(object, bf::kArmourMax),
            true};
}

// Offers at most one weapon per backpack slot: its first entry or, for a flagged slot without
// entries, the weapon the taker carries in that class. The result may thus name a weapon the
// backpack does not hold, and callers must test for an entry.
std::vector<std::int32_t> WeaponBackpackOps::list(const WeaponInventory& taker) const {
    std::vector<std::int32_t> weapons;
    std::optional<std::int32_t> held_back;
    for (std::uint32_t s = 0; s < kBackpackSlots; ++s) {
        if (backpack_field_i32(object, slot_count_at(s)) > 0) {
            const std::int32_t w = backpack_field_i32(object, entry_weapon_at(s, 0));
            // Class 6 is set aside so that it comes last, wherever its slot is.
            if (weapon_slot(w) == 6)
                held_back = w;
            else
                weapons.push_back(w);
        } else if (backpack_field_u8(object, slot_flag_at(s)) != 0) {
            const std::uint8_t slot_class = backpack_field_u8(object, slot_class_at(s));
            // The class byte becomes an index into the taker's eight slots, so a larger one must
            // be refused before the read.
            if (slot_class > 7)
                backpack_fail("002553e0 reads an inventory slot outside the 8 slots");
            if (taker.slots[slot_class].weapon_id != -1)
                weapons.push_back(taker.slots[slot_class].weapon_id);
        }
    }
    // The class-6 weapon is left out only when something else is offered and the taker already
    // carries that very weapon. As the sole candidate it is listed even then.
    if (held_back && !(!weapons.empty() && taker.slots[6].weapon_id == *held_back))
        weapons.push_back(*held_back);
    return weapons;
}

bool WeaponBackpackOps::owner_allows(bool disguise) const {
    const std::optional<WeaponBackpackOwner> view = owner_view();
    // Without a matching, live owner the answer is no for either question.
    return view && owner_live(*view) &&
           (disguise ? view->has_disguise != 0 : view->pickupable != 0);
}

void WeaponBackpackOps::reset(bool keep, const WeaponInventory& taker) {
    for (std::uint32_t s = 0; s < kBackpackSlots; ++s) {
        if (keep) {
            const std::uint8_t slot_class = backpack_field_u8(object, slot_class_at(s));
            if (slot_class > 7)
                backpack_fail("00258330 reads a player inventory slot outside the 8 slots");
            // In the keeping reset, a slot survives when the taker has nothing in that class;
            // slots whose class the taker already fills are emptied.
            if (taker.slots[slot_class].weapon_id == -1) continue;
        }
        // Zeroing the count and flag is enough: entry bytes stay behind, but the loops stop at the
        // count, and add treats the slot as free.
        set_backpack_field_u32(object, slot_count_at(s), 0);
        set_backpack_field_u8(object, slot_flag_at(s), 0);
    }
    // A keeping reset leaves the box in place, since the backpack goes on existing; otherwise the
    // box number is forgotten so that box_check makes a new one.
    if (!keep) {
        set_backpack_field_u32(object, bf::kBox, 0);
        set_backpack_field_u32(object, bf::kEviction, 2);
    }
    set_backpack_field_u32(object, bf::kSlotCount, kBackpackSlots);
    set_backpack_field_u32(object, bf::kArmourCount, 0);
    set_backpack_field_u8(object, bf::kInUse, 0);
    set_backpack_field_u32(object, bf::kOwner, 0);
    set_backpack_field_u32(object, bf::kOwnerIdentity, 0xFFFFFFFF);
    set_backpack_field_u8(object, bf::kDropped, 0);
    set_backpack_field_u8(object, bf::kLocalOnly, 0);
    // A negative timer means it is not running, and message lets a touch through only in that
    // state.
    set_backpack_field_f32(object, bf::kTimer, -1.0f);
    set_backpack_field_u32(object, bf::kHolder, 0);
    set_backpack_field_u8(object, bf::kPlacement, 0);
}

void WeaponBackpackOps::refresh() {
    const bool dropped = backpack_field_u8(object, bf::kDropped) != 0;
    // The notice goes first because emptiness_check may give the box up, and without a box there
    // is nothing to notify.
    owner_notice();
    emptiness_check();
    set_backpack_field_u8(object, bf::kInUse, 0);
    // The dropped mark is cleared only after emptiness_check has seen it. Cleared earlier, the
    // flag still set on slot 0 would make an empty backpack count as full.
    if (dropped) {
        set_backpack_field_u8(object, slot_flag_at(0), 0);
        set_backpack_field_u8(object, bf::kDropped, 0);
    }
}

// Marks slot 0 with the weapon's class but adds no entry, so list then offers whatever the taker
// carries in that class if slot 0 has no entries.
void WeaponBackpackOps::mark_dropped(std::int32_t weapon) {
    set_backpack_field_u8(object, slot_flag_at(0), 1);
    set_backpack_field_u8(object, slot_class_at(0), static_cast<std::uint8_t>(weapon_slot(weapon)));
    box_check();
    set_backpack_field_u8(object, bf::kDropped, 1);
    set_backpack_field_u32(object, bf::kEviction, 0);
}

void WeaponBackpackOps::box_check() {
    // Does nothing once a box exists, so callers may run it after each change.
    if (backpack_field_u32(object, bf::kBox) != 0) return;
    if (host.allocate_object_id) {
        emit(0);
        emit(1);
        if (backpack_field_u32(object, bf::kBox) == 0) {
            const std::uint32_t box = host.allocate_object_id();
            emit(2, box);
            set_backpack_field_u32(object, bf::kBox, box);
            // Ties the new box to the backpack by its object number, after the box number has been
            // stored.
            emit(3, box, kBoxObjectIdAttribute, backpack_field_u32(object, bf::kObjectId));
        }
    } else if (host.boxes_unsimulated) {
        // No box number is stored in this mode, so each later call records event 4 again and
        // owner_notice stays silent.
        emit(4);
    } else {
        backpack_fail(
            "the hotbox 00170e20 is not hosted (its bounds 00253fb0 are the gearpack model's +3e0 "
            "box, computed by WX0 micro code at model load 0038d720)");
    }
}

void WeaponBackpackOps::owner_notice() {
    const std::uint32_t box = backpack_field_u32(object, bf::kBox);
    if (box == 0) return;
    std::uint32_t mode = 0;
    // A crate is mode 5 whatever its owner. Otherwise an owner with something to give makes 20,
    // and an absent owner or one with nothing leaves 0.
    if (backpack_field_u8(object, bf::kCrate) != 0) {
        mode = 5;
    } else if (const std::optional<WeaponBackpackOwner> view = owner_view()) {
        // Being pickable or having a disguise counts only for a live owner, while has_items counts
        // in either case.
        if ((owner_live(*view) && (view->pickupable != 0 || view->has_disguise != 0)) ||
            view->has_items != 0)
            mode = 20;
    }
    emit(3, box, kBoxPickupModeAttribute, mode);
}

// Clears out spent class-4 entries, then leaves at the first sign of remaining contents. Only a
// backpack with no armour, no owner offer, no counted flag and no copies reaches the events at the
// end.
void WeaponBackpackOps::emptiness_check() {
    for (std::uint32_t s = 0; s < kBackpackSlots; ++s) {
        if (backpack_field_u8(object, slot_class_at(s)) != 4) continue;
        std::uint32_t e = 0;
        // The count is read again each time because remove_entry lowers it. After a removal e
        // stays put, since the former last entry now sits there and has not been tested.
        while (e < held_count(backpack_field_i32(object, slot_count_at(s)), kBackpackEntries)) {
            const std::int32_t copies = backpack_field_i32(object, entry_copies_at(s, e));
            // An entry is spent when it has no copies or its last copy has no reserve. A count
            // above four is not judged, as its index would read beyond the reserve array.
            const bool spent =
                copies <= 0 ||
                (copies <= static_cast<std::int32_t>(kBackpackCopies) &&
                 backpack_field_i32(
                     object, entry_reserve_at(s, e, static_cast<std::uint32_t>(copies - 1))) == 0);
            if (spent)
                remove_entry(s, e);
            else
                ++e;
        }
    }
    if (backpack_field_u32(object, bf::kArmourCount) != 0) return;
    if (const std::optional<WeaponBackpackOwner> view = owner_view())
        if (view->pickupable != 0 || view->has_disguise != 0 || view->has_items != 0) return;
    const bool dropped = backpack_field_u8(object, bf::kDropped) != 0;
    for (std::uint32_t s = 0; s < kBackpackSlots; ++s) {
        // A flagged slot normally keeps the backpack alive, but the flag of a dropped backpack
        // stands for no stored weapon and is ignored.
        if (backpack_field_u8(object, slot_flag_at(s)) != 0 && !dropped) return;
        const std::uint32_t entries =
            held_count(backpack_field_i32(object, slot_count_at(s)), kBackpackEntries);
        for (std::uint32_t e = 0; e < entries; ++e)
            if (backpack_field_u32(object, entry_copies_at(s, e)) != 0) return;
    }
    // An emptied crate gives up its box and forgets the number, so a second check finds none and
    // records nothing. Other backpacks record event 8 on each empty check.
    if (backpack_field_u8(object, bf::kCrate) != 0) {
        const std::uint32_t box = backpack_field_u32(object, bf::kBox);
        if (box == 0) return;
        emit(5, box);
        emit(6, box);
        emit(7, box);
        set_backpack_field_u32(object, bf::kBox, 0);
    } else {
        emit(8);
    }
}

// ---- Taking ----

void WeaponBackpackOps::emit_at(std::uint32_t kind, std::uint32_t a,
                                const std::array<float, 4>& p) {
    events.push_back({kind, a, 0, 0, p});
}

void WeaponBackpackOps::take_all(BackpackTaker& taker) {
    // Without the take-all mark nothing is handed over, but the state is still brought up to date.
    if (backpack_field_u8(object, bf::kTakeAll) == 0) {
        refresh();
        return;
    }
    if (taker.inventory == nullptr) backpack_fail("00254da0 without the actor's inventory +3524");
    WeaponInventoryOps& inventory = *taker.inventory;
    // The candidates are fixed before anything moves, because each removal can change what a
    // slot's first entry is.
    const std::vector<std::int32_t> candidates = list(inventory.inventory);
    if (!host.eye_point) backpack_fail("00254da0: the actor virtual +c0 (position) is not hosted");
    const std::array<float, 4> at = host.eye_point();
    emit_at(9, 0, at);
    bool sounded = false;
    for (const std::int32_t w : candidates) {
        // list can name a weapon the taker carries that has no entry here, so presence is tested
        // again. The peek removes nothing.
        if (!has_or_remove_one(w, true)) continue;
        const std::uint32_t t = weapon_slot(w);
        if (t > 7) backpack_fail("00254da0 reads an inventory slot outside the 8 slots");
        const std::int32_t held = inventory.inventory.slots[t].weapon_id;
        bool unlocked = false;
        // A second copy of the weapon in slot 0 may go to an empty slot 1, if the host says this
        // is unlocked.
        if (t == 0 && inventory.inventory.slots[1].weapon_id == -1 && held == w) {
            emit(10);
            if (!host.agent_unlock_1)
                backpack_fail("00254da0: the unlock query 00332f90 is not hosted");
            unlocked = host.agent_unlock_1();
        }
        // Must be read before the copy is removed below, since removal drops the very copy whose
        // rounds are handed over.
        const std::optional<BackpackTotals> sums = totals(w);
        if (!sums) backpack_fail("00255500 found no entry after 002558a0 did");
        emit(11, static_cast<std::uint32_t>(database.record_index(w)));
        // The place is taken, so the weapon stays in the backpack; its rounds can still be moved
        // by take_rounds further down. Event 11 has been recorded by then even so.
        if (held != -1 && !unlocked) continue;
        const std::uint32_t slot = unlocked ? 1 : t;
        // The weapon must be in its slot before its rounds are set there, and the backpack's copy
        // goes only after both. An error from the inventory thus leaves that copy in the backpack.
        WeaponInventory::add_weapon(inventory, w, false, true);
        WeaponInventory::set_loaded_ammo(inventory, slot, sums->last_loaded);
        WeaponInventory::add_reserve_ammo(inventory, slot, sums->last_reserve, false);
        has_or_remove_one(w, false);
        emit(12, kPickupWeaponLabel);
        emit(13, kPickupLineFormat);
        emit(14);
        WeaponInventory::split_dual_ammo(inventory);
        // One sound per call: weapons come first, then rounds, then armour, and later pickups stay
        // silent once sounded is set.
        if (!sounded) emit_at(15, kPickupWeaponSound, at);
        sounded = true;
    }
    if (take_rounds(inventory)) {
        WeaponInventory::split_dual_ammo(inventory);
        if (!sounded) emit_at(15, kPickupRoundsSound, at);
        sounded = true;
    }
    // The armour field keeps its old value after a pop, so it is trusted only while the count is
    // not zero.
    const std::int32_t stored = backpack_field_u32(object, bf::kArmourCount) != 0
                                    ? backpack_field_i32(object, bf::kArmour)
                                    : 0;
    // Armour changes hands only when the stored one is strictly better. With one stored at 100 and
    // the taker at 40, the pop yields 100, 40 goes into the freed fields and the taker leaves with
    // 100. Equal values are left alone.
    if (taker.armour < stored) {
        const BackpackArmour pair = pop_armour();
        if (taker.armour != 0) push_armour(taker.armour, taker.armour_max);
        taker.armour = pair.armour;
        taker.armour_max = pair.maximum;
        if (!sounded) emit_at(15, kPickupArmourSound, at);
        emit(12, kPickupArmourLabel);
        emit(14);
    }
    // refresh would clear the dropped mark and the flag on slot 0, so a dropped backpack is left
    // as it is.
    if (backpack_field_u8(object, bf::kDropped) == 0) refresh();
}

bool WeaponBackpackOps::take_rounds(WeaponInventoryOps& taker) {
    if (backpack_field_u8(object, bf::kTakeAll) == 0) return false;
    const WeaponInventory& inventory = taker.inventory;
    bool moved = false;
    // The amount last offered, carried from one listed weapon to the next for those that have no
    // entry of their own.
    std::optional<std::int32_t> offered;
    for (const std::int32_t w : list(inventory)) {
        std::int32_t amount = 0;
        if (const std::optional<BackpackTotals> sums = totals(w)) {
            amount = sums->sum;
        } else {
            const std::uint32_t slot0 = backpack_slot_offset(0);
            // True when the listed weapon is just the taker's own active weapon, named by the flag
            // on slot 0 of a dropped backpack with no entries at all. There are no rounds to move,
            // so it is passed over.
            const bool own_drop = backpack_field_u8(object, bf::kDropped) != 0 &&
                                  backpack_field_u8(object, slot0 + bf::kSlotFlag) != 0 &&
                                  backpack_field_u8(object, slot0) == weapon_slot(w) &&
                                  weapon_slot(w) == inventory.active_slot &&
                                  backpack_field_u32(object, slot_count_at(0)) == 0 &&
                                  backpack_field_u32(object, slot_count_at(1)) == 0 &&
                                  backpack_field_u32(object, slot_count_at(2)) == 0 &&
                                  inventory.active_slot < 8 &&
                                  inventory.slots[inventory.active_slot].weapon_id == w;
            if (own_drop) continue;
            // With no earlier weapon in the list there is no amount to carry over, and the call is
            // refused.
            if (!offered)
                backpack_fail(
                    "00255290 reads an uninitialised total (no backpack entry for a listed item)");
            amount = *offered;
        }
        offered = amount;
        // The inventory decides how much of the offer it accepts, and only that much is then taken
        // out: offered 75 and accepting 20, the backpack gives up 20.
        const std::int32_t took = WeaponInventory::add_ammo_for_weapon(taker, w, amount);
        if (took <= 0) continue;
        emit(11, static_cast<std::uint32_t>(database.record_index(w)));
        take(w, took);
        emit(12, kPickupAmmoLabel);
        emit(13, kPickupLineFormat);
        emit(14);
        moved = true;
    }
    return moved;
}

void WeaponBackpackOps::touch_steps(BackpackTrigger& trigger, BackpackTaker& taker) {
    // A menu already open, shown by a non-zero menu_id, is not opened twice. Decided before
    // take_all so the refusal below can precede it.
    const bool opens_menu = trigger.open_menu != 0 && trigger.menu_id == 0;
    // Refused before anything moves: a touch whose menu cannot open takes
    // nothing and leaves the backpack free for the next taker (a peer's
    // hand-over that fails here is dropped and the level plays on).
    if (opens_menu && !host.open_pickup_menu)
        backpack_fail(
            "001762c0 creates the Triangle confirm menu 00253070 (HUD *004ffc2c screen +54) and "
            "no menu host is set");
    if (trigger.take_all != 0) {
        // The request is cleared before it is carried out, so an error in take_all does not make
        // the next touch repeat it.
        trigger.take_all = 0;
        take_all(taker);
    }
    if (opens_menu) {
        const std::uint8_t in_use = backpack_field_u8(object, bf::kInUse);
        // Set after take_all, whose refresh clears this mark, and before the host call, so the
        // backpack is already held while the menu opens.
        set_backpack_field_u8(object, bf::kInUse, 1);
        try {
            // The host gets 1 for a mode of zero or less and 0 for a positive mode.
            trigger.menu_id = host.open_pickup_menu(trigger.menu_mode <= 0 ? 1 : 0);
        } catch (...) {
            // No menu is open on it: the backpack must not stay held.
            set_backpack_field_u8(object, bf::kInUse, in_use);
            throw;
        }
    }
}

bool WeaponBackpackOps::message(bool touch, BackpackTrigger& trigger, BackpackTaker& taker) {
    if (!touch)
        backpack_fail(
            "00254600: a message other than *004f5440 goes to the default receiver 003cea10 (not "
            "hosted)");
    // An inactive trigger still counts as a handled message, so the answer is true although
    // nothing happens.
    if (trigger.enabled == 0 || trigger.present == 0 || trigger.valid == 0) return true;
    // Only the present holder, or a purely local backpack, may be used at once, and then only
    // while the timer is negative. Another client's touch in a networked game just records event
    // 16 with both parties; without a network it has no effect.
    if (backpack_field_u8(object, bf::kLocalOnly) != 0 ||
        backpack_field_u32(object, bf::kHolder) == trigger.client) {
        if (backpack_field_f32(object, bf::kTimer) < 0.0f) touch_steps(trigger, taker);
    } else if (host.networked) {
        emit(16, backpack_field_u32(object, bf::kObjectId), trigger.client,
             backpack_field_u32(object, bf::kHolder));
    }
    return true;
}

void WeaponBackpackOps::trigger(BackpackTrigger& trigger, BackpackTaker& taker) {
    // Skips the checks that message makes for the trigger, holder and timer; a caller must have
    // settled those already.
    touch_steps(trigger, taker);
}

// ---- The contents stream ----

std::vector<std::uint8_t> write_backpack_contents(WeaponBackpackOps& ops) {
    // Packs a seven-byte head, then three bytes per slot, two per entry and three per copy. Three
    // slots with a single one-copy entry among them take 7 + 9 + 2 + 3 = 21 bytes.
    const WeaponBackpack& o = ops.object;
    std::vector<std::uint8_t> out;
    const auto put8 = [&](std::uint32_t v) { out.push_back(static_cast<std::uint8_t>(v)); };
    const auto put16 = [&](std::uint32_t v) {
        // Low byte first, whatever the machine's order: 300 is written as 44, 1.
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    const std::int32_t slots = backpack_field_i32(o, bf::kSlotCount);
    if (slots > 3) backpack_fail("002539b0 packs more than the three slots");
    put8(backpack_field_u32(o, bf::kSlotCount));
    put8(backpack_field_u32(o, bf::kArmourCount));
    put16(backpack_field_u32(o, bf::kArmour));
    put16(backpack_field_u32(o, bf::kArmourMax));
    put8(backpack_field_u8(o, bf::kDropped));
    for (std::int32_t s = 0; s < slots; ++s) {
        const auto slot = static_cast<std::uint32_t>(s);
        const std::int32_t entries = backpack_field_i32(o, slot_count_at(slot));
        if (entries > 5) backpack_fail("002539b0 packs more than a slot's five entries");
        put8(backpack_field_u8(o, slot_class_at(slot)));
        // A negative count is kept as its low byte: -1 goes out as 255, writes no entries, and the
        // reader's signed byte turns it back into -1.
        put8(static_cast<std::uint32_t>(entries));
        put8(backpack_field_u8(o, slot_flag_at(slot)));
        for (std::int32_t e = 0; e < entries; ++e) {
            const auto entry = static_cast<std::uint32_t>(e);
            const std::int32_t copies = backpack_field_i32(o, entry_copies_at(slot, entry));
            if (copies > 4) backpack_fail("002539b0 packs more than an entry's four pairs");
            // The stream has one byte for the weapon and for the loaded count and two for the
            // reserve; only those low bits are written.
            put8(backpack_field_u32(o, entry_weapon_at(slot, entry)));
            put8(static_cast<std::uint32_t>(copies));
            for (std::int32_t j = 0; j < copies; ++j) {
                put16(backpack_field_u32(
                    o, entry_reserve_at(slot, entry, static_cast<std::uint32_t>(j))));
                put8(backpack_field_u32(
                    o, entry_loaded_at(slot, entry, static_cast<std::uint32_t>(j))));
            }
        }
    }
    return out;
}

namespace {

// One pass over the stream: with `store` null it only checks, else it
// writes what it reads into the object. Answers the bytes consumed.
std::size_t backpack_contents_pass(WeaponBackpack* store, const std::uint8_t* bytes,
                                   std::size_t length) {
    // Counts are signed bytes, so 255 reads as -1 and its loop does not run.
    const auto s8 = [&](std::size_t at) {
        return static_cast<std::int32_t>(static_cast<std::int8_t>(bytes[at]));
    };
    const auto s16 = [&](std::size_t at) {
        // The detour through 16 bits restores the sign: bytes 255, 255 give -1, not 65535. Both
        // bytes must already be known to lie inside the stream.
        return static_cast<std::int32_t>(static_cast<std::int16_t>(
            static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8))));
    };
    if (length == 0 || bytes == nullptr) backpack_fail(kStreamEnds);
    // The slot count is judged before the head's length, so a one-byte stream holding 4 is refused
    // for its slots and not for being short.
    const std::int32_t slots = s8(0);
    if (slots > 3) backpack_fail("002536d0: a backpack stream with more than three slots");
    if (length < 7) backpack_fail(kStreamEnds);
    if (store != nullptr) {
        WeaponBackpack& o = *store;
        set_backpack_field_u32(o, bf::kSlotCount, static_cast<std::uint32_t>(slots));
        set_backpack_field_u32(o, bf::kArmourCount, static_cast<std::uint32_t>(s8(1)));
        set_backpack_field_u32(o, bf::kArmour, static_cast<std::uint32_t>(s16(2)));
        set_backpack_field_u32(o, bf::kArmourMax, static_cast<std::uint32_t>(s16(4)));
        set_backpack_field_u8(o, bf::kDropped, bytes[6] != 0 ? 1 : 0);
    }
    std::size_t at = 7;
    for (std::int32_t s = 0; s < slots; ++s) {
        const auto slot = static_cast<std::uint32_t>(s);
        // The subtraction cannot wrap, because at moves forward only over bytes already checked
        // and never passes length. The same holds for the entry and copy checks below.
        if (length - at < 3) backpack_fail(kStreamEnds);
        const std::int32_t entries = s8(at + 1);
        if (entries > 5)
            backpack_fail("002536d0: a backpack stream slot with more than five entries");
        // The class names one of the taker's eight inventory slots, which
        // the listing and the keeping reset index; a peer's larger class is
        // refused here rather than when a player opens the backpack.
        if (bytes[at] > 7)
            backpack_fail("002536d0: a backpack stream slot of inventory class " +
                          std::to_string(bytes[at]) + " (the classes are 0 to 7)");
        if (store != nullptr) {
            set_backpack_field_u8(*store, slot_class_at(slot), bytes[at]);
            set_backpack_field_u32(*store, slot_count_at(slot),
                                   static_cast<std::uint32_t>(entries));
            // Any non-zero flag byte becomes 1, so the object holds only 0 or 1 here after a read.
            set_backpack_field_u8(*store, slot_flag_at(slot), bytes[at + 2] != 0 ? 1 : 0);
        }
        at += 3;
        for (std::int32_t e = 0; e < entries; ++e) {
            const auto entry = static_cast<std::uint32_t>(e);
            backpack_entry_offset(slot, entry);
            if (length - at < 2) backpack_fail(kStreamEnds);
            const std::int32_t copies = s8(at + 1);
            if (copies > 4)
                backpack_fail("002536d0: a backpack stream entry with more than four pairs");
            if (store != nullptr) {
                // The weapon is read unsigned, unlike the counts beside it: the byte for 129 must
                // not become -127.
                set_backpack_field_u32(*store, entry_weapon_at(slot, entry), bytes[at]);
                set_backpack_field_u32(*store, entry_copies_at(slot, entry),
                                       static_cast<std::uint32_t>(copies));
            }
            at += 2;
            for (std::int32_t j = 0; j < copies; ++j) {
                if (length - at < 3) backpack_fail(kStreamEnds);
                if (store != nullptr) {
                    const auto copy = static_cast<std::uint32_t>(j);
                    set_backpack_field_u32(*store, entry_reserve_at(slot, entry, copy),
                                           static_cast<std::uint32_t>(s16(at)));
                    set_backpack_field_u32(*store, entry_loaded_at(slot, entry, copy),
                                           bytes[at + 2]);
                }
                at += 3;
            }
        }
    }
    // Bytes after the contents are not an error; the caller learns from this number where they
    // begin.
    return at;
}

}  // namespace

std::size_t check_backpack_contents(const std::uint8_t* bytes, std::size_t length) {
    // Lets a caller test a stream and learn its length without having a backpack to store it in.
    return backpack_contents_pass(nullptr, bytes, length);
}

std::size_t read_backpack_contents(WeaponBackpackOps& ops, const std::uint8_t* bytes,
                                   std::size_t length) {
    // The checking pass comes first, so that a stream which goes wrong halfway is thrown out
    // before any field is overwritten.
    backpack_contents_pass(nullptr, bytes, length);
    const std::size_t at = backpack_contents_pass(&ops.object, bytes, length);
    // The box must exist before the notice, which does nothing without one.
    ops.box_check();
    ops.owner_notice();
    return at;
}

}  // namespace tovik
