/*
 * Implements the shared Direct3D 11 fixture: SetUp makes a device for the driver under test or
 * skips, target makes a texture to draw into, and pixels copies it to a staging texture and
 * returns its bytes.
 */
#include "d3d11_test_support.h"

#include <cstring>

#include "command_recording.h"
#include "device_lost.h"

namespace tovik::gfx::d3d11::testing_support {

std::shared_ptr<Device> make_test_device(D3D_DRIVER_TYPE type, const char* name) {
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    // A null list of feature levels leaves the choice to the platform's default order. On success
    // both pointers carry a reference, which make_device receives.
    const HRESULT result =
        D3D11CreateDevice(nullptr, type, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, nullptr, 0,
                          D3D11_SDK_VERSION, &device, nullptr, &context);
    if (FAILED(result)) return nullptr;
    return make_device(device, context, name);
}

void D3D11Test::SetUp() {
    // A loss left over from an earlier test would otherwise affect this one, so it is cleared
    // before the device is made.
    disarm_device_loss_injection();
    clear_device_loss();
    device = make_test_device(GetParam().type, GetParam().name);
    if (!device) GTEST_SKIP() << "no Direct3D 11 " << GetParam().name << " device here";
}

void D3D11Test::TearDown() {
    disarm_device_loss_injection();
    clear_device_loss();
}

std::shared_ptr<Texture> D3D11Test::target(std::uint32_t width, std::uint32_t height,
                                           std::uint32_t layers, const char* name,
                                           std::uint8_t format) {
    TextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.array_layers = layers;
    desc.format = format;
    // Bound for both uses, so one test can draw into the texture and then sample it.
    desc.bind = bind_render_target | bind_sampled;
    return device->create_texture(desc, nullptr,
                                  {name, "Create target view", "Create sampled view", nullptr});
}

std::vector<std::array<std::uint8_t, 4>> D3D11Test::pixels(Texture& texture,
                                                           std::uint32_t subresource) {
    TextureDesc desc = texture.desc();
    desc.usage = usage_staging;
    // Direct3D 11 allows no bind flags on a staging texture. The other fields keep the source's
    // values, so subresource numbers mean the same in both.
    desc.bind = 0;
    auto staging = device->create_texture(desc, nullptr, {"staging", nullptr, nullptr, nullptr});
    CommandList list;
    record_copy_texture(list, *staging, texture);
    device->execute(list);
    std::vector<std::array<std::uint8_t, 4>> out(std::size_t{desc.width} * desc.height);
    device->read_texture(
        *staging, subresource,
        [&](const std::uint8_t* rows, std::uint32_t pitch) {
            for (std::uint32_t y = 0; y < desc.height; ++y) {
                // The source advances by the mapped pitch and the destination by the packed width,
                // which drops padding at row ends. Texels must be four bytes wide.
                std::memcpy(&out[std::size_t{y} * desc.width], rows + std::size_t{y} * pitch,
                            std::size_t{desc.width} * 4);
            }
        },
        "Read staging texture");
    return out;
}

// GoogleTest accepts letters, digits and underscores in these names, so the case's own name, which
// has a space, can't be used.
std::string driver_name(const ::testing::TestParamInfo<DriverCase>& info) {
    return info.param.type == D3D_DRIVER_TYPE_WARP ? "Warp" : "Hardware";
}

}  // namespace tovik::gfx::d3d11::testing_support
