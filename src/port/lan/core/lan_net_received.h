#pragma once
// The records the LAN core decodes from its peers' other messages (the
// generic kinds' records are in lan_net_generic_records.h), the event of its
// ordered event journal and the take accessors of their queues. The core's
// class only names them: a file that reads a record or takes a queue
// includes this header, so a record's change rebuilds those files and not
// every user of the core.

#include "lan_net_core.h"
#include "lan_net_generic_records.h"
#include "lan_net_engine_objects.h"
#include "lan_net_generic_messages.h"
#include "lan_net_humans.h"
#include "lan_net_journal.h"
#include "lan_net_object_manager.h"
#include "lan_net_system_messages.h"
#include "lan_net_typed_receives.h"
#include "lan_net_world_receives.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tovik::lan {

// A received cNetWeaponMsg: a weapon operation on the replica of the human
// its target names, with the sending client, the operation, its argument
// and its value.
struct RemoteWeaponMessage {
    QueuedActorTarget target;
    std::uint16_t client = 0;
    std::uint8_t operation = 0;
    std::uint32_t target_key = 0;  // the message's target [4]
    std::uint8_t argument = 0;     // the inventory slot the operation acts on
    std::int32_t value = 0;
    std::uint32_t word12 = 0;  // [12], carried as received
    bool journaled = false;    // an event of kind 20 carries it too
    bool operator==(const RemoteWeaponMessage&) const = default;
};

struct RemoteBlast {
    std::array<std::uint32_t, 5> words{};  // source key, damage, position
    bool flag_a = false;
    bool flag_b = false;
};

// A HUD callout: C is the wire's last word, kept fourth.
struct RemoteCallout {
    std::uint16_t client = 0;
    bool clear = false;
    std::uint8_t style_a = 0;
    std::uint8_t style_b = 0;
    std::array<std::uint32_t, 5> words{};  // A, B, C, D, E
};

struct RemoteEndLevel {
    std::uint16_t client = 0;
    std::uint8_t kind = 0;
    std::uint32_t value = 0;
    std::uint32_t stamp = 0;
    std::uint32_t target_key = 0;
};

struct RemoteLabel {
    std::uint16_t client = 0;
    std::uint8_t kind = 0;
    std::uint32_t object = 0;
    std::uint32_t value = 0;
    std::uint32_t extra = 0;
};

// An AI notice a client sent the session host about one of its actors.
struct RemoteAiNotice {
    std::uint16_t client = 0;
    std::uint32_t descriptor = 0;
    std::uint32_t target_key = 0;
    std::uint32_t argument_key = 0;   // layouts 0 and 1
    std::uint8_t value = 0;           // layout 1
    std::int32_t first = -1;          // layout 3, -1 for a negative word
    std::int32_t second = -1;
    std::uint32_t target_block = 0;
    std::uint32_t argument_block = 0;
    std::uint64_t target_token = 0;
    std::uint64_t argument_token = 0;
    std::uint64_t order = 0;
};

// A received character action of one of the typed classes: the words
// +0x2c..+0x5f of the console message it stands for, and the target's
// resolution when the action has its journal event (`journaled`).
struct RemoteTypedCharAction {
    std::uint32_t target_key = 0;
    std::uint32_t stamp = 0;
    std::uint16_t client = 0;
    std::uint32_t class_word = 0;
    std::uint8_t action = 0;
    std::uint8_t kind = 0;
    std::array<std::uint32_t, 13> words{};
    QueuedActorTarget target;
    bool journaled = false;
};

// A received plain character action (cCharActionMsg): the action and its
// kind; an action of kind 0 also has its target's resolution and its
// journal event (`journaled`).
struct RemoteCharAction {
    std::uint32_t target_key = 0;
    std::uint16_t client = 0;
    std::uint8_t action = 0;
    std::uint8_t kind = 0;
    QueuedActorTarget target;
    bool journaled = false;
    bool operator==(const RemoteCharAction&) const = default;
};

// Another console's announcement of an authored NPC it runs
// (NetCreateNamedCharacterMsg): where it stands, how it is and what it
// carries.
struct RemoteNamedNpc {
    std::uint16_t client = 0;  // the sender's client index
    std::uint32_t key = 0;
    std::array<float, 3> angles{};    // Euler angles of its transform
    std::array<float, 3> position{};
    std::array<std::uint16_t, 6> weapons{};
    std::string name;  // at most 31 characters
    bool activated = false;
    std::uint8_t death_state = 0;
    std::int16_t health = 0;
};

