#pragma once
// The host of the console game's network code during a network level: the
// emulated memory of the network modules, the engine API emulation, and the
// one door (`call`) through which every translated network routine reaches
// every other console routine, routed by the console address it names.

#include "host_slot.h"
#include "lan_net_core_types.h"
#include "level_load_host.h"
#include "level_load_memory.h"
#include "path_motion.h"
#include "translated_routines.h"

#include <array>
#include <atomic>
#include <deque>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace tovik {
struct AgentPartCache;
class WeaponInventory;
struct PathedStorageAccessor;
struct GeneratorNetHost;
struct GeneratorNetPrelogicHost;
struct GeneratorSpawnReceiveHost;
}  // namespace tovik

namespace tovik::lan {

// The generic kinds' records the class's members pass (defined in
// lan_net_generic_records.h) and their queues.
struct ReceivedHead;
struct RemoteAgentUpdate;
struct RemoteHumanSeen;
struct RemoteBeam;
struct RemoteGoggles;
struct RemoteHumanFlag;
struct RemoteStarThrow;
struct ReceivedVictim;
struct RemoteMeleeAttack;
struct RemoteKillStatistics;
struct RemoteForceHolster;
struct RemoteShock;
struct RemoteQuip;
struct RemoteMaxActiveNpcCount;
struct RemoteAtmosphericEffect;
struct RemoteTimerExpired;
struct RemoteSpecFx;
struct BackpackLookups;
struct RemoteBackpackScriptNotice;
struct RemoteBackpack;
struct BackpackEvent;
struct RemoteTaser;
struct RemoteGrenade;
struct RemoteTank;
struct RemoteKick;
struct RemoteQuickChat;
struct RemoteSuperJump;
struct RemoteAddObjective;
struct RemoteClientInteract;
struct RemoteInventory;
struct RemoteBodyToss;
struct RemotePersonalTimer;
struct RemoteGlobalTimer;
struct GenericQueues;

class LanNetCore final : public LevelLoadHost {
public:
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

    LanNetCore(LanGameTransport& transport, std::function<std::uint64_t()> clock, bool host,
               LanNetLibrary library);
    ~LanNetCore() override;
    LanNetCore(const LanNetCore&) = delete;
    LanNetCore& operator=(const LanNetCore&) = delete;

    std::uint32_t call(LevelLoadMemory& memory, std::uint32_t address,
                       std::span<const std::uint32_t> args) override;
    // The alternate node constructor 0x0015c880 with its four words and
    // three floats; any other routine as the base host.
    std::uint32_t call_with_float_args(LevelLoadMemory& memory, std::uint32_t address,
                                       std::span<const std::uint32_t> args,
                                       std::span<const float> float_args) override;
    // The engine's locked object create (0x002eaf28) takes eight register
    // words and two more from the caller's stack (the name at sp, the class
    // id at sp + 8); the human construction (0x001b8130) its construction
    // block at sp; any other address is an ordinary call.
    std::uint32_t call_with_register_args(LevelLoadMemory& memory, std::uint32_t address,
                                          std::span<const std::uint32_t> args,
                                          std::uint32_t stack_pointer) override;

    // The routines the core answers before its chain of handlers
    // (lan_net_core_routines.cpp), and the one for `address` or null.
    static std::span<const LanCoreRoutine> core_routines();
    static const LanCoreRoutine* find_core_routine(std::uint32_t address);
    // The handlers after it, one row each with the addresses it serves
    // (lan_net_core_routines.cpp), and the row serving `address` or null.
    static std::span<const LanHandlerRow> handler_rows();
    static const LanHandlerRow* find_handler_row(std::uint32_t address);

    // "unhosted(0x<address>): <text>".
    [[noreturn]] static void throw_unhosted(std::uint32_t address, std::string_view text);

    // The console kernel services the network session calls (threads, the
    // timer interrupt handler, the interrupt mask): 0x0010c000 to 0x0010f3ff,
    // 0x001161a0 and 0x001161f8.
    std::uint32_t zh_kernel_call(std::uint32_t address, std::span<const std::uint32_t> args);
    // Runs the one HNE thread to its next sleep.
    void wake_hne_thread();

    // One timer-0 compare period of the console (586 counts at 576000 per
    // second), in milliseconds.
    static constexpr double kTimerPeriodMs = 1.0173611111111112;
    // Turns elapsed milliseconds into the console's timer-0 interrupts; runs
    // them on the calling thread. Handler errors propagate.
    void network_tick(double elapsed_ms);

    // The background load pump: a thread that ticks the network every 5 ms
    // while a level loads. While it runs it alone owns the core.
    void start_load_pump();
    // Stops the pump; rethrows the error that ended it, else answers the
    // milliseconds it fed since its start.
    double stop_load_pump();
    void launch_load_pump();
    static void load_pump_loop(LanNetCore& core);
    // Runs a step on the calling thread with the pump paused.
    void run_load_transaction(const std::function<void()>& step);
    bool load_pump_running() const { return load_pump_thread.joinable(); }

    // Received records the play session may take at once through a receiver
    // instead of from the queues (their decoders fill them).
    struct RemoteNpcMessage;
    struct RemoteEndLevel;
    using NpcReceiver = std::function<bool(const RemoteNpcMessage&)>;
    using AgentDataReceiver = std::function<void(const RemoteAgentUpdate&)>;
    using EndLevelReceiver = std::function<void(const RemoteEndLevel&)>;
    using KickReceiver = std::function<void(const RemoteKick&)>;
    using GlobalTimerReceiver = std::function<void(const RemoteGlobalTimer&)>;
    using ClientInteractReceiver = std::function<void(const RemoteClientInteract&)>;
    using PersonalTimerReceiver = std::function<void(const RemotePersonalTimer&)>;
    struct RemoteNamedNpc;
    using NamedNpcReceiver = std::function<bool(const RemoteNamedNpc&)>;
    using RemoteDeleteReceiver = std::function<void(std::uint32_t key, std::uint64_t value)>;
    using LobbyQuery = std::function<std::optional<std::uint32_t>()>;

    // Each binding moves the callable into its slot; an empty one unbinds.
    void bind_npc_receiver(NpcReceiver receiver);
    void bind_agent_data_receiver(AgentDataReceiver receiver);
    void bind_end_level_receiver(EndLevelReceiver receiver);
    void bind_kick_receiver(KickReceiver receiver);
    void bind_global_timer_receiver(GlobalTimerReceiver receiver);
    void bind_client_interact_receiver(ClientInteractReceiver receiver);
    void bind_personal_timer_receiver(PersonalTimerReceiver receiver);
    void bind_remote_delete(RemoteDeleteReceiver receiver);
    void bind_lobby_update(std::function<void()> service);
    void bind_lobby_exit(std::function<void()> service);
    void bind_lobby_query(LobbyQuery service);
    // Console 0x004536b0, 0x00452fd0 and 0x0044e340 for the port's LAN
    // session (0x01d31000): the lobby update, query and exit services.
    std::uint32_t lobby_call(LevelLoadMemory& memory, std::uint32_t address,
                             std::span<const std::uint32_t> args);

    // The game heap arena (console 0x01d00000 to 0x01d20000): 16-byte
    // blocks handed out first fit from the holes, else from `heap_top`.
    std::uint32_t heap_allocate(std::uint32_t size);
    void heap_free(std::uint32_t address);
    // The engine's bump arena (console 0x01c00000 to 0x01d00000).
    std::uint32_t hne_arena_allocate(std::uint32_t size);
    // The C library routines, the allocator and the small accessors served
    // natively; nothing for any other address.
    std::optional<std::uint32_t> c_library_call(LevelLoadMemory& memory, std::uint32_t address,
                                                std::span<const std::uint32_t> args);

    // Serves every console address the binding table gives the named
    // translated routine with `run` (a routine that lands later, or a test's
    // stand-in). Refuses a name no row carries.
    void bind_routine(std::string_view name, TranslatedRoutineRun run);
    // The raw script registry's ready byte is set and its type table header
    // is prepared.
    bool script_registry_ready();
    // The count of transfer requests: the call counter of 0x0042d360.
    std::uint32_t transfer_request_count() const;

    // Asks the console join callback whether one more peer is admitted.
    bool admit_join();

    // The engine's event, named by the console routine registered for it.
    void hne_callback(LevelLoadMemory& memory, std::uint32_t routine, std::uint32_t arg);

    // The host handed to a receive routine: while the current character
    // list is not one the translated code constructed, a lookup by key
    // (0x0040c540) answers from the core without activating a placed object
    // that is not live yet; every other call goes to the core unchanged.
    class ReceiveHost final : public LevelLoadHost {
    public:
        explicit ReceiveHost(LanNetCore& core) : core_(core) {}
        std::uint32_t call(LevelLoadMemory& memory, std::uint32_t address,
                           std::span<const std::uint32_t> args) override;

    private:
        LanNetCore& core_;
    };

    // A console stack frame: lowers `stack_pointer` by `size` and restores
    // it on every way out.
    class StackFrame {
    public:
        StackFrame(LanNetCore& core, std::uint32_t size) : core_(core), saved_(core.stack_pointer) {
            core.stack_pointer -= size;
        }
        ~StackFrame() { core_.stack_pointer = saved_; }
        StackFrame(const StackFrame&) = delete;
        StackFrame& operator=(const StackFrame&) = delete;
        // The stack value before lowering: the frame top of the routine.
        std::uint32_t top() const { return saved_; }

    private:
        LanNetCore& core_;
        std::uint32_t saved_;
    };

