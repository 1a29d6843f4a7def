/*
 * Applies one received route request to the NPC that has the target key here, then reports the
 * outcome in one line. The key gives the actor, the roster gives the figure whose controller may
 * refuse or take the route, and the reason for a refusal ends up in the text. The receipt carries
 * the line count from call to call, so one receipt has to serve the whole level.
 */
#include "net_path_receiver.h"
#include "lan_net_received.h"

#include <array>
#include <bit>
#include <optional>
#include <stdexcept>
#include <string>

#include "npc_ai_controller.h"
#include "play_lan_bindings.h"

namespace tovik::play {

namespace {
// Caps the printed lines only; a request past the cap is still applied.
constexpr std::uint32_t kNetPathLineLimit = 400;
}

void receive_net_path(NetPathReceipt& receipt, const lan::RemoteNetPath& path, std::uint32_t frame) {
    // A missing binding is a wiring error on this console, so it raises, while a bad request from
    // a peer only ends in a dropped line.
    if (receipt.rosters == nullptr || receipt.keys == nullptr || !receipt.actor_simulation)
        throw std::logic_error("receive_net_path without the rosters, the key map and the actor world");
    // The three words are the raw bits of floats, so 0x3F800000 reads as 1.0; a numeric conversion
    // would give 1065353216 instead.
    const float x = std::bit_cast<float>(path.word38);
    const float y = std::bit_cast<float>(path.word3c);
    const float z = std::bit_cast<float>(path.word40);
    const std::optional<std::uint64_t> actor = receipt.keys->actor_of_lan_key(path.target_key, false, 0);
    // The point was checked at the message's door; what only the level
    // knows is checked here: a node this level does not have, or a node
    // route without a route manager, drops the request and the level goes on.
    std::optional<std::string> refused;
    bool taken = false;
    bool remote_here = false;
    if (actor)
        for (std::uint64_t i = 0; i < receipt.rosters->npc_figures().size(); ++i) {
            // A figure without a controller is passed over even when it belongs to the actor; the
            // first one that has a controller decides and ends the search.
            netbind::NpcFigure& figure = receipt.rosters->figure(i);
            if (figure.actor != *actor || !figure.controller) continue;
            remote_here = figure.controller->remote != 0;
            // The node words are signed here, so 0xFFFFFFFF reaches the controller as -1, though
            // the line below prints it unsigned.
            const auto node = static_cast<std::int32_t>(path.word2c);
            const auto target = static_cast<std::int32_t>(path.word30);
            // Only a remote controller is asked for a refusal. Any other goes straight to
            // remote_route, whose answer sets the outcome.
            if (!refused && remote_here) refused = figure.controller->remote_route_refusal(node, target, path.flag);
            if (!refused)
                taken = figure.controller->remote_route(receipt.actor_simulation(*actor), node, target, path.flag,
                                                        std::array<float, 4>{x, y, z, 1.0f});
            break;
        }
    // Tested after the route was handed over, so that running out of lines never changes what the
    // NPC does.
    if (receipt.lines >= kNetPathLineLimit) return;
    ++receipt.lines;
    std::ostream& out = binding_out(receipt.out, "receive_net_path");
    out << "LAN (134lt15): 002d7a80 MSGGAME_NET_PATH_REQUEST for 0x" << lan::hex8_text(path.word14) << " (+2c "
        << path.word2c << ", +30 " << path.word30 << ", +34 " << (path.flag ? 1 : 0) << " (" << x << ", " << y
        << ", " << z << ")) from client " << path.client << " at frame " << frame;
    if (!actor) {
        out << ": no object of the key here: dropped\n";
    } else if (refused) {
        out << ": " << *refused << ": dropped\n";
    } else if (taken) {
        out << ": 002d4ff0 on the remote controller\n";
    } else {
        // Also reached when the actor exists but no figure with a controller was found for it.
        out << ": not a cNetNPC here (cNPC_HandleMessage takes no MSGGAME_NET_PATH_REQUEST)\n";
    }
}

}  // namespace tovik::play
