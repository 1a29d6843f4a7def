/*
 * Runs a mover's proposed position past its possible neighbours and returns the total shift.
 * push_by_neighbour gathers one neighbour's data from the world and hands it to
 * adjust_actor_movement; schedule_actor_movement calls it first for the movement list and then for
 * four agent slots. The running position carries over from push to push, so the order of
 * neighbours affects the result.
 */
#include "movement_schedule.h"

#include <stdexcept>

namespace tovik {
namespace {

// An unset answer counts as no.
bool is_true(const std::optional<bool>& answer) {
    return answer.has_value() && *answer;
}

// A handle of an actor the pass considers, or none.
std::optional<std::uint64_t> actor_handle(ActorMovementWorldHost& world,
                                          const std::optional<std::uint64_t>& handle) {
    if (!handle || world.handle_kind(*handle) != 2) return std::nullopt;
    return handle;
}

}  // namespace

// Asks the world one condition at a time and stops at the first that fails; shape and transform
// come last, once the actor is known to be near. The conditions mirror the eligibility test in
// adjust_actor_movement, so a change to one must be made in both.
bool push_by_neighbour(ActorMovementWorldHost& world, std::uint64_t mover, bool mover_friendly,
                       const MovementBox& mover_bounds, std::uint64_t other, float factor,
                       MovementVector& position) {
    ActorMovementNeighbor n;
    n.mover_friendly = mover_friendly;
    if (!n.mover_friendly) {
        // Either side being friendly is enough, so a friendly mover skips this question and
        // other_friendly stays false.
        n.other_friendly = is_true(world.agent_friendly(other));
        if (!n.other_friendly) return false;
    }
    n.other_root_present = world.root_present(other);
    if (!n.other_root_present) return false;
    n.other_root_enabled = world.root_enabled(other);
    if (!n.other_root_enabled) return false;
    n.other_root_removed = world.root_retired(other);
    if (n.other_root_removed) return false;
    n.other_life_state = world.life_state(other);
    if (n.other_life_state == 2 || n.other_life_state == 3) return false;
    n.mover_carried = world.movement_host_flag(mover);
    if (!n.mover_carried) return false;
    n.same_actor = mover == other;
    if (n.same_actor) return false;
    n.same_relation_root = world.same_relation_root(mover, other);
    if (n.same_relation_root) return false;
    n.other_position = world.position(other);
    if (!actor_near(position, n.other_position)) return false;
    n.other_shape = world.body_shape(other);
    n.other_transform = world.root_transform(other);
    n.mover_bounds = mover_bounds;
    n.factor = factor;
    const ActorMovementAdjustment a = adjust_actor_movement(position, n);
    position = a.position;
    return a.moved;
}

ActorMovementScheduleResult schedule_actor_movement(ActorMovementWorldHost& world,
                                                    std::uint64_t mover, float elapsed,
                                                    const MovementVector& proposed) {
    MovementVector running = proposed;
    const bool mover_status = world.status_bit(mover);
    // Computed before the early returns, so a negative elapsed time throws even for a mover that
    // will not be pushed.
    const auto [first, second] = actor_movement_factors(elapsed);
    ActorMovementScheduleResult result;
    const std::uint8_t life = world.life_state(mover);
    if (life == 3 || (life == 2 && !is_true(world.agent_friendly(mover)))) return result;
    if (world.movement_mode(mover) == 9 || !world.movement_host_flag(mover)) return result;
    const MovementBox bounds =
        actor_movement_bounds(world.body_shape(mover), world.root_transform(mover));
    const bool mover_friendly = is_true(world.agent_friendly(mover));

    const std::uint64_t end = world.link_query();
    std::uint64_t start = world.reserved_zero();
    // Starting at the end skips the whole list; the agent slots below are still visited.
    if (!mover_friendly && !world.movement_list_may_push_unfriendly()) start = end;
    for (std::uint64_t i = start; i != end; i = world.next_handle(i)) {
        const std::optional<std::uint64_t> entry = world.movement_list_entry(i);
        if (!entry) continue;
        if (!world.movement_list_entry(i))
            throw std::runtime_error(
                "Movement list element invalidated between checks (original null dereference)");
        const std::optional<std::uint64_t> other = actor_handle(world, world.checked_handle(*entry));
        if (!other) continue;
        // At elapsed 0.02 first is 0.3 and second 0.44, so second closes the gap faster.
        const float factor = mover_friendly && world.status_bit(*other) ? second : first;
        const bool pushed =
            push_by_neighbour(world, mover, mover_friendly, bounds, *other, factor, running);
        result.moved = result.moved || pushed;
        if (pushed && world.controlled(mover)) {
            const std::optional<bool> hostile = world.agent_hostile(*other);
            // Without a hostile answer a nonzero default team decides, and a missing team counts
            // as 0, which sends nothing.
            const bool bump = hostile ? *hostile : world.default_team().value_or(0) != 0;
            if (bump) world.send_action(mover, *other, 7);
        }
    }
    for (std::uint64_t slot = 0; slot < 4; ++slot) {
        const std::optional<std::uint64_t> other = actor_handle(world, world.agent_handle(slot));
        if (!other) continue;
        // An unfriendly mover with its status bit set gets factor 0 unless one of the anchor
        // values is positive. The offset is then kept, yet a near, overlapping agent still sets
        // moved.
        const bool full = mover_friendly || !mover_status ||
                          world.edge_anchor_value(*other) > 0.0f ||
                          world.ladder_anchor_value(*other) > 0.0f;
        if (push_by_neighbour(world, mover, mover_friendly, bounds, *other, full ? first : 0.0f,
                              running))
            result.moved = true;
    }
    // Measured against the proposal, not against where the mover stood before.
    result.displacement = actor_movement_delta(proposed, running);
    return result;
}

}  // namespace tovik
