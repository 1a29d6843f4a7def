// The LAN lobby between two front-end sessions in one process on the
// loopback network: one hosts the mission its Command Center chose from the
// lobby's menu, the other lists it as "name - level (1/4)" beside a game of
// an unknown mission it may not join, joins, and both reach the level
// hand-off; a join with no answer in 60 s of the LAN clock, a cancelled join
// and a mission not yet chosen show their statuses.

#include "frontend_lan_lobby.h"

#include "frontend_lan_services.h"
#include "frontend_session.h"
#include "frontend_texture_sync.h"
#include "font_disc_fixture.h"
#include "gui_decor_assets.h"
#include "ie_draw_state.h"
#include "ie_text_layout.h"
#include "lan_loopback_network.h"
#include "lobby_refresh.h"
#include "lobby_screen.h"
#include "temp_dir.h"

#include "error_text.h"
#include "lan_net_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

namespace frontend_lan_lobby_test {

using tovik::FrontendLanLobby;
using tovik::IeFileNode;
using tovik::LanLobbyScreen;

constexpr std::uint16_t kTriangle = 0x0010;
constexpr std::uint16_t kCross = 0x0040;
constexpr std::uint16_t kDown = 0x4000;

IeFileNode lobby_node(const std::string& name, bool text) {
    IeFileNode node;
    node.name = name;
    node.transform = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    if (text) node.texts.push_back({0, 2, {{0, 0, 0}, {100, 20, 0}}});
    return node;
}

tovik::IeFile lobby_file() {
    tovik::IeFile file;
    file.root = lobby_node("IALOBBYN", false);
    for (const char* name : {"creategame", "bracketsb", "joingame", "bracketsa", "triangle", "bracketsc"})
        file.root.children.push_back(lobby_node(name, true));
    for (const char* name : {"smalltext", "filmstrip", "dotsbottom", "bar", "background_text"})
        file.root.children.push_back(lobby_node(name, false));
    return file;
}

LanLobbyScreen lobby_screen() { return LanLobbyScreen::build(tovik::IeScreen(lobby_file(), 1, nullptr)); }

struct FrontEnd {
    tovik::test::TempDir folder;
    tovik::ProfileAwards boot;
    std::unique_ptr<tovik::lan::LanSession> lan;
    std::ostringstream out;
    tovik::NetworkLevel network{out};
    std::unique_ptr<tovik::FrontendSession> session;
    std::unique_ptr<FrontendLanLobby> lobby;
    tovik::IeFile ialobbyn = lobby_file();  // what the session's decor service serves

    ~FrontEnd() { network.core.reset(); }
};

struct LanLobbyPair : ::testing::Test {
    std::shared_ptr<std::uint64_t> now = std::make_shared<std::uint64_t>(1000);
    std::shared_ptr<tovik::lan::LanLoopbackNetwork> net =
        std::make_shared<tovik::lan::LanLoopbackNetwork>([n = now] { return *n; }, 1);
    FrontEnd host, joiner;
    std::unique_ptr<tovik::lan::LanSession> odd;  // a game of mission 9

