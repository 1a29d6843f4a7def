/*
 * Drives a LoadingScreenHost through its life: pacing, errors handed to the caller of stop,
 * captures, pause and close, and recovery from lost devices. A started host runs its loop on a
 * thread of its own, while the test polls its counters with eventually or meets it at a gate in
 * FakeWindow. FakePort supplies time, offscreen devices and the printed lines; FakeWindow supplies
 * the display for the cases that are not hidden. What a host points to is declared before it, so
 * that it is destroyed after it.
 */
#include "loading_screen_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "device_loss_reset.h"
#include "device_lost.h"
#include "error_text.h"
#include "eventually.h"
#include "loading_disc_fixture.h"
#include "loading_host_fakes.h"
#include "recording_device.h"
#include "temp_dir.h"

namespace loading_screen_host_test {
using namespace tovik;
using loading_disc_test::kLevel;
using loading_host_test::FakePort;
using test::error_of;
using test::eventually;

std::shared_ptr<gfx::Device> recording_device() {
    // Only the device is kept; the rest of the recording display, its swap chain included, is
    // dropped here.
    return gfx::make_recording_display(64, 48).device;
}

// Made from the level's files in hand: the disc build has tests of its own.
std::unique_ptr<LoadingScreenAssets> assets() {
    return loading_disc_test::loading_assets_in_memory(loading_disc_test::default_options());
}

// The screen draw of the tests: the node tree is not drawn here, only counted.
std::function<bool(GuiDrawList&, IeDrawState&, IeScreen&)> counting_draw(std::atomic<int>& n) {
    // The counter is captured by reference, so it must outlive the host. It is atomic because the
    // loading thread adds to it while the test may read it.
    return [&n](GuiDrawList&, IeDrawState&, IeScreen&) {
        ++n;
        return true;
    };
}

// The game window over a recording display: its present makes a new display
// after a loss, as the real window re-creates its device.
class FakeWindow {
public:
    FakeWindow() : display_(gfx::make_recording_display(64, 48)) {
        host.paused = [this] { return paused.load(); };
        host.closed = [this] { return closed.load(); };
        host.minimised = [] { return false; };
        host.device_generation = [this] { return generation.load(); };
        host.client_size = [] { return std::pair<std::uint32_t, std::uint32_t>{64, 48}; };
        host.device = [this] { return display_.device; };
        host.clear_input_events = [this] { ++event_clears; };
        host.resize_back_buffer = [] { return true; };
        host.back_buffer = [this] {
            // Asks the current display_ each time, so after a re-creation the caller gets the new
            // swap chain's buffer and not the lost one's.
            return display_.swap_chain->back_buffer(true, "Window back buffer", "Window target");
        };
        host.present = [this](std::uint32_t) {
            ++presents;
            {
                // A test may hold the loading thread here from a chosen
                // re-creation on.
                std::unique_lock lock(gate_mutex_);
                // A hold_from of 0 turns the gate off. With 2, the present that follows the second
                // re-creation stops here, before the loss check below, so a loss marked in that
                // frame is still pending while the thread is held.
                if (hold_from > 0 && recreated.load() >= hold_from) {
                    held = true;
                    gate_.notify_all();
                    // The wait gives up the mutex, which lets wait_until_held and release take it.
                    // The predicate also covers a release that came first, and since released
                    // stays true, later presents pass straight through.
                    gate_.wait(lock, [this] { return released; });
                }
            }
            if (!device_loss_marked()) return 0;
            // Without clearing the mark, the next present would take the same loss for a new one
            // and replace the display again.
            clear_device_loss();
            display_ = gfx::make_recording_display(64, 48);
            // Raised after the display is replaced, so a changed generation means that host.device
            // already returns the new device.
            generation.fetch_add(1);
            recreated.fetch_add(1);
            return 2;
        };
        host.capture = [](const std::filesystem::path&) { return false; };
        host.release_back_buffer = [this] { ++releases; };
    }

    LoadingWindowHost host;
    std::atomic<bool> paused{false};
    std::atomic<bool> closed{false};
    std::atomic<std::uint64_t> generation{1};
    std::atomic<int> recreated{0};
    std::atomic<int> presents{0};
    std::atomic<int> event_clears{0};
    std::atomic<int> releases{0};
    int hold_from = 0;  // set before the host starts

