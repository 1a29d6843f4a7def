#pragma once
// The remote humans' proxy figures of a LAN level in the play world: the
// slots the level setup makes of the figures the level load derived from
// the player's record (one per other client, inactive until that client's
// human arrives), and the actor world's, the script NPCs' and the mission
// scripts' operations the remote-human binding calls on them.
//
// A proxy is an AI actor whose controller stands in for a remote player: it
// thinks nothing of its own, and the network's locomotion records steer its
// body through the placement request each record leaves.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "lan_actor_keys.h"
#include "remote_humans.h"
#include "remote_look_check.h"

namespace tovik {
class ActorWorld;
class ActorWorldScriptNpcs;
class MissionScriptHost;
class NpcAiController;
struct NpcLosWorld;
}  // namespace tovik

namespace tovik::lan {
class LanNetCore;
}

namespace tovik::play::netbind {

// One proxy figure the level load made for a remote client.
struct RemoteHumanProxy {
    std::uint32_t client = 0;      // the remote client's index, 0 to 3
    std::uint64_t record_id = 0;   // the roster record it was derived as
    std::uint32_t script_key = 0;  // its script NPC number (the derived actor id)
    std::uint64_t actor = 0;
    NpcAiController* controller = nullptr;
};

// The slots of the proxies, in client order, each with its figure appended
// to the rosters (named "LAN remote human record <n>"): the controller
// stands in for a player (team 0, not controlled) and the actor takes agent
// slot (slot position + 1). Refused when the rosters have slots already or
// a proxy lacks its controller.
void add_remote_human_slots(NetworkRosters& rosters, ActorWorld& world,
                            const std::vector<RemoteHumanProxy>& proxies);

// The objects of the four agents the in-level GUI's map and callouts name:
// slot 0 the local player's, slot n the figure of remote slot n-1 (the
// actor world's agent slot n, as `add_remote_human_slots` bound it), by
// `object_of_actor`; empty for a slot whose human has not arrived (no key
// yet), one whose figure was retired or one whose actor has no object.
std::array<std::optional<std::int32_t>, 4> lan_agent_objects(
    std::int32_t player_object, const NetworkRosters& rosters,
    const std::function<std::optional<std::int32_t>(std::uint64_t actor)>& object_of_actor);

// What the level builds for a returning client's new figure (001b8130): the
// body from the old figure's population record under the name and at the
// position given, its character animation and AI controller (built without
// drawing from the world's random sequence), and its AI actor added to the
// world playing its idle motion. The level keeps the figure, and so the
// controller, for the world's life.
struct ReturningHumanBody {
    std::uint64_t actor = 0;
    NpcAiController* controller = nullptr;
};
using ReturningHumanBuilder = std::function<ReturningHumanBody(
    std::uint64_t record, std::uint32_t key, const std::string& name, const Point4& position)>;

// What the level builds for a proxy's figure in the look its console sent
// (002c6b70 -> 001b8130 with an appearance): the figure of the actor
// rebuilt in place; answers its new AI controller, which the level keeps
// with the figure.
using RemoteLookBuilder =
    std::function<NpcAiController*(std::uint64_t actor, std::uint32_t key,
                                   const AppearanceManifest& manifest, std::string_view why,
                                   const Point4& position)>;

// The level's part of another console's look: its rebuild and the disc's
// names it is checked against.
struct RemoteLook {
    RemoteLookBuilder build;
    RemoteLookNames names;
};

// What the operations are made over; every referent outlives them.
struct RemoteHumanWorldSources {
    ActorWorld& world;
    std::uint64_t player = 0;
    lan::LanNetCore& core;
    // The proxies of the level setup; a returning client's new figure is
    // appended.
    std::vector<RemoteHumanProxy>& proxies;
    // The script NPC interface: without it no proxy is placed.
    ActorWorldScriptNpcs* script_npcs = nullptr;
    // The world line-of-sight query the locomotion's line check asks; none:
    // a check that has to ask it raises naming it.
    const NpcLosWorld* los = nullptr;
    // The mission scripts, read when a human is placed (they may come after
    // the operations are made).
    std::function<MissionScriptHost*()> scripts;
    // Where the once-a-level line of what the actors cannot mirror goes.
    std::ostream& out;
    // Whether the population's NPC roster lists a record, and whether the
    // level loaded its navigation tuning (--navigation-tuning): a returning
    // client's new figure is built from its old figure's record and needs
    // both.
    std::function<bool(std::uint64_t record)> roster_lists;
    bool navigation_tuning = false;
    // The rosters a returning client's new figure joins, the level's builder
    // of its body and actor, and the play's figure-created hooks, each told
    // of the new figure's key and actor.
    NetworkRosters* rosters = nullptr;
    ReturningHumanBuilder build_returning_human;
    std::vector<std::function<void(std::uint32_t key, std::uint64_t actor)>> figure_created;
    // The level's rebuild of a proxy's figure in another look; read when a
    // human with an appearance arrives (the level lends it after the
    // operations are made).
    std::function<RemoteLook*()> remote_look;
};

// The operations of the remote humans' binding that the proxies answer;
// the others stay empty, so a record that needs one raises naming it. A
// returning client's figure (001b8130) is checked against its old figure's
// roster record, the navigation tuning and the old actor's removal, then
// built by the level's builder and given the slot's place: the figure
// hooks, the player stand-in and agent slot, the script NPCs' and mission
// scripts' entries of its key, and its log line.
RemoteHumanWorld remote_human_world(const RemoteHumanWorldSources& sources);

// The AI controller of a proxy's actor; null for an actor that is none.
NpcAiController* remote_human_controller(const std::vector<RemoteHumanProxy>& proxies,
                                         std::uint64_t actor);

}  // namespace tovik::play::netbind
