// Three generators over a small node graph, 600 frames: every spawn, notice,
// release and the generators' counters and timers each frame, compared with
// an independent numpy float32 model of the same scenario.

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "generator_world.h"
#include "python_reference.h"
#include "temp_dir.h"
#include "tovik_test_paths.h"

namespace generator_world_reference_test {
using namespace tovik;

constexpr int kFrames = 600;
// Equal to the sum of the three generators' alive limits, 2 + 3 + 1. The level count uses another
// rule than live_count, so either limit can be the one that holds a spawn back.
constexpr std::int32_t kLevelLimit = 6;

struct Npc {
    std::uint32_t key = 0;
    bool enabled = true;
    std::uint8_t life = 0;
    int born = 0;
    float x = 0, y = 0, z = 0;
};

// Prints the bits of the float, so the log matches only if the model's float32 arithmetic agrees
// to the last bit. A decimal print could hide a rounding difference. Eight digits and the
// terminator fit the buffer.
std::string hex(float f) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", std::bit_cast<std::uint32_t>(f));
    return text;
}

// Node IDs are 10 to 13 but the world works with indices 0 to 3, so generator 2's list {13, 11}
// becomes {3, 1}. The log shows indices.
Population scenario_population() {
    Population p;
    const float positions[4][3] = {{0, 0, 0}, {20, 0, 0}, {40, 0, 0}, {0, 30, 0}};
    for (std::uint32_t i = 0; i < 4; ++i) {
        PopulationNode n;
        n.id = 10 + i;
        n.position = {positions[i][0], positions[i][1], positions[i][2]};
        p.nodes.push_back(n);
    }
    const auto gen = [&](std::uint32_t id, std::vector<std::uint32_t> nodes, std::uint32_t alive,
                         std::uint32_t pulse, float interval, std::uint8_t reset,
                         std::uint8_t enabled) {
        PopulationGenerator g;
        g.id = id;
        g.spawn_nodes = std::move(nodes);
        g.value_d = alive;
        g.value_e = pulse;
        g.scalar_a = interval;
        g.byte_a = reset;
        g.byte_b = enabled;
        p.generators.push_back(g);
    };
    gen(1, {10, 11, 12}, 2, 5, 1.5f, 0, 1);
    gen(2, {13, 11}, 3, 3, 0.5f, 1, 0);
    // With a 2 second interval and 20 seconds of play, this generator stays far below its 100
    // spawns per pulse, so its alive limit and timer are what hold it back.
    gen(3, {12}, 1, 100, 2.0f, 0, 1);
    return p;
}

