/*
 * Creates Direct3D 11 devices for offscreen use and for a window, both through one helper that
 * picks the driver. The offscreen path reaches the platform through a function pointer held in an
 * atomic, so a replacement set beforehand is used by its next attempt; the window path calls the
 * platform directly. The offscreen path passes its last result through check and wraps the device,
 * while the window path hands the raw HRESULT and objects back to its caller.
 */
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
    // Loaded once per attempt, so the null test and the call see the same pointer even if another
    // thread stores a new one in between.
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

namespace {

// Every device the back end makes tries the hardware first and then the WARP
// software renderer; `create` makes one attempt on the driver it is given.
template <class T>
void release(T** object) {
    // An empty slot is skipped, but the address of the slot itself must not be null.
    if (*object) (*object)->Release();
    *object = nullptr;
}

template <class Create>
HRESULT hardware_then_warp(Create create, bool& warp) {
    // When both attempts fail, the caller gets the WARP result with warp left true; the hardware
    // error code is dropped.
    warp = false;
    const HRESULT result = create(D3D_DRIVER_TYPE_HARDWARE);
    if (SUCCEEDED(result)) return result;
    warp = true;
    return create(D3D_DRIVER_TYPE_WARP);
}

}  // namespace

std::shared_ptr<Device> create_offscreen_device(const char* label) {
    detail::ComPtr<ID3D11Device> device;
    detail::ComPtr<ID3D11DeviceContext> context;
    bool warp = false;
    const HRESULT result = hardware_then_warp(
        [&](D3D_DRIVER_TYPE type) {
            if (type == D3D_DRIVER_TYPE_WARP) {
                // Printed before the attempt, so the line appears even when WARP fails too.
                std::fprintf(stderr,
                             "Hardware D3D11 unavailable; trying the WARP software renderer.\n");
                std::fflush(stderr);
            }
            device.Reset();
            context.Reset();
            return detail::create(type, device, context);
        },
        warp);
    detail::check(result, label);
    // Detach gives up both references to make_device, so the local pointers release nothing on
    // return.
    return make_device(device.Detach(), context.Detach(), warp ? "D3D11 WARP" : "D3D11 hardware");
}

long create_window_device(const DXGI_SWAP_CHAIN_DESC& desc, IDXGISwapChain** chain,
                          ID3D11Device** device, ID3D11DeviceContext** context, bool& warp) {
    // The window path accepts feature level 11_0 alone, whereas create passes no list and takes
    // the platform's default levels.
    const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
    return hardware_then_warp(
        [&](D3D_DRIVER_TYPE type) {
            // Nothing of a failed attempt is kept.
            release(chain);
            release(device);
            release(context);
            DXGI_SWAP_CHAIN_DESC copy = desc;
            return D3D11CreateDeviceAndSwapChain(nullptr, type, nullptr,
                                                 D3D11_CREATE_DEVICE_BGRA_SUPPORT, &level, 1,
                                                 D3D11_SDK_VERSION, &copy, chain, device, nullptr,
                                                 context);
        },
        warp);
}

}  // namespace tovik::gfx::d3d11
