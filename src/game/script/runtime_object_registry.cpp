/*
 * Issues handles for script-visible objects and decides later whether a handle is still live. A
 * registration takes the next number from a shared generation counter, and so does a controller
 * projection, so reusing an ID never revives an old handle. lookup turns an ID into a handle as
 * seen from the current scope; find turns a handle back into its record, searching live
 * registrations first and then the retained copies. Scopes must be added parent first, and a
 * current scope must be set before lookup.
 */
#include "runtime_object_registry.h"

#include <stdexcept>

namespace tovik {

namespace {

[[noreturn]] void fail(const char* message) {
    throw std::runtime_error(message);
}

constexpr std::uint64_t kLastGeneration = 0xFFFFFFFFFFFFFFFFull;

bool is_projection_kind(std::uint32_t kind) {
    return kind == 1 || kind == 2;
}

}  // namespace

void RuntimeObjectRegistry::add_scope(std::uint32_t scope, std::optional<std::uint32_t> parent) {
    if (scopes_.count(scope) != 0) {
        fail("Duplicate runtime scope");
    }
    if (parent && scopes_.count(*parent) == 0) {
        fail("Unknown runtime parent scope");
    }
    scopes_.emplace(scope, parent);
}

void RuntimeObjectRegistry::set_current_scope(std::uint32_t scope) {
    if (scopes_.count(scope) == 0) {
        fail("Unknown current runtime scope");
    }
    current_scope_ = scope;
}

void RuntimeObjectRegistry::check_generation_left() const {
    // Stopping at the last value keeps the later increment from wrapping to 0, which find and
    // id_of take as the null handle.
    if (next_generation_ == kLastGeneration) {
        fail("Runtime identity generation exhausted");
    }
}

RuntimeObjectHandle RuntimeObjectRegistry::register_id(std::uint32_t id, std::uint32_t scope,
                                                       bool admitted) {
    // The top bit is a flag that lookup strips from an ID, so a registration under such an ID
    // could not be reached.
    if ((id & kProjectionBit) != 0) {
        fail("Runtime registration ID contains projection bit");
    }
    if (scopes_.count(scope) == 0) {
        fail("Unknown object registration scope");
    }
    if (registrations_.count(id) != 0) {
        fail("Duplicate runtime object ID");
    }
    check_generation_left();
    Registration registration;
    registration.scope = scope;
    registration.admitted = admitted;
    registration.generation = next_generation_;
    registrations_.emplace(id, registration);
    ++next_generation_;
    return RuntimeObjectHandle{0, id, registration.generation};
}

RuntimeObjectHandle RuntimeObjectRegistry::register_actor_id(std::uint32_t id,
                                                             std::uint32_t scope) {
    return register_id(id, scope, true);
}

RuntimeObjectHandle RuntimeObjectRegistry::register_object_id(std::uint32_t id,
                                                              std::uint32_t scope) {
    return register_id(id, scope, false);
}

RuntimeObjectHandle RuntimeObjectRegistry::create_world_object(std::int32_t category,
                                                               std::uint32_t scope) {
    // The allocator works on a copy of the counters, kept only when the
    // registration succeeds.
    DynamicIdCounters counters = counters_;
    // The test goes through lookup, so only objects visible from the current scope count as taken
    // here; register_id still refuses an ID that is registered out of sight.
    const std::uint32_t id = allocate_dynamic_object_id(
        counters, category,
        [this](std::uint32_t candidate) { return lookup(candidate).generation != 0; });
    const RuntimeObjectHandle handle = register_id(id, scope, false);
    counters_ = counters;
    return handle;
}

const RuntimeObjectRegistry::Registration& RuntimeObjectRegistry::registration(
    std::uint32_t id) const {
    if ((id & kProjectionBit) != 0) {
        fail("Runtime registration ID contains projection bit");
    }
    const auto found = registrations_.find(id);
    if (found == registrations_.end()) {
        fail("Unknown runtime object ID");
    }
    return found->second;
}

RuntimeObjectRegistry::Registration& RuntimeObjectRegistry::registration_for_change(
    std::uint32_t id) {
    return const_cast<Registration&>(registration(id));
}

RuntimeObjectHandle RuntimeObjectRegistry::project_controller(std::uint32_t id,
                                                              std::uint32_t kind) {
    Registration& registration = registration_for_change(id);
    if (!registration.admitted) {
        fail("Only admitted NPCs support controller projection");
    }
    if (!is_projection_kind(kind)) {
        fail("Invalid runtime controller kind");
    }
    check_generation_left();
    // A second projection replaces the first and takes a new generation, so handles to the earlier
    // one stop matching in find.
    registration.projection = RuntimeObjectHandle{kind, id, next_generation_++};
    registration.has_projection = true;
    return registration.projection;
}

RuntimeObjectHandle RuntimeObjectRegistry::project_actor(const RuntimeObjectHandle& owner,
                                                         bool prefer_projection) const {
    if (owner.kind != 0) {
        fail("Actor projection requires its owner handle");
    }
    const Registration* registration = find(owner);
    // A stale owner is refused even when no projection is wanted, so the handle returned is live
    // in each case.
    if (registration == nullptr) {
        fail("Actor projection requires a live owner");
    }
    if (prefer_projection && registration->has_projection) {
        return registration->projection;
    }
    return owner;
}

RuntimeObjectHandle RuntimeObjectRegistry::owner_of(const RuntimeObjectHandle& projection) const {
    const Registration* registration =
        is_projection_kind(projection.kind) ? find(projection) : nullptr;
    if (registration == nullptr) {
        fail("GetGOBJ requires a live controller owner");
    }
    return RuntimeObjectHandle{0, projection.id, registration->generation};
}

// An ID with the projection bit asks for the owner itself, a plain one prefers the projection.
// With object 5 projected, 5 gives the projection and 0x80000005 the kind 0 handle; a missing,
// hidden or out-of-scope object gives a null handle.
RuntimeObjectHandle RuntimeObjectRegistry::lookup(std::uint32_t id) const {
    if (!current_scope_) {
        fail("Runtime lookup has no current scope");
    }
    const std::uint32_t plain = id & ~kProjectionBit;
    const auto found = registrations_.find(plain);
    if (found == registrations_.end() || found->second.out_of_traversal) {
        return RuntimeObjectHandle{};
    }
    const Registration& registration = found->second;
    // Visible when the current scope lies on the way from the registration's
    // scope up to the root. Parents exist before their children, so the
    // walk ends.
    std::uint32_t scope = registration.scope;
    // With scope 3 under scope 1, an object in 3 is visible while 1 is current, but an object in 1
    // is not visible from 3.
    while (scope != *current_scope_) {
        const auto entry = scopes_.find(scope);
        if (entry == scopes_.end() || !entry->second) {
            return RuntimeObjectHandle{};
        }
        scope = *entry->second;
    }
    if ((id & kProjectionBit) == 0 && registration.has_projection) {
        return registration.projection;
    }
    return RuntimeObjectHandle{0, plain, registration.generation};
}

const RuntimeObjectRegistry::Registration* RuntimeObjectRegistry::find(
    const RuntimeObjectHandle& handle) const {
    if (handle.generation == 0) {
        return nullptr;
    }
    auto matches = [&handle](const Registration& r) {
        if (handle.kind == 0) {
            return handle.generation == r.generation;
        }
        return is_projection_kind(handle.kind) && r.has_projection && r.projection == handle;
    };
    // A live registration may reuse the ID of a retained one, so a mismatch there does not end the
    // search. Owner handles then go straight to retained_ by generation, while a projection's
    // generation is not the map's key and needs a scan.
    if (const auto found = registrations_.find(handle.id);
        found != registrations_.end() && matches(found->second)) {
        return &found->second;
    }
    if (handle.kind == 0) {
        const auto found = retained_.find(handle.generation);
        if (found != retained_.end() && found->second.id == handle.id) {
            return &found->second.registration;
        }
        return nullptr;
    }
    if (!is_projection_kind(handle.kind)) {
        return nullptr;
    }
    for (const auto& [generation, record] : retained_) {
        if (record.id == handle.id && matches(record.registration)) {
            return &record.registration;
        }
    }
    return nullptr;
}

std::uint32_t RuntimeObjectRegistry::id_of(const RuntimeObjectHandle& handle) const {
    if (handle.generation == 0) {
        return 0xFFFFFFFFu;
    }
    if (find(handle) == nullptr) {
        fail("ID of a stale runtime object");
    }
    // Mirrors lookup: an owner gets the projection bit so that looking the result up again yields
    // the owner and not its projection.
    return handle.kind == 0 ? (handle.id | kProjectionBit) : handle.id;
}

void RuntimeObjectRegistry::unregister(std::uint32_t id) {
    // Called only for its exceptions: a projection bit or an unknown ID throws before the erase.
    registration(id);
    registrations_.erase(id);
}

void RuntimeObjectRegistry::leave_traversal_tree(std::uint32_t id) {
    Registration& registration = registration_for_change(id);
    if (registration.out_of_traversal) {
        fail("Runtime object already out of the traversal tree");
    }
    // Hides the object from lookup only; find ignores this flag, so handles already taken stay
    // live.
    registration.out_of_traversal = true;
}

RuntimeObjectHandle RuntimeObjectRegistry::retain(std::uint32_t id) {
    const Registration& registration = this->registration(id);
    const RuntimeObjectHandle owner{0, id, registration.generation};
    // The copy has to come before the erase, because registration refers into registrations_.
    // Afterwards the ID is free for a new object, while old owner and projection handles resolve
    // through the copy.
    retained_.try_emplace(owner.generation, Retained{id, registration});
    registrations_.erase(id);
    return owner;
}

void RuntimeObjectRegistry::destroy_retained(const RuntimeObjectHandle& owner) {
    if (owner.kind != 0) {
        fail("Retained destruction requires its owner handle");
    }
    const auto found = retained_.find(owner.generation);
    if (found == retained_.end() || found->second.id != owner.id) {
        fail("Unknown retained runtime lifetime");
    }
    retained_.erase(found);
}

}  // namespace tovik
