// The play program's game window under X11 (the user's DISPLAY or an Xvfb of
// the test's own, 800 x 600) on Vulkan: placement from the settings file,
// fullscreen written back on Alt+Enter sent with xdotool, the placement
// written back at the end of a run, and the hotkeys' report.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "display_settings.h"
#include "eventually.h"
#include "failing_file_operations.h"
#include "frame_pacer.h"
#include "host_window.h"
#include "key_bindings.h"
#include "play_window.h"
#include "play_window_focus.h"
#include "port_settings.h"
#include "private_x_server_posix.h"
#include "temp_dir.h"

namespace tovik {
namespace play_window_test {

using test::XServerEnvironment;

// Drives the play's window code against a real X server. The fixture gives each test its own
// settings file and a placement context, and place() makes the window and collects the printed
// lines. The tests then edit the file, send keys or run the pause wait, and compare the lines, the
// file's text and the window's state. What the window or the X server does in its own time is
// polled with eventually() instead of being read once. The environment is registered during static
// initialisation, before the tests run, and googletest owns and deletes it.
const auto* const x_server = ::testing::AddGlobalTestEnvironment(new XServerEnvironment);

// A file that is missing or cannot be opened reads as an empty string, so polling loops can call
// this before the file exists.
std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces the whole file, and closes it before returning, so the code under test sees the full
// text.
void write_text(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path) << text;
}

// Compares whole lines, so "fullscreen=1" is found in "# mine\nfullscreen=1\n" but not in
// "fullscreen=10\n".
bool has_line(const std::string& text, const std::string& line) {
    std::istringstream in(text);
    for (std::string each; std::getline(in, each);)
        if (each == line) return true;
    return false;
}

// The context holds pointers to the fixture's display, window and bindings, so they have to stay
// in place for as long as it is used.
class PlayWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running; TearDown still runs, and resetting the
        // empty window pointer does nothing.
        if (!XServerEnvironment::reason.empty()) GTEST_SKIP() << XServerEnvironment::reason;
        context.display = &display;
        // This is the address of the unique_ptr, not of a window, as none exists yet. It is also
        // how the window made by place_host_window reaches the fixture.
        context.hotkeys = HotkeyTarget{&window, &bindings};
        context.port_settings = settings_path();
    }
    // Closes the window while the folder, the bindings and the context it may still use are alive.
    void TearDown() override { window.reset(); }

    // The path only; the file exists once a test or the code under test has written it.
    std::filesystem::path settings_path() const { return folder.path() / "port_settings.txt"; }

    // Makes the window; false (and a skip) where there is no Vulkan device.
    bool place(bool visible, std::string& out, std::string& err) {
        HostWindowOptions options = default_window_settings();
        options.title = L"Tovik play window test";
        options.client_width = 320;
        options.client_height = 200;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        // The error is caught and kept as text so that both captures are ended before the function
        // returns.
        std::string failure;
        try {
            place_host_window(options, visible, context);
        } catch (const std::exception& error) {
            failure = error.what();
        }
        out = ::testing::internal::GetCapturedStdout();
        err = ::testing::internal::GetCapturedStderr();
        if (!failure.empty()) {
            // Kept in a member because GTEST_SKIP returns from the function it stands in: it has
            // to be written in the test body, which then shows this text.
            skip = "no window with a Vulkan device here: " + failure;
            return false;
        }
        return true;
    }

    // Gives an empty rectangle when no monitor is listed, which the caller's check for a positive
    // width turns into a failure.
    WindowRect first_area() const {
        const std::vector<WindowRect> areas = monitor_work_areas();
        return areas.empty() ? WindowRect{} : areas.front();
    }

    // Declared first and so destroyed last, after everything that may refer to a path inside it.
    test::TempDir folder;
    DisplaySettings display;
    KeyBindingSet bindings = default_binding_set();
    std::unique_ptr<HostWindow> window;
    // Goes in with the settings path and the given options, and comes back with the results: the
    // vsync in force and the path to remember for the end of the run.
    WindowPlacementContext context;
    std::string skip;
};

