// The game window on Win32 with its Direct3D 11 display device. Keys and
// commands arrive as posted window messages, as the system would deliver them.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bitmap_reader.h"
#include "command_recording.h"
#include "display_aspect.h"
#include "display_settings.h"
#include "device_lost.h"
#include "frame_overlay.h"
#include "host_window.h"
#include "overlay_reference.h"
#include "pacing_probe.h"
#include "renderer_choice.h"
#include "window_test_support.h"

namespace tovik {
namespace {

// Drives real HostWindow objects and checks them from outside. The fixture builds a window for a
// test, posts messages to its queue and returns once the window thread has handled them, so the
// test can then read the window's flags, its queued input events and the text it printed to
// standard output. Tests without the fixture need other options or must time the destruction
// themselves. Device-loss injection, the display aspect and the renderer choice are set through
// free functions, outlive a window and so have to be put back. Three helpers at the end are
// visible to other sources.
constexpr LPARAM alt_down = LPARAM{1} << 29;
// Bits of a key message's lParam: bit 29 says that Alt was held, bit 30 that the key was already
// down, which marks an auto-repeat. The low 16 bits hold the repeat count.
constexpr LPARAM repeated = LPARAM{1} << 30;

// Starts from the program's default settings and changes just the title and size, so the tests
// also pin those defaults. The small client area of 320x200 is the size that the back buffer and
// capture checks expect.
HostWindowOptions test_options() {
    HostWindowOptions options = default_window_settings();
    options.title = L"Tovik window test";
    options.client_width = 320;
    options.client_height = 200;
    return options;
}

// Owns one window per test. The window has its own message thread, so tests look at its state only
// after `post` or `run_on_window_thread` has returned, or poll with `wait_until`.
class Win32WindowTest : public ::testing::Test {
protected:
    // The loss state is cleared before the window is built, because an injection still armed from
    // elsewhere could hit the new device.
    void SetUp() override {
        disarm_device_loss_injection();
        clear_device_loss();
        window = std::make_unique<HostWindow>(test_options());
        handle = reinterpret_cast<HWND>(window->native_handle());
    }
    // Runs after a failed ASSERT too, so it is the place for state that must not reach the next
    // test. The window goes first, while the settings it ran under are still in force; aspect 0
    // undoes what the 4:3 capture test sets.
    void TearDown() override {
        window.reset();
        disarm_device_loss_injection();
        clear_device_loss();
        set_display_aspect(0);
    }

    // Posts the messages and waits until the window thread has handled them:
    // a job is a later message of the same queue.
    void post(std::initializer_list<std::tuple<UINT, WPARAM, LPARAM>> messages) {
        // PostMessageW just queues and returns, and messages posted by one thread to a window are
        // taken in the order they were posted. That order is what lets the job below serve as the
        // end mark.
        for (const auto& [message, word, long_word] : messages)
            ASSERT_TRUE(PostMessageW(handle, message, word, long_word));
        window->run_on_window_thread([] {});
    }
    // The 1 is the repeat count of a single press; `flags` adds the Alt or repeat bit. With the
    // default 0 the message is a first press without Alt.
    void key(WPARAM key, LPARAM flags = 0) { post({{WM_KEYDOWN, key, 1 | flags}}); }
    void system_key(WPARAM key, LPARAM flags = 0) { post({{WM_SYSKEYDOWN, key, 1 | flags}}); }

    // Asks on the window thread, and passes FALSE to GetSystemMenu to get the menu in use. TRUE
    // would reset the menu to the system's default and drop the added pause item.
    bool pause_item_checked() {
        UINT state = 0;
        window->run_on_window_thread(
            [&] { state = GetMenuState(GetSystemMenu(handle, FALSE), 0x1320, MF_BYCOMMAND); });
        return (state & MF_CHECKED) != 0;
    }

    // Fills the whole back buffer through the window's own device. It asks for `back_buffer()` on
    // each call, since a resize or a re-created device can replace the texture.
    void clear_back_buffer(float red) {
        gfx::CommandList list;
        gfx::record_clear_color(list, *window->back_buffer(), 0, {red, 0.0f, 0.0f, 1.0f});
        window->device->execute(list);
    }

