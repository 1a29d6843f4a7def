/*
 * Connects the generator's spawn path to a play session: it answers the counts and node tests
 * asked before a spawn, creates the actor and mirrors it between consoles. A local spawn runs from
 * generator_spawn_host through GeneratorWorld::create_spawned_npc to spawn_generator_actor, which
 * on a network also leaves a message pending for the send step. A peer's message comes in at
 * receive_spawn_message. Both ways build the same kind of creation call, which
 * handle_generator_spawn carries out and enters in the records. Later steps look the actor up
 * there, so its record has to exist once creation returns.
 */
#include "generator_spawn_host.h"

#include <algorithm>
#include <cstring>
#include <ostream>
#include <stdexcept>

#include "heading_rotation.h"
#include "host_slot.h"
#include "npc_ai_component.h"
#include "npc_ai_system.h"
#include "npc_node_graph.h"

namespace tovik {
namespace {

constexpr const char* kSession = "GeneratorSpawnSession";

std::string spawn_host_prefix(std::uint32_t id) {
    return "Generator " + std::to_string(id) + ": ";
}

// Both the level count and the level limit come through here, so a session without AI NPCs raises
// rather than reporting zero NPCs, which would read as room for a spawn.
const NpcAiSystem& think_system(const NpcAiSystem* ai, std::uint32_t generator) {
    if (ai == nullptr) {
        throw std::runtime_error(spawn_host_prefix(generator) +
                                 "the think count 0014b220 needs the AI NPCs "
                                 "(--navigation-tuning)");
    }
    return *ai;
}

const NpcNodeGraph& spawn_node_graph(const GeneratorSpawnSession& session,
                                     std::uint32_t generator) {
    if (session.nodes == nullptr) {
        throw std::runtime_error(spawn_host_prefix(generator) +
                                 "the spawn path needs the NPC node graph (--navigation-tuning)");
    }
    return *session.nodes;
}

// Checked at each use and not when a host is built, because the hosts below keep a reference to
// the session and read its pointers only when a slot is called.
SpawnedNpcRecords& session_records(GeneratorSpawnSession& session) {
    if (session.records == nullptr) raise_unfilled_host_slot(kSession, "records");
    return *session.records;
}

// Built afresh for each question, so a death or a reused actor slot since the last one shows in
// the answer.
std::vector<GeneratorNpcSnapshot> session_snapshots(GeneratorSpawnSession& session,
                                                    const GeneratorState& generator) {
    return generator_npc_snapshots(generator, session_records(session),
                                   host_slot(session.actor_view, kSession, "actor_view"));
}

using SpawnRotation = std::array<std::array<float, 4>, 3>;
// The basis is copied into and out of the message with memcpy, so both sides must be the same
// size: three rows of four floats.
static_assert(sizeof(SpawnRotation) == sizeof(GeneratorSpawnMessage::basis));

// The creation call of a spawn, from this console's generator or a peer's
// message alike: the serial (-1 takes the session's counter), the position
// with w = 1, yaw 0 and the heading rotation as the basis.
GeneratorSpawnCall make_spawn_call(GeneratorSpawnSession& session, GeneratorState& generator,
                                   std::string context, std::uint32_t object_id, std::uint32_t key,
                                   std::int32_t node, std::int32_t serial, std::uint32_t health,
                                   const std::array<float, 3>& at, const SpawnRotation& rotation) {
    if (session.serial_counter == nullptr) raise_unfilled_host_slot(kSession, "serial_counter");
    GeneratorSpawnCall call;
    call.generator = &generator;
    call.context = std::move(context);
    call.object_id = object_id;
    call.key = key;
    call.node = node;
    // Serial -1 advances the session's counter, so this function may run only once for each NPC; a
    // second call for the same one would use up another serial.
    call.serial = spawn_serial(serial, *session.serial_counter);
    // Goes into the spawn's log line only: a drawn serial prints with this suffix, a given one
    // without.
    call.serial_source = serial == -1 ? " from 004ee968" : "";
    call.health = health;
    call.position = {at[0], at[1], at[2], 1.0f};
    call.yaw = 0.0f;
    // The heading rotation supplies three rows; the fourth is 0, 0, 0, 1 and completes the matrix.
    // The translation is not in it but travels in `position`.
    call.basis = std::array<std::array<float, 4>, 4>{rotation[0], rotation[1], rotation[2],
                                                     std::array<float, 4>{0, 0, 0, 1}};
    return call;
}

}  // namespace

// The lambdas hold their own copy of the player view, so the host stays valid after the argument
// is gone, but it shows the player as of this call and not later movement.
GeneratorSpawnTestHost player_spawn_test_host(const GeneratorPlayerView& player) {
    GeneratorSpawnTestHost host;
    host.camera_transform = [player](std::uint32_t offset) {
        // Two offsets are answered, 0x40 with the position and 0x20 with the forward vector; a
        // read at another offset raises, so a changed test can't go on with made-up data.
        if (offset == 0x40) return player.position;
        if (offset == 0x20) return player.forward;
        throw std::runtime_error(
            "Generator spawn test 002207d0: camera transform read outside +20 / +40");
    };
    host.local_player = [player] { return player.collision_handle; };
    host.los = player.los;
    return host;
}

std::uint8_t spawn_node_test(const GeneratorState& generator, const GeneratorPoint& node,
                             const std::vector<GeneratorNpcSnapshot>& npcs,
                             const GeneratorPlayerView& player) {
    const GeneratorPoint at{player.position[0], player.position[1], player.position[2]};
    // The first test may settle the matter from the generator, its NPCs and the player's position.
    // Only when it gives no answer does the view test run, which needs the camera and line of
    // sight.
    if (const std::optional<std::uint8_t> answer =
            GeneratorWorld::spawn_test(generator, node, npcs, at)) {
        return *answer;
    }
    return GeneratorWorld::spawn_view_test(generator, node, player_spawn_test_host(player));
}

// Gives one snapshot for each entry of the spawned list, in list order, so index i here belongs to
// `spawned[i]`.
std::vector<GeneratorNpcSnapshot> generator_npc_snapshots(
    const GeneratorState& generator, const SpawnedNpcRecords& records,
    const std::function<GeneratorActorView(std::uint32_t actor)>& actor) {
    std::vector<GeneratorNpcSnapshot> snapshots;
    snapshots.reserve(generator.spawned.size());
    for (const GeneratorListEntry& entry : generator.spawned) {
        GeneratorNpcSnapshot s;
        const auto record = records.find(entry.actor);
        // An actor number can be reused, so finding a record is not enough: its network word must
        // equal the key noted at the spawn. If actor 40 was listed with key 0x01000123 and its
        // record now says 0x01000200, the entry belongs to an earlier NPC and stays unresolved.
        if (record != records.end() &&
            record->second.network_word == static_cast<std::uint32_t>(entry.key)) {
            const GeneratorActorView view = actor(entry.actor);
            s.resolved = 1;
            s.life_state = view.life_state;
            s.x = view.root_translation[0];
            s.y = view.root_translation[1];
            s.z = view.root_translation[2];
            s.w = view.root_translation[3];
        }
        // Unresolved entries are pushed too, with their default values; skipping them would shift
        // the later ones against the spawned list.
        snapshots.push_back(s);
    }
    return snapshots;
}

// Counts this generator's resolved NPCs except those in life state 3. State 2 still counts here,
// unlike in level_npc_count: resolved NPCs in states 1, 2 and 3 give 2.
std::int32_t generator_live_count(const std::vector<GeneratorNpcSnapshot>& npcs) {
    std::int32_t live = 0;
    for (const GeneratorNpcSnapshot& s : npcs) {
        if (s.resolved != 0 && s.life_state != 3) ++live;
    }
    return live;
}

// Counts over the AI system's whole think list, not just this generator's NPCs; the generator ID
// serves the error text alone.
std::int32_t level_npc_count(const NpcAiSystem* ai, const std::set<const NpcAiComponent*>& partners,
                             std::uint32_t generator) {
    std::int32_t count = 0;
    for (const NpcThinkListEntry& entry : think_system(ai, generator).think_list) {
        // Partners are passed over before the entry is checked, so a partner without a
        // `life_state` function is no error, while for another entry it is.
        if (partners.count(entry.component) != 0) continue;
        if (entry.component == nullptr || !entry.life_state) {
            throw std::runtime_error(
                "0014b220: a think list entry that does not resolve (the original calls +108 "
                "on null)");
        }
        const std::uint8_t life = entry.life_state();
        // States 2 and 3 are both left out, so entries in states 1, 2 and 3 give 1.
        if (life != 2 && life != 3) ++count;
    }
    return count;
}

// Creates the actor for a request of this console: it allocates the ID, takes the placement from
// the node, forms the network key and hands the call to the session. On a network it also fills
// the pending message, after the handler has returned, so a creation that raises leaves no new
// message behind.
std::uint32_t spawn_generator_actor(GeneratorSpawnSession& session, GeneratorState& generator,
                                    const GeneratorSpawnRequest& request) {
    if (session.id_counters == nullptr) raise_unfilled_host_slot(kSession, "id_counters");
    const std::uint32_t object_id = allocate_dynamic_object_id(
        *session.id_counters, 69, host_slot(session.id_in_use, kSession, "id_in_use", 0x0040c080));
    const std::string context = spawn_host_prefix(generator.id) + "the actor of 0021e620 (ID 0x" +
                                npc_word_hex(object_id) + " from 0040c240, node " +
                                std::to_string(request.node) + ")";
    // create_spawned_npc sets this together with node -1. Testing it before the node range gives
    // such a request its own error instead of the subscript one.
    if (request.self_target != 0) {
        throw std::runtime_error(
            context +
            ": a target that is the generator itself (0015c170 of the generator) is "
            "not hosted");
    }
    if (session.population == nullptr) raise_unfilled_host_slot(kSession, "population");
    const std::vector<PopulationNode>& records = session.population->nodes;
    // The node indexes the population's list without a check further down, so a negative or too
    // large value has to stop here.
    if (request.node < 0 || static_cast<std::size_t>(request.node) >= records.size()) {
        throw std::out_of_range("invalid vector subscript");
    }
    // The same node number is used in two places: the heading comes from the population's record,
    // the position from the node graph. The two must therefore number their nodes alike.
    const auto rotation =
        heading_rotation(node_yaw(records[static_cast<std::size_t>(request.node)]));
    const NpcVec4 position = spawn_node_graph(session, generator.id).node_position(request.node);

    std::uint32_t slot = 0;
    if (session.net) {
        slot =
            static_cast<std::uint32_t>(generator_net_slot(session.net->local_slot, "local_slot")());
    }
    // The top byte holds the console's slot plus one, the low 24 bits the object ID, so equal IDs
    // from two consoles give different keys. ID 0x123 becomes 0x01000123 in slot 0 and 0x02000123
    // in slot 1; without a network, slot 0 is used.
    const std::uint32_t key = object_id | ((slot + 1) << 24);
    // The key is registered before the handler runs, so it is already known to the network side
    // while the actor is being built.
    if (session.net) {
        host_slot(session.lan_register_npc, kSession, "lan_register_npc")(key, generator.id);
    }

    const GeneratorSpawnCall call =
        make_spawn_call(session, generator, context, object_id, key, request.node, request.serial,
                        gen_record_health(*session.population, generator.id),
                        {position[0], position[1], position[2]}, rotation);
    const std::uint32_t actor = host_slot(session.handle_spawn, kSession, "handle_spawn")(call);

    if (session.net) {
        GeneratorSpawnMessage& m = session.pending.message;
        m.generator = generator.id;
        m.key = key;
        m.health = call.health;
        // Sends the serial as requested, not the one resolved for the call. A -1 thus arrives as
        // -1, and the receiver draws from its own session's counter.
        m.serial = request.serial;
        m.node = request.node;
        std::memcpy(m.basis.data(), rotation.data(), sizeof m.basis);
        m.x = position[0];
        m.y = position[1];
        m.z = position[2];
        // The session has room for one pending message, so it must be sent before the next
        // networked spawn fills it again.
        session.pending.pending = 1;
    }
    return actor;
}

// Has to follow a spawn that left a message pending; calling it twice for one spawn raises the
// second time.
void send_generator_spawn_message(GeneratorSpawnSession& session, const GeneratorState& generator) {
    if (session.pending.pending == 0) {
        throw std::runtime_error(spawn_host_prefix(generator.id) +
                                 "0021e968 without a created actor");
    }
    host_slot(session.lan_send_spawn, kSession, "lan_send_spawn",
              0x0021e968)(session.pending.message);
    if (session.out == nullptr) raise_unfilled_host_slot(kSession, "out");
    *session.out << "LAN: generator " << generator.id
                 << " sent the spawn message 0x0051f058 of +c 0x"
                 << npc_word_hex(session.pending.message.key) << " at frame " << session.frame
                 << "\n";
    // Cleared last, so the message still counts as pending if sending raises.
    session.pending.pending = 0;
}

// The slots refer to the session and the generator instead of copying them, so both must outlive
// the host. The slots called after `create` find the actor through the session's records and
// depend on the handler having entered it there.
GeneratorSpawnRequestHost generator_spawn_request_host(GeneratorSpawnSession& session,
                                                       GeneratorState& generator) {
    GeneratorSpawnRequestHost host;
    host.draw_serial = [&session] {
        return host_slot(session.draw_serial, kSession, "draw_serial")();
    };
    host.create = [&session, &generator](const GeneratorSpawnRequest& request) {
        return spawn_generator_actor(session, generator, request);
    };
    // The record itself isn't needed; the lookup is the whole step.
    host.confirm_40b790 = [&session](std::uint32_t actor) {
        spawned_npc_record(session_records(session), actor, "spawn 0040b790");
    };
    // The actor is activated locally first, and its key goes to the network side after that.
    host.activate_5c = [&session](std::uint32_t actor) {
        const SpawnedNpcRecord& record =
            spawned_npc_record(session_records(session), actor, "spawn +5c");
        host_slot(session.activate_actor, kSession, "activate_actor")(actor);
        if (session.net) {
            host_slot(session.lan_spawn_virtual, kSession,
                      "lan_spawn_virtual")(record.network_word);
        }
    };
    // This word becomes the key in the generator's lists, which generator_npc_snapshots later
    // compares with the record.
    host.key_c = [&session](std::uint32_t actor) {
        return spawned_npc_record(session_records(session), actor, "spawn +c").network_word;
    };
    // Stays empty without a network, and create_spawned_npc then skips the step.
    if (session.net) {
        host.net_fc = [&session](std::uint32_t actor) {
            const SpawnedNpcRecord& record =
                spawned_npc_record(session_records(session), actor, "spawn +fc");
            host_slot(session.lan_take_key, kSession, "lan_take_key")(record.network_word);
        };
    }
    return host;
}

// Bundles what the generator's spawn logic asks of the session. As with the request host, the
// slots hold references, so the session and the generator must outlive it.
GeneratorSpawnHost generator_spawn_host(GeneratorSpawnSession& session, GeneratorState& generator) {
    GeneratorSpawnHost host;
    host.live_count = [&session, &generator] {
        return generator_live_count(session_snapshots(session, generator));
    };
    host.level_npc_count = [&session, &generator] {
        return level_npc_count(session.ai, session.partners, generator.id);
    };
    host.level_npc_limit = [&session, &generator] {
        return think_system(session.ai, generator.id).npc_limit;
    };
    // Node position, player view and NPC snapshots are all fetched for each node tested, so every
    // answer reflects the moment of the question.
    host.spawn_node_test = [&session, &generator](std::int32_t node) {
        const NpcVec4 at = spawn_node_graph(session, generator.id).node_position(node);
        const GeneratorPlayerView player = host_slot(session.player, kSession, "player")();
        return spawn_node_test(generator, GeneratorPoint{at[0], at[1], at[2]},
                               session_snapshots(session, generator), player);
    };
    // Builds a new request host for each spawn, so its network step matches the session's state at
    // that moment.
    host.spawn = [&session, &generator](std::int32_t node, std::int32_t cursor) {
        GeneratorWorld::create_spawned_npc(generator, node, cursor,
                                           generator_spawn_request_host(session, generator));
    };
    // Looks at `session.net` on each call and gives no stamp without a network. The send slot
    // below differs: whether it is filled is settled once, when the host is built.
    host.next_stamp = [&session]() -> std::optional<std::int32_t> {
        if (!session.net) return std::nullopt;
        return generator_net_slot(session.net->clock_42b1a0, "clock_42b1a0")();
    };
    if (session.net) {
        host.send_spawn_message = [&session, &generator] {
            send_generator_spawn_message(session, generator);
        };
    }
    return host;
}

// Builds this console's copy of a peer's NPC. It shares the creation call with a local spawn but
// takes key, health, position and basis from the message, and it leaves no message pending, so the
// copy is not sent on.
std::uint32_t spawn_from_message(GeneratorSpawnSession& session, GeneratorState& generator,
                                 const GeneratorSpawnMessage& message) {
    const auto& console_ids = host_slot(session.console_ids, kSession, "console_ids", 0x0040cc40);
    if (session.out == nullptr) raise_unfilled_host_slot(kSession, "out");
    const std::uint32_t word = message.key;
    std::uint32_t id = word & 0x00FFFFFFu;
    // The copy normally gets the low 24 bits as its ID: key 0x02000123 gives 0x123. If 0x123 is
    // taken here but the full word is free, the word itself becomes the ID. If both are taken, the
    // ID stays 0x123 and the check further down raises.
    if (console_ids(id) && !console_ids(word)) {
        *session.out << spawn_host_prefix(generator.id) << "received +c 0x" << npc_word_hex(word)
                     << " while ID 0x" << npc_word_hex(id)
                     << " is this console's (0040cc40 refuses the duplicate registry word); "
                        "named by its key\n";
        id = word;
    }
    const std::string name = spawn_host_prefix(generator.id) + "the actor of 0021e0c0 (+c 0x" +
                             npc_word_hex(word) + ", node " + std::to_string(message.node) + ")";
    if (session.population == nullptr) raise_unfilled_host_slot(kSession, "population");
    // A negative node is let through, since the position comes from the message and
    // handle_generator_spawn logs such a node as "none"; only an index past the end is refused.
    if (message.node >= 0 &&
        static_cast<std::size_t>(message.node) >= session.population->nodes.size()) {
        throw std::runtime_error(name + ": spawn node outside the population");
    }
    if (console_ids(id)) {
        throw std::runtime_error(name + ": its ID is already an object of this console");
    }
    // Runs after the checks on node and ID, so a refused message records no word, and before the
    // actor is created.
    host_slot(session.lan_record_word, kSession, "lan_record_word")(generator.id, word);
    // The owner built its NPC with yaw 0 and the node's heading rotation,
    // which the message carries; the copy is built the same way.
    SpawnRotation rotation;
    std::memcpy(rotation.data(), message.basis.data(), sizeof rotation);
    const GeneratorSpawnCall call =
        make_spawn_call(session, generator, name, id, word, message.node, message.serial,
                        message.health, {message.x, message.y, message.z}, rotation);
    return host_slot(session.handle_spawn, kSession, "handle_spawn")(call);
}

// `lan` is taken by value because its `create` slot is filled in here; the caller's host keeps
// what it had.
void receive_spawn_message(GeneratorWorld& world, GeneratorSpawnSession& session, std::uint32_t id,
                           const GeneratorSpawnMessage& message, GeneratorSpawnReceiveHost lan,
                           const GeneratorNetHost& net) {
    GeneratorState* const generator = world.find(id);
    if (generator == nullptr) {
        throw std::runtime_error("Spawn message 0x0051f058 to generator " + std::to_string(id) +
                                 ": not a generator of the level");
    }
    // The generator is captured as a pointer by value and the session by reference; the slot is
    // meant for the receive call just below.
    lan.create = [&session, generator](const GeneratorSpawnMessage& m) {
        return spawn_from_message(session, *generator, m);
    };
    GeneratorWorld::receive_spawn(*generator, message, lan, net);
    if (session.out == nullptr) raise_unfilled_host_slot(kSession, "out");
    *session.out << "LAN: spawn message 0x0051f058 of generator " << id << " received (+c 0x"
                 << npc_word_hex(message.key) << ", node " << message.node
                 << "): 0021e0c0 created its NPC at frame " << session.frame << "\n";
}

// Carries out a creation call: it checks the host, builds the NPC, frees the object ID from a
// previous holder, registers the new actor and writes its record. The log line at the end reports
// the result.
std::uint32_t handle_generator_spawn(const GeneratorSpawnCall& call,
                                     HandleGeneratorSpawnHost& host) {
    constexpr const char* kHandle = "HandleGeneratorSpawnHost";
    const auto fail = [&call](const std::string& text) {
        return std::runtime_error(call.context + ": " + text);
    };
    if (!host.scripts_ready) {
        throw fail(
            "a spawned NPC needs the mission script NPCs (--mission-scripts with "
            "--navigation-tuning)");
    }
    if (host.population == nullptr) raise_unfilled_host_slot(kHandle, "population");
    if (host.records == nullptr) raise_unfilled_host_slot(kHandle, "records");
    if (host.out == nullptr) raise_unfilled_host_slot(kHandle, "out");
    if (call.generator == nullptr) raise_unfilled_host_slot(kHandle, "generator");
    const std::uint32_t id = call.generator->id;
    const std::vector<PopulationGenerator>& generators = host.population->generators;
    const auto record = std::find_if(generators.begin(), generators.end(),
                                     [id](const PopulationGenerator& g) { return g.id == id; });
    // The record goes to the builder and supplies the label for the log, so its absence has to
    // stop the spawn before anything is built.
    if (record == generators.end()) throw fail("no GEN: record");

    const std::string label =
        "Spawned NPC 0x" + npc_word_hex(call.object_id) + " (generator " + std::to_string(id) + ")";
    const GeneratorSpawnedActor built =
        host_slot(host.build_npc, kHandle, "build_npc")(call, *record, label);

    // The allocator hands an ID out again once its actor is gone; an actor
    // still awaiting its deferred delete gives the ID up to the new spawn.
    const auto& deleted = host_slot(host.deleted, kHandle, "deleted");
    const auto& in_traversal = host_slot(host.in_traversal, kHandle, "in_traversal");
    for (auto& [old_actor, old] : *host.records) {
        // Only an earlier holder of this ID matters: records with another ID, those that have
        // already given theirs up and those whose actor is deleted are skipped.
        if (old.object_id != call.object_id || old.id_handed_on != 0 || deleted(old_actor))
            continue;
        // An actor still in the traversal tree is in use, so taking its ID would leave two active
        // objects under one.
        if (in_traversal(old_actor)) {
            throw fail("0040c240 gave the ID of an actor still in the traversal tree");
        }
        host_slot(host.drop_script_id, kHandle, "drop_script_id")(call.object_id);
        // Marks the old record so that a later spawn with the same ID passes over it and doesn't
        // drop the script ID again, which by then belongs to a newer NPC.
        old.id_handed_on = 1;
        *host.out << "Generator " << id << ": NPC ID 0x" << npc_word_hex(call.object_id)
                  << " of the removed actor " << old_actor
                  << " (its deferred delete pending) names the new spawn from now on\n";
    }

    // Comes after the loop, so the ID has been dropped from its old holder before it is registered
    // for the new actor.
    host_slot(host.register_spawned, kHandle, "register_spawned")(call.object_id, call.key,
                                                                  built.actor);
    SpawnedNpcRecord made;
    made.figure = built.figure;
    made.generator = id;
    made.object_id = call.object_id;
    // Ties list entries to this NPC: key_c hands it out at the spawn, and the snapshots compare it
    // later to notice a reused actor slot.
    made.network_word = call.key;
    made.serial = static_cast<std::uint32_t>(call.serial);
    // An optional slot; without it the record holds 0.
    made.network_object = host.network_object ? host.network_object(call.key) : 0;
    // A reused actor slot replaces the record of the NPC that had it.
    host.records->insert_or_assign(built.actor, made);
    host.spawned_this_frame = true;
    // Called once the record is stored, so a listener that looks the actor up finds it.
    if (host.recorded) host.recorded(built.actor, made);

    *host.out << "Generator " << id << " spawns NPC 0x" << npc_word_hex(call.object_id) << " (+c 0x"
              << npc_word_hex(call.key) << ") at node ";
    // A copy from a peer may come without a node, and a negative number must not reach the lookup,
    // where the cast would turn it into a huge index.
    if (call.node < 0) {
        *host.out << "none";
    } else {
        *host.out << host.population->nodes.at(static_cast<std::size_t>(call.node)).id;
    }
    *host.out << " (\"" << record->label << "\", serial " << call.serial << call.serial_source
              << ", health " << call.health << ") as actor " << built.actor << " at frame "
              << host.frame << "\n";
    return built.actor;
}

}  // namespace tovik
