#include "play_session.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

#include "actor_world.h"
#include "debrief_gui_fixture.h"
#include "error_text.h"
#include "iso_fixture.h"
#include "level_end.h"
#include "scripted_frontend.h"
#include "sha256.h"
#include "temp_dir.h"
#include "tesk_rendering_mode.h"

namespace play_session_disc_test {
namespace {

namespace fs = std::filesystem;
using Step = scripted_frontend::ScriptedFrontend::Step;

// A whole session in a scratch working folder with a disc image of its own,
// a scripted front end and scripted levels; the test switch is restored
// afterwards.
class PlaySessionDisc : public ::testing::Test {
protected:
    void SetUp() override {
        if (!tovik::disc_test::iso_tools_available()) GTEST_SKIP() << "xorriso or isoinfo missing";
        previous_ = fs::current_path();
        fs::current_path(dir_.path());
        fs::create_directories("config");
        std::ofstream("config/disc_us.json") << "{}";
        fs::create_directories("local");
        {
            std::ofstream tuning("local/t");
            tuning << "TOVIK_ACTOR_TUNING 1 0.5";
            for (int i = 0; i < 21; ++i) tuning << " 0.25";
        }
        std::ofstream("local/fe.txt") << "\n";
        const fs::path iso = tovik::disc_test::make_iso(fs::current_path() / "local", "d",
                                                        {{"SYSTEM.CNF", {'x'}}});
        std::ifstream in(iso, std::ios::binary);
        identity_ = std::to_string(fs::file_size(iso)) + " " + tovik::sha256_hex(in);
    }
    void TearDown() override {
        unsetenv("TOVIK_TEST_DISC_IDENTITY");
        if (!previous_.empty()) fs::current_path(previous_);
    }

    void use_test_identity() {
        ASSERT_EQ(setenv("TOVIK_TEST_DISC_IDENTITY", identity_.c_str(), 1), 0);
    }

    // Runs a session; its error, or empty.
    std::string run(std::vector<std::wstring> args, bool with_frontend = true) {
        args.insert(args.begin(), L"TovikBrenth");
        std::vector<wchar_t*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        out_.str("");
        tovik::play::PlaySessionServices services;
        services.out = &out_;
        services.err = &err_;
        services.hooks.start_host_threads = [](bool) {};
        services.hooks.open_window = [](const tovik::HostWindowOptions&, bool, tovik::WindowPlacementContext&) {};
        if (real_frontend_) {
            services.frontend = tovik::play::make_frontend_app;
        } else if (with_frontend) {
            services.frontend = [this](tovik::DiscImage& disc, const tovik::FrontendOptions& o) {
                disc_size_ = disc.size;
                frontend_iso_ = o.iso;
                return std::make_unique<scripted_frontend::ForwardingFrontend>(frontend_);
            };
        }
        services.loading_screen = [this](tovik::DiscImage&, const std::string& level,
                                         const tovik::play::LoadingScreenRequest&) {
            loading_.push_back(level);
            return std::make_unique<tovik::play::PassLoadingScreen>();
        };
        if (record_shutdown_) {
            services.shutdown_arm = [this](const std::string& phase, std::int32_t code, double) {
                arms_.push_back(phase + " " + std::to_string(code));
            };
        }
        services.play_level = [this](tovik::play::LevelPass& pass) {
            if (level_) return level_(pass);
            passes_.push_back(pass.options.mission + " " +
                              fs::path(pass.options.output).generic_string() + " " +
                              std::to_string(pass.options.frames));
            tovik::play::LevelPassEnd end;
            if (passes_.size() == 1) end.level_end = 0x14;
            return end;
        };
        tovik::reset_tesk_rendering_mode();
        return tovik::test::error_of([&] {
            code_ = tovik::play::run_play_session(static_cast<int>(args.size()), argv.data(),
                                                  services);
        });
    }

