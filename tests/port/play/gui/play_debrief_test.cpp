#include "play_debrief.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "debrief_gui_fixture.h"
#include "error_text.h"
#include "gui_input_event.h"
#include "play_gui_overlay.h"

namespace play_debrief_test {

using tovik::play::DebriefContext;
using tovik::play::DebriefTime;
using tovik::test::error_of;
using tovik::test::summary_screen;

// A debrief over a GUI runtime whose screens the test serves, with the
// in-level overlay feeding it the pad and a hidden run's fixed frame time
// unless a case says otherwise.
struct DebriefTest : tovik::test::DebriefGui {
    DebriefContext context;
    std::uint32_t play_frame = 77;
    float gui_clock = 0.0f;
    std::ostringstream out;
    std::vector<bool> marks_seen;  // the debrief mark in each sound frame

    void SetUp() override {
        DebriefGui::SetUp();
        install(context);
        context.play_frame = &play_frame;
        context.gui_clock = &gui_clock;
        context.platform.sound_frame = [this](float) { marks_seen.push_back(mark); };
    }

    bool run(std::uint32_t a1 = 0) { return tovik::play::run_debrief(context, 0, a1, out); }
    std::vector<std::string> lines() const {
        std::vector<std::string> result;
        std::istringstream in(out.str());
        for (std::string line; std::getline(in, line);) result.push_back(line);
        return result;
    }
    std::vector<std::string> lines_starting(const std::string& head) const {
        std::vector<std::string> result;
        for (const std::string& line : lines())
            if (line.rfind(head, 0) == 0) result.push_back(line);
        return result;
    }
};

TEST_F(DebriefTest, WithoutTheGuiOrTheFrontEndItIsSkipped) {
    struct Case {
        bool runtime;
        bool canvas_live;
        bool front_end;
        bool agent_record;
    };
    const Case cases[] = {
        {false, true, true, true},
        {true, false, true, true},
        {true, true, false, true},
        {true, true, true, false},
    };
    for (const Case& c : cases) {
        out.str("");
        context.runtime = c.runtime ? &runtime : nullptr;
        runtime.canvas_live = c.canvas_live;
        context.front_end = c.front_end;
        context.agent_record = c.agent_record;
        EXPECT_FALSE(run());
        EXPECT_EQ(out.str(),
                  "Debrief (00134110) at frame 77: skipped (port-only: it needs the front end's "
                  "agent record and the GUI canvas, --frontend with --gui-overlay)\n");
        EXPECT_FALSE(mark);
    }
    EXPECT_TRUE(host.calls_of("host_popup_open").empty());
}

TEST_F(DebriefTest, ADebriefWithoutTheGuiRuntimeIsRefused) {
    context.runtime = nullptr;
    EXPECT_EQ(error_of([&] { tovik::play::Debrief debrief(context, out); }),
              "The debrief needs the in-level GUI runtime.");
}

// A hidden run: the open screens and popups go, a fade-in, the SUMMARY
// page until the 120th loop frame presses Cross (its statistics page is not
// on this disc, so the canvas empties), a fade-out.
TEST_F(DebriefTest, AHiddenRunPressesCrossOnTheHundredTwentiethFrame) {
    serve("OBJECTIV", summary_screen());
    runtime.activate_screen(runtime.load_screen("GuiObjectives", std::string("OBJECTIV")), 0);
    runtime.open_popup(2, std::string("Paused"), std::string("Resume?"), nullptr, 0);
    ASSERT_EQ(runtime.canvas.children.size(), 2u);  // the objectives and the popup

    EXPECT_FALSE(run());
    std::vector<std::string> expected{
        "Debrief (00134110) at frame 77: a1 0, 2 canvas screen(s) popped, 1 popup(s) closed"};
    for (const std::string& line : tovik::test::summary_debrief_lines()) expected.push_back(line);
    EXPECT_EQ(lines(), expected) << out.str();
    EXPECT_FALSE(mark);
    ASSERT_EQ(marks_seen.size(), 160u);
    EXPECT_TRUE(marks_seen.front());
    EXPECT_NEAR(gui_clock, 160.0f / 60.0f, 1e-5f);
    // The fixed frame's pad clock: 9600 ticks a loop frame.
    EXPECT_EQ(overlay.overlay_clock, 120u * 9600u);
    EXPECT_EQ(overlay.frame_count, 120u);
}

TEST_F(DebriefTest, TheAdvanceIntervalSetsThePace) {
    struct Case {
        std::uint32_t advance;
        bool script;  // a visible run with an input script presses too
        std::string emptied;
    };
    const Case cases[] = {
        {30, false, "Debrief (00134110): the canvas emptied after 30 frames"},
        {0, false, "Debrief (00134110): the canvas emptied after 120 frames"},
        {1, true, "Debrief (00134110): the canvas emptied after 1 frames"},
    };
    for (const Case& c : cases) {
        out.str("");
        // Each run starts with the pad up and the last run's screens freed.
        overlay.previous_pad_words = {};
        runtime.destroy_roots();
        context.options.advance = c.advance;
        context.options.hidden = !c.script;
        context.options.input_script = c.script;
        EXPECT_FALSE(run());
        EXPECT_EQ(lines_starting("Debrief (00134110): the canvas"),
                  std::vector<std::string>{c.emptied})
            << c.advance;
    }
}

// The quit notice opens over the summary and takes the first Cross.
TEST_F(DebriefTest, TheQuitNoticeFollowsA1) {
    struct Case {
        std::uint32_t a1;
        std::optional<std::string> notice;
        std::string shown;  // the popup's message on the loop's first frame
        std::string emptied;
    };
    const Case cases[] = {
        {1, std::string("Player 2 left"), "Player 2 left",
         "Debrief (00134110): the canvas emptied after 240 frames"},
        {2, std::nullopt, "The host left",
         "Debrief (00134110): the canvas emptied after 240 frames"},
        {0, std::string("unused"), "", "Debrief (00134110): the canvas emptied after 120 frames"},
        {3, std::string("unused"), "", "Debrief (00134110): the canvas emptied after 120 frames"},
    };
    for (const Case& c : cases) {
        out.str("");
        // Each run starts with the pad up and the last run's screens freed.
        overlay.previous_pad_words = {};
        runtime.destroy_roots();
        context.network.quit_notice = c.notice;
        std::optional<std::string> shown;
        context.platform.draw_gui = [&] {
            if (shown) return;
            shown = "";
            tovik::gui::Widget* box = runtime.message_box;
            const bool open = std::find(runtime.canvas.children.begin(),
                                        runtime.canvas.children.end(),
                                        box) != runtime.canvas.children.end();
            if (open && box->popup_layouts[box->popup_index].message != nullptr)
                shown = box->popup_layouts[box->popup_index].message->text;
        };
        EXPECT_FALSE(run(c.a1));
        EXPECT_EQ(shown, std::optional<std::string>(c.shown)) << c.a1;
        EXPECT_EQ(lines_starting("Debrief (00134110): the canvas"),
                  std::vector<std::string>{c.emptied})
            << c.a1;
    }
}

// A scripted run's Triangle on the asked debrief frame answers the message
// box shown then (here the quit notice, which otherwise takes the first
// Cross), so the first Cross already ends the summary; a test press of
// Triangle does the same, one of Up leaves the box to the Cross.
TEST_F(DebriefTest, ATestDeclinePressesTriangleOnItsDebriefFrame) {
    struct Case {
        std::set<std::uint32_t> decline;
        std::map<std::uint32_t, std::uint32_t> press;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {{}, {}, {"Debrief (00134110): the canvas emptied after 240 frames"}},
        {{50},
         {},
         {"Debrief (00134110): --debrief-test-decline presses Triangle at debrief frame 50",
          "Debrief (00134110): the canvas emptied after 120 frames"}},
        {{},
         {{50, tovik::gui::kPadTriangle}},
         {"Debrief (00134110): --debrief-test-press presses pad button 0x10 at debrief frame 50",
          "Debrief (00134110): the canvas emptied after 120 frames"}},
        {{},
         {{50, tovik::gui::kPadUp}},
         {"Debrief (00134110): --debrief-test-press presses pad button 0x1000 at debrief frame 50",
          "Debrief (00134110): the canvas emptied after 240 frames"}},
    };
    for (const Case& c : cases) {
        out.str("");
        overlay.previous_pad_words = {};
        runtime.destroy_roots();
        context.network.quit_notice = "Player 2 left";
        context.options.test_decline = c.decline;
        context.options.test_press = c.press;
        EXPECT_FALSE(run(1));
        std::vector<std::string> said = lines_starting("Debrief (00134110): --debrief-test");
        for (const std::string& line : lines_starting("Debrief (00134110): the canvas"))
            said.push_back(line);
        EXPECT_EQ(said, c.said);
    }
}

TEST_F(DebriefTest, WithoutItsSummaryScreenTheDebriefFails) {
    host.files.clear();
    EXPECT_EQ(error_of([&] { run(); }),
              "00134110: 00418a80 GuiEndGameObjectives \"SUMMARY\" failed");
    EXPECT_FALSE(mark);
}

// No Cross ever comes: the debrief fails at its 20000th frame.
TEST_F(DebriefTest, ADebriefThatNeverEndsFailsAfterTwentyThousandFrames) {
    context.options.advance = 50000;
    EXPECT_EQ(error_of([&] { run(); }), "00134110: the debrief did not end in 20000 frames");
    EXPECT_EQ(marks_seen.size(), 20000u);
    EXPECT_FALSE(mark);
}

// A player's debrief (a window, the keys read from the pad) waits for the
// player however long they leave it: on the made-up clock 30000 frames (over
// eight minutes) pass before the player's Cross, and the debrief ends as
// usual; the scripted runs alone keep the limit.
TEST_F(DebriefTest, APlayersDebriefWaitsPastTheScriptedLimit) {
    constexpr std::uint32_t kWait = 30000;
    context.options.hidden = false;
    context.options.input_script = false;
    std::uint32_t reads = 0;
    context.platform.pad_bits = [&]() -> std::uint32_t {
        return ++reads == kWait ? std::uint32_t{tovik::gui::kPadCross} : 0u;
    };
    EXPECT_FALSE(run());
    EXPECT_EQ(lines_starting("Debrief (00134110): the canvas"),
              std::vector<std::string>{"Debrief (00134110): the canvas emptied after " +
                                       std::to_string(kWait) + " frames"});
    EXPECT_GT(clock.sleeps.size(), static_cast<std::size_t>(tovik::play::Debrief::kFrameLimit));
    EXPECT_FALSE(mark);
}

// A visible run: Alt+F4 posted at debrief frame 0 reaches the message pump
// of the same frame; the session ends without a fade-out.
TEST_F(DebriefTest, ClosingTheWindowEndsTheSession) {
    struct Case {
        bool close_from_pause;
        std::string last_line;
    };
    const Case cases[] = {
        {false,
         "Host window (port-only): the game window's close (Alt+F4 / the close button) during "
         "the debrief at debrief frame 0: the session ends"},
        {true,
         "Host window (port-only): the game window closed while the application was paused "
         "during the debrief at debrief frame 0: the session ends"},
    };
    for (const Case& c : cases) {
        out.str("");
        bool posted = false;
        std::vector<std::string> pauses;
        context.options.hidden = false;
        context.options.test_close = c.close_from_pause ? -1 : 0;
        context.platform.post_alt_f4 = [&] { posted = true; };
        context.platform.pump_messages = [&] { return posted; };
        context.platform.application_pause = [&](const std::string& reason) {
            pauses.push_back(reason);
            return c.close_from_pause ? std::optional<bool>(false) : std::nullopt;
        };
        EXPECT_TRUE(run());
        std::vector<std::string> expected{
            "Debrief (00134110) at frame 77: a1 0, 0 canvas screen(s) popped, 0 popup(s) closed"};
        if (!c.close_from_pause)
            expected.push_back(
                "Host window (port-only): --debrief-test-close posts Alt+F4 at debrief frame 0");
        expected.push_back(c.last_line);
        EXPECT_EQ(lines(), expected);
        EXPECT_EQ(pauses, c.close_from_pause
                              ? std::vector<std::string>{"during the debrief at debrief frame 0"}
                              : std::vector<std::string>{});
        EXPECT_FALSE(mark);
    }
}

// A visible run's frame: black clear, the GUI and the fade drawn, the
// capture of the asked frames, the present (a lost one recreates the
// device), minimised frames skip the present and relock the pacer.
TEST_F(DebriefTest, VisibleFramesDrawPresentCaptureAndFollowTheWindow) {
    std::vector<std::string> log;
    bool minimised = false;
    std::uint32_t presents = 0;
    context.options.hidden = false;
    context.options.input_script = true;
    context.options.advance = 10;
    context.options.capture = {5};
    context.options.output_folder = "out_level";
    context.options.frame_pacing = true;
    context.options.pacing_refresh = 75.0;
    context.options.test_minimize = std::make_pair(std::int64_t{3}, std::int64_t{2});
    context.platform.simulate_minimized = [&](bool m) { minimised = m; };
    context.platform.minimized = [&] { return minimised; };
    context.platform.lock_pacer = [&](double hz) { log.push_back("lock " + std::to_string(hz)); };
    context.platform.present_interval = [] { return 2u; };
    context.platform.present = [&](std::uint32_t interval) {
        ++presents;
        if (presents == 1) log.push_back("present " + std::to_string(interval));
        return presents != 2;  // the second present loses the device
    };
    context.platform.recreate_device = [&](const std::string& reason) { log.push_back(reason); };
    context.platform.capture = [&](const std::filesystem::path& file) {
        log.push_back("capture " + file.generic_string());
    };
    std::vector<std::int32_t> fades;
    context.platform.draw_fade = [&](std::int32_t alpha) { fades.push_back(alpha); };
    std::uint32_t clears = 0;
    std::uint32_t gui_draws = 0;
    context.platform.clear_black = [&] { ++clears; };
    context.platform.draw_gui = [&] { ++gui_draws; };
    EXPECT_FALSE(run());
    EXPECT_EQ(log, (std::vector<std::string>{
                       "present 2", "display device lost at present (the debrief)",
                       "lock 0.000000", "lock 75.000000", "capture out_level/debrief_00005.bmp"}));
    // The fades from nearly opaque to clear and from clear to opaque; the
    // loop draws none.
    ASSERT_EQ(fades.size(), 39u);
    EXPECT_EQ(fades.front(), 242);
    EXPECT_EQ(fades.back(), 255);
    EXPECT_EQ(lines_starting("Host window"),
              (std::vector<std::string>{
                  "Host window (port-only): minimised during the debrief at debrief frame 3 (the "
                  "game keeps running, presents skipped)",
                  "Host window (port-only): restored during the debrief at debrief frame 5 (the "
                  "game keeps running)"}));
    EXPECT_EQ(clears, 50u);       // 20 + 10 + 20
    EXPECT_EQ(gui_draws, 10u);    // the loop's frames only
    EXPECT_EQ(presents, 48u);     // all but the two minimised frames
}

// --debrief-test-hz 30 on a hidden run: each frame waits for its due time
// on the (made-up) clock, measures 1/30 s (in whole nanoseconds, a little
// short) and moves the pad clock by measured ticks; Cross comes once the
// GUI time reaches the interval, on the 11th loop frame.
TEST_F(DebriefTest, ATestRatePacesAHiddenRunAndMeasuresItsFrames) {
    context.options.test_hz = 30.0;
    context.options.advance = 60;  // one second
    EXPECT_FALSE(run());
    const std::vector<std::string> ended = lines_starting("Debrief (00134110)");
    ASSERT_FALSE(ended.empty());
    EXPECT_EQ(lines_starting("Debrief (00134110): the canvas"),
              std::vector<std::string>{"Debrief (00134110): the canvas emptied after 11 frames"});
    EXPECT_EQ(ended.back(),
              "Debrief (00134110) ended: 51 debrief frames, 1.7 s shared GUI/audio time, pad "
              "clock 1.7 s, wall 1.7 s (--debrief-test-hz 30)");
    ASSERT_EQ(clock.sleeps.size(), 51u);
    for (const double s : clock.sleeps) EXPECT_NEAR(s, 1.0 / 30.0, 1e-9);
    EXPECT_EQ(overlay.overlay_clock, 11u * 19200u);
}

TEST_F(DebriefTest, ANetworkDebriefRunsTheLanServices) {
    context.network_game = true;
    EXPECT_EQ(error_of([&] { run(); }),
              "The network debrief needs the play GUI's network player entries, which this "
              "level did not install.");

    std::vector<std::string> log;
    out.str("");
    context.network.local_client = 1;
    context.network.release_player_entries = [&] { log.push_back("entries"); };
    context.network.end_housekeeping = [&] { log.push_back("housekeeping"); };
    context.reset_ni_events = [&] { log.push_back("ni events"); };
    context.network.clear_pending = [&] { log.push_back("pending"); };
    std::uint64_t updates = 0;
    context.network.summary_update = [&](double ms) {
        EXPECT_NEAR(ms, 1000.0 / 60.0, 1e-3);
        ++updates;
    };
    context.network.summary_updates = [&] { return updates + 4; };
    context.options.advance = 3;
    EXPECT_FALSE(run());
    EXPECT_TRUE(runtime.network_game);
    EXPECT_EQ(log, (std::vector<std::string>{"entries", "housekeeping", "ni events", "pending"}));
    EXPECT_EQ(updates, 3u);
    EXPECT_EQ(lines().front(), "LAN debrief screen: SCORES (local client 1)");
    EXPECT_EQ(lines_starting("Debrief (00134110): cMachine"),
              std::vector<std::string>{
                  "Debrief (00134110): cMachine_NetUpdate 00169390 ran 7 times in total on this "
                  "core"});
}

// The overlay's pad edges: a button down when the overlay takes the pad
// counts as pressed only after it was once up.
TEST(PlayGuiOverlayPad, AButtonHeldFromTheStartPressesOnlyAfterARelease) {
    tovik::PlayGuiOverlay overlay;
    overlay.update_pad_edges(tovik::gui::kPadCross);  // not enabled: nothing
    EXPECT_EQ(overlay.pad_edges.raw, 0u);
    overlay.pad_edges.enabled = true;
    struct Step {
        std::uint32_t buttons;
        std::uint32_t pressed;
        std::uint32_t held;
    };
    const std::uint32_t cross = tovik::gui::kPadCross;
    const std::uint32_t start = tovik::gui::kPadStart;
    const Step steps[] = {
        {cross, 0, 0},                          // held from the start
        {cross, 0, 0},                          // still held
        {0, 0, 0},                              // released: now seen up
        {cross | start, cross | start, cross | start},  // both seen up before
        {cross, 0, cross},
    };
    std::size_t n = 0;
    for (const Step& s : steps) {
        overlay.update_pad_edges(s.buttons);
        EXPECT_EQ(overlay.pad_edges.pressed, s.pressed) << n;
        EXPECT_EQ(overlay.pad_edges.held, s.held) << n;
        ++n;
    }
}

// The pad clock goes to the runtime as its low 16 bits and the rest / 5.76;
// in level state 19 the overlay keeps its clock.
TEST(PlayGuiOverlayPad, TheOverlayClockAdvancesOutsideStateNineteen) {
    tovik::test::RecordingGuiHost host;
    tovik::gui::GuiRuntime runtime{host};
    tovik::PlayGuiOverlay overlay;
    overlay.runtime = &runtime;
    overlay.advance_overlay(15, 0, 9600);  // not active: nothing
    EXPECT_EQ(overlay.frame_count, 0u);
    overlay.overlay_active = true;
    overlay.pad_words = {tovik::gui::kPadCross, 0};
    overlay.advance_overlay(15, 0, 70000);
    overlay.advance_overlay(19, 15, 9600);
    EXPECT_EQ(overlay.frame_count, 2u);
    EXPECT_EQ(overlay.overlay_clock, 70000u);
    EXPECT_EQ(runtime.level_state, 19);
    EXPECT_EQ(runtime.level_sub_state, 15);
    EXPECT_EQ(runtime.last_pad_buttons, tovik::gui::kPadCross);
    EXPECT_EQ(overlay.previous_pad_words[0], tovik::gui::kPadCross);
}

}  // namespace play_debrief_test
