#pragma once
// The mission scripts' HUD texts in a LAN game, sent to the other consoles:
// the network HUD callback of the mission script host turns each message
// into a label, callout, quick chat or object notice of the LAN core. Texts
// travel as localization identifiers. The send waits for the HUD side of the
// play session (`run_or_defer`), so a script that runs before the HUD is
// ready still reaches the others.
//
// Game thread only.

#include <cstdint>
#include <functional>
#include <ostream>

#include "lan_net_core_types.h"
#include "mission_script_host.h"

namespace tovik {
class Localization;
}

namespace tovik::play {

struct NetHudSends {
    lan::LanNetCore* core = nullptr;
    const Localization* localization = nullptr;  // null while the play has none
    // Runs a send at once when the HUD side is ready, else when it becomes
    // ready (the play GUI's run_or_defer).
    std::function<void(std::function<void()>)> run_or_defer;
    // The local player's object identifier, and the key of the last remote
    // player slot whose figure's key is the identifier (0 for none).
    std::uint32_t local_player_object = 0;
    std::function<std::uint32_t(std::uint32_t object)> remote_key_of_object;
    std::ostream* out = nullptr;
};

// The mission script host's network HUD callback. `sends` must outlive
// every deferred send.
void receive_net_hud_message(NetHudSends& sends, const MissionScriptHost::NetHudMessage& message);

}  // namespace tovik::play
