/*
 * Carries the device side of the Direct3D 11 back end: lifetime, waiting for the GPU, mapped
 * transfers and the checks on neutral handles. make_device wraps a device and context, and the
 * destructor drains the GPU before dropping them. Map results pass through counted first, so a
 * mapping can be undone before the error is raised.
 */
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "d3d11_factories.h"
#include "d3d11_internal.h"
#include "device_lost.h"

namespace tovik::gfx::d3d11 {
namespace detail {

void check(HRESULT result, const char* label) {
    check_device_hresult(static_cast<std::int32_t>(result), label);
}

namespace {

// The first three steps of check_device_hresult, so a caller can undo what a
// failed call left behind (a mapping) before the error is raised.
HRESULT counted(HRESULT result, const char* label) {
    return static_cast<HRESULT>(inject_device_loss(static_cast<std::int32_t>(result), label));
}

}  // namespace

// Polls `done` about once a millisecond until it holds or release_wait_ms has passed; false means
// the time ran out. The test comes first, so an idle GPU costs no sleep.
bool wait_for_release(const std::string& name, const std::function<bool()>& done) {
    const auto start = std::chrono::steady_clock::now();
    while (!done()) {
        if (std::chrono::steady_clock::now() - start >
            std::chrono::milliseconds(D3D11Device::release_wait_ms)) {
            std::fprintf(
                stderr,
                "gfx d3d11 (port-only, 132ws8): %s: the GPU was still busy %u ms after the "
                "release's flush; released anyway\n",
                name.c_str(), D3D11Device::release_wait_ms);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

D3D11Device::D3D11Device(ComPtr<ID3D11Device> device, ComPtr<ID3D11DeviceContext> context,
                         std::string name)
    : device_(std::move(device)), context_(std::move(context)), name_(std::move(name)) {
    // Without the version-1 context, rectangle clears are skipped.
    context_.As(&context1_);
}

D3D11Device::~D3D11Device() {
    // Bindings hold references, so they are cleared before the flush; Direct3D can then carry out
    // destructions it had put off.
    context_->ClearState();
    context_->Flush();
    D3D11_QUERY_DESC desc{D3D11_QUERY_EVENT, 0};
    ComPtr<ID3D11Query> query;
    if (SUCCEEDED(device_->CreateQuery(&desc, &query))) {
        context_->End(query.Get());
        // Only S_FALSE means still pending. An error, as from a removed device, also ends the
        // wait.
        wait_for_release(name_,
                         [&] { return context_->GetData(query.Get(), nullptr, 0, 0) != S_FALSE; });
    }
    // Objects made from the device go first, then the contexts, and the device last.
    idle_query_.Reset();
    for (auto& layout : layouts_) layout.Reset();
    programs_ = {};
    context1_.Reset();
    context_.Reset();
    device_.Reset();
}

void D3D11Device::update_buffer(Buffer& buffer, const void* data, std::uint64_t size,
                                const char* label) {
    D3D11Buffer& target = own_buffer(buffer);
    D3D11_MAPPED_SUBRESOURCE mapped{};
    // Discard hands out fresh memory while the GPU may still read the old. Earlier contents are
    // gone: writing 64 bytes of a 256-byte buffer leaves 192 undefined.
    const HRESULT result =
        counted(context_->Map(target.buffer.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), label);
    // A loss can be injected after Map succeeded; a non-null pointer shows that the mapping exists
    // and must be undone before the raise.
    if (is_device_loss_result(result) && mapped.pData) context_->Unmap(target.buffer.Get(), 0);
    check_hresult(result, label);
    // Never past the mapping: at most the buffer's size is written.
    std::memcpy(mapped.pData, data, static_cast<std::size_t>(std::min(size, buffer.desc().size)));
    context_->Unmap(target.buffer.Get(), 0);
}

void D3D11Device::read_texture(const Texture& texture, std::uint32_t subresource,
                               const TextureReader& reader, const char* label) {
    D3D11Texture& source = own_texture(texture);
    D3D11_MAPPED_SUBRESOURCE mapped{};
    // Without the do-not-wait flag, Map blocks until the GPU has finished writing the texture.
    const HRESULT result = counted(
        context_->Map(source.texture.Get(), subresource, D3D11_MAP_READ, 0, &mapped), label);
    if (is_device_loss_result(result) && mapped.pData)
        context_->Unmap(source.texture.Get(), subresource);
    check_hresult(result, label);
    try {
        // The pointer is valid only during this call. Rows lie RowPitch bytes apart, which may
        // exceed the width's own bytes.
        reader(static_cast<const std::uint8_t*>(mapped.pData), mapped.RowPitch);
    } catch (...) {
        context_->Unmap(source.texture.Get(), subresource);
        throw;
    }
    context_->Unmap(source.texture.Get(), subresource);
}

bool D3D11Device::device_lost() const {
    return device_->GetDeviceRemovedReason() != S_OK;
}

// Waits without a time limit, unlike the destructor. The query is made once and reused; false
// means it could not be made.
bool D3D11Device::wait_idle() {
    if (!idle_query_) {
        D3D11_QUERY_DESC desc{D3D11_QUERY_EVENT, 0};
        if (FAILED(device_->CreateQuery(&desc, &idle_query_))) {
            idle_query_.Reset();
            return false;
        }
    }
    context_->End(idle_query_.Get());
    while (context_->GetData(idle_query_.Get(), nullptr, 0, 0) == S_FALSE)
        std::this_thread::yield();
    return true;
}

// Neutral handles arrive const while Direct3D calls need mutable objects, hence the cast after the
// type check.
D3D11Texture& own_texture(const Texture& texture) {
    auto* own = dynamic_cast<const D3D11Texture*>(&texture);
    if (!own) throw std::runtime_error("gfx d3d11: a texture made by another back end");
    return const_cast<D3D11Texture&>(*own);
}

D3D11Buffer& own_buffer(const Buffer& buffer) {
    auto* own = dynamic_cast<const D3D11Buffer*>(&buffer);
    if (!own) throw std::runtime_error("gfx d3d11: a buffer made by another back end");
    return const_cast<D3D11Buffer&>(*own);
}

}  // namespace detail

std::shared_ptr<Device> make_device(ID3D11Device* device, ID3D11DeviceContext* context,
                                    std::string name) {
    // Both references are adopted before the null test, so if one pointer is null the other is
    // still released by the throw.
    detail::ComPtr<ID3D11Device> owned_device = detail::adopt(device);
    detail::ComPtr<ID3D11DeviceContext> owned_context = detail::adopt(context);
    if (!device || !context) throw std::runtime_error("gfx d3d11: no device");
    return std::make_shared<detail::D3D11Device>(std::move(owned_device), std::move(owned_context),
                                                 std::move(name));
}

}  // namespace tovik::gfx::d3d11