struct RemoteNpcMessage {
    std::uint32_t npc_key = 0;
    std::uint8_t type = 0;
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    std::uint32_t third = 0;
    std::uint32_t object = 0;
};

// An objective another console failed or completed.
struct RemoteObjectiveOutcome {
    std::uint32_t registration = 0;  // the objective's script ID here
    bool succeeded = false;
    std::uint32_t objective_key = 0;
    std::uint32_t stamp_word = 0;
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    std::array<std::uint8_t, 16> bytes{};
};

struct RemotePlayerSound {
    std::uint16_t client = 0;
    bool with_byte = false;
    std::uint32_t kind = 0;
    std::uint32_t a = 0;
    std::uint32_t b = 0;  // the word form's
    std::uint8_t c = 0;
    std::string name;
    std::uint64_t order = 0;
};

struct RemoteShatter {
    std::uint32_t glass = 0;
    std::uint32_t destroyer = 0;
};

// A locomotion message the console code queued to a remote human: its key,
// the message's stamp, the network time at receipt, the motion words
// (+0x30..+0x4c), the words +0x50 and +0x54, the key of the object at +0x58
// and the human's native incarnation.
struct RemoteLocomotion {
    std::uint32_t key = 0;
    std::uint32_t stamp = 0;
    std::uint32_t network_time = 0;
    std::array<std::uint32_t, 8> motion{};
    std::uint32_t word50 = 0;
    std::uint32_t word54 = 0;
    std::uint32_t object_key = 0;
    std::uint64_t incarnation = 0;
};

// A console net path message queued to an actor, kept alive until the
// receive pump delivers it: the sending client, the message's words and
// flag, its target with the key's incarnation and stamp, and its order.
struct RemoteNetPath {
    std::uint16_t client = 0;
    std::uint32_t word14 = 0;
    std::uint32_t word2c = 0;
    std::uint32_t word30 = 0;
    bool flag = false;
    std::uint32_t word38 = 0;
    std::uint32_t word3c = 0;
    std::uint32_t word40 = 0;
    std::uint32_t target = 0;
    std::uint32_t target_key = 0;
    std::uint64_t token = 0;
    std::uint64_t key_stamp = 0;
    std::uint32_t message = 0;
    std::uint64_t order = 0;
};

// A console message queued to an actor and forwarded unchanged.
struct QueuedConsoleMessage {
    std::uint32_t message = 0;
    std::uint32_t target = 0;
    std::uint32_t target_key = 0;
    std::uint64_t order = 0;
    std::uint64_t token = 0;
};

// A spawn message to a generator: its key and the message's twelve words
// +0x30..+0x48 and +0x50..+0x60.
struct GeneratorSpawn {
    std::uint32_t generator_key = 0;
    std::array<std::uint32_t, 12> words{};
};

struct GeneratorDespawn {
    std::uint32_t generator_key = 0;
    std::uint32_t first = 0;
    std::uint32_t second = 0;
};

struct GeneratorNotice {
    // The client whose message brought it; kNoSender when none did.
    static constexpr std::uint16_t kNoSender = 0xFFFF;
    std::uint16_t client = kNoSender;
    std::uint32_t generator_key = 0;
    std::uint32_t object_key = 0;
    std::uint8_t kind = 0;
    std::uint8_t flag_a = 0;
    std::uint8_t flag_b = 0;
    std::uint32_t value = 0;
    std::uint32_t object = 0;
    std::uint32_t target = 0;
    std::uint64_t order = 0;
};

// The death action (cCharActionMsg_Int action 66) to an actor.
struct DeathAction {
    std::uint32_t key = 0;
    bool local = false;
    std::uint32_t value = 0;
    QueuedActorTarget target;
};

// An event of the ordered event journal: its order number, the appended
// flag, its kind and one payload per kind, of which only the kind's own is
// meaningful. Kind 0 a remote human was created (`human`), 1 one was removed
// (`lifecycle`), 2 a remote human's locomotion, 16 a message to a registered NPC was captured (`captured`);
// 3 to 11 and 21 to 25 the generic messages of remote humans, 13 a typed
// character action (`typed_action`), 15 a death action (`death_action`),
// 12 a respawn (`respawn`), 18 a remote controller's state
// (`controller_update`).
// A remote human's body event: it aims at a target object with an aim
// value, under the incarnation it had when the event was taken.
struct RemoteHumanBodyEvent {
    std::uint64_t token = 0;
    std::uint32_t key = 0;
    std::uint32_t target_object = 0;
    std::int32_t aim_value = 0;
    // The object word the key was read from (object +0x4c) and the weapon.
    std::uint32_t object_word = 0;
    std::int32_t weapon = 0;
    bool journaled = false;  // an event of kind 17 carries it too
    bool operator==(const RemoteHumanBodyEvent&) const = default;
};