    // `handle` is borrowed from `window` and is valid only as long as that object lives.
    std::unique_ptr<HostWindow> window;
    HWND handle = nullptr;
};

// Pins what the default options give: a hidden, unpaused window whose back buffer has exactly the
// client size, and a swap chain without a latency object, so waiting on it returns 0.0 at once
// although 100 was allowed.
TEST_F(Win32WindowTest, MakesTheWindowAndItsDevice) {
    ASSERT_NE(handle, nullptr);
    wchar_t class_name[64] = {};
    GetClassNameW(handle, class_name, 64);
    EXPECT_EQ(std::wstring(class_name), L"TovikGameWindow");
    EXPECT_EQ(window->device_description.rfind("Direct3D 11 ", 0), 0u)
        << window->device_description;
    EXPECT_EQ(window->swap_chain_description, "flip discard, 2 buffers, frame latency 1");
    RECT client{};
    GetClientRect(handle, &client);
    EXPECT_EQ(client.right - client.left, 320);
    EXPECT_EQ(client.bottom - client.top, 200);
    EXPECT_EQ(window->back_buffer_width(), 320u);
    EXPECT_EQ(window->back_buffer_height(), 200u);
    EXPECT_EQ(window->caption(), "Tovik window test");
    EXPECT_EQ(window->pause_menu_text(), L"Pause application\tEsc");
    EXPECT_FALSE(pause_item_checked());
    EXPECT_FALSE(window->is_visible());
    EXPECT_EQ(window->wait_for_frame_latency(100), 0.0);  // no latency object
    EXPECT_GE(window->dpi.load(), 96u);
}

// Fills the input queue to its limit and shows that the newest event is lost, not the oldest. An
// event's first field is 0 for a key and 1 for the wheel, the second the key code or the signed
// wheel distance.
TEST_F(Win32WindowTest, QueueHoldsAtMost256EventsOfKeysAndWheel) {
    // Posted directly, without waiting for each one. The `key('B')` after the loop waits for the
    // whole batch, so all 257 messages have been handled before the queue is read.
    for (int i = 0; i < 256; ++i) ASSERT_TRUE(PostMessageW(handle, WM_KEYDOWN, 'A', 1));
    key('B');  // the 257th: dropped
    auto events = window->take_input_events();
    ASSERT_EQ(events.size(), 256u);
    for (const auto& e : events) EXPECT_EQ(e, (WindowInputEvent{0, 'A'}));
    // Taking the events also emptied the queue, so there is room again and 'B' does not turn up
    // later.
    key('C');
    // The wheel distance sits in the high word of wParam as a signed 16-bit number. -240 travels
    // as 0xFF10 and has to come back as -240, not 65296. Two wheel messages stay two events and
    // are not summed.
    post({{WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-240)), 0},
          {WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0}});
    EXPECT_EQ(window->take_input_events(),
              (std::vector<WindowInputEvent>{{0, 'C'}, {1, -240}, {1, 120}}));
    key('D');
    window->clear_input_events();
    EXPECT_TRUE(window->take_input_events().empty());
}

// An ordinary key queues an event for each repeat, while a hotkey acts on the first press alone.
// The exact output matters here: three toggles would also end in the paused state, so the flag by
// itself could not tell one action from three.
TEST_F(Win32WindowTest, HeldKeysRepeatButAHeldHotkeyActsOnce) {
    key('B');
    key('B', repeated);
    key('B', repeated);
    EXPECT_EQ(window->take_input_events().size(), 3u);
    testing::internal::CaptureStdout();
    key(VK_ESCAPE);
    key(VK_ESCAPE, repeated);
    key(VK_ESCAPE, repeated);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Host window (port-only): application paused (Esc, Pause/Break or the window "
              "system menu)\n");
    EXPECT_TRUE(window->paused.load());
    EXPECT_TRUE(window->take_input_events().empty());
}

// Follows one pause and resume through the flag, the menu text, the check mark and the caption,
// which must change together. The output is captured across the whole test, so the comparison at
// the end also proves that the repeated pause printed nothing.
TEST_F(Win32WindowTest, SystemMenuPauseRenamesTheItemAndMarksTheCaption) {
    testing::internal::CaptureStdout();
    post({{WM_SYSCOMMAND, 0x1320, 0}});
    EXPECT_TRUE(window->paused.load());
    EXPECT_EQ(window->pause_menu_text(), L"Resume application\tEsc");
    EXPECT_TRUE(pause_item_checked());
    EXPECT_EQ(window->caption(), "Tovik window test [PAUSED]");
    window->set_application_paused(true);  // no change: nothing printed
    // The pause mark is kept apart from the title: a new title set while paused still gets the
    // mark, and resuming leaves just the new title.
    window->set_title(L"Renamed");
    EXPECT_EQ(window->caption(), "Renamed [PAUSED]");
    // 0x1323 with its low four bits masked off is 0x1320, the pause item's id. A handler comparing
    // the raw value would miss this command and the window would stay paused.
    post({{WM_SYSCOMMAND, 0x1323, 0}});  // the low four bits are the system's
    EXPECT_EQ(
        testing::internal::GetCapturedStdout(),
        "Host window (port-only): application paused (Esc, Pause/Break or the window system menu)\n"
        "Host window (port-only): application resumed (Esc, Pause/Break or the window system "
        "menu)\n");
    EXPECT_FALSE(window->paused.load());
    EXPECT_EQ(window->pause_menu_text(), L"Pause application\tEsc");
    EXPECT_FALSE(pause_item_checked());
    EXPECT_EQ(window->caption(), "Renamed");
}

