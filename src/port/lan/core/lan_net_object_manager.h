#pragma once
// The object manager: the console key map, the network object registries
// (NPC blocks, generators, hotboxes, objectives, placements), the
// incarnations of the keys and the targets a received message names.

#include "lan_net_part.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovik::lan {

// A target the receive side stores (key 0xFFFFFFFF: none).
struct StoredTarget {
    std::uint32_t key = 0xFFFFFFFFu;
    std::uint64_t token = 0;
    std::uint64_t expected = 0;
    std::uint64_t stamp = 0;
};

// The object IDs of this console's network game: an ID is this
// console's once the play made an object under it (a generator's NPC,
// its own or a received one) and until it lets the object go. A
// received NPC's word is asked both as its low 24 bits and whole.
struct LocalObjectIds {
    std::set<std::uint32_t> ids;
    bool contains(std::uint32_t id) const { return ids.contains(id); }
    void add(std::uint32_t id) { ids.insert(id); }
    void erase(std::uint32_t id) { ids.erase(id); }
};

struct ObjectiveEntry {
    std::uint32_t key = 0;
    std::uint32_t block = 0;
};

struct QueuedClassCall {
    std::uint32_t key = 0;
    bool changed = false;
};

// The network key of client `client`'s player (its human).
constexpr std::uint32_t lan_player_key(std::uint32_t client) {
    return ((client & 0xFFu) << 24) + 0x01000001u;
}

class LanObjectManager final : public LanNetPart {
public:
    using LanNetPart::LanNetPart;

