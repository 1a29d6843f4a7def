/*
 * Tests the lobby in which up to four players of a network game choose equipment, report ready and
 * wait for the host to start. The fixture keeps a small player map and a separate local status,
 * and the recording host serves both to the runtime. Tests open the screen, send it button
 * messages, input or frame updates, and check widgets, per-player rows, roster counters and
 * recorded calls. Statuses run from 0 for none yet through 1 equipping, 2 ready and 3 in game to
 * 4, set once play begins. The default setup is a client with two players present, and host tests
 * set hosting_network_game before opening.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "error_text.h"
#include "gui_runtime.h"
#include "gui_screen_writer.h"
#include "loadout_fixture.h"
#include "recording_gui_host.h"

namespace tovik::gui {
namespace {

using tovik::test::error_of;
using tovik::test::gui_bytes;
using tovik::test::node;
using tovik::test::NodeSpec;
using tovik::test::RecordingGuiHost;

// Builds four player rows whose widget names differ only in their leading digit.
NodeSpec eqsetup_file() {
    NodeSpec root = node("GuiWidget", "eqsetup");
    root.children = {node("GuiButtonWidget", "readybutton"), node("GuiButtonWidget", "equipbutton"),
                     node("GuiCharacterDisplay", "playercharacter"),
                     node("GuiTextWidget", "waitingforhost")};
    for (int n = 1; n <= 4; ++n) {
        const std::string row = std::to_string(n);
        NodeSpec group = node("GuiWidget", row + "player_stats_grp");
        group.rect = {100.0f * n, 50.0f, 90.0f, 40.0f};
        NodeSpec name = node("GuiTextWidget", row + "value_agentname");
        // Child positions are absolute, not relative to the group: row 1 has its group at 100 and
        // its name at 105. Moving a group must therefore move its children too.
        name.rect = {100.0f * n + 5.0f, 55.0f, 80.0f, 10.0f};
        group.children = {name, node("GuiTextWidget", row + "value_rank"),
                          node("GuiTextWidget", row + "value_status"),
                          node("GuiWidget", row + "headset")};
        root.children.push_back(group);
        // The code name sits beside the group under the root, so it is not one of the group's
        // children.
        root.children.push_back(node("GuiTextWidget", row + "value_codename"));
    }
    return root;
}

// One entry of the network player map. The position in the array is the map index, which is
// independent of the slot.
struct TestPlayer {
    bool present = false;
    std::int32_t slot = 1;  // the key's bits 24-30
    bool local = false;
    std::uint8_t status = 1;
    bool headset = false;
};

// The loadout lobby of a network game over a player map the test keeps.
struct EquipmentSetupTest : ::testing::Test {
    RecordingGuiHost host;
    GuiRuntime runtime{host};
    std::array<TestPlayer, 4> players{};
    // Kept apart from players[0].status: pressing ready changes this value, while the row texts
    // follow the map entry until a test changes that too.
    std::uint8_t local_status = 1;
    bool playing = false;
    // Has to match the two clients reported below for the host to be able to start; one test
    // lowers it to 1.
    std::int32_t valid_clients = 2;
    std::vector<std::int32_t> messages_to_headsets;
    Widget* screen = nullptr;

    void SetUp() override {
        runtime.native_screens = true;
        runtime.in_game = true;
        runtime.network_game = true;
        runtime.roster_size = 2;
        // The fields are present, slot, local, status and headset: a local player in slot 1 and a
        // remote one in slot 2, both equipping.
        players[0] = {true, 1, true, 1, false};
        players[1] = {true, 2, false, 1, false};
        host.strings = {{"PlayerName0", "ghost"},     {"PlayerName1", "Wren"},
                        {"PlayerName2", "c"},         {"PlayerName3", "d"},
                        {"EQS_START", "Start"},       {"EQS_WAITING", "Waiting"},
                        {"EQS_EQUIP", "Equip"},       {"EQS_STAT_EQUIP", "Equipping"},
                        {"EQS_STAT_READY", "Ready"},  {"EQS_STAT_INGAME", "In game"},
                        {"EQS_COUNTDOWN", "Go in %d"}};
        host.on_font_line_height = [](std::int32_t) { return std::uint8_t{8}; };
        host.on_network_player_map = [this](std::int32_t index) {
            // at() throws for an index outside the four entries, so a wrong map index cannot read
            // past the array.
            const TestPlayer& p = players.at(static_cast<std::size_t>(index));
            GuiHost::NetworkPlayer player;
            player.present = p.present ? 1 : 0;
            // Slot 1 gives 0x01001234, which is the 16781876 seen in the recorded sound call.
            player.key = (p.slot << 24) | 0x1234;
            player.local = p.local ? 1 : 0;
            player.status = p.status;
            player.headset = p.headset ? 1 : 0;
            return player;
        };
        host.on_disguise_skeleton_count = [] { return 0; };
        host.on_set_local_player_status = [this](std::int32_t status) {
            local_status = static_cast<std::uint8_t>(status);
        };
        host.on_local_player_status = [this] { return local_status; };
        host.on_roster_player_sound = [](const std::string&, std::int32_t) {};
        host.on_valid_client_count = [this] { return valid_clients; };
        host.on_client_count = [] { return 2; };
        host.on_pending_world_sends = [] { return false; };
        host.on_network_game_playing = [this] { return playing; };
        host.on_set_network_ready_byte = [](std::uint8_t) {};
        host.on_network_ready_byte = [] { return 0; };
        host.on_mark_game_started = [] {};
        host.on_send_play_game = [] {};
        host.on_level_start_after_loadout = [] {};
        host.on_set_network_player_status = [](std::int32_t, std::int32_t) {};
        host.on_send_agent_data = [] {};
        host.on_headset_update = [](std::int32_t) {};
        host.on_headset_owner = [] { return 0; };
        // The first weapon encodes the map index, 100 for player 0 and 101 for player 1, so a row
        // shows whose data filled it.
        host.on_player_attach_table = [](std::int32_t player) {
            AttachTable table;
            table.attach[0] = 100 + player;
            return table;
        };
        host.on_player_agent_record = [](std::int32_t, AgentRecordBytes&) { return true; };
        host.on_agent_name = [](std::int32_t player) { return "Agent" + std::to_string(player); };
        host.on_network_rank_text = [](std::int32_t) { return std::string("Captain"); };
        // Only player 0 has a tag, which covers both forms of the name: "[TAG] Agent0" and plain
        // "Agent1".
        host.on_network_agent_name = [](std::int32_t player) -> std::optional<std::string> {
            if (player == 0) return std::string("TAG");
            return std::nullopt;
        };
        host.on_loadout_pending_clear = [] {};
        host.files["eqsetup"] = host.files["eqsetup.GUI"] = gui_bytes(eqsetup_file());
    }

    void open() {
        screen = tovik::test::open_loadout_screen(runtime, "GuiEquipmentSetup", "eqsetup");
        ASSERT_NE(screen, nullptr);
    }
    GuiEquipmentSetupData& data() { return *screen->data.equipment_setup; }
    Widget& widget(const std::string& name) { return tovik::test::named_widget(screen, name); }
    // Sends the message a pressed button would send to its screen; returns whether it was handled.
    bool press_ready() {
        return runtime.send_message(&widget("readybutton"), screen, kMsgPressed, 0, 0);
    }
    // The argument is elapsed time in frames, 30 to the second, and may be fractional.
    void tick(float frames) { runtime.update_by_type(*screen, frames); }
};

TEST_F(EquipmentSetupTest, TwoPlayersStandApartAndTheirGroupsMoveRight) {
    open();
    // Two figures stand 2.8 apart, centred on zero.
    EXPECT_FLOAT_EQ(data().figure_positions[0][0], -1.4f);
    EXPECT_FLOAT_EQ(data().figure_positions[1][0], 1.4f);
    EXPECT_FLOAT_EQ(data().figure_positions[2][0], 1.4f);  // untouched
    EXPECT_FLOAT_EQ(data().figure_positions[3][0], 4.2f);
    // The groups of present players move right by 163, from 100 to 263 and from 200 to 363; the
    // third, whose player is absent, keeps its 300.
    EXPECT_FLOAT_EQ(widget("1player_stats_grp").rect[0], 263.0f);
    EXPECT_FLOAT_EQ(widget("1value_agentname").rect[0], 268.0f);  // and what is below it
    EXPECT_FLOAT_EQ(widget("2player_stats_grp").rect[0], 363.0f);
    EXPECT_FLOAT_EQ(widget("3player_stats_grp").rect[0], 300.0f);
    for (const char* hidden : {"3player_stats_grp", "4player_stats_grp"})
        EXPECT_FALSE(widget(hidden).has(kWidgetShown)) << hidden;
    EXPECT_TRUE(widget("2player_stats_grp").has(kWidgetShown));
    EXPECT_EQ(widget("playercharacter").data.figure_callback, 0x2A5460u);
    EXPECT_EQ(widget("readybutton").text, "Equip");  // a client's
    EXPECT_EQ(widget("2value_status").text, "Equipping");
    EXPECT_FALSE(widget("waitingforhost").has(kWidgetShown));
    EXPECT_FALSE(screen->has(kWidgetReleaseWhenClosed));
    // The local player's slot sound, with its bytes rewritten.
    EXPECT_EQ(host.calls_of("roster_player_sound"),
              (std::vector<std::string>{"roster_player_sound(\"\x02\x14_1_1\", 16781876)"}));
    EXPECT_EQ(runtime.player_sounds[3], "\x02\x14_2_4");
}

TEST_F(EquipmentSetupTest, TheCodeNameIsBracketedColouredAndUpperCased) {
    open();
    // The bytes 0x11 and 0x10 switch the colour on and off inside the brackets.
    EXPECT_EQ(widget("1value_codename").text, "[\x11GHOST\x10]");
    EXPECT_EQ(runtime.player_code_name(1), "[\x11WREN\x10]");
    // The accented letter is two bytes in UTF-8, both above 0x7F, and upper-casing accepts only
    // ASCII.
    host.strings["PlayerName2"] = "caf\xC3\xA9";
    EXPECT_EQ(error_of([&] { runtime.player_code_name(2); }),
              "gui runtime: unhosted toupper of a byte >= 0x80 (reads below the ctype table "
              "00499c71) (0012b290)");
    host.strings.erase("PlayerName3");
    EXPECT_EQ(error_of([&] { runtime.player_code_name(3); }),
              "gui runtime: unhosted sprintf %s of the missing string 'PlayerName3' (0035cb60)");
}

TEST_F(EquipmentSetupTest, TheLocalPlayerMustHoldASlotOfTheFour) {
    struct Case {
        std::int32_t slot;
        bool local;
        std::string error;
    };
    // Slots 1 to 4 are valid, so 5 and 0 test both ends. The last case has a valid slot, but
    // neither player in the map is local.
    const Case cases[] = {
        {5, true,
         "gui runtime: unhosted a local player slot outside 0048baa0's four names (002a5288)"},
        {0, true,
         "gui runtime: unhosted a local player slot outside 0048baa0's four names (002a5288)"},
        {1, false,
         "gui runtime: unhosted g_LocalPlayer +30 +c (the local player is not in the network "
         "game's map) (002a5254)"},
    };
    for (const Case& c : cases) {
        players[0] = {true, c.slot, c.local, 1, false};
        // Loads the screen directly rather than through open(), since the error is raised during
        // loading and no widget comes back.
        EXPECT_EQ(
            error_of([&] { runtime.load_screen("GuiEquipmentSetup", std::string("eqsetup")); }),
            c.error);
    }
}

TEST_F(EquipmentSetupTest, TheHostsReadyWaitsUntilEveryPlayerIsEquipping) {
    runtime.hosting_network_game = true;
    open();
    EXPECT_EQ(widget("readybutton").text, "Waiting");
    struct Case {
        std::uint8_t other_status;
        std::uint8_t local_after;
        std::size_t started_marks;
    };
    // The mark count is cumulative over the loop, so the last row's 1 means that the third press
    // added none.
    const Case cases[] = {
        {0, 1, 0},  // a player with no status yet: nothing happens
        {1, 3, 1},  // one still equipping: the host goes in game
        {2, 3, 1},  // the second press does not mark the start again
    };
    for (const Case& c : cases) {
        players[1].status = c.other_status;
        EXPECT_TRUE(press_ready());
        EXPECT_EQ(local_status, c.local_after) << int(c.other_status);
        EXPECT_EQ(host.calls_of("mark_game_started").size(), c.started_marks);
        // Puts the host back to equipping so that the next press starts from the same status.
        if (local_status == 3) local_status = 1;
    }
    // One valid client against two connected ones. The press is still consumed, but the status
    // stays at 1.
    valid_clients = 1;  // too few valid clients: the game cannot start
    players[1].status = 2;
    EXPECT_TRUE(press_ready());
    EXPECT_EQ(local_status, 1);
}

TEST_F(EquipmentSetupTest, AClientsReadyToggles) {
    open();
    EXPECT_TRUE(press_ready());
    EXPECT_EQ(local_status, 2);
    EXPECT_EQ(widget("readybutton").text, "Waiting");
    EXPECT_TRUE(press_ready());
    EXPECT_EQ(local_status, 1);
    EXPECT_EQ(widget("readybutton").text, "Equip");
    // Once the game is already playing, the same button no longer toggles: it sets status 4,
    // starts the level and closes the lobby.
    playing = true;
    EXPECT_TRUE(press_ready());
    EXPECT_EQ(local_status, 4);
    EXPECT_EQ(host.calls_of("level_start_after_loadout").size(), 1u);
    EXPECT_TRUE(runtime.canvas.children.empty());
}

TEST_F(EquipmentSetupTest, TheUpdateFillsTheRowsAndNamesAfterElevenFrames) {
    open();
    players[1].headset = true;
    players[1].status = 2;
    // The headset icon is expected in row 2 only, where the map entry has a headset and the owner
    // is player 1.
    host.on_headset_owner = [] { return 1; };
    // Eleven frames leave the name empty; the twelfth fills it.
    for (int frame = 1; frame <= 11; ++frame) tick(1.0f);
    EXPECT_EQ(widget("1value_agentname").text, "");
    tick(1.0f);
    EXPECT_EQ(widget("1value_agentname").text, "[TAG] Agent0");
    ASSERT_TRUE(widget("1value_agentname").layout);
    EXPECT_EQ(widget("1value_agentname").layout->option_a, 1);  // one line,
    EXPECT_EQ(widget("1value_agentname").layout->option_b, 1);  // shortened with "..."
    EXPECT_EQ(widget("2value_agentname").text, "Agent1");
    EXPECT_EQ(widget("2value_rank").text, "Captain");
    EXPECT_EQ(widget("1value_status").text, "Equipping");
    EXPECT_EQ(widget("2value_status").text, "Ready");
    EXPECT_EQ(widget("3value_status").text, "");
    EXPECT_TRUE(widget("2headset").has(kWidgetShown));
    EXPECT_FALSE(widget("1headset").has(kWidgetShown));
    // Rows are indexed by client, which is the slot minus one: slot 2 fills rows[1]. A row without
    // a player has -1 in row_absent.
    EXPECT_EQ(data().rows[1].weapons[0], 101);
    EXPECT_EQ(data().rows[2].row_absent, -1);
    EXPECT_EQ(data().start_state, 1);
    EXPECT_EQ(runtime.roster_row, 0);
    EXPECT_EQ(host.calls_of("send_agent_data").size(), 2u);
    // Each entry gives the row, the key in hex and the status, with L for the local player; "-" is
    // an absent player. So 2:02001234/2 is row 2, slot 2, ready.
    EXPECT_EQ(runtime.diagnostic_lines.back(),
              "002a2f00 roster: 1:01001234/1L 2:02001234/2 3:- 4:- start level 1 (00506508 = 0)");
    // Slot 5 would be client 4, beyond the four rows, so the update raises an error.
    players[1].slot = 5;
    EXPECT_EQ(error_of([&] { tick(1.0f); }),
              "gui runtime: unhosted a player slot above 3 (00506518 / display +48 index) "
              "(002a3080)");
}

// A key whose slot bits are 0 names client 0: the client index never goes
// below 0, so the second row's player fills client 0's figure and counters.
TEST_F(EquipmentSetupTest, AKeyOfSlotZeroIsClientZero) {
    open();
    players[0].present = false;
    players[1].slot = 0;
    tick(1.0f);
    // 101 is the weapon of map entry 1, which proves that the second player's data landed in
    // client 0's row.
    EXPECT_EQ(data().rows[0].weapons[0], 101);
    EXPECT_EQ(data().rows[0].row_absent, 0);
    EXPECT_EQ(runtime.player_announced[0], 1);
    EXPECT_EQ(runtime.roster_text_updates[0], 1u);
    EXPECT_EQ(runtime.roster_text_updates[1], 0u);
}

TEST_F(EquipmentSetupTest, TheCountdownShowsItsSecondsAndTheHostStartsPastThreeHundred) {
    runtime.hosting_network_game = true;
    open();
    // The countdown runs with the host in game and the other player ready.
    players[0].status = 3;
    players[1].status = 2;
    struct Case {
        float frames;
        std::string label;
        std::size_t plays;
    };
    // 300 frames are ten seconds, and the rest is rounded up: after 299 frames one thirtieth of a
    // second is left and the label says 1. At exactly 300 it says 0 but play is not sent; frame
    // 301 sends it.
    const Case cases[] = {{299.0f, "Go in 1", 0}, {1.0f, "Go in 0", 0}, {1.0f, "Go in 0", 1}};
    for (const Case& c : cases) {
        tick(c.frames);
        EXPECT_EQ(widget("waitingforhost").text, c.label);
        EXPECT_TRUE(widget("waitingforhost").has(kWidgetShown));
        EXPECT_EQ(host.calls_of("send_play_game").size(), c.plays);
    }
    EXPECT_EQ(widget("readybutton").text, "Start");
    // Losing a player's status cancels the countdown: the elapsed time returns to zero, the text
    // is hidden and the host's own status is sent as 1 again.
    players[1].status = 0;  // the game cannot start: the host goes back to equipping
    tick(1.0f);
    EXPECT_EQ(runtime.countdown_ready, 0);
    EXPECT_EQ(runtime.countdown_elapsed, 0.0f);
    EXPECT_EQ(host.calls_of("set_network_player_status"),
              (std::vector<std::string>{"set_network_player_status(0, 1)"}));
    EXPECT_FALSE(widget("waitingforhost").has(kWidgetShown));
    EXPECT_EQ(widget("readybutton").text, "Waiting");
}

TEST_F(EquipmentSetupTest, TheSpinTurnsTheTopScreensFiguresAndWraps) {
    open();
    GuiInputEvent event;
    event.code = kPadL2;
    EXPECT_TRUE(runtime.input_by_type(*screen, event));
    event.code = kPadR2;
    EXPECT_TRUE(runtime.input_by_type(*screen, event));
    EXPECT_EQ(data().spin, 0.0f);  // both held
    // The event still carries R2, so this releases R2 and leaves L2 held alone, which spins in the
    // positive direction.
    event.released = 1;
    EXPECT_TRUE(runtime.input_by_type(*screen, event));
    EXPECT_EQ(data().spin, 1.0f);
    data().turn[2] = 3.1f;
    // A held button turns a figure by pi each second, so this many frames add exactly 0.1. 3.1
    // becomes 3.2, passes pi and wraps to about -3.08.
    const float frames = 0.1f * 30.0f / kGuiPi;
    tick(frames);
    const float turned = 3.1f + frames / 30.0f * kGuiPi;
    EXPECT_FLOAT_EQ(data().turn[2], turned - 2.0f * kGuiPi);
    // Waking stops the spin and sets the angle back to pi, whatever it had reached.
    runtime.wake_by_type(*screen);  // already awake: the wake still resets the figure
    EXPECT_EQ(data().spin, 0.0f);
    EXPECT_EQ(data().turn[2], kGuiPi);
}

TEST_F(EquipmentSetupTest, LeftAndRightWalkTheButtonsAndEquipOpensTheLoadoutScreen) {
    host.on_play_widget_sound = [](std::int32_t, Widget*, bool) { return true; };
    open();
    ASSERT_EQ(runtime.focused(), &widget("readybutton"));
    host.calls.clear();
    GuiInputEvent event;
    event.code = kPadRight;
    EXPECT_TRUE(runtime.input_by_type(*screen, event));
    EXPECT_EQ(runtime.focused(), &widget("equipbutton"));
    EXPECT_TRUE(runtime.input_by_type(*screen, event));  // wraps to the first
    EXPECT_EQ(runtime.focused(), &widget("readybutton"));
    EXPECT_EQ(host.calls_of("play_widget_sound").size(), 2u);
    // Up is consumed but does not move the focus; only Left and Right walk the buttons.
    event.code = kPadUp;
    EXPECT_TRUE(runtime.input_by_type(*screen, event));
    EXPECT_EQ(runtime.focused(), &widget("readybutton"));
    host.on_player_attach_table = [](std::int32_t) { return AttachTable{}; };
    // No eqmodify file is installed in this test, so opening the loadout screen fails and the
    // error names it.
    EXPECT_EQ(
        error_of([&] { runtime.send_message(&widget("equipbutton"), screen, kMsgPressed, 0, 0); }),
        "gui runtime: unhosted 00418a80 GuiEquipmentModify \"eqmodify\" failed (002a24f0)");
}

// A network game's loadout screen needs its "waitingforhost" text on every
// update: a disc whose eqmodify lacks it leaves EQUIP doing nothing but
// saying so, the lobby on screen (its first update ended the game).
TEST_F(EquipmentSetupTest, EquipOnALoadoutScreenWithoutItsWaitTextDoesNothingAndSaysSo) {
    // The file can be loaded but has no "waitingforhost" widget, which is the one thing this test
    // is about.
    NodeSpec modify = node("GuiWidget", "eqmodify");
    modify.children = {node("GuiTextListWidget", "weaponlist"), node("GuiWidget", "select_weapon_highlight"),
                       node("GuiTextWidget", "value_agent"), node("GuiTextWidget", "value_rank")};
    host.files["eqmodify"] = host.files["eqmodify.GUI"] = gui_bytes(modify);
    host.on_player_attach_table = [](std::int32_t) { return AttachTable{}; };
    host.on_agent_rank = [] { return std::string("Captain"); };
    open();
    // Ready rather than equipping, so that a refused EQUIP which still changed the status would be
    // noticed.
    local_status = 2;
    runtime.diagnostic_lines.clear();
    EXPECT_TRUE(runtime.send_message(&widget("equipbutton"), screen, kMsgPressed, 0, 0));
    EXPECT_EQ(runtime.find_open_screen("GuiEquipmentSetup"), screen);
    EXPECT_EQ(local_status, 2);
    runtime.destroy_roots();
    EXPECT_EQ(runtime.find_open_screen("GuiEquipmentModify"), nullptr);
    ASSERT_EQ(runtime.diagnostic_lines.size(), 1u);
    EXPECT_NE(runtime.diagnostic_lines[0].find("no \"waitingforhost\""), std::string::npos)
        << runtime.diagnostic_lines[0];
    // The lobby has to survive a further update after the refusal, not just the press itself.
    tick(1.0f);
    EXPECT_EQ(runtime.find_open_screen("GuiEquipmentSetup"), screen);
}

TEST_F(EquipmentSetupTest, PlayClosesTheLobbyAtOnce) {
    open();
    // With the game not yet playing the call changes nothing and returns false.
    EXPECT_FALSE(runtime.close_loadout_for_play());
    EXPECT_EQ(runtime.find_open_screen("GuiEquipmentSetup"), screen);
    playing = true;
    EXPECT_TRUE(runtime.close_loadout_for_play());
    EXPECT_EQ(runtime.find_open_screen("GuiEquipmentSetup"), nullptr);
    // The closed widget is only flagged as freed, so its pointer can still be read here.
    EXPECT_TRUE(screen->freed);
    EXPECT_EQ(local_status, 4);
    EXPECT_EQ(host.calls_of("loadout_pending_clear").size(), 1u);
    // Outside a network game the call returns before it asks the host whether play has begun, so
    // no such call is recorded even though playing is still true.
    runtime.network_game = false;
    host.calls.clear();
    EXPECT_FALSE(runtime.close_loadout_for_play());
    EXPECT_TRUE(host.calls_of("network_game_playing").empty());
}

}  // namespace
}  // namespace tovik::gui
