#pragma once
// Factories of the Direct3D 11 back end. Users see only `tovik::gfx::Device`
// and `tovik::gfx::SwapChain`; the platform types are only named here.

#include <memory>
#include <string>

#include "gfx_device.h"

struct ID3D11Device;
struct ID3D11DeviceContext;
struct ID3D11RenderTargetView;
struct IDXGISwapChain;
struct DXGI_SWAP_CHAIN_DESC;

namespace tovik::gfx::d3d11 {

// Takes over one reference of each; a null device or context raises
// "gfx d3d11: no device".
std::shared_ptr<Device> make_device(ID3D11Device* device, ID3D11DeviceContext* context,
                                    std::string name);
// `device` must come from make_device; takes over one reference of the swap
// chain; a null swap chain raises "gfx d3d11: no swap chain".
std::shared_ptr<SwapChain> make_swap_chain(std::shared_ptr<Device> device,
                                           IDXGISwapChain* swap_chain);
// A device without a window: hardware, else the WARP software renderer
// ("D3D11 hardware" or "D3D11 WARP"); raises with `label` when neither can
// be made.
std::shared_ptr<Device> create_offscreen_device(const char* label);
// A window's device, immediate context and swap chain made from `desc`, on the
// hardware, else on the WARP software renderer (`warp` says which). Returns the
// result of the last attempt; on failure the three stay null.
long create_window_device(const DXGI_SWAP_CHAIN_DESC& desc, IDXGISwapChain** chain,
                          ID3D11Device** device, ID3D11DeviceContext** context, bool& warp);
// The window's current back-buffer view as a texture named "window back
// buffer" whose only render-target view is `view`; null for a null view.
// Adds a reference of its own to the view.
std::shared_ptr<Texture> window_target_texture(ID3D11RenderTargetView* view);

}  // namespace tovik::gfx::d3d11
