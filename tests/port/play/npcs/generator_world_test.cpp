/*
 * Checks GeneratorWorld step by step with fake actors and a fake spawn host. Most tests build a
 * small Population, mark a generator present and call tick, which first handles the NPCs already
 * spawned and then tries one spawn per generator through the hooks. FakeSpawns puts new actors
 * into the FakeActors map and into the generator's lists, where the next tick finds them. The
 * remaining tests call the static functions directly on a GeneratorState: the two stages of the
 * spawn test, the zone exit and the minimum distance. Expected error texts are compared in full,
 * so rewording one breaks its test.
 */
#include "generator_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "error_text.h"

namespace generator_world_test {
using namespace tovik;
using tovik::test::error_of;

PopulationNode node(std::uint32_t id, float x, float y, float z) {
    PopulationNode n;
    n.id = id;
    n.position = {x, y, z};
    return n;
}

// Gives the record's plain field names their role: value_d limits the NPCs alive, value_e the
// spawns per pulse, scalar_a is the interval in seconds, byte_a the idle reset and byte_b the
// enabled flag.
PopulationGenerator gen(std::uint32_t id, std::vector<std::uint32_t> nodes, std::uint32_t max_alive,
                        std::uint32_t per_pulse, float interval, std::uint8_t reset,
                        std::uint8_t enabled) {
    PopulationGenerator g;
    g.id = id;
    g.spawn_nodes = std::move(nodes);
    g.value_d = max_alive;
    g.value_e = per_pulse;
    g.scalar_a = interval;
    g.byte_a = reset;
    g.byte_b = enabled;
    return g;
}

// Actors that live in a map: a key and an enabled flag per handle.
struct FakeActors {
    struct Actor {
        std::uint32_t key = 0;
        bool enabled = true;
        std::uint8_t life = 0;
    };
    std::map<std::uint32_t, Actor> actors;
    std::vector<std::string> calls;
    bool wake = true;

    GeneratorActorHost host() {
        GeneratorActorHost h;
        h.actor_id = [this](std::uint32_t a) { return actors.at(a).key; };
        h.activity = [this](std::uint32_t a) { return actors.at(a).enabled; };
        h.controller_58 = [this](std::uint32_t) { return std::optional<bool>(wake); };
        h.activate_5c = [this](std::uint32_t a) {
            calls.push_back("activate " + std::to_string(a));
            actors.at(a).enabled = true;
        };
        h.deactivate_60 = [this](std::uint32_t a) {
            calls.push_back("deactivate " + std::to_string(a));
            actors.at(a).enabled = false;
        };
        h.life_108 = [this](std::uint32_t a) { return actors.at(a).life; };
        h.spawned_msg = [this](std::uint32_t a) { calls.push_back("spawned " + std::to_string(a)); };
        h.unregister_40b720 = [this](std::uint32_t a) {
            calls.push_back("unregister " + std::to_string(a));
        };
        h.script_drop_3d9f40 = [this](std::uint32_t a) {
            calls.push_back("drop " + std::to_string(a));
        };
        h.object_magic = [](std::uint32_t) { return true; };
        h.release_3cb230 = [this](std::uint32_t a) {
            calls.push_back("release " + std::to_string(a));
        };
        return h;
    }
};

// A spawn host whose node test answers from a table and whose spawn makes a
// fake actor.
struct FakeSpawns {
    // Keeps a reference to the actors, so they must be declared first and outlive this object.
    explicit FakeSpawns(FakeActors& a) : actors(a) {}
    FakeActors& actors;
    std::map<std::int32_t, std::uint8_t> answers;  // node index -> answer (default 1)
    std::vector<std::pair<std::int32_t, std::int32_t>> spawns;  // node, cursor
    std::int32_t level_count = 0;
    std::int32_t level_limit = 100;
    std::uint32_t next_actor = 1;

