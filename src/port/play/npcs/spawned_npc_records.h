#pragma once
// The play session's books on the NPCs its generators spawned: one record per
// spawned NPC keyed by its actor index, and what the session does with them
// for the generators: the immediate deactivation of a listed NPC and the
// received despawn and health messages of a network game. The lines these
// steps print stand for console routines and carry their addresses. Game
// thread only.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "generator_world.h"

namespace tovik {

// One generator-spawned NPC, made by the spawn path; it lives until the level
// ends. Code that looks for the live spawned NPC of an object ID skips a
// record with either mark set.
struct SpawnedNpcRecord {
    std::uint64_t figure = 0;  // the NPC's place in the session's figure list
    std::uint32_t generator = 0;
    std::uint32_t object_id = 0;     // the ID scripts name it by
    std::uint32_t network_word = 0;  // its "+c": the owner's slot + 1 in the top byte
    std::uint32_t serial = 0;
    std::uint64_t network_object = 0;  // the network game's object of the word; 0 none
    // Set once the NPC is ready to go: a deferred release deletes it only
    // then, and it no longer names a live NPC.
    std::uint8_t removal_mark = 0;
    // Set when a new spawn took this record's object ID while this actor's
    // deferred deletion was pending: the ID names the new NPC from then on.
    std::uint8_t id_handed_on = 0;
    // Set once the NPC, out of the traversal after its removal was asked
    // for, has been flushed from the scripts' traversal.
    std::uint8_t flushed = 0;
};

// Ordered by actor index, so "the first (or last) in actor order" is the
// map's order.
using SpawnedNpcRecords = std::map<std::uint32_t, SpawnedNpcRecord>;

// The record of the actor; "Generator <caller>: not a spawned actor" without
// one. The caller names the console routine or step it stands for
// ("003cb230", "despawn message").
SpawnedNpcRecord& spawned_npc_record(SpawnedNpcRecords& records, std::uint32_t actor,
                                     std::string_view caller);
const SpawnedNpcRecord& spawned_npc_record(const SpawnedNpcRecords& records, std::uint32_t actor,
                                           std::string_view caller);

// A word as the generator lines print it: lower-case hexadecimal, no padding.
std::string npc_word_hex(std::uint32_t word);

// What the deactivation of a listed NPC does to the world and the scripts.
struct ListedNpcDeactivationHost {
    // The actor deactivated with its effect slots released.
    std::function<void(std::uint32_t actor)> deactivate;
    bool network_game = false;
    // Network games: the generator's DespawnedNPCMsg sent for the word.
    std::function<void(std::uint32_t generator, std::uint32_t word)> send_despawned;
    // Otherwise: {generator, actor, kind} queued as a DespawnedNPCMsg for the
    // scripts.
    std::function<void(std::uint32_t generator, std::uint32_t actor, std::uint8_t kind)>
        queue_despawned;
};

// Console 00220bb0 on one listed NPC: the entry's actor must still be a
// spawned NPC under the entry's word, else "00220c14: Generator <id>'s +90
// handle no longer resolves (the original calls virtual +60 through null)".
void deactivate_listed_npc(const SpawnedNpcRecords& records, std::uint32_t generator,
                           const GeneratorListEntry& entry, const ListedNpcDeactivationHost& host,
                           std::uint32_t frame, std::ostream& out);

// A received despawn message (0x0051f068) and health message (0x004e0ee0).
struct GeneratorDespawnMessage {
    std::uint32_t generator = 0;
    std::uint32_t word = 0;
};
struct GeneratorHealthMessage {
    std::uint32_t word = 0;
    std::uint8_t local_player = 0;  // set: the message is for actor 0
    std::int32_t health = 0;
};

// What the received messages ask of the actor world and the session's other
// books.
struct GeneratorMessageActors {
    std::function<bool(std::uint32_t actor)> deleted;
    std::function<bool(std::uint32_t actor)> in_traversal;
    // The figure index: the actor of an NPC figure with the word.
    std::function<std::optional<std::uint32_t>(std::uint32_t word)> figure_actor;
    // A remote human with the word that is not gone.
    std::function<std::optional<std::uint32_t>(std::uint32_t word)> remote_human;
    std::function<void(std::uint32_t actor, float hit_points)> set_hit_points;
};

// The despawn of the live spawned NPC with the message's word (the last in
// actor order whose actor is not deleted and is in the traversal) through
// the generator world; "Despawn message 0x0051f068 to generator <id>: not a
// generator of the level" for another generator. Prints its "LAN: despawn
// message ..." line either way.
void receive_despawn_message(GeneratorWorld& world, const SpawnedNpcRecords& records,
                             const GeneratorDespawnMessage& message,
                             const GeneratorMessageActors& actors,
                             const GeneratorActorHost& generator_actors,
                             const GeneratorNetPrelogicHost& prelogic, std::uint32_t frame,
                             std::ostream& out);

// The message's health as the hit points of the local player (flag set) or of
// the first live spawned NPC, NPC figure or remote human with its word;
// prints its "LAN (132ln5h14c): health message ..." line.
void receive_health_message(const SpawnedNpcRecords& records, const GeneratorHealthMessage& message,
                            const GeneratorMessageActors& actors, std::uint32_t frame,
                            std::ostream& out);

// A deferred release of a spawned NPC, scheduled when its generator lets it
// go (console 003cb230) and run when it comes due (003cb4f0 -> 0040bf50).
struct DeferredNpcRelease {
    std::uint32_t actor = 0;
    std::uint64_t slot_key = 0;  // the actor slot's key when it was scheduled
    // The network game's deletion record of the NPC, when one is involved.
    std::optional<std::uint64_t> network_deletion;
    std::uint32_t delay_ms = 0;  // the console's millisecond word
};

// Schedules the release of a spawned NPC its generator let go, after 1.0
// second: this is where the record's removal mark is set, since from here on
// the NPC is on its way out and no longer names a live NPC. "Generator
// 003cb230: not a spawned actor" for an actor without a record.
DeferredNpcRelease schedule_npc_release(SpawnedNpcRecords& records, std::uint32_t actor,
                                        std::uint64_t slot_key,
                                        std::optional<std::uint64_t> network_deletion);

// What one NPC's teardown let go: its destructor's child calls and the loop
// sounds it collected.
struct SpawnedNpcTeardownResult {
    std::size_t child_calls = 0;
    std::vector<std::string> loop_sounds;
};

struct DeferredNpcReleaseHost {
    std::function<bool(std::uint32_t actor)> deleted;
    std::function<bool(std::uint32_t actor)> removal_pending;
    std::function<bool(std::uint32_t actor)> in_traversal;
    std::function<std::uint64_t(std::uint32_t actor)> slot_key;  // ActorWorld::key
    // Whether the deletion record is still the NPC's current incarnation.
    std::function<bool(std::uint64_t deletion)> deletion_current;
    // The network game's spawned-NPC deletion; empty when it declines.
    std::function<std::optional<SpawnedNpcTeardownResult>(std::uint32_t actor,
                                                          std::uint64_t deletion)>
        network_delete;
    // The NPC AI's spawned-NPC teardown (the child calls of destructor
    // 001b57c0).
    std::function<SpawnedNpcTeardownResult(std::uint32_t actor)> teardown;
    std::function<void(const std::string& sound)> stop_loop_sound;
    std::function<void(std::uint32_t actor)> delete_actor;
    // The ID dropped from the mission scripts' spawned NPCs and the script
    // NPCs.
    std::function<void(std::uint32_t object_id)> drop_script_id;
};

// Runs a due release: nothing while the actor is deleted, or in the
// traversal with no removal pending, or when its network deletion is no
// longer current; otherwise the NPC is torn down and deleted and its line
// printed. A missing record is the map's "invalid map<K, T> key"; a reused
// actor slot "003cb4f0: deferred NPC lifetime was replaced before deletion";
// a record without its removal mark "0040bf50: delete before removal flush is
// not hosted".
void release_deferred_npc(const SpawnedNpcRecords& records, const DeferredNpcRelease& release,
                          const DeferredNpcReleaseHost& host, std::ostream& out);

}  // namespace tovik
