#include "level_end.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "actor_level_end.h"
#include "actor_world.h"
#include "debrief_gui_fixture.h"
#include "lan_core_fixture.h"
#include "error_text.h"
#include "level_frame_loop.h"
#include "pad_vibration.h"
#include "tremors.h"
#include "vision_modes.h"
#include "lan_net_session.h"

namespace level_end_test {

using tovik::play::LevelEndContext;
using tovik::play::LevelEndOutputs;
using tovik::test::error_of;

struct Level {
    tovik::ActorWorld world{tovik::SoloCollisionWorld{}};
    std::uint64_t player = world.add_player({}, nullptr, std::nullopt, {}, true);
    tovik::SoloActorSimulation& actor() { return world.actor(player); }
    LevelEndContext context;
    LevelEndOutputs outputs;
    std::uint32_t frame = 40;
    bool running = true;
    std::ostringstream out;

    bool end() { return tovik::play::end_level(context, actor(), frame, running, outputs, out); }
    bool fade() { return tovik::play::step_level_end_fade(context, actor(), frame, out); }
};

TEST(LevelEnd, EndsInStateTwentyAndTearsDown) {
    struct Case {
        std::uint8_t kind;  // the level-end request
        bool front_end;
        const char* first_line;
    };
    const Case cases[] = {
        {3, true,
         "Level end at frame 40: next state 0x01 (the teardown runs natively; the front end "
         "resumes)\n"},
        {2, false,
         "Level end at frame 40: next state 0x01 (the teardown runs natively; the front end is "
         "not hosted)\n"},
    };
    for (const Case& c : cases) {
        Level level;
        level.context.front_end = c.front_end;
        std::vector<std::string> debriefs;
        level.context.actions.debrief = [&](std::uint32_t, std::uint32_t a1) {
            debriefs.push_back(std::to_string(a1));
        };
        EXPECT_FALSE(level.end());  // still playing
        EXPECT_EQ(level.out.str(), "");
        level.actor().request_level_end(c.kind);
        if (c.kind == 2) {
            // A fade-out first: nothing ends while it runs, and the check
            // itself does not finish a fade that has run out; the fade step
            // does, once, with its line.
            EXPECT_EQ(level.actor().level_end_state().state, tovik::kLevelEnding);
            EXPECT_FALSE(level.fade());
            EXPECT_FALSE(level.end());
            level.actor().fader().duration = 0.0f;
            EXPECT_FALSE(level.end());
            EXPECT_EQ(level.actor().level_end_state().state, tovik::kLevelEnding);
            EXPECT_EQ(level.out.str(), "");
            EXPECT_TRUE(level.fade());
            EXPECT_FALSE(level.fade());
            EXPECT_EQ(level.out.str(), "Level end fade complete at frame 40: state 0x14\n");
            level.out.str("");
        } else {
            EXPECT_FALSE(level.fade());  // kind 3 is in state 0x14 at once
        }
        ASSERT_TRUE(level.end());
        EXPECT_FALSE(level.running);
        EXPECT_EQ(level.frame, 41u);
        EXPECT_EQ(level.outputs.next_state, std::optional<std::uint8_t>(1));
        EXPECT_TRUE(level.outputs.ended);
        EXPECT_EQ(level.actor().level_end_state().state, 1);
        const std::string out = level.out.str();
        EXPECT_EQ(out.substr(0, std::string(c.first_line).size()), c.first_line);
        // A level without the teardown's services says so rather than
        // reporting work nothing did.
        EXPECT_NE(out.find("World_Teardown at frame 40: pad vibration not stopped (0026bd60: no pad "
                           "vibration manager in this level) nor disabled (0026be70), no tremor "
                           "records freed (00272920: no tremor list in this level), vision not "
                           "reset (002609e0 / 00260990 / 0025fbb0: no vision-mode state in this "
                           "level)\n"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("renderer allocations freed 11/11 balanced, World_Teardown frees "),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find(", next state 0x01 (previous 0x14)\n"), std::string::npos) << out;
        // Kind 3 has its debrief handled already; kind 2 asks for it.
        EXPECT_EQ(debriefs,
                  c.kind == 3 ? std::vector<std::string>{} : std::vector<std::string>{"0"});
    }
}

// With the level's services the teardown does its work on them: a running
// vibration stops and the manager is switched off, the level's tremors are
// freed and counted, and the vision-mode state is taken back to mode 0 at
// once; the World_Teardown line reports what was done.
TEST(LevelEnd, TheTeardownStopsTheVibrationFreesTheTremorsAndResetsTheVision) {
    Level level;
    tovik::PadVibration vibration;
    vibration.set_enabled(1);
    ASSERT_NE(vibration.start(0, 1, 200, -1, -1.0f), 0);
    vibration.update(1.0f / 30.0f);
    std::vector<tovik::Tremor> tremors(2);
    tovik::VisionState vision;
    tovik::request_vision_mode(vision, 2, true);
    ASSERT_EQ(vision.mode, 2);
    tovik::play::install_teardown_services(level.context, {&vibration, nullptr, &tremors, &vision});
    level.actor().request_level_end(3);
    ASSERT_TRUE(level.end());
    const std::string out = level.out.str();
    EXPECT_NE(out.find("World_Teardown at frame 40: pad vibration stopped (0026bd60; port 0 bytes 0 "
                       "0, port 1 bytes 0 0) and disabled (0026be70(0)), 2 tremor records freed "
                       "(00272920), vision mode 0 flair 0 +24 0 +28 0 (002609e0 / 00260990 / "
                       "0025fbb0)\n"),
              std::string::npos)
        << out;
    EXPECT_FALSE(vibration.enabled());
    for (const auto& port : vibration.entries())
        for (const auto& entry : port) EXPECT_FALSE(entry.active);
    EXPECT_TRUE(tremors.empty());
    EXPECT_EQ(vision.mode, 0);
}

// In the frame loop: a level end requested in the world step of frame 30
// (kind 3 ends at once) stops the loop after that step.
TEST(LevelEnd, TheFrameLoopStopsAfterTheStepThatEndedTheLevel) {
    Level level;
    tovik::play::FrameLoop loop(level.world, level.player, level.out);
    loop.scripted = true;
    loop.clock.live = false;
    loop.frame_limit = 600;
    loop.test_hooks.step_world = [&](tovik::play::FrameLoop& l, const tovik::SoloActorFrameInput&) {
        if (l.frame == 30) l.world.actor(l.player).request_level_end(3);
    };
    loop.stages.add("level_end", [&](tovik::play::FrameStageCall& c) {
        tovik::play::FrameLoop& l = c.loop;
        c.stop = tovik::play::end_level(level.context, l.world.actor(l.player), l.frame, l.running,
                                        level.outputs, l.out);
    });
    tovik::play::run_frame_loop(loop);
    EXPECT_EQ(loop.frame, 31u);
    EXPECT_EQ(loop.gameplay_frames, 30u);
    EXPECT_EQ(level.outputs.next_state, std::optional<std::uint8_t>(1));
    EXPECT_EQ(level.out.str().rfind("Level end at frame 30: next state 0x01", 0), 0u)
        << level.out.str();
}

// In the frame loop: a fade-out requested in the world step of frame 30 runs
// out in that step; the next pass's fade step, after the player's input
// record and before its world step, moves it to 0x14, and that pass's
// level-end check ends the level.
TEST(LevelEnd, TheFadeStepOfTheNextPassLeadsToTheEnd) {
    Level level;
    level.context.actions.debrief = [](std::uint32_t, std::uint32_t) {};
    tovik::play::FrameLoop loop(level.world, level.player, level.out);
    loop.scripted = true;
    loop.clock.live = false;
    loop.frame_limit = 600;
    std::vector<std::uint32_t> stepped_in_0x14;
    loop.test_hooks.step_world = [&](tovik::play::FrameLoop& l, const tovik::SoloActorFrameInput&) {
        tovik::SoloActorSimulation& player = l.world.actor(l.player);
        if (player.level_end_state().state == tovik::kLevelEnded) stepped_in_0x14.push_back(l.frame);
        if (l.frame == 30) {
            player.request_level_end(2);
            player.fader().duration = 0.0f;
        }
    };
    loop.stages.add("level_end_fade", [&](tovik::play::FrameStageCall& c) {
        tovik::play::FrameLoop& l = c.loop;
        tovik::play::step_level_end_fade(level.context, l.world.actor(l.player), l.frame, l.out);
    });
    loop.stages.add("level_end", [&](tovik::play::FrameStageCall& c) {
        tovik::play::FrameLoop& l = c.loop;
        c.stop = tovik::play::end_level(level.context, l.world.actor(l.player), l.frame, l.running,
                                        level.outputs, l.out);
    });
    tovik::play::run_frame_loop(loop);
    EXPECT_EQ(stepped_in_0x14, std::vector<std::uint32_t>{31});
    EXPECT_EQ(loop.frame, 32u);
    EXPECT_EQ(level.out.str().rfind("Level end fade complete at frame 31: state 0x14\n"
                                    "Level end at frame 31: next state 0x01",
                                    0),
              0u)
        << level.out.str();
}

// With a front end its agent records the level once, after the level-end
// line and before the teardown (whose debrief shows the recorded result),
// told whether the level was completed: only a kind-0 end completes it. A
// level end that does not happen records nothing.
TEST(LevelEnd, TheFrontEndsAgentRecordsTheLevelBeforeTheTeardown) {
    struct Case {
        std::uint8_t kind;
        bool completed;
    };
    for (const Case c : {Case{0, true}, Case{2, false}, Case{3, false}}) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        Level level;
        level.context.front_end = true;
        std::vector<std::string> order;
        level.context.agent_level_end = [&](bool completed) {
            order.push_back(std::string("agent ") + (completed ? "completed" : "not completed") +
                            " after " + std::to_string(level.out.str().size()) + " bytes");
        };
        level.context.actions.debrief = [&](std::uint32_t, std::uint32_t) {
            order.push_back("debrief");
        };
        EXPECT_FALSE(level.end());
        level.actor().request_level_end(c.kind);
        level.actor().fader().duration = 0.0f;
        level.fade();
        EXPECT_TRUE(order.empty());
        level.out.str("");
        ASSERT_TRUE(level.end());
        const std::string first =
            "Level end at frame 40: next state 0x0c (the teardown runs natively; the front end "
            "resumes)\n";
        const std::string first_one =
            "Level end at frame 40: next state 0x01 (the teardown runs natively; the front end "
            "resumes)\n";
        const std::string& line = c.kind == 0 ? first : first_one;
        EXPECT_EQ(level.out.str().rfind(line, 0), 0u) << level.out.str();
        const std::string agent = std::string("agent ") +
                                  (c.completed ? "completed" : "not completed") + " after " +
                                  std::to_string(line.size()) + " bytes";
        // Kind 3 comes with its debrief handled already.
        const std::vector<std::string> expected =
            c.kind == 3 ? std::vector<std::string>{agent}
                        : std::vector<std::string>{agent, "debrief"};
        EXPECT_EQ(order, expected);
        EXPECT_FALSE(level.end());
        EXPECT_EQ(order.size(), c.kind == 3 ? 1u : 2u);
    }
}

TEST(LevelEnd, TheNativeFlowLeavesTheEndToItself) {
    Level level;
    level.context.native_flow = true;
    level.actor().request_level_end(3);
    EXPECT_FALSE(level.end());
    EXPECT_TRUE(level.running);
    EXPECT_EQ(level.actor().level_end_state().state, tovik::kLevelEnded);
}

TEST(LevelEnd, ADebriefThatEndsTheSessionLeavesNoNextState) {
    Level level;
    level.actor().request_level_end(2);
    level.actor().fader().duration = 0.0f;
    level.context.actions.debrief = [&](std::uint32_t, std::uint32_t) {
        level.context.session_ended = true;
    };
    ASSERT_TRUE(level.fade());
    ASSERT_TRUE(level.end());
    EXPECT_FALSE(level.outputs.next_state);
    EXPECT_EQ(level.frame, 41u);
    EXPECT_FALSE(level.running);
}

// The network switch without a LAN core is no network game: the level is
// torn down as a single-player one, with nothing retained.
// The level end checks the teardown's report: a next or previous state
// other than the play's, or renderer blocks not all freed (printed as
// UNBALANCED first), end it with its error, before the frame counter moves
// or the front end is given a next state.
TEST(LevelEnd, ATeardownReportThatDisagreesEndsTheLevelEndWithItsError) {
    struct Case {
        const char* name;
        std::function<void(tovik::PlayTeardownReport&)> change;
        const char* error;
        bool summary;  // the teardown's lines were printed
    };
    const Case cases[] = {
        {"another next state", [](tovik::PlayTeardownReport& r) { r.next_state = 0x0C; },
         "001690f0: the native teardown's next state differs from the play's", false},
        {"another previous state",
         [](tovik::PlayTeardownReport& r) { r.previous_state = 0x13; },
         "001690f0: the native teardown's next state differs from the play's", false},
        {"a renderer block freed twice",
         [](tovik::PlayTeardownReport& r) { r.renderer_balanced = false; },
         "0037e320: the level's renderer allocations are not all freed", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Level level;
        level.context.front_end = true;
        level.context.teardown = [&c](const tovik::ActorLevelEndState& state,
                                      const tovik::PlayTeardownActions& actions) {
            tovik::PlayTeardownReport report = tovik::run_play_level_teardown(state, actions);
            c.change(report);
            return report;
        };
        level.actor().request_level_end(3);
        EXPECT_EQ(error_of([&] { level.end(); }), c.error);
        const std::string out = level.out.str();
        EXPECT_EQ(out.find("Level teardown (001690f0) at frame 40: ") != std::string::npos,
                  c.summary)
            << out;
        EXPECT_EQ(out.find("renderer allocations freed 11/11 UNBALANCED, ") != std::string::npos,
                  c.summary)
            << out;
        EXPECT_EQ(level.frame, 40u);
        EXPECT_TRUE(level.running);
        EXPECT_FALSE(level.outputs.next_state);
    }
}

TEST(LevelEnd, TheNetworkSwitchWithoutALanCoreTearsDownOffline) {
    Level level;
    level.context.network_game = true;
    level.actor().request_level_end(3);
    ASSERT_TRUE(level.end());
    EXPECT_EQ(level.out.str().find("LAN native teardown"), std::string::npos);
    EXPECT_FALSE(level.outputs.retained);
    EXPECT_EQ(level.outputs.next_state, std::optional<std::uint8_t>(1));
}

// A LAN level's end goes to the LAN teardown, which checks the core first.
TEST(LevelEnd, ALanLevelIsTornDownOnItsCore) {
    tovik::lan::test::BuiltCore built;
    built.build();
    Level level;
    level.context.network_game = true;
    level.context.lan_core = built.core.get();
    level.actor().request_level_end(3);
    EXPECT_EQ(error_of([&] { level.end(); }),
              "LAN level teardown requires a loaded multiplayer game");
    EXPECT_TRUE(level.running);
}

// The core's pending quit notice (here a kick's) goes to the debrief's quit
// page when the level ends, before the teardown looks at the core; a level
// without one leaves the page without a message.
TEST(LevelEnd, ALanLevelsEndTakesTheCoresQuitNoticeForTheDebrief) {
    for (const bool kicked : {true, false}) {
        tovik::lan::test::BuiltCore built;
        built.build();
        Level level;
        level.context = tovik::play::level_end_context({false, true, true, built.core.get()},
                                                       level.frame, level.out);
        if (kicked) built.core->session().post_kick_notice("Kicked by the host");
        level.actor().request_level_end(3);
        EXPECT_EQ(error_of([&] { level.end(); }),
                  "LAN level teardown requires a loaded multiplayer game");
        EXPECT_EQ(level.context.debrief->context.network.quit_notice,
                  kicked ? std::optional<std::string>("Kicked by the host") : std::nullopt);
        EXPECT_FALSE(built.core->session().take_quit_notice_pending());
    }
}

std::vector<std::string> level_lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

// A level pass's level end with its debrief action: a made-up level whose
// player's record reaches 0x14 by a fade-out request (which asks for the
// debrief) runs the debrief from inside the native teardown.
struct LevelEndDebrief : tovik::test::DebriefGui {
    Level level;
    // `gui`: the level pass hands the debrief its in-level GUI.
    void wire(bool gui) {
        level.context =
            tovik::play::level_end_context({false, true, false}, level.frame, level.out);
        if (gui) install(level.context.debrief->context);
        level.actor().request_level_end(2);
        level.actor().fader().duration = 0.0f;
        // The fade step of the pass leads to 0x14; its line is not the
        // level end's.
        EXPECT_TRUE(level.fade());
        level.out.str("");
    }
};

TEST_F(LevelEndDebrief, StateTwentyRunsTheDebriefInsideTheTeardown) {
    wire(true);
    ASSERT_TRUE(level.end());
    const std::vector<std::string> lines = level_lines(level.out.str());
    std::vector<std::string> expected{
        "Level end at frame 40: next state 0x01 (the teardown runs natively; the front end "
        "resumes)",
        "Debrief (00134110) at frame 40: a1 0, 0 canvas screen(s) popped, 0 popup(s) closed"};
    for (const std::string& line : tovik::test::summary_debrief_lines()) expected.push_back(line);
    ASSERT_EQ(lines.size(), expected.size() + 2) << level.out.str();
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + expected.size()), expected);
    EXPECT_EQ(lines[expected.size()].rfind("World_Teardown at frame 40: ", 0), 0u);
    EXPECT_EQ(lines[expected.size() + 1].rfind("Level teardown (001690f0) at frame 40: ", 0), 0u);
    EXPECT_EQ(level.outputs.next_state, std::optional<std::uint8_t>(1));
    EXPECT_EQ(level.frame, 41u);
    EXPECT_FALSE(mark);
}

