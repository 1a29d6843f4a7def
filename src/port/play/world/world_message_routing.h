#pragma once
// The world message router of the play session: once per frame it drains the
// world message queues in one fixed order, offers each message to the
// mission scripts (unless this machine is a LAN client) and, when no script
// handler takes it, to the native handler of its target: a lift, the sound
// objects, a generator, an InteractGOBJ, a crate or the AI sound system.
// Every routed message leaves one trace line; the wording is the session's
// record of how each message was handled.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "game_sound_manager.h"
#include "path_world.h"
#include "population.h"
#include "world_message_queues.h"

namespace tovik {
class ActorWorld;
class ActorWorldBlastObjects;
class CombatPlaySession;
class ElevatorWorld;
class GeneratorWorld;
class MissionScriptHost;
class NiEventWorld;
class SoundGOBJ;
struct ActorMessagePump;
struct GeneratorNetHost;
struct GeneratorNetPrelogicHost;
struct NpcSoundWorld;
struct ZoneView;
namespace lan {
class LanNetCore;
}
}  // namespace tovik

namespace tovik::play {

struct LiftEffectsContext;

// The mission scripts' deliveries the router uses; each answers whether a
// script handler ran. `bind_world_scripts` binds the mission host's.
struct WorldScripts {
    std::function<bool(std::uint32_t lift, std::int32_t choice, std::uint32_t who)> menu_choice;
    std::function<bool(std::uint32_t lift, bool elevator, std::int32_t action, std::int32_t data)>
        lift_notice;
    std::function<bool(std::uint32_t id, std::int32_t trigger, std::optional<std::uint32_t> sender,
                       std::uint32_t word_28)>
        gobj_trigger_event;
    std::function<bool(std::uint32_t id, bool enable)> generator_link;
    // Action 0 is a trigger, 256 + enable a link message.
    std::function<bool(std::uint32_t id, std::int32_t action)> sound_object;
    std::function<bool(std::uint32_t id, bool enable)> interact_link;
    std::function<bool(std::uint32_t crate, std::int32_t taken, std::int32_t given,
                       std::optional<std::uint32_t> sender)>
        crate_interact;
    std::function<bool(std::uint32_t backpack, std::int32_t item, std::int32_t count)> inventory;
    // DamageMsg to a host object's scripts: object, sender, amount, kind, blast byte.
    std::function<bool(std::uint32_t id, std::uint32_t sender, std::int32_t amount,
                       std::uint8_t kind, std::uint8_t blast)>
        object_damage;
    std::function<bool(std::uint32_t generator, bool spawned,
                       const std::function<std::optional<std::uint32_t>()>& actor_slot)>
        generator_notice;
};

WorldScripts bind_world_scripts(MissionScriptHost& host);

// The LAN core as the world hooks use it. `bind_world_lan_core` fills what the
// core offers; a send the core does not offer yet stays empty and stops the
// hook with a sentence naming it.
struct WorldLanCore {
    static constexpr std::uint32_t kSessionHostByte = 0x005721c0;
    static constexpr std::uint32_t kNetworkGameByte = 0x005721c8;
    static constexpr std::uint32_t kRelayByte = 0x005721d0;

