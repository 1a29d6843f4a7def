#pragma once
// The play session's side of a generator's spawn: the spawn host it builds
// for an active generator each frame (live and level NPC counts, the node
// test bound to the local player, the spawn request, the network clock and
// the spawn message), the NPC snapshots the spawn test reads, and the spawn
// request's creation callback. Game thread only, inside the generator tick.

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dynamic_object_id.h"
#include "generator_world.h"
#include "spawned_npc_records.h"

namespace tovik {

class NpcNodeGraph;
struct NpcAiComponent;
struct NpcAiSystem;

// The local player (actor 0) as the spawn test sees it.
struct GeneratorPlayerView {
    // Its published position when it has one, else its working position.
    std::array<float, 4> position{};
    // The second row of its pose matrix.
    std::array<float, 4> forward{};
    std::uint64_t collision_handle = 0;
    // The line of sight answered at once against the player's collision
    // world (answer_los_request).
    std::function<LosServiceResult(const LosServiceRequest&)> los;
};

// The view test's host bound to the player: the camera transform at +40 is
// the player's position, at +20 its forward row; any other offset fails with
// "Generator spawn test 002207d0: camera transform read outside +20 / +40".
GeneratorSpawnTestHost player_spawn_test_host(const GeneratorPlayerView& player);

// The node test of the spawn host: the first stage, then, when it gives no
// answer, the view test from the player.
std::uint8_t spawn_node_test(const GeneratorState& generator, const GeneratorPoint& node,
                             const std::vector<GeneratorNpcSnapshot>& npcs,
                             const GeneratorPlayerView& player);

// An actor as the snapshots read it.
struct GeneratorActorView {
    std::uint8_t life_state = 0;              // 0 alive, 2 dying, 3 dead
    std::array<float, 4> root_translation{};  // of its root pose
};

// One snapshot per `spawned` entry: resolved when the actor has a spawned-NPC
// record under the entry's key; zeros otherwise.
std::vector<GeneratorNpcSnapshot> generator_npc_snapshots(
    const GeneratorState& generator, const SpawnedNpcRecords& records,
    const std::function<GeneratorActorView(std::uint32_t actor)>& actor);

// The generator's NPCs that are resolved and not dead (dying ones count).
std::int32_t generator_live_count(const std::vector<GeneratorNpcSnapshot>& npcs);

// The living NPCs of the level: the think list's entries neither dying nor
// dead, without those of the co-op partners' controllers. Without the AI
// system: "Generator <id>: the think count 0014b220 needs the AI NPCs
// (--navigation-tuning)".
std::int32_t level_npc_count(const NpcAiSystem* ai, const std::set<const NpcAiComponent*>& partners,
                             std::uint32_t generator);

// The spawn message a peer sends for the NPC its spawn created, pending until
// the spawn step sends it.
struct GeneratorPendingSpawn {
    GeneratorSpawnMessage message;
    std::uint8_t pending = 0;
};

// What the spawn path hands the NPC's creation (handle_generator_spawn).
struct GeneratorSpawnCall {
    GeneratorState* generator = nullptr;
    std::string context;  // "Generator <id>: the actor of 0021e620 (ID 0x..."
    std::uint32_t object_id = 0;
    std::uint32_t key = 0;
    std::int32_t node = 0;
    std::int32_t serial = 0;
    std::string serial_source;  // " from 004ee968" for a serial of the counter
    std::uint32_t health = 0;
    std::array<float, 4> position{};
    float yaw = 0.0f;
    // The heading rotation's rows and (0, 0, 0, 1).
    std::optional<std::array<std::array<float, 4>, 4>> basis;
};

// The play session's objects a spawn host is bound to, for one frame's
// generator step.
struct GeneratorSpawnSession {
    const Population* population = nullptr;
    const NpcNodeGraph* nodes = nullptr;
    SpawnedNpcRecords* records = nullptr;
    DynamicIdCounters* id_counters = nullptr;
    // The object registry (0040c080): whether an ID is taken.
    std::function<bool(std::uint32_t id)> id_in_use;
    std::int32_t* serial_counter = nullptr;
    // The NPC AI system and the co-op partners' AI components.
    const NpcAiSystem* ai = nullptr;
    std::set<const NpcAiComponent*> partners;
    std::function<GeneratorPlayerView()> player;
    std::function<GeneratorActorView(std::uint32_t actor)> actor_view;
    // The next value of the actor world's random generator.
    std::function<std::int32_t()> draw_serial;
    // The actor activated in the actor world.
    std::function<void(std::uint32_t actor)> activate_actor;
    // The NPC's creation: figure, controller, actor, script and combat
    // registration, its spawned-NPC record; gives the actor.
    std::function<std::uint32_t(const GeneratorSpawnCall&)> handle_spawn;

