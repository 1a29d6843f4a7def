#pragma once
// Everything the NPC AI needs of combat comes through one link per AI actor:
// the NPC's weapon inventory, aiming, firing, views of other objects,
// backpacks for a dead NPC's weapons, kill statistics and the game's random
// numbers. The combat play session builds it and hands it to the actor's
// controller (`NpcAiController::set_combat_link`); a member may be empty and
// each user says what it does without it. The member order is fixed.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "npc_ai_messages.h"
#include "npc_death.h"

namespace tovik {

struct AgentStatistics;
class WeaponInventory;
class WeaponDatabase;
struct WeaponInventoryEvent;

// The object that hit the NPC, as the hit notice reads it.
struct AwarenessObjectView {
    std::uint64_t handle = 0;
    std::int32_t object_id = -1;
    std::array<float, 4> position{0.0f, 0.0f, 0.0f, 1.0f};
    std::uint8_t controller_kind = 0;  // 1 a player, 2 an AI actor
    std::int32_t team = 0;
};

// One shot record of a discharge: the object the shot names and its flag byte
// (0 for a shot of this console's own weapon).
struct NpcFireNoticeCall {
    std::uint64_t object = 0;
    std::uint8_t flag = 0;
    bool operator==(const NpcFireNoticeCall&) const = default;
};

// A thrown item in flight.
struct NpcProjectileView {
    std::int32_t launch_number = 0;
    std::array<std::uint8_t, 2> bytes{1, 1};
    std::uint8_t done = 0;
    std::uint64_t owner = 0;  // 0 once the owner is gone
    std::int32_t damage_type = 0;
    std::array<float, 4> position{0.0f, 0.0f, 0.0f, 1.0f};
};

using NpcVec4f = std::array<float, 4>;
using NpcMatrix16 = std::array<float, 16>;

struct NpcCombatLink {
    std::function<std::optional<AwarenessObjectView>(std::uint64_t)> awareness_view;
    std::function<bool(std::uint64_t)> ignores_hits_from;
    std::function<WeaponInventory*()> inventory;
    std::function<void()> inventory_changed;
    std::function<void(std::uint8_t, std::uint8_t, std::int32_t)> weapon_sound;
    const WeaponDatabase* weapon_database = nullptr;
    std::function<std::optional<NpcKillerView>(std::uint64_t)> killer_view;
    std::function<bool(std::uint64_t)> is_enemy;
    std::function<std::uint8_t()> throws_byte;
    std::function<void(std::uint64_t, std::uint64_t, std::uint8_t, std::uint8_t)> death_report;
    AgentStatistics* death_context = nullptr;
    std::function<void(std::uint64_t killer, std::int32_t)> friendly_kill_voice;
    std::function<std::optional<std::array<std::uint8_t, 2>>()> secondary;
    std::function<std::uint32_t()> random;
    std::function<std::array<float, 4>()> corpse_words;
    std::function<std::uint32_t()> state_38;
    std::function<bool(std::uint8_t weapon_class)> may_hold_class;
    std::function<void(const WeaponInventoryEvent&)> inventory_event;
    std::function<bool()> drop_items;
    std::function<std::uint64_t()> create_backpack;
    std::function<void(std::uint64_t, std::int32_t, std::int32_t, std::int32_t)>
        backpack_add_weapon;
    std::function<void(std::uint64_t, std::int32_t, std::int32_t)> backpack_add_armor;
    std::function<void(std::uint64_t)> backpack_done;
    std::function<std::optional<std::uint64_t>()> existing_backpack;
    std::function<void(std::uint64_t target, std::int32_t weapon, std::int32_t aim, float skill)>
        aim;
    std::function<std::array<float, 2>()> aim_block;
    std::function<void(const NpcAiSend&)> actor_action;
    std::function<std::vector<NpcFireNoticeCall>()> discharge;
    std::function<void(std::function<void(std::uint64_t, bool)>)> on_fire_notice;
    std::function<NpcVec4f(std::uint64_t, std::int32_t)> eye_c0_of;
    std::function<NpcVec4f(std::uint64_t)> position_f4_of;
    std::function<std::uint8_t()> byte_33e4;
    std::function<bool()> secondary_slot1_415;
    std::function<std::int32_t(std::uint64_t)> weapon_rating_of;
    std::function<NpcMatrix16(std::uint64_t)> world_f4_of;
    std::function<float(std::uint64_t)> speed_of;
    std::function<std::optional<NpcVec4f>(std::uint64_t)> velocity_74_of;
    std::function<std::int32_t(std::uint64_t)> hold_4c_of;
    std::function<NpcMatrix16(std::uint64_t)> node_14_of;
    std::function<std::optional<NpcProjectileView>(std::uint64_t)> projectile_view;
};

}  // namespace tovik
