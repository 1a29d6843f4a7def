/*
 * Decides whether a reload may start, and moves the rounds when one is carried out.
 * start_actor_reload works through host callbacks and changes no ammunition itself;
 * reload_held_weapon does the arithmetic on the inventory and calls take_ammo_from_other_slots
 * when the held slot's reserve falls short. The inventory is changed in place, and notes about
 * giving slots are appended before the note about the held weapon.
 */
#include "weapon_reload.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace tovik {

namespace {

constexpr std::uint32_t kRefusingStates = 0x8C100000;  // states 20, 26, 27 and 31
constexpr std::uint32_t kRefusingFlags = 0x101B0;
constexpr std::uint8_t kAcceptedClasses[] = {1, 3, 2, 4, 5, 6};
constexpr std::uint8_t kReloadChannel = 1;
constexpr std::uint64_t kTransferSlots = 6;

// Callbacks are checked only where they are about to be used, so a host needs just those on the
// path taken.
template <class Callback>
const Callback& weapon_reload_hosted(const Callback& callback, const char* routine) {
    if (!callback)
        throw std::runtime_error(std::string("Actor reload: ") + routine + " is not hosted");
    return callback;
}

// Goes through unsigned because signed overflow is undefined in C++; the result wraps at 32 bits.
std::int32_t wrap_add(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t wrap_sub(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

}  // namespace

std::uint32_t start_actor_reload(const ActorReloadState& state, const ActorReloadHost& host) {
    // The bound on action_state keeps the shift below 32, where it is defined; higher states are
    // judged by their flags alone.
    if ((state.action_state <= 31 && ((kRefusingStates >> state.action_state) & 1u) != 0) ||
        (state.action_flags & kRefusingFlags) != 0)
        return 0x1;
    if (!weapon_reload_hosted(host.can_reload, "00143560")()) return 0;
    const auto& hold_class = weapon_reload_hosted(host.hold_class, "00143510");
    bool accepted = false;
    for (const std::uint8_t value : kAcceptedClasses) {
        // The host is asked again for each comparison until one matches, so one reload attempt may
        // call it up to six times.
        if (hold_class() == value) {
            accepted = true;
            break;
        }
    }
    if (!state.may_animate || !accepted) return 0x100;

    const auto& play = weapon_reload_hosted(host.play_one_shot, "001cae20");
    SecondaryClipName clip{};
    // clip starts zero-filled and its last byte is held back, so the name stays terminated even if
    // it is cut.
    std::memcpy(clip.data(), kReloadClip.data(), std::min(kReloadClip.size(), clip.size() - 1));
    SecondaryOneShot shot;
    shot.code = 1;
    shot.owner = state.actor;
    if (!play(clip, kReloadChannel, shot)) return 0x10100;
    weapon_reload_hosted(host.perform_reload, "0013fb90")();
    return 0x1010100;
}

void reload_held_weapon(WeaponInventory& inventory, const WeaponDatabase& database,
                        bool transfer_notes, std::vector<ReloadNote>& notes) {
    const std::uint8_t held = inventory.active_slot;
    // Empty hands leave without a note. Past these checks a reloaded note is written even when no
    // round moved.
    if (held == kNoSlot) return;
    if (held >= 8) throw std::runtime_error("Weapon reload: held slot out of range");
    WeaponSlot& slot = inventory.slots[held];
    if (slot.weapon_id == -1) return;
    const WeaponRecord& record = database.record(slot.weapon_id);
    // With clip 30, loaded 5 and reserve 10, need is 25 and the other slots are asked for 15; if
    // they have them, the clip ends at 30 and the reserve at 0. An overfull clip makes need
    // negative: 32 loaded drops to 30 and, without unlimited ammo, 2 rounds return to the reserve.
    std::int32_t need = wrap_sub(weapon_record_i32(record, weapon_field::kClip), slot.loaded);
    std::int32_t extra = 0;
    if (slot.reserve < need) {
        extra = take_ammo_from_other_slots(inventory, database, wrap_sub(need, slot.reserve),
                                           weapon_record_u32(record, weapon_field::kAmmoType),
                                           transfer_notes, notes);
        need = slot.reserve;
    }
    slot.loaded = wrap_add(slot.loaded, wrap_add(extra, need));
    if (!inventory.unlimited_ammo) slot.reserve = wrap_sub(slot.reserve, need);
    // A filled slot 1 takes over slot 0's counts after the reload, so this must follow both
    // updates above.
    if (held == 0 && inventory.slots[1].weapon_id != -1) {
        inventory.slots[1].loaded = slot.loaded;
        inventory.slots[1].reserve = slot.reserve;
    }
    ReloadNote reloaded;
    reloaded.kind = 1;
    reloaded.weapon_id = slot.weapon_id;
    reloaded.name = weapon_record_string(record, weapon_field::kName, 16);
    notes.push_back(std::move(reloaded));
}

std::int32_t take_ammo_from_other_slots(WeaponInventory& inventory, const WeaponDatabase& database,
                                        std::int32_t needed, std::uint32_t ammo_type,
                                        bool transfer_notes, std::vector<ReloadNote>& notes) {
    std::int32_t total = 0;
    for (std::uint64_t s = 0; s < kTransferSlots; ++s) {
        WeaponSlot& slot = inventory.slots[s];
        if (s == inventory.active_slot || slot.weapon_id == -1) continue;
        const WeaponRecord& record = database.record(slot.weapon_id);
        if (weapon_record_u32(record, weapon_field::kAmmoType) != ammo_type ||
            weapon_record_u8(record, weapon_field::kHoldClass) != 0 || slot.reserve <= 0)
            continue;
        if (transfer_notes) {
            ReloadNote given;
            given.kind = 0;
            given.weapon_id = slot.weapon_id;
            given.slot = static_cast<std::uint8_t>(s);
            notes.push_back(std::move(given));
        }
        // Asked for 15 with reserves of 10 and 20 in slot order, the first slot is emptied and the
        // second gives 5, keeping 15; the result is 15.
        if (needed < slot.reserve) {
            slot.reserve = wrap_sub(slot.reserve, needed);
            return wrap_add(total, needed);
        }
        total = wrap_add(total, slot.reserve);
        needed = wrap_sub(needed, slot.reserve);
        slot.reserve = 0;
    }
    return total;
}

}  // namespace tovik