    tovik::lan::LanSessionConfig config(std::uint32_t address) {
        tovik::lan::LanSessionConfig c;
        c.build = 0x1234;
        c.clock = c.discovery.clock = [n = now] { return *n; };
        c.socket_factory = c.discovery.socket_factory = net->factory(address);
        return c;
    }
    // with_lobby: a lobby of the test's own over the session; else the
    // session runs its flow's lobby state over the IALOBBYN it serves.
    void make(FrontEnd& side, std::uint32_t address, const std::string& agent, bool with_lobby = true) {
        side.lan = std::make_unique<tovik::lan::LanSession>(config(address));
        tovik::FrontendServices s;
        s.boot = &side.boot;
        s.card_folder = side.folder.path();
        s.text_for_key = [](const std::string& key) -> std::optional<std::string> {
            if (key == "TORONTO3") return "THE DOCKS";
            if (key == "F_TO_CONNECT") return "NO CONNECTION";
            return std::nullopt;
        };
        tovik::bind_lan_services(s, {side.lan.get(), nullptr, nullptr, &side.network, true,
                                     [agent] { return agent; }, &side.out});
        s.decor = [file = &side.ialobbyn](const std::string& name) -> std::optional<tovik::GuiDecoIe> {
            if (name != "IALOBBYN") return std::nullopt;
            return tovik::GuiDecoIe{file, nullptr};
        };
        side.session = std::make_unique<tovik::FrontendSession>(std::move(s));
        if (with_lobby)
            side.lobby =
                std::make_unique<FrontendLanLobby>(*side.session, lobby_screen(), 0, [agent] { return agent; });
    }
    // One frame of both sides: the clock moves, the lobbies step (a side
    // that handed off or has no lobby just polls its session).
    FrontendLanLobby::Outcome frame(FrontEnd& side, std::uint16_t pad, const tovik::LanLobbyChoice& choice = {}) {
        *now += 50;
        FrontendLanLobby::Outcome outcome = FrontendLanLobby::Outcome::running;
        for (FrontEnd* each : {&host, &joiner}) {
            if (each == &side && each->lobby)
                outcome = each->lobby->step(pad, choice);
            else if (each->lan)
                each->lan->poll();
        }
        if (odd) odd->poll();
        return outcome;
    }
    // Frames with the pad released until the joiner shows `count` rows.
    bool rows_shown(std::size_t count) {
        for (int i = 0; i < 200; ++i) {
            frame(joiner, 0);
            if (joiner.lobby->screen().rows().size() == count) return true;
        }
        return false;
    }
    // Presses one button (a frame down, a frame up) on the side's lobby.
    FrontendLanLobby::Outcome press(FrontEnd& side, std::uint16_t button, const tovik::LanLobbyChoice& choice = {}) {
        const FrontendLanLobby::Outcome outcome = frame(side, button, choice);
        if (outcome != FrontendLanLobby::Outcome::running) return outcome;
        return frame(side, 0, choice);
    }
    // Moves the joiner's list selection onto the row of the named game.
    void select(const std::string& text) {
        for (std::size_t i = 0; i < joiner.lobby->screen().rows().size(); ++i) {
            if (joiner.lobby->screen().rows()[joiner.lobby->screen().selection()].text == text) return;
            press(joiner, kDown);
        }
        FAIL() << "no row " << text;
    }
};

TEST_F(LanLobbyPair, OneHostsFromTheMenuTheOtherSeesAndJoinsAndBothHandOff) {
    make(host, 0x7F000001u, "HOSTER");
    make(joiner, 0x7F000002u, "JOINER");
    odd = std::make_unique<tovik::lan::LanSession>(config(0x7F000003u));
    ASSERT_TRUE(odd->host({"ODD", 9, 4, 0}));

    // Without a mission the menu's create item only says what is missing.
    EXPECT_EQ(press(host, kTriangle), FrontendLanLobby::Outcome::running);
    EXPECT_FALSE(host.lobby->screen().list_mode());
    EXPECT_EQ(press(host, kCross), FrontendLanLobby::Outcome::running);
    EXPECT_EQ(host.lobby->screen().status(), "Select a multiplayer mission in the Command Center first.");
    const tovik::LanLobbyChoice choice{2, 4, 1};
    ASSERT_EQ(press(host, kCross, choice), FrontendLanLobby::Outcome::hand_off);
    ASSERT_TRUE(host.lobby->hand_off());
    EXPECT_TRUE(host.lobby->hand_off()->hosting);
    EXPECT_EQ(host.lobby->hand_off()->game.mission, 2);
    EXPECT_EQ(host.lobby->hand_off()->game.capacity, 4);
    EXPECT_NE(host.out.str().find("Front end: LAN game hosted (port-only, 132ln3, loopback network): session "),
              std::string::npos)
        << host.out.str();
    const std::vector<std::string> host_notes = host.session->take_messages();
    EXPECT_NE(std::find(host_notes.begin(), host_notes.end(),
                        "PORT-ONLY LAN host 'HOSTER' mission 2 agents 4 filter 1: created"),
              host_notes.end());
    host.lobby.reset();  // the level takes over; the session keeps answering

    ASSERT_TRUE(rows_shown(2));
    std::vector<std::string> texts;
    for (const tovik::LanLobbyRow& row : joiner.lobby->screen().rows()) texts.push_back(row.text);
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"HOSTER - THE DOCKS (1/4)", "ODD - unknown mission (1/4)"}));
    EXPECT_EQ(joiner.lobby->screen().status(), "");

    select("ODD - unknown mission (1/4)");
    EXPECT_EQ(press(joiner, kCross), FrontendLanLobby::Outcome::running);
    EXPECT_EQ(joiner.lobby->screen().status(), "This game is full or incompatible.");
    EXPECT_FALSE(joiner.lobby->pending_join());

    select("HOSTER - THE DOCKS (1/4)");
    EXPECT_EQ(frame(joiner, kCross), FrontendLanLobby::Outcome::running);
    ASSERT_TRUE(joiner.lobby->pending_join());
    EXPECT_EQ(joiner.lobby->screen().status(), "Connecting...");
    EXPECT_TRUE(joiner.lobby->screen().cancel_mode());
    FrontendLanLobby::Outcome outcome = FrontendLanLobby::Outcome::running;
    for (int i = 0; i < 400 && outcome == FrontendLanLobby::Outcome::running; ++i) outcome = frame(joiner, 0);
    ASSERT_EQ(outcome, FrontendLanLobby::Outcome::hand_off);
    EXPECT_FALSE(joiner.lobby->hand_off()->hosting);
    EXPECT_EQ(joiner.lobby->hand_off()->game.name, "HOSTER");
    EXPECT_EQ(joiner.lobby->hand_off()->game.mission, 2);
    EXPECT_FALSE(joiner.lan->browsing());
    EXPECT_EQ(joiner.lan->join_status(), 2);
}

