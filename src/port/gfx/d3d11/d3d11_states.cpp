/*
 * Turns the back end's small state descriptions into Direct3D 11 blend, depth, raster and sampler
 * objects. Each create method starts from a zeroed platform descriptor, fills it with the help of
 * the translate functions, and has the device write the new object straight into a fresh wrapper.
 * The result goes through check with the caller's label before the wrapper is returned. The
 * translate functions report no error: an unknown code falls to a default value.
 */
#include "d3d11_internal.h"

namespace tovik::gfx::d3d11::detail {
namespace {

// An unknown code becomes ONE, the same as an explicit request for it. The two blend-factor cases
// read the constant colour bound along with the blend state, not a value stored in this object.
D3D11_BLEND translate_blend(std::uint8_t factor) {
    switch (factor) {
        case blend_zero:
            return D3D11_BLEND_ZERO;
        case blend_src_alpha:
            return D3D11_BLEND_SRC_ALPHA;
        case blend_inv_src_alpha:
            return D3D11_BLEND_INV_SRC_ALPHA;
        case blend_factor:
            return D3D11_BLEND_BLEND_FACTOR;
        case blend_inv_factor:
            return D3D11_BLEND_INV_BLEND_FACTOR;
        default:
            return D3D11_BLEND_ONE;
    }
}

// Reverse subtract takes the source term from the destination term: with 0.25 from the source and
// 0.75 from the destination it gives 0.5, where add gives 1.0.
D3D11_BLEND_OP translate_op(std::uint8_t op) {
    return op == blend_op_reverse_subtract ? D3D11_BLEND_OP_REV_SUBTRACT : D3D11_BLEND_OP_ADD;
}

// An unknown code lets every fragment pass.
D3D11_COMPARISON_FUNC translate_compare(std::uint8_t compare) {
    switch (compare) {
        case compare_never:
            return D3D11_COMPARISON_NEVER;
        case compare_less:
            return D3D11_COMPARISON_LESS;
        case compare_less_equal:
            return D3D11_COMPARISON_LESS_EQUAL;
        default:
            return D3D11_COMPARISON_ALWAYS;
    }
}

D3D11_FILTER translate_filter(std::uint8_t filter) {
    switch (filter) {
        case filter_point:
            return D3D11_FILTER_MIN_MAG_MIP_POINT;
        case filter_point_min_linear_mag:
            // Shrunk textures take the nearest texel, enlarged ones blend neighbours, and the mip
            // level is picked without blending between levels.
            return D3D11_FILTER_MIN_POINT_MAG_LINEAR_MIP_POINT;
        default:
            return D3D11_FILTER_MIN_MAG_MIP_LINEAR;
    }
}

}  // namespace

std::shared_ptr<BlendState> D3D11Device::create_blend_state(const BlendDesc& desc,
                                                            const char* label) {
    D3D11_BLEND_DESC d{};
    d.AlphaToCoverageEnable = FALSE;
    // With this off, Direct3D applies entry 0 to all bound targets, so the loop fills the second
    // entry only when two_targets is set.
    d.IndependentBlendEnable = desc.two_targets ? TRUE : FALSE;
    for (std::size_t i = 0; i < (desc.two_targets ? 2u : 1u); ++i) {
        const BlendTargetDesc& t = desc.targets[i];
        D3D11_RENDER_TARGET_BLEND_DESC& r = d.RenderTarget[i];
        r.BlendEnable = t.enable ? TRUE : FALSE;
        r.SrcBlend = translate_blend(t.src_color);
        r.DestBlend = translate_blend(t.dst_color);
        r.BlendOp = translate_op(t.color_op);
        r.SrcBlendAlpha = translate_blend(t.src_alpha);
        r.DestBlendAlpha = translate_blend(t.dst_alpha);
        r.BlendOpAlpha = translate_op(t.alpha_op);
        // Copied without translation, so the mask must use Direct3D's bits: red 1, green 2, blue
        // 4, alpha 8. A mask of 7 writes colour and keeps the target's alpha.
        r.RenderTargetWriteMask = t.write_mask;
    }
    auto state = std::make_shared<D3D11Blend>();
    check(device_->CreateBlendState(&d, &state->state), label);
    return state;
}

std::shared_ptr<DepthState> D3D11Device::create_depth_state(const DepthDesc& desc,
                                                            const char* label) {
    D3D11_DEPTH_STENCIL_DESC d{};
    d.DepthEnable = desc.test ? TRUE : FALSE;
    // Direct3D writes depth only while DepthEnable is on, so write has no effect without test. To
    // write without comparing, set test and use an always-passing compare.
    d.DepthWriteMask = desc.write ? D3D11_DEPTH_WRITE_MASK_ALL : D3D11_DEPTH_WRITE_MASK_ZERO;
    d.DepthFunc = translate_compare(desc.compare);
    d.StencilEnable = FALSE;
    auto state = std::make_shared<D3D11Depth>();
    check(device_->CreateDepthStencilState(&d, &state->state), label);
    return state;
}

std::shared_ptr<RasterState> D3D11Device::create_raster_state(const RasterDesc& desc,
                                                              const char* label) {
    D3D11_RASTERIZER_DESC d{};
    d.FillMode = desc.wireframe ? D3D11_FILL_WIREFRAME : D3D11_FILL_SOLID;
    // Both faces of a triangle are drawn, so winding order never hides geometry.
    d.CullMode = D3D11_CULL_NONE;
    d.FrontCounterClockwise = FALSE;
    // Must be set explicitly, because the zeroed descriptor would turn clipping against the near
    // and far planes off.
    d.DepthClipEnable = TRUE;
    auto state = std::make_shared<D3D11Raster>();
    check(device_->CreateRasterizerState(&d, &state->state), label);
    return state;
}

std::shared_ptr<SamplerState> D3D11Device::create_sampler_state(const SamplerDesc& desc,
                                                                const char* label) {
    D3D11_SAMPLER_DESC d{};
    d.Filter = translate_filter(desc.filter);
    const D3D11_TEXTURE_ADDRESS_MODE mode =
        desc.clamp ? D3D11_TEXTURE_ADDRESS_CLAMP : D3D11_TEXTURE_ADDRESS_WRAP;
    d.AddressU = mode;
    d.AddressV = mode;
    d.AddressW = mode;
    d.MipLODBias = 0.0f;
    d.MaxAnisotropy = 0;
    d.ComparisonFunc = desc.compare_always ? D3D11_COMPARISON_ALWAYS : D3D11_COMPARISON_NEVER;
    d.MinLOD = 0.0f;
    // With MinLOD at 0, a max_lod of 0 holds sampling to the top mip, while 2 allows levels 0 to
    // 2.
    d.MaxLOD = desc.max_lod;
    auto state = std::make_shared<D3D11Sampler>();
    check(device_->CreateSamplerState(&d, &state->state), label);
    return state;
}

}  // namespace tovik::gfx::d3d11::detail
