/*
 * Checks which renderer is chosen and what offscreen_device() then makes, reports or prints. The
 * choice is shared state that outlives a test, so the fixture puts Direct3D 11 back after each
 * one. The device tests capture stdout and stderr around the call, because the announcement and
 * the fallback notice are part of the behaviour. What is expected depends on whether Direct3D 11
 * exists here and whether Vulkan is usable.
 */
#include "renderer_choice.h"

#include <gtest/gtest.h>

#include "direct3d11_seam.h"
#include "error_text.h"
#include "vulkan_device.h"
#include "vulkan_loader.h"
#include "vulkan_test_support.h"

namespace tovik::gfx {
namespace {

using tovik::test::error_of;
using vulkan::testing_support::LoaderOverride;

class RendererChoice : public ::testing::Test {
protected:
    // Runs after a failed or skipped test too, so a Vulkan choice can't leak into the next test,
    // which may rely on the default.
    void TearDown() override { set_renderer(Renderer::d3d11); }
};

TEST_F(RendererChoice, AnythingButVulkanMeansDirect3D11) {
    EXPECT_EQ(renderer(), Renderer::d3d11);
    set_renderer(Renderer::vulkan);
    EXPECT_EQ(renderer(), Renderer::vulkan);
    // 7 is no enumerator, and it is set while Vulkan is active, so the result shows that an
    // unknown value selects Direct3D 11 and doesn't just keep the last choice.
    set_renderer(static_cast<Renderer>(7));
    EXPECT_EQ(renderer(), Renderer::d3d11);
}

TEST_F(RendererChoice, WithoutAVulkanLoaderTheOffscreenDeviceIsDirect3D11OrTheLabelledError) {
    // A null library pointer plays the part of a machine without a Vulkan loader.
    LoaderOverride missing([] { return std::unique_ptr<vulkan::LoaderLibrary>(); });
    // The error text is taken from a direct call first, so the expected messages below can embed
    // it without fixing its wording.
    const std::string vulkan_error = error_of([] { vulkan::create_offscreen_device(); });
    ASSERT_FALSE(vulkan_error.empty());
    set_renderer(Renderer::vulkan);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    std::shared_ptr<Device> device;
    const std::string error = error_of([&] { device = offscreen_device("Create GUI device"); });
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "");
    if (direct3d11_available()) {
        EXPECT_EQ(error, "");
        // Only the first line is compared, since more may follow on stderr. With no newline at
        // all, npos + 1 wraps to 0 and the empty result fails the comparison.
        EXPECT_EQ(err.substr(0, err.find('\n') + 1), "Vulkan (port-only): " + vulkan_error +
                                                         "; the offscreen device is Direct3D 11\n");
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->name().substr(0, 6), "D3D11 ");
    } else {
        // With no Direct3D 11 to fall back on, the caller's label and the Vulkan reason arrive as
        // one error and nothing goes to stderr.
        EXPECT_EQ(error, "Create GUI device failed (" + vulkan_error + ")");
        EXPECT_EQ(err, "");
    }
}

TEST_F(RendererChoice, VulkanOffscreenDevicesNameTheirGpuOnce) {
    set_renderer(Renderer::vulkan);
    std::shared_ptr<Device> first;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const std::string error = error_of([&] { first = offscreen_device("Create GUI device"); });
    std::string out = ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    if (!error.empty()) GTEST_SKIP() << "no usable Vulkan here: " << error;
    // A fallback to Direct3D 11 raises no error, so the device's name is the only sign of it.
    if (first->name().substr(0, 6) == "D3D11 ") GTEST_SKIP() << "no usable Vulkan here";
    // The instance may announce its validation layer first.
    const std::string announced =
        "Renderer (port-only): offscreen devices: " + first->name() + "\n";
    // Must stop the test when the output is too short, as the unsigned subtraction below would
    // wrap.
    ASSERT_GE(out.size(), announced.size());
    EXPECT_EQ(out.substr(out.size() - announced.size()), announced);
    // The first match is also the one at the very end, so the line was printed exactly once.
    EXPECT_EQ(out.find("Renderer (port-only)"), out.size() - announced.size());
    ::testing::internal::CaptureStdout();
    auto second = offscreen_device("Create loading-screen GUI device");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    // The first device is still held here, so the second can't have been given the same address.
    EXPECT_NE(first, second);  // each call makes a new device
}

TEST_F(RendererChoice, Direct3D11ChoiceMakesADirect3D11DeviceWhereItExists) {
    if (!direct3d11_available()) {
        // Here the renderer is always Vulkan, whatever was chosen.
        EXPECT_EQ(error_of([] { direct3d11_offscreen_device("Create GUI device"); }),
                  "Create GUI device failed (Direct3D 11 exists only on Windows)");
        return;
    }
    // No renderer is set in this test; it runs on the default that TearDown restores.
    std::shared_ptr<Device> device;
    ::testing::internal::CaptureStderr();
    const std::string error = error_of([&] { device = offscreen_device("Create GUI device"); });
    ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(error, "");
    EXPECT_EQ(device->name().substr(0, 6), "D3D11 ");
}

}  // namespace
}  // namespace tovik::gfx
