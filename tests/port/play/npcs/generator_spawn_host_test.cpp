/*
 * Follows a generator's spawn from the tick to the created actor and checks what each step hands
 * on. generator_spawn_host binds a session and one generator state; its spawn settles ID, key and
 * serial, has handle_spawn create the actor and enters it in the generator's list. In a network
 * game it also leaves a message pending in the session for send_spawn_message, and
 * receive_spawn_message is the peer's side of that. handle_generator_spawn, which builds the NPC
 * and keeps the spawned-NPC records, is tested by itself with its own host. The callbacks write to
 * logs, so the tests compare the order of steps as well as their results.
 */
#include "generator_spawn_host.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "error_text.h"
#include "heading_rotation.h"
#include "npc_ai_component.h"
#include "npc_ai_system.h"
#include "npc_node_graph.h"

namespace generator_spawn_host_test {
using namespace tovik;
using tovik::test::error_of;

// Generator 20 over nodes 101, 102 and 103, 30 units around the player at
// the origin, who looks along +x; the AI system with a partner and a dying
// NPC in its think list. The creation callback makes the spawned-NPC record
// of actors 5, 6, ... as the play session's would.
struct Level {
    Population population;
    NpcNodeGraph graph;
    SpawnedNpcRecords records;
    DynamicIdCounters counters{};
    std::int32_t serial_counter = 40;
    NpcAiSystem ai;
    NpcAiComponent partner, dying, walker;
    // The draw_serial callback reads this at each call, so a test can change it between two
    // spawns.
    std::int32_t draw = 1234;
    // Actor a belongs to spawns[a - 5]; handle_spawn and actor_view both rely on this numbering.
    std::vector<GeneratorSpawnCall> spawns;
    std::vector<std::string> calls;
    std::ostringstream out;
    // The session holds bare pointers to the members above and lambdas that capture this, so a
    // Level must not be copied or moved once it is built.
    GeneratorSpawnSession session;

    Level() {
        const float at[3][3] = {{30, 0, 0}, {0, 30, 0}, {-30, 0, 0}};
        for (std::uint32_t i = 0; i < 3; ++i) {
            PopulationNode n;
            n.id = 101 + i;
            n.position = {at[i][0], at[i][1], at[i][2]};
            // 0.6 and 0.8 make a unit direction, 0.36 + 0.64 = 1, that lies on neither axis.
            n.basis[3] = 0.6f;
            n.basis[4] = 0.8f;
            population.nodes.push_back(n);
            // The graph runs parallel to population.nodes: index i is node 101 + i in both, at the
            // same position.
            NpcPathNode p;
            p.position = {at[i][0], at[i][1], at[i][2]};
            graph.nodes.push_back(p);
        }
        PopulationGenerator g;
        g.id = 20;
        g.value_a = 150;  // health
        g.spawn_nodes = {101, 102, 103};
        g.value_d = 2;  // most alive
        g.value_e = 5;  // most per pulse
        g.scalar_a = 1.0f;
        g.byte_b = 1;
        population.generators.push_back(g);

        ai.npc_limit = 3;
        // Makes a callback that reports a fixed life state: 0 is alive, 2 is dying. The level
        // count takes only state 0, so of the three entries below just walker is left once the
        // partner is excluded.
        const auto life = [](std::uint8_t state) { return [state] { return state; }; };
        ai.think_list.push_back({&partner, nullptr, life(0), 0, nullptr, 1});
        ai.think_list.push_back({&dying, nullptr, life(2), 0, nullptr, 1});
        ai.think_list.push_back({&walker, nullptr, life(0), 0, nullptr, 1});

        session.population = &population;
        session.nodes = &graph;
        session.records = &records;
        session.id_counters = &counters;
        session.id_in_use = [](std::uint32_t id) { return id == 0x450001; };  // taken: skipped
        session.serial_counter = &serial_counter;
        session.ai = &ai;
        session.partners = {&partner};
        session.player = [] {
            GeneratorPlayerView p;
            p.position = {0, 0, 0, 1};
            p.forward = {1, 0, 0, 0};
            p.collision_handle = 0x100000;
            p.los = [](const LosServiceRequest&) { return LosServiceResult{}; };
            return p;
        };
        // The actor is reported alive and standing where it was spawned. An actor number that was
        // never created makes at() throw, also one below 5, because the unsigned subtraction wraps
        // to a huge index.
        session.actor_view = [this](std::uint32_t actor) {
            const GeneratorSpawnCall& c = spawns.at(actor - 5);
            return GeneratorActorView{0, c.position};
        };
        session.draw_serial = [this] { return draw; };
        session.activate_actor = [this](std::uint32_t a) {
            calls.push_back("activate " + std::to_string(a));
        };
        session.handle_spawn = [this](const GeneratorSpawnCall& c) {
            // The number is taken before push_back: the first actor is 5 + 0. Taken afterwards it
            // would be 6, and actor_view would look up the wrong call.
            const auto actor = static_cast<std::uint32_t>(5 + spawns.size());
            spawns.push_back(c);
            SpawnedNpcRecord r;
            r.generator = c.generator->id;
            r.object_id = c.object_id;
            // The record keeps the key because generator_npc_snapshots later compares it with the
            // key in the generator's list.
            r.network_word = c.key;
            r.serial = static_cast<std::uint32_t>(c.serial);
            records[actor] = r;
            calls.push_back("create " + std::to_string(actor));
            return actor;
        };
        session.frame = 77;
        session.out = &out;
    }

