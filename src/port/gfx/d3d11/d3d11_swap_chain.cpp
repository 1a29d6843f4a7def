/*
 * Wraps a DXGI swap chain: reports its size, hands out its first buffer as a texture, resizes it
 * and presents it. Errors go through check with the caller's label, except that a lost device
 * comes back from present as a return value. Textures from back_buffer hold references to the
 * chain's buffer, so they must be released before resize.
 */
#include <algorithm>
#include <stdexcept>

#include "d3d11_factories.h"
#include "d3d11_internal.h"
#include "device_lost.h"

namespace tovik::gfx::d3d11 {
namespace detail {

void D3D11SwapChain::size(std::uint32_t& width, std::uint32_t& height, const char* label) {
    DXGI_SWAP_CHAIN_DESC desc{};
    check(chain_->GetDesc(&desc), label);
    width = desc.BufferDesc.Width;
    height = desc.BufferDesc.Height;
}

std::shared_ptr<Texture> D3D11SwapChain::back_buffer(bool with_target, const char* label,
                                                     const char* target_label) {
    ComPtr<ID3D11Texture2D> buffer;
    // GetBuffer adds a reference, which the returned texture then holds for as long as it lives.
    check(chain_->GetBuffer(0, __uuidof(ID3D11Texture2D),
                            reinterpret_cast<void**>(buffer.GetAddressOf())),
          label);
    D3D11_TEXTURE2D_DESC desc{};
    buffer->GetDesc(&desc);
    auto texture =
        std::make_shared<D3D11Texture>(describe_texture(desc), label ? label : "swap-chain buffer");
    texture->texture = buffer;
    if (with_target) {
        ComPtr<ID3D11RenderTargetView> view;
        check(device_->device()->CreateRenderTargetView(buffer.Get(), nullptr, &view),
              target_label);
        texture->targets.push_back(std::move(view));
    }
    return texture;
}

void D3D11SwapChain::resize(std::uint32_t width, std::uint32_t height, const char* label) {
    DXGI_SWAP_CHAIN_DESC desc{};
    check(chain_->GetDesc(&desc), label);
    // Keeps the buffer count, format and flags, and changes the size alone. DXGI takes a width or
    // height of 0 from the window's client area, and refuses the call while any buffer is still
    // referenced.
    check(
        chain_->ResizeBuffers(desc.BufferCount, width, height, desc.BufferDesc.Format, desc.Flags),
        label);
}

std::uint8_t D3D11SwapChain::present(std::uint32_t interval, const char* label) {
    // The value that comes back from inject_device_loss, not the raw one from Present, decides the
    // branches below.
    const auto result = static_cast<HRESULT>(inject_device_loss(
        static_cast<std::int32_t>(chain_->Present(std::min(interval, max_sync_interval), 0)),
        label));
    if (is_device_loss_result(result)) return present_lost;
    check_hresult(result, label);
    // Occlusion is a success code in DXGI, so it has to be recognised by its value.
    return result == DXGI_STATUS_OCCLUDED ? present_occluded : present_shown;
}

}  // namespace detail

std::shared_ptr<SwapChain> make_swap_chain(std::shared_ptr<Device> device,
                                           IDXGISwapChain* swap_chain) {
    // Adopted before the tests, so the caller's reference is released even when one of the throws
    // below is taken.
    detail::ComPtr<IDXGISwapChain> owned = detail::adopt(swap_chain);
    if (!swap_chain) throw std::runtime_error("gfx d3d11: no swap chain");
    auto own = std::dynamic_pointer_cast<detail::D3D11Device>(device);
    if (!own) throw std::runtime_error("gfx d3d11: a swap chain needs a device of this back end");
    return std::make_shared<detail::D3D11SwapChain>(std::move(own), std::move(owned));
}

}  // namespace tovik::gfx::d3d11
