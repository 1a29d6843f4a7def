#include "level_frame_loop.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "actor_level_end.h"
#include "actor_world.h"
#include "combat_frame_stage.h"
#include "controller_device.h"
#include "gui_runtime.h"
#include "level_after_step.h"
#include "pad_vibration.h"
#include "play_frame_message_pump.h"
#include "play_gui_host.h"
#include "play_gui_overlay.h"
#include "error_text.h"
#include "play_window_focus.h"
#include "player_camera.h"
#include "simulated_pads.h"
#include "script_clock.h"
#include "team_table.h"

namespace level_frame_loop_test {
namespace {

using tovik::play::FrameControls;
using tovik::play::FrameLoop;
using tovik::play::FrameStageCall;
using tovik::play::FrameStepClock;
using tovik::play::FrameTime;
using tovik::test::error_of;
using namespace std::chrono_literals;

// A world without actors: the loop's world step is watched instead.
struct Loop {
    tovik::ActorWorld world{tovik::SoloCollisionWorld{}};
    std::ostringstream out;
    FrameLoop loop{world, 0, out};
    std::vector<tovik::SoloActorFrameInput> steps;
    std::vector<std::uint32_t> step_frames;
    bool closed = false;
    std::vector<tovik::WindowInputEvent> keys;
    std::vector<std::uint32_t> key_frames;

