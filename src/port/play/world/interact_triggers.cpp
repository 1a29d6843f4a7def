/*
 * Brings triggers and hotbox events from an agent to their receiver, on this console or over the
 * LAN. A trigger for an InteractGOBJ goes through the pair logic and comes back as actions for
 * agents, and handle_interact_cas feeds values into the same pair state, which may release agents
 * or forward a trigger. That state is kept by object id in a table the session owns, so it lasts
 * between calls. Agents arrive as 64-bit keys: agent_actor_index turns them into actor indices,
 * with 0 for the local player, and actor_lan_key gives the 32-bit key that other consoles use. The
 * remaining functions send box triggers and hotbox events out and deliver a remote player's
 * trigger, scripts first.
 */
#include "interact_triggers.h"

#include <algorithm>
#include <ios>
#include <stdexcept>
#include <string>

#include "elevator.h"
#include "host_slot.h"
#include "path_world.h"
#include "world_message_routing.h"

namespace tovik::play {

namespace {

constexpr const char* kWorldActors = "WorldActors";

// Signed codes are cast to 32 bits before they are wrapped, so -1 prints as ffffffff and not as
// sixteen digits.
struct TriggerHex {
    std::uint64_t value;
};

std::ostream& operator<<(std::ostream& out, TriggerHex hex) {
    return out << std::hex << hex.value << std::dec;
}

// Asked before a 64-bit key is cut to 32 bits; without it 0x100000005 would pass for the key 5.
bool fits_32(std::uint64_t key) { return key <= 0xffffffffu; }

std::uint32_t local_lan_key(const WorldLanCore& lan) {
    return host_slot(lan.local_player_key, "WorldLanCore", "local_player_key")();
}

// Once this holds, the player's actor may be dereferenced. Refusing key 0 keeps a blank slot from
// matching a lookup.
bool live_remote(const RemotePlayerRecord& player) {
    return !player.removed && player.key != 0 && player.actor.has_value();
}

// The LAN key of an actor: the local player's for actor 0, else a live remote
// human's, else the override map's, else the agent key itself when it fits.
std::uint32_t actor_lan_key(const InteractAgents& agents, std::uint64_t actor, std::uint64_t agent) {
    if (actor == 0) {
        if (agents.lan == nullptr) {
            throw std::runtime_error("InteractGOBJ: the local player's network key needs the LAN core");
        }
        return local_lan_key(*agents.lan);
    }
    if (agents.remote_players != nullptr) {
        for (const RemotePlayerRecord& player : *agents.remote_players) {
            if (live_remote(player) && *player.actor == actor) return player.key;
        }
    }
    // The overrides are looked up by actor index, not by agent key, and only after no live remote
    // player had that actor.
    if (agents.key_overrides != nullptr) {
        const auto found = agents.key_overrides->find(actor);
        if (found != agents.key_overrides->end()) return found->second;
    }
    if (!fits_32(agent)) throw std::runtime_error("InteractGOBJ: actor network key outside 32 bits");
    return static_cast<std::uint32_t>(agent);
}

void trace_pair(std::ostream& out, const InteractPairState& pair) {
    out << " (pair " << pair.first << "/" << pair.second << (pair.done != 0 ? " done" : "") << ")";
}

bool is_lift(const ElevatorWorld* lifts, std::uint32_t id) {
    return lifts != nullptr && lifts->find_lift(id) != nullptr;
}

// Scans in order, so the first of several records with the same id wins. The pointer leads into
// the vector and holds only while the vector is unchanged.
const PopulationObject* population_record(const std::vector<PopulationObject>* records,
                                          std::uint32_t id) {
    if (records == nullptr) return nullptr;
    for (const PopulationObject& record : *records) {
        if (record.id == id) return &record;
    }
    return nullptr;
}

// An empty result is how both handlers learn that an id is not an InteractGOBJ: the trigger
// handler then tries other receivers and the CAS handler ignores the call.
std::optional<MissionScriptHost::InteractNode> interact_node(const InteractTriggerContext& context,
                                                             std::uint32_t id) {
    if (!context.interact_gobj_node) return std::nullopt;  // no mission host, no InteractGOBJ
    return context.interact_gobj_node(id);
}

// Returns a reference into the session's table, so changes made by the pair logic are kept for the
// next trigger or CAS value. A missing table raises, since a temporary state would forget the
// pairing.
InteractPairState& pair_state(InteractTriggerContext& context, std::uint32_t id) {
    if (context.pair_states == nullptr) {
        throw std::runtime_error("InteractGOBJ " + std::to_string(id) +
                                 ": the session's pair states are not hosted");
    }
    return (*context.pair_states)[id];
}

}  // namespace

// A key's top byte is its client number plus one: for 0x03000010 that is 3, so the slot of client
// 2 is returned. The rest of the key is not compared, and the slot may be removed or without an
// actor, so callers that need that very player must test for it.
const RemotePlayerRecord* remote_slot_of_key(const std::vector<RemotePlayerRecord>* remotes,
                                             std::uint32_t key) {
    if (key == 0 || remotes == nullptr) return nullptr;
    for (const RemotePlayerRecord& record : *remotes) {
        // For a key below 0x01000000 the subtraction wraps to 0xffffffff, which equals no client
        // number from 0 to 254.
        if (static_cast<std::uint32_t>(record.client) == (key >> 24) - 1) return &record;
    }
    return nullptr;
}

// Tries the local player, live remote players, NPCs and script NPCs in that order, and the first
// match wins. Index 0 is a real answer, the local player, so an unknown agent raises instead of
// returning a default.
std::uint64_t agent_actor_index(const InteractAgents& agents, std::uint64_t key) {
    if (key == agents.local_agent_key) return 0;
    if (agents.lan != nullptr && key == local_lan_key(*agents.lan)) return 0;
    if (agents.remote_players != nullptr) {
        for (const RemotePlayerRecord& player : *agents.remote_players) {
            // A remote player can be named by either of two keys, and both lead to the same actor.
            if (live_remote(player) && (player.key == key || player.human_key == key)) {
                return *player.actor;
            }
        }
    }
    if (agents.npcs != nullptr) {
        for (const auto& [npc_key, actor] : *agents.npcs) {
            if (npc_key == key) return actor;
        }
    }
    // The script NPC lookup takes 32-bit keys, so the width is tested first; a wider key goes on
    // to the exception.
    if (fits_32(key) && agents.script_npc_actor) {
        if (const auto actor = agents.script_npc_actor(static_cast<std::uint32_t>(key))) return *actor;
    }
    throw std::runtime_error("InteractGOBJ pairing: agent " + std::to_string(key) + " is not hosted");
}

// Goes by way of the actor index, so the local player's agent key and its LAN key, which both
// resolve to actor 0, give the same result.
std::uint32_t agent_lan_key(const InteractAgents& agents, std::uint64_t key) {
    return actor_lan_key(agents, agent_actor_index(agents, key), key);
}

// Tries the target as an InteractGOBJ, then as a pathed object, then as a lift. False means that
// none of them took the trigger and nothing was changed, which leaves the answer to the caller.
// The context's trace must be set.
bool handle_interact_trigger(InteractTriggerContext& context, std::uint64_t agent,
                             const HotboxTrigger& trigger) {
    std::ostream& out = *context.trace;
    const auto id = static_cast<std::uint32_t>(trigger.target);
    const auto word_28 = static_cast<std::uint32_t>(trigger.value);
    const auto extra = static_cast<std::uint32_t>(trigger.box_id);
    if (const auto node = interact_node(context, id)) {
        InteractPairState& pair = pair_state(context, id);
        WorldActors* actors = context.actors;
        InteractHeightHost heights;
        // The actors are needed only if the pairing asks for a height, so their absence raises
        // only then. The lambda refers to the context and is meant for this call alone.
        heights.height = [&context, actors](std::uint64_t key) {
            if (actors == nullptr) {
                throw std::runtime_error("InteractGOBJ pairing: the actors are not hosted");
            }
            return host_slot(actors->height, kWorldActors, "height")(
                agent_actor_index(context.agents, key));
        };
        // Packs both words into one value, the +28 word low and the box id high: 5 and 3 give
        // 0x300000005. The cast to 64 bits must come before the shift, as shifting a 32-bit value
        // by 32 is undefined.
        const std::uint64_t packed = word_28 | (static_cast<std::uint64_t>(extra) << 32);
        const std::vector<InteractAction> actions = interact_pair_dispatch(
            pair, trigger.message, agent, packed, &heights, trigger.value, extra);
        out << "InteractGOBJ " << id << " (00216580) trigger " << trigger.message
            << " from agent " << agent;
        for (std::size_t i = 0; i < actions.size(); ++i) {
            out << (i == 0 ? ": " : ", ") << "0x" << TriggerHex{static_cast<std::uint32_t>(actions[i].code)}
                << " to " << actions[i].agent;
        }
        // Printed after the dispatch, so the trace shows the pair as this trigger left it.
        trace_pair(out, pair);
        out << "\n";
        for (const InteractAction& action : actions) {
            // Each action names its own agent, which need not be the one that sent the trigger, so
            // the actor is looked up anew for each.
            const std::uint64_t actor = agent_actor_index(context.agents, action.agent);
            // In a LAN game the action is broadcast under the actor's LAN key before it is given
            // to the actor here. Without a LAN core it is only carried out locally.
            if (context.agents.lan != nullptr) {
                const std::uint32_t human = actor_lan_key(context.agents, actor, action.agent);
                host_slot(context.agents.lan->broadcast_interact_action, "WorldLanCore",
                          "broadcast_interact_action")(human, action.code, id);
                out << "LAN: native InteractGOBJ " << id << " broadcasts ID47 action "
                    << action.code << " to human key 0x" << TriggerHex{human} << "\n";
            }
            if (actors == nullptr) {
                throw std::runtime_error("InteractGOBJ " + std::to_string(id) +
                                         ": the actors are not hosted");
            }
            host_slot(actors->object_action, kWorldActors, "object_action")(actor, action.code, id,
                                                                            *node, -1.0f);
        }
        // The trigger counts as taken even if the pair logic returned no action.
        return true;
    }
    // Both the listed id and a path world are needed; with either lacking, the id is still tried
    // as a lift. The path world is told only the id, while the message and the +28 word appear
    // just in the trace.
    if (is_pathed_id(context.pathed_ids, id) && context.path_world != nullptr) {
        // The restart's sound objects are triggered as the path world
        // delivers the trigger and no script takes it.
        context.path_world->trigger(id);
        out << "GOBJTriggerEventMsg " << trigger.message << " (+28 " << word_28 << ") from agent "
            << agent << " -> pathed " << id << ": no script handler, 00219070 restarts the motion\n";
        return true;
    }
    if (is_lift(context.lifts, id)) {
        // A context that has lifts must have the queues as well, since they are used here without
        // a test.
        context.queues->lift_triggers.push_back(
            LiftTrigger{id, trigger.message, word_28, extra, agent, 1});
        out << "GOBJTriggerEventMsg " << trigger.message << " (+28 " << word_28 << ") from agent "
            << agent << " -> lift " << id << ": no script handler, 00214640 (port: the next pump)\n";
        return true;
    }
    return false;
}

// Ignores an object that is wider than 32 bits or is no InteractGOBJ. Otherwise the pair state is
// updated first, then agents are released, and last the trigger is forwarded, if the result holds
// one.
void handle_interact_cas(InteractTriggerContext& context, std::uint64_t agent,
                         std::uint64_t object, std::int32_t value) {
    if (!fits_32(object)) return;
    const auto id = static_cast<std::uint32_t>(object);
    if (!interact_node(context, id)) return;
    std::ostream& out = *context.trace;
    InteractPairState& pair = pair_state(context, id);
    const InteractCasResult result = interact_pair_cas(pair, value, agent);
    out << "InteractGOBJ " << id << " (00216580) CAS 0x" << TriggerHex{static_cast<std::uint32_t>(value)}
        << " from agent " << agent;
    trace_pair(out, pair);
    out << "\n";
    for (const std::uint64_t released : result.release) {
        out << "InteractGOBJ " << id << " 0xd: 003e6690 to agent " << released
            << " (action 0x28, kind 2)\n";
        // The release is first offered to the LAN core under the agent's LAN key. If the offer is
        // accepted, the local cancel below is skipped; if it is declined, or there is no LAN core,
        // the actor here is asked to cancel.
        if (context.agents.lan != nullptr &&
            host_slot(context.agents.lan->offer_release, "WorldLanCore", "offer_release")(
                agent_lan_key(context.agents, released))) {
            continue;
        }
        if (context.actors == nullptr) {
            throw std::runtime_error("InteractGOBJ " + std::to_string(id) +
                                     ": the actors are not hosted");
        }
        host_slot(context.actors->request_cancel, kWorldActors, "request_cancel")(
            agent_actor_index(context.agents, released), 2, 1);
    }
    if (!result.forward) return;
    const InteractForward& forward = *result.forward;
    const PopulationObject* record = population_record(context.population, id);
    // Only reached when there is something to forward, so an InteractGOBJ without a population
    // record can still pair and release.
    if (record == nullptr) {
        throw std::runtime_error("InteractGOBJ " + std::to_string(id) +
                                 " 0xe forward (002166a8): +98 of a non-population object is not "
                                 "hosted");
    }
    const auto& references = record->references_a;
    if (references.size() <= 2) return;
    // The last two references are not receivers: with five references, indices 0, 1 and 2 are
    // forwarded to, and with two or fewer none is. Adding 2 to the index avoids subtracting from
    // an unsigned size.
    for (std::size_t i = 0; i + 2 < references.size(); ++i) {
        const PopulationReference& reference = references[i];
        // The limits keep the two parts from overlapping in the key below: 0x12 and 0x0034 make
        // 0x120034. A reference beyond them raises, but the ones before it have already been
        // forwarded.
        if (reference.first >= 256 || reference.second >= 0x10000) {
            throw std::runtime_error("InteractGOBJ " + std::to_string(id) +
                                     " 0xe forward (002166a8): unresolved +98 reference");
        }
        const std::uint32_t key = (reference.first << 16) | reference.second;
        // Set in both branches that go on to the trace, and the third one raises, so a null
        // pointer is never printed.
        const char* continuation = nullptr;
        if (is_pathed_id(context.pathed_ids, key) && context.path_world != nullptr) {
            context.path_world->post(
                key, ObjectMessage{0, static_cast<std::uint32_t>(forward.trigger), -1,
                                   static_cast<std::uint32_t>(forward.word_28), forward.source});
            continuation = ") forwarded to pathed object ";
        } else if (is_lift(context.lifts, key)) {
            context.queues->lift_triggers.push_back(
                LiftTrigger{key, forward.trigger, static_cast<std::uint32_t>(forward.word_28),
                            forward.extra, forward.source, 0});
            continuation = ") forwarded to lift ";
        } else {
            throw std::runtime_error("InteractGOBJ " + std::to_string(id) +
                                     " 0xe forward (002166a8) to " + std::to_string(key) +
                                     ", not a hosted lift or PathedGOBJ: its receiver is not hosted");
        }
        out << "InteractGOBJ " << id << " 0xe: trigger " << forward.trigger << " (+28 "
            << forward.word_28 << continuation << key << " (003c9420 transport 0)\n";
    }
}

// True means the trigger was sent to the session host. False means that nothing was sent and the
// caller still has the trigger to deal with.
bool send_box_trigger_to_host(InteractTriggerContext& context, const HotboxTrigger& trigger) {
    if (context.hotboxes == nullptr || context.agents.lan == nullptr) {
        throw std::runtime_error(
            "LAN (133lt4): a box trigger for the session host needs the hotboxes and the LAN core");
    }
    const Hotbox& box = context.hotboxes->boxes.at(trigger.box);
    const auto target = static_cast<std::uint32_t>(trigger.target);
    if (box.population_index == -1) {
        const PopulationObject* record = population_record(context.population, target);
        // This is the one case kept back: a box whose population index is -1, aimed at a record of
        // kind 5 with this model and at least three references, the first of which is a lift here.
        // With three or more references the first one is among the receivers that
        // handle_interact_cas forwards to.
        if (record != nullptr && record->kind == 5 && record->model == "no_wxm" &&
            record->references_a.size() >= 3) {
            const PopulationReference& first = record->references_a[0];
            // An out-of-range reference is no error here, unlike in the forwarding above; it just
            // cannot name a lift, so the trigger is sent.
            if (first.first < 256 && first.second < 0x10000 &&
                is_lift(context.lifts, (first.first << 16) | first.second)) {
                return false;
            }
        }
    }
    const WorldLanCore& lan = *context.agents.lan;
    // The message is narrowed to 16 signed bits, so numbers from -32768 to 32767 arrive unchanged.
    // The local player's LAN key goes along with the trigger.
    host_slot(lan.send_gobj_trigger_event, "WorldLanCore", "send_gobj_trigger_event", 0x003c9420u)(
        target, static_cast<std::int16_t>(trigger.message), static_cast<std::uint32_t>(trigger.value),
        static_cast<std::uint32_t>(trigger.box_id), local_lan_key(lan), 0);
    *context.trace << "LAN (133lt4): GOBJTriggerEventMsg " << trigger.message << " (+28 "
                   << static_cast<std::uint32_t>(trigger.value) << ") of box " << box.id << " to "
                   << target << " sent to the session host (00171c90 kind 2) after frame "
                   << (context.frame != nullptr ? *context.frame : 0) << "\n";
    return true;
}

void deliver_remote_gobj_trigger(InteractTriggerContext& context, std::uint32_t key,
                                 const HotboxTrigger& trigger, std::uint32_t frame) {
    const RemotePlayerRecord* player = remote_slot_of_key(context.agents.remote_players, key);
    // The slot was found by client alone, so the whole key is compared here. A player who is
    // removed, has no actor or holds another key ends the call without a trace line.
    if (player == nullptr || player->removed || !player->actor || player->key != key) return;
    if (context.scripts == nullptr) {
        throw std::runtime_error(
            "unhosted(0x00211700): a remote player's trigger without the mission scripts");
    }
    const auto target = static_cast<std::uint32_t>(trigger.target);
    const auto word_28 = static_cast<std::uint32_t>(trigger.value);
    std::ostream& out = *context.trace;
    // The mission scripts are asked first. If a handler takes the trigger, the native receiver is
    // not called, so one press does not act twice.
    if (host_slot(context.scripts->gobj_trigger_event, "WorldScripts", "gobj_trigger_event")(
            target, trigger.message, key, word_28)) {
        out << "LAN (133lt4): GOBJTriggerEventMsg " << trigger.message << " (+28 " << word_28
            << ") from player 0x" << TriggerHex{key} << " -> " << target
            << ": script handler at frame " << frame << "\n";
        return;
    }
    if (!context.native_trigger_receiver || !context.native_trigger_receiver(key, trigger)) {
        // Another console's press on what no object's handler takes here (a
        // co-op box linked to another box, say) does nothing, as this
        // console's own press would.
        out << "LAN (133lt4): GOBJTriggerEventMsg " << trigger.message << " from player 0x"
            << TriggerHex{key} << " -> " << target
            << ": no native receiver (00211700), dropped at frame " << frame << "\n";
        return;
    }
    out << "LAN (133lt4): GOBJTriggerEventMsg " << trigger.message << " from player 0x"
        << TriggerHex{key} << " -> " << target << ": native receiver at frame " << frame << "\n";
}

// Sends the event either to the owner of the player key alone or on the wider route. In the second
// case the event is also queued to that player's human, if it is placed here.
void send_hotbox_actor_event(InteractTriggerContext& context, std::uint32_t key,
                             const HotboxActorEvent& event, std::uint32_t word) {
    if (context.agents.lan == nullptr) {
        throw std::runtime_error("LAN (133lt4): a hotbox actor event outside a LAN game");
    }
    const bool to_owner = event.type == 9 || event.type == 15 || event.type == 16;
    // The owner of this console's own player is this console, whose actor
    // queued the event already; the engine refuses a send to itself.
    if (to_owner &&
        key == host_slot(context.agents.lan->local_player_key, "WorldLanCore", "local_player_key")())
        return;
    // For an owner the low part of the route is the client number taken from the key's top byte:
    // 0x03000000 gives 0x10000 + 3 - 1 = 0x10002. The mask drops that byte's highest bit.
    const std::uint32_t route = to_owner ? 0x10000u + ((key >> 24) & 0x7fu) - 1u : 0x1ffffu;
    // The condition is the whole expression before the question mark, so an event for the owner
    // gets 64 as well as type 13 with value 0.
    const std::uint8_t flag = to_owner || (event.type == 13 && event.value == 0) ? 64 : 0;
    host_slot(context.agents.lan->send_hotbox_message, "WorldLanCore", "send_hotbox_message")(
        key, static_cast<std::uint32_t>(event.value), event.type, word, key, route, flag);
    // An event for the owner ends here: the owner's console is the one to apply it, so the copy of
    // the human on this console is left alone.
    if (to_owner) return;
    const RemotePlayerRecord* player = remote_slot_of_key(context.agents.remote_players, key);
    if (player == nullptr || player->removed || !player->actor || player->key != key) return;
    if (context.actors == nullptr) {
        throw std::runtime_error("LAN (133lt4): a remote player's hotbox event without the actors");
    }
    // The message has already gone out at this point; a deleted actor only means that nothing is
    // queued locally.
    if (host_slot(context.actors->deleted, kWorldActors, "deleted")(*player->actor)) return;
    host_slot(context.actors->queue_game_message, kWorldActors, "queue_game_message")(
        *player->actor, event, word);
}

}  // namespace tovik::play
