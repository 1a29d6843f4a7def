#pragma once
// The support step: the owners an actor's floor, edge and ladder roots rest
// on may move (lifts, swinging platforms); each frame their motion since the
// support history last recorded them carries the roots along. The floor root
// turns with its owner about the vertical only; edge and ladder roots follow
// the full rigid motion.

#include <array>
#include <cstdint>
#include <functional>

#include "actor_root_attachments.h"

namespace tovik {

// All thirteen operations must be present.
struct ActorSupportHost {
    std::function<bool()> has_floor_support;
    std::function<std::uint64_t(std::uint64_t slot)> slot_owner;
    std::function<std::uint64_t(std::uint64_t geometry)> moving_owner;
    std::function<RootParentTransform(std::uint64_t slot)> slot_local;
    std::function<RootParentTransform(std::uint64_t slot)> slot_owner_previous;
    std::function<bool(std::uint64_t geometry)> owner_needs_refresh;
    std::function<void(std::uint64_t geometry)> refresh_owner;
    std::function<std::array<float, 16>(std::uint64_t geometry)> owner_matrix;
    std::function<std::uint64_t(const std::array<unsigned char, 4>& key)> resolve_root;
    std::function<RootParentTransform(std::uint64_t root)> root_placement;
    std::function<bool(std::uint64_t root)> root_bound;
    std::function<void(std::uint64_t root, const std::array<float, 4>& rotation)>
        set_root_rotation;
    std::function<void(std::uint64_t root, const RootParentTransform& placement)>
        set_root_placement;
};

struct ActorSupportResult {
    std::array<Float4, 3> displacement{};
    std::array<Float4, 3> support_velocity{};
    std::array<RootParentTransform, 3> relative_motion{};
};

ActorSupportResult update_actor_support(float inverse_elapsed,
                                        const std::array<RootKey, 3>& root_keys,
                                        const ActorSupportHost& host);

// The rotation about z that carries the heading of q.
Float4 yaw_rotation(const Float4& q);

}  // namespace tovik
