#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "target_visibility.h"

namespace {

constexpr int kActors = 30;
constexpr int kFrames = 120;

// Actors on a line; every third pair is blocked by a wall halfway. The host
// counts the line-of-sight queries.
struct Level {
    std::int64_t queries = 0;
    tovik::VisibilityHost host;
    Level() {
        host.player_controlled = [](std::uint64_t a) { return a == 1; };
        host.byte_14 = [](std::uint64_t) { return true; };
        host.eye_bc = [](std::uint64_t a) {
            return tovik::CombatPoint{10.0f * static_cast<float>(a), 0.0f, 1.5f, 1.0f};
        };
        host.actor_class = [](std::uint64_t) { return false; };
        host.actor_region = [](std::uint64_t) { return std::optional<std::uint64_t>{}; };
        host.seed_los_region = [](std::uint64_t) {};
        host.smoke_blocker = [](const tovik::CombatPoint&, const tovik::CombatPoint&) {
            return std::uint64_t{0};
        };
        host.los = [this](const tovik::LosServiceRequest& request) {
            ++queries;
            tovik::LosServiceResult result;
            const auto [a, b] = request.exclusions;
            if ((a + b) % 3 == 0) {
                result.hit = 1;
                result.point = {5.0f * static_cast<float>(a + b), 0.0f, 1.5f, 1.0f};
                result.object = 0xB0000001;
            }
            return result;
        };
    }
};

void fill(tovik::TargetVisibility& table) {
    for (int k = 1; k <= kActors; ++k) table.list.add(static_cast<std::uint64_t>(k));
}

// Every ordered pair of the 30 actors asked each frame, as targeting and the
// HUD do, over 120 frames.
template <class Observe>
std::int64_t ask_all_pairs(tovik::TargetVisibility& table, Level& level, Observe observe) {
    for (int frame = 1; frame <= kFrames; ++frame) {
        for (std::uint64_t a = 1; a <= kActors; ++a)
            for (std::uint64_t b = 1; b <= kActors; ++b) {
                if (a == b) continue;
                const std::int64_t before = level.queries;
                benchmark::DoNotOptimize(
                    tovik::target_visibility(table, a, b, 0, false, frame, level.host));
                observe(level.queries - before);
            }
    }
    return level.queries;
}

void BM_TargetVisibilityAllPairs(benchmark::State& state) {
    // The query counts come from one untimed run of the same questions, so
    // that the timed runs carry no bookkeeping the flat loop lacks.
    std::int64_t worst_per_call = 0;
    tovik::TargetVisibility counted;
    fill(counted);
    Level counting;
    const std::int64_t queries = ask_all_pairs(counted, counting, [&](std::int64_t n) {
        worst_per_call = std::max(worst_per_call, n);
    });
    for (auto _ : state) {
        tovik::TargetVisibility table;
        fill(table);
        Level level;
        ask_all_pairs(table, level, [](std::int64_t) {});
    }
    state.counters["los_per_frame"] = static_cast<double>(queries) / kFrames;
    state.counters["los_per_call_max"] = static_cast<double>(worst_per_call);
}
BENCHMARK(BM_TargetVisibilityAllPairs)->Unit(benchmark::kMicrosecond);

// The physical limit: a flat read of the same 870 pairs' cached answers per frame.
void BM_CachedAnswersFlatLoop(benchmark::State& state) {
    tovik::TargetVisibility table;
    fill(table);
    for (std::size_t k = 0; k < table.pairs.size(); ++k)
        table.pairs[k] = {1000, static_cast<std::int32_t>(k % 7), k % 3 ? 0u : 0xB0000001u, 0, 0};
    for (auto _ : state) {
        for (int frame = 1; frame <= kFrames; ++frame) {
            std::uint64_t seen = 0;
            for (std::int32_t a = 0; a < kActors; ++a)
                for (std::int32_t b = 0; b < kActors; ++b) {
                    if (a == b) continue;
                    const tovik::VisibilityPair& record =
                        tovik::pair_record(table, std::min(a, b), std::max(a, b));
                    seen += frame < record.since || frame >= record.expiry ? 0 : record.blocker;
                }
            benchmark::DoNotOptimize(seen);
        }
    }
}
BENCHMARK(BM_CachedAnswersFlatLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