    GeneratorWorld::MakeSpawnHost maker() {
        return [this](GeneratorState& g) {
            GeneratorSpawnHost h;
            // Counts list entries without looking at life, so a dead NPC holds its place until
            // bookkeeping removes it.
            h.live_count = [&g] { return static_cast<std::int32_t>(g.spawned.size()); };
            h.level_npc_count = [this] { return level_count; };
            h.level_npc_limit = [this] { return level_limit; };
            h.spawn_node_test = [this](std::int32_t n) {
                const auto a = answers.find(n);
                // Answer 1 accepts the node and 0 refuses it. A node missing from the table is
                // accepted, so a test lists only its refusals.
                return a == answers.end() ? std::uint8_t{1} : a->second;
            };
            h.spawn = [this, &g](std::int32_t n, std::int32_t cursor) {
                spawns.emplace_back(n, cursor);
                const std::uint32_t actor = next_actor++;
                // The key here and in the two entries below is the handle plus 1000. Bookkeeping
                // takes a differing key to mean that the handle now belongs to another actor.
                actors.actors[actor] = {actor + 1000, true, 0};
                g.spawned.push_back({actor, static_cast<std::int32_t>(actor + 1000)});
                g.pending_notices.push_back({actor, static_cast<std::int32_t>(actor + 1000)});
            };
            h.next_stamp = [] { return std::optional<std::int32_t>{}; };
            return h;
        };
    }
};

// Node IDs 10, 11 and 12 get indices 0, 1 and 2. Generator 7 allows 5 alive and 9 per pulse, with
// a 2 second interval, no idle reset and enabled set.
Population three_node_population() {
    Population p;
    p.nodes = {node(10, 0, 0, 0), node(11, 5, 0, 0), node(12, 10, 0, 0)};
    p.generators = {gen(7, {10, 11, 12}, 5, 9, 2.0f, 0, 1)};
    return p;
}

TEST(GeneratorWorld, BuildsFromPopulationAndRefusesDuplicateIds) {
    Population p = three_node_population();
    p.generators.push_back(gen(8, {12, 99, 10, 98}, 1, 1, 0.5f, 1, 0));
    const GeneratorWorld world(p);
    ASSERT_NE(world.find(8), nullptr);
    EXPECT_EQ(world.find(9), nullptr);
    const GeneratorState& g = *world.find(8);
    // Spawn nodes are stored as indices into the population's node list: ID 12 is index 2 and ID
    // 10 is index 0. The unknown IDs 99 and 98 keep their slots as -1, so the cursor order does
    // not shift.
    EXPECT_EQ(g.spawn_nodes, (std::vector<std::int32_t>{2, -1, 0, -1}));
    EXPECT_EQ(g.timer, 0.5f);
    // The distance is kept squared; the default is 16 units.
    EXPECT_EQ(g.min_spawn_distance_sq, 256.0f);
    EXPECT_EQ(g.reset_pulse_when_idle, 1);
    EXPECT_EQ(g.enabled, 0);
    EXPECT_EQ(world.find(7)->enabled, 1);
    EXPECT_EQ(world.unresolved_spawn_nodes(), 2u);
    EXPECT_EQ(world.generator_ids(), (std::vector<std::uint32_t>{7, 8}));

    p.generators.push_back(gen(7, {}, 1, 1, 1.0f, 0, 1));
    EXPECT_EQ(error_of([&] { GeneratorWorld{p}; }), "GeneratorWorld: duplicate generator ID 7");
}

// The cursor order, the strict timer test, the refused node's timer rule and
// the limits, frame by frame.
TEST(GeneratorWorld, SpawnStepFollowsCursorTimerAndLimits) {
    GeneratorWorld world(three_node_population());
    GeneratorState& g = *world.find(7);
    GeneratorWorld::mark_present(g);
    FakeActors actors;
    FakeSpawns spawns(actors);
    std::optional<std::int32_t> stamp;
    const auto tick = [&](float dt) {
        world.tick(dt, actors.host(), spawns.maker(), stamp, nullptr, nullptr);
    };
    // The timer starts at the interval; a zero step leaves it equal: no spawn.
    tick(0.0f);
    EXPECT_TRUE(spawns.spawns.empty());
    // The timer reaches 2.25, over the interval of 2. The cursor moves before the node is tried,
    // so the first spawn uses node 1, not node 0.
    tick(0.25f);
    ASSERT_EQ(spawns.spawns.size(), 1u);
    EXPECT_EQ(spawns.spawns[0], (std::pair<std::int32_t, std::int32_t>{1, 1}));
    EXPECT_EQ(g.pulse_count, 1);
    EXPECT_EQ(g.timer, 0.0f);
    // The new NPC's notice is still pending, because notices are handled before the spawn step
    // within a tick.
    EXPECT_EQ(actors.calls, std::vector<std::string>{});
    tick(2.5f);  // the pending notice goes out before the next spawn
    tick(2.5f);
    ASSERT_EQ(spawns.spawns.size(), 3u);
    EXPECT_EQ(spawns.spawns[1].first, 2);
    // From cursor 2 the next step wraps to 0. The third NPC's notice is again left for the
    // following tick.
    EXPECT_EQ(spawns.spawns[2].first, 0);
    EXPECT_EQ(actors.calls, (std::vector<std::string>{"spawned 1", "spawned 2"}));

    // Node 1 refused while it is not the last spawn's node: only the cursor
    // moves. Then node 2, the last spawn's... refused too: wait one second.
    spawns.answers = {{1, 0}};
    tick(2.5f);
    // The last spawn was at cursor 0, so the refusal at 1 leaves the timer at 2.5. It is still
    // due, and the next node can be tried in the next tick.
    EXPECT_EQ(g.node_cursor, 1);
    EXPECT_EQ(g.timer, 2.5f);
    // Set by hand so that the next cursor, 2, matches the last spawn. This stands for a full round
    // in which no node was accepted.
    g.last_spawn_cursor = 2;
    spawns.answers = {{2, 0}};
    tick(0.5f);
    EXPECT_EQ(g.node_cursor, 2);
    // The timer had grown to 3.0 and is put back to 1.0, one second short of the interval. Without
    // this, a generator with no usable node would test one in every tick.
    EXPECT_EQ(g.timer, 1.0f);
    EXPECT_EQ(spawns.spawns.size(), 3u);

    // The level's NPC limit and the pause stop a due spawn.
    spawns.answers.clear();
    // A count equal to the limit already blocks the spawn.
    spawns.level_count = 100;
    tick(5.0f);
    EXPECT_EQ(spawns.spawns.size(), 3u);
    spawns.level_count = 0;
    GeneratorWorld::pause(g);
    tick(5.0f);
    EXPECT_EQ(spawns.spawns.size(), 3u);
    GeneratorWorld::unpause(g);
    // A zero step is enough because the timer ran past the interval while the spawn was blocked.
    // The blocked ticks did not move the cursor, so it goes from 2 to 0.
    tick(0.0f);
    EXPECT_EQ(spawns.spawns.size(), 4u);
    EXPECT_EQ(spawns.spawns[3].first, 0);
}

// An NPC that leaves alive gives its pulse place back; a dead one does not;
// with the idle reset the pulse restarts once the generator is idle and empty.
TEST(GeneratorWorld, BookkeepingReleasesLeavingNpcs) {
    struct Case {
        std::uint8_t reset;
        std::uint8_t life;
        std::int32_t pulse_after;
    };
    // The rows are: left alive without the idle reset, 2 - 1 = 1; died, still 2; and idle reset,
    // where the count goes to 0 only once the list is empty.
    for (const Case c : {Case{0, 0, 1}, Case{0, 3, 2}, Case{1, 0, 0}}) {
        Population p = three_node_population();
        p.generators[0].byte_a = c.reset;
        GeneratorWorld world(p);
        GeneratorState& g = *world.find(7);
        g.present = 1;
        FakeActors actors;
        FakeSpawns spawns(actors);
        std::optional<std::int32_t> stamp;
        // Each step of 5 seconds passes the 2 second interval but makes just one spawn, so two
        // ticks give actors 1 and 2.
        world.tick(5.0f, actors.host(), spawns.maker(), stamp, nullptr, nullptr);
        world.tick(5.0f, actors.host(), spawns.maker(), stamp, nullptr, nullptr);
        ASSERT_EQ(g.pulse_count, 2);
        actors.actors.at(1).life = c.life;
        actors.actors.at(2).life = c.life;
        // The list entry still holds key 1002, so the mismatch keeps bookkeeping away from this
        // actor: no deactivate, no release and no spawned notice for it.
        actors.actors.at(2).key = 77;  // replaced: stays in the list untouched
        actors.calls.clear();
        // Not forced, so this only marks the generator as absent. The NPCs are taken away by the
        // next tick.
        GeneratorWorld::leave_zone(g, false, nullptr);
        world.tick(5.0f, actors.host(), spawns.maker(), stamp, nullptr, nullptr);
        // The order matters as well: the actor is switched off and unregistered, then its script
        // is dropped, and the release comes last.
        EXPECT_EQ(actors.calls, (std::vector<std::string>{"deactivate 1", "unregister 1",
                                                          "drop 1", "release 1"}))
            << int(c.reset);
        EXPECT_EQ(g.spawned.size(), 1u);
        // With the idle reset on, actor 1 leaving alive does not lower the count. The entry of
        // actor 2 keeps the list from being empty, so the count stays at 2 for now.
        EXPECT_EQ(g.pulse_count, c.reset ? 2 : c.pulse_after);
        if (c.reset) {
            // Removes the replaced actor's entry by hand, since bookkeeping will not. The
            // generator is then idle and empty, which is what the restart waits for.
            g.spawned.clear();
            world.tick(5.0f, actors.host(), spawns.maker(), stamp, nullptr, nullptr);
            EXPECT_EQ(g.pulse_count, 0);
            EXPECT_TRUE(g.pending_notices.empty());
        }
    }
}

TEST(GeneratorWorld, SpawnNodeFailuresComeWhenReached) {
    Population p;
    p.nodes = {node(10, 0, 0, 0)};
    // Generator 5 gets slots {0, -1} and generator 6 none. Building the world accepts both; the
    // errors appear only when a due spawn reaches the bad slot or the empty list.
    p.generators = {gen(5, {10, 99}, 5, 5, 1.0f, 0, 1), gen(6, {}, 5, 5, 1.0f, 0, 1)};
    GeneratorWorld world(p);
    FakeActors actors;
    FakeSpawns spawns(actors);
    std::optional<std::int32_t> stamp;
    world.find(5)->present = 1;
    world.find(6)->present = 1;
    world.find(6)->paused = 1;  // ticks without trying to spawn
    EXPECT_EQ(world.unresolved_spawn_nodes(), 1u);
    // Both timers go from 1 to 2. The cursor of generator 5 steps from 0 to 1, which is the
    // unresolved slot.
    EXPECT_EQ(error_of([&] { world.tick(1.0f, actors.host(), spawns.maker(), stamp, nullptr, nullptr); }),
              "Generator 5: spawn node slot not resolved (0040c480 not hosted)");
    // The failed tick had already moved the cursor to 1. Setting the timer makes the next spawn
    // due whatever value the failure left behind.
    world.find(5)->timer = 5.0f;  // the cursor now wraps to node 0
    world.tick(1.0f, actors.host(), spawns.maker(), stamp, nullptr, nullptr);
    EXPECT_EQ(spawns.spawns.size(), 1u);
    world.find(6)->paused = 0;
    // The next slot of generator 5 is the unresolved one again, so it is paused to leave generator
    // 6 as the source of the error.
    world.find(5)->paused = 1;
    EXPECT_EQ(error_of([&] { world.tick(1.0f, actors.host(), spawns.maker(), stamp, nullptr, nullptr); }),
              "Generator 6 without spawn nodes: the spawn test of the generator itself (0021efa4) "
              "is not hosted");
}

TEST(GeneratorWorld, NetworkTickNeedsThePrelogicHost) {
    GeneratorWorld world(three_node_population());
    FakeActors actors;
    FakeSpawns spawns(actors);
    std::optional<std::int32_t> stamp;
    GeneratorNetHost net;
    // A network game is refused because the prelogic argument is null, although a net host is
    // passed. Here this happens before any generator has been marked present.
    net.network_game = 1;
    EXPECT_EQ(error_of([&] { world.tick(1.0f, actors.host(), spawns.maker(), stamp, nullptr, &net); }),
              "GeneratorWorld::tick: a network game without the prelogic's multiplayer host "
              "(0021f0dc)");
    // Outside a network game the host's information refresh is still asked.
    net.network_game = 0;
    world.find(7)->present = 1;
    EXPECT_EQ(error_of([&] { world.tick(1.0f, actors.host(), spawns.maker(), stamp, nullptr, &net); }),
              "Generator (multiplayer): host function not supplied: geninfo_43b190");
}

TEST(GeneratorWorld, SpawnTestFirstStage) {
    // The default state is enough: its minimum distance of 16 is what the player rows test.
    GeneratorState g;
    const GeneratorPoint at{0, 0, 0};
    // Far beyond the minimum distance, so in the rows that use it only the NPCs can cause a
    // refusal.
    const GeneratorPoint far_player{100, 0, 0};
    struct Case {
        std::vector<GeneratorNpcSnapshot> npcs;
        GeneratorPoint player;
        std::optional<std::uint8_t> answer;
    };
    // A snapshot holds the resolved flag, the life value and the position. An answer of 0 refuses
    // the node and an empty one leaves the decision to spawn_view_test. Both distance checks are
    // strict: 2.9 and 15.9 refuse, while 3.0 and 16.0 pass.
    const std::vector<Case> cases = {
        {{{1, 0, 2.9f, 0, 0, 1}}, far_player, 0},              // a live NPC too close
        {{{1, 2, 0, 2.9f, 0, 1}}, far_player, 0},              // a dying one too
        {{{1, 3, 2.9f, 0, 0, 1}}, far_player, std::nullopt},   // a dead one does not
        {{{1, 0, 3.0f, 0, 0, 1}}, far_player, std::nullopt},   // exactly 3 units away
        {{}, GeneratorPoint{15.9f, 0, 0}, 0},                  // the player too close
        {{}, GeneratorPoint{16.0f, 0, 0}, std::nullopt},       // exactly at the distance
    };
    for (const Case& c : cases) EXPECT_EQ(GeneratorWorld::spawn_test(g, at, c.npcs, c.player), c.answer);
    EXPECT_EQ(error_of([&] {
                  // The first NPC, 50 units away, does not refuse the node, so the loop goes on to
                  // the second entry, whose resolved flag is 0.
                  GeneratorWorld::spawn_test(g, at, {{1, 0, 50, 0, 0, 1}, {0, 0, 0, 0, 0, 0}},
                                             far_player);
              }),
              "002204c0: a spawned entry that does not resolve (the original calls +108 on null)");
}

TEST(GeneratorWorld, SpawnViewTestLooksAndAsksForSight) {
    GeneratorState g;
    std::vector<LosServiceRequest> requests;
    std::uint8_t blocked = 1;
    GeneratorSpawnTestHost host;
    host.camera_transform = [](std::uint32_t offset) {
        // The camera stands at (0, 0, 2) and its forward axis rises by 0.5 for each unit of x.
        // That slope shows up in the end point of the sight line checked below.
        return offset == 0x40 ? std::array<float, 4>{0, 0, 2, 1} : std::array<float, 4>{1, 0, 0.5f, 0};
    };
    host.local_player = [] { return std::uint64_t{0x100000}; };
    host.los = [&](const LosServiceRequest& r) {
        requests.push_back(r);
        LosServiceResult result;
        result.hit = blocked;
        return result;
    };
    // Behind the camera: unseen at once, no sight line asked.
    EXPECT_EQ(GeneratorWorld::spawn_view_test(g, {-10, 0, 0}, host), 1);
    // 49 degrees off the forward axis lies inside the view; 51 outside.
    const auto at_angle = [](double degrees) {
        const double r = degrees * 3.14159265358979 / 180.0;
        return GeneratorPoint{static_cast<float>(20 * std::cos(r)), static_cast<float>(20 * std::sin(r)), 0};
    };
    EXPECT_EQ(GeneratorWorld::spawn_view_test(g, at_angle(51), host), 1);
    EXPECT_TRUE(requests.empty());
    // Inside the view, so a sight line is asked for. It is blocked, which means that nobody would
    // see the spawn, and the node is accepted.
    EXPECT_EQ(GeneratorWorld::spawn_view_test(g, {10, 0, 1}, host), 1);
    blocked = 0;
    EXPECT_EQ(GeneratorWorld::spawn_view_test(g, at_angle(49), host), 0);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].from, (LosVec4{10, 0, 7, 1}));
    // The line starts 6 above the node, at z = 1 + 6 = 7. It ends 1.5 along the forward axis from
    // the camera, at x = 1.5 and z = 2 + 1.5 * 0.5 = 2.75. The delta is the end minus the start,
    // (-8.5, 0, -4.25).
    EXPECT_EQ(requests[0].delta, (LosVec4{1.5f - 10, 0, 2.75f - 7, 0}));
    // The local player is excluded, so the player's own body cannot block the line and make a
    // visible node look hidden.
    EXPECT_EQ(requests[0].exclusions[0], 0x100000u);

    // The node has the camera's x and y, so the horizontal offset has length 0 and no direction
    // can be worked out from it.
    EXPECT_EQ(error_of([&] { GeneratorWorld::spawn_view_test(g, {0, 0, -5}, host); }),
              "Generator spawn test 002204c0: the spawn position is straight above or below the "
              "camera (VRSQRT of 0 at 00220864: the WX's divide-by-zero result is not hosted)");
    EXPECT_EQ(error_of([&] {
                  GeneratorWorld::spawn_view_test(g, {std::numeric_limits<float>::infinity(), 0, 0}, host);
              }),
              "Generator spawn test 002204c0: non-finite arithmetic (the ZH clamp is not hosted)");
    // This point lies inside the view, so the missing hook is needed. A point behind the camera
    // would be answered without it.
    host.los = nullptr;
    EXPECT_EQ(error_of([&] { GeneratorWorld::spawn_view_test(g, {10, 0, 1}, host); }),
              "Generator spawn test 002204c0: host function not supplied: los");
}

