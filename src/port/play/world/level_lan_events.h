#pragma once
// What another console's kill, shatter and announcement need of a LAN
// level: the network event step's kill statistics through the combat
// session, its glass objects (the level's placed objects, by ID) and its
// shatter through the level's scripted-effects shatter; and, the other way,
// a window the scripts shatter here announced to every client. Each binding
// is taken back when its record goes, before the services it names.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <vector>

#include "client_world_messages.h"
#include "interact_triggers.h"
#include "world_message_routing.h"

namespace tovik {
class ActorWorld;
class ActorWorldScriptNpcs;
class CombatPlaySession;
struct Population;
}  // namespace tovik

namespace tovik::lan {
class LanNetCore;
}  // namespace tovik::lan

namespace tovik::play {

class LevelBodyChanges;
struct LevelShatter;
struct NetworkEventStep;
class SimulationScriptWorld;
namespace netbind {
class NetworkRosters;
}

struct LevelLanEventServices {
    // The level's placed objects: a received shatter finds its glass here.
    // Null: the level places none, so no received shatter finds its glass.
    const Population* population = nullptr;
    // The level's combat (--combat); null: another console's kill of an NPC
    // here stops the frame with the sentence naming --combat.
    CombatPlaySession* combat = nullptr;
    // The level's shatter; null (the level has no script world): another
    // console's shatter of glass here stops the frame naming the shatter.
    LevelShatter* shatter = nullptr;
};

// The step's three bindings over the services, which must outlive the
// record; the record takes them off the step when it goes.
class LevelLanEventBinding {
public:
    LevelLanEventBinding(NetworkEventStep& step, const LevelLanEventServices& services);
    ~LevelLanEventBinding();
    LevelLanEventBinding(const LevelLanEventBinding&) = delete;
    LevelLanEventBinding& operator=(const LevelLanEventBinding&) = delete;

private:
    NetworkEventStep& step_;
};

// After game::Shatter broke a glass object here, the cNetShatterMsg to
// every client: the destroyer is the local player's key when the other
// object is the player, else the other object's ID. The core and `out` must
// outlive the record, which takes the handler off the script world.
class LanShatterAnnouncement {
public:
    LanShatterAnnouncement(SimulationScriptWorld& world, lan::LanNetCore& core, std::ostream& out);
    ~LanShatterAnnouncement();
    LanShatterAnnouncement(const LanShatterAnnouncement&) = delete;
    LanShatterAnnouncement& operator=(const LanShatterAnnouncement&) = delete;

private:
    SimulationScriptWorld& world_;
};

// After the scripts' Trigger of a pathed object here, its GOBJTriggerEventMsg
// to every client, whose copies move as this one does. A trigger of the
// level start comes while the core's load pump runs, which refuses world
// messages: the send waits in the session's run-or-defer queue for the
// level's network setup. The core and `out` must outlive the record, which
// takes the handler off the script world.
class LanPathTriggerAnnouncement {
public:
    LanPathTriggerAnnouncement(SimulationScriptWorld& world, lan::LanNetCore& core,
                               std::function<void(std::function<void()>)> run_or_defer,
                               std::ostream& out);
    ~LanPathTriggerAnnouncement();
    LanPathTriggerAnnouncement(const LanPathTriggerAnnouncement&) = delete;
    LanPathTriggerAnnouncement& operator=(const LanPathTriggerAnnouncement&) = delete;

private:
    SimulationScriptWorld& world_;
};

// The scripts' game::SwitchBodies and game::RestoreBody of the local player
// in a LAN level: the change goes to every client and joins the level's body
// requests. The body changes and the script world must outlive the record,
// which takes the handler off the script world.
class LanPlayerBodySwitches {
public:
    LanPlayerBodySwitches(SimulationScriptWorld& world, LevelBodyChanges& bodies);
    ~LanPlayerBodySwitches();
    LanPlayerBodySwitches(const LanPlayerBodySwitches&) = delete;
    LanPlayerBodySwitches& operator=(const LanPlayerBodySwitches&) = delete;

private:
    SimulationScriptWorld& world_;
};

// What the received world messages reach in a LAN level; null members are
// parts the level lacks, whose messages are dropped with their lines or
// stop the frame naming what is missing.
struct LanWorldMessageServices {
    lan::LanNetCore* core = nullptr;
    // The level's actors; the local player must be actor 0, as the
    // messages' actor indexes read it.
    ActorWorld* actors = nullptr;
    // The session's remote human slots, read at each pump.
    const netbind::NetworkRosters* rosters = nullptr;
    MissionScriptHost* mission = nullptr;
    ElevatorWorld* lifts = nullptr;
    WorldMessageQueues* queues = nullptr;
    // The local player's handle, the agent of its own lift triggers.
    std::uint64_t local_player = 0;
    PathWorld* path_world = nullptr;
    const std::vector<std::uint32_t>* networked_pathed_ids = nullptr;
    InteractTriggerContext* interact = nullptr;
    // The mission scripts' deliveries (with the mission scripts), which
    // take another console's player's link triggers first.
    WorldScripts* scripts = nullptr;
    // The script NPCs (with the mission scripts), which take a received
    // trigger that names no player, lift or pathed object.
    ActorWorldScriptNpcs* script_npcs = nullptr;
    std::ostream* out = nullptr;
};

// The client world messages of a LAN level: once a frame the checkpoints,
// respawn notices, hotbox messages, lift locks and triggers other consoles
// sent reach this level; and a checkpoint or respawn the scripts announce
// here goes to every client. The services and the script world must
// outlive the record, which takes its handlers off the script world.
//
// Another console's player in one of this player's boxes (the session
// host's): its hotbox actor event (a box entered or left) goes to the other
// consoles, and this console's figure of that player takes it too; its link
// trigger reaches the target's scripts, or else the object's own handler,
// as that player's.
class LanWorldMessages {
public:
    // `world` may be null (no scripts run): nothing is announced then.
    LanWorldMessages(SimulationScriptWorld* world, const LanWorldMessageServices& services);
    ~LanWorldMessages();
    LanWorldMessages(const LanWorldMessages&) = delete;
    LanWorldMessages& operator=(const LanWorldMessages&) = delete;

    void pump(std::uint32_t frame);

private:
    ClientWorldContext& context();

    SimulationScriptWorld* world_;
    const netbind::NetworkRosters* rosters_;
    ActorWorld* actor_world_;
    std::vector<RemotePlayerRecord> remotes_;
    WorldActors actors_;
    ClientWorldContext context_;
    // The sender of the hotbox actor events of the player's remote occupants.
    WorldLanCore lan_;
    InteractTriggerContext hotbox_events_;
    // Where another console's player's link triggers go.
    InteractTriggerContext remote_triggers_;
};

}  // namespace tovik::play
