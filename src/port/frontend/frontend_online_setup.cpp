/*
 * Turns the command line and the settings into a configured online lobby, its LAN session and, for
 * a port-mapping test, a local gateway. The start-up predicates decide whether the lobby is built
 * at once or only on the player's choice. build_frontend_online settles the client options first,
 * because the lobby takes them over by move, and then joins lobby and session through one shared
 * relay link and a plain pointer. bind_online_services hands the finished lobby to the front end's
 * services, and fill_online_agent_record packs the agent's progress into the record the lobby
 * uploads.
 */
#include "frontend_online_setup.h"

#include "agent_statistics.h"
#include "frontend_session.h"
#include "host_window.h"
#include "lan_mods_summary.h"
#include "lan_socket.h"
#include "online_profiles.h"
#include "online_stats_record.h"
#include "relay_socket.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tovik {

namespace {

// Bits of the client's capability word 0x3FF: relay off clears this one and leaves 0x37F, a forced
// relay clears the next one and leaves 0x1FF.
constexpr std::uint32_t kRelayCapability = 0x80;
constexpr std::uint32_t kOriginalWireCapability = 0x200;
constexpr std::size_t kGamePasswordMax = 31;
constexpr std::uint32_t kLoopbackGateway = 0x7F000001u;  // 127.0.0.1
// The fake gateway answers from an address of the documentation range
// (RFC 5737), so no test result looks like a real router's.
constexpr std::uint32_t kFakeExternalAddress = 0xC0000201u;  // 192.0.2.1
constexpr std::uint32_t kAgentProfile = 0x1000;
constexpr std::int32_t kAgentRankWord = 0xB50;
constexpr std::int32_t kCompactLook = 0x9A8;
constexpr std::size_t kStatisticsBytes = 188;

// Text other than "force" and "off" falls to Auto, so an unknown word is not refused here.
OnlineLobbyHost::RelayMode relay_mode(const std::string& relay) {
    if (relay == "force") return OnlineLobbyHost::RelayMode::Force;
    if (relay == "off") return OnlineLobbyHost::RelayMode::Off;
    return OnlineLobbyHost::RelayMode::Auto;
}

// A loopback socket skips the mapping except in the test, whose gateway is itself on 127.0.0.1.
std::string port_mapping_text(bool on, bool loopback, bool test, bool upnp) {
    if (!on) return "off";
    if (loopback && !test) return "on (skipped: loopback socket)";
    return upnp ? "on (UPnP, PCP, NAT-PMP)" : "on (PCP, NAT-PMP)";
}

// The bytes are copied into whole words instead of being read in place, so the span needs no word
// alignment; the counter is narrowed to eight bits.
std::uint32_t statistic_word(std::span<const std::uint8_t, kStatisticsBytes> bytes, int counter) {
    AgentStatistics statistics;
    std::memcpy(statistics.words.data(), bytes.data(), kStatisticsBytes);
    return statistics.value(static_cast<std::uint8_t>(counter));
}

}  // namespace

bool frontend_online_configured(const PortSettings& settings) {
    // The key alone decides: an online_server line counts whatever its value is.
    for (const auto& [key, value] : settings.entries)
        if (key == "online_server" || key.starts_with("online_profile.")) return true;
    return false;
}

bool frontend_run_interactive(const FrontendOptions& options, const HostWindow* window) {
    return !options.hidden && options.script.empty() && !options.online_server && !(window && window->hidden);
}

bool frontend_online_wanted(const FrontendOptions& options, const PortSettings& settings) {
    return frontend_online_configured(settings) || options.online_server.has_value();
}

// Exclusive with the build at the start: when frontend_online_wanted is true this is false, so one
// run does not ask for the lobby in both ways.
bool frontend_online_on_choice(const FrontendOptions& options, const PortSettings& settings,
                               const HostWindow* window) {
    return !frontend_online_wanted(options, settings) && frontend_run_interactive(options, window);
}

EnvironmentLookup process_environment() {
    return [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        // getenv's null becomes nullopt. A set variable is copied into a string, since a later
        // change of the environment may overwrite its storage.
        if (!value) return std::nullopt;
        return std::string(value);
    };
}

