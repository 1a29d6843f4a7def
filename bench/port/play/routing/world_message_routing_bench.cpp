// One frame of world messages on a LAN client, where every message goes to
// its native handler: 1,000 mixed records (particle and light notes, sound
// object links, generator links and InteractGOBJ links) routed with the trace
// written to a null stream (a stream without a buffer, which takes no
// output), beside a flat loop that moves the same records between vectors.
// Goal: the router within 5 times the flat loop, and a frame with empty
// queues allocating nothing (the "allocs" counter). The same frame traced
// into a buffer that discards what it is given shows what formatting the
// lines costs.

#include "world_message_routing.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <streambuf>
#include <vector>

#include "elevator.h"
#include "generator_world.h"
#include "heap_counter.h"
#include "sound_objects.h"

namespace {

using namespace tovik;
using namespace tovik::play;

constexpr std::uint32_t kEach = 200;  // records of each of the five kinds
constexpr std::uint32_t kSoundBase = 0x00050000;
constexpr std::uint32_t kGeneratorBase = 0x00040000;
constexpr std::uint32_t kInteractBase = 0x00030000;
constexpr std::uint32_t kObjects = 16;

class NullBuffer final : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

struct Frame {
    std::vector<ParticleSpawnNote> particles;
    std::vector<LightSpawnNote> lights;
    std::vector<LinkMessage> sound_links;
    std::vector<GeneratorLinkMessage> generator_links;
    std::vector<LinkMessage> interact_links;
};

Frame frame_records() {
    Frame f;
    for (std::uint32_t i = 0; i < kEach; ++i) {
        const auto enable = static_cast<std::uint8_t>(i & 1);
        f.particles.push_back({0x00070000 + i % kObjects, static_cast<std::int32_t>(i % 41)});
        f.lights.push_back({enable, 1.5f, 4.0f, 0x00070000 + i % kObjects});
        f.sound_links.push_back({kSoundBase + i % kObjects, enable});
        f.generator_links.push_back({0, 0, enable, kGeneratorBase + i % kObjects});
        f.interact_links.push_back({kInteractBase + i % kObjects, enable});
    }
    return f;
}

struct Level {
    Population population;
    ElevatorWorld lifts;
    std::unique_ptr<GeneratorWorld> generators;
    std::unique_ptr<SoundGOBJ> sounds;
    WorldMessageQueues queues;
    WorldScripts scripts;
    WorldLanCore lan;
    std::map<std::uint32_t, std::uint8_t> interact_states;
    std::uint32_t frame = 1;
    std::uint32_t load = 0;
    NullBuffer null_buffer;
    std::ostream discarding_stream{&null_buffer};
    std::ostream null_stream{nullptr};
    WorldRouterContext router;

    Level() {
        std::vector<PopulationSoundObject> records;
        for (std::uint32_t i = 0; i < kObjects; ++i) {
            PopulationGenerator g;
            g.id = kGeneratorBase + i;
            population.generators.push_back(g);
            PopulationObject panel;
            panel.kind = 5;
            panel.id = kInteractBase + i;
            population.objects.push_back(panel);
            PopulationSoundObject s;
            s.id = kSoundBase + i;
            s.label = "hum";
            records.push_back(s);
        }
        generators = std::make_unique<GeneratorWorld>(population);
        SoundGOBJHost host;
        host.start = [](const PopulationSoundObject&, std::uint32_t) {};
        host.stop = [](const PopulationSoundObject&, std::uint32_t) {};
        host.stop_query = [] { return false; };
        sounds = std::make_unique<SoundGOBJ>(std::move(records), host);
        lan.byte = [](std::uint32_t) -> std::uint8_t { return 0; };  // a LAN client
        router.queues = &queues;
        router.scripts = &scripts;
        router.lan = &lan;
        router.sound_objects = sounds.get();
        router.lifts = &lifts;
        router.generators = generators.get();
        router.interact_states = &interact_states;
        router.population = &population.objects;
        router.frame = &frame;
        router.generator_load_messages = &load;
        router.interact_load_messages = &load;
        router.trace = &null_stream;
    }

    void fill(const Frame& f) {
        queues.particle_notes.assign(f.particles.begin(), f.particles.end());
        queues.light_notes.assign(f.lights.begin(), f.lights.end());
        queues.sound_links.assign(f.sound_links.begin(), f.sound_links.end());
        queues.generator_links.assign(f.generator_links.begin(), f.generator_links.end());
        queues.interact_links.assign(f.interact_links.begin(), f.interact_links.end());
    }
};

// A frame of the records, traced to `trace` of the level.
void route_frames(benchmark::State& state, std::ostream Level::*trace) {
    Level level;
    level.router.trace = &(level.*trace);
    const Frame records = frame_records();
    for (auto _ : state) {
        level.fill(records);
        route_world_message(level.router, nullptr, nullptr);
        ++level.frame;
    }
    state.SetItemsProcessed(state.iterations() * 5 * kEach);
}

void BM_RouteWorldMessages(benchmark::State& state) { route_frames(state, &Level::null_stream); }
BENCHMARK(BM_RouteWorldMessages);

void BM_RouteWorldMessagesFormatted(benchmark::State& state) {
    route_frames(state, &Level::discarding_stream);
}
BENCHMARK(BM_RouteWorldMessagesFormatted);

// The peer: the same records taken by swapping and moved, one by one, into
// vectors of handled records.
void BM_FlatRecordMoves(benchmark::State& state) {
    const Frame records = frame_records();
    Frame queues;
    Frame taken;
    Frame handled;
    for (auto _ : state) {
        queues.particles.assign(records.particles.begin(), records.particles.end());
        queues.lights.assign(records.lights.begin(), records.lights.end());
        queues.sound_links.assign(records.sound_links.begin(), records.sound_links.end());
        queues.generator_links.assign(records.generator_links.begin(), records.generator_links.end());
        queues.interact_links.assign(records.interact_links.begin(), records.interact_links.end());
        take_queue(queues.particles, taken.particles);
        take_queue(queues.lights, taken.lights);
        take_queue(queues.sound_links, taken.sound_links);
        take_queue(queues.generator_links, taken.generator_links);
        take_queue(queues.interact_links, taken.interact_links);
        handled = Frame{};
        handled.particles.reserve(kEach);
        for (const auto& r : taken.particles) handled.particles.push_back(r);
        for (const auto& r : taken.lights) handled.lights.push_back(r);
        for (const auto& r : taken.sound_links) handled.sound_links.push_back(r);
        for (const auto& r : taken.generator_links) handled.generator_links.push_back(r);
        for (const auto& r : taken.interact_links) handled.interact_links.push_back(r);
        benchmark::DoNotOptimize(handled);
    }
    state.SetItemsProcessed(state.iterations() * 5 * kEach);
}
BENCHMARK(BM_FlatRecordMoves);

void BM_EmptyFrame(benchmark::State& state) {
    Level level;
    const Frame records = frame_records();
    level.fill(records);
    route_world_message(level.router, nullptr, nullptr);  // storage reserved once
    const std::uint64_t before = tovik::bench::heap_allocations();
    for (auto _ : state) {
        route_world_message(level.router, nullptr, nullptr);
    }
    state.counters["allocs"] =
        static_cast<double>(tovik::bench::heap_allocations() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_EmptyFrame);

}  // namespace

BENCHMARK_MAIN();
