/*
 * Opens the end-of-mission statistics screen over scripted agents and checks the voices it queues,
 * its place above the background and the way onward. Agents and the network flag have to be set
 * before open(), because the voices are chosen from them while the screen opens. Cross or a button
 * of the screen leads to the awards screen, which has no awards here and passes control on to the
 * auto-saver, so the tests find the saver on the canvas.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "debrief_fixture.h"
#include "error_text.h"
#include "gui_runtime.h"
#include "gui_screen_writer.h"
#include "recording_gui_host.h"
#include "scripted_card.h"

namespace tovik::gui {
namespace {

using tovik::test::DebriefAgents;
using tovik::test::gui_bytes;
using tovik::test::node;
using tovik::test::NodeSpec;
using tovik::test::queued_voices;
using tovik::test::RecordingGuiHost;
using tovik::test::ScriptedAgent;

using Strings = std::vector<std::string>;

// A statistics screen with its page button and no rows, the background and
// an awards screen without awards.
struct EndGameStatisticsTest : ::testing::Test {
    RecordingGuiHost host;
    GuiRuntime runtime{host};
    DebriefAgents agents;

    void SetUp() override {
        runtime.native_screens = true;
        runtime.in_game = true;
        agents.install(host);
        host.on_font_handle = [](const std::string&) { return 13; };
        // An empty player entry keeps the score table without rows, so the file needs no row
        // widgets.
        host.on_player_entry = [](std::int32_t) { return PlayerEntry{}; };
        NodeSpec statistics = node("GuiWidget", "statistics");
        statistics.children = {node("GuiButtonWidget", "button_equip_score")};
        host.files["SCORES"] = host.files["SCORES.GUI"] = gui_bytes(statistics);
        host.files["ENDBACK"] = host.files["ENDBACK.GUI"] = gui_bytes(node("GuiWidget", "endback"));
        host.files["AWARDS"] = host.files["AWARDS.GUI"] = gui_bytes(node("GuiWidget", "awards"));
        // The auto-saver's card save waits on its format question (there is
        // no message box here), so the saver stays open.
        host.on_card_wait_poll = [] {};
        tovik::test::add_card_strings(host);
    }
    Widget* open() {
        Widget* screen = runtime.create_screen("GuiEndGameStatistics", std::string("SCORES"));
        EXPECT_NE(screen, nullptr);
        // Layer 1 puts the screen above its background, which stands on layer 0.
        runtime.activate_screen(screen, 1);
        return screen;
    }
    // An agent in the voices with these statistics (26 deaths, 27 and 28
    // shots hit and fired, 29 and 30 marks).
    ScriptedAgent& player(std::uint32_t handle, std::int32_t deaths, std::int32_t s27,
                          std::int32_t s28, std::int32_t s29, std::int32_t s30) {
        // Both voice switches, 2928 and 2932, start on. The agent is returned by reference so that
        // a case can turn one off again.
        ScriptedAgent& a = agents.agent(handle);
        a.bytes[2928] = 1;
        a.bytes[2932] = 1;
        a.statistics = {{26, deaths}, {27, s27}, {28, s28}, {29, s29}, {30, s30}};
        return a;
    }
    Strings open_screens() const {
        Strings out;
        // The auto-saver has no widget name, so it appears as "/0" in this list.
        for (const Widget* screen : runtime.canvas.children)
            out.push_back(screen->name + "/" + std::to_string(screen->layer));
        return out;
    }
};

TEST_F(EndGameStatisticsTest, NetworkVoicesNameTheBestShotsThenThePlayersWhoNeverDied) {
    struct Case {
        std::string name;
        bool network;
        std::function<void()> script;
        Strings voices;
    };
    const Case cases[] = {
        {"two without deaths",
         true,
         [&] {
             // Both ratios are 0 for these players, and a ratio of 0 earns no best-shots voice.
             // The two without deaths are named one by one, and 21_5_5 then speaks for several
             // players.
             player(256, 0, 0, 0, 0, 0);
             player(257, 0, 0, 0, 0, 0);
             player(258, 2, 0, 0, 0, 0);
         },
         {"21_2_1/0", "21_2_2/0", "21_5_5/30"}},
        {"one without deaths",
         true,
         [&] {
             // One player without deaths is named by the line itself. The last number is the
             // handle's place from 256 on: 258 gives 258 - 256 + 1 = 3.
             player(256, 1, 0, 0, 0, 0);
             player(258, 0, 0, 0, 0, 0);
         },
         {"21_5_3/30"}},
        {"best ratios",
         true,
         [&] {
             // r1 is 100 x s29 / s30 and r2 is 100 x s27 / s28. Player 2 wins r1 with 75, which
             // queues 21_3_2, and player 1 wins r2 with 75, which queues 21_4_1. Player 4 equals
             // both, but the earlier player keeps the place.
             player(256, 1, 30, 40, 1, 2);  // r1 50, r2 75
             player(257, 1, 10, 40, 3, 4);  // r1 75 (best), r2 25
             player(258, 1, 80, 0, 99, 0);  // zero divisors count as 0
             player(259, 1, 30, 40, 3, 4);  // ties are not better
         },
         {"21_3_2/30", "21_4_1/30"}},
        {"a switch off",
         true,
         [&] {
             // Each player has one of the two switches off and would otherwise earn voices for
             // shots and for no deaths, so either switch is enough to leave a player out.
             player(256, 0, 1, 1, 1, 1).bytes[2932] = 0;
             player(257, 0, 1, 1, 1, 1).bytes[2928] = 0;
         },
         {}},
        {"single player",
         false,
         [&] {
             // Both ratios are 50 here, yet no best-shots line follows: outside a network game
             // just the line about deaths is queued, and for the local agent 4096.
             player(4096, 0, 1, 2, 1, 2);
             player(256, 0, 0, 0, 0, 0);  // a network client does not count
         },
         {"21_5_1/30"}},
        {"single player without its own switch",
         false,
         [&] { player(4096, 0, 0, 0, 0, 0).bytes[2928] = 0; },
         {"21_5_1/30"}},
        {"single player who died", false, [&] { player(4096, 3, 0, 0, 0, 0); }, {}},
    };
    for (const Case& c : cases) {
        // Handles from an earlier case would otherwise still count as players in the next one.
        agents.agents.clear();
        runtime.network_game = c.network;
        c.script();
        Widget* screen = open();
        EXPECT_EQ(queued_voices(*screen), c.voices) << c.name;
        runtime.destroy_widget(screen);
        runtime.destroy_widget(screen->data.end_game_statistics->background);
    }
}

TEST_F(EndGameStatisticsTest, TheBestShotsAreAnnouncedOncePerScreen) {
    runtime.network_game = true;
    player(256, 1, 1, 2, 1, 2);
    Widget* screen = open();
    // open() has queued both lines already, so a second call must add nothing. The one death keeps
    // the 21_5 line out of the list.
    runtime.queue_statistics_voices(*screen);
    EXPECT_EQ(queued_voices(*screen), (Strings{"21_3_1/30", "21_4_1/30"}));
}

TEST_F(EndGameStatisticsTest, TheScreenStandsOverItsBackgroundAndCrossGoesToTheAwards) {
    player(4096, 1, 0, 0, 0, 0);
    Widget* screen = open();
    EXPECT_EQ(open_screens(), (Strings{"endback/0", "statistics/1"}));
    // Triangle and Start do nothing here.
    GuiInputEvent event;
    for (std::uint16_t code : {kPadTriangle, kPadStart}) {
        event.code = code;
        // The buttons report true although no screen changes: they are consumed here and not
        // passed on.
        EXPECT_TRUE(runtime.end_game_statistics_input(*screen, event));
    }
    EXPECT_EQ(open_screens(), (Strings{"endback/0", "statistics/1"}));
    event.code = kPadCross;
    EXPECT_TRUE(runtime.route_pad_event(event));
    // The awards screen has nothing to show and hands over at once.
    EXPECT_EQ(open_screens(), Strings{"/0"});
    // With no name to go by, the type number tells that the remaining widget is the auto-saver.
    EXPECT_EQ(runtime.canvas.children.front()->type, 39);
}

TEST_F(EndGameStatisticsTest, AButtonOfTheScreenGoesToTheAwardsToo) {
    player(4096, 1, 0, 0, 0, 0);
    host.files["AWARDS"] = host.files["AWARDS.GUI"] =
        gui_bytes(node("GuiWidget", "awards_without_ziri"));
    // Without the archive the awards screen collects nothing, so the press still ends at the
    // saver.
    host.on_ziri_archive_present = [] { return false; };
    Widget* screen = open();
    Widget* button = runtime.find_widget(screen, "button_equip_score");
    EXPECT_TRUE(runtime.send_message(button, screen, kMsgPressed, 0, 0));
    EXPECT_EQ(open_screens(), Strings{"/0"});
}

TEST_F(EndGameStatisticsTest, WithoutTheBackgroundFileTheScreenRunsAlone) {
    // Removing the plain key is enough to make the background fail to load, even though the entry
    // with the extension remains.
    host.files.erase("ENDBACK");
    player(4096, 0, 0, 0, 0, 0);
    Widget* screen = open();
    EXPECT_EQ(screen->data.end_game_statistics->background, nullptr);
    EXPECT_EQ(open_screens(), Strings{"statistics/1"});
    EXPECT_EQ(queued_voices(*screen), Strings{"21_5_1/30"});
    GuiInputEvent cross;
    cross.code = kPadCross;
    // Moving on must work with a null background, as there is no second screen to take down.
    EXPECT_TRUE(runtime.route_pad_event(cross));
    EXPECT_EQ(open_screens(), Strings{"/0"});
}

}  // namespace
}  // namespace tovik::gui
