#pragma once
// Three small weapon rules several combat routines share, with the console's
// single-precision arithmetic: the damage of a weapon at a distance, the hit
// roll of a discharge against its designated target and an actor's stance
// code.
//
// Error texts (std::runtime_error):
//   "Weapon band damage outside the integer range"
//   "Weapon hit roll: no game RNG"

#include <cstdint>
#include <functional>

#include "weapon_database.h"

namespace tovik {

// One actor's aim at its designated target, kept by the combat world and
// advanced by `update_weapon_aim`.
struct ActorCombatState {
    float aim = 0;       // 0..1, how far the aim has settled
    float accuracy = 0;  // 0..1
    std::uint64_t target = 0;
    std::int32_t target_id = 0;
    float aim_modifier = 0;  // set by the owner
    std::int32_t aim_key = 0;
    std::int32_t time_ms = 0;  // time of the last update
};

// The damage at distance `distance`. The far band starts again from the near
// damage (not the middle one), as the console computes it.
std::int32_t weapon_band_damage(const WeaponRecord& record, float distance);

// Whether a discharge hits its designated target. A non-player whose aim has
// not reached `threshold` misses without drawing a number.
bool weapon_hit_roll(const ActorCombatState& state, std::uint8_t player,
                     const std::function<std::uint32_t()>& random, float threshold);

// 2 rolling, 1 on bits 0xC2, 4 kneeling (bit 0 with bits 0x18), else 0.
std::uint8_t target_stance(std::int32_t bits);

}  // namespace tovik