TEST_F(LanLobbyPair, AJoinWithoutAnAnswerIn60SecondsAndACancelledJoin) {
    make(joiner, 0x7F000002u, "JOINER");
    odd = std::make_unique<tovik::lan::LanSession>(config(0x7F000003u));
    ASSERT_TRUE(odd->host({"QUIET", 0, 4, 0}));
    ASSERT_TRUE(rows_shown(1));
    std::unique_ptr<tovik::lan::LanSession> quiet = std::move(odd);  // listed, then it never answers

    EXPECT_EQ(frame(joiner, kCross), FrontendLanLobby::Outcome::running);
    ASSERT_TRUE(joiner.lobby->pending_join());
    const std::uint64_t started = *now;
    while (joiner.lobby->pending_join() && *now - started <= 61000) frame(joiner, 0);
    EXPECT_FALSE(joiner.lobby->pending_join());
    EXPECT_LE(*now - started, 60050U);
    EXPECT_EQ(joiner.lobby->screen().status(), "NO CONNECTION");
    EXPECT_FALSE(joiner.lobby->screen().cancel_mode());

    // Triangle while a join runs cancels it and the lobby goes on.
    odd = std::move(quiet);
    ASSERT_TRUE(rows_shown(1));
    frame(joiner, 0);
    EXPECT_EQ(frame(joiner, kCross), FrontendLanLobby::Outcome::running);
    ASSERT_TRUE(joiner.lobby->pending_join());
    frame(joiner, 0);
    EXPECT_EQ(frame(joiner, kTriangle), FrontendLanLobby::Outcome::running);
    EXPECT_FALSE(joiner.lobby->pending_join());
    EXPECT_EQ(joiner.lobby->screen().status(), "Join cancelled.");
    EXPECT_NE(joiner.out.str().find("Front end: LAN join (port-only, 132ln4) closed\n"), std::string::npos);

    // Triangle in the list, then on the menu, leaves the lobby.
    frame(joiner, 0);
    EXPECT_EQ(press(joiner, kTriangle), FrontendLanLobby::Outcome::running);
    EXPECT_EQ(frame(joiner, kTriangle), FrontendLanLobby::Outcome::back);
    EXPECT_FALSE(joiner.lan->browsing());
}