TEST_F(LevelEndDebrief, WithoutTheInLevelGuiTheDebriefIsSkipped) {
    wire(false);
    ASSERT_TRUE(level.end());
    EXPECT_EQ(level_lines(level.out.str())[1],
              "Debrief (00134110) at frame 40: skipped (port-only: it needs the front end's agent "
              "record and the GUI canvas, --frontend with --gui-overlay)");
    EXPECT_EQ(level.outputs.next_state, std::optional<std::uint8_t>(1));
}

// The window closed during the debrief: the level still ends and tears
// down, but the front end gets no next state.
TEST_F(LevelEndDebrief, AWindowClosedDuringTheDebriefEndsTheSession) {
    wire(true);
    tovik::play::DebriefContext& debrief = level.context.debrief->context;
    debrief.options.hidden = false;
    debrief.platform.close_requested = [] { return true; };
    ASSERT_TRUE(level.end());
    EXPECT_NE(level.out.str().find("Host window (port-only): the game window's close (Alt+F4 / "
                                   "the close button) during the debrief at debrief frame 0: the "
                                   "session ends\n"
                                   "World_Teardown at frame 40: "),
              std::string::npos)
        << level.out.str();
    EXPECT_FALSE(level.outputs.next_state);
    EXPECT_EQ(level.frame, 41u);
    EXPECT_FALSE(level.running);
}

