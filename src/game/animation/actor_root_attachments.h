#pragma once
// An actor's root attachment table: the placements of the actor's roots
// (floor, edge, ladder, ...), each relative to its parent node in the same
// table or already in world space, with the world transforms worked out on
// demand and cached for nodes that hang under another node. Roots are also
// found by their four-byte key.
//
// A node that hangs under no other node may instead hang under an external
// parent: the root of another actor that carries this one. Setters take a
// world value and store what gives the node that value under its parent.
//
// Every operation completes or leaves the table as it was.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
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
    // Only for a node that is not linked.
    std::optional<RootParentTransform> external_parent;
};

struct ResolvedRoot {
    RootParentTransform world;
    Float4 world_motion{};
    RootParentTransform world_secondary;
};

inline constexpr std::size_t kMaxRootAttachments = 4096;

// The three roots every actor adds first, in this order.
enum class ActorRoot : std::uint8_t { Floor = 0, Edge = 1, Ladder = 2 };

inline constexpr std::array<RootKey, 3> kActorRootKeys = {
    RootKey{'f', 'l', 'o', 'r'}, RootKey{'e', 'd', 'g', 'e'}, RootKey{'l', 'a', 'd', 'd'}};

inline const RootKey& actor_root_key(ActorRoot root) {
    return kActorRootKeys[static_cast<std::size_t>(root)];
}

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
    // External parents. `attach_external` keeps the node where it is in the
    // world (or, with `snap`, puts it onto the parent) and raises "Root
    // attachment external parent of a parented node" for a linked node or one
    // that has an external parent already; `move_external` carries the node
    // along with its parent ("Root attachment has no external parent");
    // `detach_external` leaves the node where it is in the world.
    void attach_external(std::uint64_t index, const RootParentTransform& parent, bool snap);
    void move_external(std::uint64_t index, const RootParentTransform& parent);
    void detach_external(std::uint64_t index);

    // Store what gives the node this world value under its parent. `fresh`
    // restarts the count of turns since the rotation was renormalized.
    void set_world_rotation(std::uint64_t index, const Float4& rotation, bool fresh);
    void set_world_transform(std::uint64_t index, const RootParentTransform& transform,
                             bool fresh);
    // The rotation stays.
    void set_world_position(std::uint64_t index, const Float4& position);
    // Every child of the node gets `transform` as its parent-relative one.
    void set_children_transform(std::uint64_t index, const RootParentTransform& transform);

    // These refresh the caches of linked nodes.
    RootParentTransform world_transform(std::uint64_t index);
    RootParentTransform secondary_world_transform(std::uint64_t index);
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