// With key capture on, Esc and F7 arrive as plain key events and lose their hotkey action, while
// F11 and Pause/Break still act and are not queued. Both halves are checked, since a key must
// never do both.
TEST_F(Win32WindowTest, KeyCaptureQueuesEscButKeepsFullscreenAndPauseBreak) {
    window->key_capture.store(true);
    key(VK_ESCAPE);
    key(VK_F7);
    EXPECT_EQ(window->take_input_events(),
              (std::vector<WindowInputEvent>{{0, VK_ESCAPE}, {0, VK_F7}}));
    EXPECT_FALSE(window->paused.load());
    EXPECT_FALSE(window->port_menu_requested.load());
    testing::internal::CaptureStdout();
    key(VK_F11);
    EXPECT_TRUE(window->fullscreen.load());
    key(VK_PAUSE);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(window->paused.load());
    EXPECT_TRUE(window->take_input_events().empty());
}

// A disabled hotkey is swallowed, not turned into an ordinary key: of the five presses only 'C'
// reaches the queue.
TEST_F(Win32WindowTest, DisabledHotkeysDoNothingAndOrdinaryKeysStillQueue) {
    window->hotkeys_enabled.store(false);
    key(VK_ESCAPE);
    key(VK_F11);
    key(VK_F7);
    system_key(VK_RETURN, alt_down);
    key('C');
    EXPECT_EQ(window->take_input_events(), (std::vector<WindowInputEvent>{{0, 'C'}}));
    EXPECT_FALSE(window->paused.load());
    EXPECT_FALSE(window->fullscreen.load());
    EXPECT_FALSE(window->port_menu_requested.load());
}

// Closing is a request: Alt+F4 and WM_CLOSE set a flag and leave the window alive and visible, so
// whoever reads the flag decides when to destroy it.
TEST_F(Win32WindowTest, SystemKeysAndTheCloseButton) {
    window->show(false);
    system_key(VK_F4);  // without Alt: nothing
    EXPECT_FALSE(window->close_requested.load());
    system_key(VK_F4, alt_down);
    EXPECT_TRUE(window->close_requested.load());
    EXPECT_TRUE(IsWindow(handle));
    EXPECT_TRUE(window->is_visible());  // the window stays
    // Cleared by hand so that the next check can be met only by WM_CLOSE and not by the Alt+F4
    // before it.
    window->close_requested.store(false);
    post({{WM_CLOSE, 0, 0}});
    EXPECT_TRUE(window->close_requested.load());
    EXPECT_TRUE(IsWindow(handle));
    // F10 reaches a window as a system key even without Alt, so it is queued in both forms. Alt+X
    // and the plain space system key leave no event, hence exactly two entries.
    system_key(VK_F10);
    system_key(VK_F10, alt_down);
    system_key('X', alt_down);
    system_key(VK_SPACE);  // without Alt: nothing
    EXPECT_EQ(window->take_input_events(),
              (std::vector<WindowInputEvent>{{0, VK_F10}, {0, VK_F10}}));
    key(VK_F7);
    // `exchange` reads the request and clears it in one step. Without the clearing, the check made
    // while paused would see this first press.
    EXPECT_TRUE(window->port_menu_requested.exchange(false));
    window->set_application_paused(true);
    key(VK_F7);
    EXPECT_FALSE(window->port_menu_requested.load());  // not while paused
}

// Two different shortcuts drive the same switch, one on and one off. If the held key acted as
// well, the first pair would switch twice and leave fullscreen off; the two output lines confirm
// one switch per press.
TEST_F(Win32WindowTest, AltEnterAndTheFullscreenKeySwitchOncePerPress) {
    testing::internal::CaptureStdout();
    system_key(VK_RETURN, alt_down);
    system_key(VK_RETURN, alt_down | repeated);
    EXPECT_TRUE(window->fullscreen.load());
    key(VK_F11);
    key(VK_F11, repeated);
    EXPECT_FALSE(window->fullscreen.load());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;
}

