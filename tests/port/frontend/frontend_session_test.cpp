/*
 * Drives a front-end session without a window or real disc: each test builds its services from
 * lambdas and small in-memory files, advances the session with ticks or direct calls, and compares
 * state and queued notes. Taking the notes empties the queue, so tests drain it before the step
 * they examine, and the order of those calls matters. Fixtures own the award data that the session
 * points to. Later groups cover agent loading with a refill host, the options file on a temporary
 * card folder, and the port menu toggle. Expected failures are compared by their exact error text.
 */
#include "frontend_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "agent_save.h"
#include "awards_agent_host.h"
#include "error_text.h"
#include "gui_options_record.h"
#include "gui_screen_writer.h"
#include "movie_frame.h"
#include "rank_awards_fixture.h"
#include "script_image_writer.h"
#include "temp_dir.h"

namespace frontend_session_test {

using tovik::FrontendServices;
using tovik::FrontendSession;
using tovik::test::error_of;

// Holds the least a session needs: the award data, one known text key and four movie names. The
// result keeps the address of boot, so boot must outlive any session built from it. No screens,
// movie opener or card folder are set; tests that need them add them to the returned value before
// building the session.
FrontendServices bare_services(const tovik::ProfileAwards& boot) {
    FrontendServices s;
    s.boot = &boot;
    s.text_for_key = [](const std::string& key) -> std::optional<std::string> {
        if (key == "Title") return "TOVIK";
        return std::nullopt;
    };
    // Mixed case and the gap at 03 are deliberate inputs for the demo count, which also has to
    // leave DEMO04 out.
    s.movie_names = {"intro.mvx", "DEMO01.MVX", "DEMO02.MVX", "DEMO04.MVX"};
    return s;
}

// The order of the two members matters: members are built in declaration order and destroyed in
// reverse, so boot exists before the session takes its address and is still there while the
// session is torn down. Copying or moving this struct would leave the new session pointing at the
// old boot.
struct Session {
    tovik::ProfileAwards boot;
    FrontendSession session{bare_services(boot)};
};

TEST(FrontendSession, ConstructionAndNotes) {
    EXPECT_EQ(error_of([] { FrontendSession session{FrontendServices{}}; }),
              "Front end: the award registries are required");
    Session s;
    // A new session starts in state 9, where the flow asks for the intro. Several tests below rely
    // on this starting point.
    EXPECT_EQ(s.session.flow().state, 9);
    EXPECT_EQ(s.session.take_messages(),
              (std::vector<std::string>{
                  "00165950 / 00414900 canvas init, 004185a0 fonts and 00413c70.. NTSC.HOG mounts (host-loaded)",
                  "002cb8c0 colour table 00539170 -> video +1f0"}));
    s.session.note_once("00123456 one");
    s.session.note_once("00123456 two");
    s.session.note_once("00123456 one");
    EXPECT_EQ(s.session.take_messages(), (std::vector<std::string>{"00123456 one", "00123456 two"}));
    // The list of texts already noted outlives the queue: taking the messages empties the queue
    // but does not let the same text be queued again.
    s.session.note_once("00123456 one");
    EXPECT_TRUE(s.session.take_messages().empty());
    EXPECT_EQ(error_of([] { FrontendSession::raise_not_hosted(0x2c7c40, "a splash"); }),
              "Front end 002c7c40: a splash is not hosted");
    EXPECT_EQ(s.session.GetString("Title"), std::optional<std::string>("TOVIK"));
    EXPECT_EQ(s.session.GetString("Other"), std::nullopt);
    // The intro and DEMO01, DEMO02: DEMO03 is missing, names compare in any case.
    EXPECT_EQ(s.session.demo_count_1302f0(), 3);
}

TEST(FrontendSession, TickClockAndScriptTime) {
    Session s;
    s.session.flow().state = 14;  // a level is handed off: the flow only idles
    bool fired = false;
    s.session.scheduler().schedule(100, [&] { fired = true; });
    s.session.tick(0);
    EXPECT_EQ(s.session.frame_counter(), 1);
    // The clock is the frame number times 1000 / 60, rounded down, not a sum of rounded steps:
    // frame 1 gives 16, frame 7 gives 116 and frame 60 exactly 1000. Adding 16 per frame would
    // reach only 960 by frame 60.
    EXPECT_EQ(s.session.clock(), 16U);
    // Each frame adds 9600 to a word that wraps at 16 bits, so seven frames give 67,200 and leave
    // 1664.
    EXPECT_EQ(s.session.timer_word(), 9600);
    for (int n = 2; n <= 6; ++n) s.session.tick(0);
    EXPECT_FALSE(fired);  // console time 16 -> 100: 84 ticks so far
    // The delay of 100 counts from the first tick's clock of 16, not from zero. Frame 6 stands at
    // 100 - 16 = 84, and frame 7 at 116 - 16 = 100, which is enough: a callback is due as soon as
    // its time is reached, not once it is passed.
    s.session.tick(0);
    EXPECT_TRUE(fired);  // frame 7: 116
    EXPECT_EQ(s.session.timer_word(), 1664);  // 67,200 mod 65,536
    for (int n = 8; n <= 60; ++n) s.session.tick(0);
    EXPECT_EQ(s.session.clock(), 1000U);
    EXPECT_EQ(s.session.flow().state, 14);
}

// The argument is an absolute time in milliseconds, and the step is its distance from the previous
// one. Only the step is capped, at 0.1 s; the remembered time is the real 5000. The next call at
// 5050 therefore measures 50 ms, or 1.5 frames, and the time lost in the stall is not made up
// later.
TEST(FrontendSession, GuiStepIsCapped) {
    Session s;
    const float before = s.session.runtime().gui_clock;
    s.session.step_gui(5000);  // a 5-second stall
    EXPECT_FLOAT_EQ(s.session.runtime().gui_clock - before, 3.0F);  // 30 per second x 0.1 s
    EXPECT_EQ(s.session.last_gui_ms(), 5000U);
    s.session.step_gui(5050);
    EXPECT_FLOAT_EQ(s.session.runtime().gui_clock - before, 4.5F);
}

// Follows the boot one tick at a time: state 9 asks for the intro and moves to 13, 13 finds no
// movie playing and moves to 1, and 1 needs a first screen that these services cannot supply. A
// missing movie is only noted, while a missing first screen is an error.
TEST(FrontendSession, BootFlowWithoutScreens) {
    Session s;
    s.session.take_messages();
    s.session.tick(0);  // state 9: the intro, which no movie opener can play
    EXPECT_EQ(s.session.flow().state, 13);
    const auto notes = s.session.take_messages();
    // Searches for the one note instead of comparing the whole list, so that other notes from the
    // same tick do not matter. The name given as intro.mvx appears in capitals here.
    EXPECT_NE(std::find(notes.begin(), notes.end(), "00130520 'INTRO.MVX': not in ZMOVIES.HOG (no player)"),
              notes.end());
    s.session.tick(0);  // no movie plays: back to boot, the front end is left first
    EXPECT_EQ(s.session.flow().state, 1);
    EXPECT_TRUE(s.session.suspended());
    // The services serve no screens: no SPLASH, and the first screen fails.
    EXPECT_EQ(error_of([&] { s.session.tick(0); }), "Front end 002cb3d0: the first screen did not load");
    EXPECT_EQ(s.session.loading_screen_name(), "");
    EXPECT_EQ(error_of([&] { s.session.splash_step("splash"); }),
              "Front end 002c7c40: the splash 'splash' (G+62 is set) is not hosted");
}

// The end of a level (not the training level) marks it in the agent's
// level-state list, then sets the entry's flag, as the game flow's state 12
// asks: a second mission's end must not end the program.
TEST(FrontendSession, ALevelsEndMarksItInTheAgentsLevelStates) {
    Session s;
    s.session.take_messages();
    const std::uint32_t agent = s.session.current_agent();
    EXPECT_EQ(s.session.profile_level_bonus(agent, 3, -1), 0);
    // The level and the third number go in one higher than they are stored, so 6 and 2 here become
    // 5 and 1 in every lookup below. The note keeps the numbers as they were given.
    s.session.set_level_state(3, 6, 2);
    const auto notes = s.session.take_messages();
    EXPECT_NE(std::find(notes.begin(), notes.end(), "00332a10 level state 3 6 2"), notes.end());
    // Stored one less: (3, 5, 1), its status 0 until the flag comes.
    EXPECT_EQ(s.session.profile_level_bonus(agent, 3, 5), 1);
    EXPECT_EQ(s.session.level_state(3, 5, 1, 1), 1);
    EXPECT_EQ(s.session.profile_level_bonus(agent, 3, -1), 0);
    EXPECT_EQ(s.session.mission_start(agent, 3, 5, 1, 1), 1);
}

// Services that serve ROOT, SPLASH, POPUP and TITLESCR from the GUI tests'
// writer; ROOT's anim_root may carry clips.
struct ScreenSession {
    tovik::ProfileAwards boot;
    std::unique_ptr<FrontendSession> session;
    // The clip names are used only when anim_root is true; otherwise ROOT is written as a bare
    // widget and the list is ignored.
    explicit ScreenSession(std::vector<std::string> root_clips = {}, bool anim_root = false) {
        using tovik::test::node;
        std::map<std::string, std::vector<std::uint8_t>> files;
        tovik::test::NodeSpec root = node("GuiWidget", "root");
        if (anim_root) {
            tovik::test::NodeSpec anim = node("GuiWidget", "anim_root");
            anim.clips = std::move(root_clips);
            root.children.push_back(anim);
        }
        files["ROOT"] = tovik::test::gui_bytes(root);
        files["SPLASH"] = tovik::test::gui_bytes(node("GuiWidget", "splash"));
        files["POPUP"] = tovik::test::gui_bytes(tovik::test::message_box_file());
        files["TITLESCR"] = tovik::test::gui_bytes(node("GuiWidget", "title"));
        FrontendServices s = bare_services(boot);
        // The position in this list is the resource index that a later test looks up, so
        // reordering the names changes those expected numbers.
        s.screen_archives = {"popup.hog", "ROOT.HOG", "SPLASH.HOG", "TITLESCR.HOG"};
        // Disc member names match in any case, as the disc's own do.
        s.gui_file = [files](std::string name) {
            // The cast to unsigned char is needed because toupper is undefined for negative
            // values, which a plain char can hold.
            for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            // The lambda holds its own copy of the map, since the local one ends with the
            // constructor. A name outside the four makes at() throw std::out_of_range instead of
            // returning an empty file.
            return files.at(name);
        };
        session = std::make_unique<FrontendSession>(std::move(s));
    }
    FrontendSession& operator*() { return *session; }
};

// Covers the whole boot with screens. ROOT keeps the flow in state 9 for 480 frames; then the
// intro is skipped and SPLASH covers the title for another 60 frames. The title is loaded while
// SPLASH is up but stays hidden until SPLASH closes.
TEST(FrontendSession, RootHoldsTheBootForEightSecondsThenSplashHidesTheTitle) {
    ScreenSession s;
    FrontendSession& session = *s;
    const auto notes = session.take_messages();
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.back(), "002c7d90 loading screen 1 ROOT layer 1000");  // after the screen's own wake
    EXPECT_TRUE(session.busy());
    // 479 frames give 479 x 1000 / 60 = 7983 ms, the last clock value below the 8,000 ms limit.
    // One more frame reaches it exactly, so this pair of checks pins the limit to a single frame.
    for (int n = 1; n <= 479; ++n) session.tick(0);
    EXPECT_EQ(session.clock(), 7983U);
    EXPECT_EQ(session.flow().state, 9);  // the flow waits under ROOT
    EXPECT_TRUE(session.gui_stepped());
    session.tick(0);  // 8,000 ms: done, the flow closes ROOT and plays the intro
    EXPECT_EQ(session.loading_screen_name(), "");
    EXPECT_EQ(session.flow().state, 13);
    session.tick(0);  // no intro plays: the flow goes to boot
    session.tick(0);  // state 1: SPLASH, then the first screen behind it
    EXPECT_EQ(session.loading_screen_name(), "SPLASH");
    // With 480 ticks under ROOT and two more for states 13 and 1, the frame counter is 482 here,
    // so the hold ends at frame 542.
    EXPECT_EQ(session.loading_hold(), session.frame_counter() + 60);
    EXPECT_TRUE(session.active());
    // A reference to the canvas's live list, not a copy: the size check after SPLASH closes reads
    // the same variable and sees the list shrink from two to one.
    const auto& screens = session.runtime().canvas.children;
    ASSERT_EQ(screens.size(), 2U);
    // The title was loaded after SPLASH and yet stands first in the list, with SPLASH last. The
    // pointer stays usable below because only SPLASH is removed.
    tovik::gui::Widget* title = screens.front();
    EXPECT_EQ(title->name, "title");
    EXPECT_FALSE(title->has(tovik::gui::kWidgetShown));
    EXPECT_EQ(screens.back()->name, "splash");
    const std::int64_t hold = session.loading_hold();
    while (session.frame_counter() < hold - 1) session.tick(0);
    EXPECT_EQ(session.loading_screen_name(), "SPLASH");
    // The screen closes on the frame equal to the hold, not on the one after it: at hold - 1 it is
    // still up, and this tick takes the counter to hold.
    session.tick(0);
    EXPECT_EQ(session.loading_screen_name(), "");
    EXPECT_FALSE(session.busy());
    ASSERT_EQ(screens.size(), 1U);
    EXPECT_TRUE(title->has(tovik::gui::kWidgetShown));
    const auto later = session.take_messages();
    EXPECT_NE(std::find(later.begin(), later.end(), "002c7d90 loading screen 0"), later.end());
    EXPECT_NE(std::find(later.begin(), later.end(), "002c7d90 loading screen 1 SPLASH layer 1000"), later.end());
}