    // A message the console game would deliver to an actor, kept for the
    // play session.
    struct CapturedActorMessage {
        std::uint32_t target_key = 0;
        std::uint32_t target_object = 0;
        std::uint32_t kind = 0;
        std::uint8_t subkind = 0;
        std::uint8_t post_flags = 0;
        std::uint32_t word1 = 0;
        std::uint32_t word2 = 0;
        std::uint32_t word3 = 0;
        std::uint8_t byte1 = 0;
        std::uint32_t vector[4] = {};
        std::uint32_t word4 = 0;
        std::uint64_t npc_object = 0;
        bool journaled = false;  // an event of kind 16 carries it too
    };
    // LAN keys and their resolution.
    struct RemoteHuman {
        std::uint32_t key = 0;
        std::uint32_t block = 0;
        // The six item words its creation message carried.
        std::array<std::uint16_t, 6> items{};
        // The incarnation its construction bound the key to, and where and
        // with what health it was placed; the play session materialises the
        // human from these in the journal's order.
        std::uint64_t token = 0;
        std::array<float, 3> position{};
        std::int32_t hit_points = 0;
        // The 1088-byte appearance block its creation expanded from the
        // message's compact bytes; absent without a part cache or when those
        // bytes were not readable here.
        std::optional<std::array<std::uint8_t, 1088>> appearance{};
        // The remote human entry: block << 32 | key.
        std::uint64_t entry() const { return std::uint64_t{block} << 32 | key; }
    };
    // What the core keeps of a remote human whose client left.
    struct RemoteHumanRemoval {
        std::uint16_t client = 0;
        std::uint32_t key = 0;
        std::uint32_t object = 0;
        std::uint64_t entry = 0;
        std::string text;
        std::uint8_t backpack_released = 0;
    };
    // An event of the ordered event journal the play session replays
    // (defined with the received records).
    struct RemoteHumanLifecycle;
    struct RemoteHumanBodyEvent;
    struct RemoteControllerUpdate;
    // The target reference a received message carries until the play
    // session applies it.
    struct QueuedActorTarget {
        std::uint64_t human_token = 0;
        std::uint64_t token = 0;
        std::uint64_t stamp = 0;
        std::uint32_t receiver = 0;
        std::uint32_t raw = 0;
        std::uint32_t key = 0;
        bool operator==(const QueuedActorTarget&) const = default;
    };
    // A target the receive side stores (key 0xFFFFFFFF: none).
    struct StoredTarget {
        std::uint32_t key = 0xFFFFFFFFu;
        std::uint64_t token = 0;
        std::uint64_t expected = 0;
        std::uint64_t stamp = 0;
    };
    // The statistics receiver's target, which has no "none" key.
    struct StatsTarget {
        std::uint32_t key = 0;
        std::uint64_t token = 0;
        std::uint64_t expected = 0;
        std::uint64_t stamp = 0;
    };

    std::uint16_t local_client_index();
    std::uint32_t local_player_key();
    // The consoles this one is connected to, and the other consoles' humans
    // the core has in the level (each with its network block).
    std::uint32_t peer_count() const;
    std::uint32_t remote_human_count() const;
    // Why client `client` last left (a LanLeaveReason), 0 while it never
    // left or without the engine.
    std::uint8_t leave_reason(std::uint16_t client) const;

    // The network roster's services for the in-game GUI host. A human is
    // named by its LAN key (the local player's or a remote human's with a
    // block); its network object is the word at block +0x3584, and while
    // that is 0 a read answers 0 and a write does nothing. An unknown key
    // fails naming the console routine the service stands for.
    std::uint8_t human_status(std::uint32_t key);                  // 0x184c80, byte +0x32
    void set_human_status(std::uint32_t key, std::uint8_t status);  // 0x184c60
    std::uint8_t human_headset(std::uint32_t key);                 // 0x184ca0, byte +0x33
    // The headset byte +0x33 of the human takes the local headset state
    // (the console byte 0x582b88).
    void give_headset(std::uint32_t key);                          // 0x2a3314
    // The transport's client list plus this console.
    std::uint32_t valid_client_count() const;
    // Of the four clients, this console's and each whose player block the
    // core knows (`client_player_block`).
    std::uint32_t clients_present();
    // Whether the local player's network object (the word at 0x01d43584)
    // exists: the network lobby waits for it, since the player's status in
    // the roster lives there.
    bool local_network_block_ready();
    // Whether the level's world still goes out to the clients (0x0042b4e0):
    // the level's objects are sent to every client by the network level
    // set-up, so until that set-up finished (and while the background load
    // pump still runs it) they are pending.
    bool pending_world_sends() const;
    // cHNE_SendPlayGame: the play-game byte and NetPlayGameMsg to every
    // client, through the translated routine.
    void send_play_game();
    std::uint32_t play_game_messages_received = 0;
    // Named character sends (0x002c7110) that went out.
    std::int32_t named_character_sends = 0;
    // cNetKickMsg (generic ID 26) to every client, naming this console's
    // client and the kicked one; only once the local human is bound.
    void send_kick(std::int32_t victim);

    // One field written into a world message: `width` (1, 2 or 4) low bytes
    // of `value` at `offset`, little-endian.
    struct WorldMessagePatch {
        std::uint32_t offset = 0;
        std::uint32_t width = 0;
        std::uint32_t value = 0;
    };
    // Lays a message of `size` bytes (at most 224) out on the console stack
    // (the stamp, the key word, then the patches and the label at +12) and
    // hands it to the console's send routine 0x003fad50 with the class's
    // registration ID. False when the network game is not running or the
    // send was refused.
    bool send_world_message(std::uint32_t registration_address, std::uint32_t routine, std::uint32_t size,
                            const std::vector<WorldMessagePatch>& patches, std::uint32_t key,
                            std::uint32_t target, std::uint32_t flags,
                            std::optional<std::string_view> label = std::nullopt);
    // The client index (0 to 3) of the console that hosts the session, as
    // the HNE engine answers it (0 on the LAN).
    std::uint16_t session_host_client_index();
    // The same, or none when the engine names no host (the host has left
    // the session): a message for the host then goes to no one, with a
    // line naming `what`, instead of ending this console's game.
    std::optional<std::uint16_t> reachable_session_host(std::string_view what);
    // GOBJTriggerEventMsg, a box trigger's event for the object `key`: the
    // event, the "+28" value, the extra word and the agent that set it off.
    // The routing word names the target: 0 in bits 16 to 23 the session
    // host, else its low 16 bits (0xFFFF every client). False when the
    // network game does not run or the send was refused.
    bool send_gobj_trigger_event(std::uint32_t key, std::uint16_t event, std::uint32_t value,
                                 std::uint32_t extra, std::uint32_t agent, std::uint32_t routing);
    // HotboxMsg for the player or box `key`: the event byte, the type, the
    // value and the extra word (the occupant), routed as a trigger is.
    bool send_hotbox_message(std::uint32_t key, std::uint8_t event, std::uint32_t type,
                             std::uint32_t value, std::uint32_t extra, std::uint32_t routing,
                             std::uint32_t flags);
    // The world messages every client gets: a lift floor's lock, and a
    // player's added checkpoint, checkpoint notice and respawn.
    bool send_lift_lock(std::uint32_t lift_key, std::uint32_t floor, bool locked);
    bool send_add_checkpoint(std::uint32_t player_key, std::uint32_t value, std::string_view name);
    bool send_notify_checkpoint(std::uint32_t player_key);
    bool send_respawn(std::uint32_t player_key, std::uint32_t value);
    // A DamageMsg to the object of a LAN key, in the order of its fields:
    // the flags word (+1c), the routing byte (+20), the category (+2c), the
    // type (+2d), the delivery byte (+2e) and the amount (+24).
    struct DamageSend {
        std::uint32_t target_key = 0;
        std::uint32_t source_key = 0;
        std::uint32_t flags = 0;
        std::uint8_t kind = 0;
        std::uint8_t a = 0;
        std::uint8_t b = 0;
        std::uint8_t c = 0;
        std::uint32_t amount = 0;
    };
    // Posts the DamageMsg to the target's block; true when the console
    // queued it for an object of this console, false when it went to the
    // network.
    bool send_damage(const DamageSend& damage);
    // The block a message object to `key` is delivered to: the local
    // player's (0x01d40000), else the last remote human with the key, else
    // the NPC's; 0 for none.
    std::uint32_t message_target_block(std::uint32_t key);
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
    // Set only while `send_damage` delivers: the actor message dispatch
    // notes there that this console queued the message.
    std::uint8_t damage_send_active = 0;
    std::uint8_t damage_send_echoed = 0;
    // A peer's DamageMsg as it reached an object of this console (the
    // damage virtual +0x100 the received message calls): the target, the
    // source as it was then, the category, the type and the amount.
    struct ReceivedDamage {
        std::uint32_t target_key = 0;
        std::uint32_t source_key = 0;
        bool local_target = false;
        // The hit's zone (3 the armoured body, 2 the head) and its damage
        // type, as the sender's damage gave them.
        std::uint8_t category = 0;
        std::uint8_t type = 0;
        float amount = 0.0f;
        StatsTarget source;
        bool source_remote_human = false;
    };
    std::vector<ReceivedDamage> received_damage;
    // Console 0x01d38f20, the damage virtual of the port's blocks: a0 the
    // victim, a1 the attacker, a2 the category (the message's +45, the hit
    // zone), a3 the type (its +44), a4..a6 the flags of 004081e0's call
    // (0, 1, 0), a7 the amount's float bits.
    std::uint32_t receive_damage_virtual(std::span<const std::uint32_t> args);
    // Moves the received damage out.
    std::vector<ReceivedDamage> take_received_damage_messages();
    // A peer's health message as its receive (console 0x00431a70) applied
    // it to an object of this console: the object's key, its block and the
    // health. A message for an object this console does not know leaves
    // nothing.
    struct ReceivedHealth {
        std::uint32_t key = 0;
        std::uint32_t object = 0;
        std::int32_t health = 0;
        bool operator==(const ReceivedHealth&) const = default;
    };
    std::vector<ReceivedHealth> received_health;
    // Set while the health message receive runs: its quiet health change
    // is the received one.
    bool health_receive_running = false;
    std::vector<ReceivedHealth> take_received_health_messages();
    // The number of remote humans created whose event (kind 0) still waits
    // in the journal for the play session.
    std::size_t remote_human_record_count() const;
    // The core's service of a post to the global actor message list
    // (console 0x003ca0e0 with 0x005435c0): the queue entry {mode, message,
    // target} at `entry`, sorted by the message's class.
    std::uint32_t dispatch_queued_actor_message(LevelLoadMemory& memory, std::uint32_t entry);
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

