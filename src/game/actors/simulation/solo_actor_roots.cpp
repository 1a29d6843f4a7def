// Root bindings and relations: an actor's floor, edge or ladder root bound
// under a root of another actor (a carried body, a climber on a partner's
// edge), and the relation chain that tells which actor ultimately holds
// which. Both sides of a binding change together: the bound actor's binding
// and the holder's child entry.

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>

#include "solo_actor_animation.h"
#include "solo_actor_impl.h"
#include "solo_actor_simulation.h"

namespace tovik {

namespace {

// Ties a root of one actor under a root of another and keeps both records in step: the bound
// actor's root_bindings and the holder's root_children. bind_root and unbind_root run on the bound
// actor and do the work; the holder's detach_children and release_child_roots call unbind_root on
// its children. Relations are kept apart from bindings: set_relation marks who holds a body, and
// bind_related then ties a root of each marked body under the holder. Clearing the relations
// leaves the bindings in place.
[[noreturn]] void solo_actor_roots_fail(const std::string& message) {
    throw std::runtime_error(message);
}

// The view points at the caller's key itself, hence the reference parameter: the key must outlive
// the view. It has four characters and no terminating zero.
std::string_view solo_actor_roots_key_text(const std::uint32_t& key) {
    return {reinterpret_cast<const char*>(&key), 4};
}

}  // namespace

// Null when the actor cannot be resolved; resolve_body is the throwing form. The actor's own
// handle needs no lookup.
SoloActorSimulation::Impl* SoloActorSimulation::Impl::find_actor(std::uint64_t other) {
    if (other == handle) return this;
    SoloActorSimulation* actor = resolve(other);
    return actor != nullptr ? &actor->impl() : nullptr;
}

SoloActorSimulation::Impl& SoloActorSimulation::Impl::resolve_body(std::uint64_t body) {
    Impl* actor = find_actor(body);
    if (actor == nullptr)
        solo_actor_roots_fail("Solo actor: the body carry reached an actor (" +
                              std::to_string(body) + ") the world does not resolve");
    return *actor;
}

std::uint64_t SoloActorSimulation::Impl::root_index(std::uint32_t key) const {
    switch (key) {
        case kFloorRootKey: return root_indexes[0];
        case kEdgeRootKey: return root_indexes[1];
        case kLadderRootKey: return root_indexes[2];
        default:
            solo_actor_roots_fail("Solo actor: a root key outside 'flor', 'edge' and 'ladd'");
    }
}

// The inverse of root_index: root_indexes[1] and kEdgeRootKey name the same root.
std::uint32_t SoloActorSimulation::Impl::carried_root_key(std::uint64_t root) const {
    if (root == root_indexes[0]) return kFloorRootKey;
    if (root == root_indexes[1]) return kEdgeRootKey;
    if (root == root_indexes[2]) return kLadderRootKey;
    solo_actor_roots_fail("Solo actor: a carried root outside 'flor', 'edge' and 'ladd'");
}

void SoloActorSimulation::Impl::bind_root(std::uint64_t root, Impl& holder, std::uint32_t key,
                                          bool reset) {
    if (&holder == this)
        solo_actor_roots_fail(
            "Solo actor: 001a6d40 under the actor's own root is not a carry binding");
    // A root has one holder at most. The old binding is undone first so that the former holder
    // loses its child entry too.
    if (root_bindings.contains(root)) unbind_root(root);
    const RootParentTransform parent = holder.roots.world_transform(holder.root_index(key));
    roots.attach_external(root, parent, reset);
    if (animation != nullptr && animation->has_anchor(solo_actor_roots_key_text(key))) {
        animation->set_anchor_reference(solo_actor_roots_key_text(key), parent);
        animation->set_anchor_pose(solo_actor_roots_key_text(key), roots.world_transform(root),
                                   reset);
    }
    root_bindings[root] = {holder.handle, key};
    holder.root_children.push_back({handle, root, key});
}

void SoloActorSimulation::Impl::unbind_root(std::uint64_t root) {
    const auto found = root_bindings.find(root);
    if (found == root_bindings.end()) return;
    const RootBinding binding = found->second;
    // Read while still attached, so that the anchor can be left where the root stood, now without
    // a reference.
    const RootParentTransform at = roots.world_transform(root);
    roots.detach_external(root);
    const std::uint32_t key = carried_root_key(root);
    if (animation != nullptr && animation->has_anchor(solo_actor_roots_key_text(key))) {
        animation->set_anchor_reference(solo_actor_roots_key_text(key), std::nullopt);
        animation->set_anchor_pose(solo_actor_roots_key_text(key), at, false);
    }
    // A holder that no longer resolves is passed over; the actor's own entry is still dropped
    // below.
    if (Impl* holder = find_actor(binding.holder)) {
        std::erase_if(holder->root_children, [&](const RootChild& child) {
            return child.child == handle && child.root == root;
        });
    }
    root_bindings.erase(root);
}

void SoloActorSimulation::Impl::detach_children(std::uint32_t key) {
    // Walks a copy, since unbind_root on the child erases the entry from this actor's own list.
    const std::vector<RootChild> children = root_children;
    for (const RootChild& child : children) {
        if (child.key != key) continue;
        if (Impl* actor = find_actor(child.child)) {
            actor->unbind_root(child.root);
        } else {
            // With the child unresolved there is nobody to unbind, so the holder drops the entry
            // itself.
            std::erase_if(root_children, [&](const RootChild& entry) {
                return entry.child == child.child && entry.root == child.root;
            });
        }
    }
}

// Each body is tied by its own root of the same key: kEdgeRootKey puts its edge root under this
// actor's edge root. A body that does not resolve throws.
void SoloActorSimulation::Impl::bind_related(std::uint32_t key) {
    for (const std::uint64_t related : related_actors) {
        Impl& body = resolve_body(related);
        body.bind_root(body.root_index(key), *this, key, true);
    }
}

// Repeating the call for the same body adds no second entry. A body held by another actor is
// refused until its has_relation is cleared.
void SoloActorSimulation::Impl::set_relation(std::uint64_t body_handle) {
    Impl& body = resolve_body(body_handle);
    if (body.has_relation != 0 && body.relation_holder != handle)
        solo_actor_roots_fail("Solo actor: 001ad8c0 on a body related to another actor");
    body.relation_holder = handle;
    body.has_relation = 1;
    if (std::find(related_actors.begin(), related_actors.end(), body.handle) ==
        related_actors.end())
        related_actors.push_back(body.handle);
}

void SoloActorSimulation::Impl::clear_relations() {
    for (const std::uint64_t related : related_actors) {
        Impl* body = find_actor(related);
        // Just a mark that still names this actor is cleared. relation_holder keeps its old value,
        // which is why set_relation tests has_relation beside it.
        if (body != nullptr && body->relation_holder == handle) body->has_relation = 0;
    }
    related_actors.clear();
}

// Frees the children whatever their key, unlike detach_children; entries whose actor no longer
// resolves go with the final clear.
void SoloActorSimulation::Impl::release_child_roots() {
    const std::vector<RootChild> children = root_children;
    for (const RootChild& child : children) {
        if (Impl* actor = find_actor(child.child)) actor->unbind_root(child.root);
    }
    root_children.clear();
}

// ---- The public side ----

std::vector<std::array<std::uint64_t, 3>> SoloActorSimulation::root_bindings() const {
    std::vector<std::array<std::uint64_t, 3>> out;
    for (const auto& [root, binding] : impl_->root_bindings)
        out.push_back({root, binding.holder, binding.key});
    return out;
}

// Each row is the child's handle, the index of its bound root and the key of this actor's root
// above it.
std::vector<std::array<std::uint64_t, 3>> SoloActorSimulation::root_children() const {
    std::vector<std::array<std::uint64_t, 3>> out;
    for (const auto& child : impl_->root_children) out.push_back({child.child, child.root, child.key});
    return out;
}

void SoloActorSimulation::bind_root(std::uint64_t root, std::uint64_t holder, std::uint32_t key,
                                    bool reset) {
    impl_->bind_root(root, impl_->resolve_body(holder), key, reset);
}

void SoloActorSimulation::unbind_root(std::uint64_t root) { impl_->unbind_root(root); }
void SoloActorSimulation::detach_children(std::uint32_t key) { impl_->detach_children(key); }
void SoloActorSimulation::bind_related(std::uint32_t key) { impl_->bind_related(key); }
void SoloActorSimulation::relate(std::uint64_t body) { impl_->set_relation(body); }
void SoloActorSimulation::clear_relations() { impl_->clear_relations(); }
float SoloActorSimulation::edge_root_weight() const { return impl_->anchor_value(1); }

}  // namespace tovik
