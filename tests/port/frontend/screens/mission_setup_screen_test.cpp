/*
 * Drives the mission setup screen through the GUI runtime over a host whose lobby, profile and LAN
 * calls are answered by lambdas. The fixture serves a small screen file and adds a line to one log
 * for chosen host calls, so a test can compare both their order and their arguments. A test sets
 * the scripted answers, opens the screen, presses buttons or sends messages, then reads widgets,
 * runtime fields and popups. Answers used while opening, such as the lobby state and the room
 * answer, have to be set before open(), because activation asks for them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "error_text.h"
#include "frontend_screens.h"
#include "gui_runtime.h"
#include "gui_screen_writer.h"
#include "online_screen_fixture.h"
#include "online_screens.h"
#include "recording_gui_host.h"

namespace mission_setup_screen_test {

using namespace tovik;
using namespace tovik::gui;
using tovik::test::error_of;
using tovik::test::node;
using tovik::test::NodeSpec;

// Leaving out join_filter_txt gives a file that still loads but that activation refuses, which one
// test needs to reach the error.
NodeSpec setup_file(bool with_filter_text = true) {
    NodeSpec root = node("GuiWidget", "setup");
    root.children = {node("GuiButtonWidget", "start_button"), node("GuiButtonWidget", "num_agents"),
                     node("GuiButtonWidget", "join_filter"), node("GuiButtonWidget", "begin_mission"),
                     node("GuiTextWidget", "num_agents_txt"), node("GuiTextWidget", "mission_name")};
    if (with_filter_text) root.children.push_back(node("GuiTextWidget", "join_filter_txt"));
    return root;
}

// The mission setup over a scripted lobby whose callbacks the test queues.
struct MissionSetup {
    // The runtime is built from host and the address of handlers, so both are declared before it:
    // members are constructed in this order and destroyed in reverse.
    tovik::test::RecordingGuiHost host;
    FrontendScreenHandlers handlers;
    GuiRuntime runtime{host, &handlers};
    bool online = true;
    // State 9 makes opening enter the game room. A test sets 4 to get the branch that leaves the
    // lobby channel instead.
    std::int32_t lobby_state = 9;
    std::int32_t room_answer = 1;
    std::int32_t create_answer = 1;
    std::int32_t error_code = 0;
    bool lan_host_works = true;
    std::vector<LobbyCallback> callbacks;  // handed out one a lobby update, after two empty ones
    // Counts lobby updates over the fixture's whole life and is not reset between presses, so the
    // two empty updates happen once per fixture.
    int updates = 0;
    // The log of host calls, in call order. Tests clear it after open() when they want just the
    // entries of the action that follows.
    std::vector<std::string> lobby;
    Widget* screen = nullptr;

    // The lambdas capture this, so a fixture has to stay where it was built: a copy would still
    // log into and read from the first one.
    MissionSetup() {
        frontend_screens::register_frontend_screens(handlers);
        for (int id : {22, 89, 90, 120, 121})
            host.strings["LOBBY_STR" + std::to_string(id)] = "L" + std::to_string(id);
        host.strings.insert({{"MB_OK", "OK"}, {"FilterType0", "Anyone"}, {"FilterType1", "Contacts"},
                             {"FilterType2", "Cell"}, {"F_TO_CREATEGAME", "Could not create"}});
        host.on_world_fader = [](std::int32_t) {};
        host.on_current_agent = [] { return GuiHost::kLoadedAgent; };
        host.on_profile_agent_name = [](std::uint32_t) -> std::optional<std::string> {
            // The length 6 keeps the zero byte and the x after it in the string; without it the
            // constructor would stop at the zero. The LAN test expects plain "Nova" in the host
            // request, so the name must be cut at the zero on the way there.
            return std::string("Nova\0x", 6);
        };
        host.on_lobby_present = [this] { return online; };
        host.on_online_active = [this] { return online; };
        host.on_lobby_state = [this] { return lobby_state; };
        host.on_lobby_channel_leave = [this] { lobby.push_back("channel leave"); };
        host.on_lobby_game_room = [this] {
            lobby.push_back("room");
            return room_answer;
        };
        host.on_lobby_room_leave = [this] { lobby.push_back("room leave"); };
        host.on_lobby_poll = [](std::string&) { return true; };
        host.on_lobby_poll_state = [] { return false; };
        host.on_other_players_reset = [this](std::int32_t) { lobby.push_back("others reset"); };
        host.on_network_modules_start = [this] { lobby.push_back("modules"); };
        host.on_lobby_game_create = [this](std::int32_t mission, std::int32_t agents,
                                           std::int32_t filter) {
            lobby.push_back("create " + std::to_string(mission) + " " + std::to_string(agents) +
                            " " + std::to_string(filter));
            return create_answer;
        };
        host.on_lobby_error_code = [this] { return error_code; };
        host.on_card_wait_poll = [this] { lobby.push_back("wait"); };
        host.on_lobby_update = [this](std::optional<LobbyCallback>& callback) {
            // The counter rises before the comparison, so updates 1 and 2 leave the callback as it
            // was passed in and update 3 hands out the first queued entry. An empty queue leaves
            // it untouched too.
            if (++updates > 2 && !callbacks.empty()) {
                callback = callbacks.front();
                callbacks.erase(callbacks.begin());
            }
        };
        host.on_lobby_game_cleanup = [this] { lobby.push_back("cleanup"); };
        host.on_agent_level_state = [this](std::uint32_t, std::int32_t level, std::int32_t state,
                                           std::int32_t value) {
            lobby.push_back("level state " + std::to_string(level) + " " + std::to_string(state) +
                            " " + std::to_string(value));
        };
        host.on_lan_host = [this](const GuiHost::LanHostRequest& request) {
            lobby.push_back("lan host " + request.name + " " + std::to_string(request.mission) + " " +
                            std::to_string(request.agents) + " " + std::to_string(request.filter));
            return lan_host_works;
        };
        host.on_wait_begin = [] {};
        host.on_wait_end = [] {};
        runtime.native_screens = true;
        // The same bytes are stored with and without the suffix, so a lookup by either name finds
        // the message box. They must be there before create_screen below asks for them.
        host.files["msgbox"] = host.files["msgbox.GUI"] =
            tovik::test::gui_bytes(tovik::test::message_box_file());
        runtime.message_box = runtime.create_screen("GuiMessageBox", std::string("msgbox"));
        serve("MSNSETUP", setup_file());
        // These values come back in the log: segment 5, four agents and filter 0 give "create 5 4
        // 0" on the online path.
        runtime.agent_count = 4;
        runtime.join_filter = 0;
        runtime.online_segment = 5;
        runtime.level_title = "Yemen";
    }
    void serve(const std::string& file, const NodeSpec& root) {
        tovik::test::serve_screen(host, file, root);
    }
    // Returns nothing because ASSERT_NE can be used only in a function returning void; the widget
    // is left in screen instead.
    void open() {
        screen = runtime.load_screen("GuiMissionSetup", std::string("MSNSETUP"));
        ASSERT_NE(screen, nullptr);
        runtime.activate_screen(screen, 0);
    }
    // Dereferences the lookup directly, so the name must be one the served file holds and open()
    // must have succeeded.
    Widget& child(const char* name) const { return *GuiRuntime::find_widget(screen, name); }
    void press(std::uint16_t button) { tovik::test::press_on(runtime, *screen, button); }
    std::vector<std::string> popups() const { return tovik::test::open_popups(runtime); }
    bool open_on_canvas() const { return tovik::test::on_canvas(runtime, screen); }
};

TEST(MissionSetup, WakeBindsShowsTheOptionsAndEntersTheGameRoom) {
    MissionSetup m;
    m.open();
    EXPECT_EQ(m.child("num_agents_txt").text, "4");
    EXPECT_EQ(m.child("join_filter_txt").text, "Anyone");
    EXPECT_EQ(m.child("mission_name").text, "Yemen");
    EXPECT_EQ(m.lobby, (std::vector<std::string>{"room"}));
    EXPECT_EQ(m.screen->data.mission_setup->room_joined, 1);
    // Sleep undoes what activation did: the room is left and the bound mark goes back to 0.
    m.runtime.sleep_by_type(*m.screen);
    EXPECT_EQ(m.lobby, (std::vector<std::string>{"room", "room leave"}));
    EXPECT_EQ(m.screen->data.mission_setup->bound, 0);

    // In the lobby channel (state 4) the channel is left and no room entered.
    MissionSetup c;
    c.lobby_state = 4;
    c.open();
    EXPECT_EQ(c.lobby, (std::vector<std::string>{"channel leave"}));
}

TEST(MissionSetup, AgentsAndTheJoinFilterWrapRound) {
    MissionSetup m;
    m.open();
    struct Step {
        const char* button;
        std::uint16_t pad;
        const char* agents;
        const char* filter;
    };
    // The rows build on each other, each starting from the values the row before left. From 4
    // agents, right gives 2, left gives 4 again and the next left gives 3, and the filter rows
    // then keep that 3.
    const Step steps[] = {
        {"num_agents", kPadRight, "2", "Anyone"},  // 4 wraps to 2
        {"num_agents", kPadLeft, "4", "Anyone"},   // 2 wraps to 4
        {"num_agents", kPadLeft, "3", "Anyone"},
        {"join_filter", kPadLeft, "3", "Cell"},    // 0 wraps to 2
        {"join_filter", kPadRight, "3", "Anyone"}, // 2 wraps to 0
        {"join_filter", kPadRight, "3", "Contacts"},
    };
    for (const Step& s : steps) {
        // The pad press goes to the screen, and the focused button decides whether the agents or
        // the filter are stepped.
        m.runtime.set_focus(&m.child(s.button));
        m.press(s.pad);
        EXPECT_EQ(m.child("num_agents_txt").text, s.agents) << s.button;
        EXPECT_EQ(m.child("join_filter_txt").text, s.filter) << s.button;
    }
    // A press of the button steps up.
    m.runtime.send_message(&m.child("num_agents"), m.screen, kMsgPressed, 0, 0);
    // The table left 3 agents, so one step up gives 4 without wrapping.
    EXPECT_EQ(m.runtime.agent_count, 4);
    // The screen tells its buttons apart by the sender, so a press without one is refused with an
    // error rather than ignored.
    EXPECT_EQ(error_of([&] { m.runtime.send_message(nullptr, m.screen, kMsgPressed, 0, 0); }),
              "gui runtime: unhosted a mission setup activation without a sender (reads sender +4) "
              "(00000000)");

    MissionSetup bare;
    bare.serve("MSNSETUP", setup_file(false));
    // Loads and activates in separate steps instead of calling open(), so that the load is done
    // outside error_of and the error is shown to come from activation.
    bare.screen = bare.runtime.load_screen("GuiMissionSetup", std::string("MSNSETUP"));
    EXPECT_EQ(error_of([&] { bare.runtime.activate_screen(bare.screen, 0); }),
              "gui runtime: unhosted 0041beb0 on a missing join_filter_txt (0041beb0)");
}

TEST(MissionSetup, AnOnlineGameWaitsForTheLobbysCallback) {
    MissionSetup m;
    m.open();
    // One callback whose first number is 1, the successful outcome; the failure case in the next
    // test has 0 there.
    m.callbacks = {{1, 0}};
    // Drops the "room" entry that opening logged.
    m.lobby.clear();
    m.press(kPadSquare);
    // Three waits match the fixture's script: two updates bring nothing and the third brings the
    // callback. The level state is written after that, once the game is known to exist.
    EXPECT_EQ(m.lobby, (std::vector<std::string>{"others reset", "modules", "create 5 4 0", "wait",
                                                 "wait", "wait", "level state 9 6 1"}));
    EXPECT_EQ(m.runtime.flow_request, 3);
    EXPECT_TRUE(m.runtime.start_networked);
    EXPECT_TRUE(m.runtime.start_requested);
    EXPECT_EQ(m.runtime.game_created, 1);
    EXPECT_EQ(m.runtime.saved_agent_count, 4);
    // The received mark is back at 0 once the creation has used the callback, so it cannot be
    // taken for the answer to a later one.
    EXPECT_EQ(m.runtime.lobby_callback_received, 0);
    EXPECT_TRUE(m.popups().empty());
}

TEST(MissionSetup, FailedCreationsShowTheirText) {
    struct Case {
        std::int32_t created;
        std::int32_t error;
        std::vector<LobbyCallback> callbacks;
        std::string popup;
        bool cleanup;
    };
    // The first two rows both answer the creation with 0 and show the same text; what differs is
    // the error code, the callback and whether cleanup is called. In the third the creation is
    // accepted and the callback, with 0 first, brings the failure, which has its own text and no
    // cleanup.
    const Case cases[] = {
        {0, 49, {}, "2 /L89", false},                       // refused at once
        {0, 0, {{1, 0}}, "2 /L89", true},                   // a callback, no game
        {1, 0, {{0, 4979248}}, "2 /Could not create", false},  // the lobby's failure
    };
    for (const Case& c : cases) {
        MissionSetup m;
        m.open();
        m.create_answer = c.created;
        m.error_code = c.error;
        m.callbacks = c.callbacks;
        m.press(kPadSquare);
        EXPECT_EQ(m.popups(), (std::vector<std::string>{c.popup})) << c.popup;
        // Turns the count into a yes or no, so the check is whether cleanup was called at all, not
        // how often.
        EXPECT_EQ(std::count(m.lobby.begin(), m.lobby.end(), "cleanup") > 0, c.cleanup) << c.popup;
        EXPECT_EQ(m.runtime.flow_request, 0);
        EXPECT_TRUE(m.open_on_canvas());
    }
}

TEST(MissionSetup, TheLanPathHostsAGame) {
    MissionSetup m;
    m.runtime.lan_mode = true;
    m.runtime.lan_session = true;
    m.runtime.join_filter = 2;
    m.open();
    m.lobby.clear();
    m.runtime.send_message(&m.child("begin_mission"), m.screen, kMsgPressed, 0, 0);
    // The request carries the name up to its zero byte, mission 5 from the segment, 4 agents and
    // filter 2. There are no modules, create or wait entries, so the LAN path does not wait for a
    // lobby callback.
    EXPECT_EQ(m.lobby, (std::vector<std::string>{"others reset", "lan host Nova 5 4 2",
                                                 "level state 9 6 1"}));
    EXPECT_EQ(m.runtime.flow_request, 3);
    EXPECT_TRUE(m.popups().empty());

    MissionSetup refused;
    refused.runtime.lan_mode = true;
    refused.lan_host_works = false;
    refused.open();
    refused.press(kPadSquare);
    EXPECT_EQ(refused.popups(), (std::vector<std::string>{"2 /L89"}));
    // The refused host call shows the same text as a refused online creation and leaves no game
    // marked as created.
    EXPECT_EQ(refused.runtime.game_created, 0);

    // Played over the LAN but not on its path: beginning does nothing more.
    MissionSetup played;
    // Sets the session without the LAN mode, so neither the host call nor the online creation is
    // made and the log ends after the reset.
    played.runtime.lan_session = true;
    played.open();
    played.lobby.clear();
    played.press(kPadSquare);
    EXPECT_EQ(played.lobby, (std::vector<std::string>{"others reset"}));
}

TEST(MissionSetup, ALanCallbackIsNotRecorded) {
    MissionSetup m;
    m.open();
    // The same message is sent twice and just this flag changes in between, so the flag alone
    // accounts for the difference. Message 30 carries 1 and 7, and the 7 is what ends up as the
    // callback value.
    m.runtime.lan_session = true;
    m.runtime.send_message(nullptr, m.screen, 30, 1, 7);
    EXPECT_EQ(m.runtime.lobby_callback_received, 0);
    m.runtime.lan_session = false;
    m.runtime.send_message(nullptr, m.screen, 30, 1, 7);
    EXPECT_EQ(m.runtime.lobby_callback_received, 1);
    EXPECT_EQ(m.runtime.lobby_callback_value, 7);
}

TEST(MissionSetup, TriangleReturnsToAnOpenJoinMissionScreen) {
    MissionSetup m;

    // Replaces the handlers of type 53 with plain ones that pass on to the generic widget calls,
    // so the join screen can open on the setup file's widgets. This has to happen before that
    // screen is loaded and activated.
    m.handlers.types[53].activate = [](GuiRuntime& r, Widget& w) { r.activate_widget(w); };
    m.handlers.types[53].wake = [](GuiRuntime& r, Widget& w) { r.wake_widget(w); };
    m.handlers.types[53].sleep = [](GuiRuntime& r, Widget& w) { r.sleep_widget(w); };
    m.handlers.types[53].update = [](GuiRuntime& r, Widget& w, float f) { r.update_children(w, f); };
    m.handlers.types[53].message = [](GuiRuntime&, Widget&, Widget*, std::uint16_t, std::int32_t,
                                      std::int32_t) { return false; };
    m.serve("JOINMIS", setup_file());
    Widget* join = m.runtime.load_screen("GuiNetJoinMission", std::string("JOINMIS"));
    ASSERT_NE(join, nullptr);
    m.runtime.activate_screen(join, 0);
    // Clears the shown bit alone, which leaves the join screen on the canvas but hidden; triangle
    // must find it there and show it. The cast is needed because ~ works on a promoted int.
    join->flags &= static_cast<std::uint16_t>(~kWidgetShown);
    m.open();
    m.press(kPadTriangle);
    EXPECT_FALSE(m.open_on_canvas());
    EXPECT_TRUE(join->has(kWidgetShown));
    EXPECT_TRUE(m.host.calls_of("wait_begin").empty());  // no navigator
}

TEST(MissionSetup, AMissingGameRoomGoesBackToTheCommandCenter) {
    MissionSetup m;
    // Has to be set before open(), since the room is entered during activation.
    m.room_answer = 0;
    m.open();
    EXPECT_EQ(m.popups(), (std::vector<std::string>{"2 /L90"}));
    // Answers the popup by hand with the number 11, on which the screen closes and the navigator
    // takes over.
    m.runtime.send_message(nullptr, m.screen, kMsgPopupAnswered, 11, 0);
    EXPECT_FALSE(m.open_on_canvas());
    EXPECT_EQ(m.host.calls_of("wait_begin").size(), 1u);  // the navigator's wait

    MissionSetup out;
    // Segment 9 has no entry in the mission table. The start is called directly on the canvas, so
    // no screen needs to be open for the check to be reached.
    out.runtime.online_segment = 9;
    EXPECT_EQ(error_of([&] { frontend_screens::start_online_mission(out.runtime, out.runtime.canvas); }),
              "gui runtime: unhosted app +248 outside the online mission table 004acb30 (004acb30)");
}

}  // namespace mission_setup_screen_test