    LevelLoadMemory memory;
    LanGameTransport& transport;
    std::uint32_t stack_pointer = 0x01F00000u;
    std::vector<std::string> log_lines;
    // How many of `log_lines` the play has printed. The log outlives a
    // level, so the next level's printer goes on from there instead of
    // printing the last level's lines again as its own.
    std::size_t log_lines_printed = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> key_map;

    std::vector<RemoteHuman> remote_humans;
    // The console block the last 0x00406ec0 rebuilt from a peer's compact
    // bytes (0: none): only such a block is a remote human's appearance.
    std::uint32_t expanded_appearance_block = 0;
    // The event journal, in the order of appending.
    std::vector<RemoteHumanLifecycle> remote_records;
    // Numbers the event from the process-wide message sequence, raises the
    // reserved-order mark past it, marks it appended and journals it.
    void append_journal_event(RemoteHumanLifecycle event);
    // The reserved-order mark: one more than the highest order number the
    // core took from the sequence for a queued item.
    std::uint64_t next_world_message_order = 0;
    // Drops the typed records the play session never took.
    void discard_pending_messages();
    // Received character actions 0x42 of kind 2, and the senders of those
    // that arrived while the game ran but removed no human.
    std::uint32_t char_action_42_count = 0;
    std::vector<std::uint32_t> unhandled_char_action_keys;
    // The client whose creation message is being handled.
    std::uint16_t swapped_word = 0;
    // A remote human's object address -> its entry.
    std::map<std::uint32_t, std::uint64_t> remote_humans_by_object;
    std::vector<RemoteHumanRemoval> remote_human_lifecycles;
    // The floor record of the local player as the play last published it
    // (its four words); while present, the local player stands on a floor.
    std::optional<std::array<std::uint32_t, 4>> local_floor_record;
    // The last HUD message's text, copied into a departed human's record.
    std::string last_hud_message;
    // A received GOBJTriggerEventMsg: a box trigger a peer sends the session
    // host, from the sending client, for the object named by its target key.
    struct RemoteTriggerEvent {
        std::uint16_t client = 0;
        std::uint32_t object = 0;
        std::uint32_t value_28 = 0;
        std::uint32_t agent = 0;  // the trigger's +30: the agent's key
        std::uint32_t value_2c = 0;
        std::uint16_t event = 0;
        friend bool operator==(const RemoteTriggerEvent&, const RemoteTriggerEvent&) = default;
    };
    std::vector<RemoteTriggerEvent> trigger_events;
    // A received HotboxMsg: to a player (its key) or to a box (its id).
    struct RemoteHotbox {
        std::uint16_t client = 0;
        std::uint32_t target = 0;
        std::uint32_t occupant = 0;
        std::uint32_t code = 0;
        std::uint32_t value_2c = 0;
        std::int32_t hotbox_id = 0;  // the low byte of the message's word +8
        friend bool operator==(const RemoteHotbox&, const RemoteHotbox&) = default;
    };
    std::vector<RemoteHotbox> hotbox_messages;
    // A received lift floor lock or unlock.
    struct RemoteLift {
        std::uint16_t client = 0;
        std::uint32_t lift = 0;
        std::int32_t floor = 0;
        bool locked = false;
        friend bool operator==(const RemoteLift&, const RemoteLift&) = default;
    };
    std::vector<RemoteLift> lift_locks;
    // A received cAddCheckpointMsg for a player.
    struct RemoteAddCheckpoint {
        std::uint16_t client = 0;
        std::uint32_t key = 0;
        std::uint32_t node = 0;
        std::string name;
        friend bool operator==(const RemoteAddCheckpoint&, const RemoteAddCheckpoint&) = default;
    };
    std::vector<RemoteAddCheckpoint> add_checkpoints;
    // A received MSGGAME_RESPAWN (`respawn` set) or MSGGAME_NOTIFY_CHECKPOINT
    // for a player; `stamp` is the rebuilt console message's.
    struct RemoteRespawn {
        std::uint16_t client = 0;
        bool respawn = false;
        std::uint32_t key = 0;
        std::uint32_t value = 0;
        std::uint32_t stamp = 0;
        // The respawn's target as it stands at receipt; `journaled` when it
        // names a block and so has its journal event.
        QueuedActorTarget target;
        bool journaled = false;
        friend bool operator==(const RemoteRespawn&, const RemoteRespawn&) = default;
    };
    std::vector<RemoteRespawn> respawns;
    // Each moves its received records out; refused while the load pump runs.
    std::vector<RemoteTriggerEvent> take_received_trigger_messages();
    std::vector<RemoteHotbox> take_received_hotbox_messages();
    std::vector<RemoteLift> take_received_lift_locks();
    std::vector<RemoteAddCheckpoint> take_received_add_checkpoints();
    std::vector<RemoteRespawn> take_received_respawns();
    // A received body native (console 0x0025def0, `plain`) or body native
    // with figure (0x0025e220) for an object the key map holds.
    struct RemoteBodyNative {
        std::uint16_t client = 0;
        std::uint32_t stamp = 0;
        std::uint32_t target_key = 0;
        std::uint32_t value = 0;
        std::uint32_t figure = 0;
        bool plain = false;
    };
    std::vector<RemoteBodyNative> received_body_natives;
    std::vector<RemoteBodyNative> take_received_body_natives();
    // The receive services of the world messages the console addresses to
    // level objects (console 0x00170200 HotboxMsg, 0x002115e0 lift lock,
    // 0x00211700 GOBJTriggerEventMsg, 0x0022e4f0 MSGGAME_NOTIFY_CHECKPOINT,
    // 0x0022e710 cAddCheckpointMsg, 0x0022e320 MSGGAME_RESPAWN and the body
    // natives 0x0025def0 and 0x0025e220); nothing for any other address.
    std::optional<std::uint32_t> receive_world_message(LevelLoadMemory& memory,
                                                       std::uint32_t address,
                                                       std::span<const std::uint32_t> args);
    // The humans, remote humans and the local player's accessors; nothing
    // for any other address.
    std::optional<std::uint32_t> human_call(LevelLoadMemory& memory, std::uint32_t address,
                                            std::span<const std::uint32_t> args);
    // Console 0x001b8130 as the core serves it: the human object at a0 with
    // its transform (a1), health (a4) and the construction block at the
    // caller's stack pointer (word 0 the address of the key).
    std::uint32_t construct_human(LevelLoadMemory& memory, std::span<const std::uint32_t> args,
                                  std::uint32_t caller_sp);
    // Runs the per-frame human synchronisation over every human character:
    // the local player once the play has bound it, then the remote humans.
    void sync_human_states();
    std::uint32_t humans_skipped = 0;
    // A remote human's object address -> its position (three words).
    std::map<std::uint32_t, std::array<std::uint32_t, 3>> remote_human_set;
    std::map<std::uint32_t, std::uint64_t> incarnations;
    std::uint64_t incarnation_counter = 1;
    bool local_human_bound = false;
    std::set<std::uint32_t> constructed_lists;
    // The stable console blocks that stand for placed objects (key -> block):
    // the same key keeps its block while the core lives, refilled from the
    // object's record each time it is asked for.
    std::map<std::uint32_t, std::uint32_t> floor_mirrors;
    std::uint32_t mirror_placed_object(std::uint32_t key, const PlacedObjectRecord& record);
    void fill_floor_mirror(std::uint32_t block, std::uint32_t key,
                           const std::array<std::uint32_t, 16>& matrix);

    // The AI state that travels with an NPC whose ownership moves: the
    // payload of a copy message, which only the play can read or write.
    static constexpr std::size_t kNpcCopyPayloadSize = 736;
    using NpcCopyPayload = std::span<std::uint8_t, kNpcCopyPayloadSize>;
    using NpcCopyView = std::span<const std::uint8_t, kNpcCopyPayloadSize>;
    // Console 0x00158350: the copy message of the controller's NPC, 0
    // outside a network game or when the heap is out of room.
    std::uint32_t make_npc_copy_message(std::uint32_t controller);
    // Console 0x002d5ee0: the NPC is this console's AI again, from `payload`.
    void convert_npc_from_copy(std::uint32_t controller, std::uint32_t payload);
    // Console 0x00148cd0: the AI controller restored from a transfer.
    void restore_npc_from_transfer(std::uint32_t controller, std::uint32_t payload);
    std::uint64_t copy_messages = 0;
    std::uint64_t copy_conversions = 0;

