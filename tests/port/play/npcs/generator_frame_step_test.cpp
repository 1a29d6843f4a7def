// Two peers of one network game, each running the play session's generator
// step: the owner's spawn host sends its spawn messages into the other
// peer's queue, which that peer's step takes before its own tick.

#include "generator_frame_step.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "error_text.h"
#include "npc_ai_system.h"
#include "npc_node_graph.h"

namespace generator_frame_step_test {
using namespace tovik;

// Generator 5 over nodes 1 and 2 (20 units apart); the player stands far
// off, looking away from them.
Population two_nodes() {
    Population p;
    for (std::uint32_t i = 0; i < 2; ++i) {
        PopulationNode n;
        // IDs start at 1, so a node's ID and its index differ by one. The "node 0" in the expected
        // receive line is therefore an index, as no node has ID 0.
        n.id = 1 + i;
        n.position = {20.0f * static_cast<float>(i), 0, 0};
        p.nodes.push_back(n);
    }
    PopulationGenerator g;
    g.id = 5;
    g.spawn_nodes = {1, 2};
    g.value_a = 80;  // health
    // This limit is what ends spawning in the long test: two live NPCs fill it before the pulse
    // allowance of 3 matters.
    g.value_d = 2;   // most alive
    g.value_e = 3;   // most per pulse
    g.scalar_a = 0.5f;
    g.byte_b = 1;
    p.generators.push_back(g);
    return p;
}

// Everything one console needs for a frame step. The constructor stores lambdas that capture this
// and pointers to sibling members, so a Peer has to stay at its address: a copy would still read
// and write the original's state. The slot alone makes a peer the owner (0) or the client (1).
struct Peer {
    std::int32_t slot = 0;
    Population population = two_nodes();
    // Built from population, which must stay declared above it because members are initialised in
    // declaration order.
    GeneratorWorld world{population};
    NpcNodeGraph graph;
    SpawnedNpcRecords records;
    DynamicIdCounters counters{};
    std::int32_t serial_counter = 0;
    NpcAiSystem ai;
    std::map<std::uint32_t, std::array<float, 4>> positions;  // actor -> where it stands
    std::map<std::uint32_t, float> hit_points;
    std::uint32_t next_actor = 1;
    std::int32_t clock = 0;
    // Starts known and equal to the clock of frame 0, so frame 0 cannot spawn. The spawn at clock
    // 100 moves it to 350; clocks 200 and 300 are held back and 400 passes.
    std::optional<std::int32_t> stamp = 0;
    GeneratorFrameMessages inbox;
    // Not owned. It must be set before the first spawn, because lan_send_spawn follows it without
    // a check.
    Peer* other = nullptr;
    std::ostringstream out;
    GeneratorSpawnSession session;
    GeneratorFrameStep step;