// Follows one round trip: the window covers its whole monitor with no frame, still reports its
// windowed rectangle meanwhile, and returns to exactly that rectangle.
TEST_F(Win32WindowTest, FullscreenCoversTheMonitorAndRestoresThePlacement) {
    window->show(true);
    std::vector<bool> calls;
    // The callback writes to a local vector without a lock. This relies on `set_fullscreen`
    // returning only after the callback has run, as the checks on `calls` right after it require.
    window->on_fullscreen_change([&](bool on) { calls.push_back(on); });
    const WindowRect before = window->windowed_rect();
    RECT outer{};
    GetWindowRect(handle, &outer);
    // The windowed rectangle is the outer one, frame included, in screen coordinates, so it can be
    // compared with GetWindowRect directly.
    EXPECT_EQ(before, (WindowRect{outer.left, outer.top, outer.right, outer.bottom}));
    const std::uint64_t generation = window->placement_generation.load();
    testing::internal::CaptureStdout();
    window->set_fullscreen(true);
    window->set_fullscreen(true);  // already on: nothing
    const std::string out = testing::internal::GetCapturedStdout();
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(handle, MONITOR_DEFAULTTONEAREST), &monitor));
    const RECT& m = monitor.rcMonitor;
    const LONG_PTR style = GetWindowLongPtrW(handle, GWL_STYLE);
    // These style bits must all be clear in fullscreen and all be set again after leaving it,
    // which is checked with the same mask further down.
    EXPECT_EQ(style & 0xCF0000, 0);
    char expected[300];
    // The expected line is built from the live monitor, style and placement, so the test holds on
    // a monitor of any size and position.
    std::snprintf(expected, sizeof expected,
                  "Host window (port-only): fullscreen on (style 0x%08llx, outer rect "
                  "%ld,%ld,%ld,%ld; windowed placement %d,%d,%d,%d kept)\n",
                  static_cast<unsigned long long>(style), m.left, m.top, m.right, m.bottom,
                  before.left, before.top, before.right, before.bottom);
    EXPECT_EQ(out, expected);
    GetWindowRect(handle, &outer);
    EXPECT_EQ(outer.left, m.left);
    EXPECT_EQ(outer.bottom, m.bottom);
    EXPECT_EQ(calls, std::vector<bool>{true});
    // Only growth is checked, because one switch may change the placement more than once.
    EXPECT_GT(window->placement_generation.load(), generation);
    EXPECT_EQ(window->windowed_rect(), before);

    // Leaving it restores the frame and the placement.
    testing::internal::CaptureStdout();
    window->set_fullscreen(false);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(calls, (std::vector<bool>{true, false}));
    EXPECT_EQ(GetWindowLongPtrW(handle, GWL_STYLE) & 0xCF0000, 0xCF0000);
    GetWindowRect(handle, &outer);
    EXPECT_EQ((WindowRect{outer.left, outer.top, outer.right, outer.bottom}), before);
}

// The window is never shown here. Switching must not make it visible as a side effect, and both
// printed lines end by saying that it is invisible.
TEST_F(Win32WindowTest, AnInvisibleWindowSaysSoAndStaysHidden) {
    testing::internal::CaptureStdout();
    window->set_fullscreen(true);
    window->set_fullscreen(false);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("kept; invisible)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("restored; invisible)\n"), std::string::npos) << out;
    EXPECT_FALSE(window->is_visible());
}

// Restoring the placement alone would leave the window an icon, so leaving fullscreen also has to
// bring it back from the minimised state.
TEST_F(Win32WindowTest, LeavingFullscreenWhileMinimisedRestoresTheWindow) {
    window->show(true);
    window->set_fullscreen(true);
    // Minimising runs on the window's own thread. The test then waits for `minimized`, as
    // `set_fullscreen(false)` should meet a window that already knows it is an icon.
    window->run_on_window_thread([&] { ShowWindow(handle, SW_MINIMIZE); });
    EXPECT_TRUE(wait_until([&] { return window->minimized.load(); }));
    testing::internal::CaptureStdout();
    window->set_fullscreen(false);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(IsIconic(handle));
    EXPECT_TRUE(window->is_visible());
}