    // A controller swap the play carries out on its NPC: kind 1 runs it as
    // this console's AI again, kind 2 follows another console's record;
    // origin 1 when a spawn generator's network host asked for it.
    struct NpcControl {
        std::uint32_t key = 0;
        std::uint8_t kind = 0;
        std::uint8_t origin = 0;
        bool operator==(const NpcControl&) const = default;
    };
    // Authored NPCs go to the play's figures; generator-spawned ones to the
    // generated NPC handler, queued in arrival order until it is installed.
    void swap_npc_controller(const NpcControl& control);
    void set_generated_npc_handler(std::function<void(const NpcControl&)> handler);
    std::vector<NpcControl> pending_npc_controls;
    // Console 0x001b3b60 for the two transfer notices: the activate notice
    // 0x00582680 (answers 1) and the control notice 0x00582730 (answers 0).
    std::uint32_t handle_npc_notice(std::uint32_t block, std::uint32_t notice);
    // The classes of those two notices, which the NPC body's own handler
    // serves (a hand-over); it serves no other console message.
    static constexpr std::uint32_t kActivateNoticeClass = 0x004E0EA0;
    static constexpr std::uint32_t kControlNoticeWord = 0x004D9300;
    // The network part of the NPC's +0x5c(0) (console 0x001b53d0): entered
    // in the NetMap, SetActive and this console's claim on its record.
    void call_npc_spawn_virtual(std::uint32_t key);
    // The NPC info objects: owner, previous owner, one active and one
    // in-terrain byte per client.
    // Console 0x001b5fe0 (cNPCInfoObject_Add) for this console's slot.
    void add_npc_info_object(std::uint32_t key);
    // The network part of a generated NPC's +0xfc.
    void add_generated_npc_info(std::uint32_t key);
    // Console 0x004361c0: the ten bytes +0x04..+0x0d of the key's info
    // object, none without one.
    std::optional<std::array<std::uint8_t, 10>> npc_info_record(std::uint32_t key);
    // The owner client of the key's info object, -1 without one or owner.
    std::int32_t npc_info_owner(std::uint32_t key);
    std::uint64_t npc_notices = 0;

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
    struct ObjectiveEntry {
        std::uint32_t key = 0;
        std::uint32_t block = 0;
    };
    std::map<std::uint32_t, ObjectiveEntry> objective_blocks;
    std::int32_t objective_counter = 0;
    std::uint32_t objective_block_next = kObjectiveBlocksFirst;
    std::map<std::uint32_t, std::uint32_t> placement_blocks;
    std::uint32_t placement_block_next = kPlacementBlocksFirst;

    // The game heap: blocks handed out (address -> size) and the free holes
    // below `heap_top`, never adjacent to each other or to the top.
    std::uint32_t heap_top = 0x01D00000u;
    std::map<std::uint32_t, std::uint32_t> heap_allocated;
    std::map<std::uint32_t, std::uint32_t> heap_holes;
    std::int32_t heap_free_calls = 0;
    std::uint32_t hne_arena_cursor = 0x01C00000u;

    // Diagnostic counters of bound console addresses (0x0042d300 counts
    // under 0x0042d110), the level-info packs of 12 bytes, and the sender of
    // the path message being delivered.
    std::map<std::uint32_t, std::uint32_t> call_counts;
    std::uint32_t level_info_twelve_count = 0;
    std::uint16_t path_message_sender = 0;
    // The client whose message the receive path is dispatching.
    std::uint16_t dispatch_client = 0;
    // The sender of the received message whose receive routine runs now,
    // set at the door for the length of the routine; none outside one. What
    // the routine queues for a later pump keeps it, so an effect refused
    // there names its sender.
    std::optional<std::uint16_t> receiving_client;

    // The snapshot the actor message pump delivers: received console
    // messages for world objects, net paths, generator notices and deferred
    // calls, in increasing order number.
    struct SnapshotEntry {
        std::uint32_t message = 0;  // a received console message (its clone), or 0
        std::uint32_t target = 0;   // the world object it is for
        // Set for a received net path: hands its record on with the NPC key
        // field holding the target's LAN key.
        std::function<void(std::uint32_t target_key)> net_path;
        // Set for a generator notice (its receiver's call) or a deferred
        // call: run, then the entry goes.
        std::function<void()> action;
        std::uint64_t order = 0;
    };
    struct MessageSnapshot {
        std::deque<SnapshotEntry> entries;
        bool delivering = false;
        // The play's native intercept (target, message); true consumes it.
        std::function<bool(std::uint32_t target, std::uint32_t message)> intercept;
    };
    // What the play's world pump gets for the duration of one pump.
    struct WorldMessagePump {
        std::function<std::optional<std::uint64_t>()> next_order;
        std::function<void(std::uint64_t)> deliver_through;
    };
    // Delivers, in order, every entry whose order is at most `limit`; an
    // entry leaves the snapshot only after its delivery step, and a
    // received message is released (line 430) whether it was delivered or
    // no longer live. Refuses to run inside itself.
    void deliver_snapshot_through(MessageSnapshot& snapshot, std::uint64_t limit);
    WorldMessagePump world_message_pump(MessageSnapshot& snapshot);

    // A local sound event to every peer, as one of the three console sound
    // messages; names of 16 characters or more do not fit the field.
    void broadcast_sound(bool stop, bool play_kind_1, std::int32_t request, std::string_view name,
                         std::int32_t value, std::uint32_t owner_key, std::uint8_t byte);
    std::uint32_t sound_messages_sent = 0;
    // The three shared words (offsets 0, 4 and 8) of a pathed object's info
    // object at `data`.
    PathedStorageAccessor pathed_storage(std::uint32_t identifier, std::uint32_t data);
    // A backpack key's binding in the NetMap and its stable number (the
    // first key bound gets 2); a key bound again with other values is a
    // conflict.
    std::uint64_t& bind_backpack_key(std::uint32_t key, std::uint16_t value16,
                                     std::uint32_t value32);
    std::map<std::uint32_t, std::pair<std::uint16_t, std::uint32_t>> backpack_bindings;
    std::map<std::uint32_t, std::uint64_t> backpack_binding_numbers;
    std::uint64_t next_backpack_binding = 1;

    // A received NPC creation bound in the NetMap (registered, network
    // controlled and given its state record), or its key left unbound.
    void bind_received_npc(std::uint32_t key, std::uint16_t owner, bool bind);

    // The native AI set-up routines: the AI component binding and the
    // spawned actor AI base (spawned_npc_addresses.h) and 0x003caca0.
    std::uint32_t bind_ai_component(std::uint32_t component, std::uint32_t actor);
    std::uint32_t bind_spawned_actor_ai(std::uint32_t base, std::uint32_t actor);
    std::uint32_t ai_component_present(std::uint32_t list, std::uint32_t value);
    // The console interrupt lock the native allocations take.
    void take_interrupt_lock();
    void release_interrupt_lock();
    // Removes the queued creation records whose human (its second word, the
    // block) is `human`, keeping the others in order; answers how many went.
    static std::uint32_t drop_client_records(std::vector<RemoteHumanLifecycle>& records,
                                             std::uint32_t human);
    // The first objective (in key order) whose block is `block`, or `end`.
    using ObjectivePosition = std::map<std::uint32_t, ObjectiveEntry>::const_iterator;
    static ObjectivePosition find_objective_node(ObjectivePosition first, ObjectivePosition end,
                                                 std::uint32_t block);
    // The owner byte of the info object of the NPC whose key word lies at
    // the address (its block's +c), 0xfffffffe without one.
    std::uint32_t npc_info_owner_byte(std::uint32_t key_address);

    // 0 outside a network game; else the console's local owner word,
    // computed by the engine on first use.
    std::uint32_t local_owner_id();
    // The low byte of the NPC controller's kind routine, 0xffffffff without a
    // controller.
    std::uint32_t controller_kind(std::uint32_t block);
    std::string read_console_string(std::uint32_t address, std::uint32_t max_length);
    // The NPC runs as this console's AI again, and the play hears it.
    void make_ai_controlled(std::uint32_t block, std::uint32_t key);
    // True when the NetMap subtree below `node` holds only queued remote
    // creations; counts the nodes it visits.
    bool check_netmap_creations(std::uint32_t node, std::uint32_t& counter);
    // A level start needs the NetMap the previous level left to hold only
    // queued remote creations.
    void require_clean_netmap();
    void set_lobby_session_flag(std::uint8_t value);

    // The remote enables of particle placements received.
    std::uint32_t placement_remote_toggles = 0;

    // Objectives, HUD objective removals, NI events and weapon slots.
    struct ObjectiveStateReport {
        std::uint32_t key = 0;
        std::uint8_t state = 0;
        std::uint32_t value = 0;
        bool operator==(const ObjectiveStateReport&) const = default;
    };
    std::vector<ObjectiveStateReport> objective_state_reports;
    std::uint32_t objective_state_report_count = 0;
    // Moves the objective state reports out (refused during the load pump).
    std::vector<ObjectiveStateReport> take_received_objective_activations();
    struct HudObjectiveRemoval {
        std::uint32_t objective = 0;
        std::uint16_t sender = 0;
        bool operator==(const HudObjectiveRemoval&) const = default;
    };
    std::vector<HudObjectiveRemoval> pending_hud_objective_removals;
    // The received removals, taken once; refused while the load pump runs.
    std::vector<HudObjectiveRemoval> take_received_hud_removals();
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pending_ni_shuttles;
    // The rounds the play grants with a weapon: a clip, and the total.
    struct WeaponAmmoGrant {
        std::uint32_t clip = 0;
        std::uint32_t total = 0;
        bool operator==(const WeaponAmmoGrant&) const = default;
    };

    // The level load of a network game.
    LevelLoadHost* level_load_host = nullptr;

    // Console 0x002823e0: the message's header and payload into a buffer of
    // at least 268 bytes; -1 for a smaller one or without an out address.
    std::int32_t pack_message(LevelLoadMemory& memory, std::uint32_t message, std::uint32_t header,
                              std::uint32_t out, std::uint32_t size, std::uint32_t buffer);
    // True outside a network game and on the session host.
    bool has_authority();
    // One of the three join slots is reserved and not yet stale.
    bool join_reservation_active();
    // The state every character publishes through its cNetHuman (block
    // +0x3584, 0 while it has none): the invulnerability and ladder-slide
    // mirrors, the word +0x30, the state bits and the per-frame update.
    void mirror_invulnerability(std::uint32_t key, bool value, bool publish);
    void mirror_ladder_slide(std::uint32_t key, bool value, bool publish);
    void set_character_word_30(std::uint32_t key, std::uint16_t value);
    void pack_character_state(std::uint32_t object, std::int32_t flags, std::uint8_t b, bool c,
                              bool d, bool e);
    // Runs the translated network update of one character unless its skip
    // byte +0x3269 is set (counted in `humans_skipped`).
    void update_character_network_object(std::uint32_t block);
    std::int32_t network_updates = 0;
    // The console routines of the engine objects, the lobby, the level and
    // the AI set-up this core serves natively; nothing for any other address.
    std::optional<std::uint32_t> engine_object_call(LevelLoadMemory& memory, std::uint32_t address,
                                                    std::span<const std::uint32_t> args);

