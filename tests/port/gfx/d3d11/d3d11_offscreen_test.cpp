/*
 * Checks the order in which create_offscreen_device tries the drivers: hardware, then WARP with a
 * notice on stderr, then an error that carries the caller's label. The fallback tests install
 * without_hardware in place of the platform's creation function, which lets them run the same way
 * on a machine that has a GPU.
 */
#include <cstdio>

#include "d3d11_test_support.h"
#include "device_lost.h"
#include "error_text.h"

namespace tovik::gfx::d3d11::testing_support {
namespace {

using tovik::test::error_of;

// Plays a machine whose hardware driver (or every driver) is missing.
bool refuse_warp = false;

// Has the signature of D3D11CreateDevice so it can stand in for it. Hardware is refused each time
// and other types while refuse_warp is set; the rest is forwarded unchanged.
HRESULT WINAPI without_hardware(IDXGIAdapter* adapter, D3D_DRIVER_TYPE type, HMODULE software,
                                UINT flags, const D3D_FEATURE_LEVEL* levels, UINT level_count,
                                UINT sdk, ID3D11Device** device, D3D_FEATURE_LEVEL* level,
                                ID3D11DeviceContext** context) {
    if (type == D3D_DRIVER_TYPE_HARDWARE || refuse_warp) return DXGI_ERROR_UNSUPPORTED;
    return D3D11CreateDevice(adapter, type, software, flags, levels, level_count, sdk, device,
                             level, context);
}

class D3D11Offscreen : public ::testing::Test {
protected:
    // The creation function and the flag outlive a test, so both go back to their defaults here,
    // even after a failure.
    void TearDown() override {
        detail::set_create_device_function(nullptr);
        refuse_warp = false;
    }
};

TEST_F(D3D11Offscreen, HardwareFirst) {
    std::shared_ptr<Device> device;
    ::testing::internal::CaptureStderr();
    const std::string error =
        error_of([&] { device = create_offscreen_device("Create GUI device"); });
    const std::string printed = ::testing::internal::GetCapturedStderr();
    // With neither driver present there is nothing to compare, so the test is skipped.
    if (!error.empty()) GTEST_SKIP() << error;
    // Wine offers hardware Direct3D 11 through its own GPU layer; elsewhere
    // WARP is the honest answer.
    if (printed.empty()) {
        EXPECT_EQ(device->name(), "D3D11 hardware");
    } else {
        EXPECT_EQ(printed, "Hardware D3D11 unavailable; trying the WARP software renderer.\n");
        EXPECT_EQ(device->name(), "D3D11 WARP");
    }
}

TEST_F(D3D11Offscreen, WithoutHardwareItFallsBackToWarp) {
    detail::set_create_device_function(&without_hardware);
    ::testing::internal::CaptureStderr();
    auto device = create_offscreen_device("Create GUI device");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Hardware D3D11 unavailable; trying the WARP software renderer.\n");
    EXPECT_EQ(device->name(), "D3D11 WARP");
    EXPECT_TRUE(device->wait_idle());
}

TEST_F(D3D11Offscreen, WithoutAnyDriverTheLabelNamesTheFailure) {
    detail::set_create_device_function(&without_hardware);
    refuse_warp = true;
    ::testing::internal::CaptureStderr();
    // 0x887a0004 is DXGI_ERROR_UNSUPPORTED, the value without_hardware returns, so the text shows
    // that the driver's own result reaches the caller.
    EXPECT_EQ(error_of([] { create_offscreen_device("Create loading-screen GUI device"); }),
              "Create loading-screen GUI device failed (HRESULT 0x887a0004)");
    ::testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace tovik::gfx::d3d11::testing_support