    // The network host the session holds for this frame (the generator
    // world's `net_host` was set), and the LAN core's side of a spawn.
    std::optional<GeneratorNetHost> net;
    std::function<void(std::uint32_t key, std::uint32_t generator)> lan_register_npc;
    std::function<void(std::uint32_t key)> lan_spawn_virtual;  // the NPC object's spawn virtual
    std::function<void(std::uint32_t key)> lan_take_key;
    std::function<void(const GeneratorSpawnMessage& message)> lan_send_spawn;
    // This console's registry of the object IDs of its network game.
    std::function<bool(std::uint32_t id)> console_ids;
    // The received word recorded for the generator in the network game.
    std::function<void(std::uint32_t generator, std::uint32_t word)> lan_record_word;
    GeneratorPendingSpawn pending;

    std::uint32_t frame = 0;
    std::ostream* out = nullptr;
};

// The request's creation callback: draws the object ID (category 69),
// checks the node, makes the key and the health and creates the NPC through
// `handle_spawn`; with a network host the key carries the local slot + 1 in
// its top byte (else 1) and the spawn message is left pending.
std::uint32_t spawn_generator_actor(GeneratorSpawnSession& session, GeneratorState& generator,
                                    const GeneratorSpawnRequest& request);

// Sends the pending spawn message through the LAN core and prints its line;
// "Generator <id>: 0021e968 without a created actor" when none is pending.
void send_generator_spawn_message(GeneratorSpawnSession& session, const GeneratorState& generator);

// The request host of one spawn, bound to the session.
GeneratorSpawnRequestHost generator_spawn_request_host(GeneratorSpawnSession& session,
                                                       GeneratorState& generator);

// The seven operations of a generator's spawn host, bound to the session
// (the tick's `make_spawn_host`); `send_spawn_message` only while the session
// holds a network host.
GeneratorSpawnHost generator_spawn_host(GeneratorSpawnSession& session, GeneratorState& generator);

// The creation of an NPC a peer's spawn message names (console 0021e0c0's
// actor): scripts know it by the word's low 24 bits, unless those are one of
// this console's IDs while the word is not, when the whole word names it
// (after its "named by its key" line). The node must be -1 or a node of the
// population; an ID this console already has is refused. Gives the actor.
std::uint32_t spawn_from_message(GeneratorSpawnSession& session, GeneratorState& generator,
                                 const GeneratorSpawnMessage& message);

// A received spawn message (0x0051f058) for generator `id`: the generator
// world creates the NPC from it, its creation running `spawn_from_message`,
// the rest of `lan` being the LAN core's; then the "LAN: spawn message ..."
// line. "Spawn message 0x0051f058 to generator <id>: not a generator of the
// level" for another generator.
void receive_spawn_message(GeneratorWorld& world, GeneratorSpawnSession& session, std::uint32_t id,
                           const GeneratorSpawnMessage& message, GeneratorSpawnReceiveHost lan,
                           const GeneratorNetHost& net);

// The NPC the play session built for a spawn: its actor and the place of its
// figure in the session's figure list.
struct GeneratorSpawnedActor {
    std::uint32_t actor = 0;
    std::uint64_t figure = 0;
};

// What the creation of a spawned NPC asks of the play session.
struct HandleGeneratorSpawnHost {
    // The mission script NPCs, the mission script host and the navigation
    // tuning all exist.
    bool scripts_ready = false;
    const Population* population = nullptr;
    SpawnedNpcRecords* records = nullptr;
    // The NPC itself from its GEN record and label: its figure from the
    // record's appearance manifest, animation, NPC AI controller, script
    // object, actor, the combat session's links, light-gather slot and
    // network callbacks.
    std::function<GeneratorSpawnedActor(const GeneratorSpawnCall& call,
                                        const PopulationGenerator& record,
                                        const std::string& label)>
        build_npc;
    std::function<bool(std::uint32_t actor)> deleted;
    std::function<bool(std::uint32_t actor)> in_traversal;
    // The ID dropped from the mission script host and the script NPCs.
    std::function<void(std::uint32_t object_id)> drop_script_id;
    // The spawned NPC registered with the mission script host (ID and key)
    // and the script NPCs (ID, actor, controller).
    std::function<void(std::uint32_t object_id, std::uint32_t key, std::uint32_t actor)>
        register_spawned;
    // The LAN core's object of the key, when the session has a LAN core.
    std::function<std::uint64_t(std::uint32_t key)> network_object;
    // Told of the NPC's record once it is in the records (a LAN level
    // enters the NPC in its network rosters); may be empty.
    std::function<void(std::uint32_t actor, const SpawnedNpcRecord& record)> recorded;
    bool spawned_this_frame = false;
    std::uint32_t frame = 0;
    std::ostream* out = nullptr;
};

// The creation of one spawned NPC (also of one a peer's message names): the
// NPC is built, an object ID that an actor awaiting its deferred delete
// still held passes to the new spawn, the NPC is registered with the scripts
// and gets its spawned-NPC record, and the spawn line is printed. Errors
// begin with the call's context. Gives the actor.
std::uint32_t handle_generator_spawn(const GeneratorSpawnCall& call,
                                     HandleGeneratorSpawnHost& host);

}  // namespace tovik
