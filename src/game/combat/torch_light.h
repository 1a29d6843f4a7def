#pragma once
// The weapon torch: while an actor that is not dead holds a hold-class-10
// weapon, a warm point light follows its hand and flickers, and a flicker
// effect with an emitter burns there. The step keeps its state in the
// inventory's torch fields, borrows one record of the level's point-light
// pool (point_light_slots.h) and drives the flicker through the actor's
// `TorchLightHost`. Every float step is guarded: a value that is not finite
// fails, a subnormal one becomes zero of the same sign.
//
// Error texts (std::runtime_error), each beginning "Torch light: ":
//   "the light manager 00535d20 (00373e70 / 00373d70) is not hosted",
//   "light index outside the point pool", "value not finite", "division by zero",
//   "light position not finite",
//   "denormal position difference (WX zero flag not established)",
//   "-0 position difference (WX sign flag not established)",
// and for a missing host member its console name followed by " is not hosted":
//   "*00236f20", "the flicker object (0036b180 / 003cf0e0)", "0040c9d0", "00385330",
//   "00127dd0", "the actor's +2d / +2c / +2e", "00394270's emitter (003a2dd0)",
//   "003941a0's emitter release (003a2ba0)", "003a2680", "vcall +9c (003cdd80)",
//   "0040c9a0", "003cb230"; and "a null flicker object (00144530 calls its vcall +90)".

#include <cstdint>
#include <functional>
#include <string_view>

#include "level_lights.h"
#include "weapon_discharge.h"
#include "weapon_inventory.h"

namespace tovik {

inline constexpr std::int32_t kTorchHoldClass = 10;
inline constexpr std::int32_t kTorchFlickerEffect = 7;

// What the torch step asks of one actor. The actor world builds one per
// actor; its callbacks queue the flicker commands for the play session.
struct TorchLightHost {
    LevelLights* light_manager = nullptr;  // the level's lights; null: not hosted
    std::function<std::int32_t(std::int32_t number)> effect_id;
    std::function<std::uint32_t()> random;
    std::function<CombatPoint()> hand_position;
    std::function<bool()> actor_enabled;
    std::function<std::uint32_t(std::int32_t effect)> flicker_create;
    std::function<void(std::uint32_t handle)> flicker_start;
    std::function<void(std::uint32_t handle, std::int32_t effect)> emitter_attach;
    std::function<void(std::uint32_t handle)> emitter_release;
    std::function<void(std::uint32_t handle, float value)> flicker_intensity;
    std::function<void(std::uint32_t handle, const CombatPoint& position)> flicker_position;
    std::function<void(std::uint32_t handle)> flicker_stop;
    std::function<void(std::uint32_t handle, float delay)> flicker_release;
};

// True for hold class 10 (its low byte) held by an actor that is not dead.
bool torch_wanted(std::int32_t hold_class, std::uint8_t life_state);

// One step on or off; true when the point-light pool changed (a record
// claimed, released or moved).
bool update_torch_light(WeaponInventory& inventory, bool on, float dt, const TorchLightHost& host);

// The guard: not finite fails with "value not finite"; subnormal becomes zero.
float torch_flush(float value);
// One game random number over 2^31, in [0, 1).
float torch_random_unit(const TorchLightHost& host);
LevelLight& torch_point_light(const TorchLightHost& host, std::uint64_t index);
[[noreturn]] void raise_torch_error(std::string_view text);

}  // namespace tovik
