#include "loading_port_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device_loss_reset.h"
#include "device_lost.h"
#include "error_text.h"
#include "eventually.h"
#include "host_window.h"
#include "loading_disc_fixture.h"
#include "loading_window_display.h"
#include "temp_dir.h"

namespace loading_port_host_test {
using namespace tovik;
using loading_disc_test::kLevel;
using test::eventually;

TEST(LoadingPortServices, PaceOnTheLoopsMadeUpClock) {
    LoadingPortServices services;
    SteadyTime made_up{std::chrono::seconds(5)};
    std::vector<double> slept;
    services.clock = [&] { return made_up; };
    services.sleeper = [&](double seconds) {
        slept.push_back(seconds);
        made_up += std::chrono::duration_cast<SteadyTime::duration>(
            std::chrono::duration<double>(seconds));
    };
    const LoadingScreenPortHost& host = services.host();
    const std::int64_t start = host.now();
    EXPECT_EQ(start, 5'000'000'000);
    host.record_wake(start);
    host.wait_until(start + kLoadingFieldNs);
    host.record_wake(host.now());
    host.wait_until(start);  // already past: no sleep
    host.sleep(0.016);
    ASSERT_EQ(slept.size(), 2u);
    EXPECT_DOUBLE_EQ(slept[0], 0.016683333);
    EXPECT_DOUBLE_EQ(slept[1], 0.016);
    const double target = double(kLoadingFieldNs) / 1e6;
    FrameIntervalLog log;
    log.record(SteadyTime{std::chrono::seconds(5)});
    log.record(SteadyTime{std::chrono::seconds(5)} + std::chrono::nanoseconds(kLoadingFieldNs));
    EXPECT_EQ(host.interval_statistics(target), format_interval_stats(log.summary(target), target));
    // The next loading screen (the next level's, a level's play later) has
    // intervals of its own: the time between the screens is none of them.
    made_up += std::chrono::seconds(25);
    host.record_wake(host.now());
    host.wait_until(host.now() + kLoadingFieldNs);
    host.record_wake(host.now());
    EXPECT_EQ(host.interval_statistics(target), format_interval_stats(log.summary(target), target));
}

// The loading screen in a real game window (an SDL window on an Xvfb of the
// test's own, or the Win32 window), drawn through the window's device.
class LoadingWindowTest : public test::DeviceLossReset {
protected:
    void SetUp() override {
        test::DeviceLossReset::SetUp();
        if (!loading_port_test::window_skip_reason().empty()) {
            GTEST_SKIP() << loading_port_test::window_skip_reason();
        }
        HostWindowOptions options = default_window_settings();
        options.title = L"Tovik loading test";
        options.client_width = 320;
        options.client_height = 224;
        try {
            window = std::make_unique<HostWindow>(options);
        } catch (const std::exception& error) {
            GTEST_SKIP() << "no window with a device here: " << error.what();
        }
        window_host = loading_window_host(*window);
    }
    void TearDown() override {
        window.reset();
        test::DeviceLossReset::TearDown();
    }

    LoadingHostOptions options() {
        LoadingHostOptions o;
        o.window = &window_host;
        o.port = &services.host();
        o.screen_draw = [this](GuiDrawList&, IeDrawState&, IeScreen&) {
            ++screen_draws;
            return true;
        };
        return o;
    }

    // Made in memory: the disc build has its own tests, and under Wine no
    // xorriso makes the image.
    std::unique_ptr<LoadingScreenAssets> assets() {
        return loading_disc_test::loading_assets_in_memory(pool_options);
    }
    const loading_disc_test::LoadingDiscOptions pool_options = loading_disc_test::default_options();

    std::unique_ptr<HostWindow> window;
    LoadingWindowHost window_host;
    LoadingPortServices services;
    std::atomic<int> screen_draws{0};
};

TEST_F(LoadingWindowTest, DrawsIntoTheWindowAndCapturesTheChosenFrame) {
    TOVIK_NEED_LOADING_SCREEN_FILE();
    window->show(false);
    test::TempDir dir;
    LoadingHostOptions o = options();
    o.capture_folder = dir.path();
    o.capture_frame = 2;
    LoadingScreenHost host(assets(), kLevel, o);
    EXPECT_EQ(host.stop(), 2u);
    EXPECT_EQ(screen_draws.load(), 2);
    EXPECT_FALSE(host.window_closed());
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "loading_M01_f00002.bmp"));
    // The final capture goes through an offscreen renderer on the window's device.
    ASSERT_TRUE(host.final_capture_path());
    EXPECT_GT(std::filesystem::file_size(*host.final_capture_path()), 640u * 448u * 3u);
    EXPECT_NE(host.pacing_report().find("s wall (the level load runs alongside)"),
              std::string::npos);
}

TEST_F(LoadingWindowTest, TheSweepLosesEachCallOfTheFrameAndTheWindowRecovers) {
    TOVIK_NEED_LOADING_SCREEN_FILE();
    std::mutex mutex;
    std::vector<std::string> printed;
    LoadingScreenPortHost port = services.host();
    port.print = [&](const std::string& line) {
        const std::lock_guard lock(mutex);
        printed.push_back(line);
    };
    const auto line_starting = [&](const std::string& start) {
        const std::lock_guard lock(mutex);
        for (const std::string& line : printed) {
            if (line.rfind(start, 0) == 0) return line;
        }
        return std::string();
    };
    LoadingHostOptions o = options();
    o.port = &port;
    o.sweep_frame = 1;
    const std::uint64_t generation = window->device_generation;
    LoadingScreenHost host(assets(), kLevel, o);
    // The sweep re-creates the device once for every call of a frame (some
    // forty): under Wine on a loaded machine that takes over a minute, so the
    // wait lasts as long as the device keeps being re-created. (Each loss is
    // the window's own line on standard output, not the port's print.)
    const auto devices_made = [&] { return window->device_generation.load(); };
    ASSERT_TRUE(test::eventually_while_progressing(
        [&] { return !line_starting("Device-lost sweep (port-only diagnostic) complete").empty(); },
        devices_made));
    const std::uint64_t completed_at = host.frames_drawn();
    ASSERT_TRUE(eventually([&] { return host.frames_drawn() >= completed_at + 2; }));
    EXPECT_EQ(test::error_of([&] { host.stop(); }), "");
    EXPECT_EQ(line_starting("Device-lost sweep (port-only diagnostic) from loading frame "),
              "Device-lost sweep (port-only diagnostic) from loading frame 1\n");
    const std::string complete = line_starting("Device-lost sweep (port-only diagnostic) complete");
    const std::string lost_at = "the device was lost at each of the ";
    const std::size_t at = complete.find(lost_at);
    ASSERT_NE(at, std::string::npos) << complete;
    const int calls = std::stoi(complete.substr(at + lost_at.size()));
    EXPECT_GT(calls, 0) << complete;
    // The window made a new device for every lost call.
    EXPECT_EQ(window->device_generation, generation + std::uint64_t(calls)) << complete;
    EXPECT_EQ(device_loss_injection_countdown(), -1);
    EXPECT_FALSE(device_loss_marked());
}

}  // namespace loading_port_host_test
