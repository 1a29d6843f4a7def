#pragma once
// The level's network: its load, set-up and cleanup, the NPCs' network
// activation and NetMap registration, the per-frame NPC section, the
// generators' network bundles and the senders of the level's objects.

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

// The spawn of a generator's NPC: word 0 the generator ID, word 1 the
// NPC key, words 2 to 4 three values (the GEN record's health, the
// serial, the spawn node), words 5 to 16 its placement (three rows of
// four), words 17 to 19 its position (floats).
struct NpcSpawnRecord {
    std::array<std::uint32_t, 20> words{};
};

// A generator's state as the play session shows it when the core sends
// it to a peer: active (enabled and present: only then does the created
// message go), paused (GeneratorData kind 0), its squared minimum spawn
// distance (kind 1, sent as an integer) and one spawn record per live
// NPC it spawned.
struct GeneratorCreatedSnapshot {
    std::uint8_t active = 0;
    std::uint8_t paused = 0;
    float min_spawn_distance_sq = 0;
    std::vector<NpcSpawnRecord> npcs;
};

// What the owner's record of a remote NPC says of its aim.
struct RemoteAimSnapshot {
    bool has_target = false;    // +0x20
    bool firing = false;        // +0x21
    bool aim_at_point = false;  // +0x00
    std::int32_t target = 0;    // +0x08
    std::uint8_t aim_byte = 0;  // +0x0c
    std::int32_t point_x = 0;   // +0x10
    std::int32_t point_y = 0;   // +0x14
    std::int32_t point_z = 0;   // +0x18
    bool operator==(const RemoteAimSnapshot&) const = default;
};

// The per-frame exchange of one network NPC's state with its block:
// the actor's state goes in, the console's network update runs, the
// block's network state comes out.
struct NpcSectionInput {
    float health = 0.0f;
    std::uint8_t flag_33a5 = 0;
    std::int32_t weapon = -1;
    std::int32_t state_flags = 0;
    std::int32_t state_word = 0;
    std::uint8_t state_byte_c = 0;
    std::uint8_t state_byte_d = 0;
    std::uint8_t flag_31b5 = 0;
    std::uint8_t state_byte_e = 0;
    const WeaponInventory* inventory = nullptr;
};

struct NpcSectionResult {
    bool owner = false;
    bool has_net_human = false;
    std::optional<std::int32_t> reported_health;
    bool flag_33a5 = false;
    std::optional<std::int32_t> reported_weapon;
    std::optional<std::uint8_t> reported_action;
    std::uint32_t state_bits = 0;
    bool flag_31b3 = false;
    bool flag_31b4 = false;
    bool flag_31b5 = false;
    bool claimed = false;
    bool released = false;
    bool operator==(const NpcSectionResult&) const = default;
};

class LanLevelNetwork final : public LanNetPart {
public:
    using LanNetPart::LanNetPart;

