// The game window on SDL2 under X11: the user's DISPLAY or an Xvfb of our
// own, keys sent with xdotool, the display device on Vulkan (lavapipe).

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bitmap_reader.h"
#include "command_recording.h"
#include "device_lost.h"
#include "display_aspect.h"
#include "display_settings.h"
#include "frame_overlay.h"
#include "host_window.h"
#include "overlay_reference.h"
#include "pacing_probe.h"
#include "port_settings.h"
#include "private_x_server_posix.h"
#include "temp_dir.h"
#include "window_test_support.h"

// Last: its macros (None, Bool, Status) would change the headers above.
#include <X11/Xlib.h>

namespace tovik {
namespace {

using test::XServerEnvironment;

const auto* const x_server = ::testing::AddGlobalTestEnvironment(new XServerEnvironment);

bool run_xdotool(const std::string& args) {
    const std::string command = "xdotool " + args + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

class HostWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!XServerEnvironment::reason.empty()) GTEST_SKIP() << XServerEnvironment::reason;
        HostWindowOptions options = default_window_settings();
        options.title = L"Tovik window test";
        options.client_width = 320;
        options.client_height = 200;
        try {
            window = std::make_unique<HostWindow>(options);
        } catch (const std::exception& error) {
            GTEST_SKIP() << "no window with a Vulkan device here: " << error.what();
        }
    }
    void TearDown() override {
        window.reset();
        disarm_device_loss_injection();
        set_display_aspect(0);
    }

    // Shows the window, gives it the keyboard and waits until SDL says so.
    void focus() {
        window->show(true);
        ASSERT_TRUE(wait_until([&] { return window->is_visible(); }));
        const std::string id = std::to_string(window->native_handle());
        ASSERT_TRUE(wait_until([&] {
            run_xdotool("windowfocus " + id);
            return window->active.load();
        })) << "the window never got the keyboard focus";
    }

    // xdotool ends once the server has made every event of `args`.
    void keys(const std::string& args) { ASSERT_TRUE(run_xdotool(args)); }

    // Once this returns, the window's thread has handled every event the
    // server sent it so far: a round trip on the window's own connection
    // brings them in, and the thread handles what came in before it takes
    // the next job. No fixed sleep, which a loaded machine can outlast.
    void settle() {
        auto* display = static_cast<::Display*>(window->native_display());
        window->run_on_window_thread([display] { XSync(display, False); });
        window->run_on_window_thread([] {});
    }

    // Waits until `count` events have arrived, then takes whatever else the
    // keys sent.
    std::vector<WindowInputEvent> drain(std::size_t count) {
        std::vector<WindowInputEvent> all;
        wait_until([&] {
            for (const auto& e : window->take_input_events()) all.push_back(e);
            return all.size() >= count;
        });
        settle();
        for (const auto& e : window->take_input_events()) all.push_back(e);
        return all;
    }

    std::unique_ptr<HostWindow> window;
};

TEST_F(HostWindowTest, MakesTheWindowAndItsDevice) {
    EXPECT_NE(window->native_handle(), 0u);
    EXPECT_FALSE(window->device_description.empty());
    EXPECT_EQ(window->back_buffer_width(), 320u);
    EXPECT_EQ(window->back_buffer_height(), 200u);
    EXPECT_EQ(window->caption(), "Tovik window test");
    EXPECT_FALSE(window->close_requested.load());
    EXPECT_TRUE(window->hotkeys_enabled.load());
    EXPECT_EQ(window->hotkeys(), WindowHotkeys{});
}

// A wake-up sent to a window the server no longer has (as SDL's is when the
// window goes while another thread pushes an event) must not end the process.
TEST_F(HostWindowTest, AnEventSentToAWindowThatIsGoneDoesNotEndTheProcess) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.format = 32;
    XSendEvent(display, 0x7ffffff0, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    window->show(true);
    EXPECT_TRUE(wait_until([&] { return window->is_visible(); }));
}

TEST_F(HostWindowTest, QueueHoldsAtMost256Events) {
    focus();
    std::string presses = "key --delay 1";
    for (int i = 0; i < 257; ++i) presses += " a";
    keys(presses);
    // The window thread must take every key before anything is taken from
    // its queue: taking makes room, and would then let the 257th in.
    settle();
    const auto events = window->take_input_events();
    ASSERT_EQ(events.size(), 256u);
    for (const auto& e : events) EXPECT_EQ(e, (WindowInputEvent{0, 'A'}));
    keys("key b");
    const auto next = drain(1);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0], (WindowInputEvent{0, 'B'}));
}

