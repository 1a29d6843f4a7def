// A steady particle frame on the machine's Vulkan device (lavapipe in CI):
// 2,000 sprites in four batches of the four sprite blends and one heat-haze
// batch after the ScreenFxBuf copy, through ParticleRenderer::draw, with the
// heap allocations of each frame counted once the vertex buffers and the
// draw list have grown. Goal: no allocation in a steady frame. The count
// includes the device's own: the Vulkan device's ring of dynamic buffer
// versions is a deque that takes a new node every sixteen writes, which the
// device-free builder's benchmark (no allocation) tells apart.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "heap_counter.h"
#include "particle_renderer.h"
#include "render_bench_device.h"
#include "scene_image_support.h"
#include "scene_renderer.h"

namespace {

using namespace tovik;

constexpr std::uint32_t kSide = 256;
const auto* const kDefinition = reinterpret_cast<const particle::ParticleDefinition*>(0x40);

std::vector<particle::ParticleSpriteBatch> frame_batches() {
    const std::uint64_t blends[4] = {0x8000000044, 0x8000000068, 0x8000000048, 0x8000000046};
    std::vector<particle::ParticleSpriteBatch> batches(5);
    for (std::uint32_t b = 0; b < 5; ++b) {
        auto& batch = batches[b];
        batch.definition = kDefinition;
        batch.program = b == 4 ? particle::kHeatHazeProgram : 0x5E0;
        batch.blend = b == 4 ? 0 : blends[b];
        for (std::uint32_t i = 0; i < 400; ++i) {
            particle::ParticleSprite s;
            const auto x = static_cast<std::int32_t>((i * 37) % 240) * 16;
            const auto y = static_cast<std::int32_t>((i * 53) % 240) * 16;
            s.xy0 = {x, y};
            s.xy1 = {x + 128, y + 128};
            s.z1 = 0x100;
            s.stq0 = {0.0f, 0.0f, 1.0f};
            s.stq1 = {1.0f, 1.0f, 1.0f};
            s.colour = {0x80, 0x40, 0x20, 0x40};
            s.uv0 = {0.25f, 0.25f};
            s.uv1 = {0.75f, 0.75f};
            batch.sprites.push_back(s);
        }
    }
    return batches;
}

void steady_particle_frame(benchmark::State& state) {
    auto device = bench::render_bench_device(state);
    if (!device) return;
    auto chain = std::make_shared<test::TargetSwapChain>(device, kSide);
    Mesh mesh;
    mesh.part_entries.resize(1);
    mesh.part_entries[0].texture_index = -1;
    test::add_quad(mesh, 0, -6, 6, -6, 6, -3, {0.3f, 0.3f, 0.3f, 1.0f});
    const std::vector<Texture> textures;
    SceneRenderer scene({device, chain, "bench", false}, mesh, {}, textures);
    DrawOptions options;
    options.vertex_lighting_only = true;
    scene.draw_plan(test::straight_ahead_camera(), options);
    ParticleRenderer particles(scene);
    Texture texel;
    texel.width = 1;
    texel.height = 1;
    texel.rgba = {255, 255, 255, 128};
    particles.set_definition_texture(kDefinition, texel);
    const auto batches = frame_batches();
    particles.copy_screen_fx_buffer();
    particles.draw(batches);  // grows the buffers and the draw list
    device->wait_idle();
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const std::uint64_t before = bench::heap_allocations();
        benchmark::DoNotOptimize(particles.draw(batches));
        allocations += bench::heap_allocations() - before;
        device->wait_idle();
    }
    state.counters["allocations_per_frame"] = benchmark::Counter(
        static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}

BENCHMARK(steady_particle_frame)->Unit(benchmark::kMicrosecond);

}  // namespace
