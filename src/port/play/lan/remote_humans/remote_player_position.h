#pragma once
// Where the mission scripts of a LAN level find another console's player
// (game::Distance to a remote player, an effect spawned on one): the first
// remote human slot of that key that is not retired and has a figure whose
// actor is still in the world answers the actor's world position.
//
// Game thread only.

#include <cstdint>
#include <functional>
#include <optional>

#include "mission_script_world.h"

namespace tovik {
class ActorWorld;
}  // namespace tovik

namespace tovik::play::netbind {

class NetworkRosters;

using RemotePlayerPosition =
    std::function<std::optional<MissionScriptWorld::Position>(std::uint32_t object)>;

// The handler over the level's rosters and actor world, which outlive it.
RemotePlayerPosition remote_player_position_handler(const NetworkRosters& rosters, ActorWorld& world);

}  // namespace tovik::play::netbind