// A remote human's controller state as this console's replica follows it:
// whether it has a target (and the target's object id), whether it acts at
// all (a weapon record), aims at a point (the vector), aims at its target,
// fires a repeat, the aim value, the two hold states of the console (the
// plain one and the unaimed act's) and the point as two words of two
// floats each.
struct RemoteControllerUpdate {
    std::uint64_t token = 0;
    std::uint32_t key = 0;
    std::uint32_t target_object = 0xFFFFFFFFu;
    bool has_target = false;
    bool act = false;
    bool vector = false;
    bool aimed = false;
    bool fire = false;
    std::uint32_t value = 0xFFFFFFFFu;
    std::uint8_t hold_plain = 0;
    std::uint8_t hold_unaimed = 0;
    std::array<std::uint64_t, 2> point{};
    bool operator==(const RemoteControllerUpdate&) const = default;
};

struct RemoteHumanLifecycle {
    std::uint64_t order = 0;
    std::uint8_t flag = 0;
    std::uint32_t kind = 0;
    RemoteHuman human;
    RemoteHumanRemoval lifecycle;
    CapturedActorMessage captured;
    RemoteLocomotion locomotion;
    RemoteShock shock;
    RemoteStarThrow star_throw;
    RemoteMeleeAttack melee_attack;
    RemoteTaser taser;
    RemoteGrenade grenade;
    RemoteForceHolster force_holster;
    RemoteTimerExpired timer_expired;
    RemoteSpecFx spec_fx;
    RemoteSuperJump super_jump;
    RemoteInventory inventory;
    RemoteBodyToss body_toss;
    RemoteHumanFlag human_flag;
    RemoteMaxActiveNpcCount max_active_npc_count;
    RemoteGoggles goggles;
    RemoteTypedCharAction typed_action;
    DeathAction death_action;
    RemoteRespawn respawn;
    HeldItemChange held_item;
    RemoteHumanBodyEvent body_event;
    RemoteControllerUpdate controller_update;
    RemoteWeaponMessage weapon;
    RemoteCharAction char_action;
};

// Raises the refusal of a take while the load pump owns the core; out of
// line, so that a take is the move of its storage and nothing else.
[[noreturn]] void refuse_take_during_load_pump(const char* refusal);

// A received queue moved whole to its taker. The plain takes are inline so
// that a take costs what the move of a vector costs.
template <class Record>
std::vector<Record> take_received_queue(const LanNetCore& core, std::vector<Record>& queue,
                                        const char* refusal) {
    if (core.load_pump_running()) [[unlikely]]
        refuse_take_during_load_pump(refusal);
    return std::exchange(queue, {});
}

inline std::vector<ObjectiveStateReport>
LanEngineObjects::take_received_objective_activations() {
    return take_received_queue(
        core_, objective_state_reports,
        "LAN objective access during background load pump; defer until stop_load_pump");
}

inline std::vector<RemoteAgentUpdate> LanGenericMessages::take_received_agent_updates() {
    return take_received_queue(
        core_, generic_queues().received_agent_updates,
        "LAN agent update access during background load pump; defer until stop_load_pump");
}

inline std::vector<RemoteHumanSeen> LanGenericMessages::take_received_human_seen() {
    return take_received_queue(
        core_, generic_queues().received_human_seen,
        "LAN human seen access during background load pump; defer until stop_load_pump");
}

inline std::vector<RemoteKillStatistics> LanGenericMessages::take_received_kill_statistics() {
    return take_received_queue(
        core_, generic_queues().received_kill_statistics,
        "LAN kill statistics access during background load pump; defer until stop_load_pump");
}

inline std::vector<RemoteAtmosphericEffect>
LanGenericMessages::take_received_atmospheric_effects() {
    return take_received_queue(
        core_, generic_queues().received_atmospheric_effects,
        "LAN atmosphere access during background load pump; defer until stop_load_pump");
}

inline std::vector<RemoteGlobalTimer> LanGenericMessages::take_received_global_timers() {
    return take_received_queue(
        core_, generic_queues().received_global_timers,
        "LAN global timer access during background load pump; defer until stop_load_pump");
}

