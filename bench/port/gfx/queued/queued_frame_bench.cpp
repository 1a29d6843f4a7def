// A steady frame of 2,000 commands through the queued device over the
// recording device: the game thread's share once the frame is recorded
// (execute, update, present and the hand-off, without the wait for the
// render thread) beside a memcpy of
// the frame's commands and payload, which is what handing the frame over by
// copy would cost at least. Allocations of the game thread are counted.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "command_recording.h"
#include "queued_device.h"
#include "recording_device.h"
#include "render_thread.h"
#include "render_thread_core.h"

namespace {

thread_local bool counting = false;
thread_local std::uint64_t allocations = 0;

}  // namespace

// GCC pairs the replaced operators with the library's and warns about
// malloc and free; they are a matched pair here.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    if (counting) ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace tovik::gfx {
namespace {

constexpr int commands_per_frame = 2000;
constexpr int draws_per_frame = commands_per_frame / 4;  // program, buffer, update, draw

struct Scene {
    std::shared_ptr<Buffer> vertices;
    std::shared_ptr<Buffer> constants;
    std::uint8_t constant_bytes[64] = {};
};

Scene make_scene(Device& device) {
    Scene scene;
    scene.vertices = device.create_buffer({240, usage_default, bind_vertex}, nullptr, "Vertices");
    scene.constants =
        device.create_buffer({64, usage_dynamic, bind_constant}, nullptr, "Constants");
    return scene;
}

void record_frame(CommandList& list, const Scene& scene) {
    for (int i = 0; i < draws_per_frame; ++i) {
        record_set_program(list, 3);
        record_set_vertex_buffer(list, scene.vertices.get(), 40);
        record_update_buffer(list, *scene.constants, scene.constant_bytes);
        record_draw(list, 6);
    }
}

void BM_QueuedFrame(benchmark::State& state) {
    RenderThread thread(true);
    Display real = make_recording_display(64, 64);
    auto& recording = dynamic_cast<RecordingDevice&>(*real.device);
    Display display = make_queued_device(thread, real);
    display.device->prepare(3);
    const Scene scene = make_scene(*display.device);
    CommandList list;
    std::uint64_t frame = 0;
    std::uint64_t frame_allocations = 0;
    std::uint64_t measured = 0;
    for (auto _ : state) {
        if (frame % 64 == 0) {
            // The recording device keeps every list it ran: let it forget.
            thread.flush();
            recording.forget_history();
        }
        ++frame;
        counting = true;
        allocations = 0;
        record_frame(list, scene);  // into pooled storage: no allocation either
        const auto start = std::chrono::steady_clock::now();
        display.device->execute(list);
        display.device->update_buffer(*scene.constants, scene.constant_bytes, 64,
                                      "Update constants");
        display.swap_chain->present(1, "Present");
        thread.end_frame(frame);
        counting = false;
        const double total =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double wait = thread.core()->waits.back().milliseconds / 1000.0;
        state.SetIterationTime(total - wait);
        if (frame > 16) {  // after the pools have filled
            frame_allocations += allocations;
            ++measured;
        }
    }
    thread.flush();
    state.counters["allocations_per_frame"] =
        measured ? static_cast<double>(frame_allocations) / static_cast<double>(measured) : 0.0;
}
BENCHMARK(BM_QueuedFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Hand-off by copy: the frame's commands and payload copied once.
void BM_MemcpyOfFrame(benchmark::State& state) {
    Display real = make_recording_display(64, 64);
    const Scene scene = make_scene(*real.device);
    CommandList list;
    record_frame(list, scene);
    std::vector<Command> commands(list.commands.size());
    std::vector<std::uint8_t> payload(list.payload.size());
    for (auto _ : state) {
        std::memcpy(commands.data(), list.commands.data(), list.commands.size() * sizeof(Command));
        std::memcpy(payload.data(), list.payload.data(), list.payload.size());
        benchmark::DoNotOptimize(commands.data());
        benchmark::DoNotOptimize(payload.data());
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] =
        static_cast<double>(list.commands.size() * sizeof(Command) + list.payload.size());
}
BENCHMARK(BM_MemcpyOfFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tovik::gfx
