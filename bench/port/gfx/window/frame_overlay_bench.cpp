// An unchanged overlay's draw against executing the one copy command it comes
// down to, which is the floor: both on an offscreen device of the renderer
// choice (lavapipe on Linux).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "command_recording.h"
#include "frame_overlay.h"
#include "renderer_choice.h"

namespace {

struct Scene {
    std::shared_ptr<tovik::gfx::Device> device;
    std::shared_ptr<tovik::gfx::Texture> target;
    std::shared_ptr<tovik::gfx::Texture> source;
    tovik::FrameOverlay overlay;
    const std::vector<std::string> lines{"FRAME 12345  16.67 MS", "STEPS 1  PRESENT 1",
                                         "GPU 3.2 MS  CPU 4.1 MS"};
};

// Both benchmarks use one scene, built by the first call that succeeds. It is assembled in a local
// and moved over last, so a throw leaves the static empty: that benchmark is skipped and the next
// call tries again.
Scene* shared_scene(benchmark::State& state) {
    static std::unique_ptr<Scene> scene;
    if (scene) return scene.get();
    try {
        auto made = std::make_unique<Scene>();
        made->device = tovik::gfx::offscreen_device("Overlay benchmark device");
        tovik::gfx::TextureDesc desc;
        desc.width = 640;
        desc.height = 448;
        desc.format = tovik::gfx::format_bgra8;
        desc.bind = tovik::gfx::bind_render_target;
        made->target = made->device->create_texture(desc, nullptr, {"bench target", "bench view"});
        // The description is reused, so the source keeps the target's format, which a plain region
        // copy relies on.
        desc.width = 256;
        desc.height = 64;
        desc.bind = 0;
        made->source = made->device->create_texture(desc, nullptr, {"bench source"});
        scene = std::move(made);
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return nullptr;
    }
    return scene.get();
}

// The overlay lives in the shared scene and its arguments never change, so at most the first draw
// has an image to make.
void BM_OverlayDrawUnchanged(benchmark::State& state) {
    Scene* s = shared_scene(state);
    if (!s) return;
    for (auto _ : state) s->overlay.draw(*s->device, s->target, 640, 448, s->lines, 8, 8, 1);
    // Outside the timed loop: the loop measures the calling thread's share, and the work left over
    // does not run into the next benchmark.
    s->device->wait_idle();
}
BENCHMARK(BM_OverlayDrawUnchanged)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_CopyRegionOnly(benchmark::State& state) {
    Scene* s = shared_scene(state);
    if (!s) return;
    // The size the overlay's image has for these lines.
    const tovik::OverlayImage image = tovik::rasterize_overlay_text(s->lines, 1);
    // The box must fit the 256 x 64 source, so longer or more lines need a larger texture there.
    const tovik::gfx::TextureBox box{0, 0, 0, image.width, image.height, 1};
    {
        // Filled once as the overlay's own texture is.
        tovik::gfx::CommandList fill;
        // A pixel is four bytes: an image 100 pixels wide has rows of 400.
        tovik::gfx::record_update_texture(
            fill, *s->source, box,
            {reinterpret_cast<const std::uint8_t*>(image.pixels.data()), image.pixels.size() * 4},
            image.width * 4);
        s->device->execute(fill);
    }
    // The list is made anew each time, so recording the copy is timed along with executing it.
    for (auto _ : state) {
        tovik::gfx::CommandList list;
        tovik::gfx::record_copy_region(list, *s->target, 0, 8, 8, *s->source, 0, &box);
        s->device->execute(list);
    }
    s->device->wait_idle();
}
BENCHMARK(BM_CopyRegionOnly)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace
