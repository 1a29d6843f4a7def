// The frame loop's head over a real game window under the test run's X
// server (play_window_test_posix.cpp registers it): the application pause,
// a close during it, minimising and restoring.

#include <gtest/gtest.h>

#include <sstream>

#include "actor_world.h"
#include "host_window.h"
#include "frame_pacer.h"
#include "key_bindings.h"
#include "level_frame_loop.h"
#include "private_x_server_posix.h"

namespace level_frame_loop_window_test {
namespace {

using tovik::play::FrameLoop;
using tovik::test::XServerEnvironment;

class FrameLoopWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!XServerEnvironment::reason.empty()) GTEST_SKIP() << XServerEnvironment::reason;
        tovik::HostWindowOptions options = tovik::default_window_settings();
        options.client_width = 320;
        options.client_height = 200;
        holder = std::make_unique<tovik::HostWindow>(options);
        state.window = &holder;
        state.hidden = true;
        state.live_input = false;
        loop.scripted = true;
        loop.clock.live = false;
        loop.window = tovik::play::frame_window(*holder, &state);
        loop.window_state = &state;
        loop.test_hooks.step_world = [this](FrameLoop& l, const tovik::SoloActorFrameInput&) {
            ++steps;
            if (l.frame == 3 && pause_at_3) holder->set_application_paused(true);
            if (l.frame == 2 && minimise_at_2) holder->simulate_minimized(true);
            if (l.frame == 4 && minimise_at_2) holder->simulate_minimized(false);
        };
    }
    void TearDown() override { holder.reset(); }

    // Runs the loop; what the window's pause printed on standard output.
    std::string run() {
        ::testing::internal::CaptureStdout();
        tovik::play::run_frame_loop(loop);
        return ::testing::internal::GetCapturedStdout();
    }

    std::unique_ptr<tovik::HostWindow> holder;
    tovik::PlayWindowState state;
    tovik::ActorWorld world{tovik::SoloCollisionWorld{}};
    std::ostringstream out;
    FrameLoop loop{world, 0, out};
    int steps = 0;
    bool pause_at_3 = false;
    bool minimise_at_2 = false;
};

TEST_F(FrameLoopWindow, TheApplicationPauseHoldsTheFrameUntilItEndsThenTheLoopGoesOn) {
    pause_at_3 = true;
    int sleeps = 0;
    state.sleep = [&](std::chrono::milliseconds) {
        if (++sleeps == 3) holder->set_application_paused(false);
    };
    loop.frame_limit = 6;
    const std::string printed = run();
    EXPECT_EQ(sleeps, 3);
    EXPECT_EQ(steps, 6);
    // Asked for in the step of frame 3, seen at the head of frame 4.
    EXPECT_EQ(printed,
              "Host window (port-only): application paused (Esc, Pause/Break or the window system "
              "menu)\n"
              "Host window (port-only): application paused at frame 4 (Esc, Pause/Break or the "
              "window system menu; focus, minimise, resize and the game's Start pause stay "
              "separate)\n"
              "Host window (port-only): application resumed (Esc, Pause/Break or the window "
              "system menu)\n"
              "Host window (port-only): application resumed at frame 4\n");
    EXPECT_EQ(out.str(), "");
}

TEST_F(FrameLoopWindow, AWindowClosedDuringThePauseEndsTheSessionAtOnce) {
    pause_at_3 = true;
    state.sleep = [&](std::chrono::milliseconds) { holder->post_alt_key(0x73); };
    loop.frame_limit = 6;
    run();
    // The paused frame is neither stepped nor drawn.
    EXPECT_EQ(steps, 4);
    EXPECT_FALSE(loop.running);
    EXPECT_EQ(loop.displayed_frames, 4u);
    EXPECT_EQ(out.str(),
              "Host window (port-only): the game window closed while the application was paused "
              "at frame 4: the session ends\n");
}

