#pragma once
// The play session's side of hotbox triggers aimed at world objects: an
// InteractGOBJ runs its pairing and its actions reach the agents' actors
// (and the network); a pathed object restarts its motion; a lift's trigger
// waits for the next world message pump. The interact compare-and-set
// messages (console routine 00216580) release paired agents and forward the
// object's trigger to its linked lifts and pathed objects. In a LAN game the
// clients send their box triggers to the session host, which delivers a
// remote player's trigger as if it were local; hotbox events on an actor go
// over the network too.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "hotbox_registry.h"
#include "interact_pairing.h"
#include "lift_effects.h"
#include "mission_script_host.h"
#include "population.h"
#include "world_message_queues.h"

namespace tovik {
class ElevatorWorld;
class PathWorld;
class SoundGOBJ;
}  // namespace tovik

namespace tovik::play {

struct WorldLanCore;
struct WorldScripts;

// The tables the agent lookups read; all owned by the play session.
struct InteractAgents {
    std::uint64_t local_agent_key = 0;
    WorldLanCore* lan = nullptr;
    const std::vector<RemotePlayerRecord>* remote_players = nullptr;
    // Generated NPCs: (NPC key, actor index).
    const std::vector<std::pair<std::uint64_t, std::uint64_t>>* npcs = nullptr;
    // The script NPCs' actor of a key (ActorWorldScriptNpcs::actor_key).
    std::function<std::optional<std::uint64_t>(std::uint32_t key)> script_npc_actor;
    const std::map<std::uint64_t, std::uint32_t>* key_overrides = nullptr;
};

std::uint64_t agent_actor_index(const InteractAgents& agents, std::uint64_t key);
// The slot of a player's key: the first remote slot of its client (the
// key's top byte less one); none for key 0 or without the slots.
const RemotePlayerRecord* remote_slot_of_key(const std::vector<RemotePlayerRecord>* remotes,
                                             std::uint32_t key);
std::uint32_t agent_lan_key(const InteractAgents& agents, std::uint64_t key);

// The actors as the trigger hooks act on them, by actor index.
struct WorldActors {
    std::function<float(std::uint64_t actor)> height;
    std::function<void(std::uint64_t actor, std::int32_t code, std::uint32_t object,
                       const MissionScriptHost::InteractNode& node, float value)>
        object_action;
    std::function<void(std::uint64_t actor, std::uint8_t kind, std::uint32_t argument)>
        request_cancel;
    std::function<bool(std::uint64_t actor)> deleted;
    std::function<std::size_t()> count;
    std::function<bool(std::uint64_t actor)> traversable;
    std::function<void(std::uint64_t actor, const HotboxActorEvent& event, std::uint32_t word)>
        queue_game_message;
    // A remote HotboxMsg to a box of the actor's hotbox table.
    std::function<void(std::uint64_t actor, std::uint64_t box, std::uint8_t action,
                       std::uint32_t occupant)>
        queue_box_message;
    std::function<void(std::uint64_t actor, const MissionScriptHost::NodePose& pose,
                       const std::string& name)>
        add_checkpoint;
    std::function<void(std::uint64_t actor, const HotboxTrigger& trigger)> send_trigger;
    // A respawn notice with the network time it was stamped at.
    std::function<void(std::uint64_t actor, std::optional<std::uint32_t> stamp)> queue_notice;
};

struct InteractTriggerContext {
    InteractAgents agents;
    WorldActors* actors = nullptr;
    std::function<std::optional<MissionScriptHost::InteractNode>(std::uint32_t id)>
        interact_gobj_node;
    std::map<std::uint32_t, InteractPairState>* pair_states = nullptr;
    PathWorld* path_world = nullptr;
    const std::vector<std::uint32_t>* pathed_ids = nullptr;
    ElevatorWorld* lifts = nullptr;
    WorldMessageQueues* queues = nullptr;
    SoundGOBJ* sound_objects = nullptr;
    const std::vector<PopulationObject>* population = nullptr;
    std::ostream* trace = nullptr;

    // The network side (LAN games).
    const HotboxRegistry* hotboxes = nullptr;
    WorldScripts* scripts = nullptr;  // the mission host; null when no scripts run
    // The native receiver of remote triggers: (player key, trigger) to handled.
    std::function<bool(std::uint32_t key, const HotboxTrigger& trigger)> native_trigger_receiver;
    const std::uint32_t* frame = nullptr;
};

// False only when the target is neither an InteractGOBJ, a pathed object nor a lift.
bool handle_interact_trigger(InteractTriggerContext& context, std::uint64_t agent,
                             const HotboxTrigger& trigger);
void handle_interact_cas(InteractTriggerContext& context, std::uint64_t agent,
                         std::uint64_t object, std::int32_t value);

// Client side: true when the trigger was sent to the session host.
bool send_box_trigger_to_host(InteractTriggerContext& context, const HotboxTrigger& trigger);
// Host side: a remote player's trigger.
void deliver_remote_gobj_trigger(InteractTriggerContext& context, std::uint32_t key,
                                 const HotboxTrigger& trigger, std::uint32_t frame);
void send_hotbox_actor_event(InteractTriggerContext& context, std::uint32_t key,
                             const HotboxActorEvent& event, std::uint32_t word);

}  // namespace tovik::play
