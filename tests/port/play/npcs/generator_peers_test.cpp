// Two generator worlds of one network game whose network hosts hand every
// send to the other peer.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "generator_world.h"

namespace generator_peers_test {
using namespace tovik;

// One node and one generator whose live limit is 2, below the 3 allowed per pulse, so the limit
// decides how many NPCs the test ends with.
Population one_generator() {
    Population p;
    PopulationNode n;
    n.id = 1;
    p.nodes.push_back(n);
    PopulationGenerator g;
    g.id = 5;
    g.spawn_nodes = {1};
    g.value_a = 80;  // health
    g.value_d = 2;
    g.value_e = 3;
    g.scalar_a = 0.5f;
    g.byte_b = 1;
    p.generators.push_back(g);
    return p;
}

// One side of the game. The host builders return lambdas that capture this, so the Peer must
// outlive the hosts made from it and keep its address. Unlike a queued exchange, a send here runs
// the receiving code in the other peer's world at once.
struct Peer {
    std::int32_t slot = 0;
    GeneratorWorld world{one_generator()};
    std::map<std::uint32_t, std::uint32_t> keys;  // actor -> key
    std::uint32_t next_actor = 1;
    // The low 24 bits of the next key. Only the spawn path below advances it, so an unchanged
    // value proves that a peer made no NPC of its own.
    std::uint32_t next_object = 0x450001;
    std::int32_t clock = 0;
    // Begins at 0, so the tick at clock 0 cannot spawn: the stamp has to lie before the clock.
    std::optional<std::int32_t> stamp = 0;
    // Carries the message from the spawn callback to send_spawn_message, which the tick calls
    // right afterwards.
    std::optional<GeneratorSpawnMessage> pending;
    Peer* other = nullptr;
    std::vector<std::string> data;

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
        h.client_player_3fb8d0 = [](std::int32_t s) { return s <= 1; };
        // Applies the value to the other peer's generator of the same ID and then logs type and
        // value. The word that apply_generator_data takes by reference is local and dropped.
        h.send_data_3c9420 = [this](std::uint32_t id, std::uint8_t type, std::int32_t value) {
            std::uint32_t word = 0;
            GeneratorWorld::apply_generator_data(*other->world.find(id), type, value, word, 0);
            data.push_back(std::to_string(type) + " " + std::to_string(value));
        };
        return h;
    }
    GeneratorActorHost actors() {
        GeneratorActorHost a;
        a.actor_id = [this](std::uint32_t actor) { return keys.at(actor); };
        a.activity = [](std::uint32_t) { return true; };
        a.controller_58 = [](std::uint32_t) { return std::optional<bool>(true); };
        a.activate_5c = [](std::uint32_t) {};
        a.deactivate_60 = [](std::uint32_t) {};
        a.life_108 = [](std::uint32_t) { return std::uint8_t{0}; };
        a.spawned_msg = [](std::uint32_t) {};
        a.unregister_40b720 = [](std::uint32_t) {};
        a.script_drop_3d9f40 = [](std::uint32_t) {};
        a.object_magic = [](std::uint32_t) { return false; };
        a.release_3cb230 = [](std::uint32_t) {};
        return a;
    }
    GeneratorNetPrelogicHost prelogic() {
        GeneratorNetPrelogicHost p;
        p.begin_436c00 = [] {};
        p.end_436ba0 = [] {};
        // Reads the owner slot from the key's top byte: 0x01450001 gives 1 - 1 = 0.
        p.npc_owner_434440 = [](std::uint32_t key) { return static_cast<std::int32_t>(key >> 24) - 1; };
        p.set_active_4341f0 = [](std::uint32_t) {};
        p.component_58 = [](std::uint32_t) { return std::optional<bool>(false); };
        p.component_5c = [](std::uint32_t) { return std::optional<bool>(false); };
        p.actor_24 = [](std::uint32_t) {};
        p.prelogic_flush = [] {};
        p.owner_3fb340 = [](std::uint32_t) { return 0; };
        p.set_owner_3fb4b0 = [](std::uint32_t, std::int32_t) {};
        return p;
    }
    GeneratorSpawnReceiveHost receiver() {
        GeneratorSpawnReceiveHost r;
        // The receiving peer gives the NPC an actor number of its own but keeps the key from the
        // message. Keys therefore match across peers, while actor numbers have meaning on one side
        // only.
        r.create = [this](const GeneratorSpawnMessage& m) {
            const std::uint32_t actor = next_actor++;
            keys[actor] = m.key;
            return actor;
        };
        r.register_actor = [](std::uint32_t) {};
        r.set_key_185940 = [](std::uint32_t, std::uint32_t) {};
        r.activate_20 = [](std::uint32_t) {};
        r.remote_controller = [](std::uint32_t) {};
        r.netmap_insert_3fb650 = [](std::uint32_t, std::int32_t) {};
        r.npc_info_merge_434600 = [](std::uint32_t, std::int32_t) {};
        r.place_msg = [](std::uint32_t) {};
        r.attach_185970 = [](std::uint32_t) {};
        r.mark_remote = [](std::uint32_t) {};
        r.actor_id = [this](std::uint32_t actor) { return keys.at(actor); };
        return r;
    }
    // The spawn host: the spawn path makes the NPC here under this peer's
    // slot and hands the spawn message to the other peer.
    GeneratorWorld::MakeSpawnHost spawns() {
        return [this](GeneratorState& g) {
            GeneratorSpawnHost h;
            // Reads the list through the captured generator, so the count includes an NPC as soon
            // as spawn has added it.
            h.live_count = [&g] { return static_cast<std::int32_t>(g.spawned.size()); };
            h.level_npc_count = [] { return 0; };
            h.level_npc_limit = [] { return 10; };
            h.spawn_node_test = [](std::int32_t) { return std::uint8_t{1}; };
            h.spawn = [this, &g](std::int32_t node, std::int32_t) {
                const std::uint32_t actor = next_actor++;
                // Slot 0 turns object 0x450001 into key 0x01450001. The slot + 1 in the top byte
                // keeps the keys of two peers apart even when their object counters are equal.
                const std::uint32_t key = next_object++ | (static_cast<std::uint32_t>(slot + 1) << 24);
                keys[actor] = key;
                // The NPC goes into both lists: spawned counts towards the live limit, and
                // pending_notices is emptied by a later network pass.
                g.spawned.push_back({actor, static_cast<std::int32_t>(key)});
                g.pending_notices.push_back({actor, static_cast<std::int32_t>(key)});
                GeneratorSpawnMessage m;
                m.generator = g.id;
                m.key = key;
                m.health = gen_record_health(one_generator(), g.id);
                m.node = node;
                pending = m;
            };
            h.next_stamp = [this] { return std::optional<std::int32_t>(clock); };
            h.send_spawn_message = [this] {
                // pending must be filled here, as it is read without a check. This holds because
                // spawn runs before the message is sent.
                GeneratorState& there = *other->world.find(pending->generator);
                GeneratorWorld::receive_spawn(there, *pending, other->receiver(), other->net());
                // Clearing it keeps one spawn from being announced twice.
                pending.reset();
            };
            return h;
        };
    }
    void tick() {
        // Both hosts are locals because the tick takes them by pointer; they need to live until it
        // returns. The stamp is a member, so its new value lasts into the next frame.
        const GeneratorNetHost host = net();
        const GeneratorNetPrelogicHost pre = prelogic();
        world.tick(0.25f, actors(), spawns(), stamp, &pre, &host);
    }
};

