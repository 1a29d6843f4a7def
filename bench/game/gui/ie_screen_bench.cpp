// One frame of an interface-element screen the size of a HUD (64 nodes, each
// with a looping element and five tracks of 256 keys): advance the screen,
// then evaluate every node's tracks and bounds at its element's time. The
// key walk starts at the cursor the last frame left, so small steps cost a
// few comparisons; the second benchmark jumps to random times instead.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ie_screen.h"

namespace {

constexpr int kNodes = 64;
constexpr int kKeys = 256;

tovik::IeFile hud_like_file() {
    tovik::IeFile file;
    file.root.name = "root";
    file.root.transform = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    for (int n = 0; n < kNodes; ++n) {
        tovik::IeFileNode node;
        node.name = "n" + std::to_string(n);
        node.transform = {1, 0, 0, 0, 1, 0, 0, 0, 1, static_cast<float>(n), 0, 0};
        node.positions = {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}};
        tovik::IeFileTrack vertex;
        vertex.kind = 0;
        vertex.vertex_tracks.resize(1);
        tovik::IeFileTrack diffuse;
        diffuse.kind = 1;
        std::vector<tovik::IeFileTrack> scalars(3);
        for (int k = 0; k < kKeys; ++k) {
            const auto t = static_cast<float>(k);
            vertex.vertex_tracks[0].push_back({t, t * 0.5f, 0, -t});
            diffuse.colour_keys.push_back({t, 0.5f, 0.25f, t / kKeys});
            for (std::size_t s = 0; s < scalars.size(); ++s)
                scalars[s].scalar_keys.push_back({t, t * 0.1f});
        }
        scalars[0].kind = 2;
        scalars[1].kind = 5;
        scalars[2].kind = 6;
        node.tracks = {vertex, diffuse, scalars[0], scalars[1], scalars[2]};
        file.root.children.push_back(std::move(node));
    }
    return file;
}

void ie_screen_frame(benchmark::State& state) {
    tovik::IeScreen screen(hud_like_file(), 12, nullptr);
    std::vector<std::int32_t> elements;
    for (int n = 1; n <= kNodes; ++n) {
        elements.push_back(screen.start_node(n));
        screen.element(elements.back()).playhead.set_range(0, kKeys - 1, true);
    }
    for (auto _ : state) {
        screen.advance(1.0f / 30.0f);
        for (int n = 1; n <= kNodes; ++n) {
            const float time =
                screen.elements[static_cast<std::size_t>(elements[n - 1])].playhead.time;
            benchmark::DoNotOptimize(screen.evaluate_node(n, time));
        }
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(ie_screen_frame);

void ie_screen_random_times(benchmark::State& state) {
    tovik::IeScreen screen(hud_like_file(), 12, nullptr);
    std::uint32_t seed = 12345;
    for (auto _ : state) {
        for (int n = 1; n <= kNodes; ++n) {
            seed = seed * 1664525u + 1013904223u;
            const float time = static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) * kKeys;
            benchmark::DoNotOptimize(screen.evaluate_node(n, time));
        }
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(ie_screen_random_times);

}  // namespace
