// The play session's actor and LAN key lookups over a large level's rosters
// (512 NPC figures with world actors, 64 spawned NPCs, four remote slots),
// beside std::map::find on the same keys: one map from actor to key, one from
// key to actor. Goal: each lookup keeps at least half the map's rate (ratio of
// items per second >= 0.5).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <vector>

#include "lan_actor_keys.h"
#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "lan_net_object_manager.h"

namespace {

using tovik::play::netbind::LanActorKeys;
using tovik::play::netbind::LanRemote;
using tovik::play::netbind::NetworkRosters;
using tovik::play::netbind::NpcFigure;
using tovik::play::netbind::SpawnedNpc;

// Figure actors run from 1 to kFigures, spawned ones start at 1000 and remote ones at 2000, so
// kFigures must stay below 1000 and kSpawned must not pass 1000. With overlapping numbers a later
// pair would overwrite a map entry while the vectors kept both.
constexpr std::uint64_t kFigures = 512;
constexpr std::uint32_t kSpawned = 64;
constexpr std::uint32_t kRemotes = 4;

// Gives every actor the same live, traversable state, so the lookups' results cannot differ by
// world state.
class LiveWorld final : public tovik::play::netbind::LanActorStates {
public:
    bool deleted(std::uint64_t) const override { return false; }
    bool traversable(std::uint64_t) const override { return true; }
    // The offset keeps handles distinct and nonzero, even for actor 0, which gets 0x100000.
    std::uint64_t handle(std::uint64_t actor) const override { return 0x100000 + actor; }
};

// The rosters, their actors and keys in the order the loops visit them, and
// the two maps of the same pairs.
struct Level {
    // The transport and library are declared before the core because members are destroyed in
    // reverse order: the core goes first, while what it was given still exists.
    tovik::lan::test::RecordingTransport transport;
    tovik::lan::test::RecordingLibrary library;
    std::unique_ptr<tovik::lan::LanNetCore> core;
    NetworkRosters rosters;
    LiveWorld world;
    std::vector<std::uint64_t> actors;
    std::vector<std::uint32_t> keys;
    std::map<std::uint64_t, std::uint32_t> key_of_actor;
    std::map<std::uint32_t, std::uint64_t> actor_of_key;

    Level() {
        core = std::make_unique<tovik::lan::LanNetCore>(transport, [] { return std::uint64_t{0}; }, true,
                                                        library.library());
        // Filling the vectors and maps together means every map search in the timed loops finds
        // its entry.
        const auto pair = [&](std::uint64_t actor, std::uint32_t key) {
            actors.push_back(actor);
            keys.push_back(key);
            key_of_actor[actor] = key;
            actor_of_key[key] = actor;
        };
        // Actor 0 is paired with the local player's key, which comes from the core, so the core
        // must be built by now.
        pair(0, core->object_manager().local_player_key());
        for (std::uint64_t i = 0; i < kFigures; ++i) {
            NpcFigure f;
            f.key = 0x00000100 + static_cast<std::uint32_t>(i);
            f.actor = 1 + i;
            // The figure is moved from here, so the calls below work out the actor and key from i
            // again; i = 511 gives actor 512 and key 0x2FF.
            const std::uint64_t index = rosters.add_figure(std::move(f));
            rosters.map_figure_actor(1 + i, index);
            rosters.authored_npc_keys.insert(0x00000100 + static_cast<std::uint32_t>(i));
            pair(1 + i, 0x00000100 + static_cast<std::uint32_t>(i));
        }
        // Spawned NPCs are entered through add_spawned_npc alone, without the figure-to-actor
        // mapping or the authored key set used above.
        for (std::uint32_t i = 0; i < kSpawned; ++i) {
            const std::uint32_t actor = 1000 + i;
            const std::uint32_t key = 0x00010000 + i;
            NpcFigure f;
            f.key = key;
            f.actor = actor;
            SpawnedNpc s;
            s.figure = rosters.add_figure(std::move(f));
            s.key = key;
            rosters.add_spawned_npc(actor, s);
            pair(actor, key);
        }
        for (std::uint32_t c = 0; c < kRemotes; ++c) {
            NpcFigure f;
            // The shift binds tighter than the OR, so c = 0 gives 0x02000001 and c = 3 gives
            // 0x05000001. The top byte is one more than the slot's client number.
            f.key = (c + 2) << 24 | 1;
            f.actor = 2000 + c;
            const std::uint64_t index = rosters.add_figure(std::move(f));
            LanRemote slot;
            slot.client = c + 1;
            slot.key = (c + 2) << 24 | 1;
            // The slot holds the address of the rosters' own figure, not a copy, so that figure
            // must stay in place while the slot is used.
            slot.figure = &rosters.figure(index);
            rosters.lan_remotes.push_back(slot);
            pair(2000 + c, slot.key);
        }
    }
};

void BM_LanKeyOfActor(benchmark::State& state) {
    Level level;
    // Built once, outside the timed loop, so only lookups are measured. Level is declared first
    // and so outlives it.
    const LanActorKeys keys(level.rosters, level.core.get(), level.world);
    for (auto _ : state)
        for (const std::uint64_t actor : level.actors) benchmark::DoNotOptimize(keys.lan_key_of_actor(actor));
    // One iteration looks up all 581 pairs (1 + 512 + 64 + 4); counting items makes the rate
    // comparable with the map's.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(level.actors.size()));
}
BENCHMARK(BM_LanKeyOfActor);

void BM_MapFindActor(benchmark::State& state) {
    Level level;
    for (auto _ : state)
        for (const std::uint64_t actor : level.actors) {
            const auto found = level.key_of_actor.find(actor);
            benchmark::DoNotOptimize(found == level.key_of_actor.end() ? 0u : found->second);
        }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(level.actors.size()));
}
BENCHMARK(BM_MapFindActor);

void BM_ActorOfLanKey(benchmark::State& state) {
    Level level;
    const LanActorKeys keys(level.rosters, level.core.get(), level.world);
    for (auto _ : state)
        for (const std::uint32_t key : level.keys) benchmark::DoNotOptimize(keys.actor_of_lan_key(key));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(level.keys.size()));
}
BENCHMARK(BM_ActorOfLanKey);

void BM_MapFindKey(benchmark::State& state) {
    Level level;
    for (auto _ : state)
        for (const std::uint32_t key : level.keys) {
            // A miss would yield 0, which is also a real actor number here, but these keys are all
            // in the map.
            const auto found = level.actor_of_key.find(key);
            benchmark::DoNotOptimize(found == level.actor_of_key.end() ? std::uint64_t{0} : found->second);
        }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(level.keys.size()));
}
BENCHMARK(BM_MapFindKey);

}  // namespace