inline std::vector<RemotePersonalTimer> LanGenericMessages::take_received_personal_timers() {
    return take_received_queue(
        core_, generic_queues().received_personal_timers,
        "LAN personal timer access during background load pump; defer until stop_load_pump");
}

inline std::vector<RemoteBeam> LanGenericMessages::take_received_beams() {
    return take_received_queue(core_, generic_queues().received_beams,
                               "LAN beam access during background load pump");
}

inline std::vector<RemoteKick> LanGenericMessages::take_received_kicks() {
    return take_received_queue(core_, generic_queues().received_kicks,
                               "LAN kick access during background load pump");
}

inline std::vector<RemoteQuickChat> LanGenericMessages::take_received_quick_chats() {
    return take_received_queue(
        core_, generic_queues().received_quick_chats,
        "LAN quick chat access during background load pump; defer until stop_load_pump");
}

inline std::vector<RemoteAddObjective> LanGenericMessages::take_received_add_objectives() {
    return take_received_queue(
        core_, generic_queues().received_add_objectives,
        "LAN AddObjective access during background load pump; defer until stop_load_pump");
}

inline std::vector<RemoteClientInteract> LanGenericMessages::take_received_client_interacts() {
    return take_received_queue(
        core_, generic_queues().received_client_interacts,
        "LAN client interact access during background load pump; defer until stop_load_pump");
}

inline std::vector<RemoteCallout> LanTypedReceives::take_received_callouts() {
    return take_received_queue(
        core_, received_callouts,
        "LAN callout access during background load pump; defer until stop_load_pump");
}

inline std::vector<RemoteLabel> LanTypedReceives::take_received_labels() {
    return take_received_queue(
        core_, received_labels,
        "LAN label access during background load pump; defer until stop_load_pump");
}

inline std::vector<RemoteAiNotice> LanTypedReceives::take_received_ai_notices() {
    return take_received_queue(core_, received_ai_notices,
                               "LAN AI notice access during the background load pump");
}

inline std::vector<RemoteNpcMessage> LanTypedReceives::take_received_npc_messages() {
    return take_received_queue(core_, received_npc_messages,
                               "LAN cNetNPCMsgs access during the background load pump");
}

inline std::vector<RemoteObjectiveOutcome>
LanTypedReceives::take_received_objective_outcomes() {
    return take_received_queue(
        core_, received_objective_outcomes,
        "LAN objective access during background load pump; defer until stop_load_pump");
}

inline std::vector<RemotePlayerSound> LanTypedReceives::take_received_player_sounds() {
    return take_received_queue(
        core_, received_player_sounds,
        "LAN player sound access during background load pump; defer until stop_load_pump");
}

inline std::vector<RemoteShatter> LanTypedReceives::take_received_shatters() {
    return take_received_queue(core_, received_shatters,
                               "LAN cNetShatterMsg access during the background load pump");
}

inline std::vector<HudObjectiveRemoval> LanEngineObjects::take_received_hud_removals() {
    return take_received_queue(
        core_, pending_hud_objective_removals,
        "LAN cNetRemoveHudObjectiveMsg access during the background load pump");
}

inline std::vector<RemoteTriggerEvent> LanWorldReceives::take_received_trigger_messages() {
    return take_received_queue(
        core_, trigger_events,
        "LAN trigger message access during background load pump; defer until stop_load_pump");
}

inline std::vector<RemoteHotbox> LanWorldReceives::take_received_hotbox_messages() {
    return take_received_queue(
        core_, hotbox_messages,
        "LAN hotbox message access during background load pump; defer until stop_load_pump");
}

inline std::vector<RemoteLift> LanWorldReceives::take_received_lift_locks() {
    return take_received_queue(
        core_, lift_locks,
        "LAN lift lock access during background load pump; defer until stop_load_pump");
}

inline std::vector<RemoteAddCheckpoint> LanWorldReceives::take_received_add_checkpoints() {
    return take_received_queue(
        core_, add_checkpoints,
        "LAN checkpoint message access during background load pump; defer until stop_load_pump");
}

inline std::vector<RemoteBodyNative> LanWorldReceives::take_received_body_natives() {
    return take_received_queue(
        core_, received_body_natives,
        "LAN body change access during background load pump; defer until stop_load_pump");
}

inline std::vector<RemoteQuip> LanGenericMessages::take_received_quips() {
    return take_received_queue(
        core_, generic_queues().received_quips,
        "LAN quip access during background load pump; defer until stop_load_pump");
}

}  // namespace tovik::lan
