#include "actor_root_attachments.h"

#include <stdexcept>
#include <utility>

#include "pose_matrix.h"

namespace tovik {

namespace {

constexpr const char* kIndex = "Root attachment index";
constexpr const char* kArithmetic = "Invalid root attachment arithmetic";

[[noreturn]] void fail(const char* text) {
    throw std::runtime_error(text);
}

using Nodes = std::vector<RootAttachmentNode>;

RootAttachmentNode& node_at(Nodes& nodes, std::uint64_t index) {
    if (index >= nodes.size()) fail(kIndex);
    return nodes[index];
}

RootParentTransform transform_of(const RootPlacement& p) {
    return {p.rotation, p.position};
}

RootParentTransform secondary_of(const RootPlacement& p) {
    return {p.world_rotation, p.world_position};
}

// P applied to L: L's placement under the parent P.
RootParentTransform compose(const RootParentTransform& parent, const RootParentTransform& local) {
    return make_root_pose(local, &parent);
}

float checked(float v) {
    if (!is_normal_or_zero_float(v)) fail(kArithmetic);
    return v;
}

// v turned by T's rotation through the rows of T's matrix, w kept.
Float4 rotate_by(const RootParentTransform& t, const Float4& v) {
    const Matrix16 m = pose_matrix({t.rotation[0], t.rotation[1], t.rotation[2], t.rotation[3],
                                    t.position[0], t.position[1], t.position[2], t.position[3]});
    Float4 out{};
    for (int i = 0; i < 3; ++i) {
        const float a = checked(checked(m[i] * v[0]) + checked(m[4 + i] * v[1]));
        out[i] = checked(a + checked(m[8 + i] * v[2]));
    }
    out[3] = v[3];
    return out;
}

void mark_descendants_stale(Nodes& nodes, std::uint64_t index) {
    std::vector<bool> seen(nodes.size(), false);
    std::vector<std::uint64_t> stack = node_at(nodes, index).children;
    while (!stack.empty()) {
        const std::uint64_t c = stack.back();
        stack.pop_back();
        RootAttachmentNode& child = node_at(nodes, c);
        if (seen[c]) continue;
        seen[c] = true;
        child.placement.placed = child.placement.evaluated = child.placement.world_set = true;
        stack.insert(stack.end(), child.children.begin(), child.children.end());
    }
}

// The node's world transform, refreshing the caches of its stale ancestors.
RootParentTransform resolve_world(Nodes& nodes, std::uint64_t index) {
    RootAttachmentNode& start = node_at(nodes, index);
    if (!start.linked) return transform_of(start.placement);
    std::vector<std::uint64_t> chain;
    std::uint64_t cur = index;
    for (;;) {
        const RootAttachmentNode& n = node_at(nodes, cur);
        if (!n.placement.placed) break;
        if (chain.size() == nodes.size()) fail("Root attachment parents form a loop");
        chain.push_back(cur);
        cur = n.parent;
        if (!node_at(nodes, cur).linked) break;
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        RootAttachmentNode& n = nodes[*it];
        const RootAttachmentNode& parent = node_at(nodes, n.parent);
        const RootParentTransform above =
            parent.linked ? parent.world : transform_of(parent.placement);
        n.world = compose(above, transform_of(n.placement));
        n.placement.placed = false;
    }
    return nodes[index].world;
}

ResolvedRoot derive(Nodes& nodes, std::uint64_t index) {
    RootAttachmentNode& n = node_at(nodes, index);
    if (!n.linked) {
        return {transform_of(n.placement), n.placement.displacement, secondary_of(n.placement)};
    }
    const RootParentTransform world = resolve_world(nodes, index);
    const RootParentTransform above = resolve_world(nodes, nodes[index].parent);
    RootAttachmentNode& node = nodes[index];
    if (node.placement.evaluated) {
        node.world_motion = rotate_by(above, node.placement.displacement);
        node.placement.evaluated = false;
    }
    if (node.placement.world_set) {
        node.world_secondary = compose(above, secondary_of(node.placement));
        node.placement.world_set = false;
    }
    return {world, node.world_motion, node.world_secondary};
}

}  // namespace

void validate_root_placement(const RootPlacement& p) {
    for (const Float4* v :
         {&p.rotation, &p.position, &p.displacement, &p.world_rotation, &p.world_position}) {
        for (float c : *v) checked(c);
    }
    if (p.position[3] != 1.0f || p.world_position[3] != 1.0f) {
        fail("Root attachment requires affine retained placements");
    }
}

std::uint64_t ActorRootAttachments::add(const RootPlacement& placement) {
    validate_root_placement(placement);
    if (nodes_.size() >= kMaxRootAttachments) fail("Root attachment node limit");
    RootAttachmentNode node;
    node.placement = placement;
    nodes_.push_back(std::move(node));
    return nodes_.size() - 1;
}

RootAttachmentNode& ActorRootAttachments::entry(std::uint64_t index) {
    return node_at(nodes_, index);
}

const RootAttachmentNode& ActorRootAttachments::entry(std::uint64_t index) const {
    if (index >= nodes_.size()) fail(kIndex);
    return nodes_[index];
}

bool ActorRootAttachments::is_bound(std::uint64_t index) const {
    return entry(index).linked;
}

void ActorRootAttachments::assign(std::uint64_t index, const RootPlacement& placement) {
    entry(index);
    validate_root_placement(placement);
    Nodes nodes = nodes_;
    RootPlacement& stored = nodes[index].placement;
    stored = placement;
    stored.placed = stored.evaluated = stored.world_set = true;
    mark_descendants_stale(nodes, index);
    nodes_ = std::move(nodes);
}

void ActorRootAttachments::restore(std::uint64_t index, const RootPlacement& placement) {
    entry(index);
    validate_root_placement(placement);
    Nodes nodes = nodes_;
    nodes[index].placement = placement;
    nodes[index].placement.placed = nodes[index].placement.evaluated =
        nodes[index].placement.world_set = true;
    mark_descendants_stale(nodes, index);
    derive(nodes, index);
    RootPlacement& stored = nodes[index].placement;
    stored.placed = placement.placed;
    stored.evaluated = placement.evaluated;
    stored.world_set = placement.world_set;
    nodes_ = std::move(nodes);
}

void ActorRootAttachments::set_world_position(std::uint64_t index, const Float4& position) {
    entry(index);
    Nodes nodes = nodes_;
    RootAttachmentNode& node = nodes[index];
    RootPlacement placement = node.placement;
    if (node.linked) {
        const RootParentTransform parent = resolve_world(nodes, node.parent);
        place_root_position(placement, position, &parent);
    } else {
        place_root_position(placement, position);
    }
    validate_root_placement(placement);
    nodes[index].placement = placement;
    mark_descendants_stale(nodes, index);
    nodes_ = std::move(nodes);
}

RootParentTransform ActorRootAttachments::world_transform(std::uint64_t index) {
    const RootAttachmentNode& node = entry(index);
    if (!node.linked) return transform_of(node.placement);
    if (!node.placement.placed) return node.world;
    Nodes nodes = nodes_;
    const RootParentTransform world = resolve_world(nodes, index);
    nodes_ = std::move(nodes);
    return world;
}

ResolvedRoot ActorRootAttachments::snapshot(std::uint64_t index) {
    if (!entry(index).linked) return derive(nodes_, index);
    Nodes nodes = nodes_;
    const ResolvedRoot resolved = derive(nodes, index);
    nodes_ = std::move(nodes);
    return resolved;
}

}  // namespace tovik
