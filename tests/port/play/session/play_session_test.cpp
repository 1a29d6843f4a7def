#include "play_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "command_recording.h"
#include "error_text.h"
#include "play_command_line.h"
#include "port_cheats.h"
#include "temp_dir.h"
#include "tesk_rendering_mode.h"

namespace play_session_test {

namespace fs = std::filesystem;
using tovik::test::error_of;

struct SessionRun {
    int code = -1;
    std::string out;
    std::string err;  // the error stream
    std::string error;
    std::vector<tovik::PacingProbeOptions> probes;
    std::size_t thread_starts = 0;
};

// The lines of a start-up without settings file or display options.
const std::string startup_lines =
    "Display (port-only): aspect 4:3, render scale 1, gameplay native 29.97 Hz, resolution "
    "native, frame overlay off\nTesk rendering mode (port-only): standard; dynamic "
    "shadows/projected blood on, heat haze on, light coronas on; physics, AI and gameplay timing "
    "unchanged\n";

SessionRun run(std::vector<std::wstring> args) {
    args.insert(args.begin(), L"tovik_play");
    std::vector<wchar_t*> argv;
    for (std::wstring& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    SessionRun result;
    std::ostringstream out;
    std::ostringstream err;
    tovik::play::PlaySessionServices services;
    services.out = &out;
    services.err = &err;
    // Nothing process-wide starts here: the threads and windows are recorded.
    services.hooks.start_host_threads = [&](bool) { ++result.thread_starts; };
    services.hooks.open_window = [](const tovik::HostWindowOptions&, bool,
                                    tovik::WindowPlacementContext&) {};
    services.hooks.controller_device = [](tovik::SimulatedPads*) {
        return std::unique_ptr<tovik::ControllerDevice>();
    };
    tovik::reset_tesk_rendering_mode();
    services.pacing_probe = [&](const tovik::PacingProbeOptions& probe) {
        result.probes.push_back(probe);
        return 7;
    };
    result.error = error_of([&] {
        result.code =
            tovik::play::run_play_session(static_cast<int>(args.size()), argv.data(), services);
    });
    result.out = out.str();
    result.err = err.str();
    return result;
}

// A pacing probe session with `more` options whose probe, the first phase,
// calls `at_probe` (to see the process-wide switches every later phase
// sees); the session's exit code.
int run_to_probe(std::vector<std::wstring> more, const std::function<void()>& at_probe) {
    std::vector<std::wstring> args = {L"tovik_play", L"--pacing-probe", L"60", L"10"};
    args.insert(args.end(), more.begin(), more.end());
    std::vector<wchar_t*> argv;
    for (std::wstring& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::ostringstream out;
    tovik::play::PlaySessionServices services;
    services.out = &out;
    services.err = &out;
    services.pacing_probe = [&](const tovik::PacingProbeOptions&) {
        at_probe();
        return 0;
    };
    return tovik::play::run_play_session(static_cast<int>(args.size()), argv.data(), services);
}

// The session's checks read paths relative to the working folder.
class PlaySession : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = fs::current_path();
        fs::current_path(dir_.path());
    }
    void TearDown() override { fs::current_path(previous_); }

private:
    tovik::test::TempDir dir_;
    fs::path previous_;
};

TEST_F(PlaySession, PhasesEndWithTheirExitCodesOrErrors) {
    const std::vector<std::wstring> level = {L"--iso",    L"local/d.iso", L"--graph", L"local/g",
                                             L"--tuning", L"local/t",     L"--part",  L"P"};
    const auto with = [&](std::vector<std::wstring> more) {
        std::vector<std::wstring> args = level;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    struct Case {
        std::vector<std::wstring> args;
        int code;  // -1: an error
        std::string error;
        std::size_t probes;
        bool started = false;  // the start-up ran whole
        std::string out = "";  // when it stopped in its middle
    };
    const Case cases[] = {
        {{L"--help"}, 0, "", 0},
        // The probe runs before every check: level options are parsed, never used.
        {with({L"--pacing-probe", L"60", L"300", L"--combat"}), 7, "", 1},
        {{L"--pacing-probe", L"60", L"300", L"--frames", L"x"}, -1, "Invalid number: x", 0},
        {{L"--pacing-probe", L"60", L"300", L"--frame-times", L"times.txt"},
         -1,
         "Sandbox data and output must stay under local",
         0},
        {{L"--card-export", L"local/c.img", L"--card-replace"},
         -1,
         "--card-replace needs --card-import",
         0},
        {{L"--card-import", L"local/c.img", L"--frontend-card", L"card"},
         -1,
         "Sandbox data and output must stay under local",
         0},
        // The card commands run before the first checks; their result is
        // the exit code (a backup folder without saves fails).
        {{L"--card-restore", L"local/c.img", L"--frontend-memory"},
         1,
         "",
         0,
         false,
         "Memory card (port-only): error: local/c.img is not a memory card backup (no save "
         "files)\n"},
        {{L"--frontend-memory"}, -1, "The --frontend-* and --memcard options need --frontend", 0},
        // The front-end-only run comes before the required inputs, after
        // the start-up.
        {{L"--frontend", L"--frontend-only", L"--iso", L"local/d.iso"},
         -1,
         "Run the sandbox from the repository root",
         0,
         true},
        // Refused once the settings are read, before any thread starts.
        {{L"--frontend-test-pads", L"5:key"},
         -1,
         "--frontend-test-pads needs --frontend",
         0,
         false,
         startup_lines.substr(0, startup_lines.find('\n') + 1)},
        {{L"--frontend", L"--frontend-only"}, -1, "--frontend needs --iso", 0},
        {{L"--frames", L"10"},
         -1,
         "Need --iso, --graph, --tuning and at least one --part",
         0,
         true},
        {with({L"--hidden"}), -1, "--hidden needs --script", 0, true},
        // A scratch folder has no disc description: nothing is opened.
        {level, -1, "Run the sandbox from the repository root", 0, true},
    };
    for (const Case& c : cases) {
        const SessionRun r = run(c.args);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.code, c.code) << c.error;
        EXPECT_EQ(r.probes.size(), c.probes) << c.error;
        EXPECT_EQ(r.out, c.args == std::vector<std::wstring>{L"--help"}
                             ? std::string(tovik::play::play_usage_text())
                             : (c.started ? startup_lines : c.out))
            << c.error;
        EXPECT_EQ(r.thread_starts, c.started ? 1u : 0u) << c.error;
    }
}

// A card command is completed from the command line: the PC card folder of
// --frontend-card, and without --iso the note that there is no disc. The
// restore puts the backup's save into the card (its lines on the output, its
// summary after them), and a second one finds nothing to change; a failure's
// summary goes to the error stream.
TEST_F(PlaySession, TheCardCommandsRunOnTheFrontEndCardAndEndWithTheirResult) {
    fs::create_directories("local/backup/BAQRVM-51830");
    std::ofstream("local/backup/BAQRVM-51830/BAQRVM-51830", std::ios::binary) << "agent";
    const std::vector<std::wstring> restore = {L"--card-restore", L"local/backup",
                                               L"--frontend-card", L"local/card"};
    const SessionRun first = run(restore);
    EXPECT_EQ(first.error, "");
    EXPECT_EQ(first.code, 0);
    EXPECT_NE(first.out.find("Memory card (port-only): restored 1 file(s) from "),
              std::string::npos)
        << first.out;
    EXPECT_TRUE(first.out.ends_with("Restored 1 save file(s) from local/backup.\n")) << first.out;
    EXPECT_TRUE(fs::is_regular_file("local/card/BAQRVM-51830/BAQRVM-51830"));
    const SessionRun again = run(restore);
    EXPECT_EQ(again.code, 0);
    EXPECT_TRUE(again.out.ends_with("The PC memory card already equals local/backup.\n"))
        << again.out;
    // An image that is not there: the error line, then the summary on the
    // error stream; nothing of the session started.
    const SessionRun absent =
        run({L"--card-import", L"local/absent.vq3", L"--frontend-card", L"local/card"});
    EXPECT_EQ(absent.code, 1);
    EXPECT_EQ(absent.thread_starts, 0u);
    EXPECT_TRUE(absent.out.starts_with("Memory card (port-only): error: ")) << absent.out;
    EXPECT_TRUE(absent.err.starts_with("Memory card: ")) << absent.err;
}

TEST_F(PlaySession, PacingProbeTakesVsyncCadenceWorkAndFrameTimes) {
    const SessionRun defaults = run({L"--pacing-probe", L"144", L"600"});
    ASSERT_EQ(defaults.probes.size(), 1u);
    EXPECT_EQ(defaults.probes[0].rate, 144.0);
    EXPECT_EQ(defaults.probes[0].frames, 600u);
    EXPECT_TRUE(defaults.probes[0].vsync);
    EXPECT_TRUE(defaults.probes[0].cadence);
    EXPECT_EQ(defaults.probes[0].work_ms, 0.0);
    EXPECT_TRUE(defaults.probes[0].frames_file.empty());

    const SessionRun given =
        run({L"--vsync", L"off", L"--frame-cadence", L"off", L"--pacing-probe-work", L"2.5",
             L"--frame-times", L"local/t.txt", L"--pacing-probe", L"75", L"120"});
    ASSERT_EQ(given.probes.size(), 1u);
    EXPECT_FALSE(given.probes[0].vsync);
    EXPECT_FALSE(given.probes[0].cadence);
    EXPECT_EQ(given.probes[0].work_ms, 2.5);
    EXPECT_EQ(given.probes[0].frames_file, fs::path(L"local/t.txt"));
    EXPECT_EQ(given.code, 7);
}

// --merge-draws is the scene renderer's process-wide switch: set from the
// command line before any phase runs, and off again for a session without it.
TEST_F(PlaySession, MergeDrawsSetsTheDrawMergeSwitchForTheSession) {
    struct Case {
        std::vector<std::wstring> more;
        bool merged;
    };
    const Case cases[] = {
        {{L"--merge-draws", L"on"}, true},
        {{}, false},
        {{L"--merge-draws", L"off"}, false},
    };
    for (const Case& c : cases) {
        // The probe is the first phase: what it sees is what every draw sees.
        tovik::gfx::set_draw_merge(!c.merged);
        bool seen = !c.merged;
        EXPECT_EQ(run_to_probe(c.more, [&] { seen = tovik::gfx::draw_merge(); }), 0);
        EXPECT_EQ(seen, c.merged) << c.more.size();
    }
    tovik::gfx::set_draw_merge(false);
    // Anything but on or off is refused with the option's own sentence.
    EXPECT_EQ(run({L"--pacing-probe", L"60", L"10", L"--merge-draws", L"yes"}).error,
              "--merge-draws needs on or off");
}

// --no-cheat-menu hides the start menu's Cheats entry from the command
// line on, before any phase; a session without it shows the entry again.
TEST_F(PlaySession, NoCheatMenuHidesTheCheatsEntryForItsSessionOnly) {
    for (const bool hidden : {true, false, true}) {
        tovik::set_port_cheat_menu_enabled(hidden);
        bool shown = hidden;
        const std::vector<std::wstring> more =
            hidden ? std::vector<std::wstring>{L"--no-cheat-menu"} : std::vector<std::wstring>{};
        EXPECT_EQ(run_to_probe(more, [&] { shown = tovik::port_cheat_menu_enabled(); }), 0);
        EXPECT_EQ(shown, !hidden);
    }
    tovik::set_port_cheat_menu_enabled(true);
}

}  // namespace play_session_test