    std::string tail_after_verifying() const {
        const std::string text = out_.str();
        const std::string mark = "Verifying the complete ISO...\n";
        const std::size_t at = text.find(mark);
        return at == std::string::npos ? text : text.substr(at + mark.size());
    }

    tovik::test::TempDir dir_;
    fs::path previous_;
    std::string identity_;
    scripted_frontend::ScriptedFrontend frontend_;
    bool real_frontend_ = false;  // the program's own front end in place of the script
    std::ostringstream out_;
    std::ostringstream err_;
    int code_ = -1;
    std::uint64_t disc_size_ = 0;
    fs::path frontend_iso_;
    std::vector<std::string> loading_;
    std::vector<std::string> passes_;
    // A level of the test's own in place of the recorded pass.
    std::function<tovik::play::LevelPassEnd(tovik::play::LevelPass&)> level_;
    // The shutdown watchdog's phases and codes, in place of the process's.
    bool record_shutdown_ = false;
    std::vector<std::string> arms_;
};

const std::vector<std::wstring> level_args = {L"--iso",    L"local/d.iso", L"--graph", L"local/g",
                                              L"--tuning", L"local/t",     L"--part",  L"P",
                                              L"--script", L"local/fe.txt", L"--hidden",
                                              L"--frames", L"100"};

std::vector<std::wstring> with(std::vector<std::wstring> more) {
    std::vector<std::wstring> args = level_args;
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

TEST_F(PlaySessionDisc, TheTestSwitchLetsTheSessionVerifyItsOwnImage) {
    // Without the switch the program's own constants match nothing.
    EXPECT_EQ(run(level_args), "Unsupported ISO size; see research/REQUIRED_DISC.md");
    EXPECT_EQ(tail_after_verifying(), "");

    use_test_identity();
    // The image passes; a session without a front end goes on to the level
    // of --mission.
    EXPECT_EQ(run(level_args), "");
    EXPECT_EQ(code_, 0);
    EXPECT_EQ(passes_, std::vector<std::string>{"TORONTO1  100"});
    EXPECT_NE(out_.str().find("Disc image (port-only test): TOVIK_TEST_DISC_IDENTITY replaces the "
                              "supported size and SHA-256 with " +
                              identity_ + "\nVerifying the complete ISO...\n"),
              std::string::npos)
        << out_.str();
    EXPECT_TRUE(loading_.empty());
}

TEST_F(PlaySessionDisc, AScriptedFrontEndHandsOffTwoLevelsInOneSession) {
    use_test_identity();
    frontend_.steps = {Step{"TORONTO2"}, Step{"BELARUS1", false, 250, 1}};
    frontend_.lobby_messages = {"lobby closed"};
    EXPECT_EQ(run(with({L"--frontend", L"--frontend-hidden", L"--frontend-script", L"local/fe.txt",
                        L"--output", L"local/out", L"--next-level-frames", L"300"})),
              "");
    EXPECT_EQ(code_, 0);
    EXPECT_EQ(disc_size_, fs::file_size("local/d.iso"));
    EXPECT_EQ(frontend_iso_, fs::path("local/d.iso"));
    EXPECT_EQ(passes_, (std::vector<std::string>{"TORONTO2 local/out 100",
                                                 "BELARUS1 local/out_BELARUS1 300"}));
    EXPECT_EQ(loading_, (std::vector<std::string>{"TORONTO2", "BELARUS1"}));
    // The second level ended with its window: the front end settles its
    // online game instead of resuming, and the run ends.
    EXPECT_EQ(frontend_.calls, (std::vector<std::string>{"run", "resume 20 20 drop", "tick",
                                                         "release"}));
    EXPECT_EQ(tail_after_verifying(),
              "Front end: --mission TORONTO1 replaced by the front end's TORONTO2\n"
              "Front end: hand-off to the TORONTO2 play setup\n"
              "Front end: hand-off to the BELARUS1 play setup (the next level, in this process; "
              "250 frames, 1 captures)\n"
              "Port settings (port-only): CPU Partner off (local/fe_settings.txt)\n"
              "Port settings (port-only): vsync on from the front end (local/fe_settings.txt) for "
              "the BELARUS1 pass\n"
              "Front end: lobby closed\n");
}

// The in-level GUI of a debrief level: the SUMMARY page and the message box
// over the recording host, on a made-up clock.
struct DebriefLevelGui : tovik::test::DebriefGui {
    void TestBody() override {}
};

// A level whose player asks for a level end with a fade-out (which asks for
// the debrief) and whose level end runs the debrief with the pass's own
// command-line switches over an in-level GUI, as the level runner wires it.
tovik::play::LevelPassEnd debrief_level(tovik::play::LevelPass& pass,
                                        std::vector<std::string>& passes, std::ostream& out) {
    passes.push_back(pass.options.mission + " " + fs::path(pass.options.output).generic_string());
    DebriefLevelGui gui;
    gui.SetUp();
    tovik::ActorWorld world{tovik::SoloCollisionWorld{}};
    tovik::SoloActorSimulation& player =
        world.actor(world.add_player({}, nullptr, std::nullopt, {}, true));
    std::uint32_t frame = 40;
    bool running = true;
    tovik::play::LevelEndContext context = tovik::play::level_end_context(
        {pass.options.native_flow, pass.options.frontend, false}, frame, out);
    tovik::play::DebriefContext& debrief = context.debrief->context;
    gui.install(debrief);
    debrief.options = tovik::play::debrief_options(pass.options);
    debrief.fader = player.fader();
    player.request_level_end(2);
    player.fader().duration = 0.0f;
    tovik::play::step_level_end_fade(context, player, frame, out);
    tovik::play::LevelEndOutputs outputs;
    tovik::play::end_level(context, player, frame, running, outputs, out);
    tovik::play::LevelPassEnd end;
    end.level_end = outputs.next_state;
    return end;
}

std::vector<std::string> lines_with(const std::string& text, const std::string& part) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(part) != std::string::npos) found.push_back(line);
    return found;
}

// Two levels in one session, each ending in its debrief: the scripted run
// presses Cross every --debrief-advance frames, the front end resumes from
// the level end's next state and hands off the next level, whose output
// goes to "out_" + its name.
TEST_F(PlaySessionDisc, TwoLevelsEndInTheirDebriefsInOneSession) {
    use_test_identity();
    frontend_.steps = {Step{"TORONTO2"}, Step{"BELARUS1"}};
    level_ = [this](tovik::play::LevelPass& pass) { return debrief_level(pass, passes_, out_); };
    EXPECT_EQ(run(with({L"--frontend", L"--frontend-hidden", L"--frontend-script", L"local/fe.txt",
                        L"--output", L"local/out", L"--debrief-advance", L"30"})),
              "");
    EXPECT_EQ(code_, 0);
    EXPECT_EQ(passes_,
              (std::vector<std::string>{"TORONTO2 local/out", "BELARUS1 local/out_BELARUS1"}));
    // Both levels resumed the front end with their next state, 0x01.
    EXPECT_EQ(frontend_.calls, (std::vector<std::string>{"run", "resume 1 20 drop",
                                                         "resume 1 20 drop", "release"}));
    const std::string out = out_.str();
    // A 20-frame fade-in, the SUMMARY page until the 30th loop frame's
    // Cross empties the canvas, and a 20-frame fade-out, for each level.
    const std::vector<std::string> pages = {
        "Debrief page at debrief frame 20: SUMMARY, 1 canvas screen(s)",
        "Debrief page at debrief frame 49: (canvas empty), 0 canvas screen(s)"};
    EXPECT_EQ(lines_with(out, "Debrief page at"),
              (std::vector<std::string>{pages[0], pages[1], pages[0], pages[1]}))
        << out;
    EXPECT_EQ(lines_with(out, "the canvas emptied"),
              std::vector<std::string>(2, "Debrief (00134110): the canvas emptied after 30 frames"));
    EXPECT_EQ(lines_with(out, "Debrief (00134110) ended: "),
              std::vector<std::string>(2, "Debrief (00134110) ended: 70 debrief frames, 1.16667 s "
                                          "shared GUI/audio time, pad clock 0 s, wall 0 s"));
    EXPECT_EQ(lines_with(out, "Level end at frame"),
              std::vector<std::string>(2, "Level end at frame 40: next state 0x01 (the teardown "
                                          "runs natively; the front end resumes)"));
}

// A debrief whose page waits longer than the debrief may run fails at its
// 20000th frame; the session's final shutdown still prints its steps in
// order, each phase armed with the failure's exit code 1.
TEST_F(PlaySessionDisc, ADebriefThatNeverEndsFailsAndTheShutdownRunsWithExitCodeOne) {
    use_test_identity();
    frontend_.steps = {Step{"TORONTO2"}};
    level_ = [this](tovik::play::LevelPass& pass) { return debrief_level(pass, passes_, out_); };
    record_shutdown_ = true;
    EXPECT_EQ(run(with({L"--frontend", L"--frontend-hidden", L"--frontend-script", L"local/fe.txt",
                        L"--debrief-advance", L"30000"})),
              "00134110: the debrief did not end in 20000 frames");
    EXPECT_EQ(passes_, std::vector<std::string>{"TORONTO2 "});
    EXPECT_EQ(frontend_.calls, std::vector<std::string>{"run"});
    const std::string out = out_.str();
    EXPECT_EQ(out.find("World_Teardown at frame"), std::string::npos) << out;
    EXPECT_TRUE(std::regex_search(
        out, std::regex("Debrief page at debrief frame 20: SUMMARY, 1 canvas screen\\(s\\)\n"
                        "Shutdown \\(port-only, 132ws8\\): [0-9]+ idle-priority threads raised "
                        "to normal\n"
                        "Shutdown \\(port-only, 132ws8\\): the front end released in [0-9]+ ms\n"
                        "Shutdown \\(port-only, 132ws8\\): the loading screen released in [0-9]+ "
                        "ms\n$")))
        << out;
    EXPECT_EQ(arms_, (std::vector<std::string>{
                         "the session's teardown: the front end released 1",
                         "the session's teardown: the loading screen released 1",
                         "the session's teardown: the host window, the threads and the rest 1"}));
}

TEST_F(PlaySessionDisc, TheFrontEndOnlyRunNeedsNoLevelInputsAndNoTuning) {
    use_test_identity();
    frontend_.steps = {Step{"TORONTO3", false, 100, 2}};
    const std::vector<std::wstring> args = {L"--frontend",        L"--frontend-only",
                                            L"--frontend-hidden", L"--frontend-script",
                                            L"local/fe.txt",      L"--iso",
                                            L"local/d.iso"};
    fs::remove("local/t");
    EXPECT_EQ(run(args), "");
    EXPECT_EQ(code_, 0);
    EXPECT_EQ(tail_after_verifying(), "Front end: hand-off to TORONTO3 (100 frames, 2 captures)\n");
    EXPECT_TRUE(passes_.empty());

    frontend_.steps = {Step{{}, false, 60, 0}};
    EXPECT_EQ(run(args), "");
    EXPECT_EQ(tail_after_verifying(),
              "Front end: ended without a level load (60 frames, 0 captures)\n");

    // Without the front end in the program the error names it.
    EXPECT_EQ(run(args, false), "The front end (tovik::FrontendApp) is not built into this version yet.");

    // The program's own front end is reached: it reads its boot files from
    // the image, which has none.
    real_frontend_ = true;
    ::testing::internal::CaptureStdout();
    const std::string error = run(args);
    const std::string front_end_out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(error, "ISO file component not found: GAMEDATA");
    EXPECT_EQ(front_end_out, "Front end: loading fonts, strings, award tables and screens...\n");
    EXPECT_TRUE(fs::is_directory("local/frontend_card"));
}

}  // namespace
}  // namespace play_session_disc_test