// The flow's lobby state on two sessions: one frame of both, the pads
// given to the sessions still in state 5 (a session that handed off only
// polls its LAN session).
void flow_frame(LanLobbyPair& pair, std::uint16_t host_pad, std::uint16_t joiner_pad) {
    *pair.now += 50;
    for (auto [side, pad] : {std::pair{&pair.host, host_pad}, std::pair{&pair.joiner, joiner_pad}}) {
        if (side->session->flow().state == 5)
            side->session->tick(pad);
        else
            side->lan->poll();
    }
}

bool has_note(const std::vector<std::string>& notes, const std::string& note) {
    return std::find(notes.begin(), notes.end(), note) != notes.end();
}

TEST_F(LanLobbyPair, TheFlowsLobbyStateHostsTheCommandCentersMissionAndAJoinerFollowsToTheLevelLoad) {
    make(host, 0x7F000001u, "HOSTER", false);
    make(joiner, 0x7F000002u, "JOINER", false);
    for (FrontEnd* side : {&host, &joiner}) {
        side->session->set_lan_lobby_mode(true);
        side->session->set_controller_state(6);
        // As the flow's level start leaves it for the lobby: a network game.
        side->session->flow().state = 5;
        side->session->flow().level_start1 = 1;
    }
    host.session->rename_agent(0x1000, "HOSTER");
    tovik::gui::GuiRuntime& choice = host.session->runtime();
    choice.online_segment = 2;
    choice.agent_count = 3;
    choice.join_filter = 1;

    // Cross held as the lobby opens is not a press.
    flow_frame(*this, kCross, 0);
    ASSERT_NE(host.session->lan_lobby(), nullptr);
    EXPECT_TRUE(host.session->lan_lobby()->screen().list_mode());
    flow_frame(*this, 0, 0);
    flow_frame(*this, kTriangle, 0);
    flow_frame(*this, 0, 0);
    EXPECT_FALSE(host.session->lan_lobby()->screen().list_mode());
    flow_frame(*this, kCross, 0);

    EXPECT_EQ(host.session->lan_lobby(), nullptr);
    EXPECT_EQ(host.session->flow().state, 14);
    EXPECT_EQ(host.session->flow().previous, 5);
    EXPECT_EQ(host.session->flow().level_name, "TORONTO3");
    EXPECT_TRUE(host.session->runtime().hosting_network_game);
    EXPECT_EQ(host.session->runtime().agent_count, 3);
    EXPECT_EQ(host.session->runtime().join_filter, 1);
    EXPECT_FALSE(host.lan->browsing());
    const std::vector<std::string> host_notes = host.session->take_messages();
    for (const char* note : {"prototype LAN lobby: IALOBBYN", "PORT-ONLY LAN browse started",
                             "PORT-ONLY LAN host 'HOSTER' mission 2 agents 3 filter 1: created",
                             "00332a10 level state 3 6 1", "PORT-ONLY LAN browse stopped",
                             "prototype LAN lobby: hosting, level handoff"})
        EXPECT_TRUE(has_note(host_notes, note)) << note;

    for (int i = 0; i < 200; ++i) {
        flow_frame(*this, 0, 0);
        if (joiner.session->lan_lobby()->screen().rows().size() == 1) break;
    }
    ASSERT_EQ(joiner.session->lan_lobby()->screen().rows().size(), 1U);
    EXPECT_EQ(joiner.session->lan_lobby()->screen().rows()[0].text, "HOSTER - THE DOCKS (1/3)");
    flow_frame(*this, 0, kCross);
    EXPECT_EQ(joiner.session->lan_lobby()->screen().status(), "Connecting...");
    for (int i = 0; i < 400 && joiner.session->flow().state == 5; ++i) flow_frame(*this, 0, 0);

    EXPECT_EQ(joiner.session->lan_lobby(), nullptr);
    EXPECT_EQ(joiner.session->flow().state, 14);
    EXPECT_EQ(joiner.session->flow().level_name, "TORONTO3");
    EXPECT_FALSE(joiner.session->runtime().hosting_network_game);
    EXPECT_EQ(joiner.session->runtime().agent_count, 3);
    EXPECT_EQ(joiner.lan->join_status(), 2);
    const std::vector<std::string> joiner_notes = joiner.session->take_messages();
    EXPECT_TRUE(has_note(joiner_notes, "prototype LAN lobby: joined, level handoff"));
    for (const std::string& note : joiner_notes) EXPECT_EQ(note.find("00332a10 level state"), std::string::npos);

    // The hand-off builds each side's level core on its session's game
    // transport, with the host role; the host writes its agent count, both
    // the level index. A second load without a release is refused.
    for (FrontEnd* side : {&host, &joiner}) {
        const bool is_host = side == &host;
        SCOPED_TRACE(is_host ? "host" : "joiner");
        const tovik::gui::GuiRuntime& rt = side->session->runtime();
        EXPECT_EQ(side->session->flow().level_start1, 1);
        EXPECT_EQ(rt.agent_count, 3);
        EXPECT_EQ(rt.level_slot, 2);
        ASSERT_TRUE(side->lan->transport);
        side->network.lan = side->lan.get();
        const tovik::NetworkLevelLoad load{"TORONTO3", static_cast<std::uint32_t>(rt.agent_count), rt.level_slot, 7};
        side->network.begin_level_load(load);
        ASSERT_TRUE(side->network.core);
        // A joiner's image keeps its own four.
        EXPECT_EQ(side->network.core->memory.read(0x00494180, 4), is_host ? 3u : 4u);
        EXPECT_EQ(side->network.core->memory.read(0x00494198, 4), 2u);
        // The level's lobby update is the session's retained-game poll.
        EXPECT_TRUE(side->network.core->session().lobby_update_service);
        EXPECT_EQ(side->network.core->memory.read(0x00572480, 4), 0x01D31000u);
        side->network.core->session().lobby_update_service();
        EXPECT_NE(side->out.str().find(std::string("Front end: level load (state 0xe) of TORONTO3 in a network game "
                                                   "(005721c8 = 1, host role 005721c0 = ") +
                                       (is_host ? "1" : "0") + ") after 7 frames\n"),
                  std::string::npos)
            << side->out.str();
        EXPECT_EQ(tovik::test::error_of([&] { side->network.begin_level_load(load); }),
                  "Network level load found an unreleased network core");
    }
    // The core goes before the session's transport.
    host.network.release();
    EXPECT_EQ(host.network.core, nullptr);
    EXPECT_FALSE(host.lan->transport);
    tovik::NetworkLevel bare(host.out);
    EXPECT_EQ(tovik::test::error_of([&] { bare.begin_level_load({"TORONTO3", 3, 2, 0}); }),
              "Level load 001693f0 (state 0xe) in a network game without a LAN session: Online play (the HNE "
              "connect 0042ab00) is not ported");
}

