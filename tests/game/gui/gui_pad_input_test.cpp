/*
 * Drives pad and keyboard input through GuiRuntime and checks which events reach a screen, when,
 * and in what order. In the fixture, screens of widget type 40 share one input handler that
 * appends to a common list, while the frame driver feeds in button states with a clock time. Other
 * tests call pad_input directly to control both ports or the previous buttons. The remaining tests
 * cover the key-to-character table, the exact integer-to-float conversion and the popup shown
 * while no controller is connected, the last by stepping update and reading the calls the
 * recording host logged.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "error_text.h"
#include "gui_arith.h"
#include "gui_frame_driver.h"
#include "gui_runtime.h"
#include "recording_gui_host.h"

namespace tovik::gui {
namespace {

using tovik::test::error_of;
using tovik::test::GuiFrameDriver;
using tovik::test::RecordingGuiHost;

// An input event paired with the clock time of the frame that delivered it, so tests can check
// timing as well as content.
struct SeenEvent {
    std::uint32_t ms;
    GuiInputEvent event;
};

// Screens of a class whose input handler records what reaches it.
struct PadInputTest : ::testing::Test {
    // Members are destroyed in reverse order, so the driver goes before the runtime, and the
    // runtime before the host and handlers it was built with.
    RecordingGuiHost host;
    FrontendScreenHandlers handlers;
    std::vector<SeenEvent> seen;
    std::uint32_t now = 0;
    std::unique_ptr<GuiRuntime> runtime;
    std::unique_ptr<GuiFrameDriver> driver;

    // Also called by hand inside table loops, where it gives each row a new runtime and driver and
    // an empty event list, so no held button or repeat count carries over.
    void SetUp() override {
        seen.clear();
        now = 0;
        // Returning true reports the event as handled. The handler reads the time from the fixture
        // because the event is stored without one.
        handlers.types[40].input = [this](GuiRuntime&, Widget&, const GuiInputEvent& event) {
            seen.push_back({now, event});
            return true;
        };
        handlers.types[40].wake = [](GuiRuntime& rt, Widget& w) { rt.wake_widget(w); };
        handlers.types[40].activate = [](GuiRuntime& rt, Widget& w) { rt.activate_widget(w); };
        handlers.types[40].message = [](GuiRuntime& rt, Widget& w, Widget* sender, std::uint16_t id,
                                        std::int32_t, std::int32_t) {
            return rt.default_widget_message(w, sender, id);
        };
        runtime = std::make_unique<GuiRuntime>(host, &handlers);
        driver = std::make_unique<GuiFrameDriver>(*runtime);
    }
    // Builds a screen that is its own container, adds it as a root and then attaches it, which
    // puts it on top of screens opened earlier.
    Widget& open_screen(const std::string& name) {
        Widget& w = widget_factory_by_id(*runtime, 40);
        w.name = name;
        w.container = &w;
        runtime->add_root(w);
        runtime->attach_screen(&w, 0);
        return w;
    }
    void frame(std::uint32_t ms, std::uint32_t buttons) {
        // The time is set before the driver runs because the input handler stamps events with it
        // during the call.
        now = ms;
        driver->frame_at(ms, buttons);
    }
};

// The 16 ms row is the 1 ms row rounded up to the next frame: 300 becomes 304 (19 * 16), 450
// becomes 464 (29 * 16) and 826 becomes 832 (52 * 16). A late frame therefore does not push later
// repeats back. Measuring from the previous repeat instead would let the delays add up and break
// the second row.
TEST_F(PadInputTest, AHeldDirectionRepeatsOnTheClocksSchedule) {
    struct Case {
        std::uint32_t step_ms;
        std::vector<std::uint32_t> repeats;
    };
    const Case cases[] = {
        {1, {300, 450, 600, 750, 826, 975, 1050, 1125}},
        {16, {304, 464, 608, 752, 832, 976, 1056, 1136}},
    };
    for (const Case& c : cases) {
        SetUp();
        open_screen("screen");
        for (std::uint32_t t = 0; t <= 1140; t += c.step_ms) frame(t, kPadDown);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.front().ms, 0u);
        // The press and the first repeat both carry repeat 0, so the count alone does not tell
        // them apart; the loop below starts after the press.
        EXPECT_EQ(seen.front().event.repeat, 0);
        std::vector<std::uint32_t> times;
        std::vector<std::uint16_t> counts;
        for (std::size_t i = 1; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].event.code, kPadDown);
            EXPECT_EQ(seen[i].event.released, 0);
            times.push_back(seen[i].ms);
            counts.push_back(seen[i].event.repeat);
        }
        EXPECT_EQ(times, c.repeats) << "every " << c.step_ms << " ms";
        EXPECT_EQ(counts, (std::vector<std::uint16_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    }
}

TEST_F(PadInputTest, AScreenThatOpensEndsTheRepeatsUntilTheNextPress) {
    open_screen("first");
    frame(0, kPadDown);
    frame(310, kPadDown);  // one repeat
    // The button stays down while the top screen changes. The frames up to 1000 ms would hold
    // several repeats on the normal schedule, but the new screen receives none of them.
    Widget& second = open_screen("second");
    for (std::uint32_t t = 320; t <= 1000; t += 10) frame(t, kPadDown);
    EXPECT_EQ(seen.size(), 2u);
    frame(1010, 0);  // released: to the new top screen
    frame(1020, kPadDown);
    // This is 310 ms after the new press, just past the 300 ms delay, so it yields the first
    // repeat. The five events are press, repeat, release, press, repeat.
    frame(1330, kPadDown);
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[2].event.released, 1);
    EXPECT_EQ(seen[4].ms, 1330u);
    EXPECT_EQ(seen[4].event.repeat, 0);
    EXPECT_EQ(runtime->press_target, &second);
}

// Events come from comparing the current buttons with the previous ones, so start, down in both,
// produces none. Port 0 is finished before port 1, and within a port the order is fixed, with up
// ahead of cross. last_pad_buttons keeps the state of port 0.
TEST_F(PadInputTest, ButtonsChangeInTheFixedOrderPortZeroFirst) {
    open_screen("screen");
    GuiPadInput input;
    input.buttons[0] = kPadCross | kPadUp | kPadStart;
    input.buttons[1] = kPadLeft;
    input.previous_buttons[0] = kPadStart;  // start was already down
    runtime->pad_input(input);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].event.code, kPadUp);
    EXPECT_EQ(seen[1].event.code, kPadCross);
    EXPECT_EQ(seen[2].event.code, kPadLeft);
    EXPECT_EQ(seen[2].event.port, 1);
    EXPECT_EQ(runtime->last_pad_buttons, input.buttons[0]);
}

TEST_F(PadInputTest, OnlyTheRepeatingButtonsRepeat) {
    struct Case {
        std::uint32_t repeat_buttons;
        std::uint16_t held;
        std::size_t events;  // the press and any repeats
    };
    // Cross repeats once 0x0040 is added to the mask, and with an empty mask even a direction
    // gives just its press. With 20 ms frames up to 760, the last row sees the press at 0 and
    // repeats at 300, 460, 600 and 760, which makes five events.
    const Case cases[] = {{0xF000, kPadCross, 1}, {0, kPadUp, 1}, {0xF040, kPadCross, 5}};
    for (const Case& c : cases) {
        SetUp();
        open_screen("screen");
        runtime->repeat_buttons = c.repeat_buttons;
        for (std::uint32_t t = 0; t <= 760; t += 20) frame(t, c.held);
        EXPECT_EQ(seen.size(), c.events) << std::hex << c.repeat_buttons;
    }
}

// The press made during the nested frame is dropped, not queued: once in_game is set, the release
// is the one event that arrives. nested_frame is still 1 at that point, so it is in_game that lets
// events through.
TEST_F(PadInputTest, EventsWaitOutANestedFrameOnlyInTheFrontEnd) {
    open_screen("screen");
    runtime->nested_frame = 1;
    frame(0, kPadCross);
    EXPECT_TRUE(seen.empty());
    runtime->in_game = true;
    frame(10, 0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].event.released, 1);
}

TEST_F(PadInputTest, AClearedCanvasStillNotesTheButtons) {
    open_screen("screen");
    // The cast is there because ~ promotes the flag to int, and the result has to be narrowed back
    // to 16 bits.
    runtime->canvas.flags &= static_cast<std::uint16_t>(~kWidgetEnabled);
    GuiPadInput input;
    input.buttons[0] = kPadCross;
    runtime->pad_input(input);
    EXPECT_TRUE(seen.empty());
    // The buttons are recorded even though no event is routed.
    EXPECT_EQ(runtime->last_pad_buttons, kPadCross);
}

TEST_F(PadInputTest, TypedKeysArePolledUntilTheHostHasNoneOrSaysStop) {
    open_screen("screen");
    runtime->keyboard_input = true;
    std::vector<GuiKeyEvent> queue = {
        {1, 0x02, 30, true},  // shifted 1
        {1, 0, -5, true},     // no key: nothing routed, polling goes on
        {1, 0, 0x100, true},  // zero low byte: the same
        {1, 0x20, 4, true},   // right shift: "A"
        {0, 0, 5, true},      // kind 0 ends the polling
        {1, 0, 6, true},
    };
    std::size_t next = 0;
    // An exhausted queue answers with a default event, so the poll can be called again without
    // reading past the end.
    host.on_keyboard_poll = [&] { return next < queue.size() ? queue[next++] : GuiKeyEvent{}; };
    runtime->pad_input(GuiPadInput{});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].event.kind, 2);
    EXPECT_EQ(seen[0].event.source, 1);
    EXPECT_EQ(seen[0].event.code, 30);
    EXPECT_EQ(seen[0].event.modifiers, 0x02u);
    EXPECT_EQ(seen[0].event.character, '!');
    EXPECT_EQ(seen[1].event.character, 'A');
    // Five polls for two routed events: the two entries without a usable key are skipped, and the
    // kind 0 entry is consumed as it stops the loop. The sixth entry stays unread.
    EXPECT_EQ(next, 5u);
}

// The table probes both ends of its runs: key 4 is a and key 29, 25 further on, is Z when shifted;
// key 58 gives 128 and key 65, 7 further on, gives 135. Modifier bits 0x02 and 0x20 both select
// the shifted character. A result of 0 means the key has no character, as for 3, just below the
// letters, and 66, just above the last run.
TEST(KeyCharacters, FollowAUsLayout) {
    struct Case {
        std::uint16_t key;
        std::uint32_t modifiers;
        std::uint8_t character;
    };
    const Case cases[] = {
        {4, 0, 'a'},     {29, 0x02, 'Z'}, {30, 0x02, '!'}, {31, 0x20, '@'}, {38, 0x02, '('},
        {39, 0, '0'},    {39, 0x02, ')'}, {40, 0x02, 10},  {41, 0, 'E'},    {42, 0, 8},
        {44, 0x02, ' '}, {45, 0x02, '_'}, {49, 0, '?'},    {50, 0x02, '|'}, {52, 0x02, '"'},
        {53, 0x02, '?'}, {54, 0x02, '<'}, {56, 0, '/'},    {56, 0x02, '?'}, {57, 0, 0},
        {58, 0, 128},    {65, 0x02, 135}, {66, 0, 0},      {70, 0, 0},      {3, 0, 0},
        {4, 0x01, 'a'},  // control is no shift
    };
    for (const Case& c : cases)
        EXPECT_EQ(key_character(c.key, c.modifiers), c.character)
            << "key " << c.key << " modifiers " << c.modifiers;
}

// A float holds 24 significant bits, so 16777216 (2^24) converts exactly while 16777217 needs 25
// and is refused. 0xFFFFFF00 is 24 ones followed by eight zeros and still fits. Halving 0x80000001
// by a shift gives 0x40000000, which is exact but has lost the odd bit. The second argument does
// not affect the result; it is printed in the error as eight hex digits.
TEST(ExactUnsignedToFloat, GivesExactCountsAndRefusesTheRest) {
    EXPECT_EQ(exact_unsigned_to_float(16777216u, 0x00425000u), 16777216.0f);
    EXPECT_EQ(exact_unsigned_to_float(2147483648u, 0x00425000u), 2147483648.0f);
    EXPECT_EQ(exact_unsigned_to_float(0xFFFFFF00u, 0x00425000u), 4294967040.0f);
    EXPECT_EQ(error_of([] { exact_unsigned_to_float(16777217u, 0x00425000u); }),
              "gui runtime: unhosted inexact cvt.s.w (00425000)");
    EXPECT_EQ(error_of([] { exact_unsigned_to_float(4294967295u, 0x0046a1b0u); }),
              "gui runtime: unhosted inexact cvt.s.w (0046a1b0)");
    // An odd count with the top bit set must not pass by halving.
    EXPECT_EQ(error_of([] { exact_unsigned_to_float(0x80000001u, 1u); }),
              "gui runtime: unhosted inexact cvt.s.w (00000001)");
}

// The no-controller popup through the host's popup slots.
TEST(NoControllerPopup, OpensOnTheThirdUpdateAndClosesWhenAControllerIsBack) {
    RecordingGuiHost host;
    host.strings = {{"NoCtrlTitle", "No controller"}, {"NoCtrlMessage", "Connect one"}};
    bool still_open = true;
    // A fixed id lets the later query and close calls be matched to this popup.
    host.on_host_popup_open = [](std::int32_t, const std::optional<std::string>&,
                                 const std::optional<std::string>&, Widget*,
                                 std::int32_t) { return 41; };
    host.on_host_popup_open_query = [&](std::int32_t) { return still_open; };
    host.on_world_fader = [](std::int32_t) {};
    host.on_host_popup_close = [](std::int32_t) {};
    GuiRuntime runtime{host};
    runtime.pad_state = 0;
    runtime.update(0.1f);
    runtime.update(0.1f);
    EXPECT_TRUE(host.calls_of("host_popup_open").empty());
    runtime.update(0.1f);
    EXPECT_EQ(runtime.no_controller_popup_id, 41);
    runtime.update(0.1f);  // still open: nothing
    still_open = false;
    // The reopening happens in the same update that finds the popup gone, without waiting for
    // three updates again.
    runtime.update(0.1f);  // dismissed: opened again
    // State 6 counts as a connected controller, whereas 0 here and 3 in the next test do not. The
    // close goes out without asking first whether the popup is still open.
    runtime.pad_state = 6;
    runtime.update(0.1f);
    EXPECT_EQ(runtime.no_controller_popup_id, -1);
    runtime.update(0.1f);
    const std::vector<std::string> popup_calls = {"host_popup_open", "host_popup_open_query",
                                                  "host_popup_close", "world_fader"};
    std::vector<std::string> log;
    // rfind with position 0 is a prefix test. The added parenthesis keeps host_popup_open from
    // also matching host_popup_open_query, which would log that call twice.
    for (const std::string& text : host.call_texts())
        for (const std::string& name : popup_calls)
            if (text.rfind(name + "(", 0) == 0) log.push_back(text);
    EXPECT_EQ(log, (std::vector<std::string>{
                       "host_popup_open(1, \"No controller\", \"Connect one\", null, 0)",
                       "world_fader(1)", "host_popup_open_query(41)", "host_popup_open_query(41)",
                       "host_popup_open(1, \"No controller\", \"Connect one\", null, 0)",
                       "world_fader(1)", "host_popup_close(41)", "world_fader(0)"}));
}

// With hud_present and menu_open both set, closing the popup leaves out world_fader(0), so the
// world stays faded behind the menu. The 3 in the close call is the id returned by the open
// handler, not the pad state.
TEST(NoControllerPopup, KeepsTheWorldFadedUnderTheInGameStartMenu) {
    RecordingGuiHost host;
    host.strings = {{"NoCtrlTitle", "t"}, {"NoCtrlMessage", "m"}};
    host.on_host_popup_open = [](std::int32_t, const std::optional<std::string>&,
                                 const std::optional<std::string>&, Widget*,
                                 std::int32_t) { return 3; };
    host.on_world_fader = [](std::int32_t) {};
    host.on_host_popup_close = [](std::int32_t) {};
    GuiRuntime runtime{host};
    runtime.hud_present = 1;
    runtime.menu_open = 1;
    runtime.pad_state = 3;
    for (int i = 0; i < 3; ++i) runtime.update(0.1f);
    runtime.pad_state = 6;
    runtime.update(0.1f);
    EXPECT_EQ(host.calls_of("world_fader"), std::vector<std::string>{"world_fader(1)"});
    EXPECT_EQ(host.calls_of("host_popup_close"), std::vector<std::string>{"host_popup_close(3)"});
}

// The texts are looked up when the popup is due, so the first two updates pass without them. The
// title is fetched before the message, and a missing text raises the error before the host is
// asked to open anything.
TEST(NoControllerPopup, NeedsItsTexts) {
    struct Case {
        std::map<std::string, std::string> strings;
        std::string error;
    };
    const Case cases[] = {
        {{}, "gui runtime: unhosted NULL NoCtrlTitle string (00465930)"},
        {{{"NoCtrlTitle", "t"}}, "gui runtime: unhosted NULL NoCtrlMessage string (00465948)"},
    };
    for (const Case& c : cases) {
        RecordingGuiHost host;
        host.strings = c.strings;
        GuiRuntime runtime{host};
        runtime.pad_state = 0;
        runtime.update(0.1f);
        runtime.update(0.1f);
        EXPECT_EQ(error_of([&] { runtime.update(0.1f); }), c.error);
        EXPECT_TRUE(host.calls_of("host_popup_open").empty());
    }
}

}  // namespace
}  // namespace tovik::gui

namespace tovik::gui {
namespace {

// reset_canvas acts only on a canvas that was cleared first. Setting repeat_buttons to 0
// beforehand makes that visible: the value survives a reset of the live canvas and becomes 0xF000
// after clear_canvas and another reset.
TEST(PadInputState, AResetCanvasListensToTheKeyboardAndRepeatsTheDirections) {
    RecordingGuiHost host;
    GuiRuntime runtime{host};
    EXPECT_FALSE(runtime.keyboard_input);
    runtime.repeat_buttons = 0;
    runtime.reset_canvas();  // live: nothing changes
    EXPECT_EQ(runtime.repeat_buttons, 0u);
    runtime.clear_canvas();
    runtime.reset_canvas();
    EXPECT_TRUE(runtime.keyboard_input);
    EXPECT_EQ(runtime.repeat_buttons, 0xF000u);
    // A host without a keyboard poll refuses as soon as keyboard input is on.
    EXPECT_EQ(error_of([&] { runtime.pad_input(GuiPadInput{}); }),
              "gui runtime: unhosted USB keyboard poll (003d1660)");
}

}  // namespace
}  // namespace tovik::gui