    // A byte of the core's memory image.
    std::function<std::uint8_t(std::uint32_t address)> byte;
    std::function<std::uint32_t()> local_player_key;
    // GOBJTriggerEventMsg: object, trigger, "+28" word, extra word, agent key, route.
    std::function<void(std::uint32_t object, std::int16_t trigger, std::uint32_t word_28,
                       std::uint32_t extra, std::uint32_t agent_key, std::uint32_t route)>
        send_gobj_trigger_event;
    // cNetLockElevatorMsg to every client.
    std::function<void(std::uint32_t lift, std::int32_t floor, bool locked)> send_lock_elevator;
    // The InteractGOBJ action broadcast (ID47): human key, action, object.
    std::function<void(std::uint32_t human_key, std::int32_t action, std::uint32_t object)>
        broadcast_interact_action;
    // Offers the release of an agent; true when the core took it (a remote agent).
    std::function<bool(std::uint32_t lan_key)> offer_release;
    // The hotbox message: key, value, type, third word, key again, route, flag byte.
    std::function<void(std::uint32_t key, std::uint32_t value, std::int32_t type,
                       std::uint32_t word, std::uint32_t key_again, std::uint32_t route,
                       std::uint8_t flag)>
        send_hotbox_message;
    // cNetSpawnParticleMsg: the owner's key and the effect index.
    std::function<void(std::uint32_t key, std::int8_t effect)> send_spawn_particle;
    // cNetSpawnLightMsg: the owner's key, the outer radius and the duration.
    std::function<void(std::uint32_t key, float outer, float duration)> send_spawn_light;
    // Installs the session's pathed-binding lookup in the core.
    std::function<void()> install_pathed_binding;
    // DamageMsg of a host object (003ccb00): object, source key, the word 2,
    // kind, blast byte, "+2e" byte, amount; true when queued here (this
    // machine is the session host), false when sent to the host.
    std::function<bool(std::uint32_t object, std::uint32_t source_key, std::uint32_t word,
                       std::uint8_t kind, std::uint8_t blast, std::uint8_t byte_2e,
                       std::int32_t amount)>
        send_damage;
    // Runs a step inside the core's load transaction.
    std::function<void(const std::function<void()>& step)> run_load_transaction;
};

WorldLanCore bind_world_lan_core(lan::LanNetCore& core);

// The byte at `address` of the core's memory image.
std::uint8_t lan_byte(const WorldLanCore& core, std::uint32_t address);
// True unless the core says this machine is a LAN client.
bool lan_session_host(const WorldLanCore* core);

// A backpack or crate of the combat session.
struct WorldBackpack {
    std::uint32_t address = 0;  // its console object; 0 when it has none
    bool removed = false;
};

// The combat session's parts the router uses; absent without a combat
// session.
struct WorldCombat {
    // Hands a sound to the NPC AI's sound system.
    std::function<void(const AiSoundEvent&)> ai_sound;
    std::function<std::size_t()> backpack_count;
    std::function<WorldBackpack(std::size_t index)> backpack;
    // The 32-bit read of a backpack's object; refuses offsets outside it.
    std::function<std::uint32_t(std::size_t index, std::uint32_t offset)> backpack_field_u32;
    std::function<void(std::uint64_t handle)> unregister_host_object;
    // Moves a lift's rider with the lift's pose (`arrived`: the lift's
    // arrival matrix, else its motion); empty while the backpacks are not
    // hosted.
    std::function<void(std::uint64_t rider, bool arrived, const PathMatrix& matrix)> move_rider;
};

// The combat session's backpacks and host-object registry as the router
// reads them; the AI sound system and the riders are not bound, so their
// slots stay empty and name themselves when a message needs them.
WorldCombat bind_world_combat(CombatPlaySession& session);

// The router's `ai_sound`: each routed AI sound as the NPC AI's sound
// system hears it over the level's sound context (its object lookup, the
// listeners, the positions).
std::function<void(const AiSoundEvent&)> world_ai_sound(
    std::shared_ptr<const NpcSoundWorld> hearing);

// What the router reads of the play session; it owns none of it. Pointers
// that may be null are absent when the session has no such part.
struct WorldRouterContext {
    WorldMessageQueues* queues = nullptr;
    bool has_overlay = false;
    WorldScripts* scripts = nullptr;  // the mission host; null when no scripts run
    NiEventWorld* ni_world = nullptr;
    WorldCombat* combat = nullptr;
    // The blast-object world of the combat session: its host-object and actor
    // damage records are drained by the router. Null without a combat session.
    ActorWorldBlastObjects* blast_objects = nullptr;
    // The actors the damage senders are looked up in; with the blast objects.
    ActorWorld* actors = nullptr;
    // The LAN key of an actor by index (0 when it has none); the network
    // DamageMsg's source key.
    std::function<std::uint32_t(std::uint64_t index)> lan_key_of_actor;
    WorldLanCore* lan = nullptr;
    SoundGOBJ* sound_objects = nullptr;
    // Switches the sound objects' sounds to this console only (true) and
    // back; empty when the level's sounds are never sent.
    std::function<void(bool here_only)> sound_objects_here_only;
    ElevatorWorld* lifts = nullptr;
    GeneratorWorld* generators = nullptr;
    // The generator world's prelogic host of the LAN core (the owner of a sender key).
    std::function<GeneratorNetPrelogicHost()> generator_prelogic;
    ZoneView* zones = nullptr;  // null when the level has no zones
    const std::vector<std::uint32_t>* actor_keys = nullptr;     // by actor index
    const std::map<std::uint64_t, std::uint32_t>* key_overrides = nullptr;
    std::map<std::uint32_t, std::uint8_t>* interact_states = nullptr;  // the InteractGOBJ state map
    const std::vector<PopulationObject>* population = nullptr;
    std::uint64_t local_player = 0;
    const std::uint32_t* frame = nullptr;
    std::uint32_t* generator_load_messages = nullptr;
    std::uint32_t* interact_load_messages = nullptr;
    LiftEffectsContext* lift_effects = nullptr;
    // Triggers the sound objects attached to an object (null when the level
    // has none).
    std::function<void(std::uint32_t object, SoundGOBJ* sounds)> trigger_attached_sounds;
    ActorMessagePump* actor_pump = nullptr;
    std::ostream* trace = nullptr;
    std::string trace_line;  // the trace's line buffer, reused
    // The router's private copies of the queues; kept between pumps so that
    // their storage is reused.
    WorldMessageQueues taken;
};

// One pump of the world messages; `object_pump` is the path world's pump
// (null without a path world) and `sound_pump` the frame's sound pump (null
// without one).
void route_world_message(WorldRouterContext& context, PathWorld::MessagePump* object_pump,
                         const GameSoundManager::MessagePump* sound_pump);

}  // namespace tovik::play