TEST_F(FrameLoopWindow, MinimisingAndRestoringPrintTwoLinesAndTheWorldKeepsStepping) {
    minimise_at_2 = true;
    loop.frame_limit = 6;
    run();
    EXPECT_EQ(steps, 6);
    EXPECT_EQ(out.str(),
              "Host window (port-only): minimised at frame 3 (the game keeps running, presents "
              "skipped)\n"
              "Host window (port-only): restored at frame 5 (the game keeps running)\n");
}

// The display's refresh is looked up again at most every 2 seconds of the
// loop's clock: a display that goes from none measured to 60 Hz locks the
// pacer at the first look after the change, with its line, and a refresh
// that stays the same prints nothing more.
TEST_F(FrameLoopWindow, TheDisplaysRefreshIsLookedUpEveryTwoSecondsAndThePacerFollowsIt) {
    loop.frame_limit = 12;
    std::chrono::steady_clock::time_point now{};
    loop.test_hooks.now = [&now] { return now += std::chrono::milliseconds(250); };
    tovik::LoopPacing pacer(1.0 / 60.0, true, 4);
    pacer.lock_to_refresh(0.0);
    loop.clock.pacer = &pacer;
    int looks = 0;
    double refresh = 0.0;
    loop.display_refresh = [&] {
        ++looks;
        return refresh;
    };
    loop.next_refresh_check = now + std::chrono::seconds(2);
    loop.test_hooks.step_world = [&](FrameLoop& l, const tovik::SoloActorFrameInput&) {
        ++steps;
        if (l.frame == 3) refresh = 60.0;
    };
    run();
    EXPECT_EQ(steps, 12);
    EXPECT_TRUE(pacer.locked());
    EXPECT_EQ(pacer.refresh_hz(), 60.0);
    // A quarter of a second a clock reading, a few readings a frame: a look
    // every 2 seconds, not every frame.
    EXPECT_GE(looks, 2);
    EXPECT_LT(looks, 12);
    const std::string text = out.str();
    const std::size_t line = text.find("Frame pacing (port-only): display 60 Hz at frame ");
    ASSERT_NE(line, std::string::npos) << text;
    EXPECT_NE(text.find(", locked, present interval 1\n", line), std::string::npos) << text;
    EXPECT_EQ(text.find("Frame pacing", line + 1), std::string::npos) << text;
}

TEST_F(FrameLoopWindow, TheWindowTestHooksActAtTheirFrames) {
    loop.frame_limit = 8;
    loop.test_hooks.window.window_keys = {{2, tovik::pause_break_key}};
    loop.test_hooks.window.focus_loss.emplace(4, 2);
    loop.test_hooks.window.minimize.emplace(5, 1);
    std::chrono::steady_clock::time_point now{};
    state.now = [&now] { return now += std::chrono::milliseconds(100); };
    state.sleep = [](std::chrono::milliseconds) {};
    const std::string printed = run();
    EXPECT_EQ(steps, 8);
    EXPECT_EQ(out.str(),
              "Host window (port-only test): --test-window-key posts VK19 at frame 2 (hotkey: "
              "pause)\n"
              "Host window (port-only): minimised at frame 5 (the game keeps running, presents "
              "skipped)\n"
              "Host window (port-only): restored at frame 6 (the game keeps running)\n");
    // The key's pause ends after 300 ms of the wait's clock; the focus
    // comes back after its two frames.
    EXPECT_EQ(printed,
              "Host window (port-only): application paused (Esc, Pause/Break or the window system "
              "menu)\n"
              "Host window (port-only): application paused at frame 2 (Esc, Pause/Break or the "
              "window system menu; focus, minimise, resize and the game's Start pause stay "
              "separate)\n"
              "Host window (port-only test): --test-window-key resumes the application after 300 "
              "ms\n"
              "Host window (port-only): application resumed (Esc, Pause/Break or the window "
              "system menu)\n"
              "Host window (port-only): application resumed at frame 2\n"
              "Host window (port-only): focus lost at frame 4: the sound silenced, the input "
              "ignored; the game keeps running (no real-time sound output)\n"
              "Host window (port-only): focus back at frame 6: the sound and the input are back "
              "(no real-time sound output)\n");
}

}  // namespace
}  // namespace level_frame_loop_window_test