FrontendOnline build_frontend_online(const FrontendOptions& options, const PortSettings& settings,
                                     FrontendLanSetup& lan_setup, std::ostream& out,
                                     const EnvironmentLookup& environment) {
    FrontendOnline online;
    // Remembered for the closing log line, which names where the server came from. With the option
    // given, the profiles are not even read.
    online.server_from_option = options.online_server.has_value();
    if (online.server_from_option) {
        online.server = *options.online_server;
    } else {
        const std::vector<OnlineProfile> profiles = read_online_profiles(settings);
        // The profile count goes along because the returned index is used directly and must lie
        // below it.
        online.server = profiles[selected_online_profile(settings, profiles.size())].address;
    }
    const std::string relay = options.online_relay ? *options.online_relay : settings.online_relay();
    const std::uint16_t game_port = options.online_game_port ? *options.online_game_port : settings.online_game_port();
    const bool upnp_switch = options.online_upnp ? *options.online_upnp : settings.online_upnp();

    online::LobbyClientOptions client;
    client.server = online.server;
    client.platform = 1;
    client.client_value = 1;
    client.timeout_ms = 5000;
    client.mod_report_source = [] { return mods::lan_mods_summary(); };
    client.capabilities = 0x3FF;
    if (relay == "off") client.capabilities &= ~kRelayCapability;
    // An empty lookup function counts as an unset variable, and only the exact text "0" clears the
    // bit; a forced relay clears it whatever the variable says.
    const std::optional<std::string> wire = environment ? environment("TOVIK_ONLINE_ORIGINAL_WIRE") : std::nullopt;
    if (relay == "force" || (wire && *wire == "0")) client.capabilities &= ~kOriginalWireCapability;
    client.send_hello = true;
    // client is moved away here, so its options and capability bits must be final before this
    // line.
    online.lobby = std::make_shared<OnlineLobbyHost>(std::move(client));
    OnlineLobbyHost& lobby = *online.lobby;

    lobby.platform_badges = settings.online_platform_badges();
    lobby.chat_filter = settings.online_chat_filter();

    const bool password_from_option = options.online_game_password.has_value();
    const std::string password =
        password_from_option ? *options.online_game_password : settings.online_game_password();
    // Exactly 31 characters still pass; the 32nd is refused.
    if (password.size() > kGamePasswordMax)
        throw std::runtime_error("--online-game-password: longer than 31 characters");
    // An empty password leaves the lobby's own field untouched and prints nothing.
    if (!password.empty()) {
        lobby.game_password = password;
        out << "Front end: the online games this agent creates are password-protected (port-only, "
            << (password_from_option ? "--online-game-password" : "online_game_password") << ")\n";
    }

    lan::LanSessionConfig config = lan_setup.online_lan_config();
    auto link = std::make_shared<RelayLink>();
    // The relay factory wraps the factory the LAN set-up chose, and the same link goes to the
    // lobby below, so both work on one relay. It has to happen before config is moved into the
    // session.
    if (relay != "off") config.socket_factory = relay_socket_factory(config.socket_factory, link);
    lobby.set_relay(relay_mode(relay), link);
    lobby.game_port = game_port;
    // The top byte decides, so all of 127.x.x.x counts: 0x7F000001 >> 24 is 127. Without a given
    // address the socket is not treated as loopback.
    const bool loopback = options.lan_address && (*options.lan_address >> 24) == 127;

    online::PortMapOptions mapping;
    if (options.portmap_test) {
        const std::optional<online::FakePortMapGateway::Mode> mode =
            online::parse_fake_gateway_mode(*options.portmap_test);
        if (!mode) throw std::runtime_error("--online-portmap-test: pcp, natpmp, refuse or silent");
        online.fake_gateway = std::make_unique<online::FakePortMapGateway>(*mode, kFakeExternalAddress);
        // Port 0 marks a gateway that did not start; its error text is passed on.
        if (online.fake_gateway->port() == 0)
            throw std::runtime_error("--online-portmap-test: the fake gateway: " + online.fake_gateway->error());
        // With UPnP off and the gateway named outright, the test's requests go to the fake
        // gateway's port instead of a router.
        mapping.upnp = false;
        mapping.gateway = kLoopbackGateway;
        mapping.gateway_port = online.fake_gateway->port();
        mapping.tries = 2;
        out << "Front end: port mapping test (port-only, 132on2f): a fake " << *options.portmap_test
            << " gateway at 127.0.0.1:" << online.fake_gateway->port() << " (UPnP off)\n";
    }
    // The test turns mapping on by itself, even when the UPnP switch is off.
    const bool mapping_on = upnp_switch || options.portmap_test.has_value();
    out << "Front end: online in-level connection (port-only, 132on2e / 132on2f): game port "
        << (game_port == 0 ? std::string("system-picked") : std::to_string(game_port)) << ", port mapping "
        << port_mapping_text(mapping_on, loopback, options.portmap_test.has_value(), mapping.upnp) << ", relay "
        << relay << "\n";
    // mapping is moved only now because the log line above still reads its upnp flag.
    lobby.set_port_mapping(mapping_on, loopback, std::move(mapping));

    online.online_lan = std::make_unique<lan::LanSession>(std::move(config));
    if (options.lan_address) online.online_lan->local_address = *options.lan_address;
    // The plain pointer stays good when online is returned: moving a unique_ptr hands over
    // ownership and leaves the session at its address.
    lobby.lan_session = online.online_lan.get();

    out << "Front end: online lobby (port-only, 132on2) on tovik_server " << online.server
        << (online.server_from_option ? " (--online-server)" : " (online_server)") << "\n";
    return online;
}

