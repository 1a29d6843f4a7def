// The front end's LAN configurations: one mod gate for every session with its
// policy line, the admission and mod report it installs, the loopback,
// address, clock-offset and impairment options, the online game's variant,
// the loopback peer and the impairment totals.

#include "frontend_lan_config.h"

#include "disc_identity.h"
#include "error_text.h"
#include "frontend_present.h"
#include "lan_mods_summary.h"

#include <gtest/gtest.h>

#include <sstream>

namespace frontend_lan_config_test {

using tovik::FrontendLanSetup;
using tovik::FrontendOptions;

// Stands in for the front end around one FrontendLanSetup: the tests fill options and store, call
// setup(), then read what it printed in out and what it queued in notices. The callbacks it hands
// over hold a pointer to the rig, so a rig must stay in place and outlive the setup made from it,
// which is why the tests declare the rig first.
struct Rig {
    FrontendOptions options;
    std::shared_ptr<tovik::PortSettingsStore> store = std::make_shared<tovik::PortSettingsStore>("");
    std::deque<tovik::ConnectionNotice> notices;
    std::ostringstream out;
    // The made-up frame number that refusal notices are stamped from. A notice queued at frame 100
    // carries last_frame 580, so tests move this by hand to tell notices apart.
    std::int64_t frame = 100;
    // The made-up steady clock, read again at each call of the setup's clock callback. A test that
    // raises it later sees the LAN clocks move by the same amount.
    std::uint64_t steady = 10000;

