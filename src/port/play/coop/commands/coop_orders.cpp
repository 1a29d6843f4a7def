/*
 * Changes and reads one partner's CoopPartnerOrders; it moves nobody and keeps no state of its
 * own. New orders and roles rewrite the fields and cancel the watches they make obsolete. The two
 * progress watches work alike: a start function stores the current distance and frame, then a
 * per-step function compares later ones against them, so the start has to come first. The query
 * functions at the end turn the fields into yes or no answers about following, fighting and
 * firing.
 */
#include "coop_orders.h"

namespace tovik {

namespace {

// The go-there's progress; its node is set by each caller.
void clear_goto_state(CoopPartnerOrders& o) {
    o.goto_over = 0;
    // goto_place keeps its old value; this flag is what marks it as no longer valid.
    o.goto_place_set = 0;
    o.goto_phase = 0;
    o.phase_start_frame = 0;
    o.progress_frame = 0;
    o.best_distance = 0.0f;
    o.goto_by_bridge = 0;
}

void clear_walkback(CoopPartnerOrders& o) {
    o.walkback_active = 0;
    o.walkback_start_frame = 0;
    o.walkback_progress_frame = 0;
    o.walkback_start_distance = 0.0f;
    o.walkback_best_distance = 0.0f;
    o.walkback_blocked = 0;
}

}  // namespace

// Refusals return before any field is written, and order_count goes up for accepted orders alone,
// a repeated order included.
bool coop_apply_order(CoopPartnerOrders& o, std::uint8_t order, std::uint64_t target,
                      std::int32_t node) {
    switch (order) {
        case kCoopOrderFollow:
        case kCoopOrderRegroup:
            o.move_order = static_cast<std::uint8_t>(CoopMoveOrder::follow);
            o.attack_target = 0;
            o.goto_node = -1;
            clear_goto_state(o);
            // Regroup just raises the flag here. The walk-back watch needs a distance and a frame,
            // so coop_start_walkback has to start it separately.
            o.regroup_pending = order == kCoopOrderRegroup ? 1 : 0;
            clear_walkback(o);
            o.guards_post = 0;
            break;
        case kCoopOrderHold:
        case kCoopOrderGoThere:
            if (order == kCoopOrderGoThere && node < 0) return false;
            o.move_order = static_cast<std::uint8_t>(
                order == kCoopOrderHold ? CoopMoveOrder::hold : CoopMoveOrder::go_there);
            clear_goto_state(o);
            o.goto_node = order == kCoopOrderGoThere ? node : -1;
            clear_walkback(o);
            o.regroup_pending = 0;
            o.guards_post = 0;
            break;
        case kCoopOrderWeaponsFree:
            o.fire_order = static_cast<std::uint8_t>(CoopFireOrder::weapons_free);
            break;
        case kCoopOrderHoldFire:
            o.fire_order = static_cast<std::uint8_t>(CoopFireOrder::hold_fire);
            o.attack_target = 0;
            break;
        case kCoopOrderAttack:
            if (target == 0) return false;
            o.attack_target = target;
            o.regroup_pending = 0;
            clear_walkback(o);
            // coop_may_fire lets a target override hold fire anyway; lifting it here means the
            // partner does not drop back to hold fire once the target is cleared. Weapons free is
            // kept.
            if (o.fire_order == static_cast<std::uint8_t>(CoopFireOrder::hold_fire)) {
                o.fire_order = static_cast<std::uint8_t>(CoopFireOrder::normal);
            }
            break;
        default:
            return false;
    }
    ++o.order_count;
    return true;
}

// Cover overrides even a hold fire order, while the other roles leave hold fire alone. Weapons
// free is taken back whether it came from the cover role or from an order. move_order is
// untouched, so the caller must act on the returned hold.
bool coop_apply_role(CoopPartnerOrders& o, std::uint8_t role) {
    o.role = role;
    if (role == kCoopRoleCover) {
        o.fire_order = static_cast<std::uint8_t>(CoopFireOrder::weapons_free);
    } else if (o.fire_order == static_cast<std::uint8_t>(CoopFireOrder::weapons_free)) {
        o.fire_order = static_cast<std::uint8_t>(CoopFireOrder::normal);
    }
    return role == kCoopRoleHold;
}

// Sets the baseline for coop_progress_stalled. With best_distance left at the cleared 0, no
// positive distance could count as progress.
void coop_start_progress_watch(CoopPartnerOrders& o, std::uint8_t phase, float distance,
                               std::uint32_t frame) {
    o.goto_phase = phase;
    o.best_distance = distance;
    o.phase_start_frame = frame;
    o.progress_frame = frame;
}

bool coop_progress_stalled(CoopPartnerOrders& o, const CoopProgressLimits& limits, float distance,
                           std::uint32_t frame) {
    // Small gains add up, because the best distance moves only on a full step: from 10 with a
    // minimum of 0.5, 9.7 changes nothing and 9.5 counts.
    if (distance <= o.best_distance - limits.minimum_improvement) {
        o.best_distance = distance;
        o.progress_frame = frame;
    }
    // Unsigned subtraction keeps the elapsed count right when the frame counter wraps.
    return frame - o.progress_frame >= limits.frame_limit;
}

void coop_set_goto_place(CoopPartnerOrders& o, const std::array<float, 4>& place, bool direct,
                         float distance, std::uint32_t frame) {
    // Must come first, since it wipes the flag and phase set below. goto_node is kept.
    clear_goto_state(o);
    o.goto_place = place;
    o.goto_place_set = 1;
    o.goto_phase = direct ? 2 : 0;
    o.best_distance = distance;
    o.phase_start_frame = frame;
    o.progress_frame = frame;
}

void coop_start_walkback(CoopPartnerOrders& o, float distance, std::uint32_t frame) {
    o.walkback_active = 1;
    o.walkback_start_distance = distance;
    o.walkback_best_distance = distance;
    o.walkback_start_frame = frame;
    o.walkback_progress_frame = frame;
    o.walkback_blocked = 0;
}

std::uint8_t coop_walkback_step(CoopPartnerOrders& o, const CoopWalkbackLimits& limits,
                                float distance, std::uint32_t frame, bool no_route,
                                bool route_found) {
    if (o.walkback_active == 0) return 0;
    // Another order has replaced the regroup, so the watch ends with 0 and not with the give-up
    // result 2.
    if (o.regroup_pending == 0 ||
        o.move_order != static_cast<std::uint8_t>(CoopMoveOrder::follow)) {
        o.walkback_active = 0;
        return 0;
    }
    // Counts failures since the last found route. A step with neither flag leaves the count as it
    // is, and no_route wins if both are set.
    if (no_route) {
        ++o.walkback_blocked;
    } else if (route_found) {
        o.walkback_blocked = 0;
    }
    if (distance <= o.walkback_best_distance - limits.minimum_improvement) {
        o.walkback_best_distance = distance;
        o.walkback_progress_frame = frame;
    }
    // Either limit alone ends the walk. A limit of 0 gives up on the first step. regroup_pending
    // stays set for the caller to deal with.
    if (o.walkback_blocked < limits.no_route_limit &&
        frame - o.walkback_progress_frame < limits.frame_limit)
        return 1;
    o.walkback_active = 0;
    return 2;
}

bool coop_is_following(const CoopPartnerOrders& o) {
    return o.move_order == static_cast<std::uint8_t>(CoopMoveOrder::follow);
}

// A target outranks everything. Otherwise a follower fights unless it is regrouping, and a partner
// on hold or go there fights only when guards_post is set.
bool coop_orders_allow_fighting(const CoopPartnerOrders& o) {
    if (o.attack_target != 0) return true;
    if (coop_is_following(o)) return o.regroup_pending == 0;
    return o.guards_post != 0;
}

// The order of the tests is the precedence: target or weapons free, then hold fire, and the
// caller's fallback for the normal order.
bool coop_may_fire(const CoopPartnerOrders& o, bool fallback) {
    if (o.attack_target != 0 ||
        o.fire_order == static_cast<std::uint8_t>(CoopFireOrder::weapons_free))
        return true;
    if (o.fire_order == static_cast<std::uint8_t>(CoopFireOrder::hold_fire)) return false;
    return fallback;
}

bool coop_role_is_not_cover(std::uint8_t role) {
    return role != kCoopRoleCover;
}

std::optional<std::size_t> coop_first_tasks_partner(const std::array<std::uint8_t, 3>& roles) {
    for (std::size_t i = 0; i < roles.size(); ++i) {
        if (roles[i] == kCoopRoleTasks) return i;
    }
    return std::nullopt;
}

}  // namespace tovik
