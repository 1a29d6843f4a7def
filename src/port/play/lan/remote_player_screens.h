#pragma once
// Remote players on this console's screens: the name callout over a remote
// player, refreshed when its agent data changes, and the interact prompt the
// session host shows or clears on a client.
//
// Game thread only.

#include <cstdint>
#include <optional>
#include <ostream>

#include "lan_actor_keys.h"
#include "lan_net_core.h"
#include "lan_net_received.h"

namespace tovik {
class FrontendSession;
class GameScreenInteract;
class HudObject;
class Localization;
class MissionScriptHost;
}  // namespace tovik

namespace tovik::play {

struct PlayerNameRefresh {
    HudObject* hud = nullptr;  // null without the HUD
    // The play's HUD binding: whether it exists, and its callout target of
    // the local player when one is set.
    bool hud_binding = false;
    std::optional<std::uint32_t> local_callout_target;
    std::uint8_t local_client = 0;  // the LAN engine's own index
    const netbind::NetworkRosters* rosters = nullptr;
    FrontendSession* frontend = nullptr;  // null: no agent data
    const Localization* texts = nullptr;
    std::ostream* out = nullptr;
};

// Places the client's name callout: its agent name when its agent data has
// one, after the localized "PlayerName<client>" slot text.
void refresh_player_name(PlayerNameRefresh& refresh, std::uint8_t client);

struct ClientInteractReceipt {
    GameScreenInteract* interact = nullptr;  // the HUD's interact element
    bool gui_up = false;                     // the in-game GUI is up
    MissionScriptHost* mission = nullptr;
};

void receive_remote_client_interact(ClientInteractReceipt& receipt,
                                    const lan::LanNetCore::RemoteClientInteract& record);

}  // namespace tovik::play
