#pragma once
// The player's script hooks: when the player's actor enters a hotbox the
// scripts know, triggers an interact object, is revived at its checkpoint, runs out
// of ammunition or changes its weapon's visibility, the event goes to the
// mission script host's handlers.

#include <cstdint>
#include <functional>
#include <ostream>

#include "hotbox_registry.h"
#include "path_world.h"

namespace tovik {
class MissionScriptHost;
class SoloActorSimulation;
}  // namespace tovik

namespace tovik::lan {
class LanNetCore;
}  // namespace tovik::lan

namespace tovik::play {

struct PlayerScriptHooks {
    // A message of a hotbox of the player's registry, by index: delivered
    // only when the scripts know the box; false otherwise.
    std::function<bool(std::uint64_t index, std::uint8_t message)> hotbox_message;
    std::function<bool(const HotboxTrigger& trigger)> gobj_trigger;
    // NotifyCheckpointMsg, which the player's revive at its checkpoint
    // queues to itself.
    std::function<bool()> checkpoint_notice;
    std::function<bool(std::int32_t weapon)> out_of_ammo;
    std::function<bool(std::int32_t visibility)> weapon_visibility;
};

// The hooks over the player's actor and the host; both outlive them.
PlayerScriptHooks make_player_script_hooks(SoloActorSimulation& player, MissionScriptHost& host);
// Installs the hooks on the player's actor.
void install_player_script_hooks(SoloActorSimulation& player, const PlayerScriptHooks& hooks);

// A LAN client's hotbox message of the player (entering or leaving a box,
// interacting in it), which the session host applies: sent to the host under
// the box's ID with the local player as occupant, one line each naming
// `frame()`. The core and the player outlive it.
std::function<void(std::uint64_t index, std::uint8_t message, std::int32_t type)>
send_hotbox_message_to_host(SoloActorSimulation& player, lan::LanNetCore& core,
                            std::function<std::uint32_t()> frame, std::ostream& out);

// The session host's gate of a remote player's hotbox message (`occupant`
// its key): delivered to the scripts when they know the box, with one line;
// false (the box's own links go on) when they do not or there are none.
// The player and the scripts outlive it.
std::function<bool(std::uint64_t index, std::uint8_t message, std::uint32_t occupant)>
deliver_remote_hotbox_message(SoloActorSimulation& player, MissionScriptHost* scripts,
                              std::ostream& out);

// What the player's actor tells every other console in a LAN game, each
// with its line (`frame()` names the play's network frame): the triggers of
// a type-3 box it entered, the actor events of the boxes it is in
// (HotboxMsg; those of types 9, 15 and 16 concern this console's player
// alone and are not sent), its revive at its checkpoint
// (MSGGAME_NOTIFY_CHECKPOINT) and its respawn (MSGGAME_RESPAWN). The core
// outlives them.
struct PlayerLanBroadcasts {
    std::function<void(const HotboxType3Trigger& trigger)> type3_trigger;
    std::function<void(const HotboxActorEvent& event)> hotbox_event;
    std::function<void()> notify_checkpoint;
    std::function<void()> respawn;
    // The stamp of the player's respawn notices: the network clock.
    std::function<std::uint32_t()> frame_stamp;
};
PlayerLanBroadcasts make_player_lan_broadcasts(lan::LanNetCore& core,
                                               std::function<std::uint32_t()> frame,
                                               std::ostream& out);
// Installs them on the player's actor, which calls them only in a network
// game.
void install_player_lan_broadcasts(SoloActorSimulation& player,
                                   const PlayerLanBroadcasts& broadcasts);

// The pathed objects' messages go to the scripts first: a message a script
// handler takes is consumed.
void bind_object_messages(PathWorld& paths, MissionScriptHost& host);

}  // namespace tovik::play
