// 1000 thrown items in flight stepped once a frame beside a flat float loop
// doing the same position-history integration (the physical limit of the
// step), and an arc preview of about 40 points beside the same flat loop
// writing into a kept buffer. The allocations made in the timed loops are
// counted: the step's only allocation is its event list.

#include <benchmark/benchmark.h>

#include <array>
#include <bit>
#include <optional>
#include <vector>

#include "heap_counter.h"
#include "throw_arc.h"
#include "thrown_flight.h"

namespace {

using tovik::CombatPoint;

constexpr std::size_t kItems = 1000;
constexpr int kStepsPerFlight = 600;
constexpr float kDt = 1.0f / 60.0f;
constexpr CombatPoint kGravity{0.0f, 0.0f, -9.8f, 0.0f};

tovik::WeaponRecord flight_record() {
    tovik::WeaponRecord record;
    tovik::set_weapon_record_u8(record, tovik::weapon_field::kHoldClass, 2);
    // The field holds 32 raw bits, so the float goes in as its bit pattern. A plain conversion
    // would store the integer 1000, which reads back as a float close to zero.
    tovik::set_weapon_record_u32(record, 192, std::bit_cast<std::uint32_t>(1000.0f));
    tovik::set_weapon_record_u32(record, 216, 0xFFFFFFFFu);
    return record;
}

// Items differ only in a pattern that repeats every 40: item 45 has x = 5, so it starts at x = 5
// and moves at 1.5 along that axis. Identifiers start at 1, not 0.
std::vector<tovik::ThrownItem> launch_items(const tovik::WeaponRecord& record) {
    std::vector<tovik::ThrownItem> items;
    items.reserve(kItems);
    for (std::size_t i = 0; i < kItems; ++i) {
        const float x = static_cast<float>(i % 40);
        const tovik::CombatMatrix hand{CombatPoint{1, 0, 0, 0}, CombatPoint{0, 1, 0, 0},
                                       CombatPoint{0, 0, 1, 0}, CombatPoint{x, 0, 100, 1}};
        tovik::ThrownItem item =
            tovik::init_thrown_item(i + 1, static_cast<std::int32_t>(i), {}, hand, record, 0, {});
        // The velocity is set after the item is initialised, so it replaces whatever the
        // initialisation left there.
        item.launch_velocity = {1.0f + x * 0.1f, 2.0f, 30.0f, 0.0f};
        items.push_back(item);
    }
    return items;
}

void thrown_flight_1000_items(benchmark::State& state) {
    const tovik::WeaponRecord record = flight_record();
    tovik::ThrownProjectileHost host;
    // The callbacks are the cheapest possible: no line of sight hits anything, the actor scan
    // leaves its request untouched and every handle is alive. The time is therefore that of the
    // step itself and not of a collision search.
    host.projectile_los = [](const CombatPoint&, const CombatPoint&) {
        return std::optional<tovik::ProjectileLosHit>{};
    };
    host.actor_scan = [](tovik::BulletHitRequest&) {};
    host.handle_alive = [](const tovik::ObjectWeakHandle&) { return true; };
    std::vector<tovik::ThrownItem> items = launch_items(record);
    CombatPoint gravity = kGravity;
    int step = 0;
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        // Items are relaunched every 600 steps, which is 10 seconds of flight at 1/60, so they
        // don't drift on without end. The iteration that relaunches also steps, so the first
        // flight has 599 steps and later ones 600. Timing is paused because building the list is
        // not part of a step.
        if (++step == kStepsPerFlight) {
            state.PauseTiming();
            items = launch_items(record);
            step = 0;
            state.ResumeTiming();
        }
        // Read after the relaunch, so the new list's allocation is not counted as the step's.
        const std::uint64_t before = tovik::bench::heap_allocations();
        for (tovik::ThrownItem& item : items) {
            const tovik::ThrownItemStep s =
                tovik::step_thrown_projectile(item, kDt, gravity, record, host, 0);
            benchmark::DoNotOptimize(s.events.data());
        }
        allocations += tovik::bench::heap_allocations() - before;
    }
    state.counters["allocations_per_item_step"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations() * kItems);
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(thrown_flight_1000_items);

// No velocity is stored: it is the difference between position and previous, as in the
// position-history step.
struct FlatItem {
    std::array<float, 3> position;
    std::array<float, 3> previous;
    std::array<float, 3> force;
};

// The position history alone: new = position + (position − previous)·k +
// force·(dt²/m), for the same items.
void flat_integration_1000_items(benchmark::State& state) {
    std::vector<FlatItem> items(kItems);
    // Refills the existing items in place with the same starts and velocities as launch_items, so
    // the two benchmarks step comparable flights.
    const auto reset = [&items] {
        for (std::size_t i = 0; i < kItems; ++i) {
            const float x = static_cast<float>(i % 40);
            items[i] = {{x, 0, 100},
                        {x - (1.0f + x * 0.1f) * kDt, -2.0f * kDt, 100 - 30.0f * kDt},
                        {0, 0, -19.6f}};
        }
    };
    reset();
    int step = 0;
    for (auto _ : state) {
        if (++step == kStepsPerFlight) {
            state.PauseTiming();
            reset();
            step = 0;
            state.ResumeTiming();
        }
        // The factor 0.5 is one over a mass of 2. With the force of -19.6 it gives an acceleration
        // of -9.8, the same as kGravity.
        const float s = kDt * kDt * 0.5f;
        for (FlatItem& item : items) {
            for (int c = 0; c < 3; ++c) {
                const float next =
                    item.position[c] + (item.position[c] - item.previous[c]) + item.force[c] * s;
                // The old position has to be saved before it is overwritten, and next is computed
                // before either changes. In another order the difference that carries the velocity
                // would be lost.
                item.previous[c] = item.position[c];
                item.position[c] = next;
            }
        }
        benchmark::DoNotOptimize(items.data());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(flat_integration_1000_items);

const CombatPoint kOrigin{0.0f, 0.0f, 1.5f, 1.0f};
const CombatPoint kTarget{40.0f, 10.0f, 0.0f, 1.0f};

void throw_arc_preview_40_points(benchmark::State& state) {
    std::uint64_t allocations = 0;
    std::size_t points = 0;
    for (auto _ : state) {
        const std::uint64_t before = tovik::bench::heap_allocations();
        // The arc is created and destroyed in each iteration, so the time includes getting and
        // releasing its storage, which the flat loop below avoids with its kept buffer.
        const tovik::ThrowArc arc =
            tovik::preview_throw_arc(kOrigin, kTarget, 0.6f, 60.0f, kGravity, -9.8f, {0.5f, 0.2f});
        allocations += tovik::bench::heap_allocations() - before;
        points = arc.points.size();
        benchmark::DoNotOptimize(arc.points.data());
    }
    state.counters["points"] = static_cast<double>(points);
    state.counters["allocations_per_preview"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(throw_arc_preview_40_points);

// The same number of position-history steps into a kept buffer.
void flat_arc_40_points(benchmark::State& state) {
    // One untimed preview supplies the number of points and the starting motion. It must have at
    // least two points, since the velocity comes from the first pair.
    const tovik::ThrowArc reference =
        tovik::preview_throw_arc(kOrigin, kTarget, 0.6f, 60.0f, kGravity, -9.8f, {0.5f, 0.2f});
    const std::size_t count = reference.points.size();
    // The gap between two points is taken as 0.1 seconds, so multiplying by 10 gives a velocity.
    // If x goes from 0 to 2, v is 20 and the previous position below becomes -2.
    const CombatPoint v =
        tovik::vec_scale(tovik::vec_sub(reference.points[1], reference.points[0]), 10.0f);
    std::vector<std::array<float, 3>> out(count);
    for (auto _ : state) {
        std::array<float, 3> current{reference.points[0][0], reference.points[0][1],
                                     reference.points[0][2]};
        std::array<float, 3> previous{current[0] - v[0] * 0.1f, current[1] - v[1] * 0.1f,
                                      current[2] - v[2] * 0.1f};
        out[0] = current;
        for (std::size_t i = 1; i < count; ++i) {
            for (int c = 0; c < 3; ++c) {
                // Twice the current position minus the previous one repeats the last move, and
                // 0.01 is the 0.1 second step squared. Gravity thus changes the z move by -0.098
                // on each step.
                const float next = kGravity[c] * 0.01f + (current[c] * 2.0f - previous[c]);
                previous[c] = current[c];
                current[c] = next;
            }
            // The start already fills place 0, so the loop makes count - 1 steps and ends exactly
            // at the buffer's last place.
            out[i] = current;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["points"] = static_cast<double>(count);
}
BENCHMARK(flat_arc_40_points);

}  // namespace
