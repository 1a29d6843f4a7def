// A frame of 64 coronas through CoronaRenderer::draw (projection, probe
// batching, one vertex upload, probe, reduce and element passes), beside a
// bare loop that uploads the same vertices and records
// the same probe, reduce and element draws. Goal: the bare loop's time over
// the renderer's at least 0.9.

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <vector>

#include "command_recording.h"
#include "corona_renderer.h"
#include "render_bench_device.h"
#include "scene_image_support.h"
#include "scene_renderer.h"

namespace {

using namespace tovik;

// Times a corona frame against hand-recorded draws on the same kind of stage, a scene drawn once
// so that its targets and depth buffer exist and are filled. The bare loop borrows its vertices
// from one real draw and therefore depends on the renderer's vertex layout: 18 per light for probe
// and reduce, followed by the elements of all lights. Both loops wait for the device in each
// iteration, so the time includes the device finishing the work.
constexpr std::uint32_t kSide = 448;
constexpr std::uint32_t kLights = 64;

// The quad lies at z -20, behind the lights at z -5.
Mesh backdrop() {
    Mesh mesh;
    mesh.part_entries.resize(1);
    mesh.part_entries[0].texture_index = -1;
    test::add_quad(mesh, 0, -30, 30, -30, 30, -20, {0.2f, 0.2f, 0.2f, 1.0f});
    return mesh;
}

// An 8 x 8 grid of lights at depth 5 whose probe squares never touch, so all
// are probed in one batch.
std::vector<CoronaSpriteCall> grid() {
    std::vector<CoronaSpriteCall> calls;
    for (std::uint32_t i = 0; i < kLights; ++i) {
        CoronaSpriteCall call;
        // The factor 5 cancels the division by depth, which leaves neighbours 0.2 apart from -0.7
        // to 0.7. Light 10 is in column 2 of row 1, so x is (0.4 - 0.7) * 5 = -1.5 and y is (0.2 -
        // 0.7) * 5 = -2.5.
        call.position = {(float(i % 8) * 0.2f - 0.7f) * 5.0f, (float(i / 8) * 0.2f - 0.7f) * 5.0f,
                         -5.0f};
        call.element_count = 1;
        // Must match the key given to set_element_texture in both benchmarks.
        call.texture_keys[0] = 1;
        call.colours[0] = {1.0f, 0.8f, 0.6f, 1.0f};
        call.sizes[0] = 1.0f;
        call.size_scale = 1.0f;
        calls.push_back(call);
    }
    return calls;
}

Texture flare() {
    Texture t;
    t.width = 16;
    t.height = 16;
    t.rgba.assign(16 * 16 * 4, 0xC0);
    return t;
}

struct Stage {
    // The chain and the scene are built from the member device, because the parameter d has been
    // moved from by then.
    explicit Stage(std::shared_ptr<gfx::Device> d)
        : device(std::move(d)),
          chain(std::make_shared<test::TargetSwapChain>(device, kSide)),
          mesh(backdrop()),
          scene({device, chain, "bench", false}, mesh, {}, textures) {
        scene.plan = {{DrawPlanItem::kScene, 0, 1, false}};
        DrawOptions options;
        options.vertex_lighting_only = true;
        scene.draw_plan(test::straight_ahead_camera(), options);
    }
    // Members are initialised in this order, not in that of the initialiser list. The scene comes
    // last because it is built from all the others.
    std::shared_ptr<gfx::Device> device;
    std::shared_ptr<test::TargetSwapChain> chain;
    std::vector<Texture> textures;
    Mesh mesh;
    SceneRenderer scene;
};

void corona_frame(benchmark::State& state) {
    auto device = bench::render_bench_device(state);
    if (!device) return;
    Stage stage(device);
    CoronaRenderer coronas(stage.scene);
    coronas.set_element_texture(1, flare(), 0);
    const std::vector<CoronaSpriteCall> calls = grid();
    // The bare benchmark repeats these camera values for its one draw; if they differ, the two
    // loops no longer draw the same vertices.
    const CoronaCamera camera{0.5f, 10.0f, false, 0.0f, 0.0f, 0.0f};
    for (auto _ : state) {
        benchmark::DoNotOptimize(coronas.draw(calls, camera, false));
        device->wait_idle();
    }
}

void bare_probe_and_element_draws(benchmark::State& state) {
    auto device = bench::render_bench_device(state);
    if (!device) return;
    Stage stage(device);
    // The same objects the renderer makes.
    device->prepare(8);
    device->prepare(9);
    device->prepare(10);
    // The destination keeps its full weight and the source adds nothing to alpha, so elements add
    // up in colour and leave the target's alpha alone.
    gfx::BlendDesc add;
    add.targets[0].enable = true;
    add.targets[0].dst_color = gfx::blend_one;
    add.targets[0].src_alpha = gfx::blend_zero;
    add.targets[0].dst_alpha = gfx::blend_one;
    auto blend = device->create_blend_state(add, "bench blend");
    auto raster = device->create_raster_state({}, "bench raster");
    auto probe_depth = device->create_depth_state({true, false, gfx::compare_less_equal}, "probe");
    auto no_depth = device->create_depth_state({false, false, gfx::compare_always}, "none");
    auto sampler = device->create_sampler_state({gfx::filter_linear, true, 0.0f, false}, "s");
    gfx::TextureDesc desc;
    // One texel per light: the reduce pass writes it and the element pass samples it, hence both
    // bind flags.
    desc.width = kLights;
    desc.height = 1;
    desc.format = gfx::format_r32f;
    desc.bind = gfx::bind_sampled | gfx::bind_render_target;
    auto reduce = device->create_texture(desc, nullptr, {"bench reduce"});
    const Texture image = flare();
    // Reset so that the float format and the render target flag do not carry over to the element
    // texture.
    desc = {};
    desc.width = image.width;
    desc.height = image.height;
    desc.usage = gfx::usage_immutable;
    desc.bind = gfx::bind_sampled;
    const gfx::SubresourceData initial{image.rgba.data(), image.width * 4};
    auto element = device->create_texture(desc, &initial, {"bench element"});
    // The vertices the renderer uploads for the grid, taken from one draw.
    std::vector<CoronaVertex> vertices;
    {
        CoronaRenderer coronas(stage.scene);
        coronas.set_element_texture(1, image, 0);
        coronas.draw(grid(), {0.5f, 10.0f, false, 0.0f, 0.0f, 0.0f}, false);
        vertices = coronas.vertices();
        // The renderer is destroyed at the end of this block, so the device finishes its work
        // first. The vertices have been copied out.
        device->wait_idle();
    }
    const std::uint64_t bytes = vertices.size() * sizeof(CoronaVertex);
    auto buffer =
        device->create_buffer({bytes, gfx::usage_dynamic, gfx::bind_vertex}, nullptr, "bench vb");
    SceneRenderer& scene = stage.scene;
    gfx::CommandList list;
    gfx::Texture* const none[2] = {nullptr, nullptr};
    gfx::Texture* const alpha[1] = {scene.frame_alpha_target()};
    gfx::Texture* const reduce_target[1] = {reduce.get()};
    gfx::Texture* const colour[1] = {scene.back_buffer()};
    gfx::Texture* const bound[2] = {element.get(), reduce.get()};
    for (auto _ : state) {
        device->update_buffer(*buffer, vertices.data(), bytes, "bench upload");
        // Both parts are emptied, or each frame would replay the commands of the frames before it.
        list.commands.clear();
        list.payload.clear();
        gfx::record_set_vertex_buffer(list, buffer.get(), sizeof(CoronaVertex));
        gfx::record_set_raster(list, raster.get());
        // Unbinds the textures before the alpha target is drawn to, since the reduce pass samples
        // that same image.
        gfx::record_set_textures(list, 0, none);
        gfx::record_set_targets(list, alpha, {}, scene.depth_buffer());
        gfx::record_set_viewport(list, 0.0f, 0.0f, float(kSide), float(kSide));
        gfx::record_set_blend(list, nullptr);
        gfx::record_set_depth(list, probe_depth.get());
        gfx::record_set_program(list, 8);
        // Each light owns 18 consecutive vertices, 12 for the probe and 6 for the reduce. Light 1
        // probes with vertices 18 to 29 and reduces with 30 to 35.
        for (std::uint32_t i = 0; i < kLights; ++i) gfx::record_draw(list, 12, i * 18);
        gfx::record_set_targets(list, reduce_target, {}, nullptr);
        gfx::record_set_depth(list, no_depth.get());
        gfx::record_set_program(list, 9);
        gfx::record_set_sampler(list, 0, sampler.get());
        gfx::record_set_textures(list, 0, alpha);
        for (std::uint32_t i = 0; i < kLights; ++i) {
            // A viewport of one pixel directs each light's result to its own texel; light 5 writes
            // at x 5.
            gfx::record_set_viewport(list, float(i), 0.0f, 1.0f, 1.0f);
            gfx::record_draw(list, 6, i * 18 + 12);
        }
        gfx::record_set_textures(list, 0, none);
        gfx::record_set_targets(list, colour, {}, nullptr);
        gfx::record_set_viewport(list, 0.0f, 0.0f, float(kSide), float(kSide));
        gfx::record_set_blend(list, blend.get());
        gfx::record_set_program(list, 10);
        gfx::record_set_textures(list, 0, bound);
        // The elements start after all the probe and reduce vertices, at 64 * 18 = 1152, and one
        // draw covers the 64 * 6 = 384 that follow.
        gfx::record_draw(list, kLights * 6, kLights * 18);
        gfx::record_set_textures(list, 0, none);
        gfx::record_set_blend(list, nullptr);
        device->execute(list);
        device->wait_idle();
    }
}

BENCHMARK(corona_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(bare_probe_and_element_draws)->Unit(benchmark::kMicrosecond);

}  // namespace
