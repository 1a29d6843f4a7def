#pragma once
// The level's spawn generators: one state per GEN record of the population,
// the per-frame bookkeeping of the NPCs each generator spawned, the spawn
// decision and the operations that scripts, world messages and zone requests
// apply to a generator. The world creates no actors itself; every effect on
// actors, scripts, the camera and the network goes through the callback
// bundles the play session hands in. Game thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "generator_net.h"
#include "npc_conversions.h"  // zh_delay_ms, the release delay of a leaving NPC
#include "population.h"
#include "world_los.h"

namespace tovik {

// One NPC a generator spawned: its actor handle (0 = none) and the key that
// `actor_id` answered when it was spawned.
struct GeneratorListEntry {
    std::uint32_t actor = 0;
    std::int32_t key = 0;
    friend bool operator==(const GeneratorListEntry&, const GeneratorListEntry&) = default;
};

struct GeneratorState {
    std::uint32_t id = 0;
    std::uint8_t enabled = 0;
    std::uint8_t present = 0;
    std::vector<std::int32_t> spawn_nodes;  // NOD record indices, -1 unresolved
    float spawn_interval = 0;
    std::int32_t max_alive = 0;
    std::int32_t max_per_pulse = 0;
    float min_spawn_distance_sq = 256.0f;
    float timer = 0;
    std::int32_t pulse_count = 0;
    std::int32_t node_cursor = 0;
    std::int32_t last_spawn_cursor = 0;
    std::uint8_t paused = 0;
    std::uint8_t reset_pulse_when_idle = 0;
    std::uint32_t interest_mask = 0;
    std::uint8_t owner_latch = 0;
    std::vector<GeneratorListEntry> spawned;
    std::vector<GeneratorListEntry> pending_notices;

    bool active() const { return enabled != 0 && present != 0; }
};

// One spawned NPC as the spawn test sees it.
struct GeneratorNpcSnapshot {
    std::uint8_t resolved = 0;
    std::uint8_t life_state = 0;  // 0 alive, 2 dying, 3 dead
    float x = 0, y = 0, z = 0, w = 0;
};

struct GeneratorPoint {
    float x = 0, y = 0, z = 0;
};

// What the bookkeeping asks of the actors behind the entries.
struct GeneratorActorHost {
    std::function<std::uint32_t(std::uint32_t actor)> actor_id;
    std::function<bool(std::uint32_t actor)> activity;
    std::function<std::optional<bool>(std::uint32_t actor)> controller_58;
    std::function<void(std::uint32_t actor)> activate_5c;
    std::function<void(std::uint32_t actor)> deactivate_60;
    std::function<std::uint8_t(std::uint32_t actor)> life_108;
    std::function<void(std::uint32_t actor)> spawned_msg;
    std::function<void(std::uint32_t actor)> unregister_40b720;
    std::function<void(std::uint32_t actor)> script_drop_3d9f40;
    std::function<bool(std::uint32_t actor)> object_magic;
    std::function<void(std::uint32_t actor)> release_3cb230;
};

// Built per generator and tick by the play session.
struct GeneratorSpawnHost {
    std::function<std::int32_t()> live_count;
    std::function<std::int32_t()> level_npc_count;
    std::function<std::int32_t()> level_npc_limit;
    std::function<std::uint8_t(std::int32_t node)> spawn_node_test;
    std::function<void(std::int32_t node, std::int32_t cursor)> spawn;
    std::function<std::optional<std::int32_t>()> next_stamp;
    std::function<void()> send_spawn_message;  // network games only
};

// The viewpoint and line of sight of the view test.
struct GeneratorSpawnTestHost {
    std::function<std::array<float, 4>(std::uint32_t offset)> camera_transform;
    std::function<std::uint64_t()> local_player;
    std::function<LosServiceResult(const LosServiceRequest&)> los;
};

// What the spawn path asks for one new NPC.
struct GeneratorSpawnRequest {
    std::int32_t node = 0;          // -1 for a spawn at the generator itself
    std::uint8_t self_target = 0;   // 1 when the cursor was negative
    std::uint32_t generator = 0;
    std::int32_t pulse_count = 0;   // at the time of the request
    std::int32_t serial = 0;        // -1: the session's next serial
};

// The callbacks create_spawned_npc uses, bound by the play session to its
// actor world and spawned-NPC records.
struct GeneratorSpawnRequestHost {
    std::function<std::int32_t()> draw_serial;
    std::function<std::uint32_t(const GeneratorSpawnRequest&)> create;
    std::function<void(std::uint32_t actor)> confirm_40b790;
    std::function<void(std::uint32_t actor)> activate_5c;
    std::function<std::uint32_t(std::uint32_t actor)> key_c;
    std::function<void(std::uint32_t actor)> net_fc;  // network games only
};

class GeneratorWorld {
public:
    using MakeSpawnHost = std::function<GeneratorSpawnHost(GeneratorState&)>;
    using Despawn = std::function<void(GeneratorState&, const GeneratorListEntry&)>;

    explicit GeneratorWorld(const Population& population);
    GeneratorWorld(const GeneratorWorld&) = delete;
    GeneratorWorld& operator=(const GeneratorWorld&) = delete;

    // Set by the play session in a LAN or online game.
    std::function<GeneratorNetHost()> net_host;

    GeneratorState* find(std::uint32_t id);
    const GeneratorState* find(std::uint32_t id) const;
    const std::vector<std::uint32_t>& generator_ids() const { return ids_; }

    // One frame of every generator, in GEN record order.
    void tick(float dt, const GeneratorActorHost& actors, const MakeSpawnHost& make_spawn_host,
              std::optional<std::int32_t>& spawn_stamp, const GeneratorNetPrelogicHost* prelogic,
              const GeneratorNetHost* net);