    std::uint16_t local_client_index();
    std::uint32_t local_player_key();
    // The consoles this one is connected to, and the other consoles' humans
    // the core has in the level (each with its network block).
    std::uint32_t peer_count() const;
    std::uint32_t remote_human_count() const;
    // Why client `client` last left (a LanLeaveReason), 0 while it never
    // left or without the engine.
    std::uint8_t leave_reason(std::uint16_t client) const;
    std::uint32_t human_block_of_key(std::uint32_t key);
    std::uint32_t key_of_remote_human_block(std::uint32_t block) const;
    std::uint32_t key_of_block(std::uint32_t block);
    std::uint32_t client_player_block(std::int32_t client);
    std::uint64_t object_for_key(std::uint32_t key) const;
    std::uint64_t registered_npc_object(std::uint32_t key) const;
    std::optional<bool> npc_block_owner_differs(std::uint32_t key, std::uint64_t token);
    bool object_matches_key(std::uint32_t key, std::uint64_t token, std::uint64_t expected,
                            std::uint64_t actual) const;
    QueuedActorTarget resolve_target(std::uint32_t raw, std::uint32_t block);
    bool target_is_current(const StoredTarget& stored, std::uint64_t actual) const;
    bool stats_target_is_current(const StatsTarget& stored, std::uint64_t actual) const;
    std::uint32_t block_of_key(std::uint32_t key, bool allow_mirror);
    // Hands the key a fresh incarnation token (never 0, always growing).
    std::uint64_t bind_incarnation(std::uint32_t key);
    // Network object registries.
    void register_npc(std::uint32_t key, std::int32_t generator);
    LocalObjectIds local_object_ids;
    // A received generator NPC's network word belongs to the generator: the
    // word gets its NPC block under the generator (the rest of the received
    // spawn works on that block), or, when it has one, only the generator.
    void record_generator_word(std::uint32_t word, std::uint32_t generator);
    void unregister_npc(std::uint32_t key);
    void install_remote_controller(std::uint32_t block);
    void register_generator(std::uint32_t id, float x, float y, float z);
    std::uint32_t generator_block(std::uint32_t id) const;
    void clear_generators();
    void register_received_hotbox(std::uint32_t id);
    void register_objective(std::uint32_t script_id);
    void register_particle_placement(std::uint32_t id);
    // Empties the particle placement registry and rewinds its blocks to the
    // region's start.
    void clear_particle_placements();
    std::vector<std::pair<std::uint32_t, std::uint32_t>> key_map;
    std::map<std::uint32_t, std::uint64_t> incarnations;
    std::uint64_t incarnation_counter = 1;
    std::set<std::uint32_t> constructed_lists;
    // The stable console blocks that stand for placed objects (key -> block):
    // the same key keeps its block while the core lives, refilled from the
    // object's record each time it is asked for.
    std::map<std::uint32_t, std::uint32_t> floor_mirrors;
    std::uint32_t mirror_placed_object(std::uint32_t key, const PlacedObjectRecord& record);
    void fill_floor_mirror(std::uint32_t block, std::uint32_t key,
                           const std::array<std::uint32_t, 16>& matrix);
    std::map<std::uint32_t, std::uint32_t> npc_blocks;
    std::vector<std::uint32_t> npc_block_free_list;
    // Where each level registry hands out its first block; a level end
    // starts them over.
    static constexpr std::uint32_t kNpcBlocksFirst = 0x01D50000u;
    static constexpr std::uint32_t kHotboxBlocksFirst = 0x02400000u;
    static constexpr std::uint32_t kObjectiveBlocksFirst = 0x01D46100u;
    static constexpr std::uint32_t kPlacementBlocksFirst = 0x01D34000u;
    std::uint32_t npc_block_next = kNpcBlocksFirst;
    std::map<std::uint32_t, std::uint32_t> spawn_generators;
    std::map<std::uint32_t, std::uint32_t> generator_blocks;
    std::uint32_t generator_block_next = 0x01D39000u;
    std::map<std::uint32_t, std::uint32_t> received_hotbox_blocks;
    std::uint32_t received_hotbox_next = kHotboxBlocksFirst;
    std::map<std::uint32_t, ObjectiveEntry> objective_blocks;
    std::int32_t objective_counter = 0;
    std::uint32_t objective_block_next = kObjectiveBlocksFirst;
    std::map<std::uint32_t, std::uint32_t> placement_blocks;
    std::uint32_t placement_block_next = kPlacementBlocksFirst;
    // The first objective (in key order) whose block is `block`, or `end`.
    using ObjectivePosition = std::map<std::uint32_t, ObjectiveEntry>::const_iterator;
    static ObjectivePosition find_objective_node(ObjectivePosition first, ObjectivePosition end,
                                                 std::uint32_t block);
    // Synthetic characters awaiting their remote delete: the deferred
    // record's address -> the remote human's entry, block << 32 | key.
    std::map<std::uint32_t, std::uint64_t> pending_remote_deletes;
    // The console routines this part serves, each with its member.
    static std::span<const LanHandler> handlers();
    // Drops every key-map entry of an object and its NPC registration.
    // Answers how many pairs went.
    std::uint32_t forget_object_keys(std::uint32_t object);
    // The LAN key of an object in `key_map`, 0 when it has none.
    std::uint32_t key_of_object(std::uint32_t object) const;
    // The operations on a queued record's target while the play session
    // delivers it: the LAN key of a receiver whose message handler is the
    // body native (none for no receiver or the ignored virtual), whether the
    // receiver is still live, and its class's +0x14 with {key, whether the
    // answer is another object}.
    std::optional<std::uint32_t> queued_body_native_target(const QueuedActorTarget& target);
    bool queued_target_alive(const QueuedActorTarget& target);
    QueuedClassCall queued_target_class_call(const QueuedActorTarget& target);

    // The play session's hooks this part serves (lan_net_object_manager_hooks.inl).
#define TOVIK_LAN_CORE_HOOK(name, serves, ...) __VA_ARGS__ name;
#include "lan_net_object_manager_hooks.inl"
#undef TOVIK_LAN_CORE_HOOK

private:
    // Refuses `address` for a published scope the raw object manager has not
    // constructed.
    void require_published(std::uint32_t address, std::uint32_t scope) const;
    // Each serves its console routines (its rows in handlers()).
    LanServeMember serve_find_object;
    LanServeMember serve_scope_remove;
    LanServeMember serve_scope_add;
    LanServeMember serve_find_object_in_scope;
    LanServeMember serve_scope_destroy;
    LanServeMember serve_scope_construct;
    LanServeMember serve_new_object_id;
    LanServeMember serve_find_object_by_parts;
    LanServeMember serve_register_root_object;
    LanServeMember serve_unregister_world_object;
    LanServeMember serve_register_world_object;
    LanServeMember serve_object_lookup_by_id;
    LanServeMember serve_remove_all;
    LanServeMember serve_delete_now;
    LanServeMember serve_schedule_deferred_delete;
    LanServeMember serve_deferred_delete_record_destroy;
};

}  // namespace tovik::lan
