// 10,000 scene surfaces a frame through draw_plan, beside a bare loop that
// records the same draws with every state set again before each draw and no
// tracking; draws reaching the device are counted with and without the draw
// merge.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "command_recording.h"
#include "render_bench_device.h"
#include "scene_image_support.h"
#include "scene_renderer.h"
#include "vulkan_core.h"

namespace {

using namespace tovik;

// Draws one generated mesh of small quads into a 64 x 64 target in two ways and reports draws per
// frame as the growth of the core's draw counter divided by the iterations. BM_DrawPlan hands the
// mesh to a SceneRenderer, with merging off and then on. BM_BareDrawLoop creates its own buffers
// and states and records each frame by hand, picking the blend by a surface's part_entry. Both
// wait for the device inside the timed loop, so an iteration covers more than recording.
constexpr std::uint32_t kSurfaces = 10000;
constexpr std::uint32_t kSide = 64;
// 10,000 / 25 gives 400 runs, so joining only neighbours of one material in mesh order cannot
// bring a frame below 400 draws.
constexpr std::uint32_t kRun = 25;  // surfaces of one material in a row

// 100 x 100 small quads, in runs of one material; materials alternate
// between the preview blend and the console's additive FIX blend.
Mesh bench_scene() {
    Mesh mesh;
    mesh.part_entries.resize(2);
    // The texture list passed to the renderer is empty, so neither entry may name a slot in it.
    mesh.part_entries[0].texture_index = -1;
    mesh.part_entries[1].texture_index = -1;
    // The upper half is widened to 64 bits before the shift, since shifting a 32-bit int by 32 is
    // undefined.
    mesh.part_entries[1].rq_alpha = 0x68 | (std::uint64_t{0x40} << 32);
    for (std::uint32_t s = 0; s < kSurfaces; ++s) {
        // Cells are 0.02 wide and cover -1 to 1, so neighbouring quads share edges: surface 250 is
        // column 50, row 2, at x = 0, y = -0.96.
        const float x = float(s % 100) / 50.0f - 1.0f;
        const float y = float(s / 100) / 50.0f - 1.0f;
        // Taken before the four corners are appended, because indices count from the start of the
        // whole mesh: surface 3 gets base 12 and first index 18.
        const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
        for (int k = 0; k < 4; ++k) {
            MeshVertex v;
            v.x = x + 0.02f * float(k & 1);
            v.y = y + 0.02f * float(k >> 1);
            v.z = -2.0f;
            v.nz = 1.0f;
            v.r = v.g = v.b = v.a = 0.5f;
            mesh.vertices.push_back(v);
        }
        const auto first = static_cast<std::uint32_t>(mesh.indices.size());
        // Corner numbers hold x in bit 0 and y in bit 1, so the two triangles share the edge 1-2
        // and wind the same way.
        for (std::uint32_t i : {0u, 1u, 2u, 2u, 1u, 3u}) mesh.indices.push_back(base + i);
        mesh.surfaces.push_back({(s / kRun) % 2, first, 6, 0});
    }
    return mesh;
}

void BM_DrawPlan(benchmark::State& state) {
    const std::shared_ptr<gfx::Device> device = bench::render_bench_device(state);
    if (!device) return;
    gfx::set_draw_merge(state.range(0) != 0);
    const Mesh scene = bench_scene();
    const std::vector<Texture> textures;
    SceneRenderer renderer(
        {device, std::make_shared<test::TargetSwapChain>(device, kSide), "bench", false}, scene, {},
        textures);
    DrawOptions options;
    options.vertex_lighting_only = true;
    gfx::vulkan::Core& core = *gfx::vulkan::core_of(*device);
    // One untimed frame keeps first-draw work out of the timing, and its draws out of the baseline
    // read below.
    renderer.draw_plan(test::straight_ahead_camera(), options);
    device->wait_idle();
    const std::uint64_t draws = core.counters.draws;
    for (auto _ : state) {
        renderer.draw_plan(test::straight_ahead_camera(), options);
        device->wait_idle();
    }
    state.counters["draws_per_frame"] =
        benchmark::Counter(double(core.counters.draws - draws) / double(state.iterations()));
    // Counts surfaces and not draws, so the rate stays comparable when merging lowers the draw
    // count.
    state.SetItemsProcessed(state.iterations() * kSurfaces);
    // The merge switch belongs to no object here, so it would otherwise stay on for benchmarks
    // that run later in the process.
    gfx::set_draw_merge(false);
}
BENCHMARK(BM_DrawPlan)->ArgName("merge_draws")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same frame with no state tracking: every surface sets its blend again
// before its draw.
void BM_BareDrawLoop(benchmark::State& state) {
    const std::shared_ptr<gfx::Device> device = bench::render_bench_device(state);
    if (!device) return;
    const Mesh scene = bench_scene();
    test::TargetSwapChain chain(device, kSide);
    auto target = chain.back_buffer(true, nullptr, nullptr);
    gfx::TextureDesc depth_desc;
    depth_desc.width = kSide;
    depth_desc.height = kSide;
    depth_desc.format = gfx::format_d24s8;
    depth_desc.bind = gfx::bind_depth;
    auto depth = device->create_texture(depth_desc, nullptr, {"Bench depth"});
    auto vertices = device->create_buffer(
        {scene.vertices.size() * sizeof(MeshVertex), gfx::usage_immutable, gfx::bind_vertex},
        scene.vertices.data(), "Bench vertices");
    auto indices =
        device->create_buffer({scene.indices.size() * 4, gfx::usage_immutable, gfx::bind_index},
                              scene.indices.data(), "Bench indices");
    auto constants =
        device->create_buffer({sizeof(SceneConstants), gfx::usage_default, gfx::bind_constant},
                              nullptr, "Bench constants");
    gfx::BlendDesc preview;
    preview.targets[0] = {
        true,           gfx::blend_src_alpha, gfx::blend_inv_src_alpha, gfx::blend_op_add,
        gfx::blend_one, gfx::blend_zero,      gfx::blend_op_add,        0xF};
    gfx::BlendDesc additive;
    additive.targets[0] = {true,           gfx::blend_factor, gfx::blend_one,    gfx::blend_op_add,
                           gfx::blend_one, gfx::blend_zero,   gfx::blend_op_add, 0x7};
    // Indexed by part_entry in the draw loop, so the order must match bench_scene: 0 is the
    // preview blend, 1 the additive one.
    auto blends = std::array{device->create_blend_state(preview, "Preview"),
                             device->create_blend_state(additive, "Additive")};
    auto depth_state = device->create_depth_state({true, true, gfx::compare_less_equal}, "Depth");
    device->prepare(0);
    SceneConstants block;
    block.options = {0, 0, 1, 0};
    block.alpha_test = {0, 0, 0, 0};
    const auto* block_bytes = reinterpret_cast<const std::uint8_t*>(&block);
    gfx::CommandList list;
    gfx::vulkan::Core& core = *gfx::vulkan::core_of(*device);
    std::size_t commands = 0;
    const std::uint64_t draws = core.counters.draws;
    for (auto _ : state) {
        gfx::record_clear_color(list, *target, 0, {0, 0, 0, 1});
        gfx::record_clear_depth(list, *depth, true, 1.0f, true, 0);
        gfx::Texture* targets[] = {target.get()};
        const std::uint32_t layers[] = {0};
        gfx::record_set_targets(list, targets, layers, depth.get());
        gfx::record_set_viewport(list, 0, 0, kSide, kSide);
        gfx::record_set_program(list, 0);
        gfx::Buffer* slot0[] = {constants.get()};
        gfx::record_set_constant_buffers(list, 0, slot0, gfx::stage_vertex | gfx::stage_pixel);
        gfx::record_set_vertex_buffer(list, vertices.get(), 60);
        gfx::record_set_index_buffer(list, indices.get());
        gfx::record_set_depth(list, depth_state.get());
        // Only the additive blend uses the factor: a source colour of 0.5 adds 0.25 to the target.
        const float factor[4] = {0.5f, 0.5f, 0.5f, 0.5f};
        gfx::record_update_buffer(list, *constants,
                                  std::span<const std::uint8_t>(block_bytes, sizeof block));
        // Two record calls a surface make 20,000 a frame on top of the ten above, as the blend is
        // also repeated inside a run.
        for (const MeshSurface& surface : scene.surfaces) {
            gfx::record_set_blend(list, blends[surface.part_entry].get(), factor);
            gfx::record_draw_indexed(list, surface.index_count, surface.first_index);
        }
        // Read before execute, so the value does not depend on what that call does to the list;
        // the last frame's count is the one reported.
        commands = list.commands.size();
        device->execute(list);
        device->wait_idle();
    }
    state.counters["commands_per_frame"] = benchmark::Counter(double(commands));
    state.counters["draws_per_frame"] =
        benchmark::Counter(double(core.counters.draws - draws) / double(state.iterations()));
    state.SetItemsProcessed(state.iterations() * kSurfaces);
}
BENCHMARK(BM_BareDrawLoop)->Unit(benchmark::kMillisecond);

}  // namespace
