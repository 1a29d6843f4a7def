// The front end's online lobby set-up: when a lobby is built, its server
// from the option or the chosen profile, the relay mode and the capability
// bits for each relay text and environment value, the game password's
// limit, the port-mapping line and switch, the online game's LAN session
// and the services it fills.

#include "frontend_online_setup.h"

#include "error_text.h"
#include "frontend_session.h"
#include "rank_awards_fixture.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace frontend_online_setup_test {

using tovik::FrontendOptions;
using tovik::OnlineLobbyHost;
using tovik::PortSettings;

// Holds the inputs of one lobby set-up and the text it prints. Each case makes its own rig, so no
// option, setting or printed line carries over to the next.
struct OnlineRig {
    FrontendOptions options;
    PortSettings settings;
    std::shared_ptr<tovik::PortSettingsStore> store = std::make_shared<tovik::PortSettingsStore>("");
    std::ostringstream out;
    // nullopt stands for an unset variable, which the relay cases keep apart from one set to an
    // empty text.
    std::optional<std::string> wire;  // TOVIK_ONLINE_ORIGINAL_WIRE

    // The LAN set-up lives only for this call, while the returned lobby is used after it. The
    // environment is answered by the lambda, which knows one name and reports every other as
    // unset, so the variables of the machine running the tests cannot change a result.
    tovik::FrontendOnline build() {
        tovik::FrontendLanSetup lan_setup(options, store, {}, out);
        return tovik::build_frontend_online(options, settings, lan_setup, out, [this](const char* name) {
            return std::string(name) == "TOVIK_ONLINE_ORIGINAL_WIRE" ? wire : std::nullopt;
        });
    }
    // The line break is part of the search, so the expected text must reach the end of its line:
    // "relay auto" does not match a line that goes on after it. The start of the line is not
    // checked.
    bool printed(const std::string& line) const { return out.str().find(line + "\n") != std::string::npos; }
};

