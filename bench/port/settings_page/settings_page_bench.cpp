// The port settings page's costs that the Performance notes name: the nine
// values of a page, each read afresh from the settings file on disk, beside
// one bare load of that file; and one frame of a pending key capture with no
// key down beside a flat pass over the 255 key bytes.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "port_settings_page.h"

namespace {

using namespace tovik;

constexpr const char* kSettingsText =
    "# my settings\n"
    "coop_partner=0\nfullscreen=0\nvsync=1\n\n"
    "aspect=wide\nrender_scale=1.3\nhud_margin=5\nfov=75\nmovies=stretch\nmovie_fill=zoom\n"
    "frame_overlay=1\nframe_overlay_key=none\nbackground_audio=1\nmouse_look=0\n"
    "mouse_sensitivity=0.6\nmouse_invert_y=1\ncontroller_prompt=0\nrenderer=vk\n"
    "online_platform_badges=1\ngameplay_fps=60\nresolution=scaled\nplay_as=oskeb\n"
    "bind.play.walk=W,Q,E,R\nbind.menu.cross=Enter,Space\nhotkey.pause=Esc\n# the end\n";

// A settings file of its own under the temporary folder, removed at the end.
struct SettingsFile {
    std::filesystem::path folder;
    std::filesystem::path file;
    SettingsFile() {
        std::random_device random;
        folder = std::filesystem::temp_directory_path() /
                 ("tovik-settings-page-bench-" + std::to_string(random()));
        std::filesystem::create_directories(folder);
        file = folder / "port_settings.txt";
        std::ofstream(file, std::ios::binary) << kSettingsText;
    }
    ~SettingsFile() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

void BM_NineValueTextsOverFile(benchmark::State& state) {
    SettingsFile settings;
    PortSettingsPage page(std::make_shared<PortSettingsStore>(settings.file), {});
    for (auto _ : state) {
        for (int row = 0; row < kScreenRows; ++row) {
            std::string value = page.value_text(row);
            benchmark::DoNotOptimize(value);
        }
    }
}
BENCHMARK(BM_NineValueTextsOverFile);

void BM_BareLoadPortSettings(benchmark::State& state) {
    SettingsFile settings;
    for (auto _ : state) {
        PortSettings loaded = load_port_settings(settings.file);
        benchmark::DoNotOptimize(loaded);
    }
}
BENCHMARK(BM_BareLoadPortSettings);

void BM_CaptureKeyNoKeyDown(benchmark::State& state) {
    PortSettingsPage page(std::make_shared<PortSettingsStore>(std::filesystem::path()), {});
    page.start_key_capture({"bind.play.walk", "WALK", false}, false);
    const std::array<std::uint8_t, 256> keys{};
    page.capture_key(keys);  // the first sample only remembers what is held
    for (auto _ : state) {
        bool changed = page.capture_key(keys);
        benchmark::DoNotOptimize(changed);
    }
}
BENCHMARK(BM_CaptureKeyNoKeyDown);

// The least a frame can do: look at each of the 255 key bytes once and
// clear the held byte of each key that is up.
void BM_FlatPassOver255Bytes(benchmark::State& state) {
    std::array<std::uint8_t, 256> keys{};
    std::array<std::uint8_t, 256> held{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(keys.data());
        bool pressed = false;
        for (std::size_t k = 1; k < 256; ++k) {
            if (!keys[k]) {
                held[k] = 0;
            } else if (!held[k]) {
                pressed = true;
                break;
            }
        }
        benchmark::DoNotOptimize(pressed);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FlatPassOver255Bytes);

}  // namespace