TEST_F(PlayWindowTest, SavedPlacementIsFittedOrFallsBackWithItsLine) {
    struct Case {
        const char* name;
        WindowRect saved;  // relative to the first work area's left and top
        bool grow_to_area;
        std::string expected;  // "" for the fallback line
    };
    const std::string path = settings_path().string();
    // The "fits" rectangle is 400 x 300. The "too narrow" one runs from 10 to 160 - 1 + 10 = 169,
    // so it is 159 wide, one pixel under 160.
    const Case cases[] = {
        {"fits", {40, 30, 440, 330}, false, "40,30,440,330"},
        {"larger than the area", {0, 0, 0, 0}, true, "fitted"},
        {"off every monitor", {30000, 30000, 30400, 30300}, false, ""},
        {"too narrow", {10, 10, 160 - 1 + 10, 300}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the previous case's window, so each case starts with a new one.
        window.reset();
        std::string out, err;
        // The work areas are known only once the video layer is up.
        if (!window) {
            // This first placement has no saved rectangle; it is there to bring the video layer up
            // so that the work area can be asked for.
            write_text(settings_path(), "vsync=0\n");
            if (!place(true, out, err)) GTEST_SKIP() << skip;
        }
        const WindowRect area = first_area();
        ASSERT_GT(area.width(), 0);
        // Moves the case's rectangle to the work area's corner, as a panel or a second monitor may
        // keep that corner from being 0,0.
        WindowRect saved{area.left + c.saved.left, area.top + c.saved.top, area.left + c.saved.right,
                         area.top + c.saved.bottom};
        // Starts at the area's corner but is 200 wider and 100 taller. On an 800 x 600 area at 0,0
        // that is 0,0,1000,700, which has to come back as 0,0,800,600.
        if (c.grow_to_area) saved = {area.left, area.top, area.right + 200, area.bottom + 100};
        write_text(settings_path(), "vsync=0\nwindow=" + std::to_string(saved.left) + "," +
                                        std::to_string(saved.top) + "," + std::to_string(saved.right) + "," +
                                        std::to_string(saved.bottom) + "\nwindow_units=pixels\n");
        // An assertion and not a skip: the placement above has just shown that a window can be
        // made here.
        ASSERT_TRUE(place(true, out, err)) << skip;
        EXPECT_EQ(err, "");
        EXPECT_FALSE(context.vsync);
        EXPECT_TRUE(has_line(out, "Host window (port-only): vsync off (" + path + ")")) << out;
        // The path is remembered even when the saved rectangle was refused, so the end of the run
        // can write a usable one.
        EXPECT_EQ(context.remembered_settings_path, settings_path());
        if (c.expected.empty()) {
            EXPECT_TRUE(has_line(out, "Host window (port-only): the saved placement in " + path +
                                          " is off every monitor or invalid; the default placement is used"))
                << out;
            EXPECT_EQ(out.find("windowed placement"), std::string::npos);
        } else if (c.expected == "fitted") {
            const WindowRect fitted{area.left, area.top, area.right, area.bottom};
            EXPECT_TRUE(has_line(out, "Host window (port-only): windowed placement " + std::to_string(fitted.left) +
                                          "," + std::to_string(fitted.top) + "," + std::to_string(fitted.right) +
                                          "," + std::to_string(fitted.bottom) + " (fitted to the monitor) from " +
                                          path))
                << out;
        } else {
            EXPECT_TRUE(has_line(out, "Host window (port-only): windowed placement " + std::to_string(saved.left) +
                                          "," + std::to_string(saved.top) + "," + std::to_string(saved.right) +
                                          "," + std::to_string(saved.bottom) + " from " + path))
                << out;
            // The X server moves and sizes the window in its own time, so the rectangle is polled.
            EXPECT_TRUE(test::eventually([&] { return window->windowed_rect() == saved; }));
        }
    }
}

TEST_F(PlayWindowTest, BadWindowUnitsStopsThePlacementButKeepsFullscreenAndVsync) {
    write_text(settings_path(), "fullscreen=1\nvsync=0\nwindow=10,10,500,400\nwindow_units=points\n");
    std::string out, err;
    if (!place(true, out, err)) GTEST_SKIP() << skip;
    EXPECT_EQ(err, "Port settings (port-only): Port settings: window_units must be pixels, not points "
                   "(fullscreen, vsync and placement not read)\n");
    // Only the rectangle is dropped; vsync=0 and fullscreen=1 from the same file still take
    // effect.
    EXPECT_FALSE(context.vsync);
    EXPECT_TRUE(has_line(out, "Host window (port-only): fullscreen from " + settings_path().string())) << out;
    EXPECT_TRUE(test::eventually([&] { return window->fullscreen.load(); }));
    // The end of the run cannot keep a placement whose units it cannot read.
    ::testing::internal::CaptureStderr();
    save_window_placement(context.remembered_settings_path, window.get());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // A different rectangle replaces the units, so the write goes through.
    EXPECT_TRUE(has_line(read_text(settings_path()), "window_units=pixels"));
}

TEST_F(PlayWindowTest, AltEnterWritesFullscreenBothWaysAndOnlyOnChange) {
    // The comment line is there to show that rewriting one key leaves the user's other lines
    // alone.
    write_text(settings_path(), "# mine\nvsync=1\n");
    std::string out, err;
    if (!place(true, out, err)) GTEST_SKIP() << skip;
    window->show(true);
    ASSERT_TRUE(test::eventually([&] { return window->is_visible(); }));
    const std::string id = std::to_string(window->native_handle());
    // True when the command could be run and exited with 0; its own output is thrown away.
    auto xdotool = [](const std::string& args) {
        return std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()) == 0;
    };
    // The key press goes to whichever window has the focus, so the window must be active first.
    // The focus request is repeated on each poll, as a single one may come too early to be
    // honoured.
    ASSERT_TRUE(test::eventually([&] {
        xdotool("windowfocus " + id);
        return window->active.load();
    }, std::chrono::milliseconds(10)));
    ASSERT_TRUE(xdotool("key alt+Return"));
    ASSERT_TRUE(test::eventually([&] { return has_line(read_text(settings_path()), "fullscreen=1"); }));
    EXPECT_TRUE(has_line(read_text(settings_path()), "# mine"));
    // The switch to fullscreen may cost the window its focus, so it is asked for again before the
    // second press.
    ASSERT_TRUE(test::eventually([&] {
        xdotool("windowfocus " + id);
        return window->active.load();
    }, std::chrono::milliseconds(10)));
    ASSERT_TRUE(xdotool("key alt+Return"));
    ASSERT_TRUE(test::eventually([&] { return has_line(read_text(settings_path()), "fullscreen=0"); }));
    // A file that already says so is not written (the window thread may
    // still be printing its own line for the other file).
    const std::filesystem::path other = folder.path() / "other.txt";
    // The uneven spaces would show if the file were rebuilt from parsed settings instead of being
    // edited in place.
    write_text(other, "fullscreen=0\n#  kept   as is\n");
    ::testing::internal::CaptureStdout();
    write_fullscreen_setting(other, false);
    EXPECT_EQ(::testing::internal::GetCapturedStdout().find(other.string()), std::string::npos);
    write_fullscreen_setting(other, true);
    // Only the value on the first line changed, from 0 to 1. The check is for a prefix, so text
    // added after these lines would not fail it.
    EXPECT_EQ(read_text(other).rfind("fullscreen=1\n#  kept   as is\n", 0), 0u) << read_text(other);
}