// The join screen's LAN join through the session's LAN slots, as LAN mode
// runs it: the game a loopback peer hosts is listed, joined inside the
// join's own wait loop (each pass pumps the link, which polls the peer too;
// each read of the LAN clock lets 50 ms of the made-up clock pass) and the
// runtime leaves for the game's level. The LAN mode's play flag stays set
// throughout, as the online / offline select sets it.
TEST_F(LanLobbyPair, TheJoinScreensLanJoinReachesALoopbackPeersGameThroughTheSession) {
    joiner.lan = std::make_unique<tovik::lan::LanSession>(config(0x7F000002u));
    odd = std::make_unique<tovik::lan::LanSession>(config(0x7F000003u));
    ASSERT_TRUE(odd->host({"LOOPBACK PEER", 3, 4, 0}));
    tovik::FrontendServices s;
    s.boot = &joiner.boot;
    s.card_folder = joiner.folder.path();
    s.text_for_key = [](const std::string& key) -> std::optional<std::string> {
        if (key == "BELARUS1") return "THE FACTORY";
        return std::nullopt;
    };
    tovik::bind_lan_services(s, {joiner.lan.get(), nullptr, odd.get(), &joiner.network, true,
                                 [] { return std::string("JOINER"); }, &joiner.out});
    s.lan_clock = [clock = s.lan_clock, n = now] {
        *n += 50;
        return clock();
    };
    joiner.session = std::make_unique<tovik::FrontendSession>(std::move(s));
    tovik::gui::GuiRuntime& rt = joiner.session->runtime();
    rt.online_mode = rt.lan_session = rt.lan_mode = true;
    rt.flow_request = 2;

    joiner.session->lan_browse(1);
    std::vector<tovik::gui::GuiHost::LanGame> games;
    for (int i = 0; i < 200 && games.empty(); ++i) {
        *now += 50;
        joiner.session->lan_poll();
        games = joiner.session->lan_games();
    }
    ASSERT_EQ(games.size(), 1U);
    tovik::frontend_screens::LobbyScreenData data;
    tovik::frontend_screens::lobby_refresh_lan_from(data, tovik::frontend_screens::lobby_lan_game_records(games));
    ASSERT_EQ(data.games.entries.size(), 1U);
    data.shown = &data.games;
    tovik::gui::Widget screen;
    screen.flags |= tovik::gui::kWidgetShown;

    tovik::frontend_screens::join_lobby_game(rt, screen, data, data.games.entries[0], true);
    EXPECT_EQ(joiner.lan->join_status(), 2);
    EXPECT_EQ(rt.flow_request, 3);
    EXPECT_EQ(rt.previous_flow_request, 2);
    EXPECT_TRUE(rt.start_requested);
    EXPECT_EQ(rt.level_to_load, "BELARUS1") << "mission 3's level";
    EXPECT_EQ(rt.level_name, "BELARUS1");
    EXPECT_EQ(rt.saved_agent_count, 4);
    EXPECT_EQ(rt.lobby_callback_received, 0);
    const std::vector<std::string> notes = joiner.session->take_messages();
    char sent[96];
    std::snprintf(sent, sizeof sent, "PORT-ONLY LAN join %016llx: JOIN_REQ sent",
                  static_cast<unsigned long long>(games[0].id));
    EXPECT_TRUE(has_note(notes, sent)) << sent;

    // The flow takes the request and goes to the level load of the joined
    // game's level.
    joiner.session->set_controller_state(6);
    joiner.session->pull_runtime_state();
    joiner.session->tick(0);
    EXPECT_EQ(joiner.session->flow().state, 14);
    EXPECT_EQ(joiner.session->flow().level_name, "BELARUS1");
    // The level start took the online flag as the network game, so the
    // hand-off builds the joiner's core on its joined transport.
    EXPECT_EQ(joiner.session->flow().level_start1, 1);
    joiner.network.lan = joiner.lan.get();
    joiner.network.begin_level_load({"BELARUS1", 4, rt.level_slot, joiner.session->frame_counter()});
    ASSERT_TRUE(joiner.network.core);
    EXPECT_NE(joiner.out.str().find("in a network game (005721c8 = 1, host role 005721c0 = 0)"), std::string::npos);
    EXPECT_EQ(joiner.network.core->memory.read(0x00494198, 4), 4u) << "BELARUS1's level slot";
}

