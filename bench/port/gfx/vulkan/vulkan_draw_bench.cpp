// 10,000 draws a frame that alternate between two blend states: the cost of
// lazy state, filtered binds and the pipeline cache, with the pipelines made
// and the pipeline binds issued reported as counters.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "command_recording.h"
#include "vulkan_core.h"
#include "vulkan_device.h"

namespace {

using namespace tovik::gfx;

// An argument of 1 needs the device's dynamic blend and 0 turns it off, so the same frame is timed
// both ways.
void BM_DrawsAlternatingBlendStates(benchmark::State& state) {
    std::shared_ptr<Device> device;
    try {
        device = vulkan::create_offscreen_device();
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
    }
    vulkan::Core& core = *vulkan::core_of(*device);
    const bool dynamic_blend = state.range(0) != 0;
    if (dynamic_blend && !core.dynamic_blend) {
        state.SkipWithError("the device has no dynamic blend state");
        return;
    }
    // A true value gets here only if the flag was already true, so this can clear the flag but
    // never set it. It comes before any state or draw is made, so the whole run sees one value.
    core.dynamic_blend = dynamic_blend;

    TextureDesc target_desc;
    target_desc.width = 16;
    target_desc.height = 16;
    target_desc.bind = bind_render_target | bind_sampled;
    auto target = device->create_texture(target_desc, nullptr, {"Bench target"});
    // One small particle triangle: position, uv, colour.
    const float vertices[3][9] = {{-0.1f, -0.1f, 0, 0, 1, 1, 1, 1, 1},
                                  {-0.1f, 0.1f, 0, 0, 0, 1, 1, 1, 1},
                                  {0.1f, 0.1f, 0, 1, 0, 1, 1, 1, 1}};
    auto vb = device->create_buffer({sizeof vertices, usage_immutable, bind_vertex}, vertices, "Bench");
    BlendDesc additive;
    additive.targets[0] = {true, blend_one, blend_one, blend_op_add, blend_one, blend_one, blend_op_add, 0xF};
    auto opaque = device->create_blend_state({}, "Opaque");
    auto add = device->create_blend_state(additive, "Additive");
    device->prepare(7);

    CommandList list;
    // Read after set-up, so the counters reported below leave out earlier work but include what
    // the first frame makes.
    const std::uint64_t created = core.counters.pipelines_created;
    const std::uint64_t binds = core.counters.pipeline_binds;
    for (auto _ : state) {
        Texture* targets[] = {target.get()};
        const std::uint32_t layers[] = {0};
        record_set_targets(list, targets, layers, nullptr);
        record_set_viewport(list, 0, 0, 16, 16);
        record_set_program(list, 7);
        record_set_vertex_buffer(list, vb.get(), 36);
        for (int i = 0; i < 10000; ++i) {
            // Even draws are opaque, odd ones additive. Draw 9,999 is additive and the next frame
            // starts opaque, so the blend changes before every draw, across frames too.
            record_set_blend(list, (i % 2) ? add.get() : opaque.get());
            record_draw(list, 3);
        }
        device->execute(list);
        // Waiting inside the timed loop makes a frame's time include the device finishing it.
        device->wait_idle();
    }
    // A total for the run: pipelines made once and then reused do not raise it with more
    // iterations, whereas binds are divided by the iteration count.
    state.counters["pipelines_created"] =
        benchmark::Counter(static_cast<double>(core.counters.pipelines_created - created));
    state.counters["binds_per_frame"] = benchmark::Counter(
        static_cast<double>(core.counters.pipeline_binds - binds) / static_cast<double>(state.iterations()));
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_DrawsAlternatingBlendStates)->ArgName("dynamic_blend")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
