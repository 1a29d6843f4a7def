// Per-frame cost of the writes a renderer makes: constant-buffer updates
// through the version ring and texture uploads through upload space, on
// whatever Vulkan device the machine has (lavapipe in CI).

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "command_recording.h"
#include "vulkan_core.h"
#include "vulkan_device.h"

namespace {

using namespace tovik::gfx;

std::shared_ptr<Device> make_device(benchmark::State& state) {
    try {
        return vulkan::create_offscreen_device();
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return nullptr;
    }
}

void end_frame(Device& device) {
    vulkan::Core& core = *vulkan::core_of(device);
    std::lock_guard lock(core.mutex);
    core.submit(VK_NULL_HANDLE, 0, VK_NULL_HANDLE);
}

// range(0) constant buffers of 256 bytes, each written once per frame.
void BM_ConstantBufferUpdatesPerFrame(benchmark::State& state) {
    auto device = make_device(state);
    if (!device) return;
    const auto count = static_cast<std::size_t>(state.range(0));
    std::vector<std::shared_ptr<Buffer>> buffers;
    for (std::size_t i = 0; i < count; ++i) {
        buffers.push_back(device->create_buffer({256, usage_dynamic, bind_constant}, nullptr, "Bench"));
    }
    std::vector<std::uint8_t> bytes(256, 7);
    for (auto _ : state) {
        for (auto& buffer : buffers) device->update_buffer(*buffer, bytes.data(), bytes.size(), "Bench");
        end_frame(*device);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
    device->wait_idle();
}
BENCHMARK(BM_ConstantBufferUpdatesPerFrame)->Arg(64)->Arg(1024);

// One box upload of a range(0) x range(0) RGBA8 texture per frame.
void BM_TextureUploadPerFrame(benchmark::State& state) {
    auto device = make_device(state);
    if (!device) return;
    const auto side = static_cast<std::uint32_t>(state.range(0));
    TextureDesc desc;
    desc.width = side;
    desc.height = side;
    desc.bind = bind_sampled;
    auto texture = device->create_texture(desc, nullptr, {"Bench"});
    std::vector<std::uint8_t> texels(std::size_t{side} * side * 4, 9);
    CommandList list;
    for (auto _ : state) {
        record_update_texture(list, *texture, {0, 0, 0, side, side, 1}, texels, side * 4);
        device->execute(list);
        end_frame(*device);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(texels.size()));
    device->wait_idle();
}
BENCHMARK(BM_TextureUploadPerFrame)->Arg(64)->Arg(512);

}  // namespace
