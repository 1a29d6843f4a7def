// One frame of 64 generators, most of them inactive (and so without NPCs,
// which an inactive generator gives up), the active ones tracking two NPCs:
// GeneratorWorld::tick with its callback bundles beside a flat loop that does
// the same checks on plain records. The world should cost at most twice the
// flat loop.

#include "generator_world.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

using namespace tovik;

constexpr std::uint32_t kGenerators = 64;
constexpr std::uint32_t kActiveEvery = 8;  // one in eight is active
constexpr std::uint32_t kNpcsEach = 2;

struct Npc {
    std::uint32_t key = 0;
    bool enabled = true;
};

Population population() {
    Population p;
    PopulationNode node;
    node.id = 1;
    p.nodes.push_back(node);
    for (std::uint32_t i = 0; i < kGenerators; ++i) {
        PopulationGenerator g;
        g.id = 100 + i;
        g.spawn_nodes = {1};
        g.value_d = kNpcsEach;  // at its live limit: no spawn
        g.value_e = 100;
        g.scalar_a = 1.0f;
        g.byte_b = 1;
        p.generators.push_back(g);
    }
    return p;
}

void BM_GeneratorWorldTick(benchmark::State& state) {
    GeneratorWorld world(population());
    std::vector<Npc> npcs(1 + kGenerators * kNpcsEach);
    std::uint32_t actor = 1;
    for (std::uint32_t i = 0; i < kGenerators; ++i) {
        GeneratorState& g = *world.find(100 + i);
        g.present = i % kActiveEvery == 0 ? 1 : 0;
        for (std::uint32_t n = 0; n < kNpcsEach && g.present != 0; ++n, ++actor) {
            npcs[actor] = {actor + 5000, true};
            g.spawned.push_back({actor, static_cast<std::int32_t>(actor + 5000)});
        }
    }
    // Every NPC stays enabled and nothing is due, so every frame is the same.
    GeneratorActorHost actors;
    actors.actor_id = [&](std::uint32_t a) { return npcs[a].key; };
    actors.activity = [&](std::uint32_t a) { return npcs[a].enabled; };
    actors.controller_58 = [](std::uint32_t) { return std::optional<bool>(false); };
    actors.activate_5c = [](std::uint32_t) {};
    actors.deactivate_60 = [](std::uint32_t) {};
    actors.life_108 = [](std::uint32_t) { return std::uint8_t{0}; };
    actors.spawned_msg = [](std::uint32_t) {};
    actors.unregister_40b720 = [](std::uint32_t) {};
    actors.script_drop_3d9f40 = [](std::uint32_t) {};
    actors.object_magic = [](std::uint32_t) { return false; };
    actors.release_3cb230 = [](std::uint32_t) {};
    const GeneratorWorld::MakeSpawnHost make = [](GeneratorState& g) {
        GeneratorSpawnHost h;
        h.live_count = [&g] { return static_cast<std::int32_t>(g.spawned.size()); };
        h.level_npc_count = [] { return 0; };
        h.level_npc_limit = [] { return 100; };
        h.spawn_node_test = [](std::int32_t) { return std::uint8_t{0}; };
        h.spawn = [](std::int32_t, std::int32_t) {};
        h.next_stamp = [] { return std::optional<std::int32_t>{}; };
        return h;
    };
    std::optional<std::int32_t> stamp;
    for (auto _ : state) {
        world.tick(1.0f / 60, actors, make, stamp, nullptr, nullptr);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kGenerators);
}
BENCHMARK(BM_GeneratorWorldTick);

// The same records as plain structs, the same checks written out.
struct FlatGenerator {
    bool enabled = true, present = false;
    float timer = 0, interval = 1.0f;
    std::int32_t max_alive = kNpcsEach;
    std::array<GeneratorListEntry, kNpcsEach> spawned{};  // actor 0: no NPC
};

void BM_FlatGeneratorLoop(benchmark::State& state) {
    std::vector<FlatGenerator> generators(kGenerators);
    std::vector<Npc> npcs(1 + kGenerators * kNpcsEach);
    std::uint32_t actor = 1;
    for (std::uint32_t i = 0; i < kGenerators; ++i) {
        generators[i].present = i % kActiveEvery == 0;
        for (std::uint32_t n = 0; n < kNpcsEach && generators[i].present; ++n, ++actor) {
            npcs[actor] = {actor + 5000, true};
            generators[i].spawned[n] = {actor, static_cast<std::int32_t>(actor + 5000)};
        }
    }
    for (auto _ : state) {
        for (FlatGenerator& g : generators) {
            const bool active = g.enabled && g.present;
            std::int32_t live = 0;
            for (const GeneratorListEntry& e : g.spawned) {
                if (e.actor == 0 || npcs[e.actor].key != static_cast<std::uint32_t>(e.key)) continue;
                if (!npcs[e.actor].enabled && active) benchmark::DoNotOptimize(e);
                ++live;
            }
            if (active) {
                g.timer += 1.0f / 60;
                if (live < g.max_alive && g.timer > g.interval) g.timer = 0;
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kGenerators);
}
BENCHMARK(BM_FlatGeneratorLoop);

}  // namespace