    // The time base and the load pump.
    double tick_accumulator_ms = 0.0;
    std::thread load_pump_thread;
    std::atomic<bool> load_pump_stop{false};
    std::exception_ptr load_pump_error;
    double load_pump_elapsed_ms = 0.0;
    // The load pump's clock in nanoseconds; empty: the machine's steady
    // clock. A test run whose consoles step together on one made-up clock
    // gives the run's: it stands still while a console loads (the others
    // wait for it), so that console's load pumps no time, on any machine.
    std::function<std::int64_t()> load_pump_clock_ns;
    std::int32_t load_transaction_depth = 0;

    // Synthetic characters awaiting their remote delete: the deferred
    // record's address -> the remote human's entry, block << 32 | key.
    std::map<std::uint32_t, std::uint64_t> pending_remote_deletes;

    // The one HNE thread the network code creates, run as a resumable
    // routine: its state word is 0 (created), 1 (sleeping) or 2 (exited).
    struct HneThreadState {
        std::uint32_t state = 0;
    };
    std::unique_ptr<HneThreadState> hne_thread;
    bool hne_thread_sleeping = false;
    bool hne_thread_running = false;
    std::uint32_t hne_thread_wakes = 0;
    std::int32_t main_thread_priority = 0;
    std::int32_t hne_thread_priority = 0;

    // The object manager's routines for the scopes the raw object manager
    // constructed and for the synthetic character registry 0x01d38500;
    // nothing for any other address.
    std::optional<std::uint32_t> object_manager_call(LevelLoadMemory& memory, std::uint32_t address,
                                                     std::span<const std::uint32_t> args);
    // Drops every key-map entry of an object and its NPC registration.
    // Answers how many pairs went.
    std::uint32_t forget_object_keys(std::uint32_t object);
    // The NPC state the play owns (closest player, readiness, enabled byte,
    // controller flags, node terrain) and the NPC ownership log lines;
    // nothing for any other address.
    // The copy message's routines; nothing for any other address.
    std::optional<std::uint32_t> npc_transfer_call(LevelLoadMemory& memory, std::uint32_t address,
                                                   std::span<const std::uint32_t> args);
    // The key of the NPC block a controller's +0x30 names, refused with
    // `refusal` for `address` unless the core registered that block.
    std::uint32_t controller_npc_key(std::uint32_t address, std::uint32_t controller);
    // Writes the AI controller back over the block's remote one.
    void make_ai_controller_again(std::uint32_t block);
    // This console's client index, computed on first use.
    std::uint32_t npc_local_slot();
    std::optional<std::uint32_t> npc_control_call(LevelLoadMemory& memory, std::uint32_t address,
                                                  std::span<const std::uint32_t> args);
    // The NPC the controller at `controller` drives: its key, refused with
    // `refusal` unless the core registered that block for the key and the
    // block's controller word names the controller.
    std::uint32_t registered_controller_key(std::uint32_t address, std::uint32_t controller,
                                            const char* refusal);
    // The deletion order of one generator-spawned NPC, captured from the
    // core's NPC maps: its key, its block and its incarnation then.
    struct SpawnedNpcDeletion {
        std::uint32_t key = 0;
        std::uint32_t block = 0;
        std::uint64_t registered = 0;
    };
    SpawnedNpcDeletion capture_spawned_deletion(std::uint32_t key) const;
    // Takes the network side of a spawned NPC down in step with the play's
    // teardown, which gets the controller cleanup and the network cleanup
    // to run once each, in that order. False when the block was already
    // gone.
    bool delete_spawned_npc(
        const SpawnedNpcDeletion& order,
        const std::function<void(std::function<void()>, std::function<void()>)>& teardown);
    // Resets an NPC the level authored: the play's lifecycle runs the
    // network destructor once, then the key is registered again on the
    // same block.
    void reset_authored_npc(std::uint32_t key,
                            const std::function<void(std::function<void()>)>& lifecycle,
                            const std::function<void()>& after);
    std::set<std::uint32_t> authored_npc_resets;
    // The block the core registered for an NPC key; refused, citing the
    // object-of-key routine, for a key it never registered.
    std::uint32_t npc_block_of_key(std::uint32_t key) const;
    // The level's authored NPCs: those constructed before the session ran
    // (and their order), those registered with the console network code,
    // the named ones announced once the session ran, and the last named
    // flag applied to each.
    std::set<std::uint32_t> early_authored;
    std::vector<std::uint32_t> early_authored_order;
    std::set<std::uint32_t> authored_registered;
    std::set<std::uint32_t> named_after_ready;
    std::map<std::uint32_t, bool> named_npc_flags;
    // An authored NPC constructed before the session declared itself ready
    // (SetNetReady); false when it already was. `spawn` also runs its
    // network activation.
    bool construct_early_authored_npc(std::uint32_t key, bool spawn);
    // An authored NPC block of a joiner entered into the console's network
    // state; false when nothing was done.
    bool register_authored_npc(std::uint32_t key);
    // An NPC's placement, name and state as the play session knows it.
    struct NamedNpcRecord {
        std::uint32_t key = 0;
        std::array<float, 16> placement{};
        std::array<std::int16_t, 6> weapons{-1, -1, -1, -1, -1, -1};
        std::string name;
        std::int16_t health = 0;
        std::uint8_t state_byte = 0;
        std::uint8_t named_flag = 0;
        std::uint8_t first_live_byte = 0;
        std::uint8_t third_live_byte = 0;
    };
    void apply_named_npc(const NamedNpcRecord& record);
    // Console 0x0015b220 on the key's controller: sets (or clears) a
    // client's enabled bit, every bit for a negative client.
    std::uint32_t set_npc_enabled_bits(std::uint32_t key, std::int32_t client, std::uint8_t set);
    // DeactivateGlobal (0x00157510) for the key: the NPC leaves the
    // activation map and, unless its generator handles the network, every
    // peer hears cDeactivateMsg and cNetTerrainActivation(1) once the
    // network game is ready. Refused while the load pump runs.
    void deactivate_npc_global(std::uint32_t key, bool generator_spawned);
    std::uint32_t peer_deactivation_sends = 0;
    // Builds a message of the type and class on the console stack at
    // `message`, fills its fields, sends it to one client for the key and
    // destroys it.
    void send_peer_message(std::uint32_t message, std::uint32_t type, std::uint32_t klass,
                           std::uint32_t key, std::uint32_t client,
                           const std::function<void(std::uint32_t)>& fill);
    // The same message made, filled, used once and destroyed.
    void use_console_message(std::uint32_t message, std::uint32_t type, std::uint32_t klass,
                             const std::function<void(std::uint32_t)>& fill,
                             const std::function<void()>& use);
    // The network part of an NPC's +0x60 in a network game: the NPC is
    // inactive in the ownership tables, and its cNetHuman claim is released
    // unless the kind is 3 with a value below 1.
    void deactivate_npc_network(std::uint32_t key, std::uint8_t kind, float value);
    // The terrain activation (0x0042d790) of the key: the NPC enters the
    // activation map and, unless its controller manages the transfer, its
    // own handler hears the control notice with action 2 (the remote
    // controller). A generator's NPC is left alone. Refused while the load
    // pump runs.
    void npc_terrain_activation(std::uint32_t key, bool generator_spawned,
                                bool clear_network_active);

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
    // Set once the local player's inventory snapshot has been applied.
    bool local_inventory_applied = false;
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
    // The routes of the natives above and of the level's team data
    // routines (0x0016a970, 0x0016aa80, 0x0016a0a0); nothing for any other
    // address.
    std::optional<std::uint32_t> level_network_call(LevelLoadMemory& memory, std::uint32_t address,
                                                  std::span<const std::uint32_t> args);
    // Received cNetActivateAndControlMsg.
    std::uint32_t activate_and_control_received = 0;
    // The NPC AI host's step for one NPC: the console's transfer requests
    // and takeover (0x0015a440) with the step's elapsed time. Nothing for a
    // key without a registered block or a block without a controller;
    // refused while the load pump runs. Logs the pending copies and the
    // transfer requests when the step changed either.
    void run_npc_transfer_requests(std::uint32_t key, float time_step);
    // The last SetOwner line logged per NPC key.
    std::map<std::uint32_t, std::string> npc_owner_lines;

    // The posts, the control messages' receives, the owner change and the
    // native pack virtuals; nothing for any other address.
    std::optional<std::uint32_t> message_call(LevelLoadMemory& memory, std::uint32_t address,
                                              std::span<const std::uint32_t> args);
    // Console 0x003c9420 as the core serves it.
    std::uint32_t post_to_object(LevelLoadMemory& memory, std::span<const std::uint32_t> args);
    std::optional<std::uint32_t> native_pack(LevelLoadMemory& memory, std::uint32_t address,
                                             std::span<const std::uint32_t> args);
    // The LAN key of an object in `key_map`, 0 when it has none.
    std::uint32_t key_of_object(std::uint32_t object) const;

