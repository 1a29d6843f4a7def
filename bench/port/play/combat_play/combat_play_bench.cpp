// end_frame hands out a frame of 10,000 combat events; the frame is moved,
// never copied, and the empty frame that replaces it starts without
// capacity. Beside it, a memcpy of the same events' bytes (goal: end_frame
// at least as fast). Then the session's handle and object-ID lookups over
// 256 actors beside a flat scan of one table of the same handles and IDs
// (goal: at least 0.8 of its speed).

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "combat_play.h"
#include "combat_world_fixture.h"

namespace {

using namespace tovik;

constexpr std::size_t kFrameEvents = 10000;
constexpr std::size_t kLookupActors = 256;

struct BenchLevel {
    test::CombatActorsWorld w;
    WeaponDatabase database = test::combat_weapons(5);
    std::unique_ptr<CombatPlaySession> session;

    explicit BenchLevel(std::size_t npcs) : w(npcs) {
        CombatPlayConfig c;
        for (std::uint64_t i = 0; i < w.world.size(); ++i) {
            w.world.actor(i).status_record().inventory_view = 1;
            c.object_ids.push_back(static_cast<std::uint32_t>(100 + i));
            c.models.emplace_back();
            c.inventory_flags.push_back(false);
            c.loadouts.emplace_back();
        }
        c.frame_counter_start = 50;
        c.increased_ammo_unlock = false;
        c.bullet_static_hit = [](const CombatPoint&, const std::optional<BulletStaticHit>&,
                                 std::uint64_t) { return std::optional<BulletStaticHit>(); };
        c.effect_id = [](std::int32_t n) { return n; };
        c.static_object_generation = [](std::uint64_t handle) {
            return static_cast<std::int32_t>(handle & 0xFF);
        };
        session = std::make_unique<CombatPlaySession>(w.world, database, std::move(c));
        test::install_quiet_tracers(session->combat_world().effect_services);
    }
};

ShotRequest upward_shot() {
    ShotRequest shot;
    shot.frame = {{{1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}, {0, 0, 100, 1}}};
    shot.speed = 100;
    shot.range = 1;
    shot.shooter = 0xB0000007;
    return shot;
}

// Opens a frame holding at least kFrameEvents events of object bullets.
std::size_t fill_frame(CombatPlaySession& session) {
    CombatPlayFrameInput input;
    input.dt = 1e-4f;
    session.begin_frame(input);
    const ShotRequest shot = upward_shot();
    for (std::size_t calls = 0; session.frame_events().count < kFrameEvents && calls < 4 * kFrameEvents;
         ++calls)
        session.fire_object_bullet(BulletObjectShooter{}, shot);
    return session.frame_events().count;
}

void BM_EndFrameHandOut(benchmark::State& state) {
    BenchLevel level(2);
    std::size_t events = 0;
    for (auto _ : state) {
        state.PauseTiming();
        events = fill_frame(*level.session);
        state.ResumeTiming();
        CombatPlayFrame frame = level.session->end_frame();
        benchmark::DoNotOptimize(frame.events.data());
        state.PauseTiming();
        frame = {};
        state.ResumeTiming();
    }
    state.counters["events"] = static_cast<double>(events);
}
// A fixed count: the timed hand-out is short beside the paused fill of
// 10,000 events, so a time-driven count would run the fill for minutes.
BENCHMARK(BM_EndFrameHandOut)->Unit(benchmark::kMicrosecond)->Iterations(40);

void BM_MemcpyFrameEvents(benchmark::State& state) {
    BenchLevel level(2);
    fill_frame(*level.session);
    const CombatPlaySession::EventView view = level.session->frame_events();
    std::vector<unsigned char> bytes(view.count * sizeof(CombatEvent));
    for (auto _ : state) {
        std::memcpy(bytes.data(), static_cast<const void*>(view.data), bytes.size());
        benchmark::ClobberMemory();
    }
    state.counters["events"] = static_cast<double>(view.count);
    level.session->end_frame();
}
BENCHMARK(BM_MemcpyFrameEvents)->Unit(benchmark::kMicrosecond);

void BM_SessionLookups(benchmark::State& state) {
    BenchLevel level(kLookupActors - 1);
    const CombatPlaySession& session = *level.session;
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (std::uint64_t i = 0; i < kLookupActors; ++i) {
            sum += session.object_id(ActorWorld::kFirstHandleBase + i);
            sum += static_cast<std::int64_t>(session.actor_of(static_cast<std::int32_t>(100 + i)));
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_SessionLookups)->Unit(benchmark::kMicrosecond);

void BM_FlatTableScan(benchmark::State& state) {
    std::vector<std::uint64_t> handles;
    std::vector<std::int32_t> ids;
    for (std::uint64_t i = 0; i < kLookupActors; ++i) {
        handles.push_back(ActorWorld::kFirstHandleBase + i);
        ids.push_back(static_cast<std::int32_t>(100 + i));
    }
    benchmark::DoNotOptimize(handles.data());
    benchmark::DoNotOptimize(ids.data());
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (std::uint64_t i = 0; i < kLookupActors; ++i) {
            const std::uint64_t handle = ActorWorld::kFirstHandleBase + i;
            for (std::size_t k = 0; k < handles.size(); ++k)
                if (handles[k] == handle) {
                    sum += ids[k];
                    break;
                }
            const std::int32_t id = static_cast<std::int32_t>(100 + i);
            for (std::size_t k = 0; k < ids.size(); ++k)
                if (ids[k] == id) {
                    sum += static_cast<std::int64_t>(handles[k]);
                    break;
                }
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_FlatTableScan)->Unit(benchmark::kMicrosecond);

}  // namespace
