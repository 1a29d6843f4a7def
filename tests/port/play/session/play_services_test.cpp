/*
 * Runs start_session_services with hooks that record each request instead of starting threads,
 * opening windows or touching real pads. The fixture's start() clears the records, passes in the
 * settings and the hooks, and returns the services for a test to inspect. The services' log and
 * the markers written by the hooks share one stream, so a single string comparison also checks the
 * order of the steps. Start-up changes process-wide state (the rendering mode and the pause menu
 * extras) and resolves relative paths, so the fixture resets the first and moves into a temporary
 * directory for the second.
 */
#include "play_services.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

#include "error_text.h"
#include "pause_menu_extras.h"
#include "temp_dir.h"
#include "tesk_rendering_mode.h"

namespace play_services_test {
namespace {

namespace fs = std::filesystem;
using tovik::play::PlayOptions;

// What the services asked of the process: recorded, nothing started.
struct Recorded {
    // Vectors rather than flags, so that a step taken twice or not at all shows up as a wrong
    // size.
    std::vector<tovik::crash::InstallOptions> installs;
    std::vector<bool> thread_starts;
    std::vector<std::pair<tovik::HostWindowOptions, bool>> windows;
    // Copied before the window hook writes its answers, so these hold what the services passed in,
    // not what came back.
    std::vector<tovik::WindowPlacementContext> window_contexts;
    std::vector<fs::path> saved_placements;  // the remembered file at each save
    std::vector<bool> controllers;  // true: over simulated pads
};

class PlayServices : public ::testing::Test {
protected:
    // The old directory must be read before the move, as TearDown returns to it. Options in these
    // tests use relative paths such as local/crash, which then land in the temporary directory.
    void SetUp() override {
        previous_ = fs::current_path();
        fs::current_path(dir_.path());
        tovik::reset_tesk_rendering_mode();
        tovik::set_pause_menu_extras(false);
        startup_.settings_path = "local/port_settings.txt";
    }
    // The directory is left here, before dir_ is destroyed with the fixture, because Windows does
    // not remove a directory that is a process's current one.
    void TearDown() override {
        tovik::reset_tesk_rendering_mode();
        tovik::set_pause_menu_extras(false);
        fs::current_path(previous_);
    }

    // May be called several times in a test: the records and the log start empty each time, but
    // startup_, remembered_ and vsync_from_file_ keep their values. The hooks capture this and the
    // placement is saved when the services end, so the result must not outlive the fixture. A
    // caller that drops the result ends the session at once.
    std::unique_ptr<tovik::play::SessionServices> start(const PlayOptions& options) {
        recorded_ = Recorded{};
        out_.str("");
        tovik::play::ServiceHooks hooks;
        hooks.install_crash_reporter = [this](const tovik::crash::InstallOptions& o) {
            recorded_.installs.push_back(o);
        };
        hooks.start_host_threads = [this](bool eager) {
            // A marker in the shared log, which lets a test see what was printed before and after
            // the threads were started.
            out_ << "(threads)\n";
            recorded_.thread_starts.push_back(eager);
        };
        // Stands in for placing the window. The context is an in-out argument: its first state is
        // recorded, then the remembered file is filled in, and vsync is overwritten only when a
        // test has set a value for it.
        hooks.open_window = [this](const tovik::HostWindowOptions& o, bool visible,
                                   tovik::WindowPlacementContext& context) {
            recorded_.windows.emplace_back(o, visible);
            recorded_.window_contexts.push_back(context);
            context.remembered_settings_path = remembered_;
            if (vsync_from_file_) context.vsync = *vsync_from_file_;
        };
        hooks.save_placement = [this](const fs::path& remembered, tovik::HostWindow*) {
            recorded_.saved_placements.push_back(remembered);
        };
        hooks.controller_device = [this](tovik::SimulatedPads* simulated) {
            recorded_.controllers.push_back(simulated != nullptr);
            // Over simulated pads the device is the real one; the real pads
            // are never opened here.
            return simulated ? std::make_unique<tovik::ControllerDevice>(simulated)
                             : std::unique_ptr<tovik::ControllerDevice>();
        };
        // Returns a reference on purpose: the tests compare addresses inside startup_ with the
        // pointers the services keep, which a copy would break.
        const auto settle = [this]() -> tovik::play::StartupSettings& {
            out_ << "(settings)\n";
            return startup_;
        };
        return tovik::play::start_session_services(options, settle, hooks, out_);
    }

    // The quietest run, hidden and scripted; tests switch on just the option they are about.
    static PlayOptions scripted() {
        PlayOptions options;
        options.script = L"local/s.txt";
        options.hidden = true;
        return options;
    }

