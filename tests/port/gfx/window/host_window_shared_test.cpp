// The game window's behaviour that both platforms share, on whichever window
// the platform's test file opens.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bitmap_reader.h"
#include "command_recording.h"
#include "device_lost.h"
#include "error_text.h"
#include "frame_overlay.h"
#include "host_window.h"
#include "overlay_reference.h"
#include "window_test_support.h"

namespace tovik {
namespace {

class SharedWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string reason;
        window = open_test_window(reason);
        if (!window) GTEST_SKIP() << reason;
    }
    void TearDown() override {
        window.reset();
        disarm_device_loss_injection();
        clear_device_loss();
    }

    std::unique_ptr<HostWindow> window;
};

TEST_F(SharedWindowTest, JobsRunOnTheWindowThread) {
    std::thread::id ran_on;
    window->run_on_window_thread([&] { ran_on = std::this_thread::get_id(); });
    EXPECT_NE(ran_on, std::this_thread::get_id());
    // A job from the window thread runs in place.
    bool nested = false;
    window->run_on_window_thread([&] { window->run_on_window_thread([&] { nested = true; }); });
    EXPECT_TRUE(nested);
    EXPECT_EQ(tovik::test::error_of([&] { window->run_on_window_thread(std::function<void()>{}); }),
              "The game window was handed an empty job.");
    // An error of the job reaches the caller.
    EXPECT_THROW(window->run_on_window_thread([] { throw std::runtime_error("job failed"); }),
                 std::runtime_error);
}

TEST_F(SharedWindowTest, PauseRenamesTheMenuItemAndMarksTheCaption) {
    EXPECT_EQ(window->pause_menu_text(), L"Pause application\tEsc");
    testing::internal::CaptureStdout();
    window->set_application_paused(true);
    window->set_application_paused(true);  // no change: nothing printed
    EXPECT_EQ(window->pause_menu_text(), L"Resume application\tEsc");
    EXPECT_EQ(window->caption(), "Tovik window test [PAUSED]");
    window->set_title(L"Renamed");
    EXPECT_EQ(window->caption(), "Renamed [PAUSED]");
    window->set_application_paused(false);
    EXPECT_EQ(
        testing::internal::GetCapturedStdout(),
        "Host window (port-only): application paused (Esc, Pause/Break or the window system menu)\n"
        "Host window (port-only): application resumed (Esc, Pause/Break or the window system "
        "menu)\n");
    EXPECT_EQ(window->pause_menu_text(), L"Pause application\tEsc");
    EXPECT_EQ(window->caption(), "Renamed");
}

// Under a display with no window manager (the tests' Xvfb) the window also says
// it moved itself over the display: a line of its own, not part of the switch.
std::string without_manager_note(std::string out) {
    const std::string note = "Host window (port-only): fullscreen without a window manager:";
    for (std::size_t at = out.find(note); at != std::string::npos; at = out.find(note, at)) {
        const std::size_t end = out.find('\n', at);
        out.erase(at, end == std::string::npos ? std::string::npos : end - at + 1);
    }
    return out;
}

TEST_F(SharedWindowTest, FullscreenSwitchesOncePerChange) {
    window->show(true);
    std::vector<bool> calls;
    window->on_fullscreen_change([&](bool on) { calls.push_back(on); });
    const WindowRect before = window->windowed_rect();
    const std::uint64_t generation = window->placement_generation.load();
    testing::internal::CaptureStdout();
    window->set_fullscreen(true);
    window->set_fullscreen(true);
    const std::string out = without_manager_note(testing::internal::GetCapturedStdout());
    EXPECT_EQ(out.rfind("Host window (port-only): fullscreen on (style 0x", 0), 0u) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_NE(out.find("kept)\n"), std::string::npos) << out;
    EXPECT_EQ(calls, std::vector<bool>{true});
    EXPECT_GT(window->placement_generation.load(), generation);
    EXPECT_EQ(window->windowed_rect(), before);  // the saved placement

    // A rectangle set during fullscreen is where leaving it puts the window.
    const WindowRect wanted{before.left + 10, before.top + 20, before.left + 10 + 300,
                            before.top + 20 + 180};
    window->set_windowed_rect(wanted);
    EXPECT_EQ(window->windowed_rect(), wanted);
    testing::internal::CaptureStdout();
    window->set_fullscreen(false);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("restored)\n"), std::string::npos);
    EXPECT_EQ(calls, (std::vector<bool>{true, false}));
    EXPECT_TRUE(wait_until([&] { return window->windowed_rect() == wanted; }));

    testing::internal::CaptureStdout();
    window->simulate_alt_enter();
    const std::string alt = without_manager_note(testing::internal::GetCapturedStdout());
    EXPECT_EQ(
        alt.rfind("Host window (port-only test): Alt+Enter (WM_SYSKEYDOWN VK_RETURN, Alt down)\n"
                  "Host window (port-only): fullscreen on (",
                  0),
        0u)
        << alt;
    EXPECT_TRUE(window->fullscreen.load());
}

TEST_F(SharedWindowTest, SimulatedMinimiseAndMouseLookOfAHiddenWindow) {
    const std::uint64_t generation = window->placement_generation.load();
    EXPECT_FALSE(window->simulate_minimized(true));
    EXPECT_EQ(window->placement_generation.load(), generation);
    EXPECT_TRUE(window->simulate_minimized(false));
    EXPECT_EQ(window->placement_generation.load(), generation + 1);

    window->hidden.store(true);
    window->show(true);  // does nothing for a hidden window
    EXPECT_FALSE(window->is_visible());
    window->set_mouse_look(true);
    window->run_on_window_thread([] {});  // the posted check has run by now
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(window->mouse_captured.load());
}