// A level's hand-off releases the front end's screens with its canvas, so
// that the return builds the canvas anew, its GUI clock from the start.
TEST(FrontendSession, ALevelsHandOffReleasesTheCanvasAndTheReturnBuildsItAnew) {
    ScreenSession s;
    FrontendSession& session = *s;
    while (!session.active()) session.tick(0);
    tovik::gui::GuiRuntime& rt = session.runtime();
    // These four checks make sure there is something to release. Without them, the empty lists and
    // the zero clock below would also pass on a session that had never loaded a screen.
    ASSERT_TRUE(rt.canvas_live);
    ASSERT_FALSE(rt.canvas.children.empty());
    ASSERT_GT(rt.gui_clock, 0.0f);
    ASSERT_FALSE(rt.widgets().empty());
    session.unload_level();
    EXPECT_FALSE(session.active());
    EXPECT_TRUE(rt.roots.empty());
    EXPECT_FALSE(rt.canvas_live);
    EXPECT_TRUE(rt.canvas.children.empty());
    // The screens' widgets go with them, or every return would add its own.
    EXPECT_TRUE(rt.widgets().empty());
    // Unloading leaves the canvas dead, and this call brings it back to life and restarts the GUI
    // clock at zero. It has to come before the next screen is loaded.
    session.init_canvas_and_fonts(0);
    EXPECT_TRUE(rt.canvas_live);
    EXPECT_EQ(rt.gui_clock, 0.0f);
    // The splash was still held at the hand-off; letting it go later finds
    // no screen of it and touches none of the new ones.
    ASSERT_EQ(session.loading_screen_name(), "SPLASH");
    tovik::gui::Widget* next = rt.load_screen("GuiWidget", std::string("TITLESCR"));
    ASSERT_NE(next, nullptr);
    // With false the loading screen is dropped at once instead of being given a hold. Its widgets
    // have already gone with the old canvas, so only the remembered name is cleared; the new
    // screen must keep its place in the roots and its single reference.
    session.hide_loading_screen(false);
    EXPECT_EQ(session.loading_screen_name(), "");
    EXPECT_EQ(rt.roots, std::vector<tovik::gui::Widget*>{next});
    EXPECT_EQ(next->ref_count, 1);
}

