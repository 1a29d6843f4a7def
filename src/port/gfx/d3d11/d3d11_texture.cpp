/*
 * Creates textures with the views their bind flags ask for, and wraps textures that the platform
 * made. Descriptions are translated both ways: to platform values for creation, and back for
 * swap-chain buffers and the window's target. In a finished texture, the targets list holds the
 * render-target views by layer, while the sampled and depth views stay null unless requested.
 */
#include <stdexcept>
#include <vector>

#include "d3d11_factories.h"
#include "d3d11_internal.h"

namespace tovik::gfx::d3d11 {
namespace detail {

DXGI_FORMAT translate_format(std::uint8_t format) {
    switch (format) {
        case format_rgba8:
            return DXGI_FORMAT_R8G8B8A8_UNORM;
        case format_bgra8:
            return DXGI_FORMAT_B8G8R8A8_UNORM;
        case format_r8:
            return DXGI_FORMAT_R8_UNORM;
        case format_r32f:
            return DXGI_FORMAT_R32_FLOAT;
        case format_d24s8:
            return DXGI_FORMAT_D24_UNORM_S8_UINT;
        case format_bc1:
            return DXGI_FORMAT_BC1_UNORM;
        case format_bc3:
            return DXGI_FORMAT_BC3_UNORM;
        default:
            return DXGI_FORMAT_UNKNOWN;
    }
}

// Works in the other direction from translate_format. Platform formats without a case here, BC1
// and BC3 among them, give format 0.
TextureDesc describe_texture(const D3D11_TEXTURE2D_DESC& d) {
    TextureDesc desc;
    desc.width = d.Width;
    desc.height = d.Height;
    desc.mip_levels = d.MipLevels;
    desc.array_layers = d.ArraySize;
    switch (d.Format) {
        case DXGI_FORMAT_R8G8B8A8_UNORM:
            desc.format = format_rgba8;
            break;
        case DXGI_FORMAT_B8G8R8A8_UNORM:
            desc.format = format_bgra8;
            break;
        case DXGI_FORMAT_R8_UNORM:
            desc.format = format_r8;
            break;
        case DXGI_FORMAT_R32_FLOAT:
            desc.format = format_r32f;
            break;
        case DXGI_FORMAT_D24_UNORM_S8_UINT:
            desc.format = format_d24s8;
            break;
        default:
            desc.format = 0;
            break;
    }
    switch (d.Usage) {
        case D3D11_USAGE_IMMUTABLE:
            desc.usage = usage_immutable;
            break;
        case D3D11_USAGE_DYNAMIC:
            desc.usage = usage_dynamic;
            break;
        case D3D11_USAGE_STAGING:
            desc.usage = usage_staging;
            break;
        default:
            desc.usage = usage_default;
            break;
    }
    // Only these three bind flags are carried over; others the platform set are left out.
    desc.bind = 0;
    if (d.BindFlags & D3D11_BIND_RENDER_TARGET) desc.bind |= bind_render_target;
    if (d.BindFlags & D3D11_BIND_DEPTH_STENCIL) desc.bind |= bind_depth;
    if (d.BindFlags & D3D11_BIND_SHADER_RESOURCE) desc.bind |= bind_sampled;
    desc.samples = d.SampleDesc.Count;
    return desc;
}

std::shared_ptr<Texture> D3D11Device::create_texture(const TextureDesc& desc,
                                                     const SubresourceData* initial,
                                                     const TextureLabels& labels) {
    // The test relies on the numeric order of the format codes: rgba8 is the lowest accepted and
    // bc3 the highest. A new format needs a number in that range and a case in translate_format.
    if (desc.format < format_rgba8 || desc.format > format_bc3) {
        throw std::runtime_error("gfx d3d11: a texture of an unknown format");
    }
    D3D11_TEXTURE2D_DESC d{};
    d.Width = desc.width;
    d.Height = desc.height;
    d.MipLevels = desc.mip_levels;
    d.ArraySize = desc.array_layers;
    d.Format = translate_format(desc.format);
    d.SampleDesc = {desc.samples, 0};
    d.Usage = translate_usage(desc.usage);
    d.BindFlags = translate_bind(desc.bind);
    d.CPUAccessFlags = cpu_access(desc.usage);
    std::vector<D3D11_SUBRESOURCE_DATA> data;
    // A mip count of 0 asks Direct3D for a full chain whose length is not known here, so initial
    // data is not passed on in that case.
    if (initial && desc.mip_levels != 0) {
        for (std::uint32_t mip = 0; mip < desc.mip_levels; ++mip) {
            // The caller's array must hold at least mip_levels entries, largest level first. The
            // slice pitch stays 0 because Direct3D uses it for 3D textures only.
            data.push_back({initial[mip].data, initial[mip].row_pitch, 0});
        }
    }
    // The fallback name is for the texture object alone; check still receives labels.create as
    // given.
    auto texture =
        std::make_shared<D3D11Texture>(desc, labels.create ? labels.create : "unnamed texture");
    check(device_->CreateTexture2D(&d, data.empty() ? nullptr : data.data(), &texture->texture),
          labels.create);
    // From here on, an exception releases the texture and the views already made, since the local
    // pointer owns them all.
    if (desc.bind & bind_render_target) {
        if (desc.array_layers == 1) {
            ComPtr<ID3D11RenderTargetView> view;
            // Without a description the view takes the texture's own format and its top mip.
            check(device_->CreateRenderTargetView(texture->texture.Get(), nullptr, &view),
                  labels.target_view);
            texture->targets.push_back(std::move(view));
        } else {
            // One view per layer, pushed in order, so targets[2] draws into layer 2 alone. A
            // six-layer texture gets six views, each on the top mip.
            for (std::uint32_t layer = 0; layer < desc.array_layers; ++layer) {
                D3D11_RENDER_TARGET_VIEW_DESC v{};
                v.Format = d.Format;
                v.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2DARRAY;
                v.Texture2DArray.MipSlice = 0;
                v.Texture2DArray.FirstArraySlice = layer;
                v.Texture2DArray.ArraySize = 1;
                ComPtr<ID3D11RenderTargetView> view;
                check(device_->CreateRenderTargetView(texture->texture.Get(), &v, &view),
                      labels.target_view);
                texture->targets.push_back(std::move(view));
            }
        }
    }
    if (desc.bind & bind_sampled) {
        // Without a description the view covers every mip and every layer in the texture's own
        // format.
        check(device_->CreateShaderResourceView(texture->texture.Get(), nullptr, &texture->sampled),
              labels.sampled_view);
    }
    if (desc.bind & bind_depth) {
        check(device_->CreateDepthStencilView(texture->texture.Get(), nullptr, &texture->depth),
              labels.depth_view);
    }
    return texture;
}

}  // namespace detail

std::shared_ptr<Texture> window_target_texture(ID3D11RenderTargetView* view) {
    // A null view gives a null texture, not an error.
    if (!view) return nullptr;
    detail::ComPtr<ID3D11Resource> resource;
    view->GetResource(&resource);
    detail::ComPtr<ID3D11Texture2D> texture;
    D3D11_TEXTURE2D_DESC desc{};
    // If the view's resource is not a 2D texture, desc stays zeroed: the wrapper reports a size of
    // 0 by 0 and holds no texture, but still carries the view.
    if (resource && SUCCEEDED(resource.As(&texture))) texture->GetDesc(&desc);
    auto wrapped = std::make_shared<detail::D3D11Texture>(detail::describe_texture(desc),
                                                          "window back buffer");
    wrapped->texture = texture;
    // Building a ComPtr from the raw pointer adds a reference, so the caller keeps its own and
    // must still release it.
    wrapped->targets.emplace_back(view);
    return wrapped;
}

}  // namespace tovik::gfx::d3d11