TEST(GeneratorWorld, ForcedZoneExitNeedsTheDespawnCallback) {
    GeneratorState g;
    g.present = 1;
    GeneratorWorld::leave_zone(g, true, nullptr);  // nothing spawned: only the flag
    EXPECT_EQ(g.present, 0);
    g.present = 1;
    g.id = 4;
    g.spawned = {{1, 11}, {2, 12}};
    // The error leaves the spawned list whole: the forced exit further down still meets both
    // actors.
    EXPECT_EQ(error_of([&] { GeneratorWorld::leave_zone(g, true, nullptr); }),
              "Generator 4: a forced deactivation with spawned NPCs (00220bb0's DespawnedNPCMsg / "
              "+60(1)) is not hosted");
    std::vector<std::uint32_t> seen;
    GeneratorWorld::leave_zone(g, true, [&](GeneratorState& state, const GeneratorListEntry& e) {
        seen.push_back(e.actor);
        // The callback removes the entry it was given, so leave_zone must cope with a list that
        // shrinks during its walk. A plain index into the live list would skip actor 2. The handle
        // is read before the erase because e may refer to the erased entry.
        state.spawned.erase(state.spawned.begin());
    });
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(g.present, 0);
}

TEST(GeneratorWorld, MinSpawnDistanceAndDelays) {
    const std::string operand =
        "SetMinSpawnDistance: non-finite or denormal distance (ZH FPU operand semantics not hosted)";
    const std::string square =
        "SetMinSpawnDistance: d * d overflows or is denormal (ZH FPU clamp / flush not hosted)";
    struct Case {
        float distance;
        float stored;
        std::string error;
    };
    // A refused distance leaves the default of 256 in place. 1e-40 is already denormal as an
    // operand. 1e20 and 1e-20 are normal floats, but their squares, 1e40 and 1e-40, fall outside
    // the normal float range. Zero is accepted, and a negative distance loses its sign in the
    // square.
    const std::vector<Case> cases = {
        {0.0f, 0.0f, ""},
        {-2.0f, 4.0f, ""},
        {3.0f, 9.0f, ""},
        {std::numeric_limits<float>::quiet_NaN(), 256.0f, operand},
        {1e-40f, 256.0f, operand},
        {1e20f, 256.0f, square},
        {1e-20f, 256.0f, square},
    };
    for (const Case& c : cases) {
        GeneratorState g;
        EXPECT_EQ(error_of([&] { GeneratorWorld::set_min_spawn_distance(g, c.distance); }), c.error);
        EXPECT_EQ(g.min_spawn_distance_sq, c.stored);
    }
    struct Delay {
        float seconds;
        std::int32_t ms;
    };
    // Seconds become milliseconds, cut toward zero: -0.0015 gives -1.5 and then -1. Three million
    // seconds would be 3e9 ms, beyond a signed 32-bit value, so both signs stop at the limit. The
    // lowest value is written as a subtraction because 2147483648 does not fit an int.
    for (const Delay d : {Delay{1.0f, 1000}, Delay{3000000.0f, 2147483647}, Delay{-0.0015f, -1},
                          Delay{-3000000.0f, -2147483647 - 1}}) {
        EXPECT_EQ(static_cast<std::int32_t>(zh_delay_ms(d.seconds)), d.ms) << d.seconds;
    }
    // Infinity is refused with an error and not clamped like the large finite delays.
    EXPECT_EQ(error_of([] { zh_delay_ms(std::numeric_limits<float>::infinity()); }),
              "003cb230: non-finite ZH delay operand is not hosted");
}

}  // namespace generator_world_test