TEST(FrontendSession, LoadingScreenHoldsAndWakeAnimations) {
    {
        ScreenSession s;
        FrontendSession& session = *s;
        for (int n = 0; n < 100; ++n) session.tick(0);
        session.hide_loading_screen(true);
        // The hold is the current frame plus 60, here 100 + 60. A repeated request leaves the
        // value as it is.
        EXPECT_EQ(session.loading_hold(), 160);
        session.hide_loading_screen(true);
        EXPECT_EQ(session.loading_hold(), 160);
        // ROOT is still up at frame 100, both because its 8 seconds have not passed and because
        // its hold runs to frame 160, so the request for SPLASH is ignored without an error. The
        // unknown name that follows is ignored in the same way.
        session.show_loading_screen("SPLASH");  // one at a time
        EXPECT_EQ(session.loading_screen_name(), "ROOT");
        session.show_loading_screen("NOSUCH");
    }
    {
        // An anim_root without onWake is held to the 8-second limit; with one,
        // the wake time needs the decorator bridge.
        ScreenSession plain({"onIdle"}, true);
        for (int n = 0; n < 479; ++n) {
            (*plain).tick(0);
            ASSERT_FALSE((*plain).loading_screen_done()) << (*plain).clock();
        }
        (*plain).tick(0);  // 8,000 ms
        EXPECT_EQ((*plain).clock(), 8000U);
        EXPECT_TRUE((*plain).loading_screen_done());
        // The presence of an onWake clip alone selects the other path. The question then fails on
        // the first call, before any tick, because the length of that animation cannot be obtained
        // here.
        ScreenSession wake({"onIdle", "onWake"}, true);
        EXPECT_EQ(error_of([&] { (*wake).loading_screen_done(); }),
                  "Front end 002c7d90: the wake animation time of the loading screen 'ROOT' (the decorator "
                  "bridge's playhead) is not hosted");
    }
}

// Every GUI step tells the decorated widgets its length, capped as the
// update's is, in frames of 30 per second: the decorator tick reaches the
// loading screen's animated root down the canvas.
TEST(FrontendSession, EachGuiStepTicksTheDecoratorsWithTheCappedTime) {
    ScreenSession s({"onIdle"}, true);
    FrontendSession& session = *s;
    std::vector<std::string> reached;
    // The observer sees each broadcast together with the widget it reaches. Collecting names shows
    // that the tick travels from the canvas down to a child of ROOT, not just to the screen
    // itself.
    session.runtime().broadcast_observer = [&](tovik::gui::Widget*, tovik::gui::Widget* receiver,
                                               std::uint16_t id, std::int32_t p1) {
        // p1 is signed, so it is converted before being compared with the unsigned constant.
        if (id == 7 && static_cast<std::uint32_t>(p1) == 0x7FFF0000u) reached.push_back(receiver->name);
    };
    session.step_gui(5000);  // a 5-second stall
    EXPECT_FLOAT_EQ(session.runtime().decorator_clock, 3.0F);
    EXPECT_NE(std::find(reached.begin(), reached.end(), "anim_root"), reached.end());
    reached.clear();
    session.step_gui(5050);
    // decorator_clock holds the length of the latest step and is not a running total: after 3.0 it
    // becomes 1.5, where gui_clock would have grown to 4.5.
    EXPECT_FLOAT_EQ(session.runtime().decorator_clock, 1.5F);
    EXPECT_NE(std::find(reached.begin(), reached.end(), "anim_root"), reached.end());
}