    std::vector<CapturedActorMessage> captured_actor_messages;
    // Moves the captured actor messages out and erases their journal events.
    std::vector<CapturedActorMessage> take_remote_human_actions();
    // Console 0x0022f5b0 (a0 object, a1 target, a2 weapon, a3 aim value):
    // a remote human's body event, journalled as kind 17 while the human is
    // registered and relays are not suppressed.
    std::vector<RemoteHumanBodyEvent> remote_human_body_events;
    std::uint32_t record_body_event(LevelLoadMemory& memory, std::span<const std::uint32_t> args);
    std::vector<RemoteHumanBodyEvent> take_remote_human_body_events();
    // The remote controller's state (controller +68, its weapon sub-record
    // +72, console 0x002d83c0's finishing callback) of a registered remote
    // human, journalled as kind 18; the actions the console routine posts
    // after it are then not relayed, since the play replays the state.
    void queue_npc_state_record(std::uint32_t controller);
    bool relay_suppressed = false;
    // The human whose native step runs (0 for none), and the action 0x43
    // posted to it.
    std::uint32_t stepped_human = 0;
    std::uint8_t stepped_action_43 = 0;
    bool stepped_action_43_set = false;
    // The health set with a notice during the step.
    std::uint32_t stepped_value = 0;
    bool stepped_value_set = false;
    // The weapon the held-item routine selected for the stepped human while
    // an NPC section ran.
    std::int32_t stepped_held_item = 0;
    bool stepped_held_item_set = false;

    // The inventory replicas (the word at a human block +0x3524) and the
    // held-item routine. What blocks a change of the held item: the lock
    // byte (+0xef), the lock flag (+0xa0), the two lock values (+0xbc,
    // +0xc0) and the side lock (+0x08 of the side record at +0x00).
    struct InventoryLockState {
        std::uint8_t lock_byte = 0;
        std::uint8_t lock_flag = 0;
        std::uint8_t side_lock = 0;
        std::uint32_t lock_a = 0;
        std::uint32_t lock_b = 0;
        bool operator==(const InventoryLockState&) const = default;
    };
    static InventoryLockState inventory_lock_state(const WeaponInventory& inventory);
    // A change of the held item the routine reports: the human's token (0
    // without one), its key and block, the item (-1 puts the weapon away),
    // and whether it was forced on the human.
    struct HeldItemChange {
        std::uint64_t token = 0;
        std::uint32_t key = 0;
        std::uint32_t block = 0;
        std::int32_t item = 0;
        bool forced = false;
        bool operator==(const HeldItemChange&) const = default;
    };
    std::vector<HeldItemChange> held_item_changes;
    // Moves the held-item changes out with their journal events.
    std::vector<HeldItemChange> take_held_item_changes();
    // A received cNetWeaponMsg waiting for the play session; while any
    // waits, no snapshot overwrites the replicas it changes.
    struct RemoteWeaponMessage;
    std::vector<RemoteWeaponMessage> received_weapon_messages;
    // Moves the weapon messages out, applies each in order to its target's
    // console inventory replica, then erases their journal events. When an
    // application fails the queue is already empty and the journal keeps
    // its events.
    std::vector<RemoteWeaponMessage> take_received_weapon_messages();
    // One weapon operation on the replica (word +0x3524) of a target that is
    // still the key's live object; anything else is dropped silently.
    void apply_weapon_message(const RemoteWeaponMessage& message);
    // False (nothing written) while received events wait to be replayed or
    // the remote human's token is stale; the caller tries again next frame.
    bool publish_local_inventory(const WeaponInventory& snapshot);
    bool publish_remote_inventory(std::uint32_t key, std::uint64_t token,
                                  const WeaponInventory& snapshot);
    void refresh_local_inventory_lock(const InventoryLockState& state);
    bool refresh_remote_inventory_lock(std::uint32_t key, std::uint64_t token,
                                       const InventoryLockState& state);
    // Writes the snapshot into the replica of the human block; refuses a
    // held or previous slot outside the eight before writing anything.
    void write_inventory_snapshot(std::uint32_t block, const WeaponInventory& snapshot);
    void refresh_inventory_lock(std::uint32_t block, const InventoryLockState& state);
    bool apply_queued_inventory_snapshot(const QueuedActorTarget& target,
                                         const WeaponInventory& snapshot);
    // Console 0x001439b0 on the replica `replica`: 1 when the human now
    // holds the item, 0 when the replica's locks or its slots refuse it.
    std::uint32_t hold_item(std::uint32_t replica, std::int32_t item, bool quiet);
    // The held item a remote human's owner reports through its controller:
    // a forced change for the play when the replica is a listed human's,
    // then the replica holds the item when it does not already.
    void force_held_item(std::uint32_t replica, std::int32_t item);
    // A remote human's held-item change for the play: its kind-19 journal
    // event and the queued change.
    void report_held_change(const HeldItemChange& change);

    // The local player's block 0x01d40000 as the play publishes it each
    // frame, and the health and death fields of remote humans and NPCs.
    void publish_local_player(const std::array<float, 3>& position,
                              const std::array<std::array<float, 3>, 3>& rotation, float health,
                              const std::optional<std::array<std::uint32_t, 4>>& floor);
    static constexpr std::size_t kAppearanceBlockSize = 1088;
    void publish_local_appearance(std::span<const std::uint8_t, kAppearanceBlockSize> block);
    void set_local_state_byte(std::uint8_t value);
    void publish_local_character_state(std::int32_t a, std::int32_t b, std::uint8_t c,
                                       std::uint8_t d, std::uint8_t e, bool f, bool g,
                                       std::uint8_t h);
    // The floor object under the local player: its key and placement.
    struct LocalFloor {
        std::uint32_t key = 0;
        PlacedObjectRecord placement;
    };
    void publish_local_floor(const std::optional<LocalFloor>& floor);
    bool set_remote_human_health(std::uint32_t key, std::uint64_t token, float health,
                                 std::uint8_t h, std::uint8_t state);
    bool apply_queued_death_state(const QueuedActorTarget& target, std::int32_t value,
                                  float health, std::uint8_t h, std::uint8_t state);
    // The console's health routine on the NPC's block (which tells the
    // peers in a network game).
    void set_npc_health(std::uint32_t key, std::int32_t health);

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
    NpcSectionResult npc_network_section(std::uint32_t key, const NpcSectionInput& input);
    // Set while a section's character update runs: the console services
    // then record what the update reports for the character.
    bool network_section_running = false;
    std::uint32_t network_sections = 0;

    struct RemoteLocomotion;
    // Answers the bytes consumed, n + 12, also for a message ignored while
    // the network game is not ready.
    std::uint32_t receive_generic_message(std::uint16_t client, std::uint32_t message);
    // The object the console key map holds for a key (the word of the slot
    // console 0x003fbb10 finds), 0 for none.
    std::uint32_t key_map_object(std::uint32_t key);
    // The length of the game message the engine is delivering, 0xffffffff
    // when it does not know it; `routine` names the receive that asks.
    std::uint32_t delivered_message_length(std::uint32_t routine);
    // The checks of a received kind's row (kReceivedKinds, or the AI
    // notices' list) for a call of its receive routine; nothing for any
    // other address.
    void check_at_door(LevelLoadMemory& memory_in, std::uint32_t address,
                       std::span<const std::uint32_t> args);
    // Guards `object_lookup`, which is copied under it and called outside.
    std::mutex lookup_mutex;
    std::uint64_t lan_object_lookup(std::uint32_t key, bool create);
    // Replaces `object_lookup` under the lock: a receive on the load pump's
    // thread may be copying it.
    void set_object_lookup(std::function<std::uint64_t(std::uint32_t key, bool create)> lookup);
    // The generic kinds' records and their queues are defined in
    // lan_net_generic_records.h and their senders declared in
    // lan_net_generic_senders.h, so a kind's change rebuilds the files that
    // read or send generic kinds, not every user of the core. Here stand
    // only what the class's own members name of them.
    // What the play session answers for a SpecFx's inner object: the object and
    // its pose (position and scale).
    struct SpecFxTarget {
        std::uint64_t object = 0;
        std::array<float, 3> position{};
        float scale = 1.0f;
        bool operator==(const SpecFxTarget&) const = default;
    };

    // The script receiver a cTimerExpiredMsg reaches: its script actor, the
    // second word of its runtime handle and the actor's key.
    struct TimerExpiredBinding {
        std::uint32_t script_actor = 0;
        std::uint32_t handle_word = 0;
        std::uint32_t actor_key = 0;
        bool operator==(const TimerExpiredBinding&) const = default;
    };

    // The queues of the generic records nobody's receiver took, held
    // behind a pointer.
    GenericQueues& generic_queues() { return *generic_queues_; }
    const GenericQueues& generic_queues() const { return *generic_queues_; }
    std::unique_ptr<GenericQueues> generic_queues_;
    // The backpack map of the NetMap bindings (key -> value), the set of
    // the backpacks a type-0 message created, their numbers and the counter
    // behind them.
    std::map<std::uint32_t, std::uint32_t> backpack_values;
    std::set<std::uint32_t> backpack_set;
    std::map<std::uint32_t, std::uint32_t> backpack_numbers;
    std::uint32_t backpack_counter = 0;
    // The tank numbers of the created tanks by key, and their counter.
    std::map<std::uint32_t, std::uint64_t> tank_numbers;
    std::uint64_t tank_counter = 0;
    // Drops every generic record, backpack and tank the level left.
    void discard_received_generic_records();
    // The generic records only a level's frames take (the agent records, the
    // kicks and the tanks' numbering stay).
    void discard_level_generic_records();

    // The world message queue: actions addressed to a receiver, delivered in
    // the order of their numbers. With an order, it must be one the core
    // reserved (below the mark); without, the next number is taken. The
    // action is moved in, and left empty also when the call is refused.
    struct QueuedWorldMessage {
        const void* receiver = nullptr;
        std::uint64_t order = 0;
        std::function<void()> action;
    };
    void queue_world_message(const void* receiver, std::function<void()>& action,
                             std::optional<std::uint64_t> order = std::nullopt);
    std::vector<QueuedWorldMessage> world_messages;

