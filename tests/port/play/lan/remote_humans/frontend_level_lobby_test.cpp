// The front end's lobby in a network level's frames: the connection
// notices its reports answer, printed and posted to the HUD's ticker, and
// the core's lost lobby, which the front end's lobby destroy answers.

#include "frontend_level_lobby.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "hud_object.h"
#include "hud_test_services.h"
#include "lan_core_fixture.h"

namespace frontend_level_lobby_test {

using tovik::play::netbind::FrontendLevelLobby;

TEST(FrontendLevelLobby, TheLobbysConnectionNoticesArePrintedAndShownOnTheTicker) {
    tovik::test::FixtureHudServices services;
    tovik::HudObject hud = tovik::test::fixture_hud(services);
    int reports = 0;
    FrontendLevelLobby lobby;
    lobby.send_reports = [&reports] {
        ++reports;
        return std::vector<std::string>{"KERR joined the game", "VOSS left the game"};
    };
    lobby.hud = &hud;
    std::ostringstream out;
    show_frontend_connection_notices(lobby, 12, out);
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(out.str(),
              "HUD notice at frame 12 (00242b00 ticker, port-only connection path): KERR joined "
              "the game\n"
              "HUD notice at frame 12 (00242b00 ticker, port-only connection path): VOSS left the "
              "game\n");
    ASSERT_TRUE(hud.ticker_slots[0].in_use);
    ASSERT_TRUE(hud.ticker_slots[1].in_use);
    EXPECT_EQ(hud.ticker_slots[0].text, "KERR joined the game");
    EXPECT_EQ(hud.ticker_slots[1].text, "VOSS left the game");
    // Without a front end the frame has no reports to send.
    std::ostringstream quiet;
    show_frontend_connection_notices(FrontendLevelLobby{}, 13, quiet);
    EXPECT_EQ(quiet.str(), "");
}

// The lost lobby is taken once: its line, the front end's lobby destroy
// with 0 when there is a front end, and nothing the next frame.
TEST(FrontendLevelLobby, ALostLobbyIsTakenOnceAndTheFrontEndsLobbyIsDestroyed) {
    struct Case {
        bool front_end;
        std::vector<std::int32_t> destroys;
    };
    for (const Case& c : {Case{true, {0}}, Case{false, {}}}) {
        tovik::lan::test::BuiltCore built;
        built.build();
        tovik::lan::LanNetCore& core = *built.core;
        std::vector<std::int32_t> destroys;
        FrontendLevelLobby lobby;
        if (c.front_end)
            lobby.lobby_destroy = [&destroys](std::int32_t value) { destroys.push_back(value); };
        std::ostringstream out;
        take_lost_lobby(lobby, core, 4, out);
        EXPECT_EQ(out.str(), "");
        core.memory.write(0x005723B8, 1, 1);
        take_lost_lobby(lobby, core, 5, out);
        take_lost_lobby(lobby, core, 6, out);
        EXPECT_EQ(out.str(), "LAN lobby lost (005723b8) at frame 5: 002ca640(app, 0)\n");
        EXPECT_EQ(destroys, c.destroys);
        EXPECT_EQ(core.memory.read(0x005723B8, 1), 0u);
    }
}

}  // namespace frontend_level_lobby_test