TEST(FrontendSession, WaitPassesDrawInPlace) {
    ScreenSession s;
    FrontendSession& session = *s;
    int nested = 0;
    // The front end must be active for a wait draw: enter it the way the flow does.
    session.leave_front_end(1);
    session.enter_front_end();
    session.take_messages();
    // The wait and pad calls are made through the host interface, the same way the GUI runtime
    // reaches the session.
    tovik::gui::GuiHost& host = session;
    host.wait_begin();
    host.wait_begin();  // still running: nothing
    // Starting a wait makes two passes at once, and a second start while it runs adds none. A card
    // wait draws only when no wait is running, so the poll before wait_end leaves the count at 2
    // and the one after it raises it to 3.
    EXPECT_EQ(session.wait_passes(), 2);  // the draw and the pass
    host.card_wait_poll();  // while the wait runs, a card wait does not draw
    EXPECT_EQ(session.wait_passes(), 2);
    host.wait_end();
    host.card_wait_poll();
    EXPECT_EQ(session.wait_passes(), 3);
    EXPECT_EQ(session.take_messages(),
              (std::vector<std::string>{"002c82f0 the wait thread 002c84b0: its first pass (002cc260(0, 0x3039))",
                                        "002cbad0 in the wait thread: the canvas draw and present (no window)",
                                        "002c81d0 the wait thread ends",
                                        "002cbad0 in a card wait: the canvas draw and present (no window)"}));
    (void)nested;
}

// A level's statistics replace the agent's; its objective bits join the
// agent's; the bytes around both stay.
TEST(FrontendSession, PlayStatisticsMergeIntoTheAgent) {
    ScreenSession s;
    FrontendSession& session = *s;
    auto& record = session.agent().data.record;
    // A background of 0x11 makes any byte written outside the target ranges show up in the checks
    // below.
    std::fill(record.begin(), record.end(), std::uint8_t{0x11});
    // The record and the block carry different bits in the same byte, so a plain overwrite and a
    // true OR give different results: 0x01 with 0x02 gives 0x03, and 0x80 with 0x01 gives 0x81.
    record[0x84] = 0x01;
    record[0xC3] = 0x80;
    std::array<std::uint8_t, FrontendSession::kPlayStatisticsSize> block{};
    // Block byte i lands at record byte 8 + i. The first 0x7C bytes replace record bytes 0x08 to
    // 0x83, and with values of i + 1 the last of them is 0x7C. From block byte 0x7C, which is
    // record byte 0x84, the bytes are OR-ed in, up to 0xBB at 0xC3.
    for (std::size_t i = 0; i < 0x7C; ++i) block[i] = static_cast<std::uint8_t>(i + 1);
    block[0x7C] = 0x02;  // joins +84
    block[0xBB] = 0x01;  // joins +c3
    session.merge_play_statistics(block);
    struct Case {
        std::size_t offset;
        std::uint8_t value;
    };
    // The offsets sit on both sides of each border: 0x07 and 0xC4 lie just outside the merged
    // range, 0x83 is the last replaced byte and 0x84 the first joined one. 0x85 is joined with a
    // zero byte and so keeps its 0x11.
    const Case cases[] = {{0x07, 0x11}, {0x08, 0x01}, {0x83, 0x7C}, {0x84, 0x03},
                          {0x85, 0x11}, {0xC3, 0x81}, {0xC4, 0x11}};
    for (const Case& c : cases) EXPECT_EQ(record[c.offset], c.value) << std::hex << c.offset;
}

TEST(FrontendSession, ResourcesVideoModesAndLevelEndResumes) {
    ScreenSession s;
    FrontendSession& session = *s;
    // The lookup ignores case and the .HOG ending but needs the whole name, so TITLE does not
    // match TITLESCR. An unknown name gives no value instead of an index.
    EXPECT_EQ(session.resource_index("popup"), 0);
    EXPECT_EQ(session.resource_index("titlescr"), 3);
    EXPECT_EQ(session.resource_index("PORTMENU"), std::nullopt);
    EXPECT_EQ(session.resource_index("TITLE"), std::nullopt);
    tovik::gui::GuiHost& host = session;
    EXPECT_FALSE(host.keyboard_poll().present);
    // A poll takes one queued key away, so a single queued key is reported once and the next poll
    // says that nothing is present.
    session.queue_script_keys({{1, 2, 0x04}});
    const tovik::gui::GuiKeyEvent key = host.keyboard_poll();
    EXPECT_TRUE(key.present);
    EXPECT_EQ(key.key, 0x04);
    EXPECT_EQ(key.modifiers, 2U);
    EXPECT_FALSE(host.keyboard_poll().present);

    session.take_messages();
    host.set_video_mode(std::uint8_t{2});
    EXPECT_EQ(session.video_mode().height, 512);
    EXPECT_EQ(session.flow().field_rate, 50);
    // Going from mode 2 to mode 1 keeps 512 lines and 50 fields per second. The session still
    // treats it as a full mode change and notes it again.
    host.set_video_mode(std::uint8_t{1});
    EXPECT_EQ(session.video_mode().height, 512);
    EXPECT_EQ(session.flow().field_rate, 50);
    EXPECT_EQ(session.take_messages(),
              (std::vector<std::string>{
                  "00165420 video mode 2: 0037e320 / 0037e780 RQ reset 640x512 (the window keeps its size)",
                  "00165420 video mode 1: 0037e320 / 0037e780 RQ reset 640x512 (the window keeps its size)"}));

    struct Case {
        std::function<void()> action;
        std::string error;
    };
    // The session is still in state 9 while this table runs. That matters for the last case, which
    // is refused because resuming after a level needs state 14 (0xe).
    const Case cases[] = {
        {[&] { host.host_popup_open(1, std::nullopt, std::nullopt, nullptr, 0); },
         "Front end 002cae30: a host popup (the runtime's queue is native) is not hosted"},
        {[&] { host.host_popup_close(1); }, "Front end 002cac80: a host popup close is not hosted"},
        {[&] { host.host_popup_open_query(1); }, "Front end 002caba0: a host popup query is not hosted"},
        {[&] { host.host_screen_create("X", std::nullopt); },
         "Front end 00418a80: a host factory of X (the manager is native) is not hosted"},
        {[&] { host.host_screen_release(nullptr); },
         "Front end 00418840: a host release (the manager is native) is not hosted"},
        {[&] { session.resume_after_level_end(12, 0); },
         "Front end: a level-end resume without the level load hand-off (state 0xe)"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.action), c.error);
    session.flow().state = 14;
    EXPECT_EQ(error_of([&] { session.resume_after_level_end(2, 0); }),
              "Front end: a level-end resume to state 2 (001690f0 leaves 0x0c or 1)");
    // A refused resume must leave the flow untouched. An accepted one writes the target into state
    // and the second argument into previous.
    EXPECT_EQ(session.flow().state, 14);
    session.resume_after_level_end(12, 0x14);
    EXPECT_EQ(session.flow().state, 12);
    EXPECT_EQ(session.flow().previous, 0x14);
}