    // Message objects built on the console stack and handed to the console's
    // pack-and-send (0x003fb020) or its enable/disable senders (0x003ff930,
    // 0x003ff650). A generator switch first fails for an unregistered
    // generator; an objective's activation byte (+37 of its block) is set
    // even while the network game does not run; the outcome answers the
    // network ready byte.
    void send_generator_data_to(std::uint32_t generator_id, std::uint8_t kind, std::int32_t value,
                                std::uint32_t target);
    void send_generator_switch(std::uint32_t generator_id, std::int32_t value, bool enable);
    void send_particle_switch(std::uint32_t key, bool on);
    void send_net_path(std::uint32_t key, std::uint32_t first, std::uint32_t second, std::uint8_t flag,
                       const float position[3]);
    void send_objective_activation(std::uint32_t script_id, bool active);
    std::uint8_t send_objective_outcome(std::uint32_t script_id, bool flag);
    // Message objects delivered to a console block (0x003c9420), which
    // queues them here or packs them for the peers by their routing byte.
    // The death action goes to the actor of the key with the flag 1; the
    // generator messages to the generator's block; the NPC message to the
    // NPC's block, with a line in `log_lines` naming the delivery's result.
    void send_death_action(std::uint32_t key, std::uint32_t code);
    void send_generator_data(std::uint32_t generator_id, std::uint8_t kind, std::int32_t value);
    void send_generator_message(std::uint32_t npc_key, std::uint32_t generator_id);
    void send_generator_npc_notice(std::uint32_t generator_id, std::uint32_t npc_key, bool spawned);
    void send_spawned_npc_notice(std::uint32_t generator_id, std::uint32_t npc_key);
    void send_despawned_npc_notice(std::uint32_t generator_id, std::uint32_t npc_key);
    void send_npc_despawn(std::uint32_t npc_key);
    void send_npc_message(std::uint32_t npc_key, std::uint8_t type, std::uint8_t routing, std::uint32_t a,
                          std::uint32_t b, std::uint32_t c);
    // A negative target leaves the spawn on this console (delivered to the
    // generator's block); otherwise it is packed and sent to that client,
    // and a packer that cannot pack it sends nothing.
    void send_npc_spawn_to(const NpcSpawnRecord& record, std::int32_t target);
    void send_npc_spawn(const NpcSpawnRecord& record);
    // cNetLocalTimerMsg (generic ID 19) for the actor to one client: built,
    // copied, and the copy packed and sent; a copy the heap cannot hold
    // sends nothing.
    void send_personal_timer(std::uint16_t client, std::uint32_t actor_key, float seconds,
                             std::int32_t localization_index);
    // The host's ENDLEVEL to every client, and a glass's shatter, packed by
    // their classes' packers and sent by the core.
    void send_end_level(std::uint8_t kind, bool quit);
    void send_shatter(std::uint32_t glass, std::uint32_t destroyer);
    // A level's network life: set by the level network setup, cleared by
    // the cleanup; while it is set a level load cannot start.
    bool level_network_ready = false;
    // The game room was kept at the last level end, for the next level.
    bool room_retained = false;
    // The start of a network level's load: refused while the previous
    // level's network state is left (ready, objectives, a NetMap holding
    // more than queued remote creations); opens the objective numbering and
    // runs the console's level-load routines with `callbacks` lent.
    void begin_level_network_load(LevelLoadHost* callbacks);
    // After the play's own level setup: the network level load through the
    // callbacks, then the session made ready.
    void run_level_network_setup(LevelLoadHost& callbacks);
    // Console 0x003c8c70: drops the journal events the play delivers in
    // order, their queues, the queued world messages, and releases the
    // received console messages still held.
    void purge_handled_messages();
    // Before a network level's debrief: the journal's ordered events and
    // their queues go as the pending-message clear drops them, and so do the
    // level's other received records that only its frames would have taken.
    // The agent records (the debrief's scores) and the kicks stay; the
    // registries stay for the teardown. Refused while the load pump runs.
    void end_level_housekeeping();
    // Ends the core's level: the level's registries, records and play
    // callbacks go; the NPC receiver, the remote-delete receiver, the lobby
    // query, the target stamps, the heap arena and the NPC region's next
    // block stay, and the lobby update service when `keep_session`. The load
    // pump must not run.
    void clean_level_network(bool keep_session);
    // Unregisters every remote delete still awaited, then unbinds its
    // receiver; refused during the load pump or the callbacks' dispatch.
    void detach_remote_deletes();
    // Counts the console's deferred-release queue down by a frame's
    // elapsed milliseconds (0x003e9e30 with the whole milliseconds as both
    // amounts; the fraction is carried to the next frame), so the records
    // that expire make their final calls. Without it a departed human's
    // delete is queued again every frame and the game heap fills.
    void advance_deferred_releases(double elapsed_ms);
    // The queued records that also have a journal event (their remote-human
    // mark), dropped where the journal carries them.
    void erase_journaled_records();
    // The level load of a network game.
    LevelLoadHost* level_load_host = nullptr;
    // NPC activation across consoles. Each service resolves the key first
    // and, where it says so, refuses while the load pump runs.
    // Console 0x00157800, a GOBJ's Activate of the NPC by the activator's
    // key (0: none, which enables the NPC for every client).
    void activate_npc(std::uint32_t key, std::uint32_t activator);
    // Console 0x00157940 (the controller's +0xc8): the client's enabled bit.
    void enable_npc_for_client(std::uint32_t key, std::int32_t client);
    // Console 0x004340c0: the NPC's info object is active for another client.
    bool npc_active_on_remote(std::uint32_t key);
    // The peer loop of 0x00157df0: cNetTerrainActivation(0) to every peer in
    // the game; a generator's NPC sends nothing.
    void activate_npc_for_peers(std::uint32_t key, bool generator_spawned);
    // Console 0x001577b0: clears the client's bit (every bit for a negative
    // client); true when none is left.
    bool deactivate_local_npc(std::uint32_t key, std::int32_t client);
    // Console 0x002d4460: a remote NPC let go, optionally leaving the
    // NetObjectMgr map.
    void release_remote_npc(std::uint32_t key, bool remove);
    std::uint32_t peer_activation_sends = 0;
    std::uint32_t npc_releases = 0;
    // A received cNetTerrainActivation (console 0x00431d60): mode 0 the
    // terrain activation of the NPC, otherwise its removal from the
    // NetObjectMgr map. Answers the 12 bytes consumed.
    std::uint32_t receive_terrain_activation(std::uint32_t message);
    // NPC network activation and NetMap registration: the natives of the
    // NPC class's +0x20 (0x001b4f40) and +0x24 (0x001b4970), and the local
    // player's twin of the +0x5c(0) activation.
    void activate_local_player_network();
    void net_activate_npc(std::uint32_t block);
    std::int32_t net_activate_tail(std::uint32_t key);
    // Enters the NPC in the NetMap under its owner (this console when the
    // NetMap names none), marks it active and answers the owner.
    std::int32_t register_npc_net_object(std::uint32_t key);
    void net_deactivate_npc(std::uint32_t block);
    void set_npc_inactive(std::uint32_t key);
    std::vector<std::uint32_t> net_deactivated_keys;
    std::vector<std::uint32_t> take_net_deactivated_keys();
    std::uint32_t net_activations = 0;
    std::uint32_t net_deactivations = 0;
    std::uint32_t local_net_humans = 0;
    // The fraction of a millisecond the deferred-release count-down has not
    // handed on yet.
    double deferred_release_carry_ms = 0.0;
    // The per-NPC services of the network NPC link and the NPC figures.
    bool build_remote_npc_controller(std::uint32_t key);
    // The enabled mask of the key's per-player activation record, 0 without one.
    std::uint32_t npc_enabled_mask(std::uint32_t key);
    std::uint32_t npc_controller_word_150(std::uint32_t key);
    // One shot through the remote NPC's fire gate {u16 limit; u16 count}.
    bool remote_npc_fire_gate(std::uint32_t key);
    std::optional<RemoteAimSnapshot> npc_remote_aim(std::uint32_t key);
    // The words +0x3c, +0x40, +0x44, +0x48 and +0x4c of the NPC's cNetHuman.
    std::optional<std::array<std::uint32_t, 5>> npc_network_words(std::uint32_t key);
    void teleport_npc_net_position(std::uint32_t key, const std::array<float, 4>& position);
    bool key_object_is_tagged_block(std::uint32_t key);
    void set_npc_net_float_3c(std::uint32_t key, float value);
    void set_npc_net_float_40(std::uint32_t key, float value);
    std::uint32_t run_npc_figure_routine(std::uint32_t key, std::uint8_t in_terrain,
                                         const std::array<float, 4>& values);
    // One flag for the whole core: the first fire-gate query counts from 0.
    bool fire_gate_reset = true;
    // The generator bundles: each member forwards to one console routine,
    // to a native service of the core, or refuses.
    GeneratorNetHost generator_net_host();
    GeneratorNetPrelogicHost generator_prelogic_host(std::function<std::uint32_t(std::uint32_t)> actor_key);
    GeneratorSpawnReceiveHost generator_spawn_receive_host(
        std::function<std::uint32_t(std::uint32_t)> actor_key);
    // Console 0x0021da70, a generator's SendCreated to one client: its
    // created message, its two GeneratorData values and one spawn message
    // per live NPC, when this console owns the generator.
    void send_generator_created(std::uint32_t generator_id, std::uint32_t target);
    // Whether a captured deletion still names the NPC's current incarnation
    // and its block still carries the core's tag.
    bool spawned_deletion_is_current(const SpawnedNpcDeletion& deletion);
    void cleanup_generator_controller_swap(std::uint32_t key, std::uint64_t token);
    // The key of a generator notice's target (none for the console's own
    // handler), of a tagged target block, and of an NPC script component's
    // locally driven NPC (console 0x0014a670).
    std::optional<std::uint32_t> generator_notice_key(std::uint32_t target);
    std::optional<std::uint32_t> tagged_block_key(std::uint32_t target);
    std::optional<std::uint32_t> script_component_npc_key(std::uint32_t block);
    // Runs `body` inside the console's network guard on the guard word
    // `guard` (0x00436c00 / 0x00436ba0), leaving it also when it throws.
    void run_in_network_guard(std::uint32_t guard, const std::function<void()>& body);
    // The console routines this part serves, each with its member.
    static std::span<const LanHandler> handlers();
    NpcSectionResult npc_network_section(std::uint32_t key, const NpcSectionInput& input);
    // Set while a section's character update runs: the console services
    // then record what the update reports for the character.
    bool network_section_running = false;
    std::uint32_t network_sections = 0;

    // The play session's hooks this part serves (lan_net_level_network_hooks.inl).
#define TOVIK_LAN_CORE_HOOK(name, serves, ...) __VA_ARGS__ name;
#include "lan_net_level_network_hooks.inl"
#undef TOVIK_LAN_CORE_HOOK

private:
    // Each serves its console routines (its rows in handlers()).
    LanServeMember serve_team_data_allocate;
    LanServeMember serve_team_data_release;
    LanServeMember serve_team_data_create_object;
    LanServeMember serve_net_activate_npc;
    LanServeMember serve_net_deactivate_npc;
    LanServeMember serve_receive_terrain_activation;
};

}  // namespace tovik::lan