TEST_F(PlayWindowTest, EndOfRunWritesThePlacementInPixelsOnce) {
    std::string out, err;
    if (!place(true, out, err)) GTEST_SKIP() << skip;
    // With no file, vsync defaults to on, and the line still names the path because a settings
    // path was given.
    EXPECT_TRUE(has_line(out, "Host window (port-only): vsync on (" + settings_path().string() + ")")) << out;
    const WindowRect rect = window->windowed_rect();
    ::testing::internal::CaptureStdout();
    save_window_placement(context.remembered_settings_path, window.get());
    // The file now holds this rectangle, so the second call finds nothing to change and prints
    // nothing; the exact comparison below would fail on a second line.
    save_window_placement(context.remembered_settings_path, window.get());
    const std::string written = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(written, "Port settings (port-only): window=" + std::to_string(rect.left) + "," +
                           std::to_string(rect.top) + "," + std::to_string(rect.right) + "," +
                           std::to_string(rect.bottom) + " written to " + settings_path().string() + "\n");
    // Reads the file back through the normal loader, which shows that the next run will accept the
    // rectangle and its units.
    const PortSettings saved = load_port_settings(settings_path());
    EXPECT_TRUE(saved.has_window);
    EXPECT_EQ(saved.window, (PortWindowRect{rect.left, rect.top, rect.right, rect.bottom}));
    EXPECT_TRUE(saved.window_units());
}

