/*
 * Drives GeneratorWorld::create_spawned_npc with a host whose hooks write down what they are
 * asked, then checks two small helpers, spawn_serial and gen_record_health. The calls vector keeps
 * the order of the hooks, and requests keeps a copy of each spawn request. The actor returned by
 * the create hook is the handle passed to the later hooks and stored in the generator's spawned
 * and pending_notices lists.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"
#include "lan_net_received.h"
#include "generator_world.h"

namespace generator_spawn_test {
using namespace tovik;
using tovik::test::error_of;

struct Recorder {
    std::vector<std::string> calls;
    std::vector<GeneratorSpawnRequest> requests;
    std::uint32_t actor = 42;
    std::uint32_t keys = 0x01000300;

    // The hooks capture this, so the Recorder must outlive the host. Without the network flag
    // net_fc stays empty, and the spawn must then work without it.
    GeneratorSpawnRequestHost host(bool network) {
        GeneratorSpawnRequestHost h;
        h.draw_serial = [] { return 77; };
        h.create = [this](const GeneratorSpawnRequest& r) {
            requests.push_back(r);
            calls.push_back("create");
            return actor;
        };
        h.confirm_40b790 = [this](std::uint32_t a) { calls.push_back("confirm " + std::to_string(a)); };
        h.activate_5c = [this](std::uint32_t a) { calls.push_back("activate " + std::to_string(a)); };
        h.key_c = [this](std::uint32_t) {
            calls.push_back("key");
            // Each call hands out a new key, so the lists show which call filled which: spawned
            // gets 0x01000300, pending_notices 0x01000301.
            return keys++;
        };
        if (network) h.net_fc = [this](std::uint32_t a) { calls.push_back("net " + std::to_string(a)); };
        return h;
    }
};

TEST(GeneratorSpawn, CreateSpawnedNpcRequestsAndTracksTheNpc) {
    struct Case {
        std::int32_t cursor;
        bool network;
        std::int32_t node;
        std::uint8_t self;
        std::vector<std::string> calls;
    };
    // The node passed in is 5 in both rows. Cursor 2 keeps it, while cursor -1 turns the request
    // into node -1 with self_target set.
    const std::vector<Case> cases = {
        {2, false, 5, 0, {"create", "confirm 42", "activate 42", "key", "key"}},
        {-1, true, -1, 1, {"create", "net 42", "confirm 42", "activate 42", "key", "key"}},
    };
    for (const Case& c : cases) {
        GeneratorState g;
        g.id = 9;
        g.pulse_count = 3;
        Recorder r;
        GeneratorWorld::create_spawned_npc(g, 5, c.cursor, r.host(c.network));
        EXPECT_EQ(r.calls, c.calls);
        ASSERT_EQ(r.requests.size(), 1u);
        EXPECT_EQ(r.requests[0].node, c.node);
        EXPECT_EQ(r.requests[0].self_target, c.self);
        EXPECT_EQ(r.requests[0].generator, 9u);
        EXPECT_EQ(r.requests[0].pulse_count, 3);
        EXPECT_EQ(r.requests[0].serial, 77);
        // The key is asked once for each list.
        EXPECT_EQ(g.spawned, (std::vector<GeneratorListEntry>{{42, 0x01000300}}));
        EXPECT_EQ(g.pending_notices, (std::vector<GeneratorListEntry>{{42, 0x01000301}}));
    }
    GeneratorState g;
    g.id = 9;
    Recorder r;
    // A null actor must raise the error before anything enters the spawned list.
    r.actor = 0;
    EXPECT_EQ(error_of([&] { GeneratorWorld::create_spawned_npc(g, 0, 0, r.host(false)); }),
              "Generator 9: 0021e620 with a null actor (0021e838) is not modelled");
    EXPECT_TRUE(g.spawned.empty());
}

TEST(GeneratorSpawn, SerialsAndHealth) {
    // Only a request of -1 draws from the counter: 40, then 41. The explicit serial 7 comes back
    // unchanged and leaves the counter at 42.
    std::int32_t counter = 40;
    EXPECT_EQ(spawn_serial(-1, counter), 40);
    EXPECT_EQ(spawn_serial(-1, counter), 41);
    EXPECT_EQ(spawn_serial(7, counter), 7);
    EXPECT_EQ(counter, 42);

    Population p;
    p.generators.resize(2);
    p.generators[0].id = 3;
    p.generators[0].value_a = 150;
    p.generators[1].id = 4;
    // The largest 32-bit value must come back as it is, not as an error or a negative health.
    p.generators[1].value_a = 0xFFFFFFFFu;
    EXPECT_EQ(gen_record_health(p, 3), 150u);
    EXPECT_EQ(gen_record_health(p, 4), 0xFFFFFFFFu);
    EXPECT_EQ(error_of([&] { gen_record_health(p, 5); }), "Generator 5: no GEN: record");
}

}  // namespace generator_spawn_test
