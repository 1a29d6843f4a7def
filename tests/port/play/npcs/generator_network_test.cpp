/*
 * Drives the network side of a generator against a scripted peer and compares the order of the
 * calls it makes. Host callbacks read their answers from the peer's fields and write a line to a
 * shared log, so a test sets fields, runs one pass and checks log and generator state together.
 * The cases go from a single generator's pass, through handing a generator over, to the world tick
 * with its spawn gate and clock stamp. The last test covers registration and disable messages with
 * a host of its own.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "error_text.h"
#include "generator_world.h"

namespace generator_network_test {
using namespace tovik;
using tovik::test::error_of;

// A peer's view of the network routines: owner and claim per generator,
// interest and connected slots, and a log of what the pass asked for.
struct Peer {
    // Calls in the order they were made; the tests compare the whole list, so an extra or
    // reordered call fails them.
    std::vector<std::string> log;
    // One value serves for any generator ID. set_owner_439d00 writes it back, so a later question
    // in the same pass sees the new owner.
    std::int32_t owner = 0;
    bool claimed = true;
    bool any_interest = true;
    // Slot 0 is the sole connected player. at() throws for a slot outside 0 to 3, so a stray slot
    // number ends the test.
    std::map<std::int32_t, bool> clients{{0, true}, {1, false}, {2, false}, {3, false}};
    std::map<std::uint32_t, std::uint32_t> keys;       // actor -> key
    std::map<std::uint32_t, bool> enabled;             // actor -> activity
    std::map<std::uint32_t, std::int32_t> npc_owners;  // key -> owner slot

    void note(const std::string& s) { log.push_back(s); }

    // Hosting peer in slot 0. The spawn gate and the clock are not filled in here; the world tick
    // test adds them to its own copy.
    GeneratorNetHost net() {
        GeneratorNetHost h;
        h.network_game = 1;
        h.hosting = 1;
        h.local_slot = [] { return 0; };
        h.geninfo_43b190 = [] {};
        h.owner_439c70 = [this](std::uint32_t) { return owner; };
        h.claimed_43ab20 = [this](std::uint32_t) { return claimed; };
        h.interest_43aba0 = [this](std::uint32_t, std::int32_t slot) {
            // Slot -1 asks whether anyone is interested and is answered from any_interest; a
            // question about a particular slot is always answered yes.
            return slot == -1 ? any_interest : true;
        };
        h.set_owner_439d00 = [this](std::uint32_t id, std::int32_t slot) {
            note("owner " + std::to_string(id) + " " + std::to_string(slot));
            owner = slot;
        };
        h.client_player_3fb8d0 = [this](std::int32_t slot) { return clients.at(slot); };
        return h;
    }
    GeneratorActorHost actors() {
        GeneratorActorHost a;
        a.actor_id = [this](std::uint32_t actor) { return keys.at(actor); };
        a.activity = [this](std::uint32_t actor) { return enabled.at(actor); };
        a.controller_58 = [](std::uint32_t) { return std::optional<bool>(false); };
        a.activate_5c = [this](std::uint32_t x) { note("activate " + std::to_string(x)); };
        a.deactivate_60 = [this](std::uint32_t x) { note("deactivate " + std::to_string(x)); };
        a.life_108 = [](std::uint32_t) { return std::uint8_t{0}; };
        a.spawned_msg = [this](std::uint32_t x) { note("notice " + std::to_string(x)); };
        a.unregister_40b720 = [this](std::uint32_t x) { note("unregister " + std::to_string(x)); };
        a.script_drop_3d9f40 = [this](std::uint32_t x) { note("drop " + std::to_string(x)); };
        a.object_magic = [](std::uint32_t) { return false; };
        a.release_3cb230 = [](std::uint32_t) {};
        return a;
    }
    GeneratorNetPrelogicHost prelogic() {
        GeneratorNetPrelogicHost p;
        // Begin and end are logged so the tests can check that the other calls fall between them.
        p.begin_436c00 = [this] { note("begin"); };
        p.end_436ba0 = [this] { note("end"); };
        p.npc_owner_434440 = [this](std::uint32_t key) { return npc_owners.at(key); };
        p.set_active_4341f0 = [this](std::uint32_t key) { note("set active " + std::to_string(key)); };
        p.npc_kept_4340c0 = [](std::uint32_t) { return true; };
        p.component_58 = [](std::uint32_t) { return std::optional<bool>(false); };
        p.component_5c = [](std::uint32_t) { return std::optional<bool>(false); };
        p.actor_24 = [this](std::uint32_t x) { note("actor_24 " + std::to_string(x)); };
        p.despawn_npc = [this](std::uint32_t x) { note("despawn " + std::to_string(x)); };
        p.prelogic_flush = [] {};
        p.owner_3fb340 = [this](std::uint32_t key) { return npc_owners.at(key); };
        // Logs the change and keeps it, so npc_owner_434440 and owner_3fb340 both answer with the
        // new slot afterwards.
        p.set_owner_3fb4b0 = [this](std::uint32_t key, std::int32_t slot) {
            note("npc owner " + std::to_string(key) + " " + std::to_string(slot));
            npc_owners[key] = slot;
        };
        return p;
    }
};

// Two listed NPCs with a matching pulse_count of 2, but a notice pending for actor 1 alone. Being
// present and enabled makes it an active generator.
GeneratorState generator_with_npcs() {
    GeneratorState g;
    g.id = 5;
    g.enabled = 1;
    g.present = 1;
    g.pulse_count = 2;
    g.spawned = {{1, 101}, {2, 102}};
    g.pending_notices = {{1, 101}};
    return g;
}

TEST(GeneratorNetwork, OwnerDeliversNoticesAndDropsReplacedNpcs) {
    Peer peer;
    // The generator lists actor 2 under key 102 while the actor now reports 999, so the entry is
    // stale and has to go.
    peer.keys = {{1, 101}, {2, 999}};  // actor 2 now belongs to another NPC
    peer.enabled = {{1, true}, {2, true}};
    // Key 102 has no owner here, so at() would throw if the pass asked for the owner of the
    // replaced NPC.
    peer.npc_owners = {{101, 0}};
    GeneratorState g = generator_with_npcs();
    GeneratorWorld::tick_generator_network(g, peer.net(), peer.actors(), peer.prelogic());
    // Actor 2 appears nowhere in the log: its entry leaves the list without a despawn or
    // unregister call, as the actor now stands for something else.
    EXPECT_EQ(peer.log, (std::vector<std::string>{"begin", "notice 1", "set active 101", "end"}));
    EXPECT_EQ(g.spawned, (std::vector<GeneratorListEntry>{{1, 101}}));
    EXPECT_TRUE(g.pending_notices.empty());
    EXPECT_EQ(g.owner_latch, 1);
}

// An inactive generator of this peer, never latched, on the hosting peer.
TEST(GeneratorNetwork, InactiveOwnerOffersTheGeneratorToClients) {
    // mask is the generator's interest_mask before the pass, one bit per slot; left is the number
    // of NPCs still listed after it.
    struct Case {
        bool any_interest;
        std::uint32_t mask;
        std::vector<std::string> log;
        std::size_t left;
    };
    const std::vector<Case> cases = {
        // Slot 0 still interested: nothing offered.
        {true, 0b0011, {"begin", "actor_24 1", "end"}, 1},
        // Offered from slot 1; slot 1 is no connected client: nobody takes it,
        // every NPC goes and the owner becomes -1.
        {true, 0b0010,
         {"begin", "actor_24 1", "owner 5 -1", "despawn 1", "unregister 1", "drop 1", "end"}, 0},
    };
    for (const Case& c : cases) {
        Peer peer;
        peer.any_interest = c.any_interest;
        peer.keys = {{1, 101}};
        peer.enabled = {{1, true}};
        peer.npc_owners = {{101, 0}};
        // present is not set, unlike in generator_with_npcs, which makes this generator inactive.
        GeneratorState g;
        g.id = 5;
        g.enabled = 1;
        g.pulse_count = 1;
        g.interest_mask = c.mask;
        g.spawned = {{1, 101}};
        GeneratorWorld::tick_generator_network(g, peer.net(), peer.actors(), peer.prelogic());
        EXPECT_EQ(peer.log, c.log);
        EXPECT_EQ(g.spawned.size(), c.left);
        // Bits of slots without a player are cleared and bit 0 is kept: 0b0011 becomes 1 and
        // 0b0010 becomes 0.
        EXPECT_EQ(g.interest_mask, c.mask & 1u);  // slots 1..3 hold no player
    }
}

TEST(GeneratorNetwork, NetworkTickRunsThePassAndTheSpawnGate) {
    Population p;
    PopulationNode n;
    n.id = 1;
    p.nodes.push_back(n);
    PopulationGenerator record;
    record.id = 5;
    record.spawn_nodes = {1};
    record.value_d = 4;
    record.value_e = 4;
    record.scalar_a = 0.5f;
    record.byte_b = 1;
    p.generators.push_back(record);
    GeneratorWorld world(p);
    world.find(5)->present = 1;
    Peer peer;
    std::int32_t clock = 100;
    std::vector<std::string> spawns;
    bool gate = false;
    // The added callbacks read gate and clock by reference, so changing those variables between
    // ticks is enough to steer the next one.
    GeneratorNetHost net = peer.net();
    net.spawn_gate_43aa40 = [&](std::uint32_t) { return gate; };
    net.clock_42b1a0 = [&] { return clock; };
    // Counts of 0, a level limit of 10 and a node test that passes leave the gate and the stamp as
    // the things that can hold a spawn back.
    const GeneratorWorld::MakeSpawnHost make = [&](GeneratorState&) {
        GeneratorSpawnHost h;
        h.live_count = [] { return 0; };
        h.level_npc_count = [] { return 0; };
        h.level_npc_limit = [] { return 10; };
        h.spawn_node_test = [](std::int32_t) { return std::uint8_t{1}; };
        h.spawn = [&](std::int32_t, std::int32_t) { spawns.push_back("spawn"); };
        // Returns the bare clock. The tick adds the interval itself: 100 + 250 gives the 350
        // expected at the end.
        h.next_stamp = [&] { return std::optional<std::int32_t>(clock); };
        h.send_spawn_message = [&] { spawns.push_back("message"); };
        return h;
    };
    const GeneratorNetPrelogicHost pre = peer.prelogic();
    // Empty means unknown. With the gate shut this does no harm, as the stamp is not needed; with
    // the gate open the tick refuses to guess and fails.
    std::optional<std::int32_t> stamp;
    world.tick(1.0f, peer.actors(), make, stamp, &pre, &net);  // the gate is shut
    EXPECT_TRUE(spawns.empty());
    gate = true;
    EXPECT_EQ(error_of([&] { world.tick(1.0f, peer.actors(), make, stamp, &pre, &net); }),
              "Generator 5: the multiplayer spawn gate 0021ef10 with the stamp 004f56b8 unknown");
    stamp = 100;  // not yet before the clock
    world.tick(1.0f, peer.actors(), make, stamp, &pre, &net);
    EXPECT_TRUE(spawns.empty());
    // The stamp must lie strictly before the clock: 100 against 100 held the spawn back, 99 lets
    // it through.
    stamp = 99;
    world.tick(1.0f, peer.actors(), make, stamp, &pre, &net);
    // One tick gives one spawn followed by its message, although the record would allow 4.
    EXPECT_EQ(spawns, (std::vector<std::string>{"spawn", "message"}));
    EXPECT_EQ(stamp, 350);
}

}  // namespace generator_network_test

namespace generator_network_test {

TEST(GeneratorNetwork, RegistrationAndActivationMessages) {
    Population p;
    p.generators.resize(2);
    p.generators[0].id = 5;
    // Generator 6 keeps the default byte_b. This is the difference behind the two masks below: 255
    // for generator 5 and 0 for generator 6.
    p.generators[0].byte_b = 1;
    p.generators[1].id = 6;
    GeneratorWorld world(p);
    std::vector<std::string> log;
    // Passed on as the second value of the netmap call. It is captured by reference, so the reset
    // at the end of the test reaches the host.
    std::optional<std::int32_t> session_value = 7;
    GeneratorNetHost net;
    net.network_game = 1;
    net.hosting = 1;
    net.local_slot = [] { return 0; };
    net.geninfo_43b190 = [] {};
    net.session_host_2ebba0 = [&] { return session_value; };
    net.netmap_insert_3fb650 = [&](std::uint32_t id, std::int32_t v) {
        log.push_back("netmap " + std::to_string(id) + " " + std::to_string(v));
    };
    net.add_4398e0 = [&](std::uint32_t id, std::int32_t slot) {
        log.push_back("add " + std::to_string(id) + " " + std::to_string(slot));
    };
    net.clock_42b1a0 = [] { return 1000; };
    net.clear_interest_43a030 = [&](std::uint32_t id) { log.push_back("clear " + std::to_string(id)); };
    net.send_disable_3ff650 = [&](std::uint32_t id, std::int32_t slot) {
        log.push_back("disable " + std::to_string(id) + " " + std::to_string(slot));
    };
    // The level start registers each generator in record order.
    std::optional<std::int32_t> stamp;
    for (const std::uint32_t id : world.generator_ids()) GeneratorWorld::run_network_constructor_tail(*world.find(id), net, stamp);
    EXPECT_EQ(log, (std::vector<std::string>{"netmap 5 7", "add 5 -1", "netmap 6 7", "add 6 -1"}));
    // The stamp goes in empty and comes out as the clock plus 250, here 1000 + 250.
    EXPECT_EQ(stamp, 1250);
    EXPECT_EQ(world.find(5)->interest_mask, 255u);
    EXPECT_EQ(world.find(6)->interest_mask, 0u);

    // A hosting peer's disable message withdraws the slot; the generator
    // stays enabled while another slot wants it.
    GeneratorState& g = *world.find(5);
    // Slots 0 and 1 both want the generator. Withdrawing slot 1 leaves 0b01 and keeps it enabled;
    // withdrawing slot 0 leaves 0, which disables it.
    g.interest_mask = 0b11;
    log.clear();
    GeneratorWorld::activation_message_network(g, net, false, 1);
    EXPECT_EQ(g.enabled, 1);
    GeneratorWorld::activation_message_network(g, net, false, 0);
    EXPECT_EQ(g.enabled, 0);
    // The clear call comes with the last withdrawal alone, and before that withdrawal's disable
    // message.
    EXPECT_EQ(log, (std::vector<std::string>{"disable 5 1", "clear 5", "disable 5 0"}));
    // A peer that does not host sends nothing.
    net.hosting = 0;
    log.clear();
    // The previous step left the generator disabled with an empty mask, so both are restored
    // before the same message is tried without hosting.
    g.enabled = 1;
    g.interest_mask = 0b1;
    GeneratorWorld::activation_message_network(g, net, false, 0);
    EXPECT_EQ(g.enabled, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"clear 5"}));

    session_value.reset();
    EXPECT_EQ(tovik::test::error_of([&] { GeneratorWorld::run_network_constructor_tail(*world.find(5), net, stamp); }),
              "Generator 5: 002ebba0 did not write its out word (0022237c reads the stack)");
}

}  // namespace generator_network_test
