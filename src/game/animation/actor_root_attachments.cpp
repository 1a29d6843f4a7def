/*
 * Keeps a table of root placements and works out their world transforms, either through a parent
 * node in the table, under an external parent, or alone. Each placement's flags placed, evaluated
 * and world_set mark the cached world transform, world motion and secondary transform of a linked
 * node as stale. Changes to a node mark its descendants stale; queries recompute what is stale and
 * clear the flags. Operations that can fail partway work on a copy of the table, or compute aside,
 * and store the result at the end.
 */
#include "actor_root_attachments.h"

#include <array>
#include <stdexcept>
#include <utility>

#include "actor_root_world.h"
#include "pose_matrix.h"

namespace tovik {

namespace {

constexpr const char* kIndex = "Root attachment index";
constexpr const char* kArithmetic = "Invalid root attachment arithmetic";

[[noreturn]] void actor_root_attachments_fail(const char* text) {
    throw std::runtime_error(text);
}

using Nodes = std::vector<RootAttachmentNode>;

RootAttachmentNode& node_at(Nodes& nodes, std::uint64_t index) {
    if (index >= nodes.size()) actor_root_attachments_fail(kIndex);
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

// Wrapped around single products and sums below, so a bad intermediate value is refused even where
// the end result would look normal.
float checked(float v) {
    if (!is_normal_or_zero_float(v)) actor_root_attachments_fail(kArithmetic);
    return v;
}

// v turned by T's rotation through the rows of T's matrix, w kept.
Float4 rotate_by(const RootParentTransform& t, const Float4& v) {
    // The position goes into the matrix but elements 12 to 14 are not read, so a displacement is
    // turned without being shifted.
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

// An unlinked node's world transform: under its external parent, if any.
RootParentTransform unlinked_world(const RootAttachmentNode& n) {
    return n.external_parent ? compose(*n.external_parent, transform_of(n.placement))
                             : transform_of(n.placement);
}

// v turned back by q (w kept); the negated components must be zero or normal.
Float4 inverse_rotate(const Float4& q, const Float4& v) {
    // Negating x, y and z of a unit quaternion gives the opposite turn, and the zero position
    // keeps the parent's place out of the result.
    const RootParentTransform back{{checked(-q[0]), checked(-q[1]), checked(-q[2]), q[3]},
                                   {0.0f, 0.0f, 0.0f, 1.0f}};
    Float4 out = apply_root_transform(back, v);
    out[3] = v[3];
    return out;
}

void set_transform(RootPlacement& p, const RootParentTransform& t) {
    p.rotation = t.rotation;
    p.position = t.position;
    p.placed = true;
}

// Sets all three flags on every node below index, but not on index itself, which the callers
// handle. A child index outside the table throws partway, so callers pass a copy whenever there
// are children.
void mark_descendants_stale(Nodes& nodes, std::uint64_t index) {
    // A root without children, the common case every frame, needs no walk
    // (and no walk's bookkeeping on the heap).
    if (node_at(nodes, index).children.empty()) return;
    std::vector<bool> seen(nodes.size(), false);
    std::vector<std::uint64_t> stack = node_at(nodes, index).children;
    while (!stack.empty()) {
        const std::uint64_t c = stack.back();
        stack.pop_back();
        RootAttachmentNode& child = node_at(nodes, c);
        // A node reached twice is expanded once, so the walk ends even if the child lists lead
        // back to a node already visited.
        if (seen[c]) continue;
        seen[c] = true;
        child.placement.placed = child.placement.evaluated = child.placement.world_set = true;
        stack.insert(stack.end(), child.children.begin(), child.children.end());
    }
}

// The node's world transform, refreshing the caches of its stale ancestors.
RootParentTransform resolve_world(Nodes& nodes, std::uint64_t index) {
    RootAttachmentNode& start = node_at(nodes, index);
    if (!start.linked) return unlinked_world(start);
    std::vector<std::uint64_t> chain;
    std::uint64_t cur = index;
    for (;;) {
        const RootAttachmentNode& n = node_at(nodes, cur);
        if (!n.placement.placed) break;
        // A chain can hold each node at most once, so one as long as the table that still wants to
        // grow has come round to a node it already contains.
        if (chain.size() == nodes.size())
            actor_root_attachments_fail("Root attachment parents form a loop");
        chain.push_back(cur);
        cur = n.parent;
        // An unlinked parent has no cached world to refresh; it ends the chain and is worked out
        // from its placement below.
        if (!node_at(nodes, cur).linked) break;
    }
    // Runs from the top down, because each node needs its parent's finished world. With C under B
    // under an unlinked A and both stale, the chain is C, B; B is computed from A first, then C
    // from B.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        RootAttachmentNode& n = nodes[*it];
        const RootAttachmentNode& parent = node_at(nodes, n.parent);
        const RootParentTransform above = parent.linked ? parent.world : unlinked_world(parent);
        n.world = compose(above, transform_of(n.placement));
        // Cleared only after the world is stored, so a throw in compose leaves this node stale and
        // the ones above it correctly finished.
        n.placement.placed = false;
    }
    return nodes[index].world;
}

// resolve_world's work without its stores, for a chain of at most
// kShortChain placed nodes: the chain from the node up and each one's new
// world, in the order resolve_world works them out, so the errors and the
// values are its own. False, before any arithmetic, for a longer chain.
// `at(i)` is node i, raising kIndex past the last of `count`.
constexpr std::size_t kShortChain = 8;
// The two arrays run in parallel: nodes[0] is the node asked for and worlds[0] its result, with
// ancestors at higher positions.
struct ShortChain {
    std::array<std::uint64_t, kShortChain> nodes{};
    std::array<RootParentTransform, kShortChain> worlds{};
    std::size_t size = 0;
};

template <typename At>
bool resolve_short_chain(const At& at, std::size_t count, std::uint64_t index, ShortChain& out) {
    out.size = 0;
    std::uint64_t cur = index;
    for (;;) {
        const RootAttachmentNode& n = at(cur);
        if (!n.placement.placed) break;
        // Tested before the length limit, so in a table of five nodes a loop is reported here
        // after five steps. In a table of more than eight, a loop returns false at eight and
        // resolve_world reports it.
        if (out.size == count) actor_root_attachments_fail("Root attachment parents form a loop");
        if (out.size == kShortChain) return false;
        out.nodes[out.size++] = cur;
        cur = n.parent;
        if (!at(cur).linked) break;
    }
    for (std::size_t k = out.size; k-- > 0;) {
        const RootAttachmentNode& n = at(out.nodes[k]);
        RootParentTransform above;
        if (k + 1 < out.size) {
            // The parent is the next chain entry and still stale in the table, so its new world is
            // taken from out and not from the node.
            above = out.worlds[k + 1];
        } else {
            const RootAttachmentNode& parent = at(n.parent);
            above = parent.linked ? parent.world : unlinked_world(parent);
        }
        out.worlds[k] = compose(above, transform_of(n.placement));
    }
    return true;
}

// Works out all three world values of a node. For an unlinked node nothing is written; for a
// linked one the caches are refreshed one after another, and a throw can leave some done and some
// not, so callers with a linked node pass a copy.
ResolvedRoot derive(Nodes& nodes, std::uint64_t index) {
    RootAttachmentNode& n = node_at(nodes, index);
    if (!n.linked) {
        if (!n.external_parent)
            return {transform_of(n.placement), n.placement.displacement,
                    secondary_of(n.placement)};
        const RootParentTransform& e = *n.external_parent;
        // The displacement is only turned by the external parent, while both transforms are fully
        // composed with it.
        return {compose(e, transform_of(n.placement)), rotate_by(e, n.placement.displacement),
                compose(e, secondary_of(n.placement))};
    }
    const RootParentTransform world = resolve_world(nodes, index);
    const RootParentTransform above = resolve_world(nodes, nodes[index].parent);
    RootAttachmentNode& node = nodes[index];
    // The three caches go stale independently: resolve_world clears placed alone, so the motion
    // and the secondary transform need their own flags to be refreshed later.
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

// The transform the node's placement is relative to: its parent node's world
// transform, its external parent, or none.
std::optional<RootParentTransform> parent_transform(Nodes& nodes, std::uint64_t index) {
    const RootAttachmentNode& node = node_at(nodes, index);
    if (node.linked) return resolve_world(nodes, node.parent);
    return node.external_parent;
}

}  // namespace

void validate_root_placement(const RootPlacement& p) {
    for (const Float4* v :
         {&p.rotation, &p.position, &p.displacement, &p.world_rotation, &p.world_position}) {
        for (float c : *v) checked(c);
    }
    // Exactly 1 is required in the fourth component of both positions, with no tolerance.
    if (p.position[3] != 1.0f || p.world_position[3] != 1.0f) {
        actor_root_attachments_fail("Root attachment requires affine retained placements");
    }
}

// The returned index stays valid, since nodes are only appended here and a refused placement
// leaves the table as it was.
std::uint64_t ActorRootAttachments::add(const RootPlacement& placement) {
    validate_root_placement(placement);
    if (nodes_.size() >= kMaxRootAttachments)
        actor_root_attachments_fail("Root attachment node limit");
    RootAttachmentNode node;
    node.placement = placement;
    nodes_.push_back(std::move(node));
    return nodes_.size() - 1;
}

// Do not hold the reference across a change: add may reallocate the table, and the methods that
// move a copy into nodes_ release the old storage.
RootAttachmentNode& ActorRootAttachments::entry(std::uint64_t index) {
    return node_at(nodes_, index);
}

const RootAttachmentNode& ActorRootAttachments::entry(std::uint64_t index) const {
    if (index >= nodes_.size()) actor_root_attachments_fail(kIndex);
    return nodes_[index];
}

bool ActorRootAttachments::is_bound(std::uint64_t index) const {
    const RootAttachmentNode& node = entry(index);
    return node.linked || node.external_parent.has_value();
}

void ActorRootAttachments::assign(std::uint64_t index, const RootPlacement& placement) {
    // Called for its range check alone, as store indexes the table without one.
    entry(index);
    validate_root_placement(placement);
    const auto store = [&](Nodes& table) {
        RootPlacement& stored = table[index].placement;
        stored = placement;
        // The incoming flags are overridden, so whatever the caller had in them, the caches are
        // recomputed at the next query.
        stored.placed = stored.evaluated = stored.world_set = true;
    };
    // As for a world value: in place without children, else on a copy.
    if (nodes_[index].children.empty()) {
        store(nodes_);
        return;
    }
    Nodes nodes = nodes_;
    store(nodes);
    mark_descendants_stale(nodes, index);
    nodes_ = std::move(nodes);
}

// Unlike assign, keeps the flags of the given placement. Since a cleared flag means that the cache
// is good, the caches have to be filled before those flags are put back.
void ActorRootAttachments::restore(std::uint64_t index, const RootPlacement& placement) {
    entry(index);
    validate_root_placement(placement);
    Nodes nodes = nodes_;
    nodes[index].placement = placement;
    nodes[index].placement.placed = nodes[index].placement.evaluated =
        nodes[index].placement.world_set = true;
    mark_descendants_stale(nodes, index);
    // Run with all flags set, this recomputes each cache of a linked node, and it also throws if
    // the placement cannot be resolved, while nodes_ is still untouched.
    derive(nodes, index);
    RootPlacement& stored = nodes[index].placement;
    stored.placed = placement.placed;
    stored.evaluated = placement.evaluated;
    stored.world_set = placement.world_set;
    nodes_ = std::move(nodes);
}

void ActorRootAttachments::attach_external(std::uint64_t index, const RootParentTransform& parent,
                                           bool snap) {
    const RootAttachmentNode& current = entry(index);
    if (current.linked || current.external_parent)
        actor_root_attachments_fail("Root attachment external parent of a parented node");
    Nodes nodes = nodes_;
    // The world values are taken before the parent is set; afterwards the same placement would be
    // read as relative to that parent.
    const ResolvedRoot d = derive(nodes, index);
    RootAttachmentNode& node = nodes[index];
    compose(parent, transform_of(node.placement));  // refuses a parent it cannot compose
    node.external_parent = parent;
    const RootParentTransform inverse = invert_root_transform(parent);
    RootPlacement& p = node.placement;
    // Rewrites the placement so that the world transform stays where it was. With an unturned
    // parent at x = 10 and the node at world x = 12, the stored x becomes 2, and composing gives
    // 12 again.
    set_transform(p, compose(inverse, d.world));
    p.displacement = inverse_rotate(parent.rotation, d.world_motion);
    p.evaluated = true;
    const RootParentTransform secondary = compose(inverse, d.world_secondary);
    p.world_rotation = secondary.rotation;
    p.world_position = secondary.position;
    p.world_set = true;
    // Replaces the kept transform by the default one, so the node moves to the parent. The
    // displacement and the secondary transform computed above remain.
    if (snap) set_transform(p, RootParentTransform{});
    validate_root_placement(p);
    mark_descendants_stale(nodes, index);
    nodes_ = std::move(nodes);
}

void ActorRootAttachments::move_external(std::uint64_t index, const RootParentTransform& parent) {
    const RootAttachmentNode& current = entry(index);
    if (!current.external_parent)
        actor_root_attachments_fail("Root attachment has no external parent");
    // The result is dropped; the call is here to refuse an unusable parent before the table is
    // copied.
    compose(parent, transform_of(current.placement));
    Nodes nodes = nodes_;
    nodes[index].external_parent = parent;
    // The placement is kept, so the node moves with its parent. Its own flags need no change,
    // because an unlinked node is computed anew at each query; only linked descendants hold caches
    // that depend on it.
    mark_descendants_stale(nodes, index);
    nodes_ = std::move(nodes);
}

void ActorRootAttachments::detach_external(std::uint64_t index) {
    if (!entry(index).external_parent) return;
    Nodes nodes = nodes_;
    // Resolved while the parent is still in place, so that the world values can become the
    // placement and the node does not jump when the parent is dropped.
    const ResolvedRoot d = derive(nodes, index);
    RootAttachmentNode& node = nodes[index];
    node.external_parent.reset();
    RootPlacement& p = node.placement;
    set_transform(p, d.world);
    p.displacement = d.world_motion;
    p.world_rotation = d.world_secondary.rotation;
    p.world_position = d.world_secondary.position;
    p.evaluated = p.world_set = true;
    validate_root_placement(p);
    mark_descendants_stale(nodes, index);
    nodes_ = std::move(nodes);
}

namespace {

template <typename Place>
void set_world_value(std::vector<RootAttachmentNode>& table, std::uint64_t index, Place place) {
    node_at(table, index);
    // May refresh ancestor caches directly in the table. That is harmless if a later step throws,
    // since it changes no placement and each refreshed node is complete. The pointer handed to
    // place refers to this local value and must not be kept.
    const std::optional<RootParentTransform> parent = parent_transform(table, index);
    RootPlacement placement = table[index].placement;
    place(placement, parent ? &*parent : nullptr);
    validate_root_placement(placement);
    // Without children nothing after this point can fail: the placement is
    // written in place. Otherwise the walk over the children works on a copy
    // that replaces the table only when it is done.
    if (table[index].children.empty()) {
        table[index].placement = placement;
        return;
    }
    Nodes nodes = table;
    nodes[index].placement = placement;
    mark_descendants_stale(nodes, index);
    table = std::move(nodes);
}

}  // namespace

void ActorRootAttachments::set_world_rotation(std::uint64_t index, const Float4& rotation,
                                              bool fresh) {
    set_world_value(nodes_, index, [&](RootPlacement& p, const RootParentTransform* parent) {
        place_root_rotation(p, rotation, parent ? &parent->rotation : nullptr);
        if (fresh) p.steps = 0;
    });
}

void ActorRootAttachments::set_world_transform(std::uint64_t index,
                                               const RootParentTransform& transform, bool fresh) {
    set_world_value(nodes_, index, [&](RootPlacement& p, const RootParentTransform* parent) {
        place_root_transform(p, transform, parent);
        if (fresh) p.steps = 0;
    });
}

void ActorRootAttachments::set_world_position(std::uint64_t index, const Float4& position) {
    set_world_value(nodes_, index, [&](RootPlacement& p, const RootParentTransform* parent) {
        place_root_position(p, position, parent);
    });
}

void ActorRootAttachments::set_children_transform(std::uint64_t index,
                                                  const RootParentTransform& transform) {
    if (entry(index).children.empty()) return;
    Nodes nodes = nodes_;
    // All children are changed in one copy, so a child that is refused leaves the others unchanged
    // too. Each child's own subtree is marked, as its cached worlds hang on the child's transform.
    for (const std::uint64_t c : nodes[index].children) {
        RootPlacement& p = node_at(nodes, c).placement;
        check_root_vector(p, transform.rotation, transform.position);
        validate_root_placement(p);
        mark_descendants_stale(nodes, c);
    }
    nodes_ = std::move(nodes);
}

RootParentTransform ActorRootAttachments::world_transform(std::uint64_t index) {
    const RootAttachmentNode& node = entry(index);
    if (!node.linked) return unlinked_world(node);
    if (!node.placement.placed) return node.world;
    // A short chain is worked out aside and stored once every step has
    // passed, without a copy of the whole table.
    ShortChain chain;
    const auto at = [this](std::uint64_t i) -> const RootAttachmentNode& { return entry(i); };
    if (resolve_short_chain(at, nodes_.size(), index, chain)) {
        // Nothing in this loop can throw, so the nodes of the chain are updated together or not at
        // all. The chain has at least one entry, because a node with placed clear has returned
        // above.
        for (std::size_t k = 0; k < chain.size; ++k) {
            RootAttachmentNode& n = nodes_[chain.nodes[k]];
            n.world = chain.worlds[k];
            n.placement.placed = false;
        }
        return chain.worlds[0];
    }
    // Chains of more than eight stale nodes take this path; the copy keeps an error halfway from
    // leaving a partly refreshed table.
    Nodes nodes = nodes_;
    const RootParentTransform world = resolve_world(nodes, index);
    nodes_ = std::move(nodes);
    return world;
}

RootParentTransform ActorRootAttachments::secondary_world_transform(std::uint64_t index) {
    const RootAttachmentNode& node = entry(index);
    if (!node.linked)
        return node.external_parent ? compose(*node.external_parent, secondary_of(node.placement))
                                    : secondary_of(node.placement);
    if (!node.placement.world_set) return node.world_secondary;
    Nodes nodes = nodes_;
    // The secondary transform hangs on the parent's ordinary world transform, not on the parent's
    // secondary one.
    const RootParentTransform above = resolve_world(nodes, node.parent);
    RootAttachmentNode& n = nodes[index];
    n.world_secondary = compose(above, secondary_of(n.placement));
    n.placement.world_set = false;
    const RootParentTransform result = n.world_secondary;
    nodes_ = std::move(nodes);
    return result;
}

ResolvedRoot ActorRootAttachments::snapshot(std::uint64_t index) {
    // An unlinked node needs no copy, since derive stores nothing for it.
    if (!entry(index).linked) return derive(nodes_, index);
    Nodes nodes = nodes_;
    const ResolvedRoot resolved = derive(nodes, index);
    nodes_ = std::move(nodes);
    return resolved;
}

// Gives the value world_transform would give but leaves roots unchanged, so stale nodes stay stale
// and a repeated call does the work again. A long chain costs a copy of the whole object each
// time.
RootParentTransform peek_root_world_transform(const ActorRootAttachments& roots,
                                              std::uint64_t index) {
    const RootAttachmentNode& node = roots.entry(index);
    if (!node.linked) return unlinked_world(node);
    if (!node.placement.placed) return node.world;
    ShortChain chain;
    const auto at = [&roots](std::uint64_t i) -> const RootAttachmentNode& {
        return roots.entry(i);
    };
    if (resolve_short_chain(at, roots.size(), index, chain)) return chain.worlds[0];
    ActorRootAttachments work = roots;
    return work.world_transform(index);
}

}  // namespace tovik