TEST(GeneratorWorldReference, SixHundredFramesMatchTheModel) {
    const Population population = scenario_population();
    GeneratorWorld world(population);
    // Entries are never erased, so the hooks can still look up an actor after its release. The at
    // calls would throw on an unknown handle.
    std::map<std::uint32_t, Npc> npcs;
    std::vector<std::string> log;
    int frame = 0;
    float player_x = 0;
    std::uint32_t next_actor = 1;

    GeneratorActorHost actors;
    actors.actor_id = [&](std::uint32_t a) { return npcs.at(a).key; };
    actors.activity = [&](std::uint32_t a) { return npcs.at(a).enabled; };
    // The answers here and in object_magic depend only on the handle, so the model can work them
    // out from the actor number alone and both branches get used.
    actors.controller_58 = [&](std::uint32_t a) { return std::optional<bool>(a % 3 == 0); };
    actors.activate_5c = [&](std::uint32_t a) {
        log.push_back("activate " + std::to_string(a));
        npcs.at(a).enabled = true;
    };
    actors.deactivate_60 = [&](std::uint32_t a) {
        log.push_back("deactivate " + std::to_string(a));
        npcs.at(a).enabled = false;
    };
    actors.life_108 = [&](std::uint32_t a) { return npcs.at(a).life; };
    actors.spawned_msg = [&](std::uint32_t a) { log.push_back("notice " + std::to_string(a)); };
    actors.unregister_40b720 = [&](std::uint32_t a) { log.push_back("unregister " + std::to_string(a)); };
    actors.script_drop_3d9f40 = [&](std::uint32_t a) { log.push_back("drop " + std::to_string(a)); };
    actors.object_magic = [](std::uint32_t a) { return a % 2 == 0; };
    actors.release_3cb230 = [&](std::uint32_t a) { log.push_back("release " + std::to_string(a)); };

    // Rebuilt for each node test, so a death set earlier in the frame already counts. The leading
    // 1 marks the entry as resolved; spawn_test throws on an entry with 0 there.
    const auto snapshots = [&](const GeneratorState& g) {
        std::vector<GeneratorNpcSnapshot> out;
        for (const GeneratorListEntry& e : g.spawned) {
            const Npc& n = npcs.at(e.actor);
            out.push_back({1, n.life, n.x, n.y, n.z, 1.0f});
        }
        return out;
    };
    // The hooks hold g by reference and see its lists as they stand when tick calls them. A copy
    // of the state would miss the spawns made through the same host.
    const GeneratorWorld::MakeSpawnHost make = [&](GeneratorState& g) {
        GeneratorSpawnHost h;
        h.live_count = [&] {
            std::int32_t live = 0;
            // Life 3 means dead. A switched-off NPC that is still listed and not dead keeps its
            // place here, unlike in level_npc_count, which also asks for enabled.
            for (const GeneratorListEntry& e : g.spawned) live += npcs.at(e.actor).life != 3;
            return live;
        };
        h.level_npc_count = [&] {
            std::int32_t count = 0;
            // Goes over all NPCs made so far, including those their generator has released, and
            // counts the ones that are enabled with life 0.
            for (const auto& [a, n] : npcs) count += n.enabled && n.life == 0;
            return count;
        };
        h.level_npc_limit = [] { return kLevelLimit; };
        h.spawn_node_test = [&](std::int32_t node) {
            const PopulationNode& n = population.nodes.at(static_cast<std::size_t>(node));
            const GeneratorPoint at{n.position.x, n.position.y, n.position.z};
            // An empty answer means that the distance checks did not decide. Only then does the
            // view test run, so the camera and the sight line matter only for nodes that passed
            // the first stage.
            const auto first =
                GeneratorWorld::spawn_test(g, at, snapshots(g), GeneratorPoint{player_x, 5, 0});
            std::uint8_t answer = 0;
            if (first) {
                answer = *first;
            } else {
                GeneratorSpawnTestHost view;
                view.camera_transform = [&](std::uint32_t offset) {
                    // Offset 0x40 gives the camera position, 2 units above the player point used
                    // by the first stage. Other offsets give a forward axis along +x, so nodes the
                    // player has passed lie behind the camera.
                    return offset == 0x40 ? std::array<float, 4>{player_x, 5, 2, 1}
                                          : std::array<float, 4>{1, 0, 0, 0};
                };
                view.local_player = [] { return std::uint64_t{0x100000}; };
                view.los = [&](const LosServiceRequest&) {
                    LosServiceResult r;
                    // A hit means the sight line is blocked and the node may be used. On frames
                    // divisible by 3 the line is clear, so a node inside the view is refused.
                    r.hit = frame % 3 != 0 ? 1 : 0;
                    return r;
                };
                answer = GeneratorWorld::spawn_view_test(g, at, view);
            }
            log.push_back("test " + std::to_string(g.id) + " node " + std::to_string(node) + " " +
                          std::to_string(answer));
            return answer;
        };
        h.spawn = [&](std::int32_t node, std::int32_t cursor) {
            const std::uint32_t a = next_actor++;
            const PopulationNode& n = population.nodes.at(static_cast<std::size_t>(node));
            // The actor's key, 1000 plus its handle, must equal the key in both list entries
            // below. Bookkeeping compares them and leaves an entry alone when they differ.
            npcs[a] = Npc{1000 + a, true, 0, frame, n.position.x, n.position.y, n.position.z};
            log.push_back("spawn " + std::to_string(g.id) + " actor " + std::to_string(a) +
                          " node " + std::to_string(node) + " cursor " + std::to_string(cursor));
            g.spawned.push_back({a, static_cast<std::int32_t>(1000 + a)});
            g.pending_notices.push_back({a, static_cast<std::int32_t>(1000 + a)});
        };
        h.next_stamp = [] { return std::optional<std::int32_t>{}; };
        return h;
    };

    // All three are marked present, but generator 2 is built with its enabled byte at 0 and waits
    // for the enable call at frame 100.
    for (const std::uint32_t id : world.generator_ids()) GeneratorWorld::mark_present(*world.find(id));
    std::optional<std::int32_t> stamp;
    const float dt = 1.0f / 30.0f;
    for (frame = 0; frame < kFrames; ++frame) {
        // Steps of 1/8 are exact in float32, so the path adds no rounding of its own. The player
        // moves from -10 to 64.875 and passes x = 0, 20 and 40 at frames 80, 240 and 400.
        player_x = static_cast<float>(frame) * 0.125f - 10.0f;
        // The NPCs' fates: odd actors die 90 frames after their spawn, even
        // ones are switched off after 120; the dead are switched off 60
        // frames after they died.
        for (auto& [a, n] : npcs) {
            // The tests use equality, so each change happens once. An actor that the tick
            // activates again afterwards stays enabled instead of being switched off every frame.
            const int age = frame - n.born;
            if (a % 2 == 1 && age == 90) n.life = 3;
            if (a % 2 == 1 && age == 150) n.enabled = false;
            if (a % 2 == 0 && age == 120) n.enabled = false;
        }
        GeneratorState& a = *world.find(1);
        GeneratorState& b = *world.find(2);
        GeneratorState& c = *world.find(3);
        // These calls come before the tick, so their effect already shows in the same frame's log
        // lines. The model has to apply them at the same point.
        if (frame == 100) GeneratorWorld::enable(b);
        if (frame == 200) GeneratorWorld::pause(c);
        if (frame == 250) GeneratorWorld::unpause(c);
        if (frame == 300) GeneratorWorld::leave_zone(a, false, nullptr);
        if (frame == 400) GeneratorWorld::enter_zone(a);
        if (frame == 450) GeneratorWorld::reset_pulse(b);
        if (frame == 500) GeneratorWorld::set_min_spawn_distance(c, 2.0f);
        if (frame == 520) GeneratorWorld::disable(b);
        world.tick(dt, actors, make, stamp, nullptr, nullptr);
        // Logged after the tick, in the order of generator_ids. The model must write its lines in
        // that order too, since the log is one ordered sequence.
        for (const std::uint32_t id : world.generator_ids()) {
            const GeneratorState& g = *world.find(id);
            log.push_back("frame " + std::to_string(frame) + " gen " + std::to_string(id) +
                          " pulse " + std::to_string(g.pulse_count) + " timer " + hex(g.timer) +
                          " cursor " + std::to_string(g.node_cursor) + " last " +
                          std::to_string(g.last_spawn_cursor) + " spawned " +
                          std::to_string(g.spawned.size()) + " pending " +
                          std::to_string(g.pending_notices.size()));
        }
    }
    // The counter starts at 1, so this asks for at least ten spawns. A scenario that stopped
    // spawning would otherwise compare little more than timers.
    ASSERT_GT(next_actor, 10u);  // the scenario spawns throughout

    tovik::test::TempDir dir;
    const auto path = dir.path() / "generator_log.txt";
    {
        // The inner block closes the stream, so the whole log is on disk before Python reads it.
        std::ofstream out(path);
        for (const std::string& line : log) out << line << '\n';
    }
    const std::string failure = tovik::test::run_python_reference(
        TOVIK_GENERATOR_REFERENCE_SCRIPT, "\"" + path.string() + "\"");
    // A text starting with "no python3" means the comparison could not run, so the test is
    // skipped. An empty text is success and anything else is reported as the failure.
    if (failure.rfind("no python3", 0) == 0) GTEST_SKIP() << failure;
    EXPECT_EQ(failure, "");
}

}  // namespace generator_world_reference_test