    explicit Peer(std::int32_t s) : slot(s) {
        // The graph copies the nodes in population order, so an index means the same node in both.
        for (const PopulationNode& n : population.nodes) {
            NpcPathNode p;
            p.position = {n.position.x, n.position.y, n.position.z};
            graph.nodes.push_back(p);
        }
        ai.npc_limit = 10;
        world.net_host = [this] { return net(); };

        session.population = &population;
        session.nodes = &graph;
        session.records = &records;
        session.id_counters = &counters;
        session.id_in_use = [](std::uint32_t) { return false; };
        session.serial_counter = &serial_counter;
        session.ai = &ai;
        // At x = 100 and facing +x, the player has both nodes (x = 0 and x = 20) behind him and at
        // least 80 units away.
        session.player = [] {
            GeneratorPlayerView p;
            p.position = {100, 0, 0, 1};
            p.forward = {1, 0, 0, 0};
            p.los = [](const LosServiceRequest&) { return LosServiceResult{}; };
            return p;
        };
        session.actor_view = [this](std::uint32_t a) {
            return GeneratorActorView{0, positions.at(a)};
        };
        // A serial of -1 leaves the numbering to the session's own counter, which is why the
        // client's serial_counter reaches 2 in the test.
        session.draw_serial = [] { return -1; };
        session.activate_actor = [](std::uint32_t) {};
        // Stands in for creating the actor: it hands out the next number and files record and
        // position under it. Both must be stored before returning, since actor_id, actor_view and
        // listing look the actor up with at(), which throws for an unknown number.
        session.handle_spawn = [this](const GeneratorSpawnCall& c) {
            const std::uint32_t actor = next_actor++;
            SpawnedNpcRecord r;
            r.generator = c.generator->id;
            r.object_id = c.object_id;
            r.network_word = c.key;
            r.serial = static_cast<std::uint32_t>(c.serial);
            records[actor] = r;
            positions[actor] = c.position;
            return actor;
        };
        session.lan_register_npc = [](std::uint32_t, std::uint32_t) {};
        session.lan_spawn_virtual = [](std::uint32_t) {};
        session.lan_take_key = [](std::uint32_t) {};
        // Sending only queues the message with the other peer. Nothing changes in that peer's
        // world until its own step runs.
        session.lan_send_spawn = [this](const GeneratorSpawnMessage& m) {
            other->inbox.spawns.push_back({m.generator, m});
        };
        // Only the IDs of NPCs this console made are its own.
        session.console_ids = [this](std::uint32_t id) {
            // An object ID alone does not tell who made the NPC, as both consoles file the same
            // ID. The word's top byte does: 0x01450001 gives 1, which matches slot 0 (0 + 1) but
            // not slot 1 (1 + 1).
            for (const auto& [actor, r] : records) {
                if (r.object_id == id &&
                    (r.network_word >> 24) == static_cast<std::uint32_t>(slot + 1))
                    return true;
            }
            return false;
        };
        session.lan_record_word = [](std::uint32_t, std::uint32_t) {};
        session.out = &out;

        // The step works on this peer's members through pointers, so the tests can read world,
        // stamp and inbox directly after a run.
        step.world = &world;
        step.session = &session;
        step.dt = 0.25f;
        step.spawn_stamp = &stamp;
        step.messages = &inbox;
        step.actors = actors();
        step.prelogic = prelogic();
        step.receive = receiver();
        step.message_actors.deleted = [](std::uint32_t) { return false; };
        step.message_actors.in_traversal = [](std::uint32_t) { return true; };
        step.message_actors.figure_actor = [](std::uint32_t) {
            return std::optional<std::uint32_t>();
        };
        step.message_actors.remote_human = [](std::uint32_t) {
            return std::optional<std::uint32_t>();
        };
        // Records the value by actor, so a test can tell which NPC a health message reached and
        // whether one was applied at all.
        step.message_actors.set_hit_points = [this](std::uint32_t a, float hp) {
            hit_points[a] = hp;
        };
        // Remote means that the key's top byte is not this peer's slot + 1. The same NPC
        // 0x01450001 is thus local on the owner and remote on the client, and only a remote one is
        // given a speed.
        step.listing = [this](std::uint32_t a) {
            SpawnedNpcListing l;
            l.remote = (records.at(a).network_word >> 24) != static_cast<std::uint32_t>(slot + 1);
            l.position = {positions.at(a)[0], positions.at(a)[1], positions.at(a)[2]};
            if (l.remote) l.remote_speed = 1.5f;
            return l;
        };
    }

