#pragma once
// The classes of the Direct3D 11 back end, shared by its files (one per
// resource kind). Nothing outside the back end and its tests includes this.

#include <d3d11.h>
#include <d3d11_1.h>
#include <dxgi.h>
#include <wrl/client.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gfx_device.h"
#include "shader_programs.h"

namespace tovik::gfx::d3d11::detail {

using Microsoft::WRL::ComPtr;

// Takes over a reference the caller owns. (MinGW's ComPtr::Attach adds a
// reference of its own, so it is never used.)
template <class T>
ComPtr<T> adopt(T* raw) {
    ComPtr<T> owned;
    *owned.GetAddressOf() = raw;
    return owned;
}

// Checked with the step label through the device-loss checks.
void check(HRESULT result, const char* label);

DXGI_FORMAT translate_format(std::uint8_t format);
D3D11_USAGE translate_usage(std::uint8_t usage);
UINT translate_bind(std::uint32_t bind);
UINT cpu_access(std::uint8_t usage);
// Describes a texture the platform made (swap-chain buffers, the window's).
TextureDesc describe_texture(const D3D11_TEXTURE2D_DESC& desc);

class D3D11Buffer final : public Buffer {
public:
    D3D11Buffer(const BufferDesc& desc, ComPtr<ID3D11Buffer> b)
        : Buffer(desc), buffer(std::move(b)) {}
    ComPtr<ID3D11Buffer> buffer;
};

class D3D11Texture final : public Texture {
public:
    D3D11Texture(const TextureDesc& desc, std::string texture_name)
        : Texture(desc), name(std::move(texture_name)) {}
    ComPtr<ID3D11Texture2D> texture;
    ComPtr<ID3D11ShaderResourceView> sampled;
    std::vector<ComPtr<ID3D11RenderTargetView>> targets;  // one per array layer
    ComPtr<ID3D11DepthStencilView> depth;
    std::string name;
};

class D3D11Blend final : public BlendState {
public:
    ComPtr<ID3D11BlendState> state;
};
class D3D11Depth final : public DepthState {
public:
    ComPtr<ID3D11DepthStencilState> state;
};
class D3D11Raster final : public RasterState {
public:
    ComPtr<ID3D11RasterizerState> state;
};
class D3D11Sampler final : public SamplerState {
public:
    ComPtr<ID3D11SamplerState> state;
};

struct Program {
    ComPtr<ID3D11VertexShader> vertex;
    ComPtr<ID3D11GeometryShader> geometry;
    ComPtr<ID3D11PixelShader> pixel;
    ComPtr<ID3D11InputLayout> layout;
    bool prepared = false;
};

// The platform's device-creation call, replaceable so tests can play a
// machine without hardware Direct3D 11.
using CreateDeviceFunction = decltype(&D3D11CreateDevice);
void set_create_device_function(CreateDeviceFunction function);  // null restores

class D3D11Device final : public Device {
public:
    D3D11Device(ComPtr<ID3D11Device> device, ComPtr<ID3D11DeviceContext> context, std::string name);
    ~D3D11Device() override;

    const std::string& name() const override { return name_; }
    Capabilities capabilities() const override { return {true, true}; }
    std::shared_ptr<Buffer> create_buffer(const BufferDesc& desc, const void* initial,
                                          const char* label) override;
    std::shared_ptr<Texture> create_texture(const TextureDesc& desc, const SubresourceData* initial,
                                            const TextureLabels& labels) override;
    std::shared_ptr<BlendState> create_blend_state(const BlendDesc& desc,
                                                   const char* label) override;
    std::shared_ptr<DepthState> create_depth_state(const DepthDesc& desc,
                                                   const char* label) override;
    std::shared_ptr<RasterState> create_raster_state(const RasterDesc& desc,
                                                     const char* label) override;
    std::shared_ptr<SamplerState> create_sampler_state(const SamplerDesc& desc,
                                                       const char* label) override;
    void prepare(std::uint8_t program) override;
    void execute(CommandList& list) override;
    void update_buffer(Buffer& buffer, const void* data, std::uint64_t size,
                       const char* label) override;
    void read_texture(const Texture& texture, std::uint32_t subresource,
                      const TextureReader& reader, const char* label) override;
    bool device_lost() const override;
    bool wait_idle() override;
    void set_option(Buffer&, std::uint64_t) override {}

    ID3D11Device* device() const { return device_.Get(); }
    ID3D11DeviceContext* context() const { return context_.Get(); }
    bool has_context1() const { return context1_ != nullptr; }
    bool idle_query_made() const { return idle_query_ != nullptr; }
    bool prepared(std::uint8_t program) const {
        return program < program_count && programs_[program].prepared;
    }

    // How long the release waits for the GPU before it gives up.
    static constexpr unsigned release_wait_ms = 2000;

private:
    void run(const Command& command, const CommandList& list);

    ComPtr<ID3D11Device> device_;
    ComPtr<ID3D11DeviceContext> context_;
    ComPtr<ID3D11DeviceContext1> context1_;
    std::string name_;
    std::array<Program, program_count> programs_;
    std::array<ComPtr<ID3D11InputLayout>, vertex_layout_count> layouts_;
    ComPtr<ID3D11Query> idle_query_;
};

// The release's wait for the GPU: polls `done` every millisecond for at most
// release_wait_ms, then reports the busy GPU once and gives up (false).
bool wait_for_release(const std::string& name, const std::function<bool()>& done);

// The back end's own objects behind interface pointers; a resource of
// another back end is a clear error, never a bad cast.
D3D11Texture& own_texture(const Texture& texture);
D3D11Buffer& own_buffer(const Buffer& buffer);

class D3D11SwapChain final : public SwapChain {
public:
    D3D11SwapChain(std::shared_ptr<D3D11Device> device, ComPtr<IDXGISwapChain> chain)
        : device_(std::move(device)), chain_(std::move(chain)) {}
    void size(std::uint32_t& width, std::uint32_t& height, const char* label) override;
    std::shared_ptr<Texture> back_buffer(bool with_target, const char* label,
                                         const char* target_label) override;
    void resize(std::uint32_t width, std::uint32_t height, const char* label) override;
    std::uint8_t present(std::uint32_t interval, const char* label) override;

private:
    std::shared_ptr<D3D11Device> device_;
    ComPtr<IDXGISwapChain> chain_;
};

}  // namespace tovik::gfx::d3d11::detail
