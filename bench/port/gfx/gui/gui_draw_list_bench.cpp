// A 2,000-batch HUD frame (sprites, triangles, lines, a shared batch, a figure)
// through draw_list on the offscreen device, beside the bare frame: one write
// of the same device vertices and one draw. Both wait for the device, so the
// ratio is the renderer's own cost per frame. The allocations counter counts
// every operator new of a steady frame (the device's included).

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "command_recording.h"
#include "gui_renderer.h"
#include "renderer_choice.h"

namespace {

std::atomic<std::uint64_t> g_allocations{0};

}  // namespace

// GCC pairs the replaced operators with the library's and warns about
// malloc and free; they are a matched pair here.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using namespace tovik;

GuiVertex vertex(float x, float y, float z = 0) {
    GuiVertex v;
    v.x = x;
    v.y = y;
    v.z = z;
    v.w = 1;
    v.r = v.g = v.b = v.a = 128;
    v.s = 2048 + (x + 320) / 640;
    v.t = 2048 + (224 - y) / 448;
    return v;
}

GuiDrawList hud_frame() {
    GuiDrawList list;
    auto shared = std::make_shared<const std::vector<GuiVertex>>(
        std::vector<GuiVertex>{vertex(-20, -20, 10), vertex(20, -20, 10), vertex(0, 20, 10)});
    // 1,949 widget and text batches in blocks of 100 (60 glyph pairs of one
    // font, then 30 panels and 10 lines, untextured), one shared reticle,
    // then a figure of 50 batches (one depth run).
    for (int i = 0; i < 2000; ++i) {
        const float x = float(i % 40) * 16 - 320, y = float(i / 40) * 8 - 224;
        GuiBatch b = default_gui_batch();
        const int kind = i >= 1950 ? 9 : i == 1949 ? 8 : i % 100 < 60 ? 0 : i % 100 < 90 ? 4 : 7;
        switch (kind) {
            case 0:
            case 1:
            case 2:
            case 3:  // text sprites: two glyphs
                b.flags = kGuiTexturedFlag;
                b.slot = 12;
                b.strips = {4};
                b.vertices = {vertex(x, y), vertex(x + 6, y + 7), vertex(x + 7, y),
                              vertex(x + 13, y + 7)};
                break;
            case 4:
            case 5:
            case 6:  // widget rectangles
                b.flush = kGuiTriangleFlush;
                b.slot = 16;
                b.strips = {6};
                b.vertices = {vertex(x, y),     vertex(x + 14, y), vertex(x, y + 6),
                              vertex(x, y + 6), vertex(x + 14, y), vertex(x + 14, y + 6)};
                break;
            case 7:  // line
                b.flush = kGuiLineFlush;
                b.strips = {2};
                b.vertices = {vertex(x, y), vertex(x + 10, y + 5)};
                break;
            case 8:  // the shared reticle
                b.flush = kGuiSharedFlush;
                b.shared_vertices = shared;
                b.strips = {3};
                break;
            default:  // figure
                b.flush = 0x2BFA90;
                b.own_clip = true;
                b.clip_matrix = kGuiIdentity;
                b.strips = {3};
                b.vertices = {vertex(x / 320, y / 224, 0.5f), vertex((x + 8) / 320, y / 224, 0.5f),
                              vertex(x / 320, (y + 8) / 224, 0.5f)};
                break;
        }
        list.batches.push_back(b);
    }
    return list;
}

struct Bench {
    std::shared_ptr<gfx::Device> device;
    std::unique_ptr<GuiRenderer> renderer;
    GuiDrawList list;

    bool make(benchmark::State& state) {
        try {
            device = gfx::offscreen_device("Bench GUI device");
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            return false;
        }
        renderer = std::make_unique<GuiRenderer>(device, 640, 448);
        Texture image;
        image.width = image.height = 4;
        image.rgba.assign(64, 0x90);
        for (std::uint32_t slot : {12u, 13u, 14u, 16u}) renderer->set_texture(slot, image);
        list = hud_frame();
        return true;
    }
};

void BM_DrawListHudFrame(benchmark::State& state) {
    Bench b;
    if (!b.make(state)) return;
    for (int warm = 0; warm < 3; ++warm) {
        b.renderer->draw(b.list);
        b.device->wait_idle();
    }
    const std::uint64_t before = g_allocations.load();
    for (auto _ : state) {
        b.renderer->draw(b.list);
        b.device->wait_idle();
    }
    state.counters["allocations_per_frame"] =
        benchmark::Counter(double(g_allocations.load() - before) / double(state.iterations()));
    state.counters["vertices"] = double(b.renderer->frame_vertices.size());
    state.counters["vertex_capacity"] = double(b.renderer->vertex_capacity);
}
BENCHMARK(BM_DrawListHudFrame)->Unit(benchmark::kMicrosecond);

void BM_BareUploadAndOneDraw(benchmark::State& state) {
    Bench b;
    if (!b.make(state)) return;
    b.renderer->draw(b.list);
    b.device->wait_idle();
    const std::vector<GuiDeviceVertex> vertices = b.renderer->frame_vertices;
    gfx::Texture* const targets[] = {b.renderer->target.get()};
    const std::uint32_t layers[] = {0};
    gfx::Texture* const textures[] = {b.renderer->slot_view(16)};
    gfx::CommandList list;
    const std::uint64_t before = g_allocations.load();
    for (auto _ : state) {
        b.device->update_buffer(*b.renderer->vertex_buffer, vertices.data(),
                                vertices.size() * sizeof(GuiDeviceVertex), "Bench vertices");
        gfx::record_set_targets(list, targets, layers, nullptr);
        gfx::record_set_raster(list, b.renderer->raster.get());
        gfx::record_set_depth(list, b.renderer->gui_depth_state.get());
        gfx::record_set_program(list, kGuiProgram);
        gfx::record_set_vertex_buffer(list, b.renderer->vertex_buffer.get(),
                                      sizeof(GuiDeviceVertex));
        gfx::record_set_viewport(list, 0, 0, 640, 448);
        gfx::record_set_blend(list, b.renderer->gui_blend.get());
        gfx::record_set_sampler(list, 0, b.renderer->linear_sampler.get());
        gfx::record_set_textures(list, 0, textures);
        gfx::record_draw(list, static_cast<std::uint32_t>(vertices.size()), 0);
        b.device->execute(list);
        b.device->wait_idle();
    }
    state.counters["allocations_per_frame"] =
        benchmark::Counter(double(g_allocations.load() - before) / double(state.iterations()));
}
BENCHMARK(BM_BareUploadAndOneDraw)->Unit(benchmark::kMicrosecond);

}  // namespace