struct ShutdownLog {
    std::vector<std::string> lines;
    tovik::play::PlayShutdownSteps steps() {
        tovik::play::PlayShutdownSteps s;
        s.save_window_placement = [this] { lines.push_back("placement"); };
        s.raise_idle_threads = [this] {
            lines.push_back("raise");
            return 2u;
        };
        s.release_front_end = [this] { lines.push_back("front end"); };
        s.release_loading_screen = [this] { lines.push_back("loading screen"); };
        s.arm = [this](const std::string& phase, std::int32_t code, double seconds) {
            lines.push_back("arm " + phase + " " + std::to_string(code) + " " +
                            std::to_string(static_cast<int>(seconds)));
        };
        return s;
    }
};

std::string masked(std::string text) {
    for (std::size_t at = text.find(" in "); at != std::string::npos;
         at = text.find(" in ", at + 1)) {
        const std::size_t end = text.find(" ms", at);
        if (end != std::string::npos) text.replace(at + 4, end - at - 4, "#");
    }
    return text;
}

TEST(PlayShutdown, StepsInOrderWithTheFailureCode) {
    for (const bool failing : {false, true}) {
        ShutdownLog log;
        std::ostringstream out;
        try {
            tovik::play::PlayShutdownGuard guard(log.steps(), out);
            if (failing)
                throw std::runtime_error("00134110: the debrief did not end in 20000 frames");
        } catch (const std::runtime_error&) {
        }
        const std::string code = failing ? "1" : "0";
        EXPECT_EQ(
            log.lines,
            (std::vector<std::string>{
                "placement", "raise",
                "arm the session's teardown: the front end released " + code + " 20", "front end",
                "arm the session's teardown: the loading screen released " + code + " 20",
                "loading screen",
                "arm the session's teardown: the host window, the threads and the rest " + code +
                    " 20"}));
        EXPECT_EQ(masked(out.str()),
                  "Shutdown (port-only, 132ws8): 2 idle-priority threads raised to normal\n"
                  "Shutdown (port-only, 132ws8): the front end released in # ms\n"
                  "Shutdown (port-only, 132ws8): the loading screen released in # ms\n");
    }
}

}  // namespace level_end_test