    // Builds a fresh setup per call, so options and saved settings have to be in place before it.
    // Notices get the value of frame at the moment a line arrives, not the value at construction.
    std::unique_ptr<FrontendLanSetup> setup() {
        return std::make_unique<FrontendLanSetup>(
            options, store,
            [this](const std::string& line) { tovik::queue_connection_notice(notices, line, frame); }, out,
            [this] { return steady; });
    }
};

// Splits on newlines and drops them, so a printed line compares equal without its "\n". Blank
// lines stay as empty strings, and empty text gives no lines at all, which lets the tests count
// exact output.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Walks the sources of the policy in order of precedence. Asking the same setup for two
// configurations has to give both an admission while the policy line is printed once.
TEST(FrontendLanModConfig, OneGateForEveryConfigurationWithItsPolicyLine) {
    struct Case {
        // Without a value the command line said nothing and the stored setting, or else the
        // default, decides.
        std::optional<std::string> option;
        std::string setting;  // empty: no lan_mod_policy line
        tovik::lan::LanModPolicy policy;
        std::string line;
    };
    // The first row shows that the option's case does not matter: "Cosmetic" is taken and printed
    // as "cosmetic". The second has both sources, and the option "any" beats the stored "none".
    // The third falls back to the setting. The last has neither and gets gameplay, still reported
    // under the setting's name.
    const Case cases[] = {
        {"Cosmetic", "", tovik::lan::LanModPolicy::cosmetic,
         "Front end: LAN mod policy (port-only, 132md5) cosmetic (--lan-mod-policy)"},
        {"any", "none", tovik::lan::LanModPolicy::any, "Front end: LAN mod policy (port-only, 132md5) any (--lan-mod-policy)"},
        {std::nullopt, "equal", tovik::lan::LanModPolicy::equal,
         "Front end: LAN mod policy (port-only, 132md5) equal (lan_mod_policy)"},
        {std::nullopt, "", tovik::lan::LanModPolicy::gameplay,
         "Front end: LAN mod policy (port-only, 132md5) gameplay (lan_mod_policy)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Rig rig;
        rig.options.lan_mod_policy = c.option;
        if (!c.setting.empty()) {
            tovik::PortSettings settings;
            settings.entries.emplace_back("lan_mod_policy", c.setting);
            // The setting has to be in the store before setup() and lan_mod_config look for it.
            rig.store->save(settings);
        }
        auto setup = rig.setup();
        tovik::lan::LanSessionConfig lan, online;
        setup->lan_mod_config(lan);
        setup->lan_mod_config(online);
        ASSERT_TRUE(setup->mod_gate());
        EXPECT_EQ(setup->mod_gate()->policy(), c.policy);
        // Compares the whole output, so a second policy line from the second lan_mod_config call
        // would fail here.
        EXPECT_EQ(lines_of(rig.out.str()), std::vector<std::string>{c.line});
        // An assert rather than an expect, because the next line calls mod_report and an empty
        // callback would throw.
        ASSERT_TRUE(lan.mod_report && lan.admission && online.admission);
        // What a session sends when it joins is the encoded summary of this process's own mods,
        // the same encoding that the admission tests below feed to the gate.
        EXPECT_EQ(lan.mod_report(), tovik::lan::lan_mod_join_data(tovik::mods::lan_mods_summary()));
    }
}

TEST(FrontendLanModConfig, AnUnknownPolicyIsRefusedWithItsText) {
    Rig rig;
    rig.options.lan_mod_policy = "strict";
    tovik::lan::LanSessionConfig config;
    // error_of hands back the text of the thrown error. The temporary setup lives until the end of
    // the lambda's statement, so the call on it is valid.
    EXPECT_EQ(tovik::test::error_of([&] { rig.setup()->lan_mod_config(config); }),
              "LAN mod policy: gameplay, any, cosmetic, none or equal, not strict");
    // The refusal leaves the configuration without an admission, so a bad policy name does not end
    // in a half-configured session.
    EXPECT_FALSE(config.admission);
}

// Follows one refusal from the admission callback to both of its outputs, the log line and the
// screen notice, and then overfills the notice queue.
TEST(FrontendLanModConfig, TheGateRefusesThroughTheAdmissionAndItsLinesBecomeNotices) {
    Rig rig;
    rig.options.lan_mod_policy = "none";
    auto setup = rig.setup();
    tovik::lan::LanSessionConfig config;
    setup->lan_mod_config(config);
    // Drops the policy line printed by lan_mod_config, so the count of one line below is the
    // joiner's line alone.
    rig.out.str("");

    tovik::online::ModReport gameplay;
    gameplay.kind = 2;
    gameplay.enabled_mods = 1;
    gameplay.gameplay_entries = 1;
    gameplay.fingerprint = std::string(64, 'a');
    gameplay.gameplay_fingerprint = std::string(64, 'b');
    gameplay.summary = "Rockets 2";
    const std::vector<unsigned char> data = tovik::lan::lan_mod_join_data(gameplay);
    // The address is held with its first part in the highest byte: 0x0A000002 prints as 10.0.0.2.
    const tovik::lan::LanAddress joiner{0x0A000002u, 47525};
    // The admission answers with the refusal text, or with no value when the joiner may come in.
    // The truth of the result therefore means refused.
    const std::optional<std::string> refusal = config.admission(joiner, "AGENT1", data);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal, tovik::lan::lan_mod_refusal_text(tovik::lan::LanModPolicy::none, gameplay,
                                                        tovik::mods::lan_mods_summary()));
    const std::vector<std::string> printed = lines_of(rig.out.str());
    ASSERT_EQ(printed.size(), 1u);
    // rfind with start position 0 can only match at the very beginning, so this is a starts-with
    // test.
    EXPECT_EQ(printed[0].rfind("Front end: LAN joiner AGENT1 (10.0.0.2:47525): ", 0), 0u) << printed[0];
    // The closing tag with its leading space is 20 characters long, hence the 20.
    EXPECT_EQ(printed[0].substr(printed[0].size() - 20), " (port-only, 132md5)");
    ASSERT_EQ(rig.notices.size(), 1u);
    // The notice is the log line without the "Front end: " prefix and the closing tag, so the
    // screen and the log tell the same story.
    EXPECT_EQ("Front end: " + rig.notices[0].text + " (port-only, 132md5)", printed[0]);
    // A notice stays for 480 frames after the frame it was queued in: 100 + 480 = 580.
    EXPECT_EQ(rig.notices[0].last_frame, 580);

    // Three more joiners: the oldest notice goes, three stay.
    for (int i = 2; i <= 4; ++i) {
        // The three joiners arrive at frames 102, 103 and 104. With AGENT1 that makes four notices
        // for a queue that keeps three, so AGENT2 becomes the front, and the last one runs to 104
        // + 480 = 584.
        rig.frame = 100 + i;
        config.admission(joiner, "AGENT" + std::to_string(i), data);
    }
    ASSERT_EQ(rig.notices.size(), 3u);
    EXPECT_NE(rig.notices.front().text.find("AGENT2"), std::string::npos);
    EXPECT_EQ(rig.notices.back().last_frame, 584);
}

// A joiner the gate lets in is the log's business: the host's screen keeps
// what the connection itself says of the join and the gate's refusals, never
// a line of addresses, fingerprints and policy names for a player who came in.
TEST(FrontendLanModConfig, AnAdmissionIsLoggedButNeverShown) {
    Rig rig;
    auto setup = rig.setup();
    tovik::lan::LanSessionConfig config;
    setup->lan_mod_config(config);
    rig.out.str("");
    const tovik::lan::LanAddress joiner{0x0A000002u, 47525};
    // The joiner reports exactly the host's own mods, which the default gameplay policy lets in.
    const std::vector<unsigned char> same = tovik::lan::lan_mod_join_data(tovik::mods::lan_mods_summary());

    // No value means admitted. The test then checks that the log has the line while the notice
    // queue stays empty.
    EXPECT_FALSE(config.admission(joiner, "BRAVO", same));
    std::vector<std::string> printed = lines_of(rig.out.str());
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].rfind("Front end: LAN joiner BRAVO (10.0.0.2:47525): ", 0), 0u) << printed[0];
    EXPECT_NE(printed[0].find(", accepted (policy gameplay) (port-only, 132md5)"), std::string::npos) << printed[0];
    EXPECT_TRUE(rig.notices.empty());

    // The connection's own word of the join still shows, and a second
    // admission beside it adds nothing.
    std::ostringstream shown;
    // The connection's message goes into the same notice queue but is printed to a stream of its
    // own, so it does not count among the gate's lines in rig.out at the end.
    tovik::show_connection_notices(rig.notices, {"Connection: direct to the host"}, rig.frame, shown);
    rig.frame = 101;
    EXPECT_FALSE(config.admission(joiner, "CHARLIE", same));
    ASSERT_EQ(rig.notices.size(), 1u);
    EXPECT_EQ(rig.notices[0].text, "Connection: direct to the host");

    // A refusal still reaches the screen: nothing else tells the host why
    // that player never arrived.
    tovik::online::ModReport gameplay;
    gameplay.kind = 2;
    gameplay.enabled_mods = 1;
    gameplay.gameplay_entries = 1;
    gameplay.fingerprint = std::string(64, 'a');
    gameplay.gameplay_fingerprint = std::string(64, 'b');
    EXPECT_TRUE(config.admission(joiner, "DELTA", tovik::lan::lan_mod_join_data(gameplay)));
    // The queue now holds the connection's line and DELTA's refusal; neither BRAVO nor CHARLIE
    // left anything in it.
    ASSERT_EQ(rig.notices.size(), 2u);
    EXPECT_EQ(rig.notices[1].text.rfind("LAN joiner DELTA (10.0.0.2:47525): ", 0), 0u) << rig.notices[1].text;
    EXPECT_NE(rig.notices[1].text.find(", refused (policy gameplay): "), std::string::npos);
    for (const tovik::ConnectionNotice& notice : rig.notices)
        EXPECT_EQ(notice.text.find("accepted"), std::string::npos) << notice.text;
    // One log line per joiner, BRAVO, CHARLIE and DELTA, whether let in or refused.
    EXPECT_EQ(lines_of(rig.out.str()).size(), 3u);
}