    // The take accessors: each moves its queue out, refused while the load
    // pump runs; those of journaled records also erase their event kind.
    std::vector<RemoteAgentUpdate> take_received_agent_updates();
    std::vector<RemoteHumanSeen> take_received_human_seen();
    std::vector<RemoteKillStatistics> take_received_kill_statistics();
    std::vector<RemoteQuip> take_received_quips();
    std::vector<RemoteAtmosphericEffect> take_received_atmospheric_effects();
    std::vector<RemoteSpecFx> take_received_spec_fx();
    std::vector<RemoteGlobalTimer> take_received_global_timers();
    std::vector<RemotePersonalTimer> take_received_personal_timers();
    std::vector<BackpackEvent> take_backpack_events();
    std::vector<RemoteBeam> take_received_beams();
    std::vector<RemoteTank> take_received_tanks();
    std::vector<RemoteKick> take_received_kicks();
    std::vector<RemoteQuickChat> take_received_quick_chats();
    std::vector<RemoteAddObjective> take_received_add_objectives();
    std::vector<RemoteClientInteract> take_received_client_interacts();
    // The journal itself; the queues whose records it also carries lose
    // them, since the play session replays the journal in order.
    std::vector<RemoteHumanLifecycle> take_remote_human_lifecycle();
    // Erases every journal event of the kind, keeping the others' order.
    void erase_journal_kind(std::uint32_t kind);
    // Test-and-clear of the console's quit notice flag (0x005721d8) and its
    // lobby-lost flag (0x005723b8): true once per notice.
    bool take_quit_notice_pending();
    bool take_lobby_lost();
    // The sorting of the console's posts to the global actor message list
    // by class: most are recorded and released at once; generic object
    // messages, net paths and NPC transfer notices stay alive in their
    // queues until the receive pump delivers them.
    struct RemoteNetPath;
    struct QueuedConsoleMessage;
    struct GeneratorSpawn;
    struct GeneratorDespawn;
    struct GeneratorNotice;
    struct DeathAction;
    std::deque<RemoteNetPath> received_net_paths;
    std::deque<QueuedConsoleMessage> queued_console_messages;
    std::vector<GeneratorNotice> generator_notices;
    std::vector<GeneratorSpawn> generator_spawns;
    std::vector<GeneratorDespawn> generator_despawns;
    std::vector<RemoteLocomotion> locomotion_records;
    std::vector<DeathAction> death_actions;
    std::vector<GeneratorNotice> take_generator_notices();
    // The once-a-frame pump of what the receive side queued for the world:
    // received net paths, console messages to world objects, generator
    // notices and the world message queue, merged into one snapshot in
    // order and delivered through `world_pump` (all of it when empty).
    using NetPathReceiver = std::function<void(const RemoteNetPath&)>;
    using NativeFilter = std::function<bool(std::uint32_t clone, std::uint32_t target)>;
    using GeneratorReceiver = std::function<void(const GeneratorNotice&)>;
    using WorldPump = std::function<void(const WorldMessagePump&)>;
    void pump_world_messages(const NetPathReceiver& net_paths, const NativeFilter& filter,
                             const GeneratorReceiver& generators, const WorldPump& world_pump);
    bool actor_pump_running = false;
    std::vector<GeneratorSpawn> take_generator_spawns();
    std::vector<GeneratorDespawn> take_generator_despawns();
    // Gives a received console message back: its queue link cleared, its
    // class destructor run and its heap block freed with the tag.
    void release_received_message(std::uint32_t message, std::uint32_t tag = 306);
    // The operations on a queued record's target while the play session
    // delivers it: the LAN key of a receiver whose message handler is the
    // body native (none for no receiver or the ignored virtual), whether the
    // receiver is still live, and its class's +0x14 with {key, whether the
    // answer is another object}.
    std::optional<std::uint32_t> queued_body_native_target(const QueuedActorTarget& target);
    bool queued_target_alive(const QueuedActorTarget& target);
    struct QueuedClassCall {
        std::uint32_t key = 0;
        bool changed = false;
    };
    QueuedClassCall queued_target_class_call(const QueuedActorTarget& target);

    // The receive services of the classes registered on their own (AI
    // notices, typed character actions, NPC messages, objective packets,
    // player sounds, scores, shatters), by their console routines; nothing
    // for any other address.
    struct RemoteAiNotice;
    struct RemoteTypedCharAction;
    struct RemoteCharAction;
    struct RemoteObjectiveOutcome;
    struct RemotePlayerSound;
    struct RemoteShatter;
    std::optional<std::uint32_t> typed_receive_call(LevelLoadMemory& memory, std::uint32_t address,
                                                    std::span<const std::uint32_t> args);
    std::uint32_t receive_ai_notice(std::uint32_t routine, std::uint16_t client, std::uint32_t message);
    std::uint32_t receive_typed_char_action(std::uint32_t routine, std::uint16_t client,
                                            std::uint32_t message);
    std::uint32_t receive_npc_message(std::uint32_t message);
    std::uint32_t receive_objective_packet(std::uint32_t message);
    std::uint32_t receive_player_sound(std::uint16_t client, std::uint32_t message, bool with_byte);
    std::uint32_t receive_score(std::uint16_t client, std::uint32_t message);
    std::uint32_t receive_shatter(std::uint32_t message);
    std::uint32_t receive_weapon_message(std::uint16_t client, std::uint32_t message);
    // cCharActionMsg (0x003ff140).
    std::uint32_t receive_char_action(std::uint16_t client, std::uint32_t message);
    std::vector<RemoteCharAction> received_char_actions;
    std::vector<RemoteCharAction> take_received_character_actions();
    std::vector<RemoteAiNotice> received_ai_notices;
    std::vector<RemoteTypedCharAction> received_typed_actions;
    std::vector<RemoteNpcMessage> received_npc_messages;
    std::vector<RemoteObjectiveOutcome> received_objective_outcomes;
    std::vector<RemotePlayerSound> received_player_sounds;
    std::vector<RemoteShatter> received_shatters;
    std::vector<RemoteAiNotice> take_received_ai_notices();
    std::vector<RemoteTypedCharAction> take_received_typed_character_actions();
    std::vector<RemoteNpcMessage> take_received_npc_messages();
    std::vector<RemoteObjectiveOutcome> take_received_objective_outcomes();
    std::vector<RemotePlayerSound> take_received_player_sounds();
    std::vector<RemoteShatter> take_received_shatters();
    // cNetCreateBlastMsg (0x002c6370), NetCalloutMsg (0x002c50e0), ENDLEVEL
    // (0x0020e350) and NetLabelMsg (0x002d2650): a blast and the level's end
    // go to their receivers when bound, else to their queues.
    struct RemoteBlast;
    struct RemoteCallout;
    struct RemoteLabel;
    std::uint32_t receive_blast(std::uint32_t message);
    std::uint32_t receive_callout(std::uint16_t client, std::uint32_t message);
    std::uint32_t receive_end_level(std::uint16_t client, std::uint32_t message);
    std::uint32_t receive_label(std::uint16_t client, std::uint32_t message);
    std::vector<RemoteBlast> received_blasts;
    std::vector<RemoteCallout> received_callouts;
    std::vector<RemoteEndLevel> received_end_levels;
    std::vector<RemoteLabel> received_labels;
    std::vector<RemoteCallout> take_received_callouts();
    std::vector<RemoteLabel> take_received_labels();

    // An AI notice the play session forwards to the session host: the
    // cAI*Msg class, the actor's key, the target's key, a byte and two words
    // (the first word is not read).
    struct AiNotice {
        std::uint32_t unused = 0;
        std::uint32_t klass = 0;
        std::uint32_t actor_key = 0;
        std::uint32_t target_key = 0;
        std::uint32_t value = 0;
        std::uint32_t word_a = 0;
        std::uint32_t word_b = 0;
    };
    // Only a client sends; false on the session host or outside a network
    // game. A class outside the nine networked ones is refused at once.
    bool send_ai_notice(const AiNotice& notice);
    // The agent's cancel count to the client that owns it: false when that
    // is this console or no game runs, true otherwise (an owner of 4 or more
    // gets nothing).
    bool send_cancel_count(std::uint32_t agent_key, std::uint32_t count);
    // The session host's switch byte to every client; only the host sends.
    bool send_host_switch(std::uint32_t key, std::uint8_t value);
    // The shuttle's value to every client, also while a level loads.
    bool send_ni_shuttle(std::uint32_t key, std::int32_t value);
    // The thin world messages to every client (a blast, an ignition, an
    // object action, a HUD object notice, body natives, a weapon message);
    // false when no game runs or the send was refused. The body natives do
    // nothing while not `enabled`.
    struct BlastSend {
        std::uint32_t source_key = 0;
        std::int32_t damage = 0;
        std::array<std::uint32_t, 3> position{};
        bool flag_a = false;
        bool flag_b = false;
    };
    bool send_blast(const BlastSend& blast);
    bool send_ignition(std::uint32_t actor_key, std::uint32_t source_key, std::uint32_t value);
    bool send_object_action(std::uint32_t human_key, std::uint32_t action, std::uint32_t object,
                            std::uint32_t value_a, std::uint32_t value_b, std::uint8_t last);
    bool send_hud_object_notice(std::uint32_t object);
    bool send_body_native(std::uint32_t key, std::uint32_t value, bool enabled);
    bool send_body_native_figure(std::uint32_t key, std::uint32_t value, std::uint32_t figure,
                                 bool enabled);
    bool send_weapon_message(std::uint32_t actor_key, std::uint8_t a, std::uint8_t b,
                             std::int32_t value);
    // The HUD callout to every client and the label to one target, laid out
    // on the console stack by the sender itself.
    struct CalloutSend {
        std::uint16_t unused = 0;
        std::uint8_t clear = 0;
        std::uint8_t style_a = 0;
        std::uint8_t style_b = 0;
        std::uint32_t value = 0;
        std::uint32_t object = 0;
        std::uint32_t extra_a = 0;
        std::uint32_t extra_b = 0;
        std::uint32_t extra_c = 0;
    };
    bool send_callout(const CalloutSend& callout);
    bool send_label(std::uint8_t kind, std::uint32_t object, std::uint32_t value,
                    std::uint32_t extra, std::uint32_t target);
    // cNetLocalTimerMsg's copy (console 0x002699f0; 0 when the heap is
    // full), destructor (0x00267980, freeing for a flag above 0) and packer
    // (0x00269880: the two payload words at the message stream's cursor).
    std::uint32_t clone_local_timer_message(std::uint32_t source);
    std::uint32_t destroy_local_timer_message(std::uint32_t message, std::int32_t flag);
    void pack_local_timer_message(std::uint32_t message);
    // The player sound (music: kind 5) to one client, handed to the HNE
    // engine; a send the engine refuses raises its error.
    void send_player_sound(std::uint16_t client, bool stop, std::uint32_t kind,
                           std::string_view name, std::uint32_t a, std::uint32_t b, std::uint8_t c);

