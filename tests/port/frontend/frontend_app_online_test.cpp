// The front end as the program starts it, with --online-server naming the
// Python lobby server on 127.0.0.1: the application builds its lobby host,
// the session's online slots reach it (start, sign-in, the game room), an
// agent edit uploads the summary the application fills from the session's
// agent, and the frame prints the lobby's lines.

#include "frontend_app.h"

#include <gtest/gtest.h>

#include <sstream>

#include "error_text.h"
#include "frontend_app_disc.h"
#include "frontend_session.h"
#include "lobby_host_fixture.h"

namespace frontend_app_online_test {

using tovik::frontend_fixture::AppDisc;

class LobbyHostServerFrontendApp : public lobby_host_fixture::LobbyHostServer {};

std::vector<std::string> lines_with(const std::string& text, const std::string& part) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(part) != std::string::npos) found.push_back(line);
    return found;
}

TEST_F(LobbyHostServerFrontendApp, TheProgramsFrontEndSignsInThroughItsOwnLobby) {
    AppDisc disc;
    TOVIK_NEED_APP_DISC(disc, false);
    // The lobby waits read the application's lobby.
    tovik::FrontendOptions options = disc.hidden("1 -\nwaitplayers 0\nwaitmessages 0\nwaitgames 0\n1 -\n");
    options.online_server = server_;
    options.online_upnp = false;
    options.online_relay = "off";
    std::unique_ptr<tovik::FrontendApp> app;
    ::testing::internal::CaptureStdout();
    const std::string failure =
        tovik::test::error_of([&] { app = std::make_unique<tovik::FrontendApp>(disc.opened->image, options); });
    const std::string built = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(failure, "");
    EXPECT_EQ(lines_with(built, "online"),
              (std::vector<std::string>{
                  "Front end: online in-level connection (port-only, 132on2e / 132on2f): game port 3658, port "
                  "mapping off, relay off",
                  "Front end: online lobby (port-only, 132on2) on tovik_server " + server_ + " (--online-server)"}));
    EXPECT_TRUE(app->network_session_open());
    EXPECT_TRUE(app->opened_network_session());  // the online lobby host

    tovik::gui::GuiHost& gui = app->session();
    // The title has chosen nothing yet: the lobby is the online choice's.
    EXPECT_FALSE(gui.lobby_present());
    app->session().runtime().online_mode = true;
    ASSERT_TRUE(gui.lobby_present());
    EXPECT_FALSE(gui.online_active());
    ASSERT_TRUE(gui.online_start());
    EXPECT_TRUE(gui.online_active());
    ASSERT_EQ(gui.account_login("agent", "secret"), 1) << gui.lobby_error_code();
    EXPECT_NE(gui.session_account_id(), 0);
    EXPECT_EQ(gui.lobby_game_room(), 1);
    // A script run offers no server profiles: they are a player's.
    EXPECT_FALSE(gui.has_server_profiles());
    gui.lobby_agent_updated();
    // A wait of the signed-in front end (the console's wait thread) keeps
    // the connected lobby served.
    gui.wait_begin();
    gui.wait_end();
    // Outside an online game the lobby has no reports to send and shows no
    // platform tags.
    EXPECT_TRUE(app->send_lobby_reports().empty());
    EXPECT_FALSE(app->player_platform_badge("agent"));

    ::testing::internal::CaptureStdout();
    const std::string run_failure = tovik::test::error_of([&] { app->run(); });
    const std::string ran = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(run_failure, "");
    // The summary of the fresh agent the application filled: version 11,
    // no rank, the statistics all zero.
    const std::vector<std::string> uploads = lines_with(ran, "stats uploaded (agent edit");
    ASSERT_EQ(uploads.size(), 1U) << ran;
    EXPECT_TRUE(uploads[0].starts_with("Front end: online: stats uploaded (agent edit, status 0): ")) << uploads[0];
    EXPECT_TRUE(uploads[0].ends_with(" at front-end frame 1")) << uploads[0];
    EXPECT_EQ(lines_with(ran, "004536b0"),
              (std::vector<std::string>{"Front end: recorded 004536b0 lobby update (the wait thread)"}));
    EXPECT_EQ(lines_with(ran, " met at front-end frame "),
              (std::vector<std::string>{"Front-end script: waitplayers 0 met at front-end frame 1 (port-only)",
                                        "Front-end script: waitmessages 0 met at front-end frame 1 (port-only)",
                                        "Front-end script: waitgames 0 met at front-end frame 1 (port-only)"}));
    // The password the player typed never reaches a line.
    EXPECT_EQ(ran.find("secret"), std::string::npos);
    EXPECT_EQ(built.find("secret"), std::string::npos);
}

}  // namespace frontend_app_online_test
