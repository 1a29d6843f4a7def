#pragma once
// The mission scripts' sends to the other consoles in a LAN game: their HUD
// texts, body tosses, super jumps, the NPC count limit, weather presets, the
// NPC interactable notice and forced holsters, each addressed by the
// script object's network key. Installed on the mission scripts once the
// LAN session has them; taken back when this goes (before the scripts or
// the core).
//
// Game thread only. What may fire while the level loads goes through the
// play's run-or-defer, which runs it once the core's load pump stopped.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>

#include "net_hud_sends.h"

namespace tovik {
class ActorWorld;
class Localization;
class MissionScriptHost;
}  // namespace tovik

namespace tovik::lan {
class LanNetCore;
}

namespace tovik::play::netbind {

class NetworkRosters;

struct MissionNetworkSendInputs {
    lan::LanNetCore* core = nullptr;
    NetworkRosters* rosters = nullptr;
    ActorWorld* world = nullptr;
    // The local player's script object.
    std::uint32_t player_object = 0;
    std::function<void(std::function<void()>)> run_or_defer;
    const Localization* localization = nullptr;  // none while the level has none
    std::ostream* out = nullptr;
};

// The network key of a script object: the local player's for the player's
// object; a live remote human's (whose object is its key); a live NPC
// figure's or a generator's live NPC's; 0 when none is.
std::uint32_t script_actor_key(const MissionNetworkSendInputs& inputs, std::uint32_t object);

class MissionNetworkSends {
public:
    MissionNetworkSends(MissionScriptHost& scripts, MissionNetworkSendInputs inputs);
    ~MissionNetworkSends();
    MissionNetworkSends(const MissionNetworkSends&) = delete;
    MissionNetworkSends& operator=(const MissionNetworkSends&) = delete;

private:
    MissionScriptHost& scripts_;
    MissionNetworkSendInputs inputs_;
    NetHudSends hud_;
};

class LevelLanSession;

// The sends of a LAN level's scripts over its session's core and rosters.
std::unique_ptr<MissionNetworkSends> install_mission_network_sends(
    LevelLanSession& lan, MissionScriptHost& scripts, ActorWorld& world,
    std::uint32_t player_object, std::function<void(std::function<void()>)> run_or_defer,
    std::ostream& out);

}  // namespace tovik::play::netbind
