#pragma once
// The front end's lobby as a network level's frames meet it: the reports of
// an online game in progress, whose answer is the lobby's connection notices
// (printed and shown on the HUD's ticker), and the core's lost lobby, which
// the front end's lobby destroy answers.
//
// Game thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "lan_net_core_types.h"

namespace tovik {
class HudObject;
}

namespace tovik::play::netbind {

struct FrontendLevelLobby {
    // The front end's reports of the game in progress; its answer is the
    // lobby's connection notices since the last call.
    std::function<std::vector<std::string>()> send_reports;
    // Console 002ca640 of the front end with the application and a value.
    std::function<void(std::int32_t value)> lobby_destroy;
    HudObject* hud = nullptr;  // null: the notices are only printed
};

// Before the frame's quit notice: each connection notice the front end
// queued, as "HUD notice at frame N (00242b00 ticker, port-only connection
// path): <text>", posted to the HUD's ticker.
void show_frontend_connection_notices(const FrontendLevelLobby& lobby, std::uint32_t frame,
                                      std::ostream& out);

// After it: when the core's lobby was lost (its byte 005723b8, which the
// console's lobby start sets when the lobby query answers 10), "LAN lobby
// lost (005723b8) at frame N: 002ca640(app, 0)" and the front end's lobby
// destroy with 0 when there is a front end. The level goes on.
void take_lost_lobby(const FrontendLevelLobby& lobby, lan::LanNetCore& core, std::uint32_t frame,
                     std::ostream& out);

}  // namespace tovik::play::netbind
