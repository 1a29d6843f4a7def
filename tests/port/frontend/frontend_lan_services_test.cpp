// The front end's LAN members over two sessions on a loopback network: one
// hosts, the other lists and joins it; a host whose admission refuses sends
// its text, which reaches the joiner with control bytes made spaces; a kept
// level makes a second join of its host send nothing.

#include "frontend_lan_services.h"

#include "lan_game_transport.h"
#include "lan_loopback_network.h"

#include <gtest/gtest.h>

#include <sstream>

namespace frontend_lan_services_test {

using tovik::gui::GuiHost;

// One front end: its session, the text it logs and the services bound to both. out stands before
// network because members are built in declaration order and network is constructed from it. The
// services are bound with addresses of these members, so a Side must stay where it is once make()
// has run.
struct Side {
    std::unique_ptr<tovik::lan::LanSession> session;
    std::ostringstream out;
    tovik::NetworkLevel network{out};
    tovik::FrontendServices services;
};

// Two sides on one loopback network and one hand-driven clock. now is declared before net, whose
// initializer copies the pointer into its clock; time moves in step() alone, so a run never
// depends on real time.
struct TwoFrontEnds : ::testing::Test {
    std::shared_ptr<std::uint64_t> now = std::make_shared<std::uint64_t>(1000);
    std::shared_ptr<tovik::lan::LanLoopbackNetwork> net =
        std::make_shared<tovik::lan::LanLoopbackNetwork>([n = now] { return *n; }, 1);
    Side host, joiner;

