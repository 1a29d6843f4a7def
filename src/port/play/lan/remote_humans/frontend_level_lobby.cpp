/*
 * Polls two lobby conditions of a network level, relaying connection notices to the log and ticker
 * and answering a lost lobby with the front end's destroy call.
 */
#include "frontend_level_lobby.h"

#include "hud_object.h"
#include "lan_net_core.h"
#include "lan_net_session.h"

namespace tovik::play::netbind {

void show_frontend_connection_notices(const FrontendLevelLobby& lobby, std::uint32_t frame,
                                      std::ostream& out) {
    if (!lobby.send_reports) return;
    for (const std::string& notice : lobby.send_reports()) {
        out << "HUD notice at frame " << frame
            << " (00242b00 ticker, port-only connection path): " << notice << "\n";
        if (lobby.hud != nullptr) lobby.hud->post_ticker_notice(notice);
    }
}

void take_lost_lobby(const FrontendLevelLobby& lobby, lan::LanNetCore& core, std::uint32_t frame,
                     std::ostream& out) {
    if (!core.session().take_lobby_lost()) return;
    out << "LAN lobby lost (005723b8) at frame " << frame << ": 002ca640(app, 0)\n";
    // The line above is printed even when no destroy is bound, so it alone does not show that one
    // ran.
    if (lobby.lobby_destroy) lobby.lobby_destroy(0);
}

}  // namespace tovik::play::netbind
