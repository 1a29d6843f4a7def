// The LAN lobby between two front-end sessions in one process on the
// loopback network: one hosts the mission its Command Center chose from the
// lobby's menu, the other lists it as "name - level (1/4)" beside a game of
// an unknown mission it may not join, joins, and both reach the level
// hand-off; a join with no answer in 60 s of the LAN clock, a cancelled join
// and a mission not yet chosen show their statuses.

#include "frontend_lan_lobby.h"

#include "frontend_lan_services.h"
#include "frontend_session.h"
#include "lan_loopback_network.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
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

LanLobbyScreen lobby_screen() {
    tovik::IeFile file;
    file.root = lobby_node("IALOBBYN", false);
    for (const char* name : {"creategame", "bracketsb", "joingame", "bracketsa", "triangle", "bracketsc"})
        file.root.children.push_back(lobby_node(name, true));
    for (const char* name : {"smalltext", "filmstrip", "dotsbottom", "bar", "background_text"})
        file.root.children.push_back(lobby_node(name, false));
    return LanLobbyScreen::build(tovik::IeScreen(file, 1, nullptr));
}

struct FrontEnd {
    tovik::test::TempDir folder;
    tovik::ProfileAwards boot;
    std::unique_ptr<tovik::lan::LanSession> lan;
    std::ostringstream out;
    tovik::NetworkLevel network{out};
    std::unique_ptr<tovik::FrontendSession> session;
    std::unique_ptr<FrontendLanLobby> lobby;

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
    void make(FrontEnd& side, std::uint32_t address, const std::string& agent) {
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
        side.session = std::make_unique<tovik::FrontendSession>(std::move(s));
        side.lobby = std::make_unique<FrontendLanLobby>(*side.session, lobby_screen(), 0, [agent] { return agent; });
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

}  // namespace frontend_lan_lobby_test
