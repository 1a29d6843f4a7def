#pragma once
// The play session's once-a-frame exchange with the LAN core in a running
// LAN level: the receive pump that turns what other consoles sent into calls
// of the play's receivers, the floor line of the player's publication, the
// appearance that is published only when it changed, and the authored NPCs
// that keep being bound and refreshed until a joiner's game starts.
//
// Game thread only; the receive pump runs in a load transaction of the core.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <utility>

#include "lan_actor_keys.h"
#include "lan_net_core.h"
#include "npc_network_control.h"
#include "solo_collision_world.h"
#include "lan_net_humans.h"

namespace tovik::play::netbind {

// What the receive pump hands the world; empty members are what the level
// lacks.
struct LanReceivePump {
    lan::LanNetCore* core = nullptr;
    // The play's net path request receiver.
    std::function<void(const lan::RemoteNetPath&)> net_path_requests;
    // Delivers a received console message (clone, target) to the mission
    // scripts as the actor message "Message"; empty without mission scripts.
    std::function<bool(std::uint32_t clone, std::uint32_t target)> actor_messages;
    // The generator world's notice delivery; empty without a generator world.
    std::function<void(const lan::GeneratorNotice&)> deliver_generator_notice;
};

// The console's game states in which the receive pump runs.
bool lan_receive_pump_state(std::uint8_t game_state);

// Runs the core's world pump with the play's receivers when the game state
// is 15 or 19, in a load transaction; answers whether it ran.
bool run_lan_receive_pump(LanReceivePump& pump, std::uint8_t game_state);

// What the player's publication keeps from frame to frame.
struct LanFrameExchange {
    std::array<std::uint8_t, kLanAppearanceSize> appearance{};
    bool appearance_published = false;
    std::optional<std::uint32_t> floor_printed;
};

// Whether the appearance must be published: the first time, or when it
// differs from the last published one, which it then becomes.
bool take_appearance_change(LanFrameExchange& exchange,
                            std::span<const std::uint8_t, kLanAppearanceSize> appearance);

// The floor line, printed when the player's floor object changed (key 0 is
// no floor).
void report_player_floor(LanFrameExchange& exchange, std::uint32_t floor_key, std::ostream& out);

// The level object the player stands on: the support's collision geometry
// (0: the player stands on nothing) when the level's map of its objects'
// geometries names it and the collision world places it; its key with the
// geometry's transform. The terrain and an object without a placement give
// no floor.
std::optional<lan::LocalFloor> player_floor_object(
    std::uint64_t support_geometry, const std::map<std::uint64_t, std::uint32_t>& object_keys,
    const SoloCollisionWorld& collision);

// What an authored NPC's named record reads besides its actor: the roster
// name of a population record (none without a roster entry for it) and the
// weapon classes and current slot of an actor's combat inventory (empty, or
// none for the actor: every entry stays -1).
struct NamedNpcSources {
    std::function<std::optional<std::string>(std::uint64_t record)> roster_name;
    std::function<std::optional<std::pair<std::array<std::int32_t, 6>, std::uint32_t>>(
        std::uint64_t actor)>
        weapons;
};

// The named record of an authored figure handed to the core. A record
// without a roster entry: "LAN named NPC: no roster entry for population
// record " and its index.
void register_named_npc(NpcNetworkBinding& binding, const NamedNpcSources& sources,
                        const NpcFigure& figure);

// The authored NPCs' part of the frame's publication: a joiner whose game
// started registers the blocks it lacks; otherwise every authored figure is
// entered in the rosters and bound, and its named record refreshed.
void refresh_authored_npcs_for_lan(NpcNetworkBinding& binding, const NamedNpcSources& sources);

}  // namespace tovik::play::netbind