TEST(FrontendLanConfig, BuildAndDefaultsWithoutTestOptions) {
    Rig rig;
    auto setup = rig.setup();
    const tovik::lan::LanSessionConfig config = setup->lan_config();
    const tovik::DiscIdentity disc = tovik::supported_disc_identity();
    // The build is derived from the supported disc's two digests and two numbers. The next check
    // shows that changing only the last number from 3 to 2 gives another build, so this value has
    // to follow any change to the numbers used by the setup.
    EXPECT_EQ(config.build, tovik::lan::build_fingerprint(disc.image_digest, disc.executable_digest, 1, 3));
    EXPECT_NE(config.build, tovik::lan::build_fingerprint(disc.image_digest, disc.executable_digest, 1, 2));
    // The ports are written out as literals here, so changing a default port constant fails this
    // test; a later test compares against the constants instead.
    EXPECT_EQ(config.game_port, 47525);
    EXPECT_EQ(config.discovery.discovery_port, 47524);
    EXPECT_TRUE(config.discovery.beacons);
    EXPECT_TRUE(config.discovery.broadcast_probes);
    EXPECT_TRUE(config.discovery.listen_on_discovery_port);
    EXPECT_TRUE(config.discovery.probe_targets.empty());
    EXPECT_FALSE(setup->loopback());
    EXPECT_FALSE(setup->impairment_stats());
}

