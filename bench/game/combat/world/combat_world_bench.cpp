#include <benchmark/benchmark.h>

#include <cmath>

#include <vector>

#include "combat_world_fixture.h"
#include "heap_counter.h"

namespace {

constexpr std::size_t kActors = 32;
constexpr float kFrame = 1.0f / 30.0f;

// 32 actors (the player and 31 NPCs) holding a gun with ammunition to
// spare, the combat world's services installed as a session does, and the
// bullet pool filled by a first volley.
struct Frame {
    tovik::test::CombatActorsWorld w{0};
    tovik::WeaponDatabase database;
    std::unique_ptr<tovik::ActorWorldCombat> actors;
    std::unique_ptr<tovik::CombatWorld> combat;
    std::vector<tovik::CombatEvent> events;

    Frame() {
        // NPCs on a ring of radius 20 around the player.
        for (std::size_t i = 1; i < kActors; ++i) {
            const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(kActors);
            w.add_npc({20.0f * std::cos(a), 20.0f * std::sin(a), 0.0f, 1.0f});
        }
        database = tovik::test::combat_weapons(1000000);
        tovik::ActorWorldCombatConfig c = w.config();
        for (auto& m : c.models) {
            m = tovik::test::hand_model();
            m.inverse_binds.assign(21, tovik::kConsoleIdentity);
        }
        c.effect_table = [](std::int32_t n) { return n; };
        c.agent_unlock_0 = 1;
        c.static_object_generation = [](std::uint64_t) { return 0; };
        c.bullet_static_collision =
            [](const tovik::CombatPoint&, const std::optional<tovik::BulletStaticHit>&,
               std::uint64_t) { return std::optional<tovik::BulletStaticHit>(); };
        actors = std::make_unique<tovik::ActorWorldCombat>(w.world, std::move(c));
        combat = std::make_unique<tovik::CombatWorld>(database, *actors, w.world.random_state());
        tovik::test::install_quiet_tracers(combat->effect_services);
        combat->construct_inventories({0}, kActors);
        for (std::uint64_t i = 0; i < kActors; ++i) {
            // Activated actors carry their backpack; both hands in an aiming
            // state may fire.
            tovik::SoloActorSimulation& actor = w.world.actor(i);
            actor.set_activation_hook([] { return std::uint8_t{0}; });
            actor.activate(false);
            actors->secondary_state(i).current = 2;
            actors->secondary_state(i).next = 2;
            tovik::WeaponInventory& inventory = combat->inventory(i);
            inventory.slots[2] = {1, 0, 1000000, 0};
            inventory.active_slot = 2;
        }
        events.reserve(4096);
        for (int k = 0; k < 3; ++k) step();
    }

    // One frame: every actor's fire request pumped, then the bullets.
    void step() {
        events.clear();
        for (std::uint64_t i = 0; i < kActors; ++i) combat->fire_request(i, {});
        combat->pump(events);
        combat->update_bullets(kFrame, events);
    }
};

void BM_CombatFrame(benchmark::State& state) {
    Frame frame;
    std::uint64_t frames = 0;
    const std::uint64_t before = tovik::bench::heap_allocations();
    for (auto _ : state) {
        frame.step();
        ++frames;
        benchmark::DoNotOptimize(frame.events.data());
    }
    std::size_t live = 0;
    for (const tovik::PooledBullet& b : frame.combat->bullet_pool().bullets) live += b.in_use;
    state.counters["live_bullets"] = static_cast<double>(live);
    state.counters["events"] = static_cast<double>(frame.events.size());
    // What the events of the last frame were: they are most of what a frame
    // writes, each a whole event record.
    double weapon = 0, bullet = 0, notices = 0;
    for (const tovik::CombatEvent& e : frame.events) {
        weapon += e.weapon.has_value();
        bullet += e.bullet.has_value();
        notices += e.hit_notice.has_value();
    }
    state.counters["weapon_events"] = weapon;
    state.counters["bullet_events"] = bullet;
    state.counters["hit_notices"] = notices;
    state.counters["allocations_per_frame"] =
        static_cast<double>(tovik::bench::heap_allocations() - before) /
        static_cast<double>(frames);
}
BENCHMARK(BM_CombatFrame);

// The least any bullet update does: 50 bullets stepped along straight lines.
void BM_FlatBulletLine(benchmark::State& state) {
    struct Bullet {
        float x, y, z, dx, dy, dz, traveled;
    };
    std::vector<Bullet> bullets(tovik::kBulletPoolSize);
    for (std::size_t i = 0; i < bullets.size(); ++i)
        bullets[i] = {static_cast<float>(i), 0.5f, 1.0f, 0.0f, 300.0f, 0.0f, 0.0f};
    for (auto _ : state) {
        for (Bullet& b : bullets) {
            b.x += b.dx * kFrame;
            b.y += b.dy * kFrame;
            b.z += b.dz * kFrame;
            b.traveled += 300.0f * kFrame;
            if (b.traveled > 500.0f) b.traveled = 0.0f;
        }
        benchmark::DoNotOptimize(bullets.data());
    }
}
BENCHMARK(BM_FlatBulletLine);

// What writing a frame's events alone costs: the last frame's event list
// copied record by record into a kept list, the floor under any frame that
// reports the same events as whole records.
void BM_FrameEventCopy(benchmark::State& state) {
    Frame frame;
    // A steady frame's events, as the frame benchmark ends with.
    for (int k = 0; k < 64; ++k) frame.step();
    const std::vector<tovik::CombatEvent> source = frame.events;
    std::vector<tovik::CombatEvent> copy;
    copy.reserve(source.size());
    for (auto _ : state) {
        copy.clear();
        for (const tovik::CombatEvent& e : source) copy.push_back(e);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.counters["events"] = static_cast<double>(source.size());
    state.counters["event_bytes"] = static_cast<double>(sizeof(tovik::CombatEvent));
}
BENCHMARK(BM_FrameEventCopy);

}  // namespace

BENCHMARK_MAIN();