TEST_F(SharedWindowTest, OverlayGlyphsInACaptureMatchTheFontTable) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("tovik_overlay_capture_" + std::to_string(test_process_id()) + ".bmp");
    clear_window(*window, 0.0f);
    const std::vector<std::string> lines = all_glyph_lines();  // 100 x 31 at scale 1
    FrameOverlay overlay;
    overlay.draw(*window->device, window->back_buffer(), window->back_buffer_width(),
                 window->back_buffer_height(), lines, 7, 5, 1);
    ASSERT_TRUE(window->capture(path));
    const Bitmap captured = read_bitmap(path);
    std::filesystem::remove(path);
    const OverlayImage expected = reference_overlay(lines, 1);
    ASSERT_EQ(captured.width, 320);
    for (std::uint32_t y = 0; y < expected.height; ++y)
        for (std::uint32_t x = 0; x < expected.width; ++x)
            ASSERT_EQ(captured.pixel(x + 7, y + 5), expected.pixels[y * expected.width + x])
                << x << "," << y;
}

TEST_F(SharedWindowTest, ShutdownReportCountsReferencesLeft) {
    window->shutdown_report = true;
    auto kept = window->device;
    testing::internal::CaptureStdout();
    window.reset();
    const std::string out = testing::internal::GetCapturedStdout();
    // Vulkan counts the owners of the device, Direct3D 11 its references.
    unsigned long left = 0;
    const std::size_t at = out.find("released with ");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_EQ(std::sscanf(out.c_str() + at, "released with %lu references left", &left), 1);
    EXPECT_GE(left, 1u);
    EXPECT_NE(out.find(" references left (a renderer outlived it), working set "),
              std::string::npos)
        << out;
    EXPECT_EQ(out.rfind("Host window (port-only): shut down: window ", 0), 0u) << out;
}

// The working set, the largest it has been, the private bytes and the heap
// in use, in KB.
struct MemoryFigures {
    unsigned long long working = 0, peak = 0, privately = 0, handles = 0, heap = 0;
};
MemoryFigures memory_figures() {
    const std::string summary = process_memory_summary();
    MemoryFigures f;
    EXPECT_EQ(std::sscanf(summary.c_str(),
                          "working set %llu KB, peak %llu KB, private %llu KB, handles %llu, "
                          "heap in use %llu KB",
                          &f.working, &f.peak, &f.privately, &f.handles, &f.heap),
              5)
        << summary;
    return f;
}

TEST(ProcessMemorySummary, ThePeakKeepsWhatABlockTouchedOnceHeldAfterItIsGone) {
    // A level's long-run check compares peaks: a list that grows every
    // frame and is let go at the level's end is gone from the shutdown
    // line's working set, but not from its peak.
    const MemoryFigures before = memory_figures();
    EXPECT_GE(before.peak, before.working);
    constexpr std::size_t block = 48u << 20;
    {
        std::vector<unsigned char> touched(block, 1);
        const MemoryFigures holding = memory_figures();
        EXPECT_GE(holding.working, before.working + (block >> 10) / 2);
        EXPECT_GE(holding.peak, holding.working);
    }
    const MemoryFigures after = memory_figures();
    EXPECT_GE(after.peak, before.working + (block >> 10) / 2);
    EXPECT_GE(after.peak, after.working);
}

TEST(ProcessMemorySummary, TheHeapInUseFallsWhenSmallBlocksAreFreed) {
    // A level's many small allocations, freed at its teardown, may stay in
    // the allocator's pages (the working set keeps them); the heap in use,
    // which the hand-offs between levels compare, gives them back.
    const MemoryFigures before = memory_figures();
    constexpr std::size_t count = 8192, size = 4096;  // 32 MB below any mapping threshold
    {
        std::vector<std::unique_ptr<unsigned char[]>> blocks;
        blocks.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            blocks.push_back(std::make_unique<unsigned char[]>(size));
            blocks.back()[0] = 1;
        }
        const MemoryFigures holding = memory_figures();
        EXPECT_GE(holding.heap, before.heap + count * size / 1024);
    }
    const MemoryFigures after = memory_figures();
    EXPECT_LT(after.heap, before.heap + 4 * 1024);
}

TEST_F(SharedWindowTest, ALossMarkedMidFrameEndsInARecreatedDevice) {
    window->show(false);
    clear_window(*window, 0.25f);
    ASSERT_EQ(window->present(1), 0);
    arm_device_loss_injection(0, "window test");
    gfx::TextureDesc desc;
    desc.width = 4;
    desc.height = 4;
    desc.bind = gfx::bind_sampled;
    EXPECT_THROW(window->device->create_texture(desc, nullptr, {"window test texture"}),
                 DeviceLost);
    const char* at = device_lost_at();
    // While the loss is marked a capture answers false and writes nothing.
    const auto lost_file = std::filesystem::temp_directory_path() /
                           ("tovik_lost_" + std::to_string(test_process_id()) + ".bmp");
    EXPECT_FALSE(window->capture(lost_file));
    EXPECT_FALSE(std::filesystem::exists(lost_file));
    testing::internal::CaptureStdout();
    EXPECT_EQ(window->present(1), 2);
    EXPECT_EQ(
        testing::internal::GetCapturedStdout(),
        std::string("Host window (port-only): forced mid-frame device loss, window test, at ") +
            at + "; re-creating the device (generation 1)\n");
    EXPECT_EQ(window->device_generation, 1u);
    EXPECT_FALSE(device_loss_marked());
}

}  // namespace
}  // namespace tovik
