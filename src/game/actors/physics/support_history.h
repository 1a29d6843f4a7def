#pragma once
// The support history: for each of an actor's three support slots, the level
// object the slot rests on and where the slot's root stood relative to it,
// refreshed once a frame so the next support step can carry the actor along.
// Also two small vector operations the combat world borrows.

#include <array>
#include <cstdint>
#include <functional>

#include "actor_root_attachments.h"

namespace tovik {

struct ActorSupportHistory {
    std::array<std::uint64_t, 3> owner{};  // 0: slot empty
    std::array<RootParentTransform, 3> root_local{};
    std::array<RootParentTransform, 3> owner_placement{};
    std::array<std::uint8_t, 3> keep{};
};

struct ActorSupportHistoryRoot {
    float weight = 0.0f;
    RootParentTransform placement;
};

struct ActorSupportHistoryComponent {
    std::array<float, 16> matrix{};
    std::uint8_t dirty = 0;
};

struct ActorSupportHistoryHost {
    std::function<bool()> primary_gate;
    std::function<std::uint64_t()> contact_owner;
    std::function<ActorSupportHistoryComponent*(std::uint64_t handle)> component;
    std::function<ActorSupportHistoryRoot*(std::uint64_t slot)> root;
    std::function<void(ActorSupportHistoryComponent&)> refresh;
    std::function<RootParentTransform(ActorSupportHistoryRoot&, ActorSupportHistory&)>
        world_placement;
};

// All or nothing: on failure the history is left as it was.
void update_actor_support_history(ActorSupportHistory& history,
                                  const ActorSupportHistoryHost& host);

// Writes slot `slot`'s root placement relative to the component's owner and
// the owner's placement into `history`.
void record_support_slot(ActorSupportHistory& history, std::uint64_t slot,
                         ActorSupportHistoryRoot& root, ActorSupportHistoryComponent& component,
                         const ActorSupportHistoryHost& host);

// The inverse of a rigid row-vector matrix, every step checked.
std::array<float, 16> invert_owner_matrix(const std::array<float, 16>& m);

// b - a, subnormal results flushed to a zero of their sign.
std::array<float, 4> vector_difference(const std::array<float, 4>& a,
                                       const std::array<float, 4>& b);

// A frame at an impact: row 1 along the direction turned against the normal,
// row 0 across it, row 2 their cross product, row 3 the point moved 0.08 along
// the direction.
std::array<float, 16> impact_frame(const std::array<float, 4>& direction,
                                   const std::array<float, 4>& normal,
                                   const std::array<float, 4>& point);

}  // namespace tovik