// Sends one DPI message in each of three states: hidden, windowed and fullscreen. The new DPI is
// stored in all three, but only the windowed case takes the suggested rectangle. Each printed line
// names the DPI before it, so the steps form a chain: start to 120, 144, then 96.
TEST_F(Win32WindowTest, DpiChangesFollowTheWindowsState) {
    const std::uint64_t generation = window->placement_generation.load();
    const std::uint32_t before = window->dpi.load();
    RECT suggested{40, 50, 40 + 500, 50 + 400};
    // Hidden: the placement stays.
    window->hidden.store(true);
    testing::internal::CaptureStdout();
    // Sent, not posted: lParam points to the local `suggested`, which must stay alive while the
    // message is handled, and SendMessageW returns only after that. It also means the printed line
    // is already in the captured text.
    SendMessageW(handle, WM_DPICHANGED, MAKEWPARAM(120, 120), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(
        testing::internal::GetCapturedStdout(),
        "Host window (port-only): DPI " + std::to_string(before) + " -> 120, kept (hidden)\n");
    EXPECT_EQ(window->dpi.load(), 120u);
    EXPECT_EQ(window->placement_generation.load(), generation + 1);  // nothing moved
    // Windowed: moved to the suggested rectangle.
    window->hidden.store(false);
    testing::internal::CaptureStdout();
    SendMessageW(handle, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Host window (port-only): DPI 120 -> 144, resized to the suggested rectangle\n");
    RECT outer{};
    GetWindowRect(handle, &outer);
    EXPECT_EQ((WindowRect{outer.left, outer.top, outer.right, outer.bottom}),
              (WindowRect{40, 50, 540, 450}));
    // Fullscreen: still the whole monitor.
    window->set_fullscreen(true);
    testing::internal::CaptureStdout();
    SendMessageW(handle, WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Host window (port-only): DPI 144 -> 96, fullscreen kept on its monitor\n");
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(handle, MONITOR_DEFAULTTONEAREST), &monitor));
    GetWindowRect(handle, &outer);
    EXPECT_EQ(outer.right - outer.left, monitor.rcMonitor.right - monitor.rcMonitor.left);
    EXPECT_EQ(window->dpi.load(), 96u);
}

// Needs the real foreground, which a test cannot force, so it skips when the window does not get
// it. While captured, the cursor must be confined to the client area.
TEST_F(Win32WindowTest, MouseLookCapturesTheForegroundWindowAndSumsRawMotion) {
    window->show(true);
    if (!wait_until([&] { return GetForegroundWindow() == handle && window->active.load(); }))
        GTEST_SKIP() << "the window never became the foreground window here";
    testing::internal::CaptureStdout();
    window->set_mouse_look(true);
    const bool captured = wait_until([&] { return window->mouse_captured.load(); });
    RECT clip{};
    // Read before mouse look is switched off, since the release ends the confinement. The value is
    // kept and compared later.
    GetClipCursor(&clip);
    RECT client{};
    GetClientRect(handle, &client);
    // A RECT is two POINTs in a row, so a count of 2 converts both corners from client to screen
    // coordinates, the ones GetClipCursor uses.
    MapWindowPoints(handle, nullptr, reinterpret_cast<POINT*>(&client), 2);
    window->set_mouse_look(false);
    const bool released = wait_until([&] { return !window->mouse_captured.load(); });
    window->run_on_window_thread([] {});  // the flag is cleared before the line is printed
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(captured);
    EXPECT_TRUE(released);
    EXPECT_EQ(clip.left, client.left);
    EXPECT_EQ(clip.bottom, client.bottom);
    // Wine under Xvfb at times takes the foreground away for a moment while
    // the mouse is captured: the window releases it and captures it again
    // when it is back, so the pair may repeat, but always as whole pairs.
    const std::string pair =
        "Host window (port-only): mouse captured (mouse look)\nHost window (port-only): "
        "mouse released\n";
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.size() % pair.size(), 0u) << out;
    for (std::size_t at = 0; at < out.size(); at += pair.size()) {
        EXPECT_EQ(out.substr(at, pair.size()), pair) << out;
    }
    EXPECT_EQ(window->take_mouse_delta(), (std::pair<std::int32_t, std::int32_t>{0, 0}));
}

// `resize_back_buffer` returns whether it changed anything. It is called again after each real
// change to show that a matching size is left alone, and a clear and a present follow to show that
// the new buffer is usable.
TEST_F(Win32WindowTest, FramesPresentAndTheBackBufferFollowsTheClientArea) {
    window->show(false);
    for (int i = 0; i < 3; ++i) {
        clear_back_buffer(0.5f);
        EXPECT_EQ(window->present(6), 0);  // at most 4 blanks
    }
    EXPECT_EQ(window->device_generation, 0u);
    EXPECT_FALSE(window->resize_back_buffer());  // the size is already right
    const WindowRect now = window->windowed_rect();
    // The 500x400 is the outer size, so the client area is smaller by the frame. The test reads
    // the result from `client_size` instead of assuming a frame width.
    window->set_windowed_rect({now.left, now.top, now.left + 500, now.top + 400});
    const auto [width, height] = window->client_size();
    EXPECT_NE(width, 320u);
    EXPECT_TRUE(window->resize_back_buffer());
    EXPECT_EQ(window->back_buffer_width(), width);
    EXPECT_EQ(window->back_buffer_height(), height);
    EXPECT_FALSE(window->resize_back_buffer());
    clear_back_buffer(0.5f);
    EXPECT_EQ(window->back_buffer()->desc().width, width);
    EXPECT_EQ(window->present(1), 0);
    // Minimised, nothing is resized.
    window->set_windowed_rect({now.left, now.top, now.left + 400, now.top + 300});
    // The window was given a new size just before, so a resize is really due. It is held back
    // while minimised and carried out on the first call afterwards.
    window->simulate_minimized(true);
    EXPECT_FALSE(window->resize_back_buffer());
    window->simulate_minimized(false);
    EXPECT_TRUE(window->resize_back_buffer());
}

