#pragma once
// What keeps a held weapon alive between trigger pulls, once a frame and
// actor: the follow-up rounds of a running burst, the per-hand timers, the
// muzzle smoke after a shot, the stop of a looping fire sound once the hand
// has rested, the inventory level the actor announces, the step of a held
// item and the weapon torch. Reports go out as `WeaponEvent`s (kinds 15
// muzzle smoke, 16 fire sound stop, 17 inventory level, and the discharge's
// own for burst follow-ups).
//
// Error texts (std::runtime_error):
//   "Weapon update: no weak-handle check for the burst target"
//   "Weapon update: no shot frame for the muzzle smoke"
//   "Weapon update: the inventory object's states 1-3 (00264e10 / 00263890 / 00262e00) are not
//    hosted"
//   "Weapon update: the torch branch (00144330: the light 00373e70 and the flicker object) is
//    not hosted"
//   "Weapon update: hand outside 0/1"
// and the texts of the discharge and the torch.

#include <cstdint>
#include <vector>

#include "combat_hosts.h"
#include "weapon_discharge.h"

namespace tovik {

void update_weapon(WeaponInventory& inventory, const WeaponDatabase& database, float dt,
                   const WeaponUpdateInput& input, const WeaponDischargeHost& host,
                   WeaponEventList events);

// Ends the hand's looping fire sound (kind 16) when it is playing.
void stop_fire_sound(WeaponInventory& inventory, const WeaponDatabase& database, std::uint8_t hand,
                     WeaponEventList events);

}  // namespace tovik
