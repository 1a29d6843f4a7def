#include <atomic>
#include <cstdio>

#include "d3d11_factories.h"
#include "d3d11_internal.h"

namespace tovik::gfx::d3d11 {
namespace detail {
namespace {

std::atomic<CreateDeviceFunction> create_device_function{nullptr};

HRESULT create(D3D_DRIVER_TYPE type, ComPtr<ID3D11Device>& device,
               ComPtr<ID3D11DeviceContext>& context) {
    CreateDeviceFunction function = create_device_function.load();
    if (!function) function = &D3D11CreateDevice;
    return function(nullptr, type, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, nullptr, 0,
                    D3D11_SDK_VERSION, &device, nullptr, &context);
}

}  // namespace

void set_create_device_function(CreateDeviceFunction function) {
    create_device_function.store(function);
}

}  // namespace detail

std::shared_ptr<Device> create_offscreen_device(const char* label) {
    detail::ComPtr<ID3D11Device> device;
    detail::ComPtr<ID3D11DeviceContext> context;
    const char* name = "D3D11 hardware";
    HRESULT result = detail::create(D3D_DRIVER_TYPE_HARDWARE, device, context);
    if (FAILED(result)) {
        std::fprintf(stderr, "Hardware D3D11 unavailable; trying the WARP software renderer.\n");
        std::fflush(stderr);
        device.Reset();
        context.Reset();
        name = "D3D11 WARP";
        result = detail::create(D3D_DRIVER_TYPE_WARP, device, context);
    }
    detail::check(result, label);
    return make_device(device.Detach(), context.Detach(), name);
}

}  // namespace tovik::gfx::d3d11