    // Builds a side's session at the given address and binds its services to it. An empty
    // admission sets no policy of the test's own.
    void make(Side& side, std::uint32_t address, const std::string& agent,
              std::function<std::optional<std::string>(const tovik::lan::LanAddress&, const std::string&,
                                                       std::span<const unsigned char>)>
                  admission = {}) {
        tovik::lan::LanSessionConfig config;
        config.build = 0x1234;
        // Session, discovery and network read the same counter, so their timeouts and
        // announcements advance together.
        config.clock = config.discovery.clock = [n = now] { return *n; };
        config.socket_factory = config.discovery.socket_factory = net->factory(address);
        config.admission = std::move(admission);
        side.session = std::make_unique<tovik::lan::LanSession>(std::move(config));
        // The agent callback returns bytes past a NUL: for "HOSTER" the string is 11 characters
        // long, with "junk" behind the terminator. The services get a raw session pointer, which
        // side.session keeps alive.
        tovik::bind_lan_services(side.services, {side.session.get(), nullptr, nullptr, &side.network, true,
                                                 [agent] { return agent + std::string(1, '\0') + "junk"; },
                                                 &side.out});
    }
    // Moves the clock by 50, then polls the host before the joiner. Both sides must have been
    // through make(), as both are polled.
    void step(int times = 1) {
        for (int i = 0; i < times; ++i) {
            *now += 50;
            host.services.lan_poll();
            joiner.services.lan_poll();
        }
    }
    // Steps until the joiner lists something, for at most 200 steps or 10000 clock units. An empty
    // result means that nothing was heard, so callers assert the size before they index.
    std::vector<GuiHost::LanGame> wait_for_games() {
        for (int i = 0; i < 200; ++i) {
            step();
            auto games = joiner.services.lan_games();
            if (!games.empty()) return games;
        }
        return {};
    }
    // Steps until the join leaves Waiting, for at most 400 steps. Running out returns Waiting,
    // which fails the caller's comparison instead of hanging the test.
    GuiHost::LanJoin wait_for_answer() {
        for (int i = 0; i < 400; ++i) {
            step();
            const GuiHost::LanJoin state = joiner.services.lan_join_state();
            if (state != GuiHost::LanJoin::Waiting) return state;
        }
        return GuiHost::LanJoin::Waiting;
    }
    // The body runs before any member is destroyed, so both cores are gone while both sessions and
    // the network still exist.
    ~TwoFrontEnds() override {
        host.network.core.reset();
        joiner.network.core.reset();
    }
};

TEST_F(TwoFrontEnds, OneHostsTheOtherListsAndJoins) {
    make(host, 0x7F000001u, "HOSTER");
    make(joiner, 0x7F000002u, "JOINER");
    ASSERT_TRUE(host.services.lan_host({"HOSTER", 2, 4, 1}));
    EXPECT_TRUE(host.services.lan_hosting());
    const std::string session = [&] {
        // Sixteen hex digits and the terminator: a 64-bit id padded with zeros fits exactly.
        char text[17];
        std::snprintf(text, sizeof text, "%016llx",
                      static_cast<unsigned long long>(host.session->transport->session_id()));
        return std::string(text);
    }();
    EXPECT_NE(host.out.str().find("Front end: LAN game hosted (port-only, 132ln3, loopback network): session " +
                                  session + ", game port "),
              std::string::npos)
        << host.out.str();
    EXPECT_NE(host.out.str().find(", build hash 1234\n"), std::string::npos);

    joiner.services.lan_browse(true);
    const std::vector<GuiHost::LanGame> games = wait_for_games();
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0].name, "HOSTER");
    EXPECT_EQ(games[0].mission, 2);
    EXPECT_EQ(games[0].agents, 1);
    EXPECT_EQ(games[0].capacity, 4);
    // The first byte is the 1 given last to lan_host; the middle one is the game's state, 0 while
    // it is still open.
    EXPECT_EQ(games[0].advertised, (std::array<std::uint8_t, 3>{1, 0, 0}));

    ASSERT_TRUE(joiner.services.lan_join(games[0].id));
    // The log line is there as soon as lan_join returns, before any step; the host's answer needs
    // the polling below.
    EXPECT_NE(joiner.out.str().find("Front end: LAN join (port-only, 132ln4) of session " + session +
                                    ": JOIN_REQ sent (132md5: with "),
              std::string::npos)
        << joiner.out.str();
    EXPECT_EQ(wait_for_answer(), GuiHost::LanJoin::Joined);
    EXPECT_EQ(joiner.services.lan_refusal(), std::nullopt);
    joiner.services.lan_browse(false);
    EXPECT_NE(joiner.out.str().find("Front end: LAN browse (port-only, 132ln4) started\n"), std::string::npos);
    EXPECT_NE(joiner.out.str().find("Front end: LAN browse (port-only, 132ln4) stopped\n"), std::string::npos);

    // A level kept for the next mission: joining its host again sends nothing.
    joiner.network.retained = true;
    // Emptied so that the search below can't match text from the first join.
    joiner.out.str("");
    EXPECT_TRUE(joiner.services.lan_join(games[0].id));
    EXPECT_NE(joiner.out.str().find(": retained connection reused (132md5: with "), std::string::npos)
        << joiner.out.str();
    // With a level kept, an id other than that of the joined game is turned down at once.
    EXPECT_FALSE(joiner.services.lan_join(games[0].id + 1));
    // And hosting again re-announces the mission on the running session.
    host.network.retained = true;
    host.out.str("");
    EXPECT_TRUE(host.services.lan_host({"HOSTER", 5, 4, 1}));
    // Compares the whole log, so a second "LAN game hosted" line would fail here. The session id
    // is the one from the first hosting, while the mission goes from 2 to 5.
    EXPECT_EQ(host.out.str(), "Front end: retained LAN game session " + session +
                                  " published mission 5 without rehosting\n");
    EXPECT_EQ(host.session->advertised().mission, 5);
}

