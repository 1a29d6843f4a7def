/*
 * Carries out what happens to spawned NPCs after their spawn: immediate deactivation, network
 * messages that find their NPC by its word, and a release in two stages. schedule_npc_release
 * marks the record and returns a ticket; when that comes due, release_deferred_npc checks that it
 * still applies, tears the NPC down and deletes the actor. Effects on the world go through
 * callbacks in host structures. Nothing here erases a record, so finding one does not prove that
 * the actor is alive, and the message handlers ask the actor callbacks as well.
 */
#include "spawned_npc_records.h"

#include <cstdio>
#include <ostream>
#include <stdexcept>

#include "host_slot.h"

namespace tovik {
namespace {

// One body serves both the const and the mutable lookup, as the returned reference takes its
// constness from the map. It stays valid until that record is erased.
template <class Records>
auto& record_in(Records& records, std::uint32_t actor, std::string_view caller) {
    const auto found = records.find(actor);
    if (found == records.end()) {
        throw std::runtime_error("Generator " + std::string(caller) + ": not a spawned actor");
    }
    return found->second;
}

constexpr const char* kDeactivation = "ListedNpcDeactivationHost";
constexpr const char* kMessageActors = "GeneratorMessageActors";

// An actor the messages may act on: not deleted and in the traversal.
bool live_in_traversal(const GeneratorMessageActors& actors, std::uint32_t actor) {
    // A deleted actor is ruled out first, and the traversal is then not asked about it.
    return !host_slot(actors.deleted, kMessageActors, "deleted")(actor) &&
           host_slot(actors.in_traversal, kMessageActors, "in_traversal")(actor);
}

}  // namespace

SpawnedNpcRecord& spawned_npc_record(SpawnedNpcRecords& records, std::uint32_t actor,
                                     std::string_view caller) {
    return record_in(records, actor, caller);
}

const SpawnedNpcRecord& spawned_npc_record(const SpawnedNpcRecords& records, std::uint32_t actor,
                                           std::string_view caller) {
    return record_in(records, actor, caller);
}

std::string npc_word_hex(std::uint32_t word) {
    // Room enough for the eight digits of a full 32-bit word and the terminator.
    char text[12];
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(word));
    return text;
}

void deactivate_listed_npc(const SpawnedNpcRecords& records, std::uint32_t generator,
                           const GeneratorListEntry& entry, const ListedNpcDeactivationHost& host,
                           std::uint32_t frame, std::ostream& out) {
    const auto found = records.find(entry.actor);
    // The actor index alone is not enough: its record must also carry the entry's word. Both are
    // checked before any callback runs, so a stale entry throws with the world unchanged.
    if (found == records.end() ||
        found->second.network_word != static_cast<std::uint32_t>(entry.key)) {
        throw std::runtime_error("00220c14: Generator " + std::to_string(generator) +
                                 "'s +90 handle no longer resolves (the original calls virtual "
                                 "+60 through null)");
    }
    const SpawnedNpcRecord& record = found->second;
    host_slot(host.deactivate, kDeactivation, "deactivate", 0x00220bb0)(entry.actor);
    // Just one of the two slots is used. A network game names the NPC by its word, the other case
    // by its actor index.
    if (host.network_game) {
        host_slot(host.send_despawned, kDeactivation, "send_despawned")(generator,
                                                                        record.network_word);
    } else {
        host_slot(host.queue_despawned, kDeactivation, "queue_despawned")(generator, entry.actor,
                                                                          2);
    }
    out << "Generator " << generator << " deactivated immediately (00220bb0) at frame " << frame
        << ": NPC 0x" << npc_word_hex(record.object_id) << " (actor " << entry.actor
        << ") +60(1), DespawnedNPCMsg queued\n";
}

void receive_despawn_message(GeneratorWorld& world, const SpawnedNpcRecords& records,
                             const GeneratorDespawnMessage& message,
                             const GeneratorMessageActors& actors,
                             const GeneratorActorHost& generator_actors,
                             const GeneratorNetPrelogicHost& prelogic, std::uint32_t frame,
                             std::ostream& out) {
    // An unknown generator is an error, while an unknown NPC further down only gets a printed
    // line.
    GeneratorState* const generator = world.find(message.generator);
    if (generator == nullptr) {
        throw std::runtime_error("Despawn message 0x0051f068 to generator " +
                                 std::to_string(message.generator) +
                                 ": not a generator of the level");
    }
    std::optional<std::uint32_t> actor;
    // The loop goes on after a match, so the last one wins: with actors 3 and 7 both live under
    // the word, 7 is taken. receive_health_message would stop at 3.
    for (const auto& [index, record] : records) {
        if (record.network_word == message.word && live_in_traversal(actors, index)) actor = index;
    }
    // The text stops inside an open parenthesis, which each outcome below closes in its own way.
    const std::string received = "LAN: despawn message 0x0051f068 of generator " +
                                 std::to_string(message.generator) + " received (+c 0x" +
                                 npc_word_hex(message.word);
    if (!actor) {
        out << received << "): no such object here (0040c540 null), 00221610 returns at frame "
            << frame << "\n";
        return;
    }
    // The despawn prints lines of its own (the NPC's deactivation, its
    // deferred release): the message's line follows them whole.
    const bool listed =
        GeneratorWorld::despawn_by_message(*generator, *actor, generator_actors, prelogic);
    out << received << ", actor " << *actor << (listed ? "" : ", not in its +90")
        << "): 002216c8 despawned it at frame " << frame << "\n";
}