TEST_F(HostWindowTest, HeldKeysRepeatButHotkeysActOnce) {
    focus();
    // Held for a second, the server's auto-repeat sends more presses.
    keys("keydown b sleep 1 keyup b");
    EXPECT_GE(drain(2).size(), 2u);
    testing::internal::CaptureStdout();
    keys("keydown Escape sleep 1 keyup Escape");
    EXPECT_TRUE(wait_until([&] { return window->paused.load(); }));
    settle();  // every repeat of the held key has been handled
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(window->paused.load());
    EXPECT_EQ(out,
              "Host window (port-only): application paused (Esc, Pause/Break or the window system "
              "menu)\n");
    EXPECT_TRUE(window->take_input_events().empty());
}

TEST_F(HostWindowTest, KeyCaptureQueuesEscButKeepsFullscreenAndPauseBreak) {
    focus();
    window->key_capture.store(true);
    keys("key Escape");
    const auto events = drain(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], (WindowInputEvent{0, 27}));
    EXPECT_FALSE(window->paused.load());
    keys("key F11");
    EXPECT_TRUE(wait_until([&] { return window->fullscreen.load(); }));
    keys("key Pause");
    EXPECT_TRUE(wait_until([&] { return window->paused.load(); }));
    EXPECT_TRUE(window->take_input_events().empty());
}

TEST_F(HostWindowTest, DisabledHotkeysDoNothingAndOrdinaryKeysStillQueue) {
    focus();
    window->hotkeys_enabled.store(false);
    keys("key Escape F11 F7 alt+Return c");
    const auto events = drain(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], (WindowInputEvent{0, 'C'}));
    EXPECT_FALSE(window->paused.load());
    EXPECT_FALSE(window->fullscreen.load());
    EXPECT_FALSE(window->port_menu_requested.load());
}

TEST_F(HostWindowTest, SystemKeys) {
    focus();
    keys("key alt+F4");
    EXPECT_TRUE(wait_until([&] { return window->close_requested.load(); }));
    EXPECT_TRUE(window->is_visible());  // the window stays
    keys("key F10 alt+F10");
    const auto events = drain(2);
    EXPECT_EQ(events, (std::vector<WindowInputEvent>{{0, 121}, {0, 121}}));
    keys("key F7");
    EXPECT_TRUE(wait_until([&] { return window->port_menu_requested.load(); }));
    EXPECT_TRUE(window->take_port_menu_request());
    EXPECT_FALSE(window->take_port_menu_request());  // taken once
    window->set_application_paused(true);
    keys("key F7 d");
    drain(1);
    EXPECT_FALSE(window->port_menu_requested.load());  // not while paused
}

TEST_F(HostWindowTest, MouseLookCapturesTheFocusedWindow) {
    focus();
    testing::internal::CaptureStdout();
    window->set_mouse_look(true);
    const bool captured = wait_until([&] { return window->mouse_captured.load(); });
    window->set_mouse_look(false);
    const bool released = wait_until([&] { return !window->mouse_captured.load(); });
    window->run_on_window_thread([] {});  // the flag is cleared before the line is printed
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(captured);
    EXPECT_TRUE(released);
    EXPECT_EQ(out,
              "Host window (port-only): mouse captured (mouse look)\nHost window (port-only): "
              "mouse released\n");
}

void clear_back_buffer(HostWindow& window, float red) {
    gfx::CommandList list;
    gfx::record_clear_color(list, *window.back_buffer(), 0, {red, 0.0f, 0.0f, 1.0f});
    window.device->execute(list);
}

TEST_F(HostWindowTest, FramesPresent) {
    window->show(false);
    for (int i = 0; i < 3; ++i) {
        clear_back_buffer(*window, 0.5f);
        EXPECT_EQ(window->present(1), 0);
    }
    EXPECT_EQ(window->device_generation, 0u);
}

