#pragma once
// An actor's root attachment table: the placements of the actor's roots
// (floor, edge, ladder, ...), each relative to its parent node in the same
// table or already in world space, with the world transforms worked out on
// demand and cached for nodes that hang under another node. Roots are also
// found by their four-byte key.
//
// This holds what the animation side needs of the table: building it, reading
// and replacing placements, placing a root at a world position and reading
// world transforms. Carrying a root under another actor's root (external
// parents) belongs to the actors' own code and is not part of it.
//
// Every operation completes or leaves the table as it was.

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "root_animation.h"

namespace tovik {

using RootKey = std::array<std::uint8_t, 4>;
using RootParentTransform = RootTransform;

// The retained placement of a root is the root animation's state: `rotation`
// and `position` its parent-relative transform, `displacement` its motion
// vector (turned with the parent, not moved), `world_rotation` and
// `world_position` a second placement relative to the same parent,
// `pose_rotation` with `pose_rotation_set` the last turn step, `steps` the
// turns since the rotation was renormalized, and `placed`, `evaluated` and
// `world_set` the three flags that mark the transform, the motion and the
// second placement as changed since their world values were cached.
using RootPlacement = RootAnimationState;

struct RootAttachmentNode {
    RootPlacement placement;
    std::uint64_t parent = 0;  // meaningful only while `linked`
    bool linked = false;
    std::vector<std::uint64_t> children;
    // Caches, used only while `linked`.
    RootParentTransform world;
    Float4 world_motion{};
    RootParentTransform world_secondary;
};

struct ResolvedRoot {
    RootParentTransform world;
    Float4 world_motion{};
    RootParentTransform world_secondary;
};

inline constexpr std::size_t kMaxRootAttachments = 4096;

class ActorRootAttachments {
public:
    // Appends an unlinked node; "Root attachment node limit" past 4096.
    std::uint64_t add(const RootPlacement& placement);
    RootAttachmentNode& entry(std::uint64_t index);
    const RootAttachmentNode& entry(std::uint64_t index) const;
    bool is_bound(std::uint64_t index) const;
    std::size_t size() const { return nodes_.size(); }

    // Replaces the placement and marks the node and everything under it as
    // changed.
    void assign(std::uint64_t index, const RootPlacement& placement);
    // The same, but the node's three change flags end as `placement` has them.
    void restore(std::uint64_t index, const RootPlacement& placement);
    // Stores the position that puts the root at `position` in the world; the
    // rotation stays.
    void set_world_position(std::uint64_t index, const Float4& position);

    RootParentTransform world_transform(std::uint64_t index);
    ResolvedRoot snapshot(std::uint64_t index);

    // The roots by key, ordered by their four bytes.
    std::map<RootKey, std::uint64_t> keys;

private:
    std::vector<RootAttachmentNode> nodes_;
};

// A root table with the revision its owner keeps beside it: every committed
// change from outside the owner's own frame counts one.
struct RevisedRootAttachments {
    ActorRootAttachments attachments;
    std::uint64_t revision = 0;
};

// Raises "Invalid root attachment arithmetic" or "Root attachment requires
// affine retained placements".
void validate_root_placement(const RootPlacement& placement);

}  // namespace tovik