void bind_online_services(FrontendServices& services, const FrontendOnline& online,
                          std::shared_ptr<PortSettingsStore> store, bool interactive) {
    services.lobby = online.lobby;
    // The clock holds a plain pointer and does not keep the lobby alive; services.lobby does, and
    // must be held for as long as the clock may be called.
    services.lobby_clock_ms = [lobby = online.lobby.get()] {
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(lobby->clock().time_since_epoch()).count());
    };
    // The online game's session is pumped by the lobby's own update, which
    // the join loop runs beside the game's data update; that update is the
    // LAN pump when there is one, and nothing more without it.
    services.lan_poll = [lan_poll = std::move(services.lan_poll)] {
        // The former pump was moved in here and may be empty, while services.lan_poll itself can
        // now be called in either case.
        if (lan_poll) lan_poll();
    };
    if (interactive) bind_online_profile_services(services, std::move(store), online.lobby);
}

void fill_online_agent_record(FrontendSession& session, std::span<const std::uint8_t> level_statistics,
                              std::span<unsigned char, kOnlineAgentRecordSize> record) {
    // Has to live until the record is built, because source.statistic below captures it by
    // reference.
    std::array<std::uint8_t, kStatisticsBytes> statistics{};
    if (level_statistics.empty()) {
        statistics = session.agent_statistics();
    } else {
        // Checked before the copy, which reads exactly 188 bytes whatever the span's size.
        if (level_statistics.size() != kStatisticsBytes)
            throw std::runtime_error("Front end: the level's statistics are " + std::to_string(level_statistics.size()) +
                                     " bytes, not 188");
        std::memcpy(statistics.data(), level_statistics.data(), kStatisticsBytes);
    }

    std::vector<std::uint8_t> ratings;
    for (const gui::RatingRow& row : session.agent_rating_rows(kAgentProfile))
        ratings.push_back(static_cast<std::uint8_t>(row.state));
    // Three words an award: its id, its earned value, its preview.
    const std::vector<std::int32_t> bonus = session.profile_bonus_vector(kAgentProfile, 0);
    // Starts at the second word and steps by three: six words give the values at indices 1 and 4,
    // each cut to its low eight bits.
    std::vector<std::uint8_t> awards;
    for (std::size_t i = 1; i < bonus.size(); i += 3) awards.push_back(static_cast<std::uint8_t>(bonus[i]));

    OnlineStatsSource source;
    // A zero word means the agent has no rank, and source.rank then keeps its default.
    if (session.profile_word(kAgentProfile, kAgentRankWord) != 0)
        source.rank = static_cast<std::uint32_t>(session.agent_rank_row(kAgentProfile).number);
    source.statistic = [&statistics](int counter) {
        return statistic_word(std::span<const std::uint8_t, kStatisticsBytes>(statistics), counter);
    };
    source.rating_bytes = ratings;
    source.award_bytes = awards;
    for (std::size_t i = 0; i < source.profile_block.size(); ++i)
        source.profile_block[i] = session.profile_byte(kAgentProfile, kCompactLook + static_cast<std::int32_t>(i));

    OnlineStatsRecord built;
    // The builder starts from the caller's bytes rather than a blank record, so the record must
    // hold defined contents on entry.
    std::memcpy(built.data(), record.data(), built.size());
    build_online_stats_record(built, source);
    std::memcpy(record.data(), built.data(), built.size());
}

}  // namespace tovik