void receive_health_message(const SpawnedNpcRecords& records, const GeneratorHealthMessage& message,
                            const GeneratorMessageActors& actors, std::uint32_t frame,
                            std::ostream& out) {
    std::optional<std::uint32_t> actor;
    // The flag outranks the word: actor 0 is taken with no search and no test for being live.
    if (message.local_player != 0) {
        actor = 0;
    } else {
        for (const auto& [index, record] : records) {
            if (record.network_word == message.word && live_in_traversal(actors, index)) {
                actor = index;
                break;
            }
        }
        // The sources are tried in a fixed order, each only if the one before gave nothing:
        // spawned records, then the figure index, then remote humans. A figure's actor must pass
        // the live test, while a remote human is taken as the callback returns it.
        if (!actor) {
            const std::optional<std::uint32_t> figure =
                host_slot(actors.figure_actor, kMessageActors, "figure_actor")(message.word);
            if (figure && live_in_traversal(actors, *figure)) actor = figure;
        }
        if (!actor) {
            actor = host_slot(actors.remote_human, kMessageActors, "remote_human")(message.word);
        }
    }
    // Without an actor no hit points change, but the line below is still printed and says so.
    if (actor) {
        host_slot(actors.set_hit_points, kMessageActors, "set_hit_points", 0x003cc990)(
            *actor, static_cast<float>(message.health));
    }
    out << "LAN (132ln5h14c): health message 0x004e0ee0 received for +c 0x"
        << npc_word_hex(message.word) << ": 00431a70 -> 003cc990(.., " << message.health << ", 1)";
    if (!actor) {
        out << " (no actor of the key here)";
    } else if (*actor == 0) {
        out << " on the local player";
    } else {
        out << " on actor " << *actor;
    }
    out << " at frame " << frame << "\n";
}

DeferredNpcRelease schedule_npc_release(SpawnedNpcRecords& records, std::uint32_t actor,
                                        std::uint64_t slot_key,
                                        std::optional<std::uint64_t> network_deletion) {
    // An actor without a record throws here before anything has changed. release_deferred_npc
    // refuses to delete an NPC whose mark is still 0.
    spawned_npc_record(records, actor, "003cb230").removal_mark = 1;
    return DeferredNpcRelease{actor, slot_key, network_deletion, zh_delay_ms(1.0f)};
}

void release_deferred_npc(const SpawnedNpcRecords& records, const DeferredNpcRelease& release,
                          const DeferredNpcReleaseHost& host, std::ostream& out) {
    constexpr const char* kRelease = "DeferredNpcReleaseHost";
    const auto found = records.find(release.actor);
    if (found == records.end()) throw std::out_of_range("invalid map<K, T> key");
    // This reference is read again after the actor is deleted, so the callbacks must not erase the
    // record from the map.
    const SpawnedNpcRecord& record = found->second;
    const std::uint32_t actor = release.actor;
    // An actor that is already gone ends the release quietly. This comes before the slot key test,
    // so it is not reported as a replaced one.
    if (host_slot(host.deleted, kRelease, "deleted")(actor)) return;
    // An actor still in the traversal is left alone unless its removal is pending. One that has
    // left the traversal goes on either way.
    if (!host_slot(host.removal_pending, kRelease, "removal_pending")(actor) &&
        host_slot(host.in_traversal, kRelease, "in_traversal")(actor)) {
        return;
    }
    // Actor indexes can be reused. A key that differs from the scheduled one means the index now
    // belongs to another actor, which the deletion below would hit.
    if (host_slot(host.slot_key, kRelease, "slot_key")(actor) != release.slot_key) {
        throw std::runtime_error("003cb4f0: deferred NPC lifetime was replaced before deletion");
    }
    // Asked only when the ticket carries a network deletion; one that is no longer current ends
    // the release without an error.
    if (release.network_deletion && !host_slot(host.deletion_current, kRelease,
                                               "deletion_current")(*release.network_deletion)) {
        return;
    }
    if (record.removal_mark == 0) {
        throw std::runtime_error("0040bf50: delete before removal flush is not hosted");
    }
    SpawnedNpcTeardownResult torn;
    if (release.network_deletion) {
        std::optional<SpawnedNpcTeardownResult> deleted = host_slot(
            host.network_delete, kRelease, "network_delete")(actor, *release.network_deletion);
        // The network side may decline. The release then ends with no sound stopped, no actor
        // deleted here and no line printed.
        if (!deleted) return;
        torn = std::move(*deleted);
    } else {
        torn = host_slot(host.teardown, kRelease, "teardown", 0x001b57c0)(actor);
    }
    // The sounds are known only from the teardown's result, and they are stopped before the actor
    // is deleted.
    for (const std::string& sound : torn.loop_sounds) {
        host_slot(host.stop_loop_sound, kRelease, "stop_loop_sound")(sound);
    }
    host_slot(host.delete_actor, kRelease, "delete_actor", 0x0040bf50)(actor);
    // Once a newer spawn has taken over the object ID, dropping it here would take the ID away
    // from that living NPC.
    if (record.id_handed_on == 0) {
        host_slot(host.drop_script_id, kRelease, "drop_script_id")(record.object_id);
    }
    out << "Deferred release 003cb4f0 -> 0040bf50 of NPC 0x" << npc_word_hex(record.object_id)
        << " (actor " << actor << "): destructor 001b57c0, " << torn.child_calls << " child calls";
    for (const std::string& sound : torn.loop_sounds) {
        out << ", loop sound \"" << sound << "\" stopped";
    }
    out << "; deleted" << (release.network_deletion ? " (original network lifetime released)" : "")
        << "\n";
}

}  // namespace tovik