    // Turns the session into a network game with this console in slot 2. Call it before
    // generator_spawn_host: the host built from a session without net has no send_spawn_message.
    // The LAN hooks write to the same log as create and activate, so their interleaving can be
    // checked.
    void go_network() {
        GeneratorNetHost net;
        net.network_game = 1;
        net.local_slot = [] { return 2; };
        net.clock_42b1a0 = [] { return 500; };
        session.net = net;
        session.lan_register_npc = [this](std::uint32_t key, std::uint32_t g) {
            calls.push_back("register " + npc_word_hex(key) + " " + std::to_string(g));
        };
        session.lan_spawn_virtual = [this](std::uint32_t key) {
            calls.push_back("spawn virtual " + npc_word_hex(key));
        };
        session.lan_take_key = [this](std::uint32_t key) {
            calls.push_back("take " + npc_word_hex(key));
        };
        session.lan_send_spawn = [this](const GeneratorSpawnMessage& m) {
            calls.push_back("send " + npc_word_hex(m.key));
        };
    }

    GeneratorActorHost actor_host() {
        GeneratorActorHost h;
        // Throws for an actor without a record, so handle_spawn must have filled records before a
        // tick asks for the ID.
        h.actor_id = [this](std::uint32_t a) { return records.at(a).network_word; };
        h.activity = [](std::uint32_t) { return true; };
        h.spawned_msg = [this](std::uint32_t a) {
            calls.push_back("spawned msg " + std::to_string(a));
        };
        return h;
    }
};

TEST(GeneratorSpawnHost, TickedGeneratorSpawnsThroughTheSession) {
    Level level;
    GeneratorWorld world(level.population);
    GeneratorState& g = *world.find(20);
    // With the zone entered, one tick of 0.1 is enough for the first spawn; for the later ones the
    // test sets the timer forward itself.
    GeneratorWorld::enter_zone(g);
    std::optional<std::int32_t> stamp;
    // The tick gets a function and not a finished host, so that a host can be bound to the
    // generator state it is working on.
    const auto make = [&](GeneratorState& state) {
        return generator_spawn_host(level.session, state);
    };
    world.tick(0.1f, level.actor_host(), make, stamp, nullptr, nullptr);

    // Node index 1 (NOD 102, straight to the player's left: out of view) is
    // tried first; ID 0x450001 is taken, so the NPC is 0x450002 with key
    // 0x01450002; the drawn serial 1234 stands.
    ASSERT_EQ(level.spawns.size(), 1u);
    // This refers into the spawns vector and is used only up to the next tick, whose push_back may
    // move the elements.
    const GeneratorSpawnCall& c = level.spawns[0];
    EXPECT_EQ(c.context, "Generator 20: the actor of 0021e620 (ID 0x450002 from 0040c240, node 1)");
    EXPECT_EQ(c.object_id, 0x450002u);
    // The key is the object ID under a top byte of 1 outside a network game; with local slot 2 the
    // top byte is 3, as the next test shows.
    EXPECT_EQ(c.key, 0x01450002u);
    EXPECT_EQ(c.node, 1);
    EXPECT_EQ(c.serial, 1234);
    EXPECT_EQ(c.serial_source, "");
    EXPECT_EQ(c.health, 150u);
    EXPECT_EQ(c.position, (std::array<float, 4>{0, 30, 0, 1}));
    // The yaw stays 0 although the node is turned; its heading travels in the basis instead.
    EXPECT_EQ(c.yaw, 0.0f);
    const auto rotation = heading_rotation(node_yaw(level.population.nodes[1]));
    ASSERT_TRUE(c.basis);
    EXPECT_EQ((*c.basis)[0], rotation[0]);
    EXPECT_EQ((*c.basis)[2], rotation[2]);
    // The last row carries no translation, since the place is passed separately in position.
    EXPECT_EQ((*c.basis)[3], (std::array<float, 4>{0, 0, 0, 1}));
    EXPECT_EQ(g.spawned, (std::vector<GeneratorListEntry>{{5, 0x01450002}}));
    // The new entry is also queued as a notice. No "spawned msg" appears in the log below, so the
    // notice is not delivered in the tick that creates the actor.
    EXPECT_EQ(g.pending_notices, g.spawned);
    EXPECT_EQ(level.calls, (std::vector<std::string>{"create 5", "activate 5"}));
    EXPECT_EQ(g.pulse_count, 1);
    EXPECT_FALSE(stamp);             // no network clock
    EXPECT_EQ(level.out.str(), "");  // nothing to send outside a network game

    // A serial of -1 takes the session's counter.
    level.draw = -1;
    g.timer = 5.0f;
    world.tick(0.1f, level.actor_host(), make, stamp, nullptr, nullptr);
    ASSERT_EQ(level.spawns.size(), 2u);
    // The search goes on after node 1 and takes node 2, which lies behind the player.
    EXPECT_EQ(level.spawns[1].node, 2);
    EXPECT_EQ(level.spawns[1].serial, 40);
    EXPECT_EQ(level.spawns[1].serial_source, " from 004ee968");
    // The counter is used first and raised afterwards: 40 is handed out and 41 is left for the
    // next spawn.
    EXPECT_EQ(level.serial_counter, 41);

    // Two live NPCs: the most alive; the third waits.
    g.timer = 5.0f;
    world.tick(0.1f, level.actor_host(), make, stamp, nullptr, nullptr);
    // Two spawns are below the pulse limit of 5, and the think list counts one NPC against the
    // level's limit of 3, so it is the generator's own limit of 2 alive that holds here.
    EXPECT_EQ(level.spawns.size(), 2u);
}

TEST(GeneratorSpawnHost, NetworkSpawnCarriesTheSlotAndLeavesTheMessagePending) {
    Level level;
    level.go_network();
    GeneratorWorld world(level.population);
    GeneratorState& g = *world.find(20);
    GeneratorSpawnHost host = generator_spawn_host(level.session, g);
    ASSERT_TRUE(host.send_spawn_message);
    EXPECT_EQ(host.next_stamp(), 500);
    // Calling spawn directly passes over the tick's choice of node, so node 0 is used although it
    // lies straight ahead of the player.
    host.spawn(0, 0);
    // The key is registered before the actor exists and taken right after its creation; the
    // virtual spawn comes last, once the actor is active. No "send" entry follows, because the
    // message only waits in the session.
    EXPECT_EQ(level.calls,
              (std::vector<std::string>{"register 3450002 20", "create 5", "take 3450002",
                                        "activate 5", "spawn virtual 3450002"}));
    const GeneratorSpawnMessage& m = level.session.pending.message;
    EXPECT_EQ(level.session.pending.pending, 1);
    EXPECT_EQ(m.generator, 20u);
    EXPECT_EQ(m.key, 0x03450002u);
    EXPECT_EQ(m.health, 150u);
    EXPECT_EQ(m.serial, 1234);
    EXPECT_EQ(m.node, 0);
    const auto rotation = heading_rotation(node_yaw(level.population.nodes[0]));
    // The message stores the rotation flat in rows of four, row r and column c at 4 * r + c, so
    // [1][0] lands at index 4.
    EXPECT_EQ(m.basis[1], rotation[0][1]);
    EXPECT_EQ(m.basis[4], rotation[1][0]);
    EXPECT_EQ(m.x, 30.0f);

    level.calls.clear();
    host.send_spawn_message();
    EXPECT_EQ(level.calls, (std::vector<std::string>{"send 3450002"}));
    EXPECT_EQ(level.out.str(),
              "LAN: generator 20 sent the spawn message 0x0051f058 of +c 0x3450002 at frame 77\n");
    // Sending uses up the pending message, which is why the second call finds no created actor and
    // is refused.
    EXPECT_EQ(level.session.pending.pending, 0);
    EXPECT_EQ(error_of([&] { host.send_spawn_message(); }),
              "Generator 20: 0021e968 without a created actor");
}

TEST(GeneratorSpawnHost, SpawnRequestRefusals) {
    Level level;
    GeneratorWorld world(level.population);
    GeneratorState& g = *world.find(20);
    GeneratorSpawnHost host = generator_spawn_host(level.session, g);
    // The text already names ID 0x450002, so the ID has been settled by the time the target -1 is
    // refused.
    EXPECT_EQ(error_of([&] { host.spawn(1, -1); }),
              "Generator 20: the actor of 0021e620 (ID 0x450002 from 0040c240, node -1): a "
              "target that is the generator itself (0015c170 of the generator) is not hosted");
    // The level has three nodes, so 3 is the first index past the end. The text and the exception
    // type are checked in two separate calls.
    EXPECT_EQ(error_of([&] { host.spawn(3, 3); }), "invalid vector subscript");
    EXPECT_THROW(host.spawn(3, 3), std::out_of_range);
    // A refused spawn leaves neither a creation call nor a list entry behind.
    EXPECT_TRUE(level.spawns.empty());
    EXPECT_TRUE(g.spawned.empty());
    EXPECT_FALSE(host.send_spawn_message);
    EXPECT_EQ(host.next_stamp(), std::nullopt);
}

TEST(GeneratorSpawnHost, CountsOfTheGeneratorAndTheLevel) {
    Level level;
    GeneratorWorld world(level.population);
    GeneratorState& g = *world.find(20);
    GeneratorSpawnHost host = generator_spawn_host(level.session, g);
    // The partner is left out and the dying NPC does not live.
    EXPECT_EQ(host.level_npc_count(), 1);
    EXPECT_EQ(host.level_npc_limit(), 3);
    // This entry has no component and no life callback; the count reports it as an error and does
    // not skip it.
    level.ai.think_list.push_back({nullptr, nullptr, nullptr, 0, nullptr, 1});
    EXPECT_EQ(error_of([&] { host.level_npc_count(); }),
              "0014b220: a think list entry that does not resolve (the original calls +108 on "
              "null)");
    // The host was built before this line and still notices the change, so the counts read the
    // session's AI system when called.
    level.session.ai = nullptr;
    for (const auto& count : {host.level_npc_count, host.level_npc_limit}) {
        EXPECT_EQ(error_of([&] { count(); }),
                  "Generator 20: the think count 0014b220 needs the AI NPCs "
                  "(--navigation-tuning)");
    }

    // Snapshots: a record under another key does not resolve; dead NPCs do
    // not live, dying ones do.
    level.records[5].network_word = 0x01000005;
    level.records[6].network_word = 0x01000006;
    level.records[7].network_word = 0x01000007;
    // Actors 5 and 6 are listed under their recorded keys, 7 under a different one, and 8 has no
    // record at all. Each entry still gets a snapshot, in list order.
    g.spawned = {{5, 0x01000005}, {6, 0x01000006}, {7, 0x0100FFFF}, {8, 0x01000008}};
    // Indexed by actor - 5, with no element for actor 8. The view may therefore be asked only for
    // entries that resolve, or this array would be read past its end.
    const std::uint8_t life[] = {2, 3, 0};
    const auto snapshots = generator_npc_snapshots(g, level.records, [&](std::uint32_t a) {
        return GeneratorActorView{life[a - 5], {float(a), 1, 2, 1}};
    });
    ASSERT_EQ(snapshots.size(), 4u);
    EXPECT_EQ(snapshots[0].resolved, 1);
    EXPECT_EQ(snapshots[0].life_state, 2);
    EXPECT_EQ(snapshots[0].x, 5.0f);
    EXPECT_EQ(snapshots[1].life_state, 3);
    EXPECT_EQ(snapshots[2].resolved, 0);
    EXPECT_EQ(snapshots[2].x, 0.0f);
    EXPECT_EQ(snapshots[3].resolved, 0);
    // Actor 5 in state 2 counts, actor 6 in state 3 does not, and the two unresolved entries do
    // not either. This differs from level_npc_count, where state 2 is already left out.
    EXPECT_EQ(generator_live_count(snapshots), 1);
}

TEST(GeneratorSpawnHost, NodeTestFromThePlayer) {
    GeneratorState g;
    g.id = 20;
    GeneratorPlayerView player;
    player.position = {0, 0, 0, 1};
    player.forward = {1, 0, 0, 0};
    player.collision_handle = 0x100000;
    std::vector<LosServiceRequest> asked;
    std::uint8_t blocked = 1;
    // blocked is captured by reference, so changing it later changes the answer, and the stored
    // requests show when a line of sight was asked for at all.
    player.los = [&](const LosServiceRequest& r) {
        asked.push_back(r);
        LosServiceResult result;
        result.hit = blocked;
        return result;
    };
    // Out of view (to the left): allowed without a line of sight.
    EXPECT_EQ(spawn_node_test(g, {0, 30, 0}, {}, player), 1);
    EXPECT_TRUE(asked.empty());
    // In view: the line decides, from the player's handle.
    EXPECT_EQ(spawn_node_test(g, {30, 0, 0}, {}, player), 1);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].exclusions[0], 0x100000u);
    blocked = 0;
    EXPECT_EQ(spawn_node_test(g, {30, 0, 0}, {}, player), 0);
    // An NPC of the generator 2.9 units from the node refuses it first.
    GeneratorNpcSnapshot npc;
    npc.resolved = 1;
    npc.x = 30;
    npc.y = 2.9f;
    EXPECT_EQ(spawn_node_test(g, {30, 0, 0}, {npc}, player), 0);
    // With blocked still 0 the line of sight would have refused the node too. The unchanged count
    // of requests is what shows that the nearby NPC decided it.
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(error_of([&] {
                  // The offset from the player is (0, 0, 40), so its horizontal length is 0 and no
                  // horizontal direction can be normalized from it.
                  spawn_node_test(g, {0, 0, 40}, {}, player);
              }),
              "Generator spawn test 002204c0: the spawn position is straight above or below the "
              "camera (VRSQRT of 0 at 00220864: the WX's divide-by-zero result is not hosted)");

    const GeneratorSpawnTestHost host = player_spawn_test_host(player);
    // The test host answers just two offsets, 0x40 with the position and 0x20 with the forward
    // vector; another offset is an error.
    EXPECT_EQ(host.camera_transform(0x40), player.position);
    EXPECT_EQ(host.camera_transform(0x20), player.forward);
    EXPECT_EQ(error_of([&] { host.camera_transform(0x30); }),
              "Generator spawn test 002207d0: camera transform read outside +20 / +40");
}