TEST(FrontendLanConfig, LoopbackWinsOverAnAddressAndCarriesThePeer) {
    Rig rig;
    rig.options.lan_loopback = true;
    rig.options.lan_address = 0xC0A80105u;
    auto setup = rig.setup();
    const tovik::lan::LanSessionConfig config = setup->lan_config();
    // An assert, since the peer and the session below both need the loopback network.
    ASSERT_TRUE(setup->loopback());
    EXPECT_FALSE(config.discovery.beacons);
    EXPECT_TRUE(config.discovery.probe_targets.empty());
    EXPECT_EQ(rig.out.str().find("LAN sockets bound"), std::string::npos);
    // The peer hosts on 127.0.0.2 of the same network.
    const auto peer = setup->loopback_peer(config, 3);
    EXPECT_TRUE(peer->is_hosting());
    EXPECT_NE(rig.out.str().find(
                  "Front end: LAN loopback peer (port-only test, 132ln4) hosts mission 3 as LOOPBACK PEER\n"),
              std::string::npos);
    const auto own = setup->lan_session(config);
    EXPECT_NE(rig.out.str().find(
                  "Front end: LAN session (port-only, 132ln3) on the loopback network (--lan-loopback, no beacons)\n"),
              std::string::npos);
}

TEST(FrontendLanConfig, AnAddressAsksItsDiscoveryPortWithoutBroadcasts) {
    Rig rig;
    rig.options.lan_address = 0xC0A80105u;
    auto setup = rig.setup();
    const tovik::lan::LanSessionConfig config = setup->lan_config();
    EXPECT_FALSE(config.discovery.broadcast_probes);
    EXPECT_FALSE(config.discovery.listen_on_discovery_port);
    EXPECT_EQ(config.discovery.probe_targets, (std::vector<tovik::lan::LanAddress>{{0xC0A80105u, 47524}}));
    EXPECT_TRUE(config.discovery.beacons);
    EXPECT_NE(rig.out.str().find("Front end: LAN sockets bound to 192.168.1.5:0 (port-only, 132ln5f, --lan-address): "
                                 "no broadcasts, the browser asks port 47524 there\n"),
              std::string::npos)
        << rig.out.str();
    // A configuration from an address alone has no loopback network to put the peer on, so the
    // request is refused with an error that names the missing option.
    EXPECT_EQ(tovik::test::error_of([&] { setup->loopback_peer(config, 0); }),
              "--lan-loopback-peer needs --lan-loopback");
}

