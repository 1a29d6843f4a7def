// The play program's game window on Win32 (under Wine in the cross build):
// the saved placement fitted to the monitors or refused with its line, and
// Alt+Enter, posted to the window as the system sends it, written back as
// the fullscreen setting.

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "display_settings.h"
#include "eventually.h"
#include "host_window.h"
#include "play_window.h"
#include "port_settings.h"
#include "temp_dir.h"

namespace tovik {
namespace play_window_win32_test {

// Bit 29 of a WM_SYSKEYDOWN lParam is the context code, set while Alt is held down; without it
// Return would not arrive as Alt+Enter.
constexpr LPARAM alt_down = LPARAM{1} << 29;

// A file that cannot be opened gives an empty string, so a polling caller just sees no match yet.
std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class PlayWindowWin32 : public ::testing::Test {
protected:
    void SetUp() override {
        context.display = &display;
        // The target takes the address of the still empty unique_ptr, so it can reach the window
        // that place() creates later.
        context.hotkeys = HotkeyTarget{&window, &bindings};
        context.port_settings = folder.path() / "port_settings.txt";
    }
    // Members are destroyed in reverse order, which would end context before window; resetting
    // here ends the window while everything it was set up with still lives.
    void TearDown() override { window.reset(); }

    // Write the settings file before calling this: placement reads it, and the return value is
    // what it printed to stdout.
    std::string place() {
        HostWindowOptions options = default_window_settings();
        options.client_width = 320;
        options.client_height = 200;
        ::testing::internal::CaptureStdout();
        place_host_window(options, true, context);
        return ::testing::internal::GetCapturedStdout();
    }

    test::TempDir folder;
    DisplaySettings display;
    KeyBindingSet bindings = default_binding_set();
    std::unique_ptr<HostWindow> window;
    WindowPlacementContext context;
};

TEST_F(PlayWindowWin32, ASavedRectangleOffEveryMonitorFallsBackWithItsLine) {
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // place() runs.
    std::ofstream(context.port_settings) << "window=30000,30000,30400,30300\nwindow_units=pixels\n";
    const std::string out = place();
    EXPECT_NE(out.find("Host window (port-only): the saved placement in " + context.port_settings.string() +
                       " is off every monitor or invalid; the default placement is used\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("windowed placement"), std::string::npos);
}

TEST_F(PlayWindowWin32, AltEnterWritesFullscreenBothWays) {
    // The seed has no fullscreen entry, so a match below cannot come from it.
    std::ofstream(context.port_settings) << "vsync=1\n";
    place();
    const HWND handle = reinterpret_cast<HWND>(window->native_handle());
    ASSERT_TRUE(PostMessageW(handle, WM_SYSKEYDOWN, VK_RETURN, 1 | alt_down));
    window->run_on_window_thread([] {});
    // Posting only queues the key, so the file is polled; seeing 1 here also separates the first
    // toggle from the second.
    EXPECT_TRUE(test::eventually([&] { return read_text(context.port_settings).find("fullscreen=1") != std::string::npos; }));
    ASSERT_TRUE(PostMessageW(handle, WM_SYSKEYDOWN, VK_RETURN, 1 | alt_down));
    window->run_on_window_thread([] {});
    EXPECT_TRUE(test::eventually([&] { return read_text(context.port_settings).find("fullscreen=0") != std::string::npos; }));
}

}  // namespace play_window_win32_test
}  // namespace tovik