TEST_F(TwoFrontEnds, APolicyRefusalReachesTheJoinerWithControlBytesAsSpaces) {
    make(host, 0x7F000001u, "HOSTER",
         [](const tovik::lan::LanAddress&, const std::string&, std::span<const unsigned char>) {
             // A returned text refuses the joiner. The literal is split because a hex escape takes
             // as many hex digits as follow: unsplit, "\x01d" would be the single byte 0x1d and
             // the "d" of "differ" would be lost.
             return std::optional<std::string>("mods\x01" "differ\n; this game allows no mods.");
         });
    make(joiner, 0x7F000002u, "JOINER");
    ASSERT_TRUE(host.services.lan_host({"HOSTER", 0, 2, 0}));
    joiner.services.lan_browse(true);
    const std::vector<GuiHost::LanGame> games = wait_for_games();
    ASSERT_EQ(games.size(), 1u);
    ASSERT_TRUE(joiner.services.lan_join(games[0].id));
    EXPECT_EQ(wait_for_answer(), GuiHost::LanJoin::Refused);
    // Each control byte becomes one space and nothing is dropped: 0x01 gives "mods differ", and
    // the newline gives "differ ; this". The popup text has a prefix that the log line below words
    // differently.
    EXPECT_EQ(joiner.services.lan_refusal(),
              std::optional<std::string>("Refused by the host: mods differ ; this game allows no mods."));
    EXPECT_NE(joiner.out.str().find("Front end: LAN join refused by the host (port-only, 132md5): mods differ ; "
                                    "this game allows no mods.\n"),
              std::string::npos);
    // Closing the join clears the refused state, back to what it was before any join.
    joiner.services.lan_close_join();
    EXPECT_EQ(joiner.services.lan_join_state(), GuiHost::LanJoin::None);
}

// A game under way (started, or counting down to its start) takes no
// joiner: its listing says so with its players, the browser's rows take no
// join, and a joiner that asks all the same reads why it was refused. (The
// listing kept one player and the open state, and the refusal's popup was
// empty.)
TEST_F(TwoFrontEnds, AGameUnderWayIsListedSoAndARefusedJoinerReadsWhy) {
    make(host, 0x7F000001u, "HOSTER");
    make(joiner, 0x7F000002u, "JOINER");
    ASSERT_TRUE(host.services.lan_host({"HOSTER", 2, 4, 0}));
    joiner.services.lan_browse(true);
    ASSERT_EQ(wait_for_games().size(), 1u);
    EXPECT_TRUE(host.session->advertise_progress(2, true));
    std::vector<GuiHost::LanGame> games;
    // wait_for_games() won't do here: the joiner still lists the game as open and it would return
    // at once. The loop waits for an announcement that carries state 2.
    for (int i = 0; i < 200; ++i) {
        step();
        games = joiner.services.lan_games();
        if (games.size() == 1 && games[0].advertised[1] == 2) break;
    }
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0].agents, 2);
    EXPECT_EQ(games[0].advertised[1], 2);
    const std::vector<tovik::LanLobbyEntry> rows = tovik::lan_lobby_entries(games, {});
    ASSERT_EQ(rows.size(), 1u);
    // Two of four places are taken, so it is the state and not the count that closes the row.
    EXPECT_FALSE(rows[0].joinable);
    // The console's join check of a game under way refuses every joiner.
    host.session->transport->set_join_gate([] { return false; });
    // lan_join doesn't look at the listed state: the request goes out and the host's gate refuses
    // it.
    ASSERT_TRUE(joiner.services.lan_join(games[0].id));
    EXPECT_EQ(wait_for_answer(), GuiHost::LanJoin::Refused);
    EXPECT_EQ(joiner.services.lan_refusal(),
              std::optional<std::string>("The game is under way: it takes no more agents."));
    // The listing of a game no longer under way opens again.
    EXPECT_TRUE(host.session->advertise_progress(2, false));
    EXPECT_EQ(host.session->advertised().state, 0);
    // The joiner hosts nothing, so it has no listing to update.
    EXPECT_FALSE(joiner.session->advertise_progress(1, false));
}