TEST(GeneratorSpawnHost, ReceivedSpawnMessages) {
    // One received message and its outcome: console_ids are the IDs already in use here, and
    // object_id is checked only in rows whose error is empty.
    struct Case {
        const char* name;
        std::uint32_t word;
        std::int32_t node;
        std::set<std::uint32_t> console_ids;
        std::string error;
        std::uint32_t object_id;
        std::string lines;
    };
    const std::string created =
        "LAN: spawn message 0x0051f058 of generator 20 received (+c 0x2000005, node ";
    // The ID is chosen in two steps. For 0x02000005 the low bits give 0x5; if that is taken, the
    // whole word becomes the ID, and if that is taken too the message is refused. Node -1 is
    // accepted because the message brings its own position, while 3 is past the last index 2.
    const Case cases[] = {
        {"peer's NPC",
         0x02000005,
         1,
         {},
         "",
         0x5,
         created + "1): 0021e0c0 created its NPC at frame 77\n"},
        {"no node",
         0x02000005,
         -1,
         {},
         "",
         0x5,
         created + "-1): 0021e0c0 created its NPC at frame 77\n"},
        {"low bits are ours",
         0x02000005,
         1,
         {0x5},
         "",
         0x02000005,
         "Generator 20: received +c 0x2000005 while ID 0x5 is this console's (0040cc40 refuses "
         "the duplicate registry word); named by its key\n" +
             created + "1): 0021e0c0 created its NPC at frame 77\n"},
        {"node past the population",
         0x02000005,
         3,
         {},
         "Generator 20: the actor of 0021e0c0 (+c "
         "0x2000005, node 3): spawn node outside the population",
         0,
         ""},
        {"ID taken",
         0x02000005,
         1,
         {0x5, 0x02000005},
         "Generator 20: the actor of 0021e0c0 (+c "
         "0x2000005, node 1): its ID is already an object of this console",
         0,
         ""},
    };
    for (const Case& c : cases) {
        Level level;
        std::vector<std::string> lan_calls;
        level.session.console_ids = [&](std::uint32_t id) { return c.console_ids.count(id) != 0; };
        level.session.lan_record_word = [&](std::uint32_t g, std::uint32_t w) {
            lan_calls.push_back("record " + std::to_string(g) + " " + npc_word_hex(w));
        };
        GeneratorWorld world(level.population);
        GeneratorState& g = *world.find(20);
        GeneratorWorld::enter_zone(g);
        GeneratorSpawnReceiveHost lan;
        // Makes a hook that logs its name and first argument. The auto... swallows the remaining
        // arguments, so one helper fits hooks with different signatures. The name is copied as a
        // pointer to a literal and stays valid after note returns.
        const auto note = [&](const char* what) {
            return [&lan_calls, what](std::uint32_t a, auto...) {
                lan_calls.push_back(std::string(what) + " " + std::to_string(a));
            };
        };
        lan.register_actor = note("register");
        lan.set_key_185940 = note("key");
        lan.activate_20 = note("activate");
        lan.remote_controller = note("remote");
        lan.netmap_insert_3fb650 = note("netmap");
        lan.npc_info_merge_434600 = note("merge");
        lan.place_msg = note("place");
        lan.attach_185970 = note("attach");
        lan.mark_remote = note("mark");
        lan.actor_id = [&](std::uint32_t a) { return level.records.at(a).network_word; };
        GeneratorNetHost net;
        net.owner_439c70 = [](std::uint32_t) { return 1; };
        GeneratorSpawnMessage m;
        m.generator = 20;
        m.key = c.word;
        m.health = 90;
        // With -1 the receiver takes the serial from its own counter, hence the 40 expected below.
        m.serial = -1;
        m.node = c.node;
        m.basis = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
        m.x = 3;
        m.y = 4;
        m.z = 5;
        EXPECT_EQ(error_of([&] { receive_spawn_message(world, level.session, 20, m, lan, net); }),
                  c.error)
            << c.name;
        EXPECT_EQ(level.out.str(), c.lines) << c.name;
        // A refusal must come before anything is created, so neither a spawn call nor a list entry
        // may exist.
        if (!c.error.empty()) {
            EXPECT_TRUE(level.spawns.empty()) << c.name;
            EXPECT_TRUE(g.spawned.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(level.spawns.size(), 1u) << c.name;
        const GeneratorSpawnCall& call = level.spawns[0];
        EXPECT_EQ(call.object_id, c.object_id) << c.name;
        EXPECT_EQ(call.key, c.word);
        EXPECT_EQ(call.node, c.node);
        EXPECT_EQ(call.serial, 40);
        EXPECT_EQ(call.serial_source, " from 004ee968");
        EXPECT_EQ(call.health, 90u);
        // The place comes from the message and not from the node, which for index 1 would be (0,
        // 30, 0).
        EXPECT_EQ(call.position, (std::array<float, 4>{3, 4, 5, 1}));
        ASSERT_TRUE(call.basis);
        EXPECT_EQ((*call.basis)[1], (std::array<float, 4>{0, 1, 0, 0}));
        // The word is recorded before the actor is registered, and the merge, place, attach and
        // mark steps follow activation. The remote and netmap hooks are wired above but not called
        // on this path.
        EXPECT_EQ(lan_calls, (std::vector<std::string>{"record 20 2000005", "register 5", "key 5",
                                                       "activate 5", "merge 5", "place 5",
                                                       "attach 5", "mark 5"}))
            << c.name;
        EXPECT_EQ(g.spawned,
                  (std::vector<GeneratorListEntry>{{5, static_cast<std::int32_t>(c.word)}}));
        // A received spawn counts towards the pulse on this console as well.
        EXPECT_EQ(g.pulse_count, 1);
    }
    Level level;
    GeneratorWorld world(level.population);
    EXPECT_EQ(error_of([&] {
                  // The hooks passed here are empty, so an unknown generator has to be refused
                  // before one of them is called.
                  receive_spawn_message(world, level.session, 21, GeneratorSpawnMessage{}, {},
                                        GeneratorNetHost{});
              }),
              "Spawn message 0x0051f058 to generator 21: not a generator of the level");
}

TEST(GeneratorSpawnHost, HandleSpawnBuildsRegistersAndRecords) {
    Level level;
    level.population.generators[0].label = "GENMAN";
    GeneratorState g;
    g.id = 20;
    GeneratorSpawnCall call;
    // The call points to g, so the id set for each case below is what handle_generator_spawn sees.
    // The context text is fixed here and goes on saying generator 20, even in the row that uses
    // 21.
    call.generator = &g;
    call.context = "Generator 20: the actor of 0021e620 (ID 0x450002 from 0040c240, node 1)";
    call.object_id = 0x450002;
    call.key = 0x01450002;
    call.node = 1;
    call.serial = 7;
    call.serial_source = " from 004ee968";
    call.health = 150;

    struct Case {
        const char* name;
        bool ready;
        std::uint32_t generator;
        std::int32_t node;
        bool old_in_traversal;  // actor 3, the ID's last holder, awaiting its delete
        std::string error;
        std::vector<std::string> calls;
        std::string lines;
    };
    const std::string spawned =
        "Generator 20 spawns NPC 0x450002 (+c 0x1450002) at node 102 (\"GENMAN\", serial 7 from "
        "004ee968, health 150) as actor 5 at frame 77\n";
    const std::string handed =
        "Generator 20: NPC ID 0x450002 of the removed actor 3 (its deferred delete pending) names "
        "the new spawn from now on\n";
    // The call logs show how far each row gets. Missing scripts and a missing GEN record stop it
    // before the build, while an ID still in the traversal is found only after the NPC is built.
    // On success the old script ID is dropped before the new actor is registered under it.
    const Case cases[] = {
        {"spawn",
         true,
         20,
         1,
         false,
         "",
         {"build Spawned NPC 0x450002 (generator 20) GENMAN", "drop 450002",
          "register 450002 1450002 5"},
         handed + spawned},
        {"no node",
         true,
         20,
         -1,
         false,
         "",
         {"build Spawned NPC 0x450002 (generator 20) GENMAN", "drop 450002",
          "register 450002 1450002 5"},
         handed + "Generator 20 spawns NPC 0x450002 (+c 0x1450002) at node none (\"GENMAN\", "
                  "serial 7 from 004ee968, health 150) as actor 5 at frame 77\n"},
        {"ID still held",
         true,
         20,
         1,
         true,
         "Generator 20: the actor of 0021e620 (ID 0x450002 from 0040c240, node 1): 0040c240 "
         "gave the ID of an actor still in the traversal tree",
         {"build Spawned NPC 0x450002 (generator 20) GENMAN"},
         ""},
        {"no scripts",
         false,
         20,
         1,
         false,
         "Generator 20: the actor of 0021e620 (ID 0x450002 from 0040c240, node 1): a spawned NPC "
         "needs the mission script NPCs (--mission-scripts with --navigation-tuning)",
         {},
         ""},
        {"no GEN record",
         true,
         21,
         1,
         false,
         "Generator 20: the actor of 0021e620 (ID 0x450002 from 0040c240, node 1): no GEN: record",
         {},
         ""},
    };
    for (const Case& c : cases) {
        SpawnedNpcRecords records;
        // Actor 2 held the ID and is deleted; actor 3 held it and awaits its
        // delete; actor 4 already handed it on.
        records[2].object_id = 0x450002;
        records[3].object_id = 0x450002;
        records[4].object_id = 0x450002;
        records[4].id_handed_on = 1;
        std::vector<std::string> calls;
        std::ostringstream out;
        HandleGeneratorSpawnHost host;
        host.scripts_ready = c.ready;
        host.population = &level.population;
        host.records = &records;
        host.build_npc = [&](const GeneratorSpawnCall& call_made, const PopulationGenerator& r,
                             const std::string& label) {
            EXPECT_EQ(call_made.key, 0x01450002u);
            calls.push_back("build " + label + " " + r.label);
            return GeneratorSpawnedActor{5, 9};
        };
        host.deleted = [](std::uint32_t a) { return a == 2; };
        host.in_traversal = [&](std::uint32_t a) { return a == 3 && c.old_in_traversal; };
        host.drop_script_id = [&](std::uint32_t id) {
            calls.push_back("drop " + npc_word_hex(id));
        };
        host.register_spawned = [&](std::uint32_t id, std::uint32_t key, std::uint32_t a) {
            calls.push_back("register " + npc_word_hex(id) + " " + npc_word_hex(key) + " " +
                            std::to_string(a));
        };
        // One more than the key, so that the recorded network object, 0x01450003, cannot be
        // mistaken for the key 0x01450002.
        host.network_object = [](std::uint32_t key) { return std::uint64_t{key} + 1; };
        host.frame = 77;
        host.out = &out;
        g.id = c.generator;
        call.node = c.node;
        std::uint32_t actor = 0;
        EXPECT_EQ(error_of([&] { actor = handle_generator_spawn(call, host); }), c.error) << c.name;
        EXPECT_EQ(calls, c.calls) << c.name;
        EXPECT_EQ(out.str(), c.lines) << c.name;
        if (!c.error.empty()) {
            // Even in the row where the NPC was built, a refusal leaves no record for actor 5.
            EXPECT_FALSE(records.count(5)) << c.name;
            EXPECT_FALSE(host.spawned_this_frame) << c.name;
            continue;
        }
        EXPECT_EQ(actor, 5u);
        EXPECT_TRUE(host.spawned_this_frame);
        // Only actor 3 changes hands: it still held the ID with its delete pending. Actor 2 is
        // already deleted and stays unmarked, and actor 4 was marked earlier, so the log has a
        // single handing-on line.
        EXPECT_EQ(records[3].id_handed_on, 1);
        EXPECT_EQ(records[2].id_handed_on, 0);
        const SpawnedNpcRecord& made = records.at(5);
        EXPECT_EQ(made.figure, 9u);
        EXPECT_EQ(made.generator, 20u);
        EXPECT_EQ(made.object_id, 0x450002u);
        EXPECT_EQ(made.network_word, 0x01450002u);
        EXPECT_EQ(made.serial, 7u);
        EXPECT_EQ(made.network_object, 0x01450003u);
        EXPECT_EQ(made.removal_mark, 0);
    }
}

}  // namespace generator_spawn_host_test
