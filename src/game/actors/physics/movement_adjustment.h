#pragma once
// Keeping a moving actor from walking into the others: a mover horizontally
// closer than 2.8 units to another actor whose height span overlaps its own
// is pushed back toward that distance. Every operand and result must be zero
// or normal ("Actor movement adjustment requires finite normal-or-zero
// arithmetic").

#include <array>
#include <cstdint>
#include <utility>

namespace tovik {

using MovementVector = std::array<float, 4>;
using MovementBox = std::array<float, 6>;  // minimum x, y, z, then maximum x, y, z
using MovementMatrix = std::array<float, 16>;  // rows; a point p goes to p . M

// The horizontal distance the adjustment pushes a mover back toward: two
// actors whose height spans overlap stand no nearer than this.
inline constexpr float kActorMovementSpacing = 2.8f;

struct ActorMovementNeighbor {
    bool mover_friendly = false;
    bool other_friendly = false;
    bool other_root_enabled = false;
    bool other_root_present = false;
    bool other_root_removed = false;
    std::uint8_t other_life_state = 0;
    bool mover_carried = false;
    bool same_actor = false;
    bool same_relation_root = false;
    MovementVector other_position{};
    MovementBox mover_bounds{};
    MovementBox other_shape{};
    MovementMatrix other_transform{};
    float factor = 0.0f;
};

struct ActorMovementAdjustment {
    MovementVector position{};
    bool moved = false;
};

// (min(15 t, 1), min(22 t, 1)).
std::pair<float, float> actor_movement_factors(float elapsed);
MovementBox actor_movement_bounds(const MovementBox& box, const MovementMatrix& m);
// The same bounds with every corner's every step checked (the path of a box
// or transform with an operand whose products could leave the normal range).
MovementBox actor_movement_bounds_checked(const MovementBox& box, const MovementMatrix& m);
bool actor_near(const MovementVector& mover, const MovementVector& other);
ActorMovementAdjustment adjust_actor_movement(const MovementVector& proposed,
                                              const ActorMovementNeighbor& neighbor);
MovementVector actor_movement_delta(const MovementVector& from, const MovementVector& to);

}  // namespace tovik