TEST(FrontendSession, BootInitialisesTheAgentAndTheOtherNetworkSlots) {
    Session s;
    // A nonzero byte is planted first, so that the zero below proves the record was really reset.
    s.session.agent().data.record[100] = 7;
    s.session.boot_init();
    EXPECT_EQ(s.session.agent().data.record[100], 0);  // a new agent's record
    EXPECT_EQ(s.session.network_agent(0), nullptr);    // the local client's slot is the player
    tovik::AgentSlot* first = s.session.network_agent(1);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(s.session.network_agent(3), nullptr);
    s.session.boot_init();  // once per session
    // A second boot must not build the slots again: callers may still hold the pointer from the
    // first one, so the address has to stay the same.
    EXPECT_EQ(s.session.network_agent(1), first);
}

// A movie whose every picture call succeeds, holding the picture on the
// calls its pattern marks (as a paced movie does while its sound is ahead).
class HeldPictureMovie final : public tovik::movie::MovieStream {
public:
    explicit HeldPictureMovie(std::vector<bool> held) : held_(std::move(held)) {}
    bool next_frame(tovik::movie::MovieFrame&) override {
        // Calls beyond the end of the pattern count as new pictures, not as held ones.
        repeated_ = calls_ < held_.size() && held_[calls_];
        ++calls_;
        return true;
    }
    bool audio_format(int&, int&) override { return false; }
    void take_audio(std::vector<int16_t>&) override {}
    float display_aspect() override { return 0.0f; }
    bool read_ahead() override { return false; }
    bool frame_repeated() override { return repeated_; }

private:
    std::vector<bool> held_;
    std::size_t calls_ = 0;
    bool repeated_ = false;
};

TEST(FrontendSession, AMoviesHeldPictureIsNeitherCountedNorUploadedAgain) {
    const struct {
        std::vector<bool> held;
        std::uint64_t pictures;
    } cases[] = {
        {{false, false, false, false}, 4},
        {{false, true, true, false}, 2},
        {{true, true, true, true}, 0},
    };
    for (const auto& c : cases) {
        tovik::ProfileAwards boot;
        FrontendServices services = bare_services(boot);
        services.open_movie = [&c](const std::string&) -> std::unique_ptr<tovik::movie::MovieStream> {
            return std::make_unique<HeldPictureMovie>(c.held);
        };
        FrontendSession session{std::move(services)};
        session.play_movie(session.flow(), "intro.mvx");
        // The picture is asked for on every second step.
        for (std::size_t step = 0; step < 2 * c.held.size(); ++step)
            EXPECT_TRUE(session.movie_step(nullptr)) << step;
        EXPECT_TRUE(session.movie_frame_ready());
        EXPECT_EQ(session.movie_picture_generation(), c.pictures);
    }
}

TEST(FrontendSession, LeavingAndReleasingOnlyActOnce) {
    Session s;
    s.session.take_messages();
    // Must queue no note of its own, because the list compared below holds only the two notes of
    // leaving the front end.
    s.session.unload_level();  // not active: nothing to release
    s.session.leave_front_end(1);
    EXPECT_TRUE(s.session.suspended());
    EXPECT_EQ(s.session.take_messages(),
              (std::vector<std::string>{"001698c0; 003d1700 USB keyboard 0055a700 (app +278 = 1)",
                                        "002c9e20 / 001450f0 / 002c9c80(1)"}));
    s.session.leave_front_end(0);  // already suspended
    EXPECT_TRUE(s.session.take_messages().empty());
    EXPECT_FLOAT_EQ(s.session.frame_seconds(), 0.016666668F);
    EXPECT_TRUE(s.session.always_true());
}

// A push copies the flow and start state into the runtime before screens use them, and a pull
// copies the runtime's values back. The two sides are separate copies, so a change on one is
// invisible to the other until the matching call is made.
TEST(FrontendSession, TheRuntimeKeepsTheFlowsRequestFieldsBothWays) {
    Session s;
    tovik::GameFlowState& flow = s.session.flow();
    tovik::GameFlowInputs& start = s.session.start_state();
    tovik::gui::GuiRuntime& rt = s.session.runtime();
    flow.state = 2;
    flow.previous = 13;
    flow.level_name = "YEMEN1";
    flow.timer_offset = 77;
    start.movie_list = {"FINAL", "IGNORED"};
    start.queue_count = 1;
    // The five requests are compared in slot order: online_mode, lan_session, lan_mode,
    // start_networked, start_requested. The runtime then sets the first and fourth, so the pull
    // returns five ones.
    start.requests = {0, 1, 1, 0, 1};
    start.level_index = 7;
    s.session.push_runtime_state();
    EXPECT_EQ(rt.flow_request, 2);
    EXPECT_EQ(rt.previous_flow_request, 13);
    EXPECT_EQ(rt.level_name, "YEMEN1");
    // Only the first name of the movie list crosses over, which is why IGNORED must survive the
    // pull unchanged at its place.
    EXPECT_EQ(rt.movie_name, "FINAL");
    EXPECT_EQ(rt.movie_pending, 1);
    EXPECT_EQ(std::vector<bool>({rt.online_mode, rt.lan_session, rt.lan_mode, rt.start_networked,
                                 rt.start_requested}),
              std::vector<bool>({false, true, true, false, true}));
    EXPECT_EQ(rt.selected_level, 7);
    EXPECT_EQ(rt.tick_bias, 77U);

    // What a screen changes comes back; the rest of the movie list stays.
    rt.flow_request = 3;
    rt.previous_flow_request = 2;
    rt.level_name = "TRAINING";
    rt.movie_name = "IDLE";
    rt.online_mode = true;
    rt.start_networked = true;
    rt.selected_level = 17;
    s.session.pull_runtime_state();
    EXPECT_EQ(flow.state, 3);
    EXPECT_EQ(flow.previous, 2);
    EXPECT_EQ(flow.level_name, "TRAINING");
    EXPECT_EQ(start.movie_list, (std::vector<std::string>{"IDLE", "IGNORED"}));
    EXPECT_EQ(start.requests, (std::array<std::uint8_t, 5>{1, 1, 1, 1, 1}));
    EXPECT_EQ(start.level_index, 17);

    // An empty list takes the runtime's name into its first string.
    start.movie_list.clear();
    s.session.pull_runtime_state();
    EXPECT_EQ(start.movie_list, std::vector<std::string>{"IDLE"});
}