    tovik::test::TempDir dir_;
    fs::path previous_;
    tovik::play::StartupSettings startup_;
    Recorded recorded_;
    std::ostringstream out_;
    // What the window's placement reads from the settings file.
    fs::path remembered_;
    std::optional<bool> vsync_from_file_;
};

// The line for the default mode. The mode is process-wide, so the first start after a reset logs
// it and a later start with the same mode does not.
const std::string standard =
    "Tesk rendering mode (port-only): standard; dynamic shadows/projected blood on, heat haze on, "
    "light coronas on; physics, AI and gameplay timing unchanged\n";

// The exact log fixes the order: settings, crash reporter, threads, rendering mode. The crash
// reporter comes before the threads, and it needs the settled settings' step to be over.
TEST_F(PlayServices, AScriptedRunStartsTheThreadsAndNothingElse) {
    PlayOptions options = scripted();
    options.test_pads = "10:+xinput0,12:key";
    options.crash_dir = L"local/crash";
    options.pause_menu_extras = true;
    const auto s = start(options);
    EXPECT_EQ(out_.str(), "(settings)\nCrash reporter (port-only): reports go to " +
                              (dir_.path() / "local" / "crash").string() + "\n(threads)\n" +
                              standard);
    ASSERT_EQ(recorded_.installs.size(), 1u);
    // The relative --crash-dir has been made absolute against the current directory.
    EXPECT_EQ(recorded_.installs[0].folder, dir_.path() / "local" / "crash");
    EXPECT_FALSE(recorded_.installs[0].dialogs);  // --hidden
    EXPECT_EQ(recorded_.installs[0].log_line_count, 200u);
    EXPECT_EQ(recorded_.thread_starts, std::vector<bool>{false});
    EXPECT_TRUE(recorded_.windows.empty());
    EXPECT_TRUE(recorded_.controllers.empty());
    EXPECT_EQ(s->test_pads.size(), 2u);
    EXPECT_TRUE(s->settings_store->settings_path().empty());  // hidden and scripted
    EXPECT_TRUE(tovik::pause_menu_extras());
    // The controller exists although the controller hook was not called: a scripted run gets one
    // without asking for a device. The assertion stops the test before the null pointer would be
    // used below.
    ASSERT_NE(s->controller, nullptr);
    EXPECT_TRUE(s->controller->controller_prompt());
}

// A session a player starts without the launcher and without --crash-dir
// writes its crash reports into local/crashes; a hidden run writes none.
TEST_F(PlayServices, APlayersSessionReportsCrashesIntoLocalCrashes) {
    PlayOptions options = scripted();
    options.hidden = false;
    start(options);
    EXPECT_TRUE(recorded_.installs.empty());  // sessions of the tests write none

    // This switch is process-wide, so it is turned off again right after the one start that needs
    // it; otherwise later tests would install the reporter too.
    tovik::play::set_crash_reports_by_default(true);
    start(options);
    tovik::play::set_crash_reports_by_default(false);
    ASSERT_EQ(recorded_.installs.size(), 1u);
    EXPECT_EQ(recorded_.installs[0].folder, dir_.path() / "local" / "crashes");
    EXPECT_TRUE(recorded_.installs[0].dialogs);
    EXPECT_NE(out_.str().find("Crash reporter (port-only): reports go to " +
                              (dir_.path() / "local" / "crashes").string() + "\n"),
              std::string::npos)
        << out_.str();

    recorded_.installs.clear();
    start(scripted());
    EXPECT_TRUE(recorded_.installs.empty());
}

// The placement is saved into the file the window's placement remembered,
// which is known only once the window is placed (after the saver is made),
// and the file's vsync reaches the front end.
TEST_F(PlayServices, ThePlacementIsSavedWhereTheWindowRememberedIt) {
    struct Case {
        const char* name;
        bool frontend_hidden;
        fs::path remembered;
        std::optional<bool> file_vsync;
        bool vsync;
    };
    const Case cases[] = {
        {"remembered", false, "local/port_settings.txt", false, false},
        {"not remembered (--window-size, a script)", false, "", {}, true},
        {"no window", true, "", {}, true},
    };
    for (const Case& c : cases) {
        PlayOptions options;
        options.frontend = true;
        options.iso = L"local/d.iso";
        options.frontend_hidden = c.frontend_hidden;
        remembered_ = c.remembered;
        vsync_from_file_ = c.file_vsync;
        auto s = start(options);
        EXPECT_EQ(s->frontend.vsync, c.vsync) << c.name;
        EXPECT_EQ(s->vsync, c.vsync) << c.name;
        EXPECT_TRUE(recorded_.saved_placements.empty()) << c.name;  // only as the session ends
        // Ending the session is what triggers the save. Exactly one save is expected in each case,
        // even with no window or no remembered file, where the path handed over is empty.
        s.reset();
        EXPECT_EQ(recorded_.saved_placements, std::vector<fs::path>{c.remembered}) << c.name;
    }
}

// Each case changes who drives the front end, while the window size, vsync, close frame and
// loopback peer stay the same for all. An empty controllers list means the hook was not called;
// {false} means it was asked for real pads and {true} for a device over simulated ones.
TEST_F(PlayServices, FrontEndPadsWindowAndPacingFollowTheFrontEndOptions) {
    struct Case {
        const char* name;
        bool hidden_front_end;
        bool script;
        bool pad_devices;
        std::optional<bool> frame_pacing;
        std::vector<bool> controllers;
        std::size_t windows;
        bool pacing;
        bool eager;
    };
    const Case cases[] = {
        // An interactive front end: the window and the real pads.
        {"interactive", false, false, false, {}, {false}, 1, true, false},
        // A scripted front end gets a window but no real pads, and no pacing.
        {"scripted", false, true, false, {}, {}, 1, false, false},
        // Hidden: no window; pacing only when asked; the capture makes the
        // loading thread's device at once.
        {"hidden", true, false, false, {}, {}, 0, false, true},
        {"hidden paced", true, false, false, true, {}, 0, true, true},
        // Simulated devices stand in for the real pads.
        {"simulated", false, false, true, {}, {true}, 1, true, false},
    };
    for (const Case& c : cases) {
        PlayOptions options;
        options.frontend = true;
        options.iso = L"local/d.iso";
        options.frontend_hidden = c.hidden_front_end;
        // The capture goes with the hidden cases alone, and these are the ones that expect the
        // eager thread start.
        if (c.hidden_front_end) options.frontend_capture = L"local/caps";
        if (c.script) options.frontend_script = L"local/fe.txt";
        if (c.pad_devices) options.frontend_test_pad_devices = "5:+xinput1";
        options.frame_pacing = c.frame_pacing;
        options.window_size = std::array<std::int32_t, 2>{800, 600};
        options.vsync = false;
        options.frontend_test_close = 40;
        options.lan_loopback_peer = 3;
        const auto s = start(options);
        EXPECT_EQ(recorded_.controllers, c.controllers) << c.name;
        ASSERT_EQ(recorded_.windows.size(), c.windows) << c.name;
        if (c.windows != 0) {
            EXPECT_EQ(recorded_.windows[0].first.client_width, 800) << c.name;
            EXPECT_EQ(recorded_.windows[0].first.client_height, 600) << c.name;
            EXPECT_TRUE(recorded_.windows[0].second) << c.name;
            // A given size is not replaced by the saved placement.
            const tovik::WindowPlacementContext& context = recorded_.window_contexts[0];
            EXPECT_TRUE(context.window_size_given) << c.name;
            EXPECT_TRUE(context.vsync_given) << c.name;
            EXPECT_FALSE(context.vsync) << c.name;
            // Addresses are compared, not values, so that the window code works on the session's
            // own display settings, window and bindings. The window's address holds after start()
            // returns because the services stay in place behind the unique_ptr.
            EXPECT_EQ(context.display, &startup_.display) << c.name;
            EXPECT_EQ(context.hotkeys.window, &s->window) << c.name;
            EXPECT_EQ(context.hotkeys.bindings, &startup_.bindings) << c.name;
        }
        EXPECT_EQ(s->frontend.frame_pacing, c.pacing) << c.name;
        EXPECT_TRUE(s->frontend.audio) << c.name;  // only --hidden turns the output off
        EXPECT_FALSE(s->frontend.vsync) << c.name;
        EXPECT_EQ(recorded_.thread_starts, std::vector<bool>{c.eager}) << c.name;
        EXPECT_EQ(s->frontend.iso, fs::path("local/d.iso"));
        EXPECT_EQ(s->frontend.close_frame, 40);
        EXPECT_EQ(s->frontend.loopback_peer_mission, std::optional<std::uint32_t>(3));
        EXPECT_EQ(s->frontend.active_controller, s->controller.get());
        EXPECT_EQ(s->frontend.bindings, &startup_.bindings);
        EXPECT_EQ(s->frontend.settings_store, s->settings_store);
        EXPECT_EQ(s->frontend.port_settings_page, s->settings_page.get());
        EXPECT_EQ(s->frontend.simulated_pads, s->simulated_pads.get());
        const std::string simulated =
            c.pad_devices ? "Simulated pad devices (port-only test): the controller device reads "
                            "simulated HID / XInput pads\n"
                          : "";
        // Simulated pads are announced before the settings are settled. The mode line is expected
        // from the first case alone, as later cases find the mode already set; c is a reference,
        // so its address tells which case is running.
        EXPECT_EQ(out_.str(), simulated + "(settings)\n(threads)\n" +
                                  (&c == &cases[0] ? standard : std::string()))
            << c.name;
    }
}

TEST_F(PlayServices, ChecksAndTestLinesOfTheStartUp) {
    // The front end's pads without a front end: refused before any thread.
    PlayOptions pads = scripted();
    pads.frontend_test_pads = "10:key";
    EXPECT_EQ(tovik::test::error_of([&] { start(pads); }), "--frontend-test-pads needs --frontend");
    EXPECT_TRUE(recorded_.thread_starts.empty());

    // A bad event script stops the start-up at its step.
    PlayOptions devices = scripted();
    devices.test_pad_devices = "x:+xinput0";
    EXPECT_FALSE(tovik::test::error_of([&] { start(devices); }).empty());
    // Nothing was logged, not even the settings marker, so the event script is parsed before the
    // settings are settled.
    EXPECT_EQ(out_.str(), "");

    PlayOptions lines = scripted();
    lines.frontend = true;
    lines.frontend_only = true;
    lines.frontend_hidden = true;
    // Fullscreen needs a visible window; with the front end hidden the option is reported and
    // ignored rather than refused.
    lines.fullscreen = true;
    lines.port_settings_test_keys = {65, 66};
    lines.tesk_performance = true;
    lines.frame_times = L"local/ft.txt";
    // Negative test frames never come: they are dropped, not wrapped round.
    lines.frontend_capture_frame = {-1, 7, 3};
    lines.frontend_test_alt_enter = {-4, 9};
    lines.frontend_test_device_lost = {-2};
    const auto s = start(lines);
    EXPECT_EQ(out_.str(),
              "(settings)\n(threads)\n"
              "Tesk rendering mode (port-only): performance; dynamic shadows/projected blood off, "
              "heat haze off, light coronas off; physics, AI and gameplay timing unchanged\n"
              "Port Settings page (port-only test): 2 test key(s) for its key captures\n"
              "Host window (port-only): --fullscreen ignored (no visible window)\n");
    EXPECT_EQ(s->frontend.frame_times, fs::path("local/ft.txt"));
    EXPECT_FALSE(s->frontend.audio);  // --hidden
    // The frames come back in ascending order with the negative one gone: {-1, 7, 3} becomes {3,
    // 7}.
    EXPECT_EQ(s->frontend.capture_frames, (tovik::FrontendFrames{3, 7}));
    EXPECT_EQ(s->frontend.alt_enter_frames, std::vector<std::uint64_t>{9});
    EXPECT_TRUE(s->frontend.device_lost_frames.empty());

    // The front end's frame times obey the local rule.
    lines.frame_times = L"elsewhere/ft.txt";
    // Only the path differs from the start that succeeded above, so the refusal must come from it.
    EXPECT_EQ(tovik::test::error_of([&] { start(lines); }),
              "Sandbox data and output must stay under local");
}

// A named file wins in every mode. Without one, a front end gets an empty path, and other runs get
// local/port_settings.txt only when they are neither hidden nor scripted; either of the two is
// enough to leave the path empty. The function depends on the options here, so no fixture is used.
TEST(SettingsStorePath, FrontEndSettingsThenTheOptionThenTheInteractiveDefault) {
    struct Case {
        bool frontend;
        const wchar_t* port_settings;
        bool hidden;
        const wchar_t* script;
        fs::path path;
    };
    const Case cases[] = {
        {true, L"", false, L"", ""},
        {true, L"local/p.txt", false, L"", "local/p.txt"},
        {false, L"local/p.txt", true, L"local/s.txt", "local/p.txt"},
        {false, L"", false, L"", "local/port_settings.txt"},
        {false, L"", true, L"", ""},
        {false, L"", false, L"local/s.txt", ""},
    };
    for (const Case& c : cases) {
        PlayOptions options;
        options.frontend = c.frontend;
        options.port_settings = c.port_settings;
        options.hidden = c.hidden;
        options.script = c.script;
        EXPECT_EQ(tovik::play::settings_store_path(options), c.path) << c.path;
    }
}

}  // namespace
}  // namespace play_services_test
