// Posting and pumping a full level queue of object messages, beside what the
// shared sequence alone costs: as many uncontended lock, increment and unlock
// cycles of a mutex plus a move of as many 24-byte records.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "path_world.h"

namespace {

tovik::PopulationObject lift() {
    tovik::PopulationObject object;
    object.kind = 2;
    object.id = 7;
    object.basis = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    object.path_mode = 1;
    object.path_speed = 1.0f;
    object.path_points = {{0, 0, 0}, {4, 0, 0}};
    object.path_rotations = {{0, 0, 0, 1}, {0, 0, 0, 1}};
    return object;
}

void post_and_pump(benchmark::State& state) {
    tovik::PathWorld world(tovik::PathWorld::kLevelQueueLimit);
    world.register_receiver(lift());
    const tovik::ObjectMessage message{1, 0, 0, 0, 0};
    for (auto _ : state) {
        for (std::size_t i = 0; i < tovik::PathWorld::kLevelQueueLimit; ++i) world.post(7, message);
        benchmark::DoNotOptimize(world.pump());
    }
    state.SetItemsProcessed(state.iterations() * tovik::PathWorld::kLevelQueueLimit);
}
BENCHMARK(post_and_pump);

struct Record {
    std::uint64_t a, b, c;
};

void sequence_floor(benchmark::State& state) {
    std::mutex mutex;
    std::uint64_t counter = 0;
    std::vector<Record> from(tovik::PathWorld::kLevelQueueLimit), to;
    for (auto _ : state) {
        for (std::size_t i = 0; i < tovik::PathWorld::kLevelQueueLimit; ++i) {
            std::lock_guard lock(mutex);
            from[i].c = ++counter;
        }
        to = std::move(from);
        from = std::move(to);
        benchmark::DoNotOptimize(from.data());
        // The move of the records themselves, as the queue's snapshot copies
        // them out one by one.
        std::vector<Record> copy(from.begin(), from.end());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(state.iterations() * tovik::PathWorld::kLevelQueueLimit);
}
BENCHMARK(sequence_floor);

}  // namespace