// A settings file that cannot be read at the end of the run is not saved
// over with defaults: the placement is not saved, and the line says why.
TEST_F(PlayWindowTest, AnUnreadableSettingsFileAtTheEndOfTheRunKeepsItsKeys) {
    std::string out, err;
    if (!place(true, out, err)) GTEST_SKIP() << skip;
    const std::string mine = "# mine\niso=D:\\disc.iso\nmystery=7\n";
    // Written after the window is up, so the file has no window= line and the save has something
    // to write.
    write_text(settings_path(), mine);
    ::testing::internal::CaptureStderr();
    {
        // The first read only checks whether there is anything to write.
        test::FailingFileOperations disk(test::FailingFileOperations::Kind::Read, 2,
                                         std::errc::io_error);
        save_window_placement(context.remembered_settings_path, window.get());
        // Shows that the forced failure was reached; otherwise the test could pass without the
        // second read having taken place.
        EXPECT_TRUE(disk.failed());
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Port settings (port-only): port settings: cannot read " + settings_path().string() +
                  " (an input/output error) (window placement not saved)\n");
    // The comment, the iso path and the unknown key are all still there, and no window= line was
    // added.
    EXPECT_EQ(read_text(settings_path()), mine);
}

TEST_F(PlayWindowTest, HiddenRunWithoutSettingsPathReadsAndRemembersNothing) {
    // With no settings path there is no file to read at the start and none to write at the end.
    context.port_settings.clear();
    context.test_window_keys = {27};
    std::string out, err;
    if (!place(false, out, err)) GTEST_SKIP() << skip;
    EXPECT_EQ(err, "");
    EXPECT_TRUE(context.remembered_settings_path.empty());
    // The line says "(default)" here, where a run with a settings path names the file.
    EXPECT_TRUE(has_line(out, "Host window (port-only): vsync on (default)")) << out;
    EXPECT_EQ(out.find("Window hotkeys"), std::string::npos);
    EXPECT_TRUE(window->hidden.load());
    // Scripted window keys need the hotkeys, hidden or not.
    EXPECT_TRUE(window->hotkeys_enabled.load());
    EXPECT_FALSE(std::filesystem::exists(settings_path()));
    // An empty path makes the save do nothing, which the check below confirms by the file still
    // not existing.
    save_window_placement(context.remembered_settings_path, window.get());
    EXPECT_FALSE(std::filesystem::exists(settings_path()));
}

TEST_F(PlayWindowTest, WindowSizeGivenKeepsThePlacementOutOfTheFile) {
    write_text(settings_path(), "window=10,10,500,400\nwindow_units=pixels\n");
    // A size given for this run overrides the saved rectangle, and the remembered path stays empty
    // so that the end of the run does not write the temporary size over the user's own.
    context.window_size_given = true;
    context.vsync_given = true;
    // A vsync value given for the run is kept, and the line names --vsync as its source instead of
    // the file.
    context.vsync = false;
    std::string out, err;
    if (!place(true, out, err)) GTEST_SKIP() << skip;
    EXPECT_EQ(out.find("windowed placement"), std::string::npos);
    EXPECT_TRUE(context.remembered_settings_path.empty());
    EXPECT_TRUE(has_line(out, "Host window (port-only): vsync off (--vsync)")) << out;
}