// A test run's own ports and session id: the game and the announcer bind
// them, the browser asks that discovery port at the run's address, a hosted
// game takes the session id and the list keeps to it.
TEST(FrontendLanConfig, ARunsOwnPortsAndSessionIdReachTheGameTheAnnouncerAndTheList) {
    Rig rig;
    rig.options.lan_address = 0x7F010201u;
    rig.options.lan_game_port = 48001;
    rig.options.lan_discovery_port = 48002;
    rig.options.lan_session = 0x5E55ABCD0001ull;
    auto setup = rig.setup();
    const tovik::lan::LanSessionConfig config = setup->lan_config();
    EXPECT_EQ(config.game_port, 48001);
    EXPECT_EQ(config.discovery.discovery_port, 48002);
    EXPECT_EQ(config.discovery.probe_targets, (std::vector<tovik::lan::LanAddress>{{0x7F010201u, 48002}}));
    // The id arrives as a callback that the configuration's user calls for a session id, while the
    // list's filter on the next line holds the same id as a plain value.
    EXPECT_EQ(config.session_id_source(), 0x5E55ABCD0001ull);
    EXPECT_EQ(config.discovery.only_session, 0x5E55ABCD0001ull);
    EXPECT_NE(rig.out.str().find("Front end: LAN ports (port-only test, --lan-game-port / --lan-discovery-port): "
                                 "game 48001, discovery 48002\n"),
              std::string::npos)
        << rig.out.str();
    // Without them the defaults stand and every session is listed.
    Rig plain;
    auto defaults = plain.setup();
    const tovik::lan::LanSessionConfig usual = defaults->lan_config();
    EXPECT_EQ(usual.game_port, tovik::lan::kLanGamePort);
    EXPECT_EQ(usual.discovery.discovery_port, tovik::lan::kLanDiscoveryPort);
    EXPECT_EQ(usual.discovery.only_session, 0u);
}

// The offset is added to the steady clock, and the result has to be above zero at the time the
// configuration is made.
TEST(FrontendLanConfig, ClockOffsetCases) {
    struct Case {
        bool loopback;
        std::int64_t offset;
        std::uint64_t steady;
        std::string error;
        std::uint64_t reading;
    };
    // 1000 + 250 reads 1250 and 5001 - 5000 reads 1, the lowest reading accepted here. 5000 - 5000
    // gives 0 and is refused just like 10 - 5000, which an unsigned clock could not hold. The last
    // row would read 1250 as well but is refused because of the loopback network.
    const Case cases[] = {
        {false, 250, 1000, "", 1250},
        {false, -5000, 5001, "", 1},
        {false, -5000, 5000, "--lan-clock-offset moves the clock below zero", 0},
        {false, -5000, 10, "--lan-clock-offset moves the clock below zero", 0},
        {true, 250, 1000, "--lan-clock-offset needs real UDP (--lan-address)", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + " at " + std::to_string(c.steady));
        Rig rig;
        rig.options.lan_loopback = c.loopback;
        rig.options.lan_clock_offset_ms = c.offset;
        rig.steady = c.steady;
        auto setup = rig.setup();
        tovik::lan::LanSessionConfig config;
        // error_of gives an empty string when nothing was thrown, so one comparison serves the
        // passing and the refused rows.
        EXPECT_EQ(tovik::test::error_of([&] { config = setup->lan_config(); }), c.error);
        // After a refusal config was never assigned, so there is no shifted clock to read.
        if (!c.error.empty()) continue;
        EXPECT_EQ(config.clock(), c.reading);
        // Discovery has a clock of its own in the configuration, and both have to carry the same
        // offset.
        EXPECT_EQ(config.discovery.clock(), c.reading);
        // Moving the steady clock after the configuration was made shows that the callback adds
        // the offset at each reading. The printed line below still holds the reading from before
        // this step.
        rig.steady += 40;
        EXPECT_EQ(config.clock(), c.reading + 40);
        EXPECT_NE(rig.out.str().find("Front end: LAN local clock offset " + std::to_string(c.offset) +
                                     " ms (port-only test, --lan-clock-offset): local clock " +
                                     std::to_string(c.reading) + " ms\n"),
                  std::string::npos)
            << rig.out.str();
    }
}

