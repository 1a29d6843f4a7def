#pragma once
// The front end's LAN members of its services record: closures over its LAN
// session that host, browse, list, join, report the join and poll, aware of
// a network level kept for the next mission (joining its host again reuses
// the connection, hosting again re-announces the mission).

#include "frontend_network_level.h"
#include "frontend_services.h"
#include "lan_lobby_screen.h"
#include "lan_session.h"

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tovik {

// The session browser's games as the GUI lists them: session value, name,
// mission, players, player limit, then filter, state byte and the
// incompatible flag.
std::vector<gui::GuiHost::LanGame> lan_game_list(const lan::LanSession& session);

// The host's refusal of the last join for the player: a mod-policy text as
// "Refused by the host: " + the text with control bytes made spaces; none
// for a game in progress (the game shows its own message) or anything else.
std::optional<std::string> lan_join_refusal(const lan::LanSession& session, std::ostream& out);

// The level index (0..17) and the level code a multiplayer mission (0..8)
// plays; none for another number.
std::optional<std::int32_t> lan_mission_level_index(std::int32_t mission);
std::optional<std::string> lan_mission_level(std::int32_t mission);

// The lobby's rows: "name - level (agents/limit)", the level's display name
// through lookup (else its code) or "unknown mission", then " [incompatible]"
// or " [full]". A game is joinable when its mission is 0..8, its limit 2..4,
// it has an agent, it is not full (all places taken or started) and this
// build can play it.
std::vector<LanLobbyEntry> lan_lobby_entries(
    const std::vector<gui::GuiHost::LanGame>& games,
    const std::function<std::optional<std::string>(const std::string&)>& lookup);

struct FrontendLanLinks {
    lan::LanSession* lan = nullptr;         // required
    lan::LanSession* online_lan = nullptr;  // the online game's, may be null
    lan::LanSession* peer_lan = nullptr;    // the loopback peer's, may be null
    const NetworkLevel* network = nullptr;  // required
    bool loopback = false;
    std::function<std::string()> agent_name;
    std::ostream* out = nullptr;  // required
};

void bind_lan_services(FrontendServices& services, const FrontendLanLinks& links);

}  // namespace tovik
