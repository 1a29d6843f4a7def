// One online join through the front-end session's lobby slots against the
// Python lobby server: the host's lobby creates a game in the shared room,
// and the guest's session enters the room, sees its lobby's account, joins
// with the game's password after the first refusals (the server's, then
// the host's for a wrong password) ask for one, and hears
// the lobby's answer through its update while the game's LAN pump runs.

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "frontend_network_level.h"
#include "frontend_session.h"
#include "gui_level_table.h"
#include "lobby_screen.h"
#include "lobby_games_fixture.h"
#include "temp_dir.h"

namespace frontend_session_online_test {

using namespace lobby_games_fixture;
using tovik::gui::GuiHost;

// A host whose lobby created a game in the shared room, and the services of
// a guest's session over its own signed-in lobby: the game's pump moves the
// loopback clock and runs the hosting side.
class LobbyHostServerFrontendJoin : public LobbyHostServerGames {
protected:
    std::unique_ptr<LanSession> host_lan = session(kHostIp);
    std::unique_ptr<LanSession> guest_lan = session(kGuestIp);
    std::unique_ptr<OnlineLobbyHost> host;
    std::shared_ptr<OnlineLobbyHost> guest;
    tovik::test::TempDir folder;
    tovik::ProfileAwards boot;
    std::int64_t pumps = 0;

    void create(std::uint32_t world, const std::string& password = "") {
        host = room_host(host_lan);
        host->game_password = password;
        script(*host, 253, {{34, created(world)}});
        ASSERT_EQ(host->create_game(5, 4, 1), 1) << host->last_error();
        ASSERT_EQ(next_result({host.get()}, *host), (CallbackResult{1, 0}));
    }
    tovik::FrontendServices guest_services() {
        guest = signed_in_host();
        guest->lan_session = guest_lan.get();
        guest->game_port = 3658;
        tovik::FrontendServices services;
        services.boot = &boot;
        services.card_folder = folder.path();
        services.text_for_key = [](const std::string&) { return std::optional<std::string>(); };
        services.lobby = guest;
        services.lobby_clock_ms = [this] { return static_cast<std::uint64_t>(*lan_now); };
        services.lan_poll = [this] {
            ++pumps;
            *lan_now += 20;
            host->poll();
        };
        return services;
    }
};

TEST_F(LobbyHostServerFrontendJoin, AGuestSessionJoinsAHostedGameThroughItsLobbySlots) {
    ASSERT_NO_FATAL_FAILURE(create(4242, "hush"));
    const std::uint16_t port = host_lan->transport->local_port();
    tovik::FrontendSession front(guest_services());
    GuiHost& gui = front;

    ASSERT_TRUE(gui.online_active());
    EXPECT_EQ(gui.session_account_id(), static_cast<std::int32_t>(guest->account_id()));
    EXPECT_NE(gui.session_account_id(), 0);
    EXPECT_EQ(gui.lobby_game_room(), 1);
    const std::int32_t room_state = gui.lobby_state();

    // The join loop of the join screen, by slots: a join, then updates and
    // the game's pump until the lobby answers.
    const auto join = [&](std::int32_t game) -> std::optional<tovik::gui::LobbyCallback> {
        if (gui.lobby_game_join(game) == 0) return std::nullopt;
        std::optional<tovik::gui::LobbyCallback> callback;
        const std::uint64_t start = gui.lobby_join_clock();
        tovik::test::eventually([&] {
            gui.lobby_update(callback);
            gui.lobby_game_data_update();
            return callback.has_value() || gui.lobby_join_clock() - start > 60000;
        });
        return callback;
    };

    script(*guest, 35, {{36, join_answer(-978)}});
    const auto refused = join(4242);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->kind, 0);
    EXPECT_TRUE(gui.lobby_join_needs_password());
    gui.lobby_game_cleanup();
    gui.lobby_game_join_end();
    gui.set_lobby_state(room_state);

    // A server that hands out the host's address without checking the
    // password: the host refuses the join itself, and the screen is asked
    // for the password the same way.
    gui.lobby_game_password("wrong");
    script(*guest, 35, {{36, join_answer(0, 0, "10.0.0.1", port)}});
    const auto refused_by_host = join(4242);
    ASSERT_TRUE(refused_by_host.has_value());
    EXPECT_EQ(refused_by_host->kind, 0);
    EXPECT_EQ(refused_by_host->value, kJoinRefused);
    EXPECT_TRUE(gui.lobby_join_needs_password());
    EXPECT_TRUE(host_lan->is_hosting());
    EXPECT_TRUE(host_lan->transport->connected_peers().empty());
    gui.lobby_game_cleanup();
    gui.lobby_game_join_end();
    gui.set_lobby_state(room_state);

    gui.lobby_game_password("hush");
    script(*guest, 35, {{36, join_answer(0, 0, "10.0.0.1", port)}});
    const auto joined = join(4242);
    ASSERT_TRUE(joined.has_value());
    EXPECT_EQ(joined->kind, 1);
    EXPECT_EQ(joined->value, 0);
    EXPECT_FALSE(gui.lobby_join_needs_password());
    EXPECT_GT(pumps, 0);
    EXPECT_EQ(guest->current_world(), 4242u);
    EXPECT_EQ(guest->join_route(), "direct");
    EXPECT_TRUE(logged(*guest, "online: JoinGame accepted: LAN JOIN_REQ to 10.0.0.1:3658 (direct)"));
    EXPECT_TRUE(run({host.get(), guest.get()}, [&] { return host_lan->transport->connected_peers().size() == 1; }));

