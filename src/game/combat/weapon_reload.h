#pragma once
// Reloading: whether an actor may start a reload now, which starts the
// one-shot "DATA_ID_RifleChangeMagazine_Right" and lets the host perform the
// reload; and the reload itself, which refills the held weapon's clip from
// its own reserve and, when that is short, from other slots sharing the
// ammunition, writing notes of what it did.
//
// Error texts (std::runtime_error):
//   "Actor reload: 00143560 is not hosted", "Actor reload: 00143510 is not hosted",
//   "Actor reload: 001cae20 is not hosted", "Actor reload: 0013fb90 is not hosted",
//   "Weapon reload: held slot out of range"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "secondary_states.h"
#include "weapon_inventory.h"

namespace tovik {

inline constexpr std::string_view kReloadClip = "DATA_ID_RifleChangeMagazine_Right";

struct ReloadNote {
    std::uint8_t kind = 0;       // 0 taken from another slot, 1 the held weapon reloaded
    std::int32_t weapon_id = 0;  // kind 0: the giving slot's weapon
    std::uint8_t slot = 0;       // kind 0: the giving slot
    std::string name;            // kind 1: the weapon's name
    friend bool operator==(const ReloadNote&, const ReloadNote&) = default;
};

struct ActorReloadState {
    std::uint32_t action_state = 0;
    std::uint32_t action_flags = 0;
    std::uint8_t may_animate = 0;  // upper-body one-shots may play now
    std::uint64_t actor = 0;       // handed on in the one-shot
};

struct ActorReloadHost {
    std::function<bool()> can_reload;
    std::function<std::uint8_t()> hold_class;  // the held record's byte 72, 0 with nothing held
    std::function<bool(const SecondaryClipName& clip, std::uint8_t channel,
                       const SecondaryOneShot& shot)>
        play_one_shot;
    std::function<void()> perform_reload;
};

// Byte 0: the actor's state refused; byte 1: the inventory allows a reload;
// byte 2: the clip was tried; byte 3: it started and the reload was done.
std::uint32_t start_actor_reload(const ActorReloadState& state, const ActorReloadHost& host);

void reload_held_weapon(WeaponInventory& inventory, const WeaponDatabase& database,
                        bool transfer_notes, std::vector<ReloadNote>& notes);

// Takes up to `needed` rounds of `ammo_type` from the reserves of slots 0..5
// other than the held one; returns the rounds taken.
std::int32_t take_ammo_from_other_slots(WeaponInventory& inventory, const WeaponDatabase& database,
                                        std::int32_t needed, std::uint32_t ammo_type,
                                        bool transfer_notes, std::vector<ReloadNote>& notes);

}  // namespace tovik
