/*
 * Makes Direct3D 11 buffers from the back-end neutral description. create_buffer checks the size,
 * then fills the platform description through the three translators. One usage value yields both
 * the Direct3D usage and the CPU access, so the two agree.
 */
#include <limits>
#include <stdexcept>
#include <string>

#include "d3d11_internal.h"

namespace tovik::gfx::d3d11::detail {

D3D11_USAGE translate_usage(std::uint8_t usage) {
    switch (usage) {
        case usage_immutable:
            return D3D11_USAGE_IMMUTABLE;
        case usage_dynamic:
            return D3D11_USAGE_DYNAMIC;
        case usage_staging:
            return D3D11_USAGE_STAGING;
        default:
            return D3D11_USAGE_DEFAULT;
    }
}

// Mapping needs matching access: update_buffer's discard map works on dynamic buffers only, and
// staging resources are mapped for reading. Other usages get 0 and cannot be mapped.
UINT cpu_access(std::uint8_t usage) {
    if (usage == usage_dynamic) return D3D11_CPU_ACCESS_WRITE;
    if (usage == usage_staging) return D3D11_CPU_ACCESS_READ;
    return 0;
}

// Bits add up: bind_vertex with bind_index gives both flags. A bit not listed here is dropped
// without an error.
UINT translate_bind(std::uint32_t bind) {
    UINT flags = 0;
    if (bind & bind_vertex) flags |= D3D11_BIND_VERTEX_BUFFER;
    if (bind & bind_index) flags |= D3D11_BIND_INDEX_BUFFER;
    if (bind & bind_constant) flags |= D3D11_BIND_CONSTANT_BUFFER;
    if (bind & bind_sampled) flags |= D3D11_BIND_SHADER_RESOURCE;
    if (bind & bind_render_target) flags |= D3D11_BIND_RENDER_TARGET;
    if (bind & bind_depth) flags |= D3D11_BIND_DEPTH_STENCIL;
    return flags;
}

std::shared_ptr<Buffer> D3D11Device::create_buffer(const BufferDesc& desc, const void* initial,
                                                   const char* label) {
    // Direct3D sizes are 32-bit: a larger buffer is refused rather than made
    // with the low bits of its size.
    if (desc.size > std::numeric_limits<UINT>::max()) {
        throw std::runtime_error("gfx d3d11: a buffer of " + std::to_string(desc.size) +
                                 " bytes is larger than Direct3D 11 allows (" +
                                 (label ? label : "?") + ")");
    }
    D3D11_BUFFER_DESC d{};
    d.ByteWidth = static_cast<UINT>(desc.size);
    d.Usage = translate_usage(desc.usage);
    d.BindFlags = translate_bind(desc.bind);
    d.CPUAccessFlags = cpu_access(desc.usage);
    D3D11_SUBRESOURCE_DATA data{initial, 0, 0};
    ComPtr<ID3D11Buffer> buffer;
    // A null `initial` leaves the contents undefined. Direct3D refuses an immutable buffer without
    // data, which then raises here with the label.
    check(device_->CreateBuffer(&d, initial ? &data : nullptr, &buffer), label);
    return std::make_shared<D3D11Buffer>(desc, std::move(buffer));
}

}  // namespace tovik::gfx::d3d11::detail