    // The two stages of a node's spawn test: 0 refuses, 1 allows; the first
    // stage gives no answer when the view test must decide.
    static std::optional<std::uint8_t> spawn_test(const GeneratorState& generator,
                                                  const GeneratorPoint& node,
                                                  const std::vector<GeneratorNpcSnapshot>& npcs,
                                                  const GeneratorPoint& player);
    static std::uint8_t spawn_view_test(const GeneratorState& generator,
                                        const GeneratorPoint& node,
                                        const GeneratorSpawnTestHost& host);

    // Spawn node IDs no NOD record has, over all generators.
    std::size_t unresolved_spawn_nodes() const;

    // Presence and activation outside network games.
    static void mark_present(GeneratorState& generator) { generator.present = 1; }
    static void enter_zone(GeneratorState& generator) { generator.present = 1; }
    static void leave_zone(GeneratorState& generator, bool forced, const Despawn& despawn);
    static void enable(GeneratorState& generator) { generator.enabled = 1; }
    static void disable(GeneratorState& generator) { generator.enabled = 0; }
    static bool set_enabled(GeneratorState& generator, bool enable) {
        generator.enabled = enable ? 1 : 0;
        return true;
    }

    // Script operations.
    static void pause(GeneratorState& generator) { generator.paused = 1; }
    static void unpause(GeneratorState& generator) { generator.paused = 0; }
    static void reset_pulse(GeneratorState& generator) { generator.pulse_count = 0; }
    static void set_min_spawn_distance(GeneratorState& generator, float distance);

    // Network variants of the script operations: with a network game the
    // peers are told (Enable and Disable with slot -1 from scripts); outside
    // one they act like the local operations.
    static void enable_network(GeneratorState& generator, const GeneratorNetHost& host,
                               std::int32_t slot);
    static void disable_network(GeneratorState& generator, const GeneratorNetHost& host,
                                std::int32_t slot);
    static void send_generator_data(const GeneratorState& generator, const GeneratorNetHost& host,
                                    std::uint8_t type, std::int32_t value);
    static void send_pause(const GeneratorState& generator, const GeneratorNetHost& host);
    static void send_reset_pulse(const GeneratorState& generator, const GeneratorNetHost& host);
    static void send_min_spawn_distance(const GeneratorState& generator,
                                        const GeneratorNetHost& host);
    // A received GeneratorData message: 0 paused flag, 1 squared minimum
    // distance, 2 pulse reset, 3 the LAN core's word; always true.
    static bool apply_generator_data(GeneratorState& generator, std::uint32_t type,
                                     std::int32_t value, std::uint32_t& word,
                                     std::uint32_t stored);

    // Creates one NPC of the generator at a node (the spawn host's `spawn`)
    // and starts tracking it.
    static void create_spawned_npc(GeneratorState& generator, std::int32_t node,
                                   std::int32_t cursor, const GeneratorSpawnRequestHost& host);

    // The network game's bookkeeping pass of one generator (in place of the
    // local one): ownership, hand-over and release of its NPCs.
    static void tick_generator_network(GeneratorState& generator, const GeneratorNetHost& host,
                                       const GeneratorActorHost& actors,
                                       const GeneratorNetPrelogicHost& prelogic);

    // Presence and activation in network games.
    static void enter_zone_network(GeneratorState& generator, const GeneratorNetHost& host);
    static void leave_zone_network(GeneratorState& generator, const GeneratorNetHost& host);
    static void leave_zone_network_late(GeneratorState& generator, const GeneratorNetHost& host);
    // A forced exit lets the spawned NPCs go through `despawn`, as the local
    // exit does: without it a generator with NPCs out would end the level.
    static void leave_zone_network_forced(GeneratorState& generator, const GeneratorNetHost& host,
                                          bool forced, const Despawn& despawn);
    static void peer_enable(GeneratorState& generator, const GeneratorNetHost& host,
                            std::int32_t slot);
    static void peer_disable(GeneratorState& generator, const GeneratorNetHost& host,
                             std::int32_t slot);
    static void activation_message_network(GeneratorState& generator,
                                           const GeneratorNetHost& host, bool enable,
                                           std::int32_t slot);
    // One generator's level-start registration with the network: its owner
    // latch and interest reset, its NetMap entry, the session host's claim
    // and the next spawn stamp.
    static void run_network_constructor_tail(GeneratorState& generator, const GeneratorNetHost& host,
                                             std::optional<std::int32_t>& spawn_stamp);
    // A peer's spawn of one of the generator's NPCs.
    static void receive_spawn(GeneratorState& generator, const GeneratorSpawnMessage& message,
                              const GeneratorSpawnReceiveHost& host, const GeneratorNetHost& net);
    // A peer's despawn: whether the actor was one of the generator's NPCs.
    static bool despawn_by_message(GeneratorState& generator, std::uint32_t actor,
                                   const GeneratorActorHost& actors,
                                   const GeneratorNetPrelogicHost& prelogic);

private:
    static void tick_generator(GeneratorState& generator, const GeneratorActorHost& actors);
    static void spawn_step(GeneratorState& generator, float dt, const GeneratorSpawnHost& host,
                           std::optional<std::int32_t>& spawn_stamp, const GeneratorNetHost* net);

    // The states in GEN record order (the order of the tick and of every
    // level-start walk), found by ID through the table.
    std::vector<GeneratorState> states_;
    std::unordered_map<std::uint32_t, std::size_t> table_;
    std::vector<std::uint32_t> ids_;
};

// A spawn's serial: -1 takes the session's counter and advances it; any
// other serial stands.
std::int32_t spawn_serial(std::int32_t serial, std::int32_t& counter);

// The health word of the generator's GEN record.
std::uint32_t gen_record_health(const Population& population, std::uint32_t id);

}  // namespace tovik