// SetAwardsAndBonuses unlocks the gun for everyone and the knife for aces.
TEST(RankUnlockSet, BitsARankAddsToAFreshAgent) {
    const tovik::ProfileAwards awards = tovik::frontend_fixture::gun_and_knife_awards();
    EXPECT_EQ(tovik::rank_unlock_set(awards, -1), (std::set<std::uint32_t>{6}));
    EXPECT_EQ(tovik::rank_unlock_set(awards, 0), (std::set<std::uint32_t>{6}));
    EXPECT_EQ(tovik::rank_unlock_set(awards, 1), (std::set<std::uint32_t>{6, 40}));
    EXPECT_EQ(error_of([&] { tovik::rank_unlock_set(awards, 2); }),
              "awards::SetAwardsAndBonuses at word 8: AWARDS agent natives: a port rank override "
              "outside the registered rank rows");
}

}  // namespace frontend_session_test

namespace frontend_session_test {

// Starts on one port fill a fixed number of places. The first start and the five in the loop take
// serials 1 to 6 on port 0, and the seventh is refused with 0. Port 1 has places of its own but
// shares the counter, and since a refusal uses up no serial, it gets 7.
TEST(FrontendSession, PadVibrationSlotsAndNotes) {
    Session s;
    s.session.take_messages();
    tovik::gui::GuiHost& host = s.session;
    host.pad_vibration_enable(0x101);
    host.pad_vibration_start(0, 1, 100, -1, 0.5F);
    host.pad_vibration_update(1.0F / 60.0F);
    host.pad_vibration_update(1.0F / 60.0F);  // the same word: no second note
    EXPECT_EQ(s.session.motor_word(), 201);
    // These calls are identical and fall in one frame, yet all five are noted, because each note
    // carries its own serial and so differs in text.
    for (int i = 0; i < 5; ++i) host.pad_vibration_start(0, 0, 1, -1, -1.0F);
    s.session.tick(0);  // the frame counter moves: equal calls are noted again
    EXPECT_EQ(s.session.start_vibration(0, 0, 1, -1, -1.0F), 0);
    EXPECT_EQ(s.session.start_vibration(1, 0, 0, 3, 2.25F), 7);
    host.pad_vibration_stop();
    // The stop notes only itself; the note about both motors being off comes from this update,
    // which finds that the motor word has changed.
    host.pad_vibration_update(0.0F);
    host.pad_reset();
    const auto notes = s.session.take_messages();
    const std::vector<std::string> expected = {
        "frame 0 0026be70(1)",
        "frame 0 0026bde0(0, 1, 100, -1, 0.5): serial 1",
        "frame 0 0026bc20: pad vibration small motor on, large motor 100 (00369920)",
        "frame 0 0026bde0(0, 0, 1, -1, -1): serial 2",
        "frame 0 0026bde0(0, 0, 1, -1, -1): serial 3",
        "frame 0 0026bde0(0, 0, 1, -1, -1): serial 4",
        "frame 0 0026bde0(0, 0, 1, -1, -1): serial 5",
        "frame 0 0026bde0(0, 0, 1, -1, -1): serial 6",
        "frame 1 0026bde0(0, 0, 1, -1, -1): serial 0",
        "frame 1 0026bde0(1, 0, 0, 3, 2.25): serial 7",
        "frame 1 0026bd60 pad vibration stop",
        "frame 1 0026bc20: pad vibration small motor off, large motor 0 (00369920)",
        "0036a240 pad reset",
    };
    // The tick may add notes of its own; only the vibration and reset notes are compared.
    std::vector<std::string> vibration;
    for (const auto& n : notes)
        if (n.rfind("frame ", 0) == 0 || n == "0036a240 pad reset") vibration.push_back(n);
    EXPECT_EQ(vibration, expected);
    // The port is checked before anything is recorded, so the error leaves no note and the queue
    // stays empty.
    EXPECT_EQ(error_of([&] { host.pad_vibration_start(2, 0, 0, -1, 1.0F); }),
              "0026bde0: pad vibration port 2 outside the two ports");
    EXPECT_TRUE(s.session.take_messages().empty());  // a failed call is not noted
}

}  // namespace frontend_session_test

namespace frontend_session_test {

// A saved agent on a one-file card, loaded through load_agent_with_refill
// with a refill host that counts its runs and leaves the record unsaved.
struct SavedAgent {
    std::vector<std::uint8_t> file;
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(tovik::kAgentSaveBufferSize, 0);
    tovik::ProfileAwards awards;
    tovik::AgentSlot target;
    int refills = 0;
    tovik::AgentRefillHost host;

    SavedAgent() {
        tovik::AgentData agent;
        // The name starts at record byte 2220 and must agree with the agent_name used when
        // loading.
        agent.record[2220] = 'H';
        agent.record[2221] = 'K';
        std::vector<std::uint8_t> stream(tovik::kAgentSaveBufferSize, 0);
        const std::vector<std::uint8_t> appearance(tovik::kAgentAppearanceBlockSize, 0);
        const std::vector<std::uint8_t> default_extra(tovik::kAgentExtraRecordSize, 0);
        tovik::AgentSaveSources sources;
        sources.appearance = appearance;
        sources.default_extra = default_extra;
        tovik::write_agent_save(stream, agent, sources, tovik::AgentCardNaming{},
                                [this](std::string_view, std::span<const unsigned char> bytes) {
                                    file.assign(bytes.begin(), bytes.end());
                                    return true;
                                });
        host.refill = [this](std::span<std::uint8_t, tovik::kAgentRecordSize> record, tovik::AgentLoadState&) {
            ++refills;
            // The refill deliberately leaves the record looking unsaved and not loaded. The test
            // can then tell that the load sets both bytes itself afterwards: 0xB70 to 1 and the
            // unsaved flag to 0.
            record[tovik::kAgentUnsavedFlag] = 1;
            record[0xB70] = 0;
        };
        // Gives each row a distinct key at a fixed spacing of 36: row 0 is 0x1000000 and row 1 is
        // 0x1000024.
        host.rank_key = [](std::uint64_t row) { return static_cast<std::uint32_t>(0x1000000 + 36 * row); };
    }