    // Both peers agree that slot 0 owns the generator; they differ in hosting and in the spawn
    // gate. The gate is shut on the client, so its tick runs the network pass but its NPCs have to
    // come from messages.
    GeneratorNetHost net() {
        GeneratorNetHost h;
        h.network_game = 1;
        h.hosting = slot == 0 ? 1 : 0;
        h.local_slot = [this] { return slot; };
        h.geninfo_43b190 = [] {};
        h.spawn_gate_43aa40 = [this](std::uint32_t) { return slot == 0; };  // the owner's peer
        h.owner_439c70 = [](std::uint32_t) { return 0; };
        h.claimed_43ab20 = [](std::uint32_t) { return true; };
        h.interest_43aba0 = [](std::uint32_t, std::int32_t) { return true; };
        h.set_interest_43a420 = [](std::uint32_t) {};
        h.set_owner_439d00 = [](std::uint32_t, std::int32_t) {};
        h.clock_42b1a0 = [this] { return clock; };
        // Slots 0 and 1 count as connected players.
        h.client_player_3fb8d0 = [](std::int32_t s) { return s <= 1; };
        return h;
    }
    GeneratorActorHost actors() {
        GeneratorActorHost a;
        a.actor_id = [this](std::uint32_t actor) { return records.at(actor).network_word; };
        a.activity = [](std::uint32_t) { return true; };
        a.controller_58 = [](std::uint32_t) { return std::optional<bool>(true); };
        a.life_108 = [](std::uint32_t) { return std::uint8_t{0}; };
        a.spawned_msg = [](std::uint32_t) {};
        a.unregister_40b720 = [](std::uint32_t) {};
        a.script_drop_3d9f40 = [](std::uint32_t) {};
        a.object_magic = [](std::uint32_t) { return false; };
        return a;
    }
    GeneratorNetPrelogicHost prelogic() {
        GeneratorNetPrelogicHost p;
        p.begin_436c00 = [] {};
        p.end_436ba0 = [] {};
        // Inverse of the key layout: 0x01450002 >> 24 is 1, minus 1 gives owner slot 0.
        p.npc_owner_434440 = [](std::uint32_t key) {
            return static_cast<std::int32_t>(key >> 24) - 1;
        };
        p.set_active_4341f0 = [](std::uint32_t) {};
        p.component_58 = [](std::uint32_t) { return std::optional<bool>(false); };
        p.component_5c = [](std::uint32_t) { return std::optional<bool>(false); };
        p.actor_24 = [](std::uint32_t) {};
        p.prelogic_flush = [] {};
        p.owner_3fb340 = [](std::uint32_t) { return 0; };
        p.set_owner_3fb4b0 = [](std::uint32_t, std::int32_t) {};
        return p;
    }
    // The LAN core's part of a received spawn.
    GeneratorSpawnReceiveHost receiver() {
        GeneratorSpawnReceiveHost r;
        r.register_actor = [](std::uint32_t) {};
        r.set_key_185940 = [](std::uint32_t, std::uint32_t) {};
        r.activate_20 = [](std::uint32_t) {};
        r.remote_controller = [](std::uint32_t) {};
        r.netmap_insert_3fb650 = [](std::uint32_t, std::int32_t) {};
        r.npc_info_merge_434600 = [](std::uint32_t, std::int32_t) {};
        r.place_msg = [](std::uint32_t) {};
        r.attach_185970 = [](std::uint32_t) {};
        r.mark_remote = [](std::uint32_t) {};
        r.actor_id = [this](std::uint32_t actor) { return records.at(actor).network_word; };
        return r;
    }
    // Clock and frame are set first because the step reads both: the clock against the spawn
    // stamp, the frame for the log lines and the listing. A frame is worth 100 clock units, so
    // frame 4 runs at 400.
    void run(std::uint32_t frame) {
        clock = static_cast<std::int32_t>(frame) * 100;
        session.frame = frame;
        receive_generator_net_message(step);
    }
};

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    // Searching on from at + 1 counts overlapping matches too; the log prefixes used here cannot
    // overlap themselves.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST(GeneratorFrameStep, OwnerSpawnsAndThePeerReceivesThroughItsStep) {
    Peer owner(0);
    Peer client(1);
    owner.other = &client;
    client.other = &owner;
    // Both generators are marked present and entered before the first frame, so neither peer
    // starts with an inactive one.
    for (Peer* p : {&owner, &client}) {
        GeneratorState& g = *p->world.find(5);
        GeneratorWorld::mark_present(g);
        GeneratorWorld::enter_zone_network(g, p->net());
    }
    for (std::uint32_t frame = 0; frame <= 120; ++frame) {
        // The owner runs first, so a spawn it sends in a frame is already queued when the client
        // runs that frame. That is why the second NPC is created at frame 4 on both sides.
        owner.run(frame);
        client.run(frame);
    }
    const GeneratorState& mine = *owner.world.find(5);
    const GeneratorState& theirs = *client.world.find(5);
    // The stamp holds the first spawn back until the clock passes it (frame
    // 1), the second until 250 later (frame 4); then the live limit.
    ASSERT_EQ(mine.spawned.size(), 2u);
    ASSERT_EQ(theirs.spawned.size(), 2u);
    // Compares the first log line alone, up to and including its newline.
    EXPECT_EQ(owner.out.str().substr(0, owner.out.str().find("\n") + 1),
              "LAN: generator 5 sent the spawn message 0x0051f058 of +c 0x1450001 at frame 1\n");
    EXPECT_NE(client.out.str().find("LAN: spawn message 0x0051f058 of generator 5 received (+c "
                                    "0x1450002, node 0): 0021e0c0 created its NPC at frame 4\n"),
              std::string::npos);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(theirs.spawned[i].key, mine.spawned[i].key);
        EXPECT_EQ(static_cast<std::uint32_t>(theirs.spawned[i].key) >> 24, 1u);  // owner slot 0
        // Scripts on the client know the NPC by the word's low 24 bits.
        EXPECT_EQ(client.records.at(theirs.spawned[i].actor).object_id,
                  static_cast<std::uint32_t>(mine.spawned[i].key) & 0xFFFFFFu);
    }
    // Index 69 is 0x45, the upper byte of the 24-bit object IDs such as 0x450001.
    EXPECT_EQ(client.counters[69], 0);    // the client drew no object ID
    EXPECT_EQ(client.serial_counter, 2);  // serial -1 travels: the client numbers them itself
    EXPECT_TRUE(theirs.pending_notices.empty());
    EXPECT_TRUE(client.inbox.spawns.empty());

    // The listing runs on frames 0, 60 and 120 only: two NPCs on the last two.
    EXPECT_EQ(count_of(owner.out.str(), "LAN: local NPC +c 0x"), 4u);
    EXPECT_EQ(count_of(client.out.str(), "LAN: remote NPC +c 0x"), 4u);
    EXPECT_NE(client.out.str().find("LAN: remote NPC +c 0x1450001 (actor 1) at frame 60: at (20, "
                                    "0, 0), remote speed +200 1.5\n"),
              std::string::npos);
    EXPECT_EQ(count_of(client.out.str(), "at frame 61: at"), 0u);

    // A despawn message for no live NPC prints its line and changes nothing;
    // a health message reaches the received NPC.
    const auto before = theirs.spawned;
    // Emptying the log lets the comparison below cover the output of frame 121 exactly. That frame
    // is no multiple of 60, so no listing lines mix in.
    client.out.str("");
    client.inbox.despawns.push_back({5, 0x01ABCDEF});
    // The key belongs to the second NPC received, which is actor 2 on the client, so hit_points
    // must hold 33 under 2 and nothing else.
    client.inbox.healths.push_back({0x01450002, 0, 33});
    client.run(121);
    EXPECT_EQ(theirs.spawned, before);
    EXPECT_EQ(client.out.str(),
              "LAN: despawn message 0x0051f068 of generator 5 received (+c 0x1abcdef): no such "
              "object here (0040c540 null), 00221610 returns at frame 121\n"
              "LAN (132ln5h14c): health message 0x004e0ee0 received for +c 0x1450002: 00431a70 "
              "-> 003cc990(.., 33, 1) on actor 2 at frame 121\n");
    EXPECT_EQ(client.hit_points, (std::map<std::uint32_t, float>{{2, 33.0f}}));
}

// Generator 6 is not in the population, so the spawn message fails. The health message behind it
// must stay unapplied, and both queues must keep their entry, which shows that a message leaves
// its queue only after it was handled.
TEST(GeneratorFrameStep, AFailingMessageStopsTheFrameAndStaysQueued) {
    Peer owner(0);
    Peer client(1);
    owner.other = &client;
    client.other = &owner;
    GeneratorSpawnMessage m;
    m.key = 0x01000009;
    client.inbox.spawns.push_back({6, m});
    client.inbox.healths.push_back({0x01000009, 1, 10});
    EXPECT_EQ(tovik::test::error_of([&] { client.run(3); }),
              "Spawn message 0x0051f058 to generator 6: not a generator of the level");
    EXPECT_EQ(client.inbox.spawns.size(), 1u);
    EXPECT_EQ(client.inbox.healths.size(), 1u);
    EXPECT_TRUE(client.hit_points.empty());
}

}  // namespace generator_frame_step_test
