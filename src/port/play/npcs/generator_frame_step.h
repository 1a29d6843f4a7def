#pragma once
// The play session's generator step, once per frame after the actors' step:
// in a network game the received spawn, despawn and health messages first,
// then one tick of the generator world, then on every 60th frame the listing
// of the spawned NPCs. Game thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "generator_spawn_host.h"
#include "spawned_npc_records.h"

namespace tovik {

class NpcAiController;
struct NpcRemoteLink;

// The network's pending generator messages, taken in this order.
struct GeneratorFrameMessages {
    std::vector<std::pair<std::uint32_t, GeneratorSpawnMessage>> spawns;  // generator ID, message
    std::vector<GeneratorDespawnMessage> despawns;
    std::vector<GeneratorHealthMessage> healths;
};

// One spawned NPC as the listing prints it.
struct SpawnedNpcListing {
    bool deleted = false;
    bool remote = false;  // its controller says another console drives it
    std::array<float, 3> position{};
    // The network game's record of the NPC (its cNetHuman +44 and speed).
    struct NetRecord {
        std::array<float, 3> position{};
        float speed = 0;
    };
    std::optional<NetRecord> net;
    float remote_speed = 0;  // the controller's remote speed (+200)
};

// "LAN: remote NPC +c 0x... (actor n) at frame f: at (x, y, z)..." for each
// spawned NPC whose actor is not deleted, in actor order.
void list_spawned_npcs(const SpawnedNpcRecords& records, std::uint32_t frame,
                       const std::function<SpawnedNpcListing(std::uint32_t actor)>& npc,
                       std::ostream& out);

// What a network game's generator step takes from the network's core each
// frame: the core's members of the prelogic and spawn-receive hosts, the
// pending generator messages, an NPC's network record for the listing, the
// core's sides of the NPC object's virtuals the play serves (by the NPC's
// key) and this console's registry of object IDs. Empty members are
// refused by name when a step needs them.
struct GeneratorFrameNetwork {
    std::function<GeneratorNetPrelogicHost()> prelogic;
    std::function<GeneratorSpawnReceiveHost()> receive;
    // Moves the pending spawn, despawn and health messages to the end of
    // the step's queues.
    std::function<void(GeneratorFrameMessages& into)> take_messages;
    std::function<std::optional<SpawnedNpcListing::NetRecord>(std::uint32_t word)> net_record;
    // The NPC object's +24 (001b4970) network native, and the network part
    // of its +60(0) with the life state and health.
    std::function<void(std::uint32_t key)> net_deactivate;
    std::function<void(std::uint32_t key, std::uint8_t life_state, float health)> deactivate_dead;
    // The object ID made (true) or let go (false) on this console.
    std::function<void(std::uint32_t id, bool made)> console_object;
    // The network game's object of a key, which a spawned NPC's record keeps
    // from its spawn; empty gives none.
    std::function<std::uint64_t(std::uint32_t key)> object_of_key;
    // A spawned NPC (made here or received) entered in the LAN level's
    // network rosters, with its GEN record's label and its AI controller,
    // which the figure outlives; may be empty.
    std::function<void(std::uint32_t actor, const SpawnedNpcRecord& record,
                       const std::string& label, NpcAiController& controller)>
        enter_npc;
    // The NPC object's +20 (NetActivate, 001b4f40) of a received NPC, by
    // its key: the core builds the remote NPC controller in the NPC's
    // block (false when the block keeps its own), and its tail enters the
    // NPC in the NetMap, where a cNetHuman that arrived first waits for it.
    std::function<bool(std::uint32_t key)> build_remote_controller;
    std::function<void(std::uint32_t key)> net_activate_tail;
    // The network link the remote NPC controller of a key follows the owner
    // through.
    std::function<NpcRemoteLink(std::uint32_t key)> remote_link;
    // The network side of a spawned NPC's deletion: the order captured (by
    // its key) when its generator lets it go, whether that order still
    // names the NPC's incarnation when the release comes due, and the
    // deletion, whose teardown is handed the controller's and the network's
    // cleanups to run once each, in that order (false when the NPC's block
    // was already gone). Empty: the release tears the NPC down as outside a
    // network game.
    using SpawnedTeardown = std::function<void(std::function<void()> controller_cleanup,
                                               std::function<void()> network_cleanup)>;
    std::function<std::uint64_t(std::uint32_t key)> capture_deletion;
    std::function<bool(std::uint64_t deletion)> deletion_current;
    std::function<bool(std::uint64_t deletion, const SpawnedTeardown& teardown)> delete_spawned;
    // The network game's load transaction. A due release runs whole inside
    // it: while a level loads the core's load pump owns the core, so the
    // release stops the pump, checks and deletes the NPC, and starts the
    // pump again.
    std::function<void(const std::function<void()>& step)> load_transaction;
    // A spawned NPC's SpawnedNPCMsg, by its generator's ID and the NPC's
    // key: posted to the generator's object through the core, whose notice
    // reaches the scripts as the network game's notices do; false when the
    // core holds no object of the generator or the NPC. Empty, or false:
    // queued for the scripts as outside a network game.
    std::function<bool(std::uint32_t generator, std::uint32_t key)> spawned_notice;
    // The DespawnedNPCMsg of a listed NPC its generator lets go at once (a
    // forced zone exit), by the same rule and answer as `spawned_notice`.
    std::function<bool(std::uint32_t generator, std::uint32_t key)> despawned_notice;
};

struct GeneratorFrameStep {
    GeneratorWorld* world = nullptr;
    // Bound to this frame; `frame` and `out` are the step's.
    GeneratorSpawnSession* session = nullptr;
    float dt = 0;
    GeneratorActorHost actors;
    std::optional<std::int32_t>* spawn_stamp = nullptr;
    // Network games.
    GeneratorNetPrelogicHost prelogic;
    GeneratorFrameMessages* messages = nullptr;
    GeneratorSpawnReceiveHost receive;  // the LAN core's part of a received spawn
    GeneratorMessageActors message_actors;
    std::function<SpawnedNpcListing(std::uint32_t actor)> listing;
};

// The frame's generator step. The session holds the network host the world's
// `net_host` gives this frame; a network game is one whose host has
// `network_game` set. The step stops at the first failing message; the
// messages before it stay applied and the rest stay queued.
void receive_generator_net_message(GeneratorFrameStep& step);

}  // namespace tovik