// The lobby state's refusals: a front end without LAN lobby mode, without
// the lobby's screen file or with a screen that lacks one of its parts.
TEST(FrontendLanLobbyState, RefusesWithoutLobbyModeOrAUsableScreen) {
    tovik::IeFile no_label = lobby_file();
    std::erase_if(no_label.root.children, [](const IeFileNode& node) { return node.name == "triangle"; });
    const tovik::IeFile whole = lobby_file();
    struct Case {
        const char* name;
        bool mode;
        const tovik::IeFile* file;  // null: the service answers nothing
        bool service;
        std::string error;
    };
    const Case cases[] = {
        {"no lobby mode", false, &whole, true, "Front end 00168bcc: the non-LAN lobby state 5 is not hosted"},
        {"no decor service", true, nullptr, false, "LAN lobby: COMMON\\IALOBBYN.HOG is unavailable"},
        {"no IALOBBYN", true, nullptr, true, "LAN lobby: COMMON\\IALOBBYN.HOG is unavailable"},
        {"no triangle", true, &no_label, true, "IALOBBYN: missing element triangle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tovik::test::TempDir folder;
        tovik::ProfileAwards boot;
        tovik::FrontendServices s;
        s.boot = &boot;
        s.card_folder = folder.path();
        s.text_for_key = [](const std::string&) { return std::optional<std::string>(); };
        s.lan_browse = [](bool) {};
        if (c.service)
            s.decor = [file = c.file](const std::string&) -> std::optional<tovik::GuiDecoIe> {
                if (!file) return std::nullopt;
                return tovik::GuiDecoIe{file, nullptr};
            };
        tovik::FrontendSession session(std::move(s));
        session.set_lan_lobby_mode(c.mode);
        session.flow().state = 5;
        std::string error;
        try {
            session.tick(0);
        } catch (const std::exception& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(session.lan_lobby(), nullptr);
    }
}

// The screen's draw in the front end's DEFAULT font: a row whose text
// wraps makes every row taller and lays the list out again, and after the
// screen's nodes (these draw nothing of their own) each shown text is drawn
// as its layout draws it.
TEST(LanLobbyDraw, RowsGrowToTheirTextsAndTheShownTextsFollowTheNodes) {
    const tovik::font_disc_test::Members members = tovik::font_disc_test::good_members();
    const tovik::GuiFontSet fonts = tovik::GuiFontSet::load_members([&](const std::string& name) {
        for (const auto& [member, bytes] : members)
            if (member == name) return bytes;
        throw std::runtime_error("no font member " + name);
    });
    const tovik::GuiFont& font = *fonts.find(12);
    LanLobbyScreen screen = lobby_screen();
    screen.update({{1, "SHORT", true}, {2, "A GAME NAME SO LONG THAT IT WRAPS OVER FOUR OR FIVE LINES OF ITS NARROW ROW", true}});
    const float first_two_apart = screen.screen().element(screen.rows()[0].element).offset[2] -
                                  screen.screen().element(screen.rows()[1].element).offset[2];
    ASSERT_FLOAT_EQ(first_two_apart, 32.0f);

    tovik::GuiDrawList list;
    tovik::IeDrawState state;
    screen.draw(list, state, 100, font);
    const std::int32_t long_text = screen.screen().element(screen.rows()[1].element).text_object;
    const std::int32_t lines = tovik::IeTextLayout(screen.screen().text_object(long_text), &font).line_count();
    ASSERT_GT(lines * font.line_height() + 8, 32);
    EXPECT_FLOAT_EQ(screen.row_height(), static_cast<float>(lines * font.line_height() + 8));
    EXPECT_FLOAT_EQ(screen.screen().element(screen.rows()[0].element).offset[2] -
                        screen.screen().element(screen.rows()[1].element).offset[2],
                    screen.row_height());

    tovik::GuiDrawList texts;
    for (const std::int32_t index : screen.screen().shown_texts)
        tovik::draw_ie_text(texts, tovik::IeTextLayout(screen.screen().text_object(index), &font));
    ASSERT_FALSE(texts.batches.empty());
    ASSERT_GE(list.batches.size(), texts.batches.size());
    EXPECT_TRUE(std::equal(texts.batches.begin(), texts.batches.end(),
                           list.batches.end() - static_cast<std::ptrdiff_t>(texts.batches.size())));
}

// The decorator assets as the lobby screen sees them: "BAR.TDX" is their
// first texture (16), decoded into the table the front end uploads from.
struct DecoratorTextures : tovik::IeTextureService {
    std::map<std::int32_t, tovik::Texture> table;
    std::int32_t find_texture(const std::string& name) override {
        if (name != "BAR.TDX") return -1;
        tovik::Texture bar;
        bar.width = 2;
        bar.height = 2;
        bar.rgba.assign(16, 0xFF);
        table.emplace(16, std::move(bar));
        return 16;
    }
    std::uint32_t texture_record_word(std::int32_t) override { return 0; }
    bool texture_words_known() override { return false; }
};

// The lobby's textured decor node draws under the decorator texture's slot,
// and the front end's texture sync installs that slot beside the disc's
// pictures; a rebuilt renderer gets it again, and once the decorator table
// no longer holds it and nothing draws it, it is removed.
TEST(LanLobbyDraw, TheDecoratorsTexturesAreInstalledForTheLobbyFrame) {
    const tovik::font_disc_test::Members members = tovik::font_disc_test::good_members();
    const tovik::GuiFontSet fonts = tovik::GuiFontSet::load_members([&](const std::string& name) {
        for (const auto& [member, bytes] : members)
            if (member == name) return bytes;
        throw std::runtime_error("no font member " + name);
    });
    tovik::IeFile file = lobby_file();
    for (IeFileNode& node : file.root.children) {
        if (node.name != "bar") continue;
        node.texture_name = "BAR";
        node.positions = {{0, 0, 0}, {10, 0, 0}, {0, 0, 10}};
        node.uvs = {{0, 0}, {1, 0}, {0, 1}};
        node.colours = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
        node.faces.push_back({0, 1, 2, 0, 1, 2, 0, 1, 2});
    }
    DecoratorTextures decorators;
    LanLobbyScreen screen = LanLobbyScreen::build(tovik::IeScreen(file, 1, &decorators));
    ASSERT_EQ(decorators.table.size(), 1U);

    tovik::GuiDrawList list;
    tovik::IeDrawState state;
    screen.draw(list, state, 100, *fonts.find(12));
    std::set<std::uint32_t> drawn;
    for (const tovik::GuiBatch& batch : list.batches) drawn.insert(batch.slot);
    ASSERT_TRUE(drawn.count(16)) << "the lobby's bar draws under the decorator texture's slot";

    std::map<std::int32_t, tovik::Texture> pictures;
    pictures.emplace(0x8000, decorators.table.at(16));
    std::map<std::uint32_t, int> installs;
    std::vector<std::uint32_t> removes;
    const auto install = [&](std::uint32_t slot, const tovik::Texture&) { ++installs[slot]; };
    const auto remove = [&](std::uint32_t slot) { removes.push_back(slot); };
    tovik::FrontendTextures textures;
    textures.sync(pictures, decorators.table, list, install, remove);
    EXPECT_TRUE(textures.installed(16));
    EXPECT_EQ(installs, (std::map<std::uint32_t, int>{{16, 1}, {0x8000, 1}}));
    textures.sync(pictures, decorators.table, list, install, remove);  // the next frame installs nothing again
    EXPECT_EQ(installs, (std::map<std::uint32_t, int>{{16, 1}, {0x8000, 1}}));

    // A device loss's new renderer gets both tables' installed textures.
    std::map<std::uint32_t, int> again;
    textures.reinstall(pictures, decorators.table, [&](std::uint32_t slot, const tovik::Texture&) { ++again[slot]; });
    EXPECT_EQ(again, (std::map<std::uint32_t, int>{{16, 1}, {0x8000, 1}}));

    // Gone from the decorator table: kept while the list still samples it,
    // removed once it does not; the disc's picture stays.
    const std::map<std::int32_t, tovik::Texture> none;
    textures.sync(pictures, none, list, install, remove);
    EXPECT_TRUE(removes.empty());
    textures.sync(pictures, none, tovik::GuiDrawList{}, install, remove);
    EXPECT_EQ(removes, std::vector<std::uint32_t>{16});
    EXPECT_FALSE(textures.installed(16));
    EXPECT_TRUE(textures.installed(0x8000));
}

}  // namespace frontend_lan_lobby_test