    gui.lobby_game_cleanup();
    EXPECT_EQ(guest->current_world(), 0u);
}

// The join screen's own join through the session against the lobby
// server: the game's lobby record names its mission and owner, the join
// runs its wait loop over the session's slots (the network modules' start
// is only a note with a lobby) and the runtime leaves for the game's level.
TEST_F(LobbyHostServerFrontendJoin, TheJoinScreensJoinThroughTheSessionLeavesForTheGamesLevel) {
    ASSERT_NO_FATAL_FAILURE(create(4343));
    const std::uint16_t port = host_lan->transport->local_port();
    tovik::FrontendSession front(guest_services());
    ASSERT_TRUE(front.online_active());
    ASSERT_EQ(front.lobby_game_room(), 1);

    // The game's lobby record: 4 players at most, owner 700, mission 5.
    Bytes info = answer(396);
    put_text(info, 0, 21, "info");
    put(info, 36, 4);
    put(info, 48, 1);
    put(info, 52, 700);
    put(info, 56, 5);
    put(info, 60, 4343);
    put_text(info, 308, 64, "host\t4\t5\t0\t700");
    script(*guest, 51, {{52, info}});
    script(*guest, 35, {{36, join_answer(0, 0, "10.0.0.1", port)}});

    tovik::gui::GuiRuntime& rt = front.runtime();
    rt.online_mode = true;
    rt.flow_request = 2;
    rt.level_name = "TRAINING";
    tovik::frontend_screens::LobbyScreenData data;
    tovik::frontend_screens::LobbyListEntry entry;
    entry.id = 700;
    entry.name = "host";
    entry.level = 5;
    entry.game_id = 4343;
    data.games.entries.push_back(entry);
    data.shown = &data.games;
    tovik::gui::Widget screen;
    screen.flags |= tovik::gui::kWidgetShown;
    tovik::frontend_screens::join_lobby_game(rt, screen, data, entry, true);

    const std::string level(
        tovik::gui::kGuiLevels[static_cast<std::size_t>(tovik::frontend_screens::online_mission_level_slot(5))].name);
    EXPECT_EQ(rt.flow_request, 3);
    EXPECT_TRUE(rt.start_requested);
    EXPECT_EQ(rt.level_to_load, level);
    EXPECT_EQ(rt.level_name, level);
    EXPECT_EQ(rt.saved_agent_count, 4);
    EXPECT_EQ(guest->current_world(), 4343u);
    const std::vector<std::string> notes = front.take_messages();
    EXPECT_NE(std::find(notes.begin(), notes.end(), "001698c0 / 00165bc0 network start (port: no TRM modules)"),
              notes.end());
    front.lobby_game_cleanup();
}

// The level of an online game the front end hands off: each frame's
// reports reach the lobby (the game's start, the PlayerReport and the
// host's WorldReport, printed as the front end's lines) and answer the
// lobby's connection notices for the HUD, the level's core
// finds no lost lobby while the lobby's connection is open, and the lobby's
// destroy in the level leaves the online game through the session's online
// leave, once.
TEST_F(LobbyHostServerFrontendJoin, AnOnlineGamesLevelReportsToItsLobbyAndLeavesItOnTheLobbysDestroy) {
    ASSERT_NO_FATAL_FAILURE(create(4545));
    std::ostringstream out;
    tovik::NetworkLevel level(out);
    level.lobby = host.get();
    level.online_lan = host_lan.get();
    level.begin_level_load({"TORONTO3", 4, 2, 9});
    out.str("");
    // The game's start hands the HUD the connection's notice again.
    EXPECT_EQ(level.send_lobby_reports(),
              (std::vector<std::string>{
                  "Connection: hosting on UDP 3658 (port mapping off - see the port-forward guide)"}));
    const std::string reports = out.str();
    EXPECT_NE(reports.find("Front end: online: in game 4545 (host)\n"), std::string::npos) << reports;
    EXPECT_NE(reports.find("Front end: online: PlayerReport, world 4545: "), std::string::npos) << reports;
    EXPECT_FALSE(level.player_platform_badge("nobody"));
    const std::uint32_t session[] = {0x01D31000};
    EXPECT_EQ(level.core->call(level.core->memory, 0x00452FD0, session), 0u);

    std::vector<std::int32_t> leaves;
    const auto leave = [&leaves](std::int32_t value) { leaves.push_back(value); };
    out.str("");
    level.lobby_destroy(0, leave);
    level.lobby_destroy(0, leave);
    EXPECT_EQ(leaves, (std::vector<std::int32_t>{0}));
    EXPECT_EQ(out.str().rfind("Front end: 002ca640(app, 0) cGameFrontEnd_LobbyDestroy in the network level: the "
                              "lobby session is reset\n",
                              0),
              0u)
        << out.str();
    EXPECT_NE(out.str().find("Front end: 002ca640(app, 0) cGameFrontEnd_LobbyDestroy in the network level: no "
                             "lobby session (004294c0 is 0)\n"),
              std::string::npos)
        << out.str();
    level.release();
}

}  // namespace frontend_session_online_test
