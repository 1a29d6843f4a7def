#pragma once
// A partner's standing orders: movement (follow, hold, go there; regroup is
// a follow with a walk-back pending), fire (normal, weapons free, hold fire),
// the attack target, the go-there and walk-back progress watches and the
// partner's role.

#include <array>
#include <cstdint>
#include <optional>

namespace tovik {

enum class CoopMoveOrder : std::uint8_t { follow = 0, hold = 1, go_there = 2 };
enum class CoopFireOrder : std::uint8_t { normal = 0, weapons_free = 1, hold_fire = 2 };

// Order values as commands carry them.
inline constexpr std::uint8_t kCoopOrderFollow = 0;
inline constexpr std::uint8_t kCoopOrderHold = 1;
inline constexpr std::uint8_t kCoopOrderGoThere = 2;
inline constexpr std::uint8_t kCoopOrderRegroup = 3;
inline constexpr std::uint8_t kCoopOrderWeaponsFree = 4;
inline constexpr std::uint8_t kCoopOrderHoldFire = 5;
inline constexpr std::uint8_t kCoopOrderAttack = 6;

// Roles: the level's tasks, cover the player, hold, follow.
inline constexpr std::uint8_t kCoopRoleTasks = 0;
inline constexpr std::uint8_t kCoopRoleCover = 1;
inline constexpr std::uint8_t kCoopRoleHold = 2;
inline constexpr std::uint8_t kCoopRoleFollow = 3;

struct CoopPartnerOrders {
    std::uint8_t move_order = 0;
    std::uint8_t fire_order = 0;
    std::uint64_t attack_target = 0;  // object ID, 0 none
    std::int32_t goto_node = -1;
    std::uint8_t goto_over = 0;
    std::array<float, 4> goto_place{};
    std::uint8_t goto_place_set = 0;
    // 0 to the node, 1 at the node, 2 from the node to the place, 3 holding.
    std::uint8_t goto_phase = 0;
    std::uint32_t phase_start_frame = 0;
    std::uint32_t progress_frame = 0;
    float best_distance = 0.0f;
    std::uint8_t goto_by_bridge = 0;
    std::uint8_t regroup_pending = 0;
    std::int32_t order_count = 0;
    std::uint8_t role = 0;
    std::uint8_t level_task_active = 0;
    std::uint8_t level_task_idle_reported = 0;
    std::int32_t level_task = 0;
    std::uint8_t guards_post = 0;
    std::uint8_t walkback_active = 0;
    std::uint32_t walkback_start_frame = 0;
    std::uint32_t walkback_progress_frame = 0;
    float walkback_start_distance = 0.0f;
    float walkback_best_distance = 0.0f;
    std::uint32_t walkback_blocked = 0;  // frames with a route failure
};

struct CoopProgressLimits {
    float minimum_improvement = 0.0f;
    std::uint32_t frame_limit = 0;
};

struct CoopWalkbackLimits {
    float minimum_improvement = 0.0f;
    std::uint32_t frame_limit = 0;
    std::uint32_t no_route_limit = 0;
};

// Whether the order was taken; a go-there without a node and an attack
// without a target are refused and change nothing.
bool coop_apply_order(CoopPartnerOrders& orders, std::uint8_t order, std::uint64_t target,
                      std::int32_t node);
// Stores the role; cover frees weapons, any other role takes weapons free
// back. Returns whether the role is hold.
bool coop_apply_role(CoopPartnerOrders& orders, std::uint8_t role);

void coop_start_progress_watch(CoopPartnerOrders& orders, std::uint8_t phase, float distance,
                               std::uint32_t frame);
// Records progress; true once the frame limit passed without it.
bool coop_progress_stalled(CoopPartnerOrders& orders, const CoopProgressLimits& limits,
                           float distance, std::uint32_t frame);
void coop_set_goto_place(CoopPartnerOrders& orders, const std::array<float, 4>& place, bool direct,
                         float distance, std::uint32_t frame);

void coop_start_walkback(CoopPartnerOrders& orders, float distance, std::uint32_t frame);
// 0 no watch, 1 keep walking, 2 give up.
std::uint8_t coop_walkback_step(CoopPartnerOrders& orders, const CoopWalkbackLimits& limits,
                                float distance, std::uint32_t frame, bool no_route,
                                bool route_found);

bool coop_is_following(const CoopPartnerOrders& orders);
bool coop_orders_allow_fighting(const CoopPartnerOrders& orders);
bool coop_may_fire(const CoopPartnerOrders& orders, bool fallback);
bool coop_role_is_not_cover(std::uint8_t role);
// The first partner whose role is tasks.
std::optional<std::size_t> coop_first_tasks_partner(const std::array<std::uint8_t, 3>& roles);

}  // namespace tovik