// A present that meets a lost device returns 2 with the device already re-created, and the
// generation goes from 0 to 1. The next frame has to be drawn anew into the new back buffer and
// then presents normally with 0.
TEST_F(Win32WindowTest, ALossAtPresentEndsTheFrameInARecreatedDevice) {
    // A loss the present itself reports: the device's reason, or the result.
    clear_back_buffer(0.25f);
    arm_device_loss_injection(0, "window test");
    testing::internal::CaptureStdout();
    EXPECT_EQ(window->present(1), 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Host window (port-only): display device lost (reason 887a0005); re-creating the "
              "device (generation 1)\n");
    EXPECT_EQ(window->removed_reason, device_removed_result);
    clear_back_buffer(0.25f);
    EXPECT_EQ(window->present(1), 0);
    EXPECT_EQ(window->device_generation, 1u);
}

// Clears to red with alpha 0 and expects 0xFFFF0000, so the capture must force the alpha to full.
// Two opposite corners and the centre are read to catch a wrong size or row order of the copy.
TEST_F(Win32WindowTest, CaptureWritesTheBackBufferOpaque) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("tovik_window_capture_" + std::to_string(GetCurrentProcessId()));
    // The test does not create either directory of this path, so `capture` has to make them. The
    // process id keeps test runs at the same time apart.
    const auto path = dir / "nested" / "frame.bmp";
    gfx::CommandList list;
    gfx::record_clear_color(list, *window->back_buffer(), 0, {1.0f, 0.0f, 0.0f, 0.0f});
    window->device->execute(list);
    ASSERT_TRUE(window->capture(path));
    const Bitmap bitmap = read_bitmap(path);
    ASSERT_EQ(bitmap.width, 320);
    ASSERT_EQ(bitmap.height, 200);
    for (auto [x, y] : {std::pair{0, 0}, {160, 100}, {319, 199}})
        EXPECT_EQ(bitmap.pixel(x, y), 0xFFFF0000u) << x << "," << y;
    std::filesystem::remove_all(dir);
}

// The whole back buffer is red, so any black comes from the capture. 200 * 4 / 3 is 266.7, rounded
// to 267; of the 53 columns left, 26 go to the left and 27 to the right. The picture thus fills
// columns 26 to 292, and the pixels on both sides of each edge are checked.
TEST_F(Win32WindowTest, CaptureIn43ModeHasBlackBars) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("tovik_window_bars_" + std::to_string(GetCurrentProcessId()) + ".bmp");
    set_display_aspect(aspect_four_three);
    clear_back_buffer(1.0f);
    ASSERT_TRUE(window->capture(path));
    const Bitmap bitmap = read_bitmap(path);
    std::filesystem::remove(path);
    ASSERT_EQ(bitmap.width, 320);
    // 320x200: the 4:3 picture is 267 wide, bars of 26 and 27.
    EXPECT_EQ(bitmap.pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(bitmap.pixel(25, 100), 0xFF000000u);
    EXPECT_EQ(bitmap.pixel(26, 100), 0xFFFF0000u);
    EXPECT_EQ(bitmap.pixel(292, 100), 0xFFFF0000u);
    EXPECT_EQ(bitmap.pixel(293, 100), 0xFF000000u);
}

// Destroys the window itself with the output captured, which the fixture's TearDown could not do.
// `shutdown_report` must be set before that. Memory figures differ from run to run, so only the
// fixed text around them is compared.
TEST(Win32Window, BalancedShutdownAndLogState) {
    auto window = std::make_unique<HostWindow>(test_options());
    window->shutdown_report = true;
    testing::internal::CaptureStdout();
    window->log_state("test");
    const std::string state = testing::internal::GetCapturedStdout();
    EXPECT_EQ(state.rfind("Host window (port-only): test: window ", 0), 0u) << state;
    EXPECT_NE(state.find(" (invisible, windowed), device generation 0, working set "),
              std::string::npos)
        << state;
    testing::internal::CaptureStdout();
    window.reset();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("released with 0 references left (balanced), working set "),
              std::string::npos)
        << out;
}