    explicit Loop(bool scripted = true) {
        loop.scripted = scripted;
        loop.clock.live = !scripted;
        loop.test_hooks.step_world = [this](FrameLoop& l, const tovik::SoloActorFrameInput& player) {
            steps.push_back(player);
            step_frames.push_back(l.frame);
        };
        loop.window.post_alt_key = [this](std::uint8_t key) { closed = closed || key == 0x73; };
        loop.window.close_requested = [this] { return closed; };
        loop.window.take_input_events = [this] {
            std::vector<tovik::WindowInputEvent> now;
            for (std::size_t i = 0; i < keys.size(); ++i) {
                if (key_frames[i] == loop.displayed_frames) now.push_back(keys[i]);
            }
            return now;
        };
    }
};

TEST(FrameLoop, TheFrameLimitEndsTheRunAfterItsLastStep) {
    Loop run;
    run.loop.frame_limit = 120;
    tovik::play::run_frame_loop(run.loop);
    EXPECT_EQ(run.loop.frame, 120u);
    EXPECT_EQ(run.loop.gameplay_frames, 120u);
    EXPECT_EQ(run.steps.size(), 120u);
    EXPECT_EQ(run.loop.displayed_frames, 120u);
    EXPECT_NEAR(run.loop.play_clock, 120.0 / 60.0, 1e-4);
    EXPECT_EQ(run.out.str(), "");
}

// A step pass runs the step's begin before the world step and the script
// report after it (after the stealth pass), each with the step's frame,
// then the HUD step.
TEST(FrameLoop, TheStepBeginAndTheScriptReportSurroundTheWorldStep) {
    Loop run;
    run.loop.frame_limit = 2;
    std::vector<std::string> order;
    const auto note = [&order](const char* what) {
        return [&order, what](FrameStageCall& c) { order.push_back(what + std::to_string(c.loop.frame)); };
    };
    run.loop.stages.add("script_clock", note("begin "));
    run.loop.stages.add("stealth", note("stealth "));
    run.loop.stages.add("script_report", note("report "));
    run.loop.stages.add("hud", note("hud "));
    const auto step = run.loop.test_hooks.step_world;
    run.loop.test_hooks.step_world = [&order, step](FrameLoop& l, const tovik::SoloActorFrameInput& player) {
        order.push_back("world " + std::to_string(l.frame));
        step(l, player);
    };
    tovik::play::run_frame_loop(run.loop);
    EXPECT_EQ(order, (std::vector<std::string>{"begin 0", "world 0", "stealth 0", "report 0", "hud 0",
                                               "begin 1", "world 1", "stealth 1", "report 1",
                                               "hud 1"}));
}

// While the GUI holds the world (frames 3 to 5 here) a pass steps no world
// and no HUD step of its own, but the frame counter and the play clock go
// on; the gameplay frames and the game time stay, and the frame limit still
// ends the run in a held pass.
TEST(FrameLoop, PassesTheGuiHoldsStepNoWorldButCountTheirFrames) {
    Loop run;
    run.loop.frame_limit = 6;
    std::vector<std::uint32_t> asked;
    std::vector<std::uint32_t> hud;
    run.loop.stages.add("port_menu", [&asked](FrameStageCall& c) {
        EXPECT_FLOAT_EQ(c.dt, 1.0f / 60.0f);
        asked.push_back(c.loop.frame);
        c.held = c.loop.frame >= 3;
    });
    run.loop.stages.add("hud", [&hud](FrameStageCall& c) { hud.push_back(c.loop.frame); });
    tovik::play::run_frame_loop(run.loop);
    EXPECT_EQ(asked, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(run.step_frames, (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(hud, (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(run.loop.frame, 6u);
    EXPECT_EQ(run.loop.gameplay_frames, 3u);
    EXPECT_NEAR(run.loop.game_time, 3.0 / 60.0, 1e-6);
    EXPECT_NEAR(run.loop.play_clock, 6.0 / 60.0, 1e-4);
    EXPECT_FALSE(run.loop.running);
}

// The LAN game's frame runs in the passes the network lobby holds (it waits
// for what the other consoles send), after the lobby's hold; the other
// stages after the hold do not run, nor does the LAN frame under another
// hold (frame 4 here).
TEST(FrameLoop, TheLanGamesFrameRunsWhileTheNetworkLobbyHoldsTheWorld) {
    Loop run;
    run.loop.frame_limit = 5;
    std::vector<std::string> order;
    run.loop.stages.add("loadout", [&order](FrameStageCall& c) {
        order.push_back("lobby " + std::to_string(c.loop.frame));
        c.held = c.loop.frame < 2 || c.loop.frame == 4;
        c.network_goes_on = c.loop.frame < 2;
    });
    run.loop.stages.add("lan_frame", [&order](FrameStageCall& c) {
        order.push_back("lan " + std::to_string(c.loop.frame));
    });
    run.loop.stages.add("stealth",
                        [&order](FrameStageCall& c) { order.push_back("stealth " + std::to_string(c.loop.frame)); });
    tovik::play::run_frame_loop(run.loop);
    EXPECT_EQ(order, (std::vector<std::string>{"lobby 0", "lan 0", "lobby 1", "lan 1", "lobby 2", "lan 2", "stealth 2",
                                               "lobby 3", "lan 3", "stealth 3", "lobby 4"}));
    EXPECT_EQ(run.step_frames, (std::vector<std::uint32_t>{2, 3}));
}

// The script clock runs at the head of every pass, held ones included, so
// it follows the play clock; the passes after one the GUI held hand the
// scripts no time (frames 3 and 4 here, after the holds of frames 2 and 3),
// and the pause's time never reaches them when the world goes on.
TEST(FrameLoop, TheScriptClockGetsNoTimeWhileTheGuiHoldsTheWorld) {
    Loop run;
    run.loop.frame_limit = 6;
    tovik::ScriptClock clock;
    std::vector<std::uint32_t> ms;
    std::vector<std::string> order;
    run.loop.stages.add("script_clock", [&](FrameStageCall& c) {
        order.push_back("clock " + std::to_string(c.loop.frame));
        ms.push_back(clock.advance(c.loop.play_clock, c.loop.paused || c.loop.gui_holds_world));
    });
    run.loop.stages.add("port_menu", [&order](FrameStageCall& c) {
        order.push_back("menu " + std::to_string(c.loop.frame));
        c.held = c.loop.frame == 2 || c.loop.frame == 3;
    });
    tovik::play::run_frame_loop(run.loop);
    EXPECT_EQ(ms, (std::vector<std::uint32_t>{0, 16, 17, 0, 0, 17}));
    EXPECT_EQ(order, (std::vector<std::string>{"clock 0", "menu 0", "clock 1", "menu 1", "clock 2", "menu 2",
                                               "clock 3", "menu 3", "clock 4", "menu 4", "clock 5", "menu 5"}));
    EXPECT_EQ(run.step_frames, (std::vector<std::uint32_t>{0, 1, 4, 5}));
}

// The camera and lighting come after the step's stealth pass and script
// report and before its trace record, level end, zone presence and HUD,
// which read the camera the step settled; a pass the GUI holds runs
// neither, and the step's stages know the frame's last planned step.
TEST(FrameLoop, TheCameraAndLightingComeBeforeTheZonesAndTheHudOfTheirStep) {
    Loop run;  // one step a frame, each the frame's last
    run.loop.frame_limit = 4;
    std::vector<std::string> order;
    const auto note = [&order](const char* what) {
        return [&order, what](FrameStageCall& c) {
            order.push_back(what + std::to_string(c.loop.frame) + (c.last_step ? " last" : ""));
        };
    };
    run.loop.stages.add("script_report", note("report "));
    run.loop.stages.add("camera", note("camera "));
    run.loop.stages.add("lighting", note("lighting "));
    run.loop.stages.add("level_end", note("end "));
    run.loop.stages.add("zone_presence", note("zones "));
    run.loop.stages.add("hud", note("hud "));
    run.loop.stages.add("port_menu", [](FrameStageCall& c) { c.held = c.loop.frame == 2; });
    tovik::play::run_frame_loop(run.loop);
    const std::vector<std::string> step = {"report ", "camera ", "lighting ", "end ", "zones ", "hud "};
    std::vector<std::string> expected;
    for (const int frame : {0, 1, 3})
        for (const std::string& what : step) expected.push_back(what + std::to_string(frame) + " last");
    EXPECT_EQ(order, expected);
    EXPECT_EQ(run.step_frames, (std::vector<std::uint32_t>{0, 1, 3}));
}

TEST(FrameLoop, AChainedPassReportsItsFirstGameplayFrame) {
    Loop run;
    run.loop.mission = "TESTLVL";
    run.loop.pass = 2;
    run.loop.frame_limit = 3;
    tovik::play::run_frame_loop(run.loop);
    EXPECT_EQ(run.out.str(),
              "Next level TESTLVL: first gameplay frame stepped (frame 0, level pass 2)\n");
}

TEST(FrameLoop, AWindowCloseAskedForAtFrame50EndsTheLoopThereWithItsLine) {
    Loop run;
    run.loop.frame_limit = 120;
    run.loop.test_hooks.close_frame = 50;
    tovik::play::run_frame_loop(run.loop);
    EXPECT_EQ(run.loop.frame, 50u);
    EXPECT_EQ(run.steps.size(), 50u);
    EXPECT_EQ(run.out.str(),
              "Host window (port-only): --test-close posts Alt+F4 to the game window at frame 50\n"
              "Host window (port-only): the game window's close (Alt+F4 / the close button) at "
              "frame 50: the session ends\n");
}

// --test-level-end fires once at its frame, after the frame's window hooks;
// without the LAN end results it ends the pass with its sentence there.
TEST(FrameLoop, TheLevelEndTestFiresOnceAtItsFrameOrNeedsTheLanEndResults) {
    struct Case {
        bool lan_end_results;
        std::string error;
        std::string out;
    };
    const Case cases[] = {
        {false, "--test-level-end needs --lan-end-results", ""},
        {true, "", "PORT-ONLY --test-level-end: 0012fa60(G, 2) at gameplay frame 5\n"},
    };
    for (const Case& c : cases) {
        Loop run;
        run.loop.frame_limit = 8;
        run.loop.test_hooks.window.level_end.emplace(2, 5);
        run.loop.test_hooks.window.lan_end_results = c.lan_end_results;
        EXPECT_EQ(error_of([&] { tovik::play::run_frame_loop(run.loop); }), c.error);
        EXPECT_EQ(run.out.str(), c.out);
        // The frames before it stepped; with the results the run goes on to its limit.
        EXPECT_EQ(run.steps.size(), c.error.empty() ? 8u : 5u);
        EXPECT_EQ(run.loop.test_hooks.window.level_end.has_value(), !c.error.empty());
    }
}

// A host whose input script still waits for its peer at the level-end
// test's frame (a fast machine, a joiner not in yet) ends the level once the
// wait is over, not before.
TEST(FrameLoop, TheLevelEndTestWaitsForTheInputScriptsWaits) {
    Loop run;
    run.loop.frame_limit = 12;
    run.loop.test_hooks.window.level_end.emplace(0, 3);
    run.loop.test_hooks.window.lan_end_results = true;
    run.loop.script.records = {tovik::play::parse_input_script_line("waitpeer"),
                               tovik::play::parse_input_script_line("100 0 0 0 0")};
    run.loop.script.peer_count = [&run] { return run.steps.size() >= 7 ? 1u : 0u; };
    tovik::play::run_frame_loop(run.loop);
    const std::string out = run.out.str();
    const std::size_t at = out.find("PORT-ONLY --test-level-end: 0012fa60(G, 0) at gameplay frame ");
    ASSERT_NE(at, std::string::npos) << out;
    const std::string frame_word = "at gameplay frame ";
    EXPECT_GE(std::stoi(out.substr(out.find(frame_word, at) + frame_word.size())), 7) << out;
    EXPECT_FALSE(run.loop.test_hooks.window.level_end.has_value());
}

// The port settings' frame-overlay key turns the level's overlay on and off
// with its line; an unbound key, or a level without an overlay, is any key.
TEST(FrameLoop, TheFrameOverlayKeyTurnsTheOverlayWithItsLine) {
    struct Case {
        std::optional<std::uint8_t> key;
        bool overlay;
        std::string out;
    };
    const Case cases[] = {
        {114, true,
         "Frame overlay (port-only): on (F3) at frame 2\nFrame overlay (port-only): off (F3) at frame 4\n"},
        {std::nullopt, true, ""},
        {114, false, ""},
    };
    for (const Case& c : cases) {
        Loop run;
        run.loop.frame_limit = 6;
        run.loop.frame_overlay_key = c.key;
        bool on = false;
        if (c.overlay) run.loop.toggle_frame_overlay = [&on] { return on = !on; };
        run.keys = {{0, 114}, {0, 'X'}, {0, 114}};
        run.key_frames = {2, 3, 4};
        tovik::play::run_frame_loop(run.loop);
        EXPECT_EQ(run.out.str(), c.out);
        EXPECT_FALSE(on);
        EXPECT_EQ(run.steps.size(), 6u);
    }
}

TEST(FrameLoop, EscapeEndsTheLoopBeforeTheFrameStepsAndViewerKeysToggle) {
    Loop run;
    run.keys = {{0, 'O'}, {1, 240}, {0, 'L'}, {0, 'C'}, {0, 27}};
    run.key_frames = {2, 3, 3, 3, 5};
    tovik::play::run_frame_loop(run.loop);
    // The frame that read Escape is neither stepped nor drawn.
    EXPECT_EQ(run.steps.size(), 5u);
    EXPECT_EQ(run.loop.displayed_frames, 5u);
    EXPECT_TRUE(run.loop.wireframe);
    EXPECT_TRUE(run.loop.lighting);
    EXPECT_TRUE(run.loop.orbit);
    // Two notches in: 16 * 0.88^2.
    EXPECT_FLOAT_EQ(run.loop.orbit_distance, 16.0f * 0.88f * 0.88f);
}

TEST(FrameLoop, TheViewerPauseHoldsLiveSteppingButFramesGoOn) {
    // With the in-level GUI, P is Start only (the pause menu's key): it
    // never holds the world behind the menu's back.
    for (const bool overlay : {false, true}) {
        SCOPED_TRACE(overlay);
        Loop run(false);
        tovik::PlayGuiOverlay gui;
        if (overlay) run.loop.gui_overlay = &gui;
        FrameTime now{};
        run.loop.test_hooks.now = [&now] { return now += std::chrono::microseconds(16700); };
        run.loop.clock.restart(FrameTime{});
        run.keys = {{0, 'P'}, {0, 'P'}, {0, 27}};
        run.key_frames = {3, 6, 9};
        tovik::play::run_frame_loop(run.loop);
        EXPECT_EQ(run.loop.displayed_frames, 9u);
        // Frames 3 to 5 draw without stepping; the frame counter holds.
        EXPECT_EQ(run.steps.size(), overlay ? 9u : 6u);
        EXPECT_EQ(run.loop.frame, overlay ? 9u : 6u);
    }
}

// In a level with the in-level GUI the P key is the keyboard's Start, whose
// press opens the pause menu after a world step: it pauses no viewer, so
// every frame steps.
TEST(FrameLoop, ThePauseKeyIsStartsWhileTheLevelHasItsGui) {
    Loop run(false);
    FrameTime now{};
    run.loop.test_hooks.now = [&now] { return now += std::chrono::microseconds(16700); };
    run.loop.clock.restart(FrameTime{});
    tovik::PlayGuiOverlay overlay;
    run.loop.gui_overlay = &overlay;
    run.keys = {{0, 'P'}, {0, 27}};
    run.key_frames = {3, 9};
    tovik::play::run_frame_loop(run.loop);
    EXPECT_FALSE(run.loop.paused);
    EXPECT_EQ(run.steps.size(), 9u);
    EXPECT_EQ(run.loop.frame, 9u);
}

// A frame's mouse motion spread over its step passes: each pass takes its
// share in integer steps and the shares add up to the frame's motion.
TEST(FrameLoopMouseLook, TheFramesMotionIsSpreadOverItsSteps) {
    struct Case {
        std::int32_t motion;
        int n;
        std::vector<std::int32_t> shares;
    };
    for (const Case& c : {Case{3, 2, {1, 2}}, Case{-3, 2, {-1, -2}}, Case{5, 1, {5}},
                          Case{2, 4, {0, 1, 0, 1}}, Case{0, 3, {0, 0, 0}},
                          Case{2147483647, 2, {1073741823, 1073741824}}}) {
        SCOPED_TRACE(std::to_string(c.motion) + " over " + std::to_string(c.n));
        std::vector<std::int32_t> x;
        std::vector<std::int32_t> y;
        for (int k = 0; k < c.n; ++k) {
            const auto [dx, dy] = tovik::play::mouse_motion_share({c.motion, -c.motion}, k, c.n);
            x.push_back(dx);
            y.push_back(dy);
        }
        EXPECT_EQ(x, c.shares);
        for (int k = 0; k < c.n; ++k) EXPECT_EQ(y[static_cast<std::size_t>(k)], -x[static_cast<std::size_t>(k)]);
    }
}

// --test-mouse pushes the right stick from its first frame to its last: the
// look vector of the player's record turns right while the motion lasts and
// is centred again after it; each step with motion prints its line, the
// first 12 only. With mouse look off in the settings the bytes stay.
TEST(FrameLoopMouseLook, TheTestMouseScriptTurnsTheLookForItsFrames) {
    Loop run;
    run.loop.frame_limit = 20;
    run.loop.test_hooks.mouse = tovik::parse_test_mouse("2-15:24/0");
    tovik::play::run_frame_loop(run.loop);
    ASSERT_EQ(run.steps.size(), 20u);
    EXPECT_EQ(run.steps[1].second_stick[0], 0.0f);
    EXPECT_GT(run.steps[2].second_stick[0], 0.9f);
    EXPECT_GT(run.steps[15].second_stick[0], 0.9f);
    EXPECT_EQ(run.steps[16].second_stick[0], 0.0f);
    EXPECT_EQ(run.loop.mouse_changes, 14u);
    const std::string out = run.out.str();
    std::size_t lines = 0;
    for (std::size_t at = out.find("Mouse look (port-only) at frame "); at != std::string::npos;
         at = out.find("Mouse look (port-only) at frame ", at + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, 12u) << out;
    EXPECT_EQ(out.rfind("Mouse look (port-only) at frame 2: motion 24/0, right stick bytes ", 0), 0u)
        << out;
    EXPECT_NE(out.find(" -> 255,"), std::string::npos) << out;
    EXPECT_EQ(out.find("at frame 14: motion"), std::string::npos) << out;

    Loop off;
    off.loop.frame_limit = 4;
    off.loop.mouse.look = false;
    off.loop.test_hooks.mouse = tovik::parse_test_mouse("1:24/0");
    tovik::play::run_frame_loop(off.loop);
    EXPECT_EQ(off.loop.mouse_changes, 0u);
    EXPECT_LT(std::abs(off.steps[1].second_stick[0]), 0.01f);
}

// --flashlight-tap and --flashlight-hold: the frames of the set hold the
// flashlight button (the D-pad Right extra) that the combat frame reads.
TEST(FrameLoop, TheFlashlightFramesHoldTheFlashlightButton) {
    Loop run;
    run.loop.frame_limit = 6;
    run.loop.flashlight_frames = {2, 3};
    std::vector<float> held;
    const auto step = run.loop.test_hooks.step_world;
    run.loop.test_hooks.step_world = [&held, step](FrameLoop& l, const tovik::SoloActorFrameInput& player) {
        held.push_back(l.controls.right_extra);
        step(l, player);
    };
    tovik::play::run_frame_loop(run.loop);
    EXPECT_EQ(held, (std::vector<float>{0, 0, 1, 1, 0, 0}));
}

// A host pad reset marks the digital controls held at that moment (those of
// its mask): they read 0 until let go, then count again; the D-pad Right
// extra and the D-pad Left pressure go with their buttons.
TEST(FramePadReset, HeldControlsReadReleasedUntilLetGo) {
    using tovik::play::PadResetState;
    struct Pass {
        float cross, left, right, right_extra;  // the controls merged this pass
        float want_cross, want_left, want_extra, want_left_pressure;
    };
    PadResetState reset;
    tovik::play::request_pad_reset(reset, ~0x40u & ~0x4000u);  // neither Cross nor D-pad Down
    EXPECT_TRUE(reset.pending);
    const Pass passes[] = {
        // The reset's pass: Cross is outside the mask, D-pad Left and Right are held.
        {1, 1, 1, 1, 1, 0, 0, 0},
        // Still held: still released; Cross never was.
        {1, 1, 1, 0.5f, 1, 0, 0, 0},
        // D-pad Left let go (its flag clears); Right still held.
        {0, 0, 1, 1, 0, 0, 0, 0},
        // Left pressed again counts; Right let go, so its extra is free again.
        {0, 1, 0, 1, 0, 1, 1, 1},
    };
    for (std::size_t i = 0; i < std::size(passes); ++i) {
        const Pass& p = passes[i];
        FrameControls c;
        c.cross = p.cross;
        c.left = p.left;
        c.right = p.right;
        c.right_extra = p.right_extra;
        float left_pressure = tovik::play::dpad_left_pressure(c, std::nullopt);
        tovik::play::release_held_after_reset(reset, c, left_pressure);
        EXPECT_EQ(c.cross, p.want_cross) << "pass " << i;
        EXPECT_EQ(c.left, p.want_left) << "pass " << i;
        EXPECT_EQ(c.right_extra, p.want_extra) << "pass " << i;
        EXPECT_EQ(left_pressure, p.want_left_pressure) << "pass " << i;
        EXPECT_FALSE(reset.pending);
        EXPECT_EQ(reset.mask, 0xFFFFFFFFu);
    }
    EXPECT_EQ(reset.held_after_reset, (std::array<bool, 10>{}));
}

TEST(FramePadReset, TheDpadLeftPressureComesFromTheRawPadWhenItHoldsLeft) {
    tovik::Sv2PadState pad;
    pad.buttons = tovik::kPadLeft;
    pad.pressure[1] = 51;
    FrameControls c;
    c.left = 1.0f;
    EXPECT_FLOAT_EQ(tovik::play::dpad_left_pressure(c, pad), 0.2f);
    EXPECT_EQ(tovik::play::dpad_left_pressure(c, std::nullopt), 1.0f);
    pad.buttons = 0;
    EXPECT_EQ(tovik::play::dpad_left_pressure(FrameControls{}, pad), 0.0f);
    EXPECT_EQ(tovik::play::dpad_left_pressure(c, pad), 1.0f);  // a key holds Left
}

// In the loop: a reset asked for during frame 1 makes the script's held
// Cross read released from frame 2 until the script lets it go at frame 4;
// the press at frame 5 counts again.
TEST(FramePadReset, AResetDuringTheLoopReleasesAHeldButton) {
    Loop run;
    run.loop.script.records = {tovik::play::parse_input_script_line("4 0 0 0 0 0 0 1 0"),
                               tovik::play::parse_input_script_line("1 0 0 0 0 0 0 0 0"),
                               tovik::play::parse_input_script_line("10 0 0 0 0 0 0 1 0")};
    run.loop.script.frames_left = 4;
    run.loop.frame_limit = 6;
    std::vector<float> cross;
    const auto step = run.loop.test_hooks.step_world;
    run.loop.test_hooks.step_world = [&](FrameLoop& l, const tovik::SoloActorFrameInput& player) {
        cross.push_back(l.controls.cross);
        if (l.frame == 1) tovik::play::request_pad_reset(l.pad_reset, 0xFFFFFFFFu);
        step(l, player);
    };
    tovik::play::run_frame_loop(run.loop);
    EXPECT_EQ(cross, (std::vector<float>{1, 1, 0, 0, 0, 1}));
}

// The live key bindings: each bound button sets its control to 1 or 0 (D-pad
// Right also the flashlight's extra), the move and look pairs are taken as
// they are.
TEST(FrameLoopKeys, TheBoundButtonsSetTheirControls) {
    struct Case {
        std::uint16_t bit;
        float FrameControls::*control;
    };
    for (const Case& c : {Case{0x0002, &FrameControls::r2}, Case{0x0001, &FrameControls::l2},
                          Case{0x0040, &FrameControls::cross}, Case{0x0010, &FrameControls::triangle},
                          Case{0x0080, &FrameControls::square}, Case{0x0020, &FrameControls::circle},
                          Case{0x0008, &FrameControls::r1}, Case{0x0004, &FrameControls::l1},
                          Case{0x0100, &FrameControls::select}, Case{0x0400, &FrameControls::r3},
                          Case{0x1000, &FrameControls::up}, Case{0x4000, &FrameControls::down},
                          Case{0x8000, &FrameControls::left}, Case{0x2000, &FrameControls::right},
                          Case{0x2000, &FrameControls::right_extra}}) {
        SCOPED_TRACE(c.bit);
        FrameControls controls;
        controls.*c.control = 0.5f;
        tovik::play::merge_bound_controls(controls, {});
        EXPECT_EQ(controls.*c.control, 0.0f);
        tovik::KeyPadState keys;
        keys.buttons = c.bit;
        tovik::play::merge_bound_controls(controls, keys);
        EXPECT_EQ(controls.*c.control, 1.0f);
    }
    FrameControls controls;
    tovik::KeyPadState keys;
    keys.left_x = -0.6f;
    keys.left_y = 0.6f;
    keys.right_x = 1.0f;
    keys.right_y = -1.0f;
    keys.buttons = 0x0200;  // L3 is no control of the frame
    tovik::play::merge_bound_controls(controls, keys);
    EXPECT_EQ(controls.move_x, -0.6f);
    EXPECT_EQ(controls.move_y, 0.6f);
    EXPECT_EQ(controls.look_x, 1.0f);
    EXPECT_EQ(controls.look_y, -1.0f);
    EXPECT_EQ(controls.cross + controls.select + controls.r3, 0.0f);
}

// A held move-up key of the play bindings moves the player forward while the
// window has the focus; unfocused, the keys read released. An input script
// leaves the keyboard unread.
TEST(FrameLoopKeys, AHeldMoveKeyMovesThePlayerWhileTheWindowIsFocused) {
    const tovik::KeyBindingSet bindings = tovik::default_binding_set();
    const std::uint8_t up = bindings.play.inputs[tovik::kStickLeftUp].at(0);
    Loop run(false);
    run.loop.frame_limit = 4;
    run.loop.clock.live = false;
    run.loop.bindings = &bindings;
    tovik::PlayWindowState state;
    run.loop.window_state = &state;
    int samples = 0;
    run.loop.keyboard = [&] {
        ++samples;
        state.focus_seen = samples != 3;  // the third frame's window is unfocused
        tovik::KeyboardState keys{};
        keys[up] = 1;
        return keys;
    };
    tovik::play::run_frame_loop(run.loop);
    ASSERT_EQ(run.steps.size(), 4u);
    for (std::size_t i : {0u, 1u, 3u}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(run.steps[i].pad_move.stick_x, 0.0f);
        EXPECT_FLOAT_EQ(run.steps[i].pad_move.stick_y, 1.0f);  // up, as the pad's stick up
    }
    EXPECT_EQ(run.steps[2].pad_move.stick_y, 0.0f);

    Loop scripted;
    scripted.loop.frame_limit = 2;
    scripted.loop.bindings = &bindings;
    bool read = false;
    scripted.loop.keyboard = [&] {
        read = true;
        return tovik::KeyboardState{};
    };
    tovik::play::run_frame_loop(scripted.loop);
    EXPECT_FALSE(read);
}

// The keyboard's latch holds a tap until the next sample, and a frame too
// short for a world step reads none of its sample: that sample's keys reach
// the next frame's steps, so a tap shorter than a step is read as held in
// the step after it and let go in the one after that, while a key held
// throughout (Select, holding the weapon select open) stays held.
TEST(FrameLoopKeys, ATapSampledByAFrameWithoutAStepReachesTheNextStep) {
    const tovik::KeyBindingSet bindings = tovik::default_binding_set();
    const std::uint8_t l2 = bindings.play.inputs[0].at(0);      // L2, the select's step
    const std::uint8_t select = bindings.play.inputs[8].at(0);  // Select
    struct Case {
        const char* name;
        std::vector<double> seconds;  // each displayed frame's wall time
        std::size_t tap;              // the sample holding the latched tap
        std::vector<float> l2;        // L2 as each step reads it
    };
    const double frame = 0.02;
    for (const Case& c : {
             Case{"a frame of one step", {frame, frame, frame}, 1, {0, 1, 0}},
             Case{"a frame of no step", {frame, 0.005, frame, frame}, 1, {0, 1, 0}},
             Case{"two frames of no step", {frame, 0.004, 0.004, frame, frame}, 1, {0, 1, 0, 0}},
             Case{"a frame of two steps", {frame, 0.034, frame}, 1, {0, 1, 1, 0}},
         }) {
        SCOPED_TRACE(c.name);
        Loop run(false);
        run.loop.bindings = &bindings;
        run.loop.clock.fixed_step = 1.0 / 60.0;
        FrameTime now{};
        std::size_t reads = 0;
        run.loop.test_hooks.now = [&] {
            now += std::chrono::duration_cast<FrameTime::duration>(
                std::chrono::duration<double>(c.seconds.at(reads++)));
            return now;
        };
        run.loop.clock.restart(now);
        std::size_t samples = 0;
        run.loop.keyboard = [&] {
            tovik::KeyboardState keys{};
            keys[select] = 1;
            if (samples++ == c.tap) keys[l2] = 1;
            return keys;
        };
        std::vector<float> l2_read;
        std::vector<float> select_read;
        run.loop.stages.add("port_menu", [&](FrameStageCall& call) {
            l2_read.push_back(call.controls->l2);
            select_read.push_back(call.controls->select);
        });
        run.keys = {{0, 27}};
        run.key_frames = {static_cast<std::uint32_t>(c.seconds.size())};
        tovik::play::run_frame_loop(run.loop);
        EXPECT_EQ(l2_read, c.l2);
        EXPECT_EQ(select_read, std::vector<float>(c.l2.size(), 1.0f));
    }
}

TEST(FrameLoop, TheStepCountFollowsTheModelTable) {
    // A made-up clock: each row is the wall time since the previous frame,
    // the steps due and the backlog kept.
    struct Row {
        double seconds;
        int steps;
        double backlog;
    };
    struct Case {
        const char* name;
        int max_steps;
        std::vector<Row> rows;
    };
    const double step = 1.0 / 60.0;
    const double display = 1.0 / 30.0 + 0.0001;  // a 30 Hz display, a little late
    for (const Case& c : {
             Case{"2 steps a frame at 30 Hz", 4,
                  {{display, 2, 0.0001}, {display, 2, 0.0002}, {display, 2, 0.0003}}},
             Case{"--max-steps 1 keeps a growing backlog",
                  1,
                  {{display, 1, step + 0.0001}, {display, 1, 2 * step + 0.0002}}},
             Case{"a 0.4 s stall runs the most steps once and drops the rest",
                  2,
                  {{display, 2, 0.0001}, {0.4, 2, 0.0}, {display, 2, 0.0001}}},
             Case{"a frame shorter than a step runs none", 4,
                  {{0.01, 0, 0.01}, {0.01, 1, 0.02 - step}}},
         }) {
        SCOPED_TRACE(c.name);
        FrameStepClock clock;
        clock.fixed_step = step;
        clock.max_steps = c.max_steps;
        FrameTime now{};
        clock.restart(now);
        for (const Row& row : c.rows) {
            now += std::chrono::duration_cast<FrameTime::duration>(
                std::chrono::duration<double>(row.seconds));
            EXPECT_EQ(clock.steps(now, false), row.steps);
            EXPECT_NEAR(clock.accumulator, row.backlog, 1e-6);
        }
    }

    // --max-steps 1 at 30 Hz: the backlog grows by a step a frame until it
    // passes 0.25 s and is dropped.
    FrameStepClock capped;
    capped.fixed_step = step;
    capped.max_steps = 1;
    FrameTime now{};
    capped.restart(now);
    int frames = 0;
    int steps = 0;
    do {
        now += std::chrono::duration_cast<FrameTime::duration>(std::chrono::duration<double>(display));
        steps += capped.steps(now, false);
        ++frames;
    } while (capped.accumulator != 0.0 && frames < 100);
    EXPECT_EQ(frames, 15);
    EXPECT_EQ(steps, 15);

    // Without live stepping one step a frame; paused, none, and the backlog
    // is not caught up afterwards.
    FrameStepClock scripted;
    scripted.live = false;
    EXPECT_EQ(scripted.steps(now + 1s, false), 1);
    FrameStepClock paused;
    paused.fixed_step = step;
    paused.restart(now);
    EXPECT_EQ(paused.steps(now + 1s, true), 0);
    EXPECT_EQ(paused.accumulator, 0.0);

    // --measured-dt (which sets --max-steps 1): at most one step, its dt
    // clamped to 0.001 .. 0.05.
    FrameStepClock measured;
    measured.fixed_step = step;
    measured.max_steps = 1;
    measured.measured_dt = true;
    measured.measured = static_cast<float>(step);
    measured.restart(now);
    EXPECT_EQ(measured.steps(now + 100ms, false), 1);
    EXPECT_EQ(measured.measured, static_cast<float>(step));  // no measured point yet
    EXPECT_EQ(measured.steps(now + 300ms, false), 1);
    EXPECT_EQ(measured.measured, 0.05f);
    EXPECT_EQ(measured.steps(now + 300ms + 500us, false), 0);
    EXPECT_EQ(measured.measured, 0.001f);
    EXPECT_EQ(measured.steps(now + 300ms + 20ms, false), 1);
    EXPECT_FLOAT_EQ(measured.measured, 0.02f);
}

// The running loop on a made-up clock: each displayed frame reads the clock
// once, runs the steps due and numbers them with the frame counter, which
// after the run is the sum of the table's steps. Escape ends the loop on the
// frame after the table's last, which reads no time.
TEST(FrameLoop, TheRunningLoopsStepsAndFrameCounterFollowAMadeUpClock) {
    struct Case {
        const char* name;
        int max_steps;
        std::vector<double> seconds;  // each displayed frame's wall time
        std::vector<int> steps;       // the steps it runs
    };
    const double display = 1.0 / 30.0 + 0.0001;  // a 30 Hz display, a little late
    for (const Case& c : {
             Case{"2 steps a frame at 30 Hz", 4, {display, display, display, display}, {2, 2, 2, 2}},
             Case{"--max-steps 1 caps each frame at one step", 1, {display, display, display}, {1, 1, 1}},
             Case{"a 0.4 s stall runs the most steps once and drops the rest",
                  4,
                  {display, 0.4, display, display},
                  {2, 4, 2, 2}},
             Case{"frames shorter than a step run one every other frame", 4, {0.01, 0.01, 0.01, 0.01},
                  {0, 1, 0, 1}},
         }) {
        SCOPED_TRACE(c.name);
        Loop run(false);
        std::vector<std::uint32_t> displayed;
        run.loop.test_hooks.step_world = [&](FrameLoop& l, const tovik::SoloActorFrameInput&) {
            run.step_frames.push_back(l.frame);
            displayed.push_back(l.displayed_frames);
        };
        run.loop.clock.fixed_step = 1.0 / 60.0;
        run.loop.clock.max_steps = c.max_steps;
        FrameTime now{};
        std::size_t reads = 0;
        run.loop.test_hooks.now = [&] {
            now += std::chrono::duration_cast<FrameTime::duration>(
                std::chrono::duration<double>(c.seconds.at(reads++)));
            return now;
        };
        run.loop.clock.restart(now);
        run.keys = {{0, 27}};
        run.key_frames = {static_cast<std::uint32_t>(c.seconds.size())};
        tovik::play::run_frame_loop(run.loop);

        EXPECT_EQ(reads, c.seconds.size());
        EXPECT_EQ(run.loop.displayed_frames, c.seconds.size());
        std::vector<std::uint32_t> expected_displayed;
        for (std::size_t f = 0; f < c.steps.size(); ++f) {
            expected_displayed.insert(expected_displayed.end(), static_cast<std::size_t>(c.steps[f]),
                                      static_cast<std::uint32_t>(f));
        }
        EXPECT_EQ(displayed, expected_displayed);
        std::vector<std::uint32_t> numbers(expected_displayed.size());
        for (std::size_t i = 0; i < numbers.size(); ++i) numbers[i] = static_cast<std::uint32_t>(i);
        EXPECT_EQ(run.step_frames, numbers);
        EXPECT_EQ(run.loop.frame, numbers.size());
        EXPECT_EQ(run.loop.gameplay_frames, numbers.size());
    }
}

TEST(FrameLoop, TheDtTraceGivesEachFrameItsStepUntilItEnds) {
    Loop run;
    run.loop.dt_trace = {0.01f, 0.02f, 0.03f};
    EXPECT_EQ(error_of([&] { tovik::play::run_frame_loop(run.loop); }), "dt trace ends at frame 3");
    EXPECT_EQ(run.steps.size(), 3u);
    EXPECT_NEAR(run.loop.play_clock, 0.06, 1e-6);
}

TEST(FrameLoop, ThePlayersInputRecordTakesTheStickWhenNoControlMoves) {
    tovik::Sv2PadState pad;
    pad.left_x = 128;
    pad.left_y = 0;  // pushed away
    pad.buttons = tovik::kPadCross | tovik::kPadR2;
    pad.pressure[11] = 255;

    FrameControls controls;
    tovik::play::merge_pad_buttons(controls, pad);
    tovik::SoloActorFrameInput input = tovik::play::player_frame_input(controls, pad);
    EXPECT_EQ(input.has_pad, 1);
    EXPECT_EQ(input.pad_move.stick_x, 0.0f);
    EXPECT_FLOAT_EQ(input.pad_move.stick_y, 1.0f);
    EXPECT_EQ(input.pad_move.strafe_positive, 1.0f);
    EXPECT_EQ(input.use_value, 1.0f);

    // A move of the controls (a key or the script) wins over the stick; a
    // whole move stays whole through the dead zone.
    FrameControls keyed;
    keyed.move_x = 1.0f;
    input = tovik::play::player_frame_input(keyed, pad);
    EXPECT_FLOAT_EQ(input.pad_move.stick_x, 1.0f);
    EXPECT_EQ(input.pad_move.stick_y, 0.0f);

    // A stick inside the dead zone reads centred.
    pad.left_y = 127 - 50;
    input = tovik::play::player_frame_input(FrameControls{}, pad);
    EXPECT_EQ(input.pad_move.stick_y, 0.0f);
    // No pad: the controls alone.
    input = tovik::play::player_frame_input(FrameControls{}, std::nullopt);
    EXPECT_EQ(input.pad_move.stick_y, 0.0f);
    EXPECT_EQ(input.has_pad, 1);
}

// Select is the port's map button: the player's input record carries it as
// the interact value the pad prompt reads, from the keys and from the pad.
TEST(FrameLoop, SelectIsTheMapButtonOfThePlayersInputRecord) {
    struct Case {
        const char* what;
        float select;
        std::uint32_t pad_buttons;
        float expected;
    };
    const Case cases[] = {
        {"nothing pressed", 0.0f, 0, 0.0f},
        {"the bound key", 1.0f, 0, 1.0f},
        {"the pad's Select", 0.0f, tovik::kPadSelect, 1.0f},
        {"another button", 0.0f, tovik::kPadCross, 0.0f},
    };
    for (const Case& c : cases) {
        tovik::Sv2PadState pad;
        pad.left_x = 127;
        pad.left_y = 127;
        pad.buttons = c.pad_buttons;
        FrameControls controls;
        controls.select = c.select;
        tovik::play::merge_pad_buttons(controls, pad);
        EXPECT_EQ(tovik::play::player_frame_input(controls, pad).interact_value, c.expected) << c.what;
    }
}

// A camera whose view matrix (turned through the head) differs from its
// rig's, and whose half field of view is not half its field of view.
tovik::PlayerCamera turned_camera() {
    tovik::PlayerCamera camera;
    camera.rig.matrix = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {5, 6, 7, 1}}};
    camera.camera_matrix = {{{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {5, 6, 7, 1}}};
    camera.rig.half_fov = 0.4f;
    camera.rig.fov = 1.1f;
    camera.rig.boom.value = {0.0f, -13.0f, 0.0f, 1.0f};
    camera.rig.boom.remaining = 0.25f;
    return camera;
}

TEST(FrameLoop, ThePlayersInputRecordCarriesThePlayerCamerasViewRowsAndFieldsOfView) {
    const tovik::PlayerCamera camera = turned_camera();
    const tovik::SoloActorFrameInput input =
        tovik::play::player_frame_input(FrameControls{}, std::nullopt, &camera);
    EXPECT_EQ(input.has_camera_rows, 1);
    EXPECT_EQ(input.camera_rows[0], (tovik::Float4{0, -1, 0, 0}));
    EXPECT_EQ(input.camera_rows[1], (tovik::Float4{1, 0, 0, 0}));
    EXPECT_EQ(input.has_aim_scale, 1);
    EXPECT_EQ(input.aim_scale, 0.4f);
    EXPECT_EQ(input.has_field_of_view, 1);
    EXPECT_EQ(input.field_of_view, 1.1f);
    // The aim view's words: the boom's time left (moving while not 0) and
    // its eased offset's y (13 behind the followed point: far).
    EXPECT_EQ(input.has_aim_motion, 1);
    EXPECT_EQ(input.aim_motion, 0.25f);
    EXPECT_EQ(input.has_aim_distance, 1);
    EXPECT_EQ(input.aim_distance, -13.0f);

    const tovik::SoloActorFrameInput bare =
        tovik::play::player_frame_input(FrameControls{}, std::nullopt);
    EXPECT_EQ(bare.has_camera_rows, 0);
    EXPECT_EQ(bare.has_aim_scale, 0);
    EXPECT_EQ(bare.has_field_of_view, 0);
    EXPECT_EQ(bare.has_aim_motion, 0);
    EXPECT_EQ(bare.has_aim_distance, 0);
}

// Each step's input carries the camera as the previous step's end left it.
TEST(FrameLoop, EachStepsInputCarriesTheCameraThePreviousStepLeft) {
    Loop run;
    tovik::PlayerCamera camera;
    run.loop.player_camera = &camera;
    run.loop.frame_limit = 3;
    // The camera stage of step k leaves k + 1.
    run.loop.stages.add("camera", [&camera](FrameStageCall& c) {
        camera.camera_matrix[0][0] = static_cast<float>(c.loop.frame + 1);
        camera.rig.half_fov = 0.1f * static_cast<float>(c.loop.frame + 1);
    });
    tovik::play::run_frame_loop(run.loop);
    ASSERT_EQ(run.steps.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(run.steps[k].has_camera_rows, 1) << k;
        EXPECT_EQ(run.steps[k].camera_rows[0][0], static_cast<float>(k)) << k;
        EXPECT_EQ(run.steps[k].aim_scale, 0.1f * static_cast<float>(k)) << k;
    }
}

TEST(FrameLoop, ASimulatedPadsLeftStickDrivesThePlayersMoveAndItsReleaseStopsIt) {
    tovik::SimulatedPads pads;
    tovik::ControllerDevice controller(&pads);
    Loop run;
    run.loop.script.records = {tovik::play::parse_input_script_line("1000 0 0 0 0")};
    run.loop.script.frames_left = 1000;
    run.loop.simulated_pads = &pads;
    run.loop.controller = &controller;
    run.loop.test_hooks.pad_devices = tovik::parse_sim_pad_events("0:+sv4,5:sv4=none@128/0,15:sv4=none");
    run.loop.frame_limit = 25;
    tovik::play::run_frame_loop(run.loop);
    ASSERT_EQ(run.steps.size(), 25u);
    for (std::size_t i = 0; i < run.steps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(run.steps[i].pad_move.stick_x, 0.0f);
        EXPECT_EQ(run.steps[i].pad_move.stick_y, i >= 5 && i < 15 ? 1.0f : 0.0f);
    }
    EXPECT_EQ(run.out.str(),
              "Simulated pad devices (port-only test) at frame 0: connected sv4\n"
              "Controller device (port-only test) at frame 0: reads Sorvane 4 (USB) [simulated "
              "sv4] held 0x0000\n"
              "Simulated pad devices (port-only test) at frame 5: sv4 held 0x0000 left stick 128/0\n"
              "Simulated pad devices (port-only test) at frame 15: sv4 held 0x0000\n");
}

TEST(FrameLoop, SimulatedControllersGoThroughTheSelectorAndItsPadState) {
    tovik::ControllerTracker tracker(true);
    Loop run;
    run.loop.tracker = &tracker;
    run.loop.test_hooks.pads.emplace(tovik::parse_simulated_pads("0:+xinput0,3:-xinput0,5:+sv4"));
    run.loop.frame_limit = 7;
    tovik::play::run_frame_loop(run.loop);
    EXPECT_EQ(run.steps.size(), 7u);
    EXPECT_EQ(run.out.str(),
              "Simulated controllers (port-only test) at frame 0: connected xinput0\n"
              "Controller: XInput pad 0 [simulated xinput0] (Sorvane 2 mapping) at frame 0\n"
              "Simulated controllers (port-only test) at frame 3: disconnected xinput0\n"
              "Controller: XInput pad 0 [simulated xinput0] disconnected; no controller (pad state "
              "0: the pad keeps its last values, 00369c50, and the controller check 00465870 "
              "prompts after 3 frames) at frame 3\n"
              "Pad 0 state (0055a4ec) 0 from frame 3 (no GUI overlay: no controller check; the "
              "input reads released while removed)\n"
              "Simulated controllers (port-only test) at frame 5: connected sv4\n"
              "Controller: Sorvane 4 (USB) [simulated sv4] connected (Sorvane 2 mapping); pad "
              "state 6 at frame 5\n"
              "Pad 0 state (0055a4ec) 6 from frame 5 (no GUI overlay: no controller check; the "
              "input reads released while removed)\n");
}


// Select is the map button for a tap and the weapon select's for a hold:
// only the step that lets go of a press last seen down within 200 ms of its
// press (by the play clock's milliseconds, as the weapon switch reads them)
// is a tap, whatever the steps between; the same press held past 200 ms, or
// a release with nothing pressed, is none.
TEST(FrameLoop, OnlyTheReleaseOfASelectPressLastSeenWithin200MsIsATap) {
    const struct {
        const char* name;
        std::vector<std::pair<bool, std::int64_t>> steps;  // Select down, clock ms
        std::vector<bool> taps;
    } cases[] = {
        {"a tap", {{true, 1000}, {true, 1033}, {false, 1066}}, {false, false, true}},
        {"seen down 199 ms after", {{true, 1000}, {true, 1199}, {false, 1300}}, {false, false, true}},
        {"seen down 200 ms after", {{true, 1000}, {true, 1200}, {false, 1233}}, {false, false, false}},
        {"a hold", {{true, 0}, {true, 100}, {true, 300}, {false, 333}}, {false, false, false, false}},
        {"nothing pressed", {{false, 0}, {false, 33}}, {false, false}},
        {"a hold, then a tap", {{true, 0}, {true, 400}, {false, 433}, {true, 466}, {false, 500}},
         {false, false, false, false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tovik::play::SelectTap tap;
        std::vector<bool> taps;
        for (const auto& [down, ms] : c.steps) taps.push_back(tovik::play::select_tap_released(tap, down, ms));
        EXPECT_EQ(taps, c.taps);
    }
}

}  // namespace
}  // namespace level_frame_loop_test

namespace level_frame_loop_test {
namespace {

using tovik::play::PlaySenseEvent;

// The step's results as the after-step stage reads them: a loop whose world
// step is watched, and the results it leaves.
struct AfterStep {
    Loop run;
    std::vector<PlaySenseEvent> events;
    std::vector<std::int32_t> ids = {100, 200};

    void combat() {
        run.loop.sense_events = &events;
        run.loop.object_ids = &ids;
    }
};

PlaySenseEvent heard(std::uint8_t kind, std::uint8_t sense_class, float strength, std::int32_t source,
                     std::int32_t other) {
    PlaySenseEvent event;
    event.kind = kind;
    event.sense_class = sense_class;
    event.strength = strength;
    event.source = source;
    event.other = other;
    return event;
}

// Each actor with a result and an object ID: its reports at itself, then its
// bumps (class 7) with the bumped actor; actor 2 has no object ID, so its
// report and bump are not heard. The bumps are gone afterwards.
TEST(FrameAfterStep, TheActorsReportsAndBumpsBecomeSenseEventsForActorsWithAnObjectId) {
    AfterStep t;
    t.combat();
    t.run.loop.results.resize(3);
    t.run.loop.results[0].sense_reports = {{3, 12.5f}};
    t.run.loop.results[1].sense_reports = {{4, 2.0f}, {5, 8.0f}};
    t.run.loop.results[2].sense_reports = {{6, 1.0f}};
    t.run.loop.bump_pairs = {{1, 0}, {0, 1}, {2, 0}};
    tovik::play::run_after_step(t.run.loop);
    EXPECT_EQ(t.events, (std::vector<PlaySenseEvent>{heard(0, 3, 12.5f, 100, 0), heard(2, 7, 0, 100, 200),
                                                     heard(0, 4, 2.0f, 200, 0), heard(0, 5, 8.0f, 200, 0),
                                                     heard(2, 7, 0, 200, 100)}));
    EXPECT_TRUE(t.run.loop.bump_pairs.empty());

    // Fewer results than object IDs: only the actors present in both.
    t.events.clear();
    t.run.loop.results.resize(1);
    t.run.loop.bump_pairs = {{1, 0}};
    tovik::play::run_after_step(t.run.loop);
    EXPECT_EQ(t.events, (std::vector<PlaySenseEvent>{heard(0, 3, 12.5f, 100, 0)}));
}

// An actor added after the combat session (a spawned NPC, another
// console's player) has no object ID: a bump into it is said once, heard by
// nobody, and the level plays on; the other bumps of the step are heard.
TEST(FrameAfterStep, ABumpIntoAnActorWithoutAnObjectIdIsSaidOnceAndWithoutCombatBumpsAreDropped) {
    AfterStep t;
    t.combat();
    t.run.loop.results.resize(2);
    for (int step = 0; step < 2; ++step) {
        t.run.loop.bump_pairs = {{0, 2}, {0, 1}};
        tovik::play::run_after_step(t.run.loop);
    }
    EXPECT_EQ(t.events, (std::vector<PlaySenseEvent>{heard(2, 7, 0, 100, 200), heard(2, 7, 0, 100, 200)}));
    EXPECT_EQ(t.run.out.str(), "Bump at frame " + std::to_string(t.run.loop.frame) +
                                   ": actor 0 against actor 2, which has no object ID (0016b380): nobody hears it\n");
    EXPECT_TRUE(t.run.loop.bump_pairs.empty());

    AfterStep quiet;  // no --combat
    quiet.run.loop.results.resize(2);
    quiet.run.loop.results[0].sense_reports = {{3, 1.0f}};
    quiet.run.loop.bump_pairs = {{0, 5}};
    tovik::play::run_after_step(quiet.run.loop);
    EXPECT_TRUE(quiet.events.empty());
    EXPECT_TRUE(quiet.run.loop.bump_pairs.empty());
}

// Kind 13 starts a vibration with the port, the second word's low byte, the
// two motor words and the time; other kinds are not the pads'.
TEST(FrameAfterStep, PadVibrationRequestsStartOnTheLevelsPadVibration) {
    AfterStep t;
    tovik::PadVibration vibration;
    t.run.loop.pad_vibration = &vibration;
    t.run.loop.results.resize(2);
    t.run.loop.results[1].effect_requests = {{5, {0, 1, 2, 3}, 1.0f}, {13, {1, 0x301, 200, 4}, 0.5f}};
    tovik::play::run_after_step(t.run.loop);
    const tovik::VibrationEntry& entry = vibration.entries()[1][0];
    EXPECT_TRUE(entry.active);
    EXPECT_EQ(entry.small, 1);
    EXPECT_EQ(entry.large, 200);
    EXPECT_EQ(entry.period, 4);
    EXPECT_EQ(entry.duration, 0.5f);
    EXPECT_FALSE(vibration.entries()[0][0].active);

    struct Case {
        std::uint32_t port;
        float time;
        bool vibration;
        std::string error;
    };
    for (const Case& c : {Case{2, 0.5f, true, "0026bde0: pad vibration port 2 outside the two ports"},
                          Case{0, INFINITY, true,
                               "0026bde0: nonfinite vibration time (the ZH has no inf / NaN)"},
                          Case{0, 0.5f, false,
                               "Pad vibration request of actor 1 at frame 0: the level has no pad "
                               "vibration manager (it comes with the in-level GUI, --gui-overlay)"}}) {
        SCOPED_TRACE(c.error);
        tovik::PadVibration pads;
        t.run.loop.pad_vibration = c.vibration ? &pads : nullptr;
        t.run.loop.results[1].effect_requests = {{13, {c.port, 1, 10, 1}, c.time}};
        EXPECT_EQ(error_of([&] { tovik::play::run_after_step(t.run.loop); }), c.error);
    }
}

// A pad reset on the player's frame marks the held digital controls: every
// one without an overlay taking the pad, else those in the GUI pad state's
// reset mask, whose bits then leave the GUI's own edges.
TEST(FrameAfterStep, ThePlayersPadResetMarksTheHeldControlsOfItsMask) {
    struct Case {
        bool overlay;
        bool takes_input;
        std::array<bool, 10> held;
    };
    const std::array<bool, 10> all = {true, false, false, false, false, false, false, false, true, false};
    const std::array<bool, 10> no_cross = {false, false, false, false, false, false, false, false, true, false};
    for (const Case& c : {Case{false, false, all}, Case{true, false, all}, Case{true, true, no_cross}}) {
        SCOPED_TRACE(std::to_string(c.overlay) + std::to_string(c.takes_input));
        AfterStep t;
        tovik::PlayGuiOverlay overlay;
        overlay.overlay_active = true;
        overlay.modal_input = c.takes_input;
        overlay.set_consume_mask(~0x40);  // every button but Cross
        overlay.pad_edges.released = overlay.pad_edges.held = overlay.pad_edges.previous = 0xC040;
        if (c.overlay) t.run.loop.gui_overlay = &overlay;
        t.run.loop.controls.cross = 1.0f;
        t.run.loop.controls.left = 0.5f;
        t.run.loop.results.resize(1);
        tovik::play::run_after_step(t.run.loop);
        EXPECT_EQ(t.run.loop.pad_reset.held_after_reset, (std::array<bool, 10>{}));  // no reset asked
        EXPECT_EQ(t.run.out.str(), "");
        t.run.loop.results[0].pad_reset = 1;
        tovik::play::run_after_step(t.run.loop);
        EXPECT_EQ(t.run.loop.pad_reset.held_after_reset, c.held);
        EXPECT_EQ(t.run.out.str(),
                  "Pad reset at frame 0 (0036a240(0055a300): the held buttons read released until let "
                  "go)\n");
        const std::uint32_t left = c.takes_input ? 0x0040u : 0xC040u;
        EXPECT_EQ(overlay.pad_edges.released, left);
        EXPECT_EQ(overlay.pad_edges.held, left);
        EXPECT_EQ(overlay.pad_edges.previous, left);
        EXPECT_EQ(overlay.pad_edges.consume_mask, c.takes_input ? 0xFFFFFFFFu : ~0x40u);
    }
}

// In the loop: the player's frame asks for a pad reset at frame 1, so the
// script's held Cross reads released from frame 2 until let go at frame 4.
TEST(FrameAfterStep, APadResetOfThePlayersFrameReleasesAHeldButtonInTheNextPass) {
    Loop run;
    run.loop.script.records = {tovik::play::parse_input_script_line("4 0 0 0 0 0 0 1 0"),
                               tovik::play::parse_input_script_line("1 0 0 0 0 0 0 0 0"),
                               tovik::play::parse_input_script_line("10 0 0 0 0 0 0 1 0")};
    run.loop.script.frames_left = 4;
    run.loop.frame_limit = 6;
    std::vector<float> cross;
    run.loop.test_hooks.step_world = [&](FrameLoop& l, const tovik::SoloActorFrameInput&) {
        cross.push_back(l.controls.cross);
        l.results.assign(1, tovik::SoloActorFrame{});
        l.results[0].pad_reset = l.frame == 1 ? 1 : 0;
    };
    tovik::play::run_frame_loop(run.loop);
    EXPECT_EQ(cross, (std::vector<float>{1, 1, 0, 0, 0, 1}));
    EXPECT_EQ(run.out.str(),
              "Pad reset at frame 1 (0036a240(0055a300): the held buttons read released until let go)\n");
}

// An NPC moved by --move-to-node has its deliveries listed from the move's
// frame on, while it is live and its frame delivered something.
TEST(FrameAfterStep, TheMovedActorsDeliveriesAreListedFromTheMovesFrame) {
    AfterStep t;
    t.run.world.add_player({}, nullptr, std::nullopt, {}, true);
    const std::vector<tovik::play::CoopTestMove> moves = {
        {2, 0, 7, false}, {0, 0, 7, true}, {0, 5, 7, false}};
    t.run.loop.node_moves = &moves;
    t.run.loop.results.resize(1);
    t.run.loop.results[0].delivered_actions = {8, 23};
    t.run.loop.results[0].component_codes = {64};
    for (std::uint32_t frame : {1u, 2u, 3u}) {
        t.run.loop.frame = frame;
        tovik::play::run_after_step(t.run.loop);
    }
    t.run.loop.results[0].delivered_actions.clear();
    t.run.loop.results[0].component_codes.clear();
    t.run.loop.frame = 4;
    tovik::play::run_after_step(t.run.loop);  // nothing delivered
    t.run.loop.results[0].delivered_actions = {41};
    t.run.loop.frame = 5;
    tovik::play::run_after_step(t.run.loop);
    EXPECT_EQ(t.run.out.str(),
              "--move-to-node (diagnostic) actor 0 at frame 2: delivered actions 8 23, component codes 64\n"
              "--move-to-node (diagnostic) actor 0 at frame 3: delivered actions 8 23, component codes 64\n"
              "--move-to-node (diagnostic) actor 0 at frame 5: delivered actions 41, component codes\n");
}

// Start pressed in the overlay's pad toggles the start menu after the step,
// unless the player's level-end state is 19.
TEST(FrameAfterStep, StartInTheOverlaysPadTogglesTheStartMenuUnlessTheLevelEnds) {
    for (const std::uint8_t state : {std::uint8_t{0x0f}, std::uint8_t{19}}) {
        SCOPED_TRACE(int{state});
        AfterStep t;
        t.run.world.add_player({}, nullptr, std::nullopt, {}, true);
        tovik::GuiFontSet fonts;
        tovik::PlayGuiHost host{&fonts, [](const std::string&) -> std::optional<std::string> { return {}; }};
        tovik::gui::GuiRuntime runtime{host};
        host.runtime = &runtime;
        std::vector<bool> faded;
        host.world_fader_call = [&faded](bool on) { faded.push_back(on); };
        tovik::PadVibration vibration;  // the menu's pad reset stops it
        host.pad_vibration = &vibration;
        tovik::PlayGuiOverlay overlay;
        overlay.host = &host;
        overlay.runtime = &runtime;
        overlay.overlay_active = true;
        overlay.pad_edges.pressed = 0x800;
        t.run.loop.gui_overlay = &overlay;
        // Its menu is up (with no screen of its own on this host), so the
        // toggle closes it and lifts the world fader.
        runtime.menu_open = 1;
        t.run.world.actor(0).level_end_state().state = state;
        t.run.loop.results.resize(1);
        tovik::play::run_after_step(t.run.loop);
        EXPECT_EQ(runtime.menu_open, state == 19 ? 1 : 0);
        EXPECT_EQ(faded, state == 19 ? std::vector<bool>{} : std::vector<bool>{false});
    }
}

// The scripts' team table against the copy last reported: nothing while it
// stands, one cell per change in row order, then the copy follows.
TEST(FrameAfterStep, TheScriptsChangesOfTheTeamRelationsAreReportedOnce) {
    AfterStep t;
    tovik::TeamTable table{};
    tovik::default_team_table(table);
    t.run.loop.team_table = &table;
    t.run.loop.team_relations = table;
    tovik::play::report_team_relations(t.run.loop);
    EXPECT_EQ(t.run.out.str(), "");
    tovik::set_team_enemy(table, 5, 6, true);
    tovik::set_team_enemy(table, 0, 4, false);
    t.run.loop.frame = 7;
    tovik::play::report_team_relations(t.run.loop);
    tovik::play::report_team_relations(t.run.loop);  // reported already
    tovik::set_team_enemy(table, 5, 6, false);
    t.run.loop.frame = 8;
    tovik::play::report_team_relations(t.run.loop);
    EXPECT_EQ(t.run.out.str(),
              "Team relations at frame 7: 2 cells changed: 0-/>4, 5->6\n"
              "Team relations at frame 8: 1 cells changed: 5-/>6\n");
}

}  // namespace
}  // namespace level_frame_loop_test
