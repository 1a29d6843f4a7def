#pragma once
// What the LAN core's callers name without reaching the core itself: the
// argument reader, the core's routine rows, the translated network library's
// entry points, the key text and the placed object record. A file that needs
// only these includes this header, so a change inside the core's class
// (a message kind's record or queue) does not rebuild it.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "level_load_host.h"
#include "level_load_memory.h"
#include "translated_routines.h"

namespace tovik {
struct AgentPartCache;
class WeaponInventory;
struct PathedStorageAccessor;
struct GeneratorNetHost;
struct GeneratorNetPrelogicHost;
struct GeneratorSpawnReceiveHost;
}  // namespace tovik

namespace tovik::lan {

class LanGameTransport;
class LanHne;

class LanNetCore;

// The records the core's parts pass, declared here so that a part names
// another's record without including its header.
struct AiNotice;
struct BlastSend;
struct CalloutSend;
struct CapturedActorMessage;
struct DamageSend;
struct DeathAction;
struct GeneratorCreatedSnapshot;
struct GeneratorDespawn;
struct GeneratorNotice;
struct GeneratorSpawn;
struct HeldItemChange;
struct HudObjectiveRemoval;
struct InventoryLockState;
struct LocalFloor;
struct LocalObjectIds;
struct MessageSnapshot;
struct NamedNpcRecord;
struct NpcControl;
struct NpcSectionInput;
struct NpcSectionResult;
struct NpcSpawnRecord;
struct ObjectiveEntry;
struct ObjectiveStateReport;
struct PathedBinding;
struct QueuedClassCall;
struct QueuedConsoleMessage;
struct QueuedWorldMessage;
struct QuitNotice;
struct ReceivedDamage;
struct ReceivedHealth;
struct RemoteAddCheckpoint;
struct RemoteAiNotice;
struct RemoteAimSnapshot;
struct RemoteBlast;
struct RemoteBodyNative;
struct RemoteCallout;
struct RemoteCharAction;
struct RemoteControllerUpdate;
struct RemoteEndLevel;
struct RemoteHotbox;
struct RemoteHuman;
struct RemoteHumanBodyEvent;
struct RemoteHumanFrameState;
struct RemoteHumanLifecycle;
struct RemoteHumanRemoval;
struct RemoteLabel;
struct RemoteLift;
struct RemoteLocomotion;
struct RemoteNamedNpc;
struct RemoteNetPath;
struct RemoteNpcMessage;
struct RemoteObjectiveOutcome;
struct RemotePlayerSound;
struct RemoteRespawn;
struct RemoteShatter;
struct RemoteTriggerEvent;
struct RemoteTypedCharAction;
struct RemoteWeaponMessage;
struct SnapshotEntry;
struct SpawnedNpcDeletion;
struct SpecFxTarget;
struct StoredTarget;
struct TimerExpiredBinding;
struct WeaponAmmoGrant;
struct WorldMessagePatch;
struct WorldMessagePump;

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

// The statistics receiver's target, which has no "none" key.
struct StatsTarget {
    std::uint32_t key = 0;
    std::uint64_t token = 0;
    std::uint64_t expected = 0;
    std::uint64_t stamp = 0;
};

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


// Word `i` of a call's arguments; 0 past the end (a console routine reads a
// word the caller did not pass as 0).
inline std::uint32_t arg(std::span<const std::uint32_t> args, std::size_t i) {
    return i < args.size() ? args[i] : 0;
}

// A routine the core answers itself, before its chain of handlers: one that
// only answers a constant (or a function of its arguments) or that goes
// straight to one of the core's own services.
struct LanCoreRoutine {
    std::uint32_t address;
    std::uint32_t (*run)(LanNetCore& core, LevelLoadMemory& memory,
                         std::span<const std::uint32_t> args);
};

// Refuses a core routine table that lists one address twice ("LanNetCore:
// console routine 0012ed00 is listed twice in the core routine table.") or
// answers an address the binding table gives a translated routine, which the
// answer would hide ("... is answered by the core routine table and bound to
// <routine>."). The core checks its own table on first use.
void check_core_routines(std::span<const LanCoreRoutine> table);

// A row of the core's handler table: a named handler and the console
// routines it serves (the list sits beside the handler's switch). An address
// no row lists goes on to the bound routines and the default chain, and so
// does one whose handler declines it.
struct LanHandlerRow {
    std::string_view name;
    std::span<const std::uint32_t> (*addresses)();
    std::optional<std::uint32_t> (*serve)(LanNetCore& core, LevelLoadMemory& memory, std::uint32_t address,
                                          std::span<const std::uint32_t> args);
};

// Refuses a handler table in which two rows serve one address ("LanNetCore:
// console routine 00143df0 is served by the handler rows engine objects and
// humans."), a row is listed twice by name, or a row serves an address the
// core routine table answers first ("... is served by the handler row humans
// and answered by the core routine table."): either would leave a handler
// that never runs. The core checks its own table on first use.
void check_handler_rows(std::span<const LanHandlerRow> rows, std::span<const LanCoreRoutine> core);

// The engine reports an event by naming the console routine registered for
// it and one argument word.
using HneCallback = std::function<void(LevelLoadMemory&, std::uint32_t routine, std::uint32_t arg)>;
using HneCall = std::function<std::uint32_t(LevelLoadMemory&, std::uint32_t address,
                                            std::span<const std::uint32_t> args)>;

// The entry points of the translated network library (the engine API
// emulation, the engine library, the net registrations and the session
// routines) that the core runs. A slot left empty stops with a sentence
// naming it, through `host_slot`.
struct LanNetLibrary {
    std::function<std::shared_ptr<LanHne>(LanGameTransport&, std::function<std::uint64_t()> clock,
                                          HneCallback, HneCall, std::uint32_t base)>
        create_engine;
    // The engine's left and connected callback routines.
    std::function<void(LanHne*, std::uint32_t left, std::uint32_t connected)> set_engine_callbacks;
    // Where the engine reports a peer's refused frame.
    std::function<void(LanHne*, std::function<void(const std::string&)> log)> set_engine_log;
    std::function<std::uint32_t(LanHne*, LevelLoadMemory&, std::uint32_t address,
                                std::span<const std::uint32_t> args)>
        engine_api_call;
    // The engine library's send of one game message (console 0x002de398:
    // flags, world, target, class, type, length, data address), served by
    // the engine's session layer on the LAN.
    std::function<std::uint32_t(LanHne*, LevelLoadMemory&, std::span<const std::uint32_t> args)>
        send_game_message;
    // Programs timer 0 and registers its interrupt handler; false when the
    // registration returned -1.
    std::function<bool(LevelLoadMemory&, LevelLoadHost&)> network_timer_setup;
    std::function<void(LevelLoadMemory&)> write_net_library_constants;
    std::function<bool(std::uint32_t address)> serves_net_registration;
    std::function<std::uint32_t(LevelLoadMemory&, LevelLoadHost&, std::uint32_t address,
                                std::uint32_t stack_pointer)>
        net_registration_call;
    std::function<bool(std::uint32_t address)> serves_hne_library;
    std::function<std::uint32_t(LevelLoadMemory&, LevelLoadHost&, std::uint32_t address,
                                std::span<const std::uint32_t> args, std::uint32_t stack_pointer)>
        hne_library_call;
    // The session routines the engine's events run: 0x00429a90 (a client
    // connected), 0x003faab0 (a client joined), 0x00429c00 (the start result).
    std::function<void(LevelLoadMemory&, LevelLoadHost&, std::uint32_t arg)> client_connected;
    std::function<void(LevelLoadMemory&, LevelLoadHost&, std::uint32_t arg)> on_client_joined;
    std::function<void(LevelLoadMemory&, LevelLoadHost&, std::uint32_t arg)> on_session_started;
    // The body of the console's timer-0 interrupt handler (0x004292b0).
    std::function<void(LevelLoadMemory&, LevelLoadHost&)> network_timer_interrupt;
    // One pass of the emulated engine thread (entry 0x004295e0) over its
    // state word; true when the thread sleeps again, false when it exited.
    std::function<bool(std::uint32_t& state, LevelLoadMemory&, LevelLoadHost&)> hne_thread_step;
    // The local client index the engine holds.
    std::function<std::uint16_t(LanHne*)> local_client_index;
    // The payload length of the game message being delivered, 0xFFFFFFFF
    // while none is.
    std::function<std::uint32_t(LanHne*)> delivered_payload_length;
    // The callback the game message being delivered was handed to, 0 while
    // none is; a slot left empty names none.
    std::function<std::uint32_t(LanHne*)> delivering_callback;
    // The translated network-object destructor, run on a block without
    // freeing it.
    std::function<void(LevelLoadMemory&, LevelLoadHost&, std::uint32_t block)> destroy_net_object;
    // The engine's own backpack frame, used in place of the console game's
    // generic message when the engine does not speak the console wire: type,
    // owner, backpack key, key, target (-1 every client) and the contents.
    std::function<void(LanHne*, std::uint8_t type, std::uint8_t owner, std::uint32_t backpack_key,
                       std::uint32_t key, std::int16_t target, const std::vector<std::uint8_t>& contents)>
        send_backpack;
    // Translated routines beside the network library's own, bound by name
    // to the addresses the binding table gives them.
    std::span<const TranslatedRoutine> routines;
};

// The value as exactly eight lower-case hexadecimal digits, as every message
// that shows a key or an address prints it.
inline std::string hex8_text(std::uint32_t value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(8, '0');
    for (int i = 7; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = kDigits[value & 15];
    return text;
}

// A level object the play session knows under a key below 0x01000000, with
// its placement matrix (16 words, row by row).
struct PlacedObjectRecord {
    std::uint32_t key = 0;
    std::array<std::uint32_t, 16> matrix{};
};

// The console's raw script registry is ready (0x00554f10) and its type
// table header (0x00554f28) is prepared: the registry's routines walk it.
bool raw_script_registry_ready(LevelLoadMemory& memory);

}  // namespace tovik::lan