// Each case makes its own window and compares the swap chain's description. The latency is limited
// to 1 to 16: 0 becomes 1 and 17 becomes 16. In the third case a waitable chain is asked for with
// a blt effect; the description does not mention it and the wait returns 0.0.
TEST(Win32Window, SwapEffectsAndLatencyOptions) {
    struct Case {
        std::uint8_t effect;
        std::int32_t latency;
        bool waitable;
        const char* description;
    };
    for (const Case& c : {Case{1, 0, false, "flip sequential, 2 buffers, frame latency 1"},
                          Case{2, 17, false, "blt discard, 1 buffer, frame latency 16"},
                          Case{2, 3, true, "blt discard, 1 buffer, frame latency 3"}}) {
        HostWindowOptions options = test_options();
        options.swap_effect = c.effect;
        options.frame_latency = c.latency;
        options.waitable_swap = c.waitable;
        HostWindow window(options);
        EXPECT_EQ(window.swap_chain_description, c.description);
        EXPECT_EQ(window.wait_for_frame_latency(10), 0.0);
    }
    // A waitable flip chain: the latency object bounds the wait.
    HostWindowOptions options = test_options();
    options.frame_latency = 2;
    options.waitable_swap = true;
    HostWindow window(options);
    if (window.swap_chain_description.find(", waitable") == std::string::npos)
        GTEST_SKIP() << "no waitable swap chain here: " << window.swap_chain_description;
    EXPECT_EQ(window.swap_chain_description, "flip discard, 2 buffers, frame latency 2, waitable");
    const double waited = window.wait_for_frame_latency(200);
    EXPECT_GE(waited, 0.0);
    EXPECT_LT(waited, 30000.0);  // bounded; the margin is for a descheduled thread
}

// Two sizing options. With native resolution the back buffer is 597x448 although a 640x480 client
// was asked for; with the frame counted in, the asked size is the outer one and the back buffer
// gets what the frame leaves.
TEST(Win32Window, NativeResolutionAndFrameSizes) {
    HostWindowOptions options = test_options();
    options.client_width = 640;
    options.client_height = 480;
    options.native_resolution = true;
    HostWindow window(options);
    EXPECT_EQ(window.back_buffer_width(), 597u);
    EXPECT_EQ(window.back_buffer_height(), 448u);

    // The outer size counts the frame when asked to.
    options = test_options();
    options.size_includes_frame = true;
    options.client_width = 400;
    options.client_height = 300;
    HostWindow framed(options);
    RECT outer{};
    GetWindowRect(reinterpret_cast<HWND>(framed.native_handle()), &outer);
    EXPECT_EQ(outer.right - outer.left, 400);
    EXPECT_EQ(outer.bottom - outer.top, 300);
    const FrameExtent frame = frame_extent(96);
    EXPECT_GT(frame.width, 0);
    EXPECT_GT(frame.height, 0);
    EXPECT_EQ(framed.back_buffer_width(), static_cast<std::uint32_t>(400 - frame.width));
}

// Accepts either outcome, as a Vulkan driver may not be present. A fallback must say why and name
// Direct3D 11; a Vulkan window must print nothing and be able to clear and present a frame.
TEST(Win32Window, VulkanChoiceMakesAVulkanDeviceOrFallsBack) {
    gfx::set_renderer(gfx::Renderer::vulkan);
    testing::internal::CaptureStdout();
    std::unique_ptr<HostWindow> window;
    // The renderer choice outlives this test, so it is put back on a throw as well, and the output
    // capture is ended. Rethrowing lets the test framework report the failure.
    try {
        window = std::make_unique<HostWindow>(test_options());
    } catch (...) {
        gfx::set_renderer(gfx::Renderer::d3d11);
        testing::internal::GetCapturedStdout();
        throw;
    }
    const std::string out = testing::internal::GetCapturedStdout();
    gfx::set_renderer(gfx::Renderer::d3d11);
    if (window->device_description.rfind("Direct3D 11 ", 0) == 0) {
        EXPECT_EQ(out.rfind("Host window (port-only): Vulkan unavailable (", 0), 0u) << out;
        EXPECT_NE(out.find("); using Direct3D 11\n"), std::string::npos) << out;
    } else {
        EXPECT_EQ(out, "");
        gfx::CommandList list;
        gfx::record_clear_color(list, *window->back_buffer(), 0, {0.0f, 1.0f, 0.0f, 1.0f});
        window->device->execute(list);
        EXPECT_EQ(window->present(1), 0);
    }
}