    // The card always claims to have agents; on_card decides only whether the read succeeds. The
    // reader ignores the requested name and relies on the target span being at least as long as
    // the file.
    tovik::AgentLoadOptions options(bool on_card) {
        tovik::AgentLoadOptions o;
        o.agent_name = "HK";
        o.slot = 2;
        o.card.has_agents = true;
        o.reader = [this, on_card](std::string_view, std::span<std::uint8_t> into) {
            if (!on_card) return false;
            std::copy(file.begin(), file.end(), into.begin());
            return true;
        };
        return o;
    }

    tovik::AgentLoadResult load(bool on_card) {
        tovik::AgentLoadResult result;
        tovik::load_agent_with_refill(result, awards, host, buffer, target.data, target.state, options(on_card));
        return result;
    }
};

TEST(LoadAgentWithRefill, ALoadedAgentIsRefilledAndMarkedLoadedAndSaved) {
    SavedAgent saved;
    ASSERT_FALSE(saved.file.empty());
    const tovik::AgentLoadResult result = saved.load(true);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.version_3_or_later);
    EXPECT_EQ(saved.refills, 2);  // the refill runs the AWARDS pass twice
    // The slot number 2 from the load options ends up in the agent's word at 4.
    EXPECT_EQ(saved.target.data.word(4), 2);
    EXPECT_EQ(saved.target.data.record[0xB70], 1);
    EXPECT_EQ(saved.target.data.record[tovik::kAgentUnsavedFlag], 0);
    // Reading the name as a C string relies on the zero byte that follows HK in the record.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(saved.target.data.record.data() + 2220)), "HK");
}

TEST(LoadAgentWithRefill, NothingReadMeansNoRefillAndRefillErrorsReachTheCaller) {
    SavedAgent missing;
    // A failed read is reported as status 1, not as an exception, and the refill is never reached.
    EXPECT_EQ(missing.load(false).status, 1);
    EXPECT_EQ(missing.refills, 0);

    SavedAgent unhosted;
    unhosted.host.refill = nullptr;
    // The file has to be readable here, because the refill is only looked for once something has
    // been loaded.
    EXPECT_EQ(error_of([&] { unhosted.load(true); }), "Agent refill: awards::SetAwardsAndBonuses is not hosted");
}

}  // namespace frontend_session_test

namespace frontend_session_test {

// A session whose card is a fresh folder; QKV.CFG is written straight to it.
struct CardSession {
    tovik::test::TempDir folder;
    tovik::ProfileAwards boot;
    std::unique_ptr<FrontendSession> session;

    CardSession() {
        FrontendServices s = bare_services(boot);
        s.card_folder = folder.path();
        session = std::make_unique<FrontendSession>(std::move(s));
        // An ASSERT macro cannot be used here, because it returns from the enclosing function
        // without a value and a constructor does not allow that; EXPECT is used instead.
        EXPECT_TRUE(session->card().create_save_directory());
        session->take_messages();
    }
    // The first n queued notes; the rest (the failed first screen's) go too.
    std::vector<std::string> first_notes(std::size_t n) {
        std::vector<std::string> notes = session->take_messages();
        if (notes.size() > n) notes.resize(n);
        return notes;
    }
    // A failed ASSERT leaves only this helper, not the test that called it, so the calling test
    // would carry on without the file.
    void put(std::span<const std::uint8_t> bytes) { ASSERT_TRUE(session->card().write_entry("QKV.CFG", bytes)); }
    // Slot 8: these services serve no screens, so the first visit fails
    // after the options read.
    void enter() {
        EXPECT_EQ(error_of([&] { session->enter_front_end(); }), "Front end 002cb3d0: the first screen did not load");
    }
};

TEST(FrontendOptionsFile, UnusableFilesKeepTheCurrentOptions) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;  // empty: no file
        bool card_present;
        std::string note;
    };
    tovik::gui::OptionsRecord quiet;
    // The default rumble is 1. Storing 0 in every test file makes a wrongly accepted file visible
    // as a change of the committed value.
    quiet.rumble = 0;
    const auto encoded = tovik::gui::encode_options_record(quiet);
    const std::vector<std::uint8_t> good(encoded.begin(), encoded.end());
    std::vector<std::uint8_t> format_2 = good;
    format_2[0] = 2;
    std::vector<std::uint8_t> longer = good;
    longer.push_back(0);
    std::vector<std::uint8_t> loud = good;
    // Byte 11 is the top byte of the little-endian float in bytes 8 to 11. With 0x7F there the
    // value is around 1e38 or more, or not finite at all, while the length and the format word
    // stay valid, so only the range check can refuse it.
    loud[11] = 0x7F;  // a channel-0 volume far above 1
    const std::string size = "0045a150 options file: no 0x24-byte QKV.CFG (the record keeps its values)";
    const Case cases[] = {
        {"no file", {}, true, size},
        {"35 bytes", std::vector<std::uint8_t>(good.begin(), good.end() - 1), true, size},
        {"37 bytes", longer, true, size},
        {"format word 2", format_2, true, "0045a150 options file: +0 is not 1 (the record keeps its values)"},
        {"volume out of range", loud, true,
         "0045a150 options file: a field is out of its range (the record keeps its values)"},
        {"no card", good, false, "0045a150 options file: no card (the record keeps its values)"},
    };
    for (const Case& c : cases) {
        CardSession s;
        if (!c.bytes.empty()) s.put(c.bytes);
        // The card is taken away only after the file has been written, since the write needs a
        // card that is present.
        if (!c.card_present) s.session->card().simulation = tovik::parse_card_simulation("nocard");
        s.enter();
        EXPECT_EQ(s.first_notes(2), (std::vector<std::string>{c.note, "002cc980 / 003cba90 first front-end entry"}))
            << c.name;
        EXPECT_EQ(s.session->runtime().committed_options.rumble, 1) << c.name;
    }
}