TEST_F(HostWindowTest, ALossAtPresentEndsTheFrameInARecreatedDevice) {
    window->show(false);
    clear_back_buffer(*window, 0.25f);
    arm_device_loss_injection(0, "window test");
    testing::internal::CaptureStdout();
    EXPECT_EQ(window->present(1), 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Host window (port-only): display device lost (Vulkan); re-creating the device "
              "(generation 1)\n");
    EXPECT_EQ(window->device_generation, 1u);
    EXPECT_EQ(window->removed_reason, device_removed_result);
    clear_back_buffer(*window, 0.25f);
    EXPECT_EQ(window->present(1), 0);
}

TEST_F(HostWindowTest, CaptureIn43ModeHasBlackBarsAndOpaqueAlpha) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("tovik_window_capture_" + std::to_string(getpid()));
    const auto path = dir / "nested" / "frame.bmp";
    set_display_aspect(aspect_four_three);
    clear_back_buffer(*window, 1.0f);
    ASSERT_TRUE(window->capture(path));
    ASSERT_TRUE(std::filesystem::exists(path));
    // 320x200: the 4:3 picture is 267 wide, bars of 26 and 27.
    const std::string script =
        "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('RGBA')\n"
        "print(im.size[0], im.size[1], im.getpixel((0, 0)), im.getpixel((25, 100)), "
        "im.getpixel((26, 100)),\n"
        "      im.getpixel((160, 100)), im.getpixel((292, 100)), im.getpixel((293, 100)), "
        "im.getpixel((319, 199)))\n";
    std::ofstream(dir / "read.py") << script;
    // Debian's interpreter, which has Debian's PIL.
    const std::string python =
        std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    const std::string command = python + " " + (dir / "read.py").string() + " " + path.string() +
                                " > " + (dir / "out.txt").string() + " 2>&1";
    if (std::system(command.c_str()) != 0) {
        std::filesystem::remove_all(dir);
        GTEST_SKIP() << "PIL is not installed";
    }
    std::ifstream in(dir / "out.txt");
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(
        line,
        "320 200 (0, 0, 0, 255) (0, 0, 0, 255) (255, 0, 0, 255) (255, 0, 0, 255) (255, 0, 0, 255) "
        "(0, 0, 0, 255) (0, 0, 0, 255)");
    // While a loss is marked the capture answers false and writes nothing.
    mark_device_lost("window capture test");
    EXPECT_FALSE(window->capture(dir / "lost.bmp"));
    EXPECT_FALSE(std::filesystem::exists(dir / "lost.bmp"));
    clear_device_loss();
    std::filesystem::remove_all(dir);
}

// No compositor timing here: the probe ends with its error, after its frames
// when the display reports a refresh, before them otherwise (as Xvfb does).
// The probe's window is the only one: SDL's video belongs to one thread.
TEST(HostWindowProbe, EndsWithoutVerticalBlanks) {
    if (!XServerEnvironment::reason.empty()) GTEST_SKIP() << XServerEnvironment::reason;
    PacingProbeOptions options;
    options.frames = 60;
    testing::internal::CaptureStdout();
    try {
        run_pacing_probe(options);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        const std::string what = error.what();
        EXPECT_TRUE(what == "Pacing probe: no vertical blanks from the DWM's timing" ||
                    what == "Pacing probe: the display's refresh is unknown")
            << what;
    }
    const std::string out = testing::internal::GetCapturedStdout();
    if (!out.empty()) {
        EXPECT_EQ(out.rfind("Pacing probe (port-only): rate 60.000 Hz (", 0), 0u) << out;
    }
}

}  // namespace

std::unique_ptr<HostWindow> open_test_window(std::string& skip_reason) {
    if (!XServerEnvironment::reason.empty()) {
        skip_reason = XServerEnvironment::reason;
        return nullptr;
    }
    HostWindowOptions options = default_window_settings();
    options.title = L"Tovik window test";
    options.client_width = 320;
    options.client_height = 200;
    try {
        return std::make_unique<HostWindow>(options);
    } catch (const std::exception& error) {
        skip_reason = std::string("no window with a Vulkan device here: ") + error.what();
        return nullptr;
    }
}

void clear_window(HostWindow& window, float red) {
    clear_back_buffer(window, red);
}

unsigned long test_process_id() {
    return static_cast<unsigned long>(getpid());
}

}  // namespace tovik
