#pragma once
// A partner fights only when the player's situation calls for it and keeps
// its stealth until it or the player breaks it. After each world step the
// combat signal step gathers the danger signals, runs the partner's combat
// latches, counts the shots it held back and switches its stealth mark;
// inside the live step the engagement step decides whether it engages,
// starts and stops fighting and resumes its order afterwards, and every 15
// frames checks its weapon. The controller is reached through the host
// bundle; the shield is the partner-shield registry.
//
// Error text (std::runtime_error): "Coop partner combat: the host's <slot> is not linked"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <vector>

#include "coop_combat_state.h"
#include "coop_nav_queries.h"
#include "coop_orders.h"
#include "coop_partner_kit.h"
#include "coop_route_bridge.h"
#include "weapon_inventory.h"

namespace tovik {

struct CoopCombatEvent {
    std::uint64_t shooter = 0;  // actor index
    std::int32_t kind = 0;      // 6 a shot
    bool valid = false;
};

// An NPC of the registry as the signal step sees it.
struct CoopNpcView {
    bool partner = false;
    bool active = false;
    bool controller = false;
    std::int32_t life_state = 0;
    std::uint64_t target = 0;  // its perception target's handle
    bool enemy_of_player_team = false;
};

struct CoopHeldShots {
    std::int64_t first = -1;  // -1 while not holding
    std::int32_t count = 0;
    std::int64_t last = 0;
    std::uint32_t seen = 0;  // the controller's held-shot counter
};

struct CoopPartnerCombatHost {
    std::function<std::uint64_t()> perception_target;  // 0 none
    std::function<std::int32_t(std::uint64_t handle)> actor_number;  // -1 no actor
    std::function<std::int32_t()> ai_mode;
    std::function<std::int32_t()> requested_mode;
    std::function<std::int32_t()> mode_priority;
    std::function<std::uint32_t()> held_shot_counter;
    std::function<void(bool)> set_hold_fire;
    std::function<std::int32_t()> forget_perception;  // the records forgotten
    std::function<void()> resume_ai_mode;
    std::function<void()> release_hold;
    std::function<void()> stop_movement;  // priority 100 for 3600.0
    std::function<void(std::int32_t speed)> set_travel_speed;
    std::function<void()> clear_path_event;
    std::function<std::int32_t(std::int32_t node)> move_to_node;
    std::function<void()> reset_follow;
    // Weapons.
    std::function<const WeaponInventory*()> inventory;
    std::function<void(std::int32_t item)> draw_weapon;
    std::function<PartnerWeaponPreference()> stored_preference;
    std::function<void(const PartnerWeaponPreference&)> store_preference;
};

struct CoopCombatSignalFrame {
    std::uint32_t frame = 0;
    float frame_time = 0.0f;
    bool active = false;
    std::uint64_t actor = 0;   // the partner's actor index and shield key
    std::uint64_t handle = 0;  // what NPCs hold as their target for it
    std::uint64_t player_handle = 0;
    float danger = 0.0f;
    const std::vector<CoopCombatEvent>& events;
    const std::vector<CoopNpcView>& npcs;
    bool stealth = false;  // --partner-stealth
};

void coop_combat_signal_step(const CoopPartnerCombatHost& host, const CoopCombatSettings& settings,
                             const CoopCombatSignalFrame& now, CoopCombatState& combat,
                             CoopHeldShots& held, const CoopPartnerOrders& orders,
                             std::ostream& out);

struct CoopEngagementFrame {
    std::uint32_t frame = 0;
    std::uint64_t actor = 0;
    CoopPoint partner{0, 0, 0, 1};
    CoopPoint player{0, 0, 0, 1};
    bool on_ladder = false;
    bool box_engaged = false;
    bool errand = false;  // an active errand or a valid assist record
    // The weapon check.
    bool combat_session = false;
    bool record_loadout = false;  // partner_loadout "record"
    const WeaponDatabase* database = nullptr;
};

struct CoopEngagementState {
    CoopCombatState& combat;
    CoopPartnerOrders& orders;
    CoopBridgeRecord& bridge;
    std::int32_t& last_ai_mode;
    std::int32_t& pending_move_node;
    bool& point_route_pending;
    bool& holding;
    bool& companion;
};

struct CoopEngagementStep {
    bool order_this_frame = false;  // the rest of the step takes no new command
    bool fighting_hold = false;     // the follow driver and crumbs leave it be
};

CoopEngagementStep coop_engagement_step(const CoopPartnerCombatHost& host,
                                        const CoopCombatSettings& settings,
                                        const CoopEngagementFrame& now, CoopEngagementState state,
                                        std::ostream& out);

}  // namespace tovik