TEST(FrontendLanConfig, ImpairmentWrapsTheGameSocketAndTheTotalsArePrintedAtTheEnd) {
    Rig rig;
    rig.options.lan_loopback = true;
    rig.options.lan_impair = "loss=0.9,seed=7";
    {
        // The inner block matters: the totals are printed when the setup is destroyed, so they can
        // only be looked for after it. The configurations and the socket are declared later and
        // therefore go first.
        auto setup = rig.setup();
        const tovik::lan::LanSessionConfig config = setup->lan_config();
        ASSERT_TRUE(setup->impairment_stats());
        // Describes the expected line through the same helper, with the fields the option string
        // does not name left at their defaults.
        const tovik::lan::LanImpairment impairment{.loss = 0.9, .seed = 7};
        EXPECT_NE(rig.out.str().find("Front end: LAN game socket impaired (PORT-ONLY test network, 133lt3, "
                                     "--lan-impair): " +
                                     tovik::lan::describe_lan_impairment(impairment) + "\n"),
                  std::string::npos);
        // The online game's socket shares the counters.
        const tovik::lan::LanSessionConfig online = setup->online_lan_config();
        // Making the socket alone sends nothing, so the counters stay at 0 and the totals after
        // the block are all zeros.
        auto socket = online.socket_factory();
        ASSERT_TRUE(socket);
        EXPECT_EQ(setup->impairment_stats()->sent, 0u);
    }
    EXPECT_NE(rig.out.str().find("Front end: LAN impairment totals (PORT-ONLY, 133lt3): sent 0, dropped 0, "
                                 "duplicated 0, delayed 0, forwarded 0\n"),
              std::string::npos)
        << rig.out.str();

    Rig plain;
    { auto setup = plain.setup(); setup->lan_config(); }
    EXPECT_EQ(plain.out.str().find("impairment totals"), std::string::npos);

    Rig bad;
    // Keys are matched with their case, unlike the mod policy names: "Loss" is unknown although
    // "loss" is valid, and the error lists the accepted keys.
    bad.options.lan_impair = "Loss=0.1";
    EXPECT_EQ(tovik::test::error_of([&] { bad.setup()->lan_config(); }),
              "unknown key 'Loss' (loss, dup, reorder, reorder_ms, seed)");
}

// The online variant keeps the build and the mod gate of the LAN configuration but turns off what
// finds games on the local network. Port 0 leaves the choice of port open.
TEST(FrontendLanConfig, TheOnlineGameLetsTheLobbyChooseItsPorts) {
    Rig rig;
    rig.options.lan_address = 0x0A000001u;
    auto setup = rig.setup();
    const tovik::lan::LanSessionConfig lan = setup->lan_config();
    const tovik::lan::LanSessionConfig online = setup->online_lan_config();
    EXPECT_EQ(online.build, lan.build);
    EXPECT_EQ(online.game_port, 0);
    EXPECT_EQ(online.discovery.discovery_port, 0);
    EXPECT_FALSE(online.discovery.beacons);
    EXPECT_FALSE(online.discovery.broadcast_probes);
    EXPECT_FALSE(online.discovery.listen_on_discovery_port);
    // The address option still binds the online socket, as the line checked below shows, but it
    // adds no discovery target here, unlike in lan_config.
    EXPECT_TRUE(online.discovery.probe_targets.empty());
    // The test never calls lan_mod_config itself, so the admission was installed by
    // online_lan_config.
    EXPECT_TRUE(online.admission);
    EXPECT_NE(rig.out.str().find("Front end: the online game's LAN socket bound to 10.0.0.1:0 (port-only, --lan-address)\n"),
              std::string::npos)
        << rig.out.str();
    // One gate, one policy line, for both configurations.
    EXPECT_EQ(rig.out.str().find("LAN mod policy"), rig.out.str().rfind("LAN mod policy"));
}

TEST(FrontendLanConfig, LanPlayComesFromTheOptionOrTheSetting) {
    Rig off;
    EXPECT_FALSE(off.setup()->lan_play_on());
    // Comparing the whole output shows that neither building the setup nor asking about LAN Play
    // prints anything while it is off.
    EXPECT_EQ(off.out.str(), "");

    Rig option;
    option.options.lan_play = true;
    EXPECT_TRUE(option.setup()->lan_play_on());
    // The same line serves both sources and differs only in its ending, which names the option
    // here and the stored setting below.
    EXPECT_EQ(option.out.str(), "Front end: LAN Play (port-only, 132ln1) shown on the online / offline select (--lan-play)\n");

    Rig setting;
    tovik::PortSettings settings;
    settings.entries.emplace_back("lan_play", "1");
    // Saved before setup() so that the setting is there when lan_play_on asks for it.
    setting.store->save(settings);
    EXPECT_TRUE(setting.setup()->lan_play_on());
    EXPECT_EQ(setting.out.str(), "Front end: LAN Play (port-only, 132ln1) shown on the online / offline select (lan_play=1)\n");
}

}  // namespace frontend_lan_config_test