// The lobby is built at the start when configured or given; a player's run
// builds it only once online play is chosen, so offline play meets none.
TEST(FrontendOnlineSetup, TheLobbyIsBuiltWhenConfiguredGivenOrWhenAPlayerChoosesOnline) {
    struct Case {
        const char* name;
        std::vector<tovik::PortSettingEntry> entries;
        bool hidden;
        bool script;
        bool server;
        bool wanted;
        bool interactive;
        bool on_choice;
    };
    // The server option, an online_server line or a profile line makes the lobby wanted;
    // online_relay and online_profiles alone do not. A script, a hidden run or the server option
    // makes the run not interactive. In each row on_choice is true exactly when the run is
    // interactive and the lobby is not already wanted, so a lobby is never due both at the start
    // and on choice.
    const Case cases[] = {
        {"a player's run", {}, false, false, false, false, true, true},
        {"a script", {}, false, true, false, false, false, false},
        {"a hidden scripted run", {}, true, true, false, false, false, false},
        {"--online-server", {}, true, true, true, true, false, false},
        {"--online-server at a player's run", {}, false, false, true, true, false, false},
        {"an online_server line", {{"online_server", "a:1"}}, true, true, false, true, false, false},
        {"an online_server line at a player's run", {{"online_server", "a:1"}}, false, false, false, true, true,
         false},
        {"a profile line", {{"online_profile.3.name", "X"}}, true, true, false, true, false, false},
        {"other online lines", {{"online_relay", "off"}, {"online_profiles", "1"}}, true, true, false, false, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrontendOptions options;
        options.hidden = c.hidden;
        if (c.script) options.script = "local/script.txt";
        if (c.server) options.online_server = "127.0.0.1:1";
        PortSettings settings;
        settings.entries = c.entries;
        EXPECT_EQ(tovik::frontend_online_wanted(options, settings), c.wanted);
        EXPECT_EQ(tovik::frontend_run_interactive(options, nullptr), c.interactive);
        EXPECT_EQ(tovik::frontend_online_on_choice(options, settings, nullptr), c.on_choice);
    }
}

// The capability word starts from 0x3FF and loses bits by mode and environment. Relay off clears
// 0x80 (0x37F), force clears 0x200 (0x1FF), and the environment value "0" clears 0x200 in any
// mode, so off with "0" gives 0x17F.
TEST(FrontendOnlineSetup, RelayModeAndCapabilitiesForEachRelayTextAndEnvironment) {
    struct Case {
        std::optional<std::string> option;
        std::string setting;  // empty: no online_relay line
        std::optional<std::string> wire;
        OnlineLobbyHost::RelayMode mode;
        std::uint32_t capabilities;
        std::string relay_text;
    };
    // Only the exact text "0" counts in the environment: "00" and an empty value leave auto at
    // 0x3FF, and "1" does not give force its 0x200 back. The last two rows set option and setting
    // against each other, and the option wins both ways.
    const Case cases[] = {
        {std::nullopt, "", std::nullopt, OnlineLobbyHost::RelayMode::Auto, 0x3FF, "auto"},
        {std::nullopt, "off", std::nullopt, OnlineLobbyHost::RelayMode::Off, 0x37F, "off"},
        {std::nullopt, "force", std::nullopt, OnlineLobbyHost::RelayMode::Force, 0x1FF, "force"},
        {std::nullopt, "force", "1", OnlineLobbyHost::RelayMode::Force, 0x1FF, "force"},
        {std::nullopt, "auto", "0", OnlineLobbyHost::RelayMode::Auto, 0x1FF, "auto"},
        {std::nullopt, "auto", "00", OnlineLobbyHost::RelayMode::Auto, 0x3FF, "auto"},
        {std::nullopt, "auto", "", OnlineLobbyHost::RelayMode::Auto, 0x3FF, "auto"},
        {std::nullopt, "off", "0", OnlineLobbyHost::RelayMode::Off, 0x17F, "off"},
        {"off", "force", std::nullopt, OnlineLobbyHost::RelayMode::Off, 0x37F, "off"},
        {"force", "off", std::nullopt, OnlineLobbyHost::RelayMode::Force, 0x1FF, "force"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.relay_text + " " + c.setting + " " + c.wire.value_or("(unset)"));
        OnlineRig rig;
        rig.options.online_relay = c.option;
        // With mapping off, the printed line has the fixed text "port mapping off", which the
        // expectation below relies on.
        rig.options.online_upnp = false;
        if (!c.setting.empty()) rig.settings.entries.push_back({"online_relay", c.setting});
        rig.wire = c.wire;
        const tovik::FrontendOnline online = rig.build();
        ASSERT_TRUE(online.lobby);
        EXPECT_EQ(online.lobby->relay_mode(), c.mode);
        // The relay link is there in every mode, off included; the mode and the capability bits
        // tell the modes apart.
        EXPECT_TRUE(online.lobby->relay_link());
        EXPECT_EQ(online.lobby->client().options().capabilities, c.capabilities);
        EXPECT_TRUE(rig.printed("Front end: online in-level connection (port-only, 132on2e / 132on2f): game port "
                                "3658, port mapping off, relay " +
                                c.relay_text))
            << rig.out.str();
    }
}

// The server text is taken as written: "a.example" gets no port added. The source printed after it
// tells only the option from the settings, so a server from a profile, even the built-in one, is
// also marked (online_server).
TEST(FrontendOnlineSetup, TheServerComesFromTheOptionElseTheSelectedProfile) {
    struct Case {
        const char* name;
        std::optional<std::string> option;
        std::vector<tovik::PortSettingEntry> entries;
        std::string server;
        std::string source;
    };
    // Profile indices count from 0, so a selected index of 1 takes the second profile,
    // b.example:7. An index past the end, 9 with one profile, falls back to the first instead of
    // failing.
    const Case cases[] = {
        {"the option", "10.1.2.3:99", {{"online_server", "lobby.example:1"}}, "10.1.2.3:99", " (--online-server)"},
        {"online_server", std::nullopt, {{"online_server", "lobby.example:1"}}, "lobby.example:1", " (online_server)"},
        {"the selected profile",
         std::nullopt,
         {{"online_profile.0.name", "A"},
          {"online_profile.0.server", "a.example"},
          {"online_profile.1.name", "B"},
          {"online_profile.1.server", "b.example:7"},
          {"online_profile_selected", "1"}},
         "b.example:7",
         " (online_server)"},
        {"a selected index past the list",
         std::nullopt,
         {{"online_profile.0.name", "A"}, {"online_profile.0.server", "a.example"}, {"online_profile_selected", "9"}},
         "a.example",
         " (online_server)"},
        {"the built-in profile", std::nullopt, {}, "127.0.0.1:10080", " (online_server)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnlineRig rig;
        rig.options.online_server = c.option;
        rig.options.online_upnp = false;
        rig.settings.entries = c.entries;
        const tovik::FrontendOnline online = rig.build();
        EXPECT_EQ(online.lobby->client().options().server, c.server);
        EXPECT_EQ(online.lobby->client().options().timeout_ms, 5000);
        EXPECT_EQ(online.lobby->client().options().client_value, 1U);
        EXPECT_TRUE(online.lobby->client().options().mod_report_source);
        EXPECT_TRUE(rig.printed("Front end: online lobby (port-only, 132on2) on tovik_server " + c.server + c.source))
            << rig.out.str();
        // The host's in-level connection is the online game's own session.
        ASSERT_TRUE(online.online_lan);
        // The lobby must point at the very session that the returned object holds, not at an equal
        // one, so the two have to be kept together.
        EXPECT_EQ(online.lobby->lan_session, online.online_lan.get());
        // The port 3658 is kept in the lobby, while the session's own configuration holds 0. A
        // change that copies one into the other breaks this pair of checks.
        EXPECT_EQ(online.online_lan->config.game_port, 0);
        EXPECT_FALSE(online.online_lan->config.discovery.beacons);
        EXPECT_EQ(online.lobby->game_port, 3658);
    }
}

TEST(FrontendOnlineSetup, TheGamePasswordHoldsAtMost31Characters) {
    struct Case {
        std::optional<std::string> option;
        std::string setting;
        std::string error;
        std::string line;
    };
    // Exactly 31 characters must still be accepted; the cases add one more "p" to get the first
    // refused length, 32.
    const std::string longest(31, 'p');
    // An error text in a row means that the build must throw it; an empty one means that it must
    // succeed. Which message appears depends on where the password came from, since the option and
    // the setting are checked in different places.
    const Case cases[] = {
        {longest, "", "",
         "Front end: the online games this agent creates are password-protected (port-only, "
         "--online-game-password)"},
        {std::nullopt, "hush", "",
         "Front end: the online games this agent creates are password-protected (port-only, online_game_password)"},
        {longest + "p", "", "--online-game-password: longer than 31 characters", ""},
        // The setting's own reader refuses it first.
        {std::nullopt, longest + "p", "port settings: online_game_password is longer than 31 characters", ""},
        {std::string(), "hush", "", ""},  // an empty option clears the setting's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option.value_or("(none)") + " / " + c.setting);
        OnlineRig rig;
        rig.options.online_game_password = c.option;
        rig.options.online_upnp = false;
        if (!c.setting.empty()) rig.settings.entries.push_back({"online_game_password", c.setting});
        // Declared outside the lambda so that the lobby outlives the call that may throw.
        tovik::FrontendOnline online;
        EXPECT_EQ(tovik::test::error_of([&] { online = rig.build(); }), c.error);
        // After a refusal nothing was assigned to online, so there is no lobby for the checks
        // below to read.
        if (!c.error.empty()) continue;
        // value_or falls back to the setting only when the option is absent. An option that is
        // present but empty is still a value, so it wins over "hush" and leaves the game without a
        // password.
        EXPECT_EQ(online.lobby->game_password, c.option.value_or(c.setting));
        if (!c.line.empty()) {
            EXPECT_TRUE(rig.printed(c.line)) << rig.out.str();
        }
        // The password is never printed.
        if (!online.lobby->game_password.empty()) {
            // This runs only for a password with characters in it, because a search for an empty
            // text succeeds at position 0 and would fail the check.
            EXPECT_EQ(rig.out.str().find(online.lobby->game_password), std::string::npos);
        }
    }
}

// Tells apart whether mapping is switched on, whether the socket is a loopback one, and what the
// printed line says of both. On a loopback socket mapping still counts as on, although the line
// says that it is skipped.
TEST(FrontendOnlineSetup, PortMappingLineSwitchAndTheFakeGateway) {
    struct Case {
        const char* name;
        std::optional<bool> upnp;
        std::optional<std::uint32_t> lan_address;
        std::optional<std::string> test;
        bool on;
        bool loopback;
        std::string mapping;
    };
    // With no option given the mapping is on. An address whose top byte is 0x7F is loopback, so
    // 0x7F000005 is skipped and 0x0A000005 is not. A test name turns mapping on even where the
    // UPnP option is false, drops UPnP from the printed list, and is not skipped on loopback.
    const Case cases[] = {
        {"off", false, std::nullopt, std::nullopt, false, false, "off"},
        {"the setting's default", std::nullopt, std::nullopt, std::nullopt, true, false, "on (UPnP, PCP, NAT-PMP)"},
        {"a loopback socket", true, 0x7F000005u, std::nullopt, true, true, "on (skipped: loopback socket)"},
        {"another address", true, 0x0A000005u, std::nullopt, true, false, "on (UPnP, PCP, NAT-PMP)"},
        {"the test", false, std::nullopt, "pcp", true, false, "on (PCP, NAT-PMP)"},
        {"the test on loopback", false, 0x7F000001u, "natpmp", true, true, "on (PCP, NAT-PMP)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnlineRig rig;
        rig.options.online_upnp = c.upnp;
        rig.options.lan_address = c.lan_address;
        rig.options.portmap_test = c.test;
        const tovik::FrontendOnline online = rig.build();
        EXPECT_EQ(online.lobby->port_mapping_on(), c.on);
        EXPECT_EQ(online.lobby->port_mapping_loopback(), c.loopback);
        EXPECT_TRUE(rig.printed("Front end: online in-level connection (port-only, 132on2e / 132on2f): game port "
                                "3658, port mapping " +
                                c.mapping + ", relay auto"))
            << rig.out.str();
        // A given LAN address becomes the online session's local address and also turns off its
        // broadcast probes.
        if (c.lan_address) {
            EXPECT_EQ(online.online_lan->local_address, *c.lan_address);
            EXPECT_FALSE(online.online_lan->config.discovery.broadcast_probes);
        }
        // The fake gateway exists only for the test option. The mapping options below are checked
        // just in that case.
        if (!c.test) {
            EXPECT_FALSE(online.fake_gateway);
            continue;
        }
        // An assertion rather than an expectation, since the checks after it read the gateway's
        // port through this pointer.
        ASSERT_TRUE(online.fake_gateway);
        const tovik::online::PortMapOptions& mapping = online.lobby->port_mapping_options();
        EXPECT_FALSE(mapping.upnp);
        EXPECT_EQ(mapping.gateway, 0x7F000001u);
        // The port is read from the running gateway and not fixed in the test, so the mapping
        // options must take it from the gateway once that has one.
        EXPECT_EQ(mapping.gateway_port, online.fake_gateway->port());
        EXPECT_EQ(mapping.tries, 2);
        EXPECT_TRUE(rig.printed("Front end: port mapping test (port-only, 132on2f): a fake " + *c.test +
                                " gateway at 127.0.0.1:" + std::to_string(online.fake_gateway->port()) +
                                " (UPnP off)"))
            << rig.out.str();
    }

    // "upnp" is refused as a test name although UPnP is a way of mapping ports, because the fake
    // gateway takes only the four names in the message.
    OnlineRig rig;
    rig.options.portmap_test = "upnp";
    EXPECT_EQ(tovik::test::error_of([&] { rig.build(); }), "--online-portmap-test: pcp, natpmp, refuse or silent");
}

// Binds the same online objects twice, first as a run that is not a player's with a LAN poll
// already set, then as a player's run with none.
TEST(FrontendOnlineSetup, TheServicesReachTheLobbyAndTheDataUpdateIsAlwaysHosted) {
    OnlineRig rig;
    rig.options.online_upnp = false;
    const tovik::FrontendOnline online = rig.build();
    int lan_polls = 0;
    tovik::FrontendServices services;
    // Set before the binding, to show that an existing poll is kept and called once per poll.
    services.lan_poll = [&] { ++lan_polls; };
    tovik::bind_online_services(services, online, rig.store, false);
    EXPECT_EQ(services.lobby.get(), online.lobby.get());
    EXPECT_FALSE(services.online_servers);  // not a player's run
    ASSERT_TRUE(services.lobby_clock_ms);
    // The clock is replaced after the binding, so the service has to ask the lobby's clock at each
    // call; a clock copied while binding would miss the made-up 123456 ms.
    std::chrono::steady_clock::time_point now{std::chrono::milliseconds(123456)};
    online.lobby->clock = [&] { return now; };
    EXPECT_EQ(services.lobby_clock_ms(), 123456U);
    services.lan_poll();
    EXPECT_EQ(lan_polls, 1);  // the game's data update is the LAN pump

    tovik::FrontendServices player;
    tovik::bind_online_services(player, online, rig.store, true);
    ASSERT_TRUE(player.online_servers);
    // The store has no profiles, so the list holds just the built-in one.
    ASSERT_EQ(player.online_servers().size(), 1U);
    EXPECT_EQ(player.online_servers()[0].name, "LOCAL HOST");
    ASSERT_TRUE(player.lan_poll);
    // Nothing is compared after this call; the check is that the poll filled in by the binding can
    // run without a LAN session.
    player.lan_poll();  // no LAN session: the lobby's update pumps the online game
}

// The agent summary the lobby uploads, from a session with two rank rows
// (rookie, ace) and no ratings or awards.
struct SummarySession {
    // The order of the members matters: the session is declared last and so destroyed first, while
    // the folder and the awards that it was given by path and by pointer still exist.
    tovik::test::TempDir folder;
    tovik::ProfileAwards boot = tovik::frontend_fixture::gun_and_knife_awards();
    std::unique_ptr<tovik::FrontendSession> session;

    SummarySession() {
        tovik::FrontendServices s;
        s.boot = &boot;
        s.card_folder = folder.path();
        session = std::make_unique<tovik::FrontendSession>(std::move(s));
    }
    // Counters are 32-bit words from offset 0x08 of the profile at 0x1000, so counter 9 lies at
    // 0x08 + 36 = 0x2C.
    void statistic(int counter, std::int32_t value) { session->profile_word_store(0x1000, 0x08 + 4 * counter, value); }
};

// Copies the four bytes out instead of casting the pointer, so the offset needs no alignment. The
// caller keeps at + 4 within the record.
std::uint32_t le32(const tovik::AccountStatsRecord& record, std::size_t at) {
    std::uint32_t value = 0;
    std::memcpy(&value, record.data() + at, 4);
    return value;
}

// First fills a record from the session's profile, then refills the same record from a lent level
// block, which shows what a second fill replaces and what it leaves alone.
TEST(FrontendOnlineAgentRecord, TheSummaryCarriesTheAgentsOrTheLentLevelsStatistics) {
    SummarySession s;
    s.statistic(9, 200);   // shots
    s.statistic(10, 50);   // hits: 25 percent
    s.statistic(11, 0);
    s.statistic(12, 3);    // over nothing: 0xFF
    s.statistic(0, 7);
    // The values run from 1 to 192, each different and none 0, so a shifted or uncopied byte shows
    // up when the record is read back from offset 40.
    for (int i = 0; i < 192; ++i) s.session->profile_byte_store(0x1000, 0x9A8 + i, i + 1);

    tovik::AccountStatsRecord record{};
    record[14] = 0xAA;  // a record not yet of version 11 is cleared first
    tovik::fill_online_agent_record(*s.session, {}, record);
    EXPECT_EQ(record[0], 11);
    EXPECT_EQ(record[1], 0);  // a rank word of 0 asks for no rank row
    // Percentages are one byte each: 3 over 0 cannot be divided and gives 0xFF, while 50 of 200
    // gives 25 in the next byte.
    EXPECT_EQ(record[2], 0xFF);
    EXPECT_EQ(record[3], 25);
    EXPECT_EQ(record[14], 0);
    // The record has its own order of counters: offset 16 holds counter 9, offset 20 counter 10
    // and offset 28 counter 0.
    EXPECT_EQ(le32(record, 16), 200U);
    EXPECT_EQ(le32(record, 20), 50U);
    EXPECT_EQ(le32(record, 28), 7U);
    EXPECT_EQ(le32(record, 36), 0U);  // no earned ratings or awards
    for (int i = 0; i < 192; ++i) ASSERT_EQ(record[40 + i], i + 1) << i;

    // The level's own statistics, lent at its end, take precedence; a record
    // of version 11 keeps the bytes the summary does not write.
    std::array<std::uint8_t, 188> level{};
    // The block is 47 words of 4 bytes, so counter 9 starts at byte 36. Setting its lowest byte
    // alone makes the little-endian value 10.
    level[4 * 9] = 10;
    level[4 * 10] = 10;
    record[14] = 0x5A;
    // The copied bytes end at 40 + 192 = 232, so offset 240 lies past them and must survive the
    // second fill.
    record[240] = 0x77;
    tovik::fill_online_agent_record(*s.session, level, record);
    EXPECT_EQ(record[3], 100);
    EXPECT_EQ(le32(record, 16), 10U);
    // Counter 0 was 7 in the profile and is 0 in the block. The lent block replaces the statistics
    // as a whole; zeros in it are not filled in from the profile.
    EXPECT_EQ(le32(record, 28), 0U);
    EXPECT_EQ(record[14], 0x5A);
    EXPECT_EQ(record[240], 0x77);

    // An empty block means that none was lent and the profile is used, but a block of any other
    // wrong size is an error, not a partial read.
    const std::array<std::uint8_t, 40> short_block{};
    EXPECT_EQ(tovik::test::error_of([&] { tovik::fill_online_agent_record(*s.session, short_block, record); }),
              "Front end: the level's statistics are 40 bytes, not 188");
}

TEST(FrontendOnlineAgentRecord, ARankWordGivesTheRankRowsNumber) {
    SummarySession s;
    // 36 past 0x1000000 names the second of the two rows, which the record stores as 1, so rows
    // are numbered from 0.
    s.session->profile_word_store(0x1000, 0xB50, 0x1000000 + 36);  // the ace row
    tovik::AccountStatsRecord record{};
    tovik::fill_online_agent_record(*s.session, {}, record);
    EXPECT_EQ(record[1], 1);
    // A word that names no rank row is the session's refusal, passed on.
    s.session->profile_word_store(0x1000, 0xB50, 5);
    // Searches for a part of the message only, because the session puts more text around it.
    EXPECT_NE(tovik::test::error_of([&] { tovik::fill_online_agent_record(*s.session, {}, record); })
                  .find("a +b50 that is no rank row"),
              std::string::npos);
}

}  // namespace frontend_online_setup_test