    // ---- The frame's network step, the quit notices and the retained core.

    // The console's quit notice (kind 1: kicked, 2: the host left), its title
    // key and its text when there is one.
    struct QuitNotice {
        std::uint8_t kind = 0;
        std::string title_key;
        std::optional<std::string> message;
        bool operator==(const QuitNotice&) const = default;
    };
    // Once a frame: reports the game messages the engine refused since the
    // last report in one LAN log line, then runs the console's network frame
    // (0x00169390) and, in a network game, its net manager (0x003fbec0).
    void run_frame_network();
    // Refusals the last report counted.
    std::uint32_t refusals_reported = 0;
    // Reads the notice block; refused while the load pump runs. Whether a
    // notice is pending is `take_quit_notice_pending`.
    QuitNotice take_quit_notice();
    // Write the notice the console code shows when the session host left or
    // the local player was kicked; refused while the load pump runs.
    void post_host_left_notice();
    // The notice of a joiner whose link to the host went silent (the host
    // may play on, having dropped this console): the quit title over the
    // port's own words, since the game's strings name no lost link.
    void post_host_lost_notice();
    void post_kick_notice(std::optional<std::string_view> text);
    // The record point byte of a human's network record (key 0 or the local
    // player's key: the local player's), none without a record.
    std::optional<std::uint8_t> record_point_flag(std::uint32_t key);
    // The local player's target as the other consoles read it: written into
    // the player's network state (0x01D43A00 of the block 0x01D40000)
    // through the console's own setters, with 0x01D43D00 as their argument
    // area; the setters do nothing while the player has no such state. A
    // locked object is named by its key (or object ID) and a byte, an
    // aimed-at point by its three floats.
    void publish_local_target(std::uint32_t key, std::uint8_t flag);
    void clear_local_target();
    void publish_local_aim_point(float x, float y, float z);
    // Chooses the local player's slot for an id (-1: none) in the slot table
    // of 0x01D43C00 and publishes the slot's item to the network state. The
    // first call of a level frees all six slots.
    void select_local_target_slot(std::int32_t id);
    bool local_target_slots_ready = false;
    // A named NPC follows its owner's record: the remote controller goes in
    // and the block keeps the owner key its AI controller held (+0x3950).
    void attach_remote_npc_controller(std::uint32_t key);
    // A named NPC that arrives dead: its figure hears the owner's actions
    // 58 and 63, then its death action with the state byte, in the journal's
    // order with the other consoles' messages.
    void queue_npc_dead_state(std::uint32_t key, std::uint8_t state);
    // Named NPCs of other consoles received (0x002c6690), whether or not the
    // play attached one.
    std::uint32_t named_npc_creations = 0;
    // Whether a queued record's target still names what it named when the
    // message arrived.
    bool queued_target_current(const QueuedActorTarget& target, std::uint64_t expected_stamp);

    // Between levels of one LAN room the front end keeps the core and its
    // connected transport: the next level turns the network game on again
    // with the same host role, the front end's frames tick the engine, and
    // the debrief ticks the ended level's core. Each is refused, with nothing
    // changed, on a core that is not in the state it needs.
    void resume_retained_level(std::uint8_t host_role);
    void tick_retained_frontend(double elapsed_ms);
    void summary_net_update(double elapsed_ms);
    std::uint32_t summary_updates = 0;
    // No load pump, no level, the network game off and the lobby bound.
    bool quiescent_with_lobby();

    // ---- The per-frame update of the remote humans and small services.

    // One remote human after its frame's network update.
    struct RemoteHumanFrameState {
        std::uint32_t key = 0;
        std::uint32_t block = 0;
        std::uint32_t state_bits = 0;
        bool flag_31b3 = false;
        bool flag_31b4 = false;
        bool flag_31b5 = false;
        std::optional<std::uint8_t> reported_action;
        std::optional<std::int32_t> reported_health;
        std::optional<bool> invulnerable;
        bool flag_33a5 = false;
        bool operator==(const RemoteHumanFrameState&) const = default;
    };
    std::vector<RemoteHumanFrameState> remote_human_frame_states;
    // Moves the frame states out; refused while the load pump runs.
    std::vector<RemoteHumanFrameState> take_remote_human_frame_states();
    // Updates every remote human's network object once the level's network
    // runs, queues their frame states, steps their network controllers and
    // then the local player's network object.
    void update_remote_humans_frame();
    // A received personal timer: shown here when this console owns its
    // target, else sent on to the owner.
    void route_personal_timer(std::uint32_t target_key, float seconds,
                              const std::function<void()>& show_locally,
                              const std::function<std::int32_t()>& display_value);
    // Whether a received shock's or taser hit's target is still the object
    // it named (`actual`: the play's stamp of that object now).
    bool shock_target_is_current(const RemoteShock& record, std::uint64_t actual) const;
    bool taser_target_is_current(const RemoteTaser& record, std::uint64_t actual) const;
    // The connected peers and this console.
    std::uint32_t player_count() const;
    // Drops a NetMap backpack binding when it still holds this value.
    void release_backpack_binding(std::uint32_t key, std::int32_t value);
    // Forgets a script objective and clears its key-map slot.
    void forget_objective(std::uint32_t script_id);

    // ---- Pathed objects' network storage.

    // The play session's handle of one pathed object.
    struct PathedBinding {
        std::function<std::optional<PathedStorage>()> storage;
        std::function<void()> release;
        std::function<void(std::optional<PathedStorage>)> attach;
        std::function<void()> published;
        std::function<void(std::int32_t)> update;
        std::function<void()> host_registered;
    };
    // Network object identifier -> pathed key of the published objects, and
    // pathed key -> data of the info objects this console created as host.
    std::map<std::uint32_t, std::uint32_t> published_paths;
    std::map<std::uint32_t, std::uint32_t> pathed_info_objects;
    std::uint32_t published_path_count = 0;
    std::uint32_t path_updates = 0;
    // The session host's PathedGOBJ info object of a pathed key, once the
    // network is ready; refused while the load pump runs and for a key
    // registered before.
    void register_pathed_info_object(std::uint32_t pathed_key);
    // Console 0x00212700, 0x002128a0 and 0x00212540 for a network object.
    void publish_path_object(std::uint32_t identifier);
    void unpublish_path_object(std::uint32_t identifier);
    void update_path_object(std::uint32_t identifier, std::uint32_t value);
    // The PathedGOBJ data of a network object, 0 when the engine has none.
    std::uint32_t pathed_data_of_key(std::uint32_t identifier);
    void release_path_storage(const PathedBinding& binding, const PathedStorage& storage);
    std::optional<std::uint32_t> path_object_call(LevelLoadMemory& memory, std::uint32_t address,
                                                  std::span<const std::uint32_t> args);

    // The play session's hooks (lan_net_core_hooks.inl).
#define TOVIK_LAN_CORE_HOOK(name, serves, ...) __VA_ARGS__ name;
#include "lan_net_core_hooks.inl"
#undef TOVIK_LAN_CORE_HOOK
    // Adds each of the play session's hooks still empty to `empty`.
    void list_empty_hooks(EmptyHostSlots& empty) const;
    // Sees each journal event as the play takes it, in the journal's order:
    // a test console's record of what it applied of the others' humans. It
    // serves no routine of the game, so it is no hook of the play session
    // and outlives the levels.
    std::function<void(const RemoteHumanLifecycle&)> journal_taken;

private:
    // The pump behind `pump_world_messages`: the net paths and the queued
    // console messages each taken only when asked for; the generator notices
    // and the world message queue only when a generator receiver is bound.
    void pump_actor_messages(const NetPathReceiver& net_paths, bool take_net_paths,
                             bool take_console_messages, const NativeFilter& filter,
                             const GeneratorReceiver& generators, const WorldPump& world_pump);
    // The script registry routines, run only once the tables they walk are
    // checked; nothing for any other address.
    std::optional<std::uint32_t> script_registry_call(LevelLoadMemory& memory,
                                                      std::uint32_t address,
                                                      std::span<const std::uint32_t> args);
    std::uint32_t default_chain(LevelLoadMemory& memory, std::uint32_t address,
                                std::span<const std::uint32_t> args);
    std::uint32_t run_binding(LevelLoadMemory& memory, const struct LanBinding& binding,
                              TranslatedRoutineRun run, std::span<const std::uint32_t> args);
    // The landed routine of each bound address.
    std::map<std::uint32_t, TranslatedRoutineRun> bound_routines_;

    LanNetLibrary library_;
    std::shared_ptr<LanHne> hne_;
    // The generic senders' way to the library and the HNE when the
    // transport is not the console wire.
    friend struct GenericSenders;
};

}  // namespace tovik::lan
