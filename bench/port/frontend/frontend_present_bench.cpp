// The front end's present with an unchanged movie picture beside the present
// of the bare list (the picture is converted and installed only when it
// changes), and a screen capture beside a plain clear and read-back of the
// same 640 x 448 offscreen target. On Linux run under an X server
// (xvfb-run -a BENCH); on Windows the device is Direct3D 11.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>

#include "frontend_present.h"
#include "gui_offscreen.h"
#include "gui_renderer.h"
#include "host_window.h"
#include "movie_frame.h"

namespace {

// One window and presenter for every measure, made on first use.
struct Shared {
    std::unique_ptr<tovik::HostWindow> window;
    std::unique_ptr<tovik::FrontendPresenter> presenter;
    std::filesystem::path folder;
    tovik::GuiDrawList list;
    tovik::movie::MovieFrame picture;
};

Shared* shared(benchmark::State& state) {
    static std::unique_ptr<Shared> made;
    if (made) return made.get();
    try {
        auto s = std::make_unique<Shared>();
        tovik::HostWindowOptions options = tovik::default_window_settings();
        options.client_width = 640;
        options.client_height = 448;
        s->window = std::make_unique<tovik::HostWindow>(options);
        s->folder = std::filesystem::temp_directory_path() / "tovik_present_bench";
        s->presenter = std::make_unique<tovik::FrontendPresenter>(s->window.get(), s->folder);
        s->presenter->start_renderer();
        s->picture.width = 320;
        s->picture.height = 224;
        s->picture.y.assign(320 * 224, 100);
        s->picture.cb.assign(160 * 112, 128);
        s->picture.cr.assign(160 * 112, 128);
        made = std::move(s);
        return made.get();
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return nullptr;
    }
}

tovik::PresentFrame frame_of(Shared& s, bool movie) {
    tovik::PresentFrame f;
    f.n = 1;
    f.list = &s.list;
    f.movie_playing = movie;
    f.movie_picture = movie ? &s.picture : nullptr;
    f.movie_generation = movie ? 1 : 0;
    return f;
}

void BM_PresentBareList(benchmark::State& state) {
    Shared* s = shared(state);
    if (!s) return;
    const tovik::PresentFrame f = frame_of(*s, false);
    for (auto _ : state) s->presenter->present(f);
}
BENCHMARK(BM_PresentBareList)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_PresentUnchangedMoviePicture(benchmark::State& state) {
    Shared* s = shared(state);
    if (!s) return;
    const tovik::PresentFrame f = frame_of(*s, true);
    s->presenter->present(f);  // the one conversion and install
    for (auto _ : state) s->presenter->present(f);
}
BENCHMARK(BM_PresentUnchangedMoviePicture)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_ScreenCapture(benchmark::State& state) {
    Shared* s = shared(state);
    if (!s) return;
    std::ostringstream quiet;
    std::streambuf* out = std::cout.rdbuf(quiet.rdbuf());
    for (auto _ : state) {
        s->presenter->captures.clear();  // the same file each time
        s->presenter->capture("BENCH", 1, s->list);
        quiet.str("");
    }
    std::cout.rdbuf(out);
}
BENCHMARK(BM_ScreenCapture)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_ReadBack640x448(benchmark::State& state) {
    Shared* s = shared(state);
    if (!s) return;
    tovik::GuiRenderer* target = s->presenter->capture_renderer();
    const std::filesystem::path path = s->folder / "readback.bmp";
    for (auto _ : state) {
        target->clear({0.0f, 0.0f, 0.0f, 1.0f});
        target->capture(path);
    }
}
BENCHMARK(BM_ReadBack640x448)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace
