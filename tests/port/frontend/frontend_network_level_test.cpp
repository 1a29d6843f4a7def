// The network level's retention and release: a core over a LAN session's
// game transport on a loopback network, kept or released at the level end,
// and the level end that leaves the game session.

#include "frontend_network_level.h"

#include "error_text.h"
#include "lan_loopback_network.h"
#include "lan_net_library.h"
#include "lan_net_engine_objects.h"
#include "lan_net_level_network.h"
#include "lan_net_session.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace frontend_network_level_test {

using tovik::NetworkLevel;

struct Hosted : ::testing::Test {
    std::shared_ptr<std::uint64_t> now = std::make_shared<std::uint64_t>(5000);
    std::shared_ptr<tovik::lan::LanLoopbackNetwork> network =
        std::make_shared<tovik::lan::LanLoopbackNetwork>([n = now] { return *n; }, 1);
    std::unique_ptr<tovik::lan::LanSession> lan;
    std::ostringstream out;
    NetworkLevel level{out};

    Hosted() {
        tovik::lan::LanSessionConfig config;
        config.clock = config.discovery.clock = [n = now] { return *n; };
        config.socket_factory = config.discovery.socket_factory = network->factory(0x7F000001u);
        config.discovery.beacons = false;
        lan = std::make_unique<tovik::lan::LanSession>(std::move(config));
        EXPECT_TRUE(lan->host({"HOST", 2, 4, 0}));
        level.lan = lan.get();
    }
    ~Hosted() override { level.core.reset(); }

    void make_core() {
        ASSERT_TRUE(lan->transport);
        level.core = std::make_unique<tovik::lan::LanNetCore>(*lan->transport, [n = now] { return ++*n; }, true,
                                                               tovik::lan::lan_net_library());
    }
};

// A network hand-off on a retained game takes the kept core for the new
// level (the flags cleared) and writes the level index; a retained game that
// lost its core is refused.
TEST_F(Hosted, AHandOffOfARetainedGameReusesItsCoreAndOneWithoutACoreIsRefused) {
    level.retained = true;
    EXPECT_EQ(tovik::test::error_of([&] { level.begin_level_load({"TORONTO3", 4, 2, 9}); }),
              "Network level reload lost its retained core");
    make_core();
    tovik::lan::LanNetCore* const core = level.core.get();
    level.retained = false;
    level.retain();
    core->memory.write(0x005721C8, 1, 0);
    core->session().bind_lobby_update([] {});
    out.str("");
    level.begin_level_load({"TORONTO3", 4, 5, 9});
    EXPECT_EQ(level.core.get(), core);
    EXPECT_FALSE(level.retained);
    EXPECT_FALSE(level.left_game_session);
    EXPECT_EQ(core->memory.read(0x00494198, 4), 5u);
    EXPECT_EQ(out.str(),
              "Front end: level load (state 0xe) of TORONTO3 in a network game (005721c8 = 1, host role "
              "005721c0 = 1) after 9 frames\n"
              "Front end: reusing the retained network core and connected game transport\n");
}

TEST_F(Hosted, ReleaseWithoutACoreOnlyForgetsTheRetention) {
    level.retained = true;
    level.release();
    EXPECT_FALSE(level.retained);
    EXPECT_TRUE(lan->is_hosting());  // the session stays open
    EXPECT_EQ(out.str(), "");
}

TEST_F(Hosted, RetentionIsRefusedWithoutATornDownLevelOrAfterLeavingItsSession) {
    EXPECT_EQ(tovik::test::error_of([&] { level.retain(); }), "Front end can retain only a torn-down network level");
    make_core();
    level.core->level_network().level_network_ready = true;
    EXPECT_EQ(tovik::test::error_of([&] { level.retain(); }), "Front end can retain only a torn-down network level");
    EXPECT_FALSE(level.retained);

    level.core->level_network().level_network_ready = false;
    const std::uint8_t statistics[4] = {1, 2, 3, 4};
    level.leave_game_session(statistics, true);
    EXPECT_TRUE(level.left_game_session);
    EXPECT_TRUE(level.level_statistics.empty());
    EXPECT_EQ(tovik::test::error_of([&] { level.retain(); }),
              "Front end cannot retain a network level after exiting its game session");
    EXPECT_FALSE(level.retained);
    EXPECT_TRUE(level.core);
    // A second level end of the same level does nothing.
    level.leave_game_session(statistics, false);
    EXPECT_TRUE(level.left_game_session);
    EXPECT_EQ(out.str(), "");
}

TEST_F(Hosted, TheNextLevelOfTheRoomReusesTheRetainedCoreAndTransport) {
    EXPECT_EQ(tovik::test::error_of([&] { level.resume_retained(1); }),
              "Front end has no retained network level to resume");
    make_core();
    tovik::lan::LanNetCore* const core = level.core.get();
    tovik::lan::LanGameTransport* const transport = &core->transport;
    level.retain();
    // The torn-down level left the network game off; the lobby stays bound.
    core->memory.write(0x005721C8, 1, 0);
    core->session().bind_lobby_update([] {});
    level.tick_retained();
    level.tick_retained();
    EXPECT_EQ(tovik::test::error_of([&] { level.resume_retained(0); }),
              "LAN retained level resume changed the connected room's host role");
    EXPECT_EQ(core->memory.read(0x005721C8, 1), 0u);
    out.str("");
    level.resume_retained(1);
    EXPECT_EQ(out.str(), "Front end: reusing the retained network core and connected game transport\n");
    EXPECT_EQ(level.core.get(), core);
    EXPECT_EQ(&level.core->transport, transport);
    EXPECT_EQ(transport, lan->transport.get());
    EXPECT_EQ(core->memory.read(0x005721C8, 1), 1u);
    // In the level the core no longer ticks as a retained one.
    EXPECT_EQ(tovik::test::error_of([&] { level.tick_retained(); }),
              "LAN retained frontend tick requires a quiescent MP-off core with a lobby");
}

