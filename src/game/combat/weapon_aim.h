#pragma once
// How an actor's aim at its designated target settles over time: once per
// frame the combat play session fills a `WeaponAimInput` and
// `update_weapon_aim` advances the actor's `ActorCombatState`, which the hit
// roll reads when the actor fires.
//
// Error texts (std::runtime_error):
//   "Weapon aim: zero eye-to-eye direction with a moving target (division by zero)"
//   "Weapon aim: a value outside the 32-bit integer range"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "weapon_hit_rules.h"

namespace tovik {

struct WeaponAimNotice {
    std::uint64_t target = 0;
    std::int32_t expected_damage = 0;
    std::int32_t aim_key = 0;
    float aim = 0;
    std::int32_t unused = 0;  // never given a value
};

struct WeaponAimInput {
    std::int32_t time_ms = 0;
    const WeaponRecord* record = nullptr;  // none resets the aim
    std::uint64_t target = 0;
    std::int32_t target_id = 0;
    std::array<float, 3> target_eye{};
    std::uint8_t target_stance = 0;
    float aim_speed = 0;
    std::int32_t difficulty_percent = 0;
    std::uint8_t notice_a = 0;
    std::uint8_t notice_b = 0;
    std::array<float, 3> target_velocity{};
    std::uint8_t target_moving_a = 0;
    std::uint8_t target_moving_b = 0;
    std::uint8_t has_target = 0;
    std::int32_t aim_key = 0;
    std::uint8_t shooter_known = 0;  // the next four fields are valid
    float blocked_time = 0;
    std::uint8_t player = 0;
    float player_accuracy = 0;
    std::uint8_t no_difficulty = 0;
    std::uint8_t weapon_ready = 0;
    std::array<float, 3> shooter_eye{};
    std::uint8_t shooter_stance = 0;
    std::array<float, 3> shooter_velocity{};
    std::uint8_t shooter_moving = 0;
    std::uint8_t aim_lost = 0;
    // The mission's to-hit settings, under their key names.
    float runAccFactor = 0;
    float runAimFactor = 0;
    float kneelAccFactor = 0;
    float kneelAimFactor = 0;
    float movingTargAccFactor = 0;
    float crouchTargAccFactor = 0;
    float rollTargAccFactor = 0;
    float maxVelocity = 0;
    float npcExtraAimTime = 0;
    float npcMovingTargVal = 0;
    float npcRollingTargVal = 0;
    float reloadAimLoss = 0;
    float npcNearDist = 0;
    float npcNearMul = 0;
    float player_aim_time_factor = 0;
    float npc_accuracy_factor = 0;
    std::function<void(const WeaponAimNotice&)> notice;  // may be absent
};

// What `store_weapon_aim` needs of the update that calls it.
struct WeaponAimStoreContext {
    bool ok = false;
    const WeaponAimInput& input;
    ActorCombatState& state;
};

std::optional<WeaponAimNotice> update_weapon_aim(std::optional<WeaponAimNotice>& notice_out,
                                                 ActorCombatState& state,
                                                 const WeaponAimInput& input);

void store_weapon_aim(const WeaponAimStoreContext& context,
                      std::optional<WeaponAimNotice>& notice_out, float aim, float accuracy);

}  // namespace tovik
