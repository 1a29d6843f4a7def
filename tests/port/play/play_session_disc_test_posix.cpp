/*
 * Runs whole play sessions inside the test process against a tiny disc image and checks their
 * error text, return code, printed lines and service calls. SetUp builds the inputs under a
 * scratch folder, run() turns wide arguments into an argv and hands the session lambdas that
 * record into the fixture, and the tests compare those records. use_test_identity() has to come
 * before a run that should get past verification, because the image does not have the supported
 * size and hash. passes_ and loading_ grow over the runs of one test, while out_ is cleared for
 * each run.
 */
#include "play_session.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "error_text.h"
#include "iso_fixture.h"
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
        // A skip returns from here with previous_ still empty, and TearDown still runs; that is
        // the case its empty() check covers.
        if (!tovik::disc_test::iso_tools_available()) GTEST_SKIP() << "xorriso or isoinfo missing";
        previous_ = fs::current_path();
        fs::current_path(dir_.path());
        fs::create_directories("config");
        std::ofstream("config/disc_us.json") << "{}";
        fs::create_directories("local");
        {
            // The inner block closes the stream, so the text is on disk before a session opens it.
            // The line holds 23 numbers after its name: 1, 0.5 and 21 times 0.25.
            std::ofstream tuning("local/t");
            tuning << "TOVIK_ACTOR_TUNING 1 0.5";
            for (int i = 0; i < 21; ++i) tuning << " 0.25";
        }
        std::ofstream("local/fe.txt") << "\n";
        const fs::path iso = tovik::disc_test::make_iso(fs::current_path() / "local", "d",
                                                        {{"SYSTEM.CNF", {'x'}}});
        // The identity is the byte size, one space and the SHA-256 in hex, computed from the
        // finished image, so it has to be taken again if the image's contents change.
        std::ifstream in(iso, std::ios::binary);
        identity_ = std::to_string(fs::file_size(iso)) + " " + tovik::sha256_hex(in);
    }
    // Environment and working folder belong to the process and would leak into later tests. The
    // folder is put back here because dir_, the current folder until then, is destroyed only after
    // TearDown.
    void TearDown() override {
        unsetenv("TOVIK_TEST_DISC_IDENTITY");
        if (!previous_.empty()) fs::current_path(previous_);
    }

    // ASSERT_EQ returns from this helper only; after a failed setenv the calling test carries on
    // and fails at its session.
    void use_test_identity() {
        ASSERT_EQ(setenv("TOVIK_TEST_DISC_IDENTITY", identity_.c_str(), 1), 0);
    }

    // Runs a session; its error, or empty.
    std::string run(std::vector<std::wstring> args, bool with_frontend = true) {
        // args is a copy, so the program name goes in front without touching the caller's list.
        // The argv pointers refer to the strings' own buffers, so args must not change once they
        // are taken. The closing nullptr is in argv alone, which keeps args.size() the right argc.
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
        // real_frontend_ wins over with_frontend. With both false, services.frontend stays unset,
        // which is how a program built without a front end is imitated.
        if (real_frontend_) {
            services.frontend = tovik::play::make_frontend_app;
        } else if (with_frontend) {
            services.frontend = [this](tovik::DiscImage& disc, const tovik::FrontendOptions& o) {
                disc_size_ = disc.size;
                frontend_iso_ = o.iso;
                // The session owns just this forwarder. The script itself stays in the fixture, so
                // its call list can still be read after the session has let its front end go.
                return std::make_unique<scripted_frontend::ForwardingFrontend>(frontend_);
            };
        }
        services.loading_screen = [this](tovik::DiscImage&, const std::string& level,
                                         const tovik::play::LoadingScreenRequest&) {
            loading_.push_back(level);
            return std::make_unique<tovik::play::PassLoadingScreen>();
        };
        services.play_level = [this](tovik::play::LevelPass& pass) {
            // One string per pass: mission, output path with forward slashes, frame count. Without
            // --output the middle part is empty and two spaces meet, as in "TORONTO1  100".
            passes_.push_back(pass.options.mission + " " +
                              fs::path(pass.options.output).generic_string() + " " +
                              std::to_string(pass.options.frames));
            tovik::play::LevelPassEnd end;
            // Only the first pass of a test reports a level end; later ones return the default
            // LevelPassEnd. The 0x14 comes back as 20 in the scripted front end's "resume 20 20
            // drop".
            if (passes_.size() == 1) end.level_end = 0x14;
            return end;
        };
        tovik::reset_tesk_rendering_mode();
        // A session that throws leaves code_ at its former value, so code_ tells something only
        // when the returned error is empty.
        return tovik::test::error_of([&] {
            code_ = tovik::play::run_play_session(static_cast<int>(args.size()), argv.data(),
                                                  services);
        });
    }

    // Cuts off the lines up to and including the mark, which contain the image's hash. Without the
    // mark the whole text comes back, so a session that stopped early shows what it did print.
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
};

const std::vector<std::wstring> level_args = {L"--iso",    L"local/d.iso", L"--graph", L"local/g",
                                              L"--tuning", L"local/t",     L"--part",  L"P",
                                              L"--script", L"local/fe.txt", L"--hidden",
                                              L"--frames", L"100"};

// Appends to a copy, so the shared level_args stay the same for the other tests.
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
    // The loading screen service is not used when the session has no front end; with one, both
    // levels of the next test ask for it.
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
    // The first level takes --output and --frames as given. The next one gets its name added to
    // the output path, which keeps it from sharing the first one's, and its 300 frames come from
    // --next-level-frames, not from the 250 in the front end's step.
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

TEST_F(PlaySessionDisc, TheFrontEndOnlyRunNeedsNoLevelInputsAndNoTuning) {
    use_test_identity();
    frontend_.steps = {Step{"TORONTO3", false, 100, 2}};
    const std::vector<std::wstring> args = {L"--frontend",        L"--frontend-only",
                                            L"--frontend-hidden", L"--frontend-script",
                                            L"local/fe.txt",      L"--iso",
                                            L"local/d.iso"};
    // With the tuning file gone, a session that tried to read it could not succeed, so the empty
    // error below shows it is not needed. The arguments also leave out --graph, --tuning, --part
    // and --script.
    fs::remove("local/t");
    EXPECT_EQ(run(args), "");
    EXPECT_EQ(code_, 0);
    EXPECT_EQ(tail_after_verifying(), "Front end: hand-off to TORONTO3 (100 frames, 2 captures)\n");
    EXPECT_TRUE(passes_.empty());

    // A step with an empty level name stands for a front end that ends without choosing a level.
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
    // The program's own front end prints to the process's stdout and not to services.out, hence
    // the capture around this run. run() turns the exception into text, so the capture is ended
    // even though the session fails.
    const std::string error = run(args);
    const std::string front_end_out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(error, "ISO file component not found: GAMEDATA");
    EXPECT_EQ(front_end_out, "Front end: loading fonts, strings, award tables and screens...\n");
    EXPECT_TRUE(fs::is_directory("local/frontend_card"));
}

}  // namespace
}  // namespace play_session_disc_test