TEST_F(Hosted, ALevelEndWithoutACoreDoesNotLeave) {
    level.leave_game_session({}, true);
    EXPECT_FALSE(level.left_game_session);
}

TEST_F(Hosted, ATornDownLevelIsRetainedAndItsReleaseClosesTheHostedSession) {
    make_core();
    level.retain();
    EXPECT_TRUE(level.retained);
    EXPECT_EQ(out.str(), "Front end: retained the connected game transport for the next network mission\n");
    out.str("");
    level.release();
    EXPECT_FALSE(level.core);
    EXPECT_FALSE(level.retained);
    EXPECT_FALSE(level.left_game_session);
    EXPECT_FALSE(lan->transport);
    EXPECT_FALSE(lan->is_hosting());
    EXPECT_EQ(out.str(), "Front end: network level released (core before session transport)\n");
}

TEST_F(Hosted, TheOnlineGamesSessionCarriesTheLevelWhenItHasATransport) {
    tovik::lan::LanSessionConfig config;
    config.clock = config.discovery.clock = [n = now] { return *n; };
    config.socket_factory = config.discovery.socket_factory = network->factory(0x7F000003u);
    config.discovery.beacons = false;
    tovik::lan::LanSession online(std::move(config));
    ASSERT_TRUE(online.host({"ONLINE", 1, 4, 0}));
    level.online_lan = &online;
    level.core = std::make_unique<tovik::lan::LanNetCore>(*online.transport, [n = now] { return ++*n; }, true,
                                                           tovik::lan::lan_net_library());
    level.release();
    EXPECT_FALSE(online.transport);
    EXPECT_TRUE(lan->is_hosting());  // the front end's own session was not the level's
}

// The level's core asks the front end for the lobby's state and hands it
// the host's level information: a LAN game answers no lobby state (the
// console's query answers 0), and the level information of either level is
// noted and the level goes on.
TEST_F(Hosted, TheLevelsCoreHasTheFrontEndsLobbyQueryAndLevelInformation) {
    level.begin_level_load({"TORONTO3", 4, 2, 9});
    tovik::lan::LanNetCore& core = *level.core;
    const std::uint32_t session[] = {0x01D31000};
    core.memory.write(0x01D3355C, 4, 77);
    EXPECT_EQ(core.call(core.memory, 0x00452FD0, session), 0u);
    EXPECT_EQ(core.memory.read(0x01D3355C, 4), 77u) << "no state written";
    ASSERT_TRUE(core.engine_objects().level_info_gui);
    out.str("");
    core.engine_objects().level_info_gui(1, 0);
    core.engine_objects().level_info_gui(0, 0x4C0318);
    EXPECT_EQ(out.str(),
              "Front end: 00440370 cNetLevelInfoMsg_NetReceive in the network level: the host runs this level "
              "(GuiWidget_SendMessage(canvas, 0x1e, 1, 0x0), which the in-game canvas ignores)\n"
              "Front end: 00440370 cNetLevelInfoMsg_NetReceive in the network level: the host runs another level "
              "(GuiWidget_SendMessage(canvas, 0x1e, 0, 0x4c0318), which the in-game canvas ignores)\n");
}

// The lobby's destroy in a level resets the core's lobby session once: its
// notice byte is cleared (the session word stays); without a core or with
// the byte clear there is no session. A LAN game has no online game to
// leave, and no reports or platform tags.
TEST_F(Hosted, TheLobbyDestroyInTheLevelResetsTheCoresLobbySessionOnce) {
    int leaves = 0;
    const auto leave = [&leaves](std::int32_t) { ++leaves; };
    struct Step {
        bool with_core;
        std::int32_t value;
        std::string line;
    };
    const std::vector<Step> steps = {
        {false, 0, "no lobby session (004294c0 is 0)"},
        {true, 0, "the lobby session is reset"},
        {true, 3, "no lobby session (004294c0 is 0)"},
    };
    for (const Step& step : steps) {
        if (step.with_core && !level.core) level.begin_level_load({"TORONTO3", 4, 2, 9});
        out.str("");
        level.lobby_destroy(step.value, leave);
        EXPECT_EQ(out.str(), "Front end: 002ca640(app, " + std::to_string(step.value) +
                                 ") cGameFrontEnd_LobbyDestroy in the network level: " + step.line + "\n");
    }
    EXPECT_EQ(level.core->memory.read(0x00572488, 1), 0u);
    EXPECT_EQ(level.core->memory.read(0x00572480, 4), 0x01D31000u);
    EXPECT_EQ(leaves, 0);
    EXPECT_TRUE(level.send_lobby_reports().empty());
    EXPECT_FALSE(level.player_platform_badge("KERR"));
}

}  // namespace frontend_network_level_test
