#pragma once
// The player's script hooks: when the player's actor enters a hotbox the
// scripts know, triggers an interact object, reaches a checkpoint, runs out
// of ammunition or changes its weapon's visibility, the event goes to the
// mission script host's handlers.

#include <cstdint>
#include <functional>

#include "hotbox_registry.h"
#include "path_world.h"

namespace tovik {
class MissionScriptHost;
class SoloActorSimulation;
}  // namespace tovik

namespace tovik::play {

struct PlayerScriptHooks {
    // A message of a hotbox of the player's registry, by index: delivered
    // only when the scripts know the box; false otherwise.
    std::function<bool(std::uint64_t index, std::uint8_t message)> hotbox_message;
    std::function<bool(const HotboxTrigger& trigger)> gobj_trigger;
    std::function<bool()> checkpoint_notice;
    std::function<bool(std::int32_t weapon)> out_of_ammo;
    std::function<bool(std::int32_t visibility)> weapon_visibility;
};

// The hooks over the player's actor and the host; both outlive them.
PlayerScriptHooks make_player_script_hooks(SoloActorSimulation& player, MissionScriptHost& host);
// Installs the hooks on the player's actor.
void install_player_script_hooks(SoloActorSimulation& player, const PlayerScriptHooks& hooks);

// The pathed objects' messages go to the scripts first: a message a script
// handler takes is consumed.
void bind_object_messages(PathWorld& paths, MissionScriptHost& host);

// A co-op partner's second trigger receiver: a trigger to an object whose
// scripts handle it is refused ("--coop-partner: a script handler for the
// partner's trigger to <id> is not hosted"); any other answers false.
std::function<bool(const HotboxTrigger& trigger)> partner_gobj_trigger_guard(
    MissionScriptHost& host);

}  // namespace tovik::play
