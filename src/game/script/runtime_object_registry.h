#pragma once
// The identities of the run-time objects that scripts see: which IDs are
// registered, a generation per registration so that a handle taken before an
// object went away is recognised as stale, controller projections of actors,
// retained lifetimes of departed actors, and resolution of IDs through a
// tree of scopes. Every check of an operation comes before its first change,
// so a refused operation leaves the registry as it was.

#include <cstdint>
#include <map>
#include <optional>
#include <unordered_map>

#include "dynamic_object_id.h"
#include "script_value.h"

namespace tovik {

class RuntimeObjectRegistry {
public:
    static constexpr std::uint32_t kProjectionBit = 0x80000000u;

    struct Registration {
        std::uint32_t scope = 0;
        bool admitted = false;
        std::uint64_t generation = 0;
        RuntimeObjectHandle projection;
        bool has_projection = false;
        bool out_of_traversal = false;
    };
    struct Retained {
        std::uint32_t id = 0;
        Registration registration;
    };

    void add_scope(std::uint32_t scope, std::optional<std::uint32_t> parent);
    void set_current_scope(std::uint32_t scope);

    RuntimeObjectHandle register_actor_id(std::uint32_t id, std::uint32_t scope);
    RuntimeObjectHandle register_object_id(std::uint32_t id, std::uint32_t scope);
    RuntimeObjectHandle create_world_object(std::int32_t category, std::uint32_t scope);

    RuntimeObjectHandle project_controller(std::uint32_t id, std::uint32_t kind);
    RuntimeObjectHandle project_actor(const RuntimeObjectHandle& owner,
                                      bool prefer_projection) const;
    RuntimeObjectHandle owner_of(const RuntimeObjectHandle& projection) const;

    RuntimeObjectHandle lookup(std::uint32_t id) const;
    bool is_live(const RuntimeObjectHandle& handle) const { return find(handle) != nullptr; }
    // The registration (or the retained copy) that keeps the handle live.
    const Registration* find(const RuntimeObjectHandle& handle) const;
    std::uint32_t id_of(const RuntimeObjectHandle& handle) const;

    const Registration& registration(std::uint32_t id) const;
    // Whether the ID (without the projection bit) has a registration.
    bool has_registration(std::uint32_t id) const { return registrations_.contains(id); }
    void unregister(std::uint32_t id);
    void leave_traversal_tree(std::uint32_t id);
    RuntimeObjectHandle retain(std::uint32_t id);
    void destroy_retained(const RuntimeObjectHandle& owner);

    const DynamicIdCounters& dynamic_id_counters() const { return counters_; }
    DynamicIdCounters& dynamic_id_counters() { return counters_; }

private:
    RuntimeObjectHandle register_id(std::uint32_t id, std::uint32_t scope, bool admitted);
    Registration& registration_for_change(std::uint32_t id);
    void check_generation_left() const;

    // Hashed: a look-up walks no tree, so its cost does not grow with the
    // number of objects. Nothing walks these two in order.
    std::unordered_map<std::uint32_t, std::optional<std::uint32_t>> scopes_;
    std::optional<std::uint32_t> current_scope_;
    std::unordered_map<std::uint32_t, Registration> registrations_;
    // In order of generation: a projection's search takes the oldest match.
    std::map<std::uint64_t, Retained> retained_;
    std::uint64_t next_generation_ = 1;
    DynamicIdCounters counters_{};
};

}  // namespace tovik
