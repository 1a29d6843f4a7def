/*
 * Drives the options screen through a GUI runtime with a recording host, and checks what the
 * screen shows, what the host is told and what the committed record holds. The fixture prepares
 * screen files, strings and host answers; a test then opens the screen, sends it messages or pad
 * keys, and compares the calls logged since the last host.calls.clear(). Two copies of the
 * settings matter: runtime.committed_options, shown on waking, and the screen's own options, which
 * a change edits and applies at once. Saving carries the screen's copy into the committed one;
 * leaving with Triangle applies the committed values again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"
#include "gui_options_record.h"
#include "pause_screen_fixture.h"
#include "scripted_card.h"

namespace tovik::gui {
namespace {

using tovik::test::error_of;

struct GameOptionsTest : tovik::test::PauseScreenTest {
    // First parameter of each kMsgPlaySound message that reaches the canvas, in order of arrival.
    // A test that compares the whole list clears it after opening the screen, so that only later
    // sounds count.
    std::vector<std::int32_t> canvas_sounds;
    // Milliseconds the host reports. The value stands still until a test adds to it, which lets
    // the video test stop at exactly 8000 ms and then at 8001.
    std::uint32_t clock = 1000;
    // Handle for the next host popup, one higher for each popup opened. In the video test the two
    // switch questions take 40 and 41, so the keep question is 42, the handle that the host is
    // later told to close.
    std::int32_t next_popup = 40;

    void SetUp() override {
        PauseScreenTest::SetUp();
        // Both names serve the same widget tree. The in-game tests open GAMEOPT2, the others
        // GAMEOPT, so the name differs in the recorded calls while the widgets are the same.
        serve("GAMEOPT", tovik::test::options_screen_tree());
        serve("GAMEOPT2", tovik::test::options_screen_tree());
        // The digit at the end of a key is the mode or tab number: sound mode 1 reads AudioMode1
        // and shows "Mono", and tab 3 reads OptionsHeader3 and shows "KICK". KickMessageSend is a
        // format string, in which %s takes the player's name and %% comes out as one percent sign.
        host.strings = {{"AudioMode0", "Stereo"},
                        {"AudioMode1", "Mono"},
                        {"VideoMode0", "Interlace"},
                        {"VideoMode1", "Progressive"},
                        {"OptionsHeader0", "CONTROLS"},
                        {"OptionsHeader3", "KICK"},
                        {"ControlInvert", "Inverted"},
                        {"ControlNormal", "Normal"},
                        {"MB_On", "On"},
                        {"MB_Off", "Off"},
                        {"ProscanSwitchT", "Switch?"},
                        {"ProscanSwitchM", "Really?"},
                        {"ProscanValidT", "Keep?"},
                        {"ProscanValidM", "Keep it?"},
                        {"KickTitleSend", "Kick"},
                        {"KickMessageSend", "Kick %s now? 100%%"},
                        {"ToKick", "to kick"},
                        {"ToSave", "to save"}};
        // Called before the single hooks are set, so that a hook assigned below wins over one this
        // call may have set.
        quiet_options_host();
        // The lambda reads the member when it is called, so adding to clock takes effect without
        // setting the hook again.
        host.on_clock_ms = [this] { return clock; };
        host.on_play_widget_sound = [](auto...) { return true; };
        host.on_host_popup_open = [this](auto...) { return next_popup++; };
        host.on_host_popup_close = [](auto...) {};
        host.on_kick_player = [](auto...) {};
        runtime.message_observer = [this](Widget*, Widget* receiver, std::uint16_t id,
                                          std::int32_t p1) {
            // Sounds sent to other widgets are left out, so the list holds what the canvas was
            // asked to play and nothing else.
            if (receiver == &runtime.canvas && id == kMsgPlaySound) canvas_sounds.push_back(p1);
        };
    }
    // Loads the screen from the given file and wakes it. A test that wants other starting values,
    // host answers or an in-game state must set them before this call, because waking reads them.
    Widget& open_options(const std::string& file = "GAMEOPT") {
        Widget* screen = runtime.load_screen("GuiGameOptions", file);
        EXPECT_NE(screen, nullptr);
        runtime.activate_screen(screen, 0);
        // Popups go to the host, which records them.
        runtime.native_screens = false;
        return *screen;
    }
    // Gives the screen's live state, not a copy, so a test can write options, tab or
    // video_test_running through it. Such a write changes the field alone; the drawn text follows
    // after game_options_refresh().
    GuiGameOptionsData& data(Widget& screen) { return *screen.data.game_options; }
    // Sends the button's pressed message straight to the screen. Focus and pad routing take no
    // part, so a button in a group that has not been entered can be used too; the key tests go
    // through press() and let_go() instead.
    void pressed(Widget& screen, const std::string& button) {
        runtime.dispatch_message(screen, named(button), kMsgPressed, 0, 0);
    }
};

// apply_options() acts on the fields whose mask bits are set. Each case starts with an empty log
// and brightness 0, so an extra call or an unexpected brightness shows up as a mismatch.
TEST_F(GameOptionsTest, ApplyingHandsEachFieldToTheHost) {
    // rumble is not set here and keeps its default of 1, which is why the rumble case expects
    // pad_vibration_enable(1).
    OptionsRecord record;
    record.manual_aim = 1;
    record.free_look_x = 0;
    record.free_look_y = 1;
    record.sfx_volume = 0.5f;
    record.voice_volume = 0.25f;
    record.music_volume = 1.0f;
    record.sound_mode = 1;
    record.gamma = 0.4f;
    record.video_mode = 1;
    // Differs from the record's 0.4 on purpose of the video mode case: 191.25 x 1.0 gives 191,
    // while the record's own gamma would give 76.
    runtime.committed_options.gamma = 1.0f;
    struct Case {
        std::uint32_t mask;
        std::vector<std::string> calls;
        std::uint8_t brightness;
    };
    // Volumes are scaled by 1024: 0.5 becomes 512, 0.25 becomes 256 and 1.0 becomes 1024. The
    // channel numbers do not follow the order of the calls: effects use channel 0, voices 2 and
    // music 1.
    const Case cases[] = {
        {kOptionManualAim | kOptionFreeLookX | kOptionFreeLookY,
         {"has_options_player()", "set_player_option(372, 1)", "has_options_player()",
          "set_player_option(373, 0)", "has_options_player()", "set_player_option(374, 1)"},
         0},
        {kOptionRumble, {"pad_vibration_enable(1)"}, 0},
        {kOptionSfxVolume | kOptionVoiceVolume | kOptionMusicVolume,
         {"has_sound()", "set_channel_volume(0, 512)", "has_sound()", "set_channel_volume(2, 256)",
          "has_sound()", "set_channel_volume(1, 1024)"},
         0},
        {kOptionSoundMode, {"has_sound()", "set_output_mode(1)"}, 0},
        // 191.25 x 0.4 = 76.5: the byte keeps 76.
        {kOptionGamma, {}, 76},
        // Video mode 1 is host mode 4; the brightness follows the committed gamma.
        {kOptionVideoMode, {"set_video_mode(4)"}, 191},
        // Bits that name no field do nothing.
        {0x300, {}, 0},
    };
    // The two has_ questions are in the list, so the cases also pin that presence is asked again
    // before each single setting and not once for a group.
    const std::vector<std::string> operations{
        "has_options_player", "set_player_option", "pad_vibration_enable", "has_sound",
        "set_channel_volume", "set_output_mode",   "set_video_mode"};
    for (const Case& c : cases) {
        host.calls.clear();
        runtime.brightness = 0;
        runtime.apply_options(record, c.mask);
        EXPECT_EQ(calls_among(operations), c.calls) << c.mask;
        EXPECT_EQ(runtime.brightness, c.brightness) << c.mask;
    }
    // Without a player or a sound manager those settings are skipped; video
    // mode 0 follows the boot mode.
    host.on_has_options_player = [] { return false; };
    host.on_has_sound = [] { return false; };
    // With this answer video mode 0 becomes host mode 2. The video test leaves the hook as the
    // fixture set it and sees host mode 0 for the same setting.
    host.on_boot_video_mode = [] { return true; };
    record.video_mode = 0;
    host.calls.clear();
    runtime.apply_options(record, kOptionAllFields);
    // calls_among() filters by name but keeps the order in which the host was called: the
    // vibration call comes first in the result although its name is last in this list.
    EXPECT_EQ(calls_among({"set_player_option", "set_channel_volume", "set_output_mode",
                           "set_video_mode", "pad_vibration_enable"}),
              (std::vector<std::string>{"pad_vibration_enable(1)", "set_video_mode(2)"}));
}

// Fields not written here keep their defaults, so the expected texts and slider values also pin
// those: voices at 1.0, music at 0.8 and free_look_x at 1.
TEST_F(GameOptionsTest, WakingShowsTheCommittedRecord) {
    runtime.committed_options.manual_aim = 1;
    runtime.committed_options.rumble = 0;
    runtime.committed_options.free_look_y = 1;
    runtime.committed_options.sfx_volume = 0.3f;
    runtime.committed_options.gamma = 0.55f;
    runtime.committed_options.sound_mode = 1;
    runtime.committed_options.video_mode = 1;
    Widget& screen = open_options();
    // The two free look rows read their byte in opposite ways: free_look_x shows "Normal" for 1,
    // while free_look_y shows "Inverted" for 1. Manual aim also shows "Normal" for 1.
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"value_manualaim", "Normal"}, {"value_rumble", "Off"},
        {"value_freelookx", "Normal"}, {"value_freelooky", "Inverted"},
        {"value_mode_btn", "Mono"},    {"value_videomode", "Progressive"}};
    for (const auto& [name, text] : texts) EXPECT_EQ(named(name)->text, text) << name;
    struct Slider {
        std::string name;
        std::int32_t value;
        std::int32_t step;
    };
    // Sliders hold percentages of the record's fractions, so 0.3 shows as 30 and 0.55 as 55. Gamma
    // moves in steps of 5, the three volumes in steps of 10.
    for (const Slider& s : {Slider{"slider_sfx", 30, 10}, Slider{"slider_voices", 100, 10},
                            Slider{"slider_music", 80, 10}, Slider{"slider_gamma", 55, 5}}) {
        const GuiSliderWidgetData& slider = *named(s.name)->data.slider;
        EXPECT_EQ(slider.value, s.value) << s.name;
        EXPECT_EQ(slider.step, s.step) << s.name;
        EXPECT_EQ(slider.maximum, 100);
    }
    // A freshly woken screen counts as saved. Square then has nothing to write, as the saving test
    // shows.
    EXPECT_EQ(data(screen).saved, 1);
    EXPECT_EQ(data(screen).tab_buttons[2]->value, 2);
    EXPECT_EQ(named("player_list")->data.text_list->cursor, named("select_config_select"));
    // In the front end the host hears of the wake; the groups wait disabled.
    EXPECT_EQ(calls_among({"options_wake", "options_screen_woken"}),
              (std::vector<std::string>{"options_wake()", "options_screen_woken(<GAMEOPT>)"}));
    EXPECT_FALSE(named("control_grp")->has(kWidgetEnabled));
    // The video row can be used in the front end; the kick tab test finds it disabled in a level.
    EXPECT_TRUE(named("value_videomode")->has(kWidgetEnabled));
}

// The modes are used to build string keys and just 0 and 1 have one, so other values raise an
// error, negative ones included. The third case keeps a valid sound mode so that the video mode is
// the one to raise.
TEST_F(GameOptionsTest, ARecordOutsideItsModesRaisesAtTheRefresh) {
    struct Case {
        std::int32_t sound_mode;
        std::int32_t video_mode;
        std::string error;
    };
    const Case cases[] = {
        {2, 0, "gui runtime: unhosted a sound mode outside AudioMode0..1 (0029aa50)"},
        {-1, 0, "gui runtime: unhosted a sound mode outside AudioMode0..1 (0029aa50)"},
        {0, 5, "gui runtime: unhosted a video mode outside VideoMode0..1 (0029aa50)"},
    };
    Widget& screen = open_options();
    for (const Case& c : cases) {
        data(screen).options.sound_mode = c.sound_mode;
        data(screen).options.video_mode = c.video_mode;
        // The mask has all its bits set, so both mode rows are refreshed in one call.
        EXPECT_EQ(error_of([&] { runtime.game_options_refresh(screen, 0xFFFFFFFFu); }), c.error);
    }
}

// Follows one screen through edits, the voice slider's delayed change, and the two steps of
// Triangle. The parts build on each other: the values changed at the start decide what the restore
// at the end has to send.
TEST_F(GameOptionsTest, ChangesApplyAtOnceAndBackRestoresTheCommittedValues) {
    Widget& screen = open_options();
    host.calls.clear();
    pressed(screen, "value_rumble");
    pressed(screen, "value_mode_btn");
    pressed(screen, "value_mode_btn");  // wraps back to 0
    pressed(screen, "value_freelookx");
    // 0.4 x 1024 is 409.6, and the host gets 409. This slider also plays a test sound on each
    // change, unlike the voice slider, which waits for the button.
    runtime.dispatch_message(screen, named("slider_sfx"), kMsgSliderValue, 40, 0);
    runtime.dispatch_message(screen, named("slider_gamma"), kMsgSliderValue, 20, 0);
    // The voice slider changes nothing until its button is let go.
    runtime.dispatch_message(screen, named("slider_voices"), kMsgSliderValue, 10, 0);
    // pad_vibration_start is in the filter but not in the result: switching rumble off runs no
    // test vibration.
    EXPECT_EQ(calls_among({"pad_vibration_enable", "pad_vibration_start", "set_output_mode",
                           "set_player_option", "set_channel_volume", "play_options_sound"}),
              (std::vector<std::string>{"pad_vibration_enable(0)", "set_output_mode(1)",
                                        "set_output_mode(0)", "set_player_option(373, 0)",
                                        "set_channel_volume(0, 409)",
                                        "play_options_sound(1, 1, \"G_DESERTEAGLE44\")"}));
    EXPECT_EQ(named("value_rumble")->text, "Off");
    EXPECT_EQ(named("value_mode_btn")->text, "Stereo");
    EXPECT_EQ(runtime.brightness, 38);  // 191.25 x 0.2
    EXPECT_EQ(data(screen).options.voice_volume, 1.0f);
    // The edits have reached the host but not the committed record, which is what makes the
    // restore below possible.
    EXPECT_EQ(runtime.committed_options.rumble, 1);

    // Turning rumble back on runs a test vibration.
    host.calls.clear();
    pressed(screen, "value_rumble");
    EXPECT_EQ(calls_among({"pad_vibration_enable", "pad_vibration_start"}),
              (std::vector<std::string>{"pad_vibration_enable(1)",
                                        "pad_vibration_start(0, 1, 255, 1, 1)"}));

    // The voice slider, moved and let go.
    named("slider_voices")->data.slider->value = 30;
    // The button's release is handled for the focused widget, so the slider needs the focus before
    // let_go(). Its value was written directly, with no slider message.
    runtime.set_focus(named("slider_voices"));
    host.calls.clear();
    EXPECT_TRUE(let_go(kPadRight));
    EXPECT_EQ(data(screen).options.voice_volume, 0.3f);
    // 0.3 x 1024 is 307.2, sent as 307. The volume is set before the two samples play, so they are
    // heard at the new level.
    EXPECT_EQ(calls_among({"set_channel_volume", "play_options_sound"}),
              (std::vector<std::string>{"set_channel_volume(2, 307)",
                                        "play_options_sound(0, 4, \"30_30_10\")",
                                        "play_options_sound(2, 4, \"30_30_10\")"}));

    // Triangle inside a group goes back to the tab row; on the tab row it
    // puts the committed values back and leaves for the title screen.
    data(screen).tab = 1;
    EXPECT_TRUE(press(kPadTriangle));
    EXPECT_EQ(runtime.focused(), named("1volume"));
    EXPECT_TRUE(named("optionmain_grp")->has(kWidgetEnabled));
    host.calls.clear();
    host.on_host_screen_create = [](auto...) { return nullptr; };  // no title screen here
    EXPECT_TRUE(press(kPadTriangle));
    // Only fields that differ from the committed record are sent. Rumble was switched off and on
    // again, so it matches and causes no call. The effects volume goes back to 0.8, and 0.8 x 1024
    // is 819.2, sent as 819.
    EXPECT_EQ(calls_among({"set_channel_volume", "set_player_option", "pad_vibration_enable"}),
              (std::vector<std::string>{"set_player_option(373, 1)", "set_channel_volume(0, 819)",
                                        "set_channel_volume(2, 1024)"}));
    // The committed gamma brings the brightness from 38 back to 0, so the restore covers gamma
    // although it makes no call in the list above.
    EXPECT_EQ(runtime.brightness, 0);
    EXPECT_TRUE(runtime.canvas.children.empty());
    // Vibration is stopped before the host hears that the screen sleeps.
    EXPECT_EQ(calls_among({"options_sleep", "pad_vibration_stop"}),
              (std::vector<std::string>{"pad_vibration_stop()", "options_sleep()"}));
}

// The keys a player presses on the sound tab's output row, routed as the
// pad's events are: the confirm button steps the mode and the drawn text
// follows it; the arrows leave a button's value alone (they move sliders).
TEST_F(GameOptionsTest, KeysOnTheOutputRowStepTheModeTheRowShows) {
    struct Case {
        std::vector<std::uint16_t> keys;
        const char* shown;
        std::vector<std::string> output_calls;
    };
    const std::vector<Case> cases{
        {{kPadCross}, "Mono", {"set_output_mode(1)"}},
        {{kPadCross, kPadCross}, "Stereo", {"set_output_mode(1)", "set_output_mode(0)"}},
        {{kPadRight}, "Stereo", {}},
        {{kPadLeft}, "Stereo", {}},
    };
    Widget& screen = open_options();
    // The tab is chosen first and its group entered second, the order a player would follow; after
    // that the row can take the focus and receive keys.
    runtime.game_options_show_tab(screen, 1);
    runtime.game_options_enter_group(screen);
    for (const Case& c : cases) {
        // The mode is put back by hand for each case, and the refresh redraws the row to match.
        // The log is cleared after that, so only the keys' own calls are compared.
        data(screen).options.sound_mode = 0;
        runtime.game_options_refresh(screen, kOptionSoundMode);
        runtime.set_focus(named("value_mode_btn"));
        // Stops the test if the starting text is wrong, since the results below would then say
        // nothing about the keys.
        ASSERT_EQ(named("value_mode_btn")->text, "Stereo");
        host.calls.clear();
        for (std::uint16_t key : c.keys) {
            press(key);
            let_go(key);
        }
        EXPECT_EQ(named("value_mode_btn")->text, c.shown) << c.keys.size() << " keys, first " << c.keys[0];
        EXPECT_EQ(calls_among({"set_output_mode"}), c.output_calls) << c.keys[0];
        // One output call means one step, from 0 to 1. No call leaves 0, and two calls step to 1
        // and wrap back to 0.
        EXPECT_EQ(data(screen).options.sound_mode, c.output_calls.size() == 1 ? 1 : 0) << c.keys[0];
    }
}

// Square behaves differently for an unchanged and a changed record. The first half must run before
// any edit, while the screen still counts as saved.
TEST_F(GameOptionsTest, SavingWithoutChangesOnlyPlaysSoundFour) {
    Widget& screen = open_options();
    canvas_sounds.clear();
    EXPECT_TRUE(press(kPadSquare));
    EXPECT_EQ(canvas_sounds, std::vector<std::int32_t>{4});
    // A change commits the record and starts the card save of the options
    // file; the card in the slot is not formatted, so the save asks first.
    host.on_card_wait_poll = [] {};
    tovik::test::add_card_strings(host);
    // manual_aim goes from 0 to 1 in the screen's copy; the committed record takes it over only
    // when Square is pressed.
    pressed(screen, "value_manualaim");
    EXPECT_TRUE(press(kPadSquare));
    EXPECT_EQ(runtime.committed_options.manual_aim, 1);
    // Starting the save clears the flag. The card question is still open at this point, so nothing
    // has been written yet.
    EXPECT_EQ(data(screen).saved, 0);
    EXPECT_EQ(data(screen).save.mode, 4);
    EXPECT_EQ(runtime.card_owner, GuiRuntime::kCardOwnerSaveFlow);
    // Only the last popup is compared, so the test does not depend on whether others were opened
    // before it.
    EXPECT_EQ(host.calls_of("host_popup_open").back(),
              "host_popup_open(5, \"MC_ALERT\", \"MC_ASKFORMAT\", <GAMEOPT>, 0)");
    // Saving again starts the save of the same record again.
    EXPECT_TRUE(press(kPadSquare));
    EXPECT_EQ(data(screen).save.mode, 4);
}

// Switching from mode 0 to 1 asks first, then applies the mode and asks whether to keep it.
// Without an answer the test ends by itself once more than 8000 ms have passed. Switching from 1
// to 0 needs neither question.
TEST_F(GameOptionsTest, TheVideoTestRevertsAfter8001Milliseconds) {
    Widget& screen = open_options();
    const std::vector<std::string> video{"host_popup_open", "host_popup_close", "set_video_mode",
                                         "app_suspend", "app_resume"};
    host.calls.clear();
    pressed(screen, "value_videomode");
    // The row shows the new mode while the question is still open; the host has not been told to
    // switch.
    EXPECT_EQ(named("value_videomode")->text, "Progressive");
    // Declining the question leaves mode 0 without a host call.
    runtime.dispatch_message(screen, nullptr, kMsgPopupDeclined, 11, 0);
    EXPECT_EQ(named("value_videomode")->text, "Interlace");
    EXPECT_EQ(
        calls_among(video),
        (std::vector<std::string>{"host_popup_open(5, \"Switch?\", \"Really?\", <GAMEOPT>, 11)"}));

    pressed(screen, "value_videomode");
    host.calls.clear();
    runtime.dispatch_message(screen, nullptr, kMsgPopupAnswered, 11, 0);
    // The keep question is opened before the mode changes, and the change itself runs between
    // app_suspend and app_resume.
    EXPECT_EQ(calls_among(video), (std::vector<std::string>{
                                      "host_popup_open(5, \"Keep?\", \"Keep it?\", <GAMEOPT>, 12)",
                                      "app_suspend(1)", "set_video_mode(4)", "app_resume()"}));
    EXPECT_EQ(data(screen).video_test_running, 1);
    host.calls.clear();
    // Exactly 8000 ms is not yet enough. The next millisecond ends the test, so the limit is a
    // strict "more than 8000".
    clock += 8000;
    runtime.update_by_type(screen, 1.0f);
    EXPECT_EQ(calls_among(video), std::vector<std::string>{});
    clock += 1;
    runtime.update_by_type(screen, 1.0f);
    // The old mode is set first and the open keep question, handle 42, is closed after it.
    EXPECT_EQ(calls_among(video),
              (std::vector<std::string>{"app_suspend(1)", "set_video_mode(0)", "app_resume()",
                                        "host_popup_close(42)"}));
    EXPECT_EQ(named("value_videomode")->text, "Interlace");
    EXPECT_EQ(data(screen).video_test_running, 0);

    // Switching from 1 applies mode 0 at once; keeping the test stops it.
    data(screen).options.video_mode = 1;
    host.calls.clear();
    pressed(screen, "value_videomode");
    EXPECT_EQ(calls_among(video),
              (std::vector<std::string>{"app_suspend(1)", "set_video_mode(0)", "app_resume()"}));
    // The flag is set by hand to stand for a running test, so that the yes to question 12 can be
    // checked without going through the whole switch again.
    data(screen).video_test_running = 1;
    runtime.dispatch_message(screen, nullptr, kMsgPopupAnswered, 12, 0);
    EXPECT_EQ(data(screen).video_test_running, 0);
}

TEST_F(GameOptionsTest, TheKickTabListsTheOtherPlayersOfAHostedGame) {
    runtime.in_game = true;
    runtime.network_game = true;
    runtime.hosting_network_game = true;
    // The first number's top byte is the slot, the second marks this machine and the last is the
    // presence. Of the four, one is this machine, one has a slot that is no client and one has no
    // controller, which leaves a single row.
    std::vector<GuiHost::NetworkPlayer> players(4);
    players[0] = {0x01000000, 1, 0, 0, 1};  // this machine
    players[1] = {0x03000000, 0, 0, 0, 1};  // slot 3: client 2
    players[2] = {0x06000000, 0, 0, 0, 1};  // slot 6 is no client
    players[3] = {0x02000000, 0, 0, 0, 1};  // slot 2, without a controller
    // Captures the vector by reference, so clearing the present fields later in the test is seen
    // at the next update.
    host.on_network_player_map = [&](std::int32_t i) { return players[static_cast<size_t>(i)]; };
    host.on_player_has_controller = [](std::int32_t i) { return i != 3; };
    host.on_player_callout_name = [](std::int32_t i) { return "agent" + std::to_string(i); };
    Widget& screen = open_options("GAMEOPT2");
    EXPECT_TRUE(named("3kick")->has(kWidgetEnabled));
    EXPECT_FALSE(named("value_videomode")->has(kWidgetEnabled));

    runtime.game_options_show_tab(screen, 3);
    EXPECT_EQ(named("label_controlsettings")->text, "KICK");
    EXPECT_FALSE(named("buttonsquare")->has(kWidgetShown));
    EXPECT_TRUE(named("buttonx")->has(kWidgetShown));
    EXPECT_EQ(named("label_to_map")->text, "to kick");
    // The list is filled by the update, not by showing the tab, so this call has to come before
    // the entries are read.
    runtime.update_by_type(screen, 1.0f);
    const GuiTextListWidgetData& list = *named("player_list")->data.text_list;
    // Only the player in slot 3 is a client that can be kicked.
    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_EQ(list.entries[0].text, "agent1");
    // The row carries the client number, one less than the slot: slot 3 gives 2. That number, not
    // the row or the player index, goes to kick_player().
    EXPECT_EQ(list.entries[0].value, 2);
    EXPECT_FALSE(named("select_config_select")->has(kWidgetShown));

    // Choosing a row asks, with the string filled in; yes kicks the client.
    host.calls.clear();
    // The last argument is the row. Row 0 asks; row 5 further down lies past the single entry and
    // asks nothing.
    runtime.dispatch_message(screen, named("player_list"), kMsgCellChosen, 0, 0);
    runtime.dispatch_message(screen, nullptr, kMsgPopupAnswered, 13, 0);
    EXPECT_EQ(calls_among({"host_popup_open", "kick_player"}),
              (std::vector<std::string>{
                  "host_popup_open(5, \"Kick\", \"Kick agent1 now? 100%\", <GAMEOPT2>, 13)",
                  "kick_player(2)"}));
    // A row past the end asks nothing.
    host.calls.clear();
    runtime.dispatch_message(screen, named("player_list"), kMsgCellChosen, 0, 5);
    EXPECT_TRUE(calls_among({"host_popup_open"}).empty());
    // Square saves nothing while the kick legend shows.
    EXPECT_TRUE(press(kPadSquare));

    // Down to one player: back to the tab row with the kick tab disabled.
    players[1].present = players[2].present = players[3].present = 0;
    runtime.update_by_type(screen, 1.0f);
    EXPECT_FALSE(named("3kick")->has(kWidgetEnabled));
    // The kick tab is disabled and cannot hold the focus, so the focus lands on the tab before it.
    EXPECT_EQ(runtime.focused(), named("2video"));
}

TEST_F(GameOptionsTest, InALevelWithOnePlayerTheKickTabCannotTakeTheFocus) {
    runtime.in_game = true;
    runtime.network_game = true;
    runtime.hosting_network_game = true;
    // Only index 0 is present, which makes one player although the game is a hosted network game.
    host.on_network_player_map = [](std::int32_t i) {
        GuiHost::NetworkPlayer player;
        player.present = i == 0 ? 1 : 0;
        return player;
    };
    Widget& screen = open_options("GAMEOPT2");
    EXPECT_FALSE(named("3kick")->has(kWidgetEnabled));
    EXPECT_FALSE(named("3kick")->can_take_focus());
    EXPECT_EQ(runtime.network_player_count(), 1);
    runtime.network_game = false;
    // The count is also 1 without a network game, so it does not drop to zero there.
    EXPECT_EQ(runtime.network_player_count(), 1);
    // Right with nothing focused is the console's null read.
    runtime.canvas.focus = nullptr;
    EXPECT_EQ(error_of([&] { runtime.input_by_type(screen, tovik::test::pad_event(kPadRight)); }),
              "gui runtime: unhosted Right with no canvas focus (null +10 read) (00299cc4)");
    // A tab whose group the file lacks.
    screen.data.game_options->groups[1] = nullptr;
    // The entry for tab 1 was just cleared, so showing that tab raises the error instead of
    // writing through the null group.
    EXPECT_EQ(error_of([&] { runtime.game_options_show_tab(screen, 1); }),
              "gui runtime: unhosted an options group missing from the file (null +14 write) "
              "(00299b28)");
}

}  // namespace
}  // namespace tovik::gui