    // Waits without a time limit, so hold_from must be a number of re-creations that the run
    // really reaches.
    void wait_until_held() {
        std::unique_lock lock(gate_mutex_);
        gate_.wait(lock, [this] { return held; });
    }
    void release() {
        const std::lock_guard lock(gate_mutex_);
        released = true;
        gate_.notify_all();
    }

private:
    gfx::Display display_;  // the loading thread's alone
    std::mutex gate_mutex_;
    std::condition_variable gate_;
    bool held = false;
    bool released = false;
};

// The port and the draw counter are members of the fixture, so they outlive a host declared in a
// test body. The host gets the address of port.host, not a copy.
class LoadingScreenHostTest : public test::DeviceLossReset {
protected:
    FakePort port{recording_device};
    std::atomic<int> screen_draws{0};

    // Gives options with neither a window nor the hidden flag set; each test adds the one it needs
    // before it makes the host.
    LoadingHostOptions options() {
        LoadingHostOptions o;
        o.port = &port.host;
        o.screen_draw = counting_draw(screen_draws);
        return o;
    }
};

TEST_F(LoadingScreenHostTest, AHiddenScreenWithoutCapturesPacesAndAnswersTheStallWatch) {
    TOVIK_NEED_LOADING_SCREEN_FILE();
    LoadingHostOptions o = options();
    o.hidden = true;
    LoadingScreenHost host(assets(), kLevel, o);
    ASSERT_TRUE(eventually([&] { return host.frames_drawn() >= 4; }));
    EXPECT_EQ(port.own_devices.load(), 0);  // no renderer
    // Read while the thread is still running, so the pattern leaves the frame count, the vblank
    // count and the step open and fixes the rest.
    const std::string status = host.stall_status();
    EXPECT_TRUE(std::regex_match(
        status, std::regex("the loading-screen thread \\(M01\\): frames [0-9]+, vblanks [0-9]+, "
                           "its step \"[a-z0-9 ]+\", stop requested 0, capture frame -1")))
        << status;
    const std::uint64_t frames = host.stop();
    // One frame every third vblank, the first on the first.
    EXPECT_EQ(frames, (std::uint64_t(host.vblanks()) + 2) / 3);
    EXPECT_EQ(screen_draws.load(), int(frames));
    EXPECT_TRUE(host.ended());
    EXPECT_STREQ(host.step(), "ended");
    EXPECT_FALSE(host.final_capture_path());
    // The start of the report is the text of FakePort's interval_statistics, so it also shows that
    // record_wake was called once per vblank. Only the prefix is compared, because the elapsed
    // time after it differs from run to run.
    EXPECT_EQ(
        host.pacing_report().rfind(std::to_string(host.vblanks()) + " wakes, target 16.683333; "
                                                                    "process CPU 0.000000 s in ",
                                   0),
        0u)
        << host.pacing_report();
    // An ended thread never looks stalled: its progress changes at every query.
    EXPECT_NE(host.stall_progress(), host.stall_progress());
    // Stopping again returns the same count instead of failing.
    EXPECT_EQ(host.stop(), frames);
}

TEST_F(LoadingScreenHostTest, TheThreadsErrorIsRaisedOnTheCallerOfStop) {
    TOVIK_NEED_LOADING_SCREEN_FILE();
    LoadingHostOptions o = options();
    o.hidden = true;
    // Thrown on the loading thread, where no test could catch it; the host has to keep it until
    // stop is called.
    o.screen_draw = [](GuiDrawList&, IeDrawState&, IeScreen&) -> bool {
        throw std::runtime_error("the screen draw failed");
    };
    LoadingScreenHost host(assets(), kLevel, o);
    ASSERT_TRUE(eventually([&] { return host.ended(); }));
    // The host puts the level, the frame and the step it was in before the original message. The
    // frame is 0 because the first draw fails before a frame has been counted.
    EXPECT_EQ(error_of([&] { host.stop(); }),
              "Loading screen M01 failed at frame 0 while the frame 00166850: the screen draw "
              "failed");
    EXPECT_EQ(error_of([&] { host.stop(); }), "");  // only the first stop reports it
    // A null screen is refused by the constructor itself, on the calling thread, so no stop is
    // needed to see the error.
    EXPECT_EQ(error_of([&] { LoadingScreenHost(nullptr, kLevel, o); }),
              "loading screen host: no screen");
}

TEST_F(LoadingScreenHostTest, MissingServicesAreNamed) {
    TOVIK_NEED_LOADING_SCREEN_FILE();
    // Until the HUD's IE screen draw is handed over, a frame cannot draw its
    // screen; the error reaches the caller of stop.
    LoadingHostOptions o = options();
    o.hidden = true;
    o.screen_draw = nullptr;
    LoadingScreenHost host(assets(), kLevel, o);
    ASSERT_TRUE(eventually([&] { return host.ended(); }));
    EXPECT_EQ(error_of([&] { host.stop(); }),
              "Loading screen M01 failed at frame 0 while the frame 00166850: "
              "LoadingFrameServices: the host has no screen_draw service (console routine "
              "003e7670).");

    o.port = nullptr;
    // screen_draw is still null in these options, yet the port is what gets named: the constructor
    // checks the port, while a missing screen draw shows up when the first frame needs it.
    EXPECT_EQ(error_of([&] { LoadingScreenHost(assets(), kLevel, o); }),
              "loading screen host: no port services");
    // A copy, so that taking the service away does not change the fixture's port.
    LoadingScreenPortHost no_device = port.host;
    no_device.shared_offscreen_device = nullptr;
    EXPECT_EQ(error_of([&] { start_loading_screen_thread(true, no_device); }),
              "LoadingScreenPortHost: the host has no shared_offscreen_device service.");
    // With false as the first argument the shared device is not asked for, so the same incomplete
    // port is accepted.
    EXPECT_EQ(error_of([&] { start_loading_screen_thread(false, no_device); }), "");
}

TEST_F(LoadingScreenHostTest, AStopBeforeTheCaptureFrameWaitsForItsCapture) {
    TOVIK_NEED_LOADING_SCREEN_FILE();
    // The shared loading-screen device, or the screen's own when that one
    // could not be made.
    for (const bool shared_works : {true, false}) {
        // The working case has to come first. The port keeps its printed lines across both rounds,
        // so the failure line of the other case would still be found in this one, where it must be
        // absent.
        SCOPED_TRACE(shared_works);
        port.shared_device_works = shared_works;
        port.own_devices = 0;
        port.shared_devices = 0;
        // Called before the host is made, so that the shared device is there for it to take. When
        // the device cannot be made this prints a line and does not throw.
        start_loading_screen_thread(true, port.host);
        test::TempDir dir;
        LoadingHostOptions o = options();
        o.hidden = true;
        o.capture_folder = dir.path() / "captures";
        o.capture_frame = 4;
        LoadingScreenHost host(assets(), kLevel, o);
        // Stop is called at once, most likely before frame 4, and must still let the loop run up
        // to the capture frame. The result is exactly 4, so the loop does not run past it either.
        EXPECT_EQ(host.stop(), 4u);
        EXPECT_TRUE(std::filesystem::exists(dir.path() / "captures" / "loading_M01_f00004.bmp"));
        // The capture is written twice: under a name with the frame number and under a final name
        // without one.
        EXPECT_EQ(host.final_capture_path(), dir.path() / "captures" / "loading_M01.bmp");
        EXPECT_TRUE(std::filesystem::exists(*host.final_capture_path()));
        EXPECT_TRUE(
            port.printed_starting("Loading screen capture (port-only) at loading frame 4\n"));
        EXPECT_EQ(port.shared_devices.load(), shared_works ? 1 : 0);
        // The screen makes a device of its own only when there is no shared one to use.
        EXPECT_EQ(port.own_devices.load(), shared_works ? 0 : 1);
        EXPECT_EQ(port.printed_starting("Loading screen (port-only): no session offscreen device "
                                        "(Create loading-screen GUI device failed); each hidden "
                                        "screen makes its own\n"),
                  !shared_works);
        // Given back by hand so that the second round starts without a shared device.
        release_loading_screen_device();
    }
    // The frame number is padded to five digits: 7 becomes 00007.
    EXPECT_EQ(loading_capture_path("out", "M01", 7),
              std::filesystem::path("out") / "loading_M01_f00007.bmp");
}

TEST_F(LoadingScreenHostTest, PauseWaitsAndACloseWhilePausedEndsTheLoop) {
    TOVIK_NEED_LOADING_SCREEN_FILE();
    FakeWindow window;
    LoadingHostOptions o = options();
    o.window = &window.host;
    LoadingScreenHost host(assets(), kLevel, o);
    ASSERT_TRUE(eventually([&] { return host.frames_drawn() >= 2; }));
    window.paused = true;
    // Waiting for the step to change makes sure that the loop has really stopped drawing; read any
    // earlier, the count below could still move.
    ASSERT_TRUE(eventually([&] { return std::string(host.step()) == "application paused"; }));
    const std::uint64_t paused_at = host.frames_drawn();
    window.paused = false;
    ASSERT_TRUE(eventually([&] { return host.frames_drawn() >= paused_at + 2; }));
    window.paused = true;
    window.closed = true;
    ASSERT_TRUE(eventually([&] { return host.ended(); }));
    EXPECT_TRUE(host.window_closed());
    host.stop();
    // Both lines carry the same frame number, because no frame is drawn between the pause and the
    // resume.
    EXPECT_TRUE(port.printed_starting("Loading screen: application paused at loading frame " +
                                      std::to_string(paused_at) +
                                      " (Esc, Pause/Break or the window system menu)\n"));
    EXPECT_TRUE(port.printed_starting("Loading screen: application resumed at loading frame " +
                                      std::to_string(paused_at) + "\n"));
    EXPECT_GT(window.event_clears.load(), 0);
    EXPECT_EQ(window.releases.load(), 1);
}

TEST_F(LoadingScreenHostTest, TheDeviceLostSweepLosesEachCountedCallOfAFrameAndRecovers) {
    TOVIK_NEED_LOADING_SCREEN_FILE();
    FakeWindow window;
    LoadingHostOptions o = options();
    o.window = &window.host;
    o.sweep_frame = 2;
    LoadingScreenHost host(assets(), kLevel, o);
    ASSERT_TRUE(eventually([&] {
        return port.printed_starting("Device-lost sweep (port-only diagnostic) complete");
    }));
    const std::uint64_t completed_at = host.frames_drawn();
    // Three more frames after the sweep show that drawing goes on with the last new device.
    ASSERT_TRUE(eventually([&] { return host.frames_drawn() >= completed_at + 3; }));
    EXPECT_EQ(error_of([&] { host.stop(); }), "");
    // No injected loss may be left waiting, or it would hit a later frame or another test.
    EXPECT_EQ(device_loss_injection_countdown(), -1);

    std::string complete;
    for (const std::string& line : port.printed()) {
        if (line.rfind("Device-lost sweep (port-only diagnostic) complete", 0) == 0)
            complete = line;
    }
    // The match holds iterators into complete, so that string must not change while m is in use.
    std::smatch m;
    ASSERT_TRUE(std::regex_match(
        complete, m,
        std::regex("Device-lost sweep \\(port-only diagnostic\\) complete at loading frame "
                   "([0-9]+): the device was lost at each of the ([0-9]+) checked D3D calls of a "
                   "loading frame in turn and recovered every time; calls:(( \\[[^\\]]+\\] "
                   "x[0-9]+)+)\n")))
        << complete;
    const int calls = std::stoi(m[2]);
    EXPECT_GT(calls, 3);
    // The sweep begins at frame 2 and spends one frame on each call, so with 20 calls it would be
    // complete at frame 22.
    EXPECT_EQ(std::stoull(m[1]), 2u + std::uint64_t(calls));  // one loading frame per call
    // Every lost call was counted under its name, and the window made a new
    // device for each.
    int listed = 0;
    // Kept in a variable because the regex iterator points into the string; a temporary would be
    // gone before the loop runs.
    const std::string names = m[3];
    const std::regex entry("\\[([^\\]]+)\\] x([0-9]+)");
    for (auto it = std::sregex_iterator(names.begin(), names.end(), entry);
         it != std::sregex_iterator(); ++it) {
        listed += std::stoi((*it)[2]);
    }
    EXPECT_EQ(listed, calls);
    EXPECT_EQ(window.recreated.load(), calls);
    EXPECT_TRUE(
        port.printed_starting("Device-lost sweep (port-only diagnostic) from loading frame 2\n"));
}

TEST_F(LoadingScreenHostTest, AStopDuringTheSweepCutsItShort) {
    TOVIK_NEED_LOADING_SCREEN_FILE();
    FakeWindow window;
    window.hold_from = 2;  // held in the present after two lost calls
    LoadingHostOptions o = options();
    o.window = &window.host;
    o.sweep_frame = 1;
    LoadingScreenHost host(assets(), kLevel, o);
    window.wait_until_held();
    // Stop does not return while the loading thread is held in its present, so it is called from a
    // second thread and the test stays free to open the gate.
    std::thread stopper([&] { host.stop(); });
    // The request must be visible before the gate opens. Otherwise the loop could go on to a
    // fourth call, and the line checked below would have other numbers.
    ASSERT_TRUE(eventually(
        [&] { return host.stall_status().find("stop requested 1") != std::string::npos; }));
    window.release();
    stopper.join();
    // The third call was lost in the held frame; then the stop ended the loop.
    EXPECT_TRUE(
        port.printed_starting("Device-lost sweep (port-only diagnostic) cut short at "
                              "loading frame 3 after 3 calls\n"))
        << ::testing::PrintToString(port.printed());
    EXPECT_EQ(device_loss_injection_countdown(), -1);
}

}  // namespace loading_screen_host_test
