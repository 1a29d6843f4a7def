#pragma once
// The session host kicked this console: the level ends here at once, the
// console code is told with a localized text that names the kicker, and
// nothing goes back to the others.
//
// Game thread only.

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "lan_net_core.h"

namespace tovik {
class FrontendSession;
class Localization;
class SoloActorSimulation;
}  // namespace tovik

namespace tovik::play {

struct KickReceipt {
    lan::LanNetCore* core = nullptr;
    const Localization* localization = nullptr;  // null while the play has none
    FrontendSession* frontend = nullptr;         // null: the kicker stays unnamed
    SoloActorSimulation* player = nullptr;       // actor 0
    std::ostream* out = nullptr;
};

// The kicker's name as the kick text shows it: empty unless the kicker is
// one of the four clients and the front end has its "PlayerName" slot.
std::string kicker_display_name(FrontendSession* frontend, std::uint32_t kicker);

// The LAN core's kick receiver.
void receive_remote_kick(KickReceipt& receipt, const lan::RemoteKick& kick, std::uint32_t frame);
// Binds it on the receipt's core for the level, after delivering the kicks
// the core kept while none was bound; `frame` tells the play's frame number
// when a kick arrives. The receipt outlives the binding.
void bind_kick_receiver(KickReceipt& receipt, std::function<std::uint32_t()> frame);

}  // namespace tovik::play
