#pragma once
// How the front end builds its online lobby: when it builds one, the lobby
// server it talks to (the --online-server option or the chosen server
// profile), the relay and the console game's wire, port mapping (with the
// fake gateway of the port-mapping test), the password of the games the
// agent creates, and the LAN session that carries an online game in the
// level. Also the agent summary the lobby uploads, gathered from the session.

#include "frontend_app.h"
#include "frontend_lan_config.h"
#include "frontend_services.h"
#include "lan_session.h"
#include "online_lobby_host.h"
#include "port_map.h"
#include "port_settings.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>

namespace tovik {

class HostWindow;
class FrontendSession;

// The lobby's agent summary is the lobby's 252-byte account record.
inline constexpr std::size_t kOnlineAgentRecordSize = kAccountStatsSize;

// The lobby is built at the start when online play is configured in the
// settings (an online_server line or any online_profile. line) or the server
// is given on the command line; otherwise a run a player sits at (not
// hidden, no script, no --online-server and a lent window, when there is
// one, that is not hidden) builds it once the player chooses online play,
// so that offline play never meets a lobby.
bool frontend_online_configured(const PortSettings& settings);
bool frontend_run_interactive(const FrontendOptions& options, const HostWindow* window);
bool frontend_online_wanted(const FrontendOptions& options, const PortSettings& settings);
bool frontend_online_on_choice(const FrontendOptions& options, const PortSettings& settings,
                               const HostWindow* window);

// Reads an environment variable; none when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;
EnvironmentLookup process_environment();

// The lobby host, the online game's LAN session it points to, and the fake
// gateway of --online-portmap-test, all owned by the application. The host
// is shared and may outlive the session: whoever owns the session clears the
// host's link to it before the session goes.
struct FrontendOnline {
    std::shared_ptr<OnlineLobbyHost> lobby;
    std::unique_ptr<lan::LanSession> online_lan;
    std::unique_ptr<online::FakePortMapGateway> fake_gateway;
    std::string server;
    bool server_from_option = false;
};

// Builds the lobby host and its online game session from the options and
// the settings, printing the set-up's "Front end: " lines on out. Refuses a
// game password longer than 31 characters and an unknown or unstartable
// port-mapping test with their one-sentence errors.
FrontendOnline build_frontend_online(const FrontendOptions& options, const PortSettings& settings,
                                     FrontendLanSetup& lan_setup, std::ostream& out,
                                     const EnvironmentLookup& environment);

// The session's lobby members over the built lobby: the lobby itself, its
// clock for a join's wait, the game's data update (the LAN pump, if any; the
// lobby's update pumps the online game's session) and, for a player's run,
// the server profile list.
void bind_online_services(FrontendServices& services, const FrontendOnline& online,
                          std::shared_ptr<PortSettingsStore> store, bool interactive);

// The 252-byte agent summary the lobby uploads: the lent level statistics
// (188 bytes) when there are any, else the agent's; the earned ratings and
// awards of kind 0; the rank when the agent has one; and 192 bytes of the
// agent record from 0x9A8. Level statistics of another size are refused.
void fill_online_agent_record(FrontendSession& session, std::span<const std::uint8_t> level_statistics,
                              std::span<unsigned char, kOnlineAgentRecordSize> record);

}  // namespace tovik
