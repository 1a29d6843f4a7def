// Moving the level's users of the display device onto a re-created device of
// a real game window (SDL2 under the test run's X server, Vulkan on
// lavapipe), with losses forced through the device-loss injection.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "device_loss_reset.h"
#include "device_lost.h"
#include "error_text.h"
#include "frame_overlay.h"
#include "gui_renderer.h"
#include "host_window.h"
#include "play_display_recovery.h"
#include "private_x_server_posix.h"

namespace tovik {
namespace play_display_recovery_test {

using test::XServerEnvironment;

// The search goes on one character after each match, so overlapping matches would be counted too.
int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Gives each test a small real window and a recovery context whose pointers lead to the fixture's
// own members, so a test can see what the recovery changed in them.
class DisplayRecoveryTest : public test::DeviceLossReset {
protected:
    void SetUp() override {
        test::DeviceLossReset::SetUp();
        if (!XServerEnvironment::reason.empty()) GTEST_SKIP() << XServerEnvironment::reason;
        HostWindowOptions options = default_window_settings();
        options.title = L"Tovik recovery test";
        options.client_width = 160;
        options.client_height = 120;
        try {
            window = std::make_unique<HostWindow>(options);
        } catch (const std::exception& error) {
            // A machine without a usable window or Vulkan device skips the test instead of failing
            // it. GoogleTest still calls TearDown after a skip, which works with the empty window
            // pointer.
            GTEST_SKIP() << "no window with a Vulkan device here: " << error.what();
        }
        // The context holds plain pointers and owns none of these objects; the fixture keeps them
        // alive through the test.
        context.window = window.get();
        context.display = &display;
        context.overlay = &overlay;
        context.standalone_gui = &standalone;
        context.resize_count_seen = &resize_seen;
        context.frame = 77;
    }
    void TearDown() override {
        // The standalone renderer is built on the window's device, so it is released before the
        // window.
        standalone.reset();
        window.reset();
        test::DeviceLossReset::TearDown();
    }

    std::string recover(const std::string& reason, std::string& error) {
        ::testing::internal::CaptureStdout();
        // error_of catches what the recovery throws, so the capture of stdout is also ended when
        // the recovery fails.
        error = test::error_of([&] { recreate_display_device(context, reason); });
        return ::testing::internal::GetCapturedStdout();
    }

    std::unique_ptr<HostWindow> window;
    gfx::Display display;
    FrameOverlay overlay;
    std::unique_ptr<GuiRenderer> standalone;
    // An arbitrary start value: the first test expects the recovery to overwrite it with the
    // window's placement generation.
    std::uint64_t resize_seen = 12345;
    DisplayRecoveryContext context;
};

TEST_F(DisplayRecoveryTest, LossDuringTheRenderersResetRetriesWithItsSuffixAndCountsRecoveries) {
    // The in-game GUI's renderer on the window's device: its reset on the
    // first new device meets an injected loss.
    auto gui = std::make_unique<GuiRenderer>(window->device);
    int resets = 0;
    // Only the first call arms a loss, just before the renderer's reset runs into it. The second
    // call resets normally, so one recovery takes two devices: resets is 2 and the generation
    // rises by 2.
    context.ingame_gui_reset = [&](const std::shared_ptr<gfx::Device>& device) {
        if (++resets == 1) arm_device_loss_injection(0, "recovery test");
        gui->reset_device(device);
    };
    // Made only so that the test can see the recovery drop it.
    standalone = std::make_unique<GuiRenderer>(window->device);
    const std::uint64_t generation = window->device_generation;
    std::string error;
    std::string out = recover("display device removed", error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(resets, 2);
    EXPECT_EQ(window->device_generation, generation + 2);
    // The retry suffix stands between the reason and the semicolon, so this text matches the first
    // attempt alone.
    EXPECT_EQ(count_of(out, "display device removed; re-creating the device"), 1) << out;
    EXPECT_EQ(count_of(out, "display device removed (retry 2); re-creating the device"), 1) << out;
    EXPECT_NE(out.find("Play (port-only): display device re-created at frame 77 (display device removed); "
                       "renderers reset (recovery 1)\n"),
              std::string::npos)
        << out;
    // The injected loss must not stay marked once the second device works, or the good device
    // would still count as lost.
    EXPECT_FALSE(device_loss_marked());
    EXPECT_EQ(display.device, window->device);
    EXPECT_EQ(standalone, nullptr);  // made again when next needed
    EXPECT_EQ(resize_seen, window->placement_generation.load());

    // A second recovery on the same context. The callback's count is past 1, so no loss is armed
    // and no retry is printed, while the recovery number goes on to 2.
    context.frame = 90;
    out = recover("display device lost at present", error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(count_of(out, "retry"), 0) << out;
    EXPECT_NE(out.find("re-created at frame 90 (display device lost at present); renderers reset (recovery 2)"),
              std::string::npos)
        << out;
}

TEST_F(DisplayRecoveryTest, ADeviceThatNeverComesBackEndsAfterFourAttempts) {
    struct Case {
        const char* name;
        // How the callback loses the device: one case only sets the mark and returns normally, the
        // other throws DeviceLost. Both have to lead to another attempt.
        std::function<void()> lose;
    };
    const Case cases[] = {
        {"marked", [] { mark_device_lost("recovery test"); }},
        {"raised", [] { throw DeviceLost(device_removed_result, "recovery test lost"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int resets = 0;
        context.ingame_gui_reset = [&](const std::shared_ptr<gfx::Device>&) {
            ++resets;
            c.lose();
        };
        // Read again for each case, since the case before has already moved the generation on by
        // 4.
        const std::uint64_t generation = window->device_generation;
        std::string error;
        const std::string out = recover("display device removed", error);
        EXPECT_EQ(error, "Display device lost on every re-creation");
        // The first attempt has no suffix and the others are retry 2, 3 and 4, so four resets go
        // with a last suffix of 4.
        EXPECT_EQ(resets, 4);
        EXPECT_EQ(window->device_generation, generation + 4);
        EXPECT_EQ(count_of(out, "(retry 4); re-creating"), 1) << out;
        EXPECT_EQ(count_of(out, "(retry 5)"), 0) << out;
        EXPECT_EQ(count_of(out, "re-created at frame"), 0) << out;
        // The count belongs to completed recoveries, so four failed attempts leave it at 0 in both
        // cases.
        EXPECT_EQ(context.recovery_count, 0u);
    }
}

TEST_F(DisplayRecoveryTest, OtherErrorsPropagateAtOnce) {
    int resets = 0;
    context.ingame_gui_reset = [&](const std::shared_ptr<gfx::Device>&) {
        ++resets;
        // A plain runtime_error is not a device loss, so another device would not help. It must
        // reach the caller unchanged after a single reset.
        throw std::runtime_error("the GUI textures are gone");
    };
    std::string error;
    recover("display device removed", error);
    EXPECT_EQ(error, "the GUI textures are gone");
    EXPECT_EQ(resets, 1);
}

}  // namespace play_display_recovery_test
}  // namespace tovik