// Runs a short probe, 120 frames at 60 Hz, and checks the fixed parts of its four output lines and
// the two files. Measured values vary and are left out of the comparison.
TEST(Win32PacingProbe, RunsAndWritesBothFiles) {
    if (compositor_refresh_period() <= 0) GTEST_SKIP() << "no compositor timing here";
    const auto dir = std::filesystem::temp_directory_path() /
                     ("tovik_probe_" + std::to_string(GetCurrentProcessId()));
    PacingProbeOptions options;
    options.rate = 60;
    options.frames = 120;
    options.frames_file = dir / "times.txt";
    testing::internal::CaptureStdout();
    EXPECT_EQ(run_pacing_probe(options), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    std::vector<std::string> lines;
    // Splits the output at line breaks. A last piece without a line break is kept too: `find` then
    // gives npos, `substr` takes the rest and `at` moves to the end, which stops the loop.
    for (std::size_t at = 0; at < out.size();) {
        const std::size_t end = out.find('\n', at);
        lines.push_back(out.substr(at, end - at));
        at = end == std::string::npos ? out.size() : end + 1;
    }
    ASSERT_EQ(lines.size(), 4u) << out;
    EXPECT_EQ(lines[0].rfind("Pacing probe (port-only): rate 60.000 Hz (", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(" frames, simulated work 0.000 ms, vsync on, "), std::string::npos);
    EXPECT_NE(lines[0].find("; swap chain flip discard, 2 buffers, frame latency 1, Direct3D 11 "),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find(" blanks; frames shown for"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("per second (rate 60.000); "), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2].rfind("Pacing probe (port-only): sync intervals from frame 20: ", 0), 0u)
        << lines[2];
    EXPECT_EQ(lines[3], "Pacing probe (port-only): present intervals written to " +
                            options.frames_file.string() + ", the frames to " +
                            options.frames_file.string() + ".frames.csv");
    int rows = 0;
    {
        // The inner block closes the file before the directory is removed, since Windows does not
        // delete a file that is open this way.
        std::ifstream csv(options.frames_file.string() + ".frames.csv");
        for (std::string row; std::getline(csv, row);) ++rows;
    }
    // One line more than the 120 frames asked for.
    EXPECT_EQ(rows, 121);
    EXPECT_TRUE(std::filesystem::exists(options.frames_file));
    std::filesystem::remove_all(dir);
}

// Checks the free functions that need no window. Results depend on the machine, so most checks are
// relations: the same awareness from both calls, a peak not below the current working set, a frame
// at 192 DPI no smaller than at 96.
TEST(Win32WindowFunctions, SystemQueries) {
    const std::string awareness = enable_dpi_awareness();
    EXPECT_TRUE(awareness == "per-monitor v2" || awareness == "per-monitor" ||
                awareness == "system" || awareness == "unaware" || awareness == "unknown")
        << awareness;
    EXPECT_EQ(describe_dpi_awareness(), awareness);
    EXPECT_GE(system_dpi(), 96u);
    const std::vector<WindowRect> areas = monitor_work_areas();
    ASSERT_FALSE(areas.empty());
    EXPECT_GT(areas[0].width(), 0);
    // The work areas fit a rectangle that lies on the first one.
    const WindowRect inside{areas[0].left + 10, areas[0].top + 10, areas[0].left + 330,
                            areas[0].top + 250};
    // The rectangle is 320x240, set 10 units in from the first area's corner, so it already fits
    // and must come back unchanged.
    const FittedRect fitted = fit_rect_to_monitors(inside, areas);
    EXPECT_TRUE(fitted.valid);
    EXPECT_EQ(fitted.rect, inside);
    const std::string memory = process_memory_summary();
    unsigned long long working = 0, peak = 0, privately = 0, handles = 0;
    // sscanf returns how many numbers it read. 4 means that the text matched up to the last value.
    EXPECT_EQ(std::sscanf(memory.c_str(),
                          "working set %llu KB, peak %llu KB, private %llu KB, handles %llu",
                          &working, &peak, &privately, &handles),
              4)
        << memory;
    EXPECT_GT(working, 0u);
    EXPECT_GE(peak, working);
    // The frame grows with the DPI.
    EXPECT_GE(frame_extent(192).height, frame_extent(96).height);
}

}  // namespace

// Outside the unnamed namespace, so other sources can link to it. The caller owns the window; a
// failure shows as an exception, never as a null pointer, and the string is left untouched.
std::unique_ptr<HostWindow> open_test_window(std::string&) {
    return std::make_unique<HostWindow>(test_options());
}

// Does for any window what the fixture's helper does for its own, so code without the fixture can
// draw a frame.
void clear_window(HostWindow& window, float red) {
    gfx::CommandList list;
    gfx::record_clear_color(list, *window.back_buffer(), 0, {red, 0.0f, 0.0f, 1.0f});
    window.device->execute(list);
}

// Returns a plain `unsigned long`, so callers can use the id without including the Windows
// headers.
unsigned long test_process_id() {
    return GetCurrentProcessId();
}

}  // namespace tovik