TEST_F(TwoFrontEnds, WithoutAJoinThereIsNoRefusalAndTheClockIsTheSessions) {
    make(joiner, 0x7F000002u, "JOINER");
    EXPECT_EQ(joiner.services.lan_refusal(), std::nullopt);
    EXPECT_EQ(joiner.services.lan_join_state(), GuiHost::LanJoin::None);
    // No step has run, so the clock still reads the fixture's starting value.
    EXPECT_EQ(joiner.services.lan_clock(), 1000);
    EXPECT_FALSE(joiner.services.lan_hosting());
    EXPECT_FALSE(joiner.services.lan_retained());
}

// Fields run id, name, mission, agents, capacity, advertised bytes. A nonzero third byte wins over
// the started state: OTHER has both and reads "[incompatible]". Counts out of range hide even a
// valid mission: 3 is BELARUS1, yet a capacity of 5 or no agents gives "unknown mission".
TEST(LanLobbyEntries, RowTextsAndWhichGamesMayBeJoined) {
    struct Case {
        GuiHost::LanGame game;
        std::string text;
        bool joinable;
    };
    const Case cases[] = {
        {{1, "ALPHA", 0, 1, 4, {0, 0, 0}}, "ALPHA - Toronto (1/4)", true},
        {{2, "BRAVO", 8, 2, 3, {1, 0, 0}}, "BRAVO - UKRAINE (2/3)", true},  // no display name: the code
        {{3, "NINE", 9, 1, 4, {0, 0, 0}}, "NINE - unknown mission (1/4)", false},
        {{4, "NEG", -1, 1, 4, {0, 0, 0}}, "NEG - unknown mission (1/4)", false},
        {{5, "FULL", 3, 4, 4, {0, 0, 0}}, "FULL - BELARUS1 (4/4) [full]", false},
        {{6, "GO", 3, 1, 4, {0, 2, 0}}, "GO - BELARUS1 (1/4) [full]", false},  // started
        {{7, "OTHER", 3, 1, 4, {0, 2, 1}}, "OTHER - BELARUS1 (1/4) [incompatible]", false},
        {{8, "ALONE", 3, 1, 1, {0, 0, 0}}, "ALONE - unknown mission (1/1) [full]", false},  // limit below 2
        {{9, "BIG", 3, 1, 5, {0, 0, 0}}, "BIG - unknown mission (1/5)", false},
        {{10, "EMPTY", 3, 0, 4, {0, 0, 0}}, "EMPTY - unknown mission (0/4)", false},
    };
    std::vector<GuiHost::LanGame> games;
    for (const Case& c : cases) games.push_back(c.game);
    // Knows one code, so mission 0 shows as "Toronto" while mission 8 falls back to its code,
    // UKRAINE.
    const auto lookup = [](const std::string& code) -> std::optional<std::string> {
        if (code == "TORONTO1") return "Toronto";
        return std::nullopt;
    };
    const std::vector<tovik::LanLobbyEntry> entries = tovik::lan_lobby_entries(games, lookup);
    // Must hold before the loop, which indexes cases by the entry's position; rows keep the order
    // of the games.
    ASSERT_EQ(entries.size(), std::size(cases));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(cases[i].text);
        EXPECT_EQ(entries[i], (tovik::LanLobbyEntry{cases[i].game.id, cases[i].text, cases[i].joinable}));
    }
}

// Missions 0 to 8 have a level; 9 and -1 probe just past both ends and must give nothing.
TEST(LanLobbyEntries, MissionsNameTheirLevels) {
    const std::pair<std::int32_t, std::optional<std::string>> cases[] = {
        {0, "TORONTO1"}, {1, "TORONTO2"}, {2, "TORONTO3"}, {3, "BELARUS1"}, {4, "BELARUS2"},
        {5, "YEMEN2"},   {6, "TOKYO"},    {7, "MYANMAR"},  {8, "UKRAINE"},  {9, std::nullopt},
        {-1, std::nullopt},
    };
    for (const auto& [mission, level] : cases) EXPECT_EQ(tovik::lan_mission_level(mission), level) << mission;
}

}  // namespace frontend_lan_services_test
