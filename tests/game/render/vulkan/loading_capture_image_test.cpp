// The loading screen of a level folder on an xorriso image, drawn hidden on
// lavapipe and captured at a chosen loading frame: with a capture frame the
// GUI clock follows the vblank count alone, so two runs write the same BMP
// byte for byte.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <vector>

#include "disc_test_support.h"
#include "loading_disc_fixture.h"
#include "loading_host_fakes.h"
#include "loading_screen_host.h"
#include "temp_dir.h"
#include "vulkan_test_support.h"

namespace loading_capture_image_test {
using namespace tovik;
using loading_disc_test::kLevel;

class LoadingCaptureImageTest : public gfx::vulkan::testing_support::VulkanDeviceTest {};

std::vector<std::uint8_t> run_to_capture(const std::shared_ptr<gfx::Device>& device,
                                         const std::filesystem::path& folder) {
    loading_host_test::FakePort port([device] { return device; });
    auto disc = loading_disc_test::loading_disc(loading_disc_test::default_options());
    std::atomic<int> screen_draws{0};
    LoadingHostOptions options;
    options.port = &port.host;
    options.hidden = true;
    options.capture_folder = folder;
    options.capture_frame = 5;
    options.screen_draw = [&screen_draws](GuiDrawList&, IeDrawState&, IeScreen&) {
        ++screen_draws;
        return true;
    };
    LoadingScreenHost host(build_loading_screen(disc->opened->image, kLevel), kLevel, options);
    EXPECT_EQ(host.stop(), 5u);
    EXPECT_EQ(screen_draws.load(), 5);
    return disc_test::read_file(folder / "loading_M01_f00005.bmp");
}

TEST_F(LoadingCaptureImageTest, TwoRunsCaptureTheSameFrame) {
    TOVIK_NEED_LOADING_DISC_TOOLS();
    test::TempDir dir;
    const auto first = run_to_capture(device, dir.path() / "first");
    const auto second = run_to_capture(device, dir.path() / "second");
    ASSERT_GT(first.size(), 54u + 640u * 448u * 3u);
    EXPECT_EQ(first[0], 'B');
    EXPECT_EQ(first[1], 'M');
    EXPECT_TRUE(first == second);
    // The loading text and the level's names are on it, over black.
    std::size_t lit = 0;
    for (std::size_t i = 54; i < first.size(); ++i) lit += first[i] != 0;
    EXPECT_GT(lit, 100u);
}

}  // namespace loading_capture_image_test
