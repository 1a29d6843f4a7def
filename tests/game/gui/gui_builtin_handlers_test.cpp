/*
 * Drives the runtime's built-in widget handlers and checks what they change, report and ask of the
 * host. The tests build widgets by numeric type, send pad events, messages, wakes, sleeps or timed
 * updates through the runtime, and read the outcome from three places: the widget's own data, the
 * messages collected in bubbles, and the calls logged by the recording host. Host callbacks are
 * installed before the action that uses them. For input and messages the returned bool tells
 * whether the handler took the event, and expected failures are compared as error text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "error_text.h"
#include "gui_runtime.h"
#include "gui_screen_writer.h"
#include "recording_gui_host.h"

namespace tovik::gui {
namespace {

using tovik::test::error_of;
using tovik::test::gui_bytes;
using tovik::test::NodeSpec;
using tovik::test::RecordingGuiHost;

// With released left at 0 the event is a press; pad(code, 1) gives the release of the same button.
GuiInputEvent pad(std::uint16_t code, std::uint16_t released = 0) {
    GuiInputEvent event;
    event.code = code;
    event.released = released;
    return event;
}

// The host is declared before the runtime because members are constructed in that order and the
// runtime is built from the host; destruction then runs in reverse, so the host outlives the
// runtime.
struct HandlerTest : ::testing::Test {
    RecordingGuiHost host;
    GuiRuntime runtime{host};
    std::vector<std::string> bubbles;

    void SetUp() override {
        runtime.native_screens = true;
        runtime.bubble_observer = [this](Widget* widget, std::uint16_t id, std::int32_t p1,
                                         std::int32_t) {
            // The fourth argument is dropped, so an entry reads name, id, p1: "ok 16 1" is id 16
            // from the widget "ok" with p1 equal to 1.
            bubbles.push_back(widget->name + " " + std::to_string(id) + " " + std::to_string(p1));
        };
    }
    // Links both ways, parent pointer and child list, so children stand in the order they were
    // made. The fixture keeps only the reference the factory hands back and never frees the
    // widget.
    Widget& make(std::uint8_t type, const std::string& name, Widget* parent = nullptr) {
        Widget& widget = widget_factory_by_id(runtime, type);
        widget.name = name;
        if (parent) {
            widget.parent = parent;
            parent->children.push_back(&widget);
        }
        return widget;
    }
    // The result keeps the order in which the calls were made, even across different operations,
    // which lets a test check sequences and not just counts.
    std::vector<std::string> calls_among(const std::vector<std::string>& operations) const {
        return host.calls_among(operations);
    }
};

// A confirm message counts only when the button itself sent it; a press of cross is what makes the
// button bubble.
TEST_F(HandlerTest, AButtonConfirmsOnlyItsOwnMessage) {
    Widget& panel = make(0, "panel");
    Widget& button = make(2, "ok", &panel);
    // The sender here is the panel, so the button refuses the message and bubbles nothing.
    EXPECT_FALSE(runtime.dispatch_message(button, &panel, kMsgConfirm, 0, 0));
    EXPECT_TRUE(bubbles.empty());
    EXPECT_TRUE(runtime.input_by_type(button, pad(kPadCross)));
    EXPECT_EQ(bubbles, (std::vector<std::string>{"ok 16 1"}));
    EXPECT_FALSE(runtime.input_by_type(button, pad(kPadCross, 1)));
    EXPECT_FALSE(runtime.input_by_type(button, pad(kPadSquare)));
}

// A press moves the value by 10 and holds it within 0 to 100. The new value is bubbled under id 29
// only if the slider has a track, but the value moves either way.
TEST_F(HandlerTest, ASliderClampsAndReportsOnlyWithItsTrack) {
    struct Case {
        std::uint8_t vertical;
        std::uint16_t button;
        std::int32_t start;
        std::uint8_t track;
        std::int32_t value;
        std::vector<std::string> bubbled;
    };
    // In the third case 5 - 10 would be -5, so the value stops at 0 and 0 is reported. The first
    // case shows that a press which cannot move the value still reports it.
    const Case cases[] = {
        {1, kPadDown, 100, 1, 100, {"slider 29 100"}},  // at maximum, pressed again
        {1, kPadDown, 100, 0, 100, {}},
        {1, kPadUp, 5, 1, 0, {"slider 29 0"}},
        {0, kPadRight, 50, 1, 60, {"slider 29 60"}},
        {0, kPadLeft, 50, 0, 40, {}},
    };
    for (const Case& c : cases) {
        // A fresh slider per case keeps one case's value out of the next, while bubbles belongs to
        // the fixture and has to be cleared by hand.
        Widget& slider = make(15, "slider");
        GuiSliderWidgetData& data = *slider.data.slider;
        data.vertical = c.vertical;
        data.value = c.start;
        data.axis = 0;
        data.has_track[0] = c.track;
        bubbles.clear();
        // The press counts as handled even when the value stays put or nothing is bubbled.
        EXPECT_TRUE(runtime.input_by_type(slider, pad(c.button)));
        EXPECT_EQ(data.value, c.value);
        EXPECT_EQ(bubbles, c.bubbled);
    }
    // A vertical slider leaves right to others, and it ignores the release of its own down button.
    Widget& slider = make(15, "slider");
    slider.data.slider->vertical = 1;
    EXPECT_FALSE(runtime.input_by_type(slider, pad(kPadRight)));
    EXPECT_FALSE(runtime.input_by_type(slider, pad(kPadDown, 1)));
}

// With no linked text there is nothing to scroll, so up and down are reported as unhandled and can
// be used elsewhere.
TEST_F(HandlerTest, ABriefingPaneScrollsItsTextOrPassesUpAndDown) {
    Widget& pane = make(19, "pane");
    EXPECT_FALSE(runtime.input_by_type(pane, pad(kPadUp)));
    EXPECT_FALSE(runtime.input_by_type(pane, pad(kPadDown)));
    // Triangle looks for the start menu's screen, which is not served here.
    EXPECT_TRUE(runtime.input_by_type(pane, pad(kPadTriangle)));

    Widget& text = make(18, "text");
    pane.data.linked_text = &text;
    GuiMLTextWidgetData& lines = *text.data.ml_text;
    lines.lines = {"a", "b", "c", "d"};
    // Four lines with two visible give a last top line of 4 - 2 = 2. The four presses below reach
    // it after two, and the other two are still handled without scrolling further.
    lines.visible_lines = 2;
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(runtime.input_by_type(pane, pad(kPadDown)));
    EXPECT_EQ(lines.top_line, 2);
    EXPECT_TRUE(runtime.input_by_type(pane, pad(kPadUp)));
    EXPECT_EQ(lines.top_line, 1);

    // Start closes the page and the pause menu and resumes the world.
    host.on_world_fader = [](std::int32_t) {};
    EXPECT_TRUE(runtime.input_by_type(pane, pad(kPadStart)));
    EXPECT_EQ(host.calls_of("world_fader"), std::vector<std::string>{"world_fader(0)"});
}

// Walks three handlers up to the point where they need something the test has not supplied, and
// checks both the error text and the state set before it.
TEST_F(HandlerTest, HandlersReachingLaterScreensNameThem) {
    Widget& show = make(22, "show");
    show.data.slide_show->groups = {GuiSlideGroup{"g", {GuiSlide{}, GuiSlide{}}, 0}};
    // Nothing shown yet: right shows the first slide, then the next.
    EXPECT_TRUE(runtime.input_by_type(show, pad(kPadRight)));
    EXPECT_EQ(show.data.slide_show->current_group, 0);
    EXPECT_EQ(show.data.slide_show->groups[0].current, 0);
    EXPECT_TRUE(runtime.input_by_type(show, pad(kPadRight)));
    EXPECT_EQ(show.data.slide_show->groups[0].current, 1);
    host.on_card_wait_poll = [] {};
    Widget& save = make(34, "save");
    Widget& slot = make(2, "3slot", &save);
    // The string table has no MC_ALERT entry, so the save flow stops with this error as soon as it
    // needs that text.
    EXPECT_EQ(error_of([&] { runtime.dispatch_message(save, &slot, kMsgPressed, 0, 0); }),
              "gui runtime: unhosted a NULL string MC_ALERT in the save flow (003fdb50)");
    // The slot number is already stored when the error is raised. It matches the digit at the
    // start of the name "3slot".
    EXPECT_EQ(save.data.agent_save->save.slot, 3);
    // The loadout screen's network update is built: it needs its wait label.
    runtime.network_game = true;
    host.on_player_attach_table = [](std::int32_t) { return AttachTable{}; };
    // Only player 0 is present; for other indexes the record comes back with present at 0.
    host.on_network_player_map = [](std::int32_t index) {
        GuiHost::NetworkPlayer player;
        player.present = index == 0 ? 1 : 0;
        return player;
    };
    // The widget is made without children, so there is no "waitingforhost" label for the network
    // update to find.
    Widget& modify = make(31, "modify");
    EXPECT_EQ(error_of([&] { runtime.update_by_type(modify, 1.0f); }),
              "gui runtime: unhosted EQMODIFY's +958 \"waitingforhost\" is null (002c0478)");
}

// L1 and R1 take hold of the map and step to the previous or next waypoint, letting go of L1
// releases it, and select resets it. The release of select and a press of cross are left
// unhandled.
TEST_F(HandlerTest, TheMapScreenDrivesTheHudMap) {
    host.on_hud_map_hold = [] {};
    // The two waypoint hooks answer differently on purpose: the step that returns true is followed
    // by a sound, the one that returns false is not.
    host.on_hud_map_previous_waypoint = [] { return true; };
    host.on_hud_map_next_waypoint = [] { return false; };
    host.on_hud_map_release = [] {};
    host.on_hud_map_reset = [] {};
    // The generic lambda accepts whatever arguments the host passes, since the test checks them
    // through the recorded call.
    host.on_play_widget_sound = [](auto...) { return true; };
    Widget& map = make(35, "map");
    EXPECT_TRUE(runtime.input_by_type(map, pad(kPadL1)));
    EXPECT_TRUE(runtime.input_by_type(map, pad(kPadL1, 1)));
    EXPECT_TRUE(runtime.input_by_type(map, pad(kPadR1)));
    EXPECT_TRUE(runtime.input_by_type(map, pad(kPadSelect)));
    EXPECT_FALSE(runtime.input_by_type(map, pad(kPadSelect, 1)));
    EXPECT_FALSE(runtime.input_by_type(map, pad(kPadCross)));
    EXPECT_EQ(
        calls_among({"hud_map_hold", "hud_map_previous_waypoint", "hud_map_next_waypoint",
                     "hud_map_release", "hud_map_reset", "play_widget_sound"}),
        (std::vector<std::string>{"hud_map_hold()", "hud_map_previous_waypoint()",
                                  "play_widget_sound(5793296, <map>, false)", "hud_map_release()",
                                  "hud_map_hold()", "hud_map_next_waypoint()", "hud_map_reset()"}));
}

// The same call opens and closes the map, and it returns true only when the map has been opened.
TEST_F(HandlerTest, ToggleMapOpensAndClosesTheMapScreen) {
    NodeSpec root;
    root.name = "mapscreen";
    NodeSpec dark;
    dark.name = "backdark";
    root.children = {dark};
    // The same bytes are served under the name with and without its extension, so a lookup by
    // either finds the screen.
    host.files["MAPSCRN"] = host.files["MAPSCRN.GUI"] = gui_bytes(root);
    host.on_pad_reset_mask = [](std::int32_t) {};
    host.on_hud_map_open = [] {};
    host.on_hud_map_close = [] {};

    // An open menu blocks the map: the toggle returns false and no screen is created. The flag
    // must go back to 0 before the next toggle can open it.
    runtime.menu_open = 1;
    EXPECT_FALSE(runtime.toggle_map());
    EXPECT_EQ(runtime.find_open_screen("GuiMapScreen"), nullptr);
    runtime.menu_open = 0;

    EXPECT_TRUE(runtime.toggle_map());
    Widget* map = runtime.find_open_screen("GuiMapScreen");
    // The assertion ends the test here on a null pointer, because the lines below dereference it.
    ASSERT_NE(map, nullptr);
    // The screen's linked widget is its first child, which is "backdark" in the file built above.
    EXPECT_EQ(map->linked, map->children[0]);
    EXPECT_EQ(map->woken, 1);
    EXPECT_FALSE(runtime.toggle_map());
    // The pointer is read again after the close, so the test relies on the screen being put to
    // sleep and not destroyed.
    EXPECT_EQ(map->woken, 0);
    // The call record is not cleared between toggles, so this list covers the refused one as well
    // as the open and the close.
    EXPECT_EQ(
        calls_among({"pad_reset_mask", "hud_map_open", "hud_map_close"}),
        (std::vector<std::string>{"pad_reset_mask(-65)", "pad_reset_mask(-65)", "hud_map_open()",
                                  "pad_reset_mask(-65)", "hud_map_close()"}));
}

TEST_F(HandlerTest, TheCaretPulsesBetweenGreyBlueAndWhite) {
    Widget& edit = make(5, "edit");
    runtime.caret_phase = 250.0f;
    // A step of 0 frames leaves the phase where the test put it and only recomputes the colour
    // from it.
    runtime.update_by_type(edit, 0.0f);
    EXPECT_EQ(runtime.caret_colour,
              (std::array<float, 4>{96.0f / 255.0f, 126.0f / 255.0f, 132.0f / 255.0f, 1.0f}));
    runtime.caret_phase = 0.0f;
    runtime.update_by_type(edit, 0.0f);
    EXPECT_EQ(runtime.caret_colour, (std::array<float, 4>{1.0f, 1.0f, 1.0f, 1.0f}));
    // Fifteen frames are a quarter of the way round again.
    runtime.caret_phase = 0.0f;
    runtime.update_by_type(edit, 15.0f);
    // 500 over 15 frames is about 33.3 a frame, which a float cannot hold exactly, hence the
    // tolerance.
    EXPECT_NEAR(runtime.caret_phase, 500.0f, 0.01f);
}

// A full turn takes 120 frames, so each frame adds 3 degrees; the angle field counts frames and
// not degrees.
TEST_F(HandlerTest, TheCurrentWeaponDisplaySpinsOnceEveryHundredTwentyFrames) {
    Widget& display = make(26, "display");
    GuiWeaponDisplayData& data = *display.data.weapon_display;
    for (int frame = 0; frame < 60; ++frame) runtime.update_by_type(display, 1.0f);
    EXPECT_EQ(data.angle, 60.0f);
    // After 60 frames the turn is 180 degrees about the vertical axis. The cosine entries 0 and 10
    // are -1, and entries 5 and 15 are untouched by the turn.
    EXPECT_EQ(data.orientation[0], -1.0f);
    EXPECT_EQ(data.orientation[5], 1.0f);
    EXPECT_EQ(data.orientation[10], -1.0f);
    // This is a sine entry. The sine of a float pi is tiny but not exactly 0, so it gets a bound
    // where the cosines are compared exactly.
    EXPECT_LT(std::fabs(data.orientation[2]), 1e-6f);
    EXPECT_EQ(data.orientation[15], 1.0f);
    for (int frame = 0; frame < 60; ++frame) runtime.update_by_type(display, 1.0f);
    // At 120 the angle wraps to exactly 0, which gives an exact identity matrix with no rounding
    // left over.
    EXPECT_EQ(data.angle, 0.0f);
    EXPECT_EQ(data.orientation,
              (std::array<float, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    // With current set to 0 the display does not turn: the angle reads 0 after a step of 7 frames.
    data.current = 0;
    runtime.update_by_type(display, 7.0f);
    EXPECT_EQ(data.angle, 0.0f);
}

// Follows one bitmap through a change while asleep and a change while awake; only the second loads
// a texture.
TEST_F(HandlerTest, SetBitmapReplacesTheTextureAndUpperCasesTheName) {
    host.on_release_bitmap_texture = [](std::int32_t) {};
    host.on_load_bitmap_texture = [](std::int32_t, const std::string&) {
        return GuiHost::BitmapTexture{9, 64, 32};
    };
    Widget& bitmap = make(23, "bitmap");
    GuiBitmapWidgetData& data = *bitmap.data.bitmap;
    data.texture = 4;
    // While the widget is asleep, set_bitmap releases the old texture and stores the new name, but
    // leaves the texture at -1 without loading.
    bitmap.flags &= static_cast<std::uint16_t>(~kWidgetAwake);
    EXPECT_TRUE(runtime.set_bitmap(bitmap, "zi_05.tga", 1));
    EXPECT_EQ(data.texture, -1);
    EXPECT_EQ(data.file, "ZI_05.TGA");
    bitmap.flags |= kWidgetAwake;
    // The byte 0xE9 comes through unchanged while the ASCII letters around it are upper-cased, so
    // the conversion must not depend on a locale that maps it.
    EXPECT_TRUE(runtime.set_bitmap(bitmap, "b\xe9.tga", 0));
    EXPECT_EQ(data.file, "B\xe9.TGA");
    EXPECT_EQ(data.texture, 9);
    EXPECT_EQ(data.height, 32u);
    // There is one release for two changes: the texture was already -1 at the second, so nothing
    // was left to free.
    EXPECT_EQ(calls_among({"release_bitmap_texture", "load_bitmap_texture"}),
              (std::vector<std::string>{"release_bitmap_texture(4)",
                                        "load_bitmap_texture(0, \"B\xe9.TGA\")"}));
}

TEST_F(HandlerTest, TheBackdropSwallowsPageSoundsAndPausesTheGame) {
    host.on_game_sound_pause = [](std::int32_t) {};
    host.on_hud_ticker_visible = [](std::int32_t) {};
    Widget& backdrop = make(14, "backdrop");
    // The sound message is swallowed when its first parameter is 3 and passed on when it is 1.
    EXPECT_TRUE(runtime.dispatch_message(backdrop, nullptr, kMsgPlaySound, 3, 0));
    EXPECT_FALSE(runtime.dispatch_message(backdrop, nullptr, kMsgPlaySound, 1, 0));
    runtime.wake_by_type(backdrop);
    runtime.sleep_by_type(backdrop);
    // In a network game waking still hides the ticker but no longer pauses the sound, which is why
    // the expected list ends with a lone hud_ticker_visible(0).
    runtime.network_game = true;
    runtime.wake_by_type(backdrop);
    EXPECT_EQ(calls_among({"game_sound_pause", "hud_ticker_visible"}),
              (std::vector<std::string>{"game_sound_pause(1)", "hud_ticker_visible(0)",
                                        "game_sound_pause(0)", "hud_ticker_visible(1)",
                                        "hud_ticker_visible(0)"}));
}

// What triangle does depends on where the focus is, while start closes the menu even with no focus
// at all.
TEST_F(HandlerTest, StartAndPortMenusCloseOrPassOnTheirButtons) {
    Widget& menu = make(13, "menu");
    Widget& group = make(0, "group", &menu);
    Widget& entry = make(2, "entry", &group);
    Widget& other = make(2, "other", &menu);
    // Only "entry" sits inside the button group. "other" hangs directly from the menu, so the two
    // take different paths on triangle.
    menu.data.start_menu->button_group = &group;
    host.on_world_fader = [](std::int32_t) {};
    host.on_pad_reset = [] {};
    struct Case {
        Widget* focus;
        std::uint16_t button;
        std::string error;
        bool handled;
        std::vector<std::string> calls;  // the fader and pad resets it made
    };
    const std::vector<std::string> closed{"pad_reset()", "world_fader(0)", "world_fader(0)"};
    const Case cases[] = {
        {nullptr,
         kPadTriangle,
         "gui runtime: unhosted triangle with no canvas focus (null +1c read) (00456744)",
         false,
         {}},
        // Triangle on an entry closes the menu as start does.
        {&entry, kPadTriangle, "", true, closed},
        // Elsewhere it goes back through the objectives input; no menu
        // screen is served, so nothing opens.
        {&other, kPadTriangle, "", true, {}},
        {nullptr, kPadStart, "", true, closed},
        {nullptr, kPadSquare, "", false, {}},
    };
    for (const Case& c : cases) {
        // Focus, flags and call record are set anew for each case, since a case that closes the
        // menu would otherwise change the start of the next.
        runtime.canvas.focus = c.focus;
        runtime.menu_open = 1;
        runtime.world_faded = 1;
        host.calls.clear();
        // In the error case the assignment is never reached, so handled keeps this false and
        // matches the expected value.
        bool handled = false;
        EXPECT_EQ(error_of([&] { handled = runtime.input_by_type(menu, pad(c.button)); }), c.error);
        EXPECT_EQ(handled, c.handled);
        EXPECT_EQ(calls_among({"pad_reset", "world_fader"}), c.calls);
    }
    // The quit question answered yes in a flow that is ending does nothing.
    runtime.flow_request = 19;
    host.calls.clear();
    EXPECT_TRUE(runtime.dispatch_message(menu, nullptr, kMsgPopupAnswered, 0, 0));
    EXPECT_TRUE(host.calls.empty());

    Widget& port = make(63, "port");
    EXPECT_FALSE(runtime.input_by_type(port, pad(kPadCross)));
    // Start on a port menu that is not open closes nothing.
    host.calls.clear();
    EXPECT_TRUE(runtime.input_by_type(port, pad(kPadStart)));
    EXPECT_TRUE(host.calls.empty());
    // A pressed message from a focused button with value 3 is one the port menu does not take.
    other.value = 3;
    runtime.canvas.focus = &other;
    EXPECT_FALSE(runtime.dispatch_message(port, &other, kMsgPressed, 0, 0));
}

// The list is rebuilt from the host's quip records during an update, and its cursor is shown only
// while there are rows.
TEST_F(HandlerTest, TheRadioLogRefillsItsListWhenTheQuipsChange) {
    std::vector<QuipRecord> quips = {{"Q_ONE", "one", 0}, {"Q_TWO", "two", 1}};
    host.strings = {{"Q_ONE", "First"}};
    // Both hooks capture quips by reference, so clearing the vector later changes what the next
    // update sees.
    host.on_pda_quip_count = [&] { return static_cast<std::int32_t>(quips.size()); };
    host.on_pda_quip_record = [&](std::int32_t i) { return quips[static_cast<std::size_t>(i)]; };
    Widget& log = make(20, "log");
    Widget& list = make(8, "list", &log);
    Widget& cursor = make(0, "cursor", &list);
    list.data.text_list->cursor = &cursor;
    log.data.radio_log->list = &list;
    runtime.update_by_type(log, 1.0f);
    // This refers to the list's live entries and is not a copy, so the same name shows the emptied
    // list after the second update.
    const auto& rows = list.data.text_list->entries;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].text, "First");
    // Q_TWO has no entry in the string table, so the row shows the key itself; its flag comes from
    // the record's last field.
    EXPECT_EQ(rows[1].text, "Q_TWO");
    EXPECT_EQ(rows[1].flag, 1);
    EXPECT_TRUE(cursor.has(kWidgetShown));
    quips.clear();
    runtime.update_by_type(log, 1.0f);
    EXPECT_TRUE(rows.empty());
    EXPECT_FALSE(cursor.has(kWidgetShown));
}

}  // namespace
}  // namespace tovik::gui