TEST(GeneratorPeers, OnlyTheOwnerSpawnsAndThePeerReceives) {
    Peer owner;
    Peer client;
    client.slot = 1;
    owner.other = &client;
    client.other = &owner;
    for (Peer* p : {&owner, &client}) {
        GeneratorState& g = *p->world.find(5);
        GeneratorWorld::mark_present(g);
        GeneratorWorld::enter_zone_network(g, p->net());
    }
    for (int frame = 0; frame < 40; ++frame) {
        // Both clocks move together before either peer ticks, so the two sides compare their
        // stamps with the same time.
        owner.clock = client.clock = frame * 100;
        owner.tick();
        client.tick();
    }
    GeneratorState& mine = *owner.world.find(5);
    GeneratorState& theirs = *client.world.find(5);
    ASSERT_EQ(mine.spawned.size(), 2u);  // the live limit
    ASSERT_EQ(theirs.spawned.size(), 2u);
    EXPECT_EQ(client.next_object, 0x450001u);  // the client never spawned
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(static_cast<std::uint32_t>(theirs.spawned[i].key),
                  static_cast<std::uint32_t>(mine.spawned[i].key));
        EXPECT_EQ(static_cast<std::uint32_t>(theirs.spawned[i].key) >> 24, 1u);  // owner slot 0
    }
    // The client's pulse_count follows the NPCs it received, and the accepted despawn further down
    // takes it back to 1.
    EXPECT_EQ(theirs.pulse_count, 2);
    EXPECT_TRUE(theirs.pending_notices.empty());  // delivered by the network pass

    // A despawn of an actor that is none of the generator's NPCs changes
    // nothing in the lists.
    const auto before = theirs.spawned;
    // Actor 99 needs a key so that actor_id can answer; without the entry at() would throw before
    // the despawn could report false.
    client.keys[99] = 0x7777;
    EXPECT_FALSE(GeneratorWorld::despawn_by_message(theirs, 99, client.actors(), client.prelogic()));
    EXPECT_EQ(theirs.spawned, before);
    EXPECT_TRUE(GeneratorWorld::despawn_by_message(theirs, theirs.spawned[0].actor, client.actors(),
                                                   client.prelogic()));
    EXPECT_EQ(theirs.spawned.size(), 1u);
    EXPECT_EQ(theirs.pulse_count, 1);

    // SetMinSpawnDistance of 16 travels as GeneratorData type 1 with 256.
    GeneratorWorld::set_min_spawn_distance(mine, 16.0f);
    // A different value first, so the 256 below can only have come from the message.
    theirs.min_spawn_distance_sq = 1.0f;
    GeneratorWorld::send_min_spawn_distance(mine, owner.net());
    // The distance travels squared: 16 * 16 = 256, logged as type 1 followed by the value.
    EXPECT_EQ(owner.data, std::vector<std::string>{"1 256"});
    EXPECT_EQ(theirs.min_spawn_distance_sq, 256.0f);
}

}  // namespace generator_peers_test