TEST_F(PlayWindowTest, ScriptedPauseResumesAfter300MsAndRestartsTheClocks) {
    std::string out, err;
    if (!place(false, out, err)) GTEST_SKIP() << skip;
    // A made-up clock the wait's sleep moves on: 16 ms a sleep.
    auto clock = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    PlayFrameClocks clocks;
    // Both this and measured_reference start with values that a restart has to clear, so the
    // checks at the end cannot pass by default.
    clocks.world_carried_seconds = 0.25;
    clocks.measured_reference = clock;
    PlayWindowState state;
    state.window = &window;
    // Marks the pause as one made by scripted keys, which the wait ends by itself after 300 ms; no
    // one is there to press a key.
    state.window_keys_sent = true;
    state.hidden = true;
    state.clocks = &clocks;
    // The clock and the sleep below share one variable, so time moves only when the wait sleeps
    // and the count of sleeps is exact.
    state.now = [&] { return clock; };
    int sleeps = 0;
    state.sleep = [&](std::chrono::milliseconds step) {
        ++sleeps;
        clock += step;
    };
    EXPECT_TRUE(handle_window_pause(state, "at frame 5"));  // not paused: nothing
    EXPECT_EQ(sleeps, 0);
    window->set_application_paused(true);
    ::testing::internal::CaptureStdout();
    const bool resumed = handle_window_pause(state, "at frame 6");
    out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(resumed);
    // 18 sleeps make 288 ms, which is short of 300; the 19th makes 304 ms and ends the wait.
    EXPECT_EQ(sleeps, 19);  // the first sleep past 300 ms
    EXPECT_TRUE(has_line(out,
                         "Host window (port-only): application paused at frame 6 (Esc, Pause/Break or the window "
                         "system menu; focus, minimise, resize and the game's Start pause stay separate)"))
        << out;
    EXPECT_TRUE(has_line(out, "Host window (port-only test): --test-window-key resumes the application after 300 ms"))
        << out;
    EXPECT_TRUE(has_line(out, "Host window (port-only): application resumed at frame 6")) << out;
    EXPECT_FALSE(window->paused.load());
    // The clocks restart at the moment of resuming, so the 304 ms spent paused are not taken for
    // time the world or the network has to catch up on.
    EXPECT_EQ(clocks.world_last_step, clock);
    EXPECT_EQ(clocks.network_last_update, clock);
    // The 0.25 s carried over from before the pause is dropped too, so the first step after it
    // starts from nothing.
    EXPECT_EQ(clocks.world_carried_seconds, 0.0);
    EXPECT_FALSE(clocks.measured_reference.has_value());
    EXPECT_FALSE(state.pause_reported);
}

TEST_F(PlayWindowTest, ClosingWhilePausedEndsWithoutAResumeLine) {
    std::string out, err;
    if (!place(false, out, err)) GTEST_SKIP() << skip;
    PlayWindowState state;
    state.window = &window;
    int sleeps = 0;
    // No time passes here; the sleep serves as a hook that asks for the close on its third call,
    // while the wait is under way.
    state.sleep = [&](std::chrono::milliseconds) {
        if (++sleeps == 3) window->close_requested = true;
    };
    window->set_application_paused(true);
    ::testing::internal::CaptureStdout();
    // False tells the caller to end the run, where true in the test above meant carry on.
    EXPECT_FALSE(handle_window_pause(state, "at frame 9"));
    out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("resumed"), std::string::npos) << out;
    // Closing does not clear the pause, which fits with no resume line having been printed.
    EXPECT_TRUE(window->paused.load());
}

TEST_F(PlayWindowTest, PortSettingsChangeTheWindowsHotkeysAndRenderScale) {
    std::string out, err;
    if (!place(true, out, err)) GTEST_SKIP() << skip;
    PlayWindowState state;
    state.window = &window;
    state.bindings = &bindings;
    ::testing::internal::CaptureStdout();
    // Goes the way the Port Settings page does during play, this time with a real window behind
    // the state.
    apply_changed_port_settings(state, parse_port_settings("hotkey.pause=F2\nrender_scale=0.5\nresolution=window\n"));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");  // no hotkey report after a page change
    // 0x71 is the key code of F2, and it replaces the default Esc instead of joining it.
    EXPECT_EQ(window->hotkeys().pause, (KeyList{0x71}));
    const auto [width, height] = window->client_size();
    // The window was made with a 320 x 200 client area; resolution=window takes that size and
    // render_scale=0.5 halves it to 160 x 100.
    EXPECT_EQ(width, 160u);
    EXPECT_EQ(height, 100u);
    // The new hotkeys were also reserved process-wide, so the list is emptied for the tests that
    // follow.
    set_reserved_hotkey_keys({});
}

}  // namespace play_window_test
}  // namespace tovik
