#pragma once
// The argument rules that every actor and NPC native shares: how an object
// argument becomes an actor key, an actor receiver, a node index, a team or a
// position, and how a float argument is read. Each takes the native's name
// (or a label), which begins its refusals.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mission_script_world.h"
#include "script_image.h"
#include "script_value.h"

namespace tovik {

class MissionScriptHost;

// The name by which the world and the script NPCs address an actor: empty for
// the local player, else the actor ID of an NPC or of a remote player's figure.
using ActorKey = std::optional<std::uint32_t>;

// A live world object (kind 0) that is the local player, a remote player with
// a figure or an NPC.
ActorKey actor_key_argument(const MissionScriptHost& host, const std::vector<Value>& arguments,
                            std::size_t index, const std::string& name);
// An actor named by any of its handles: the local player's controller, an AI
// controller, or a world object that is an actor.
ActorKey actor_receiver_argument(const MissionScriptHost& host, const std::vector<Value>& arguments,
                                 std::size_t index, const std::string& name);
// The node's position in the population's node list.
std::int32_t node_index_argument(const MissionScriptHost& host, const std::vector<Value>& arguments,
                                 std::size_t index, const std::string& name);
// The object's team; none for a node.
std::optional<std::int32_t> team_of_argument(const MissionScriptHost& host,
                                             const std::vector<Value>& arguments, std::size_t index,
                                             const std::string& label);
// The position of a world object, an NPC's or a player's controller, by the
// parameter's declared type (game::Distance's operands).
MissionScriptWorld::Position object_position_argument(MissionScriptHost& host, const Script& script,
                                                      const Function& function,
                                                      const std::vector<Value>& arguments,
                                                      std::size_t index);
// A float word whose exponent is not all ones.
float float_argument(const std::vector<Value>& arguments, std::size_t index,
                     const std::string& name);

}  // namespace tovik