TEST(FrontendOptionsFile, SlotEightTwiceReadsTheFileOnceAndAppliesWhatChanged) {
    CardSession s;
    tovik::gui::OptionsRecord written;
    written.voice_volume = 0.5F;
    written.rumble = 0;
    written.video_mode = 1;
    // Writing answers 1 on success and stores the record on the card only. The session's own
    // options stay as they were until the first front-end entry reads the file.
    EXPECT_EQ(s.session->options_file(written), 1);
    EXPECT_EQ(s.session->take_messages(), std::vector<std::string>{"0045a2a0 options file QKV.CFG: 1"});
    EXPECT_EQ(s.session->runtime().committed_options.voice_volume, 1.0F);  // a write changes nothing here
    std::array<std::uint8_t, 36> stored{};
    ASSERT_TRUE(s.session->card().read_entry("QKV.CFG", stored));
    EXPECT_EQ(stored[32], 0);  // the video mode is never kept

    s.enter();
    // The bits tell which settings differ from the current ones. A file that changes only channel
    // 2's volume gives 20 in a test below, so rumble accounts for the other 2. Applying rumble
    // also switches the vibration off, and that note comes before the one about the load.
    EXPECT_EQ(s.first_notes(3),
              (std::vector<std::string>{"frame 0 0026be70(0)", "0045a150 options file QKV.CFG loaded: 0045a3a0 bits 22",
                                        "002cc980 / 003cba90 first front-end entry"}));
    EXPECT_EQ(s.session->runtime().committed_options.voice_volume, 0.5F);
    EXPECT_EQ(s.session->runtime().committed_options.rumble, 0);

    tovik::gui::OptionsRecord later;
    later.gamma = 1.0F;
    // A newer file with another gamma is put on the card, and the second entry must not look at
    // it: no notes are queued and gamma stays at 0. The options are read once per session, not
    // once per entry.
    s.put(tovik::gui::encode_options_record(later));
    s.enter();
    EXPECT_TRUE(s.session->take_messages().empty());
    EXPECT_EQ(s.session->runtime().committed_options.gamma, 0.0F);
}

TEST(FrontendOptionsFile, AnIdenticalFileChangesNothingAndAFailedWriteAnswersZero) {
    CardSession s;
    // A default record equals what the session already holds, so the file is accepted and noted as
    // loaded but no bit is set and no setting is applied.
    s.put(tovik::gui::encode_options_record(tovik::gui::OptionsRecord{}));
    s.enter();
    EXPECT_EQ(s.first_notes(2),
              (std::vector<std::string>{"0045a150 options file QKV.CFG loaded: 0045a3a0 bits 0",
                                        "002cc980 / 003cba90 first front-end entry"}));
    s.session->card().simulation = tovik::parse_card_simulation("writefail");
    tovik::gui::OptionsRecord record;
    // A failed write is answered with 0 and noted, and raises no error, so the caller has to look
    // at the result.
    EXPECT_EQ(s.session->options_file(record), 0);
    EXPECT_EQ(s.session->take_messages(), std::vector<std::string>{"0045a2a0 options file QKV.CFG: 0"});
}

}  // namespace frontend_session_test

#ifdef TOVIK_HAVE_OPTIONS_FILES
namespace tovik::test {
// A const object at namespace scope has internal linkage by default; extern makes these names
// refer to data defined in another source file.
extern const std::vector<std::uint8_t> kOptionsFile35;
extern const std::vector<std::uint8_t> kOptionsFile36;
extern const std::vector<std::uint8_t> kOptionsFile37;
}  // namespace tovik::test

namespace frontend_session_test {

// Files packed apart from the C++ encoder: only the 36-byte one is read,
// and it changes channel 2's volume alone.
TEST(FrontendOptionsFile, FilesPackedByPythonStruct) {
    struct Case {
        const std::vector<std::uint8_t>* bytes;
        std::string note;
        float channel2;
    };
    const std::string size = "0045a150 options file: no 0x24-byte QKV.CFG (the record keeps its values)";
    // The braced list lives until the loop ends, so binding each case by reference is sound. The
    // 35-byte and 37-byte files keep the volume of 1.0; the 36-byte one brings it to 0.25.
    for (const Case& c : {Case{&tovik::test::kOptionsFile35, size, 1.0F},
                          Case{&tovik::test::kOptionsFile36, "0045a150 options file QKV.CFG loaded: 0045a3a0 bits 20",
                               0.25F},
                          Case{&tovik::test::kOptionsFile37, size, 1.0F}}) {
        CardSession s;
        s.put(*c.bytes);
        s.enter();
        EXPECT_EQ(s.first_notes(1), std::vector<std::string>{c.note}) << c.bytes->size();
        EXPECT_EQ(s.session->runtime().committed_options.voice_volume, c.channel2) << c.bytes->size();
        // Another volume is checked as well, to show that accepting the file leaves its default of
        // 0.8 in place.
        EXPECT_EQ(s.session->runtime().committed_options.sfx_volume, 0.8F) << c.bytes->size();
    }
}

}  // namespace frontend_session_test
#endif

namespace frontend_session_test {

TEST(FrontendSession, ThePortMenuToggleRefusesOutsideTheMenusWithItsReason) {
    tovik::ProfileAwards boot;
    FrontendServices with_host = bare_services(boot);
    with_host.has_port_menu = true;
    struct Case {
        const char* name;
        bool host;
        std::string reason;
    };
    // Both sessions are still booting, so the first case would qualify for either reason. Its
    // result shows that the missing host is checked before the state of the flow.
    const Case cases[] = {
        {"no host", false, "no port menu host"},
        {"the boot", true, "not in the front end's menus (a movie, the boot or a level load)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrontendSession session{c.host ? with_host : bare_services(boot)};
        // The starting text proves that a refusal overwrites the caller's string instead of
        // leaving it alone.
        std::string reason = "untouched";
        EXPECT_FALSE(session.toggle_port_menu(&reason));
        EXPECT_EQ(reason, c.reason);
        // The reason is optional: a null pointer is accepted, and the answer is the same refusal
        // with the menu still closed.
        EXPECT_FALSE(session.toggle_port_menu(nullptr));  // no reason wanted
        EXPECT_EQ(session.runtime().port_menu_open, 0);
    }
    // A level hand-off refuses too.
    FrontendSession handed_off{with_host};
    // The state is set by hand, as no level is really loaded. State 14 is refused with the same
    // reason as the boot, even though a host is present.
    handed_off.flow().state = 14;
    std::string reason;
    EXPECT_FALSE(handed_off.toggle_port_menu(&reason));
    EXPECT_EQ(reason, "not in the front end's menus (a movie, the boot or a level load)");
}

}  // namespace frontend_session_test
