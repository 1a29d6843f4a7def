#pragma once
// Fixtures of the Direct3D 11 tests: a device of each driver type made the
// way the window makes its own and handed to the back end's factory, and
// read-backs through staging textures.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "d3d11_factories.h"
#include "d3d11_internal.h"
#include "gfx_device.h"

namespace tovik::gfx::d3d11::testing_support {

// A device on the driver type, made by the platform and wrapped by
// make_device; null when the machine has none.
std::shared_ptr<Device> make_test_device(D3D_DRIVER_TYPE type, const char* name);

struct DriverCase {
    D3D_DRIVER_TYPE type;
    const char* name;
};

// Every suite runs on the hardware driver and on WARP.
inline constexpr DriverCase kDrivers[] = {{D3D_DRIVER_TYPE_HARDWARE, "D3D11 hardware"},
                                          {D3D_DRIVER_TYPE_WARP, "D3D11 WARP"}};

// Runs on hardware and on WARP.
class D3D11Test : public ::testing::TestWithParam<DriverCase> {
protected:
    void SetUp() override;
    void TearDown() override;

    detail::D3D11Device& own() { return dynamic_cast<detail::D3D11Device&>(*device); }
    std::shared_ptr<Texture> target(std::uint32_t width, std::uint32_t height,
                                    std::uint32_t layers = 1, const char* name = "target",
                                    std::uint8_t format = format_rgba8);
    // Copies subresource 0 (or `subresource`) into a staging twin and reads it
    // as tightly packed rows of 4-byte texels.
    std::vector<std::array<std::uint8_t, 4>> pixels(Texture& texture,
                                                    std::uint32_t subresource = 0);
    void run(CommandList& list) { device->execute(list); }

    std::shared_ptr<Device> device;
};

std::string driver_name(const ::testing::TestParamInfo<DriverCase>& info);

}  // namespace tovik::gfx::d3d11::testing_support
