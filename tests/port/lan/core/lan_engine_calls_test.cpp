// The core's native services around the console network code, over a core
// with the recording transport and library: the snapshot delivery, the sound
// broadcast and backpack bindings, the AI set-up routines, the support
// routines, the generators' and placements' activations, the HUD, objective,
// NI and weapon-slot routines, the engine teardown, the message packer and
// the human constructor's register words.

#include "lan_core_fixture.h"
#include "lan_net_core.h"

#include "error_text.h"
#include "peer_message_rejected.h"
#include "path_motion.h"
#include "lan_net_c_library.h"
#include "lan_net_engine_objects.h"
#include "lan_net_engine_objects_takes.h"
#include "lan_net_humans.h"
#include "lan_net_object_manager.h"
#include "lan_net_path_objects.h"
#include "lan_net_system_messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <limits>

#include <cstdint>
#include <string>
#include <vector>

namespace lan_engine_calls_test {

using tovik::LevelLoadHost;
using tovik::LevelLoadMemory;
using tovik::lan::LanNetCore;
using tovik::test::error_of;

// A block counts as live while this word stands in its tag field. The dead-target test zeroes the
// field to kill a block that the heap still holds.
constexpr std::uint32_t kTag = 0xBEBAAFDE;
// A console routine the core answers with 0: the destructor of the test's
// message class.
constexpr std::uint32_t kNoOp = 0x0012ED30;
// The bound stand-in that records the receive routine's words.
constexpr std::uint32_t kReceive = 0x00129C30;
// Three class tables at fixed scratch addresses, 0x100 apart, so the slots that SetUp fills at +8
// and +12 cannot overlap. A block becomes a message, a plain target or an NPC by having one of
// these addresses as its first word.
constexpr std::uint32_t kMessageClass = 0x00A00000;
constexpr std::uint32_t kTargetClass = 0x00A00100;
constexpr std::uint32_t kNpcClass = 0x00A00200;

std::vector<std::vector<std::uint32_t>> received;
std::vector<std::vector<std::uint8_t>> sent_messages;
std::vector<std::vector<std::uint32_t>> sent_words;

// Keeps the words of each call as one entry. For a delivered message they are the target and then
// the message. The answer of 0 is also what the component list test gets back.
std::uint32_t record_receive(LevelLoadMemory&, LevelLoadHost&, std::span<const std::uint32_t> w) {
    received.emplace_back(w.begin(), w.end());
    return 0;
}

// Word 1 is the length and word 2 the address of the message. The bytes are copied during the
// call, so later writes to the sender's buffer cannot change what was recorded. Word 0, the
// registration, and word 3, the peers, are checked from sent_words.
std::uint32_t record_send(LevelLoadMemory& m, LevelLoadHost&, std::span<const std::uint32_t> w) {
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t i = 0; i < w[1]; ++i) bytes.push_back(static_cast<std::uint8_t>(m.read(w[2] + i, 1)));
    sent_messages.push_back(bytes);
    sent_words.emplace_back(w.begin(), w.end());
    return 1;
}

// Holds the network clock at 0, so that the time of the run has no part in the sound messages.
std::uint32_t zero_clock(LevelLoadMemory&, LevelLoadHost&, std::span<const std::uint32_t>) {
    return 0;
}

// Every test gets its own core from build(), with the recorders emptied and the three class tables
// filled. Flags and console memory that a test writes therefore last for that test alone, but the
// cases looped over inside one test share them and must reset what they depend on.
class EngineCalls : public ::testing::Test, protected tovik::lan::test::BuiltCore {
protected:
    void SetUp() override {
        build();
        received.clear();
        sent_messages.clear();
        sent_words.clear();
        // This binding is what brings a call of kReceive to record_receive. Without it the class
        // slots set below would still point at kReceive, but nothing would be recorded.
        core->bind_routine("tovik::lan::find_last_byte", record_receive);
        auto& m = core->memory;
        // Slot +8 of a message's class is called when the message is released, and slot +12 of a
        // target's class is its receive routine. The NPC class has a different address in that
        // same +12 slot, and delivery chooses between the net path callback and the receive
        // routine by it.
        m.write(kMessageClass + 8, 4, kNoOp);
        m.write(kTargetClass + 12, 4, kReceive);
        m.write(kNpcClass + 12, 4, 0x001B3B60);
    }
    std::uint32_t call(std::uint32_t address, std::vector<std::uint32_t> args) {
        return core->call(core->memory, address, args);
    }
    // A game heap block tagged live, of the class.
    std::uint32_t live_block(std::uint32_t klass, std::uint32_t tag_at, std::uint32_t size = 64) {
        // The block comes from the core's heap and not from a scratch address because released()
        // asks the heap whether it still holds the block.
        const std::uint32_t b = core->c_library().heap_allocate(size);
        core->memory.write(b, 4, klass);
        core->memory.write(b + tag_at, 4, kTag);
        return b;
    }
    // A message has its tag at +8 and a target at +4. Swapping the two offsets would leave the
    // field that delivery checks without its tag.
    std::uint32_t message() { return live_block(kMessageClass, 8); }
    std::uint32_t target() { return live_block(kTargetClass, 4); }
    // Asks the heap by address, so the answer holds as long as no later allocation has been given
    // the same address.
    bool released(std::uint32_t block) const { return !core->c_library().heap_allocated.contains(block); }
};

// ---------------------------------------------------------------- snapshot

TEST_F(EngineCalls, TheSnapshotDeliversInOrderUpToTheLimit) {
    tovik::lan::MessageSnapshot snapshot;
    const std::uint32_t t = target();
    const std::uint32_t m5 = message();
    const std::uint32_t m7 = message();
    // An entry is the message, the target, a net path callback, an action callback and the order
    // number. Both callbacks are empty here, so delivery goes to the target's receive routine.
    snapshot.entries.push_back({m5, t, {}, {}, 5});
    snapshot.entries.push_back({m7, t, {}, {}, 7});
    const tovik::lan::WorldMessagePump pump = core->system_messages().world_message_pump(snapshot);
    // The limit of 4 is below the first order, 5, so nothing is delivered and next_order() still
    // names the entry at the front. The limit of 6 then takes order 5 and leaves 7, and the
    // largest 64-bit value takes the rest, after which there is no next order.
    pump.deliver_through(4);
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(snapshot.entries.size(), 2u);
    EXPECT_EQ(pump.next_order(), 5u);
    pump.deliver_through(6);
    EXPECT_EQ(received, (std::vector<std::vector<std::uint32_t>>{{t, m5}}));
    EXPECT_TRUE(released(m5));
    EXPECT_FALSE(released(m7));
    EXPECT_EQ(pump.next_order(), 7u);
    pump.deliver_through(std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(received.size(), 2u);
    EXPECT_EQ(pump.next_order(), std::nullopt);
}

// The intercept is asked when the game is offline or this console hosts, and a true answer takes
// the message away from the receive routine. In the client row the intercept would answer true,
// but it is not asked, so the console's routine receives the message.
TEST_F(EngineCalls, TheInterceptRunsOnTheHostOnlyAndTheMessageIsReleasedEitherWay) {
    struct Case {
        std::string name;
        bool network_game;
        bool hosting;
        bool intercept_answer;
        bool intercepted;
        bool console_receive;
    };
    const Case cases[] = {
        {"host, consumed", true, true, true, true, false},
        {"host, passed on", true, true, false, true, true},
        {"client", true, false, true, false, true},
        {"offline, consumed", false, false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder is shared by the four cases; without this the counts of earlier rows would
        // add up.
        received.clear();
        // The first byte says that a network game runs and the second that this console hosts it.
        // The offline row clears both and is still intercepted, so the hosting byte alone does not
        // decide.
        core->memory.write(0x005721C8, 1, c.network_game ? 1 : 0);
        core->memory.write(0x005721C0, 1, c.hosting ? 1 : 0);
        tovik::lan::MessageSnapshot snapshot;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> asked;
        // The intercept gets the target first and the message second, the reverse of their order
        // in the entry.
        snapshot.intercept = [&](std::uint32_t t, std::uint32_t m) {
            asked.emplace_back(t, m);
            return c.intercept_answer;
        };
        const std::uint32_t t = target();
        const std::uint32_t m = message();
        snapshot.entries.push_back({m, t, {}, {}, 1});
        // The limit equals the entry's order, which shows that the limit itself is included.
        core->system_messages().deliver_snapshot_through(snapshot, 1);
        EXPECT_EQ(asked.size(), c.intercepted ? 1u : 0u);
        EXPECT_EQ(received.size(), c.console_receive ? 1u : 0u);
        EXPECT_TRUE(released(m));
        EXPECT_TRUE(snapshot.entries.empty());
    }
}

// Both entries carry the same path callback, so having one is not enough. The first target's class
// has the network NPC's routine at +12, and its callback gets the key 0x01000042 read from the
// block's +12. The second target has the recording routine there, so its message is received in
// the ordinary way and the callback is not run for it.
TEST_F(EngineCalls, NetPathsGoToTheNetPathReceiverOnlyForTheNetworkNpcsReceive) {
    tovik::lan::MessageSnapshot snapshot;
    const std::uint32_t npc = live_block(kNpcClass, 4);
    core->memory.write(npc + 12, 4, 0x01000042);
    const std::uint32_t other = target();
    std::vector<std::uint32_t> paths;
    const auto path = [&](std::uint32_t key) { paths.push_back(key); };
    const std::uint32_t m1 = message();
    const std::uint32_t m2 = message();
    snapshot.entries.push_back({m1, npc, path, {}, 1});
    snapshot.entries.push_back({m2, other, path, {}, 2});
    core->system_messages().deliver_snapshot_through(snapshot, 2);
    EXPECT_EQ(paths, (std::vector<std::uint32_t>{0x01000042}));
    EXPECT_EQ(received, (std::vector<std::vector<std::uint32_t>>{{other, m2}}));
    EXPECT_TRUE(released(m1));
    EXPECT_TRUE(released(m2));
}

TEST_F(EngineCalls, ADeadTargetOrMessageIsNotDeliveredButReleased) {
    core->memory.write(0x005721C8, 1, 1);
    tovik::lan::MessageSnapshot snapshot;
    const std::uint32_t dead_target = target();
    // Only the tag goes; the block stays allocated. The second entry does the reverse, a live
    // target with a dead message, so each check is tried without help from the other.
    core->memory.write(dead_target + 4, 4, 0);
    const std::uint32_t m1 = message();
    const std::uint32_t t = target();
    const std::uint32_t dead_message = message();
    core->memory.write(dead_message + 8, 4, 0);
    snapshot.entries.push_back({m1, dead_target, {}, {}, 1});
    snapshot.entries.push_back({dead_message, t, {}, {}, 2});
    core->system_messages().deliver_snapshot_through(snapshot, 2);
    EXPECT_TRUE(received.empty());
    EXPECT_TRUE(released(m1));
    // A message whose tag is already zero is still given back to the heap, so the release does not
    // depend on the check that stops its delivery.
    EXPECT_TRUE(released(dead_message));
}

// An entry with an action needs neither message nor target. The first action runs and its entry is
// removed. The second delivers the same snapshot again, which is refused, and the error passes
// through the outer delivery with entries 2 and 3 still queued.
TEST_F(EngineCalls, ActionsRunInOrderAndAFailureOrAReentryKeepsTheEntry) {
    tovik::lan::MessageSnapshot snapshot;
    std::vector<int> ran;
    snapshot.entries.push_back({0, 0, {}, [&] { ran.push_back(1); }, 1});
    snapshot.entries.push_back({0, 0, {}, [&] {
                                    core->system_messages().deliver_snapshot_through(snapshot, 9);
                                }, 2});
    snapshot.entries.push_back({0, 0, {}, [&] { ran.push_back(3); }, 3});
    EXPECT_EQ(error_of([&] { core->system_messages().deliver_snapshot_through(snapshot, 9); }),
              "Recursive LAN message snapshot delivery");
    EXPECT_EQ(ran, (std::vector<int>{1}));
    ASSERT_EQ(snapshot.entries.size(), 2u);
    EXPECT_EQ(snapshot.entries.front().order, 2u);
    // The flag must be cleared even when an action throws; otherwise every later delivery of this
    // snapshot would be refused as recursive.
    EXPECT_FALSE(snapshot.delivering);
    // The failing entry is still at the front, and another delivery would run it into the same
    // refusal, so the test removes it by hand. Entry 3 then runs, and entry 1 is not run a second
    // time.
    snapshot.entries.pop_front();
    core->system_messages().deliver_snapshot_through(snapshot, 9);
    EXPECT_EQ(ran, (std::vector<int>{1, 3}));
}

// ---------------------------------------------------------------- sounds, backpacks

TEST_F(EngineCalls, ASoundNameOf15CharactersIsSentAnd16Refused) {
    core->bind_routine("tovik::lan::send_packet", record_send);
    core->bind_routine("tovik::lan::network_clock", zero_clock);
    auto& m = core->memory;
    // The network game byte and the live session byte are both set, so that the broadcast has a
    // session to go out to.
    m.write(0x005721C8, 1, 1);
    m.write(0x005721D0, 1, 1);
    // Fills the three registration words with the low byte of their own addresses: 0xC0, 0xD0 and
    // 0xE0. The first word of each send then tells which registration was picked.
    for (const std::uint32_t r : {0x004F53C0u, 0x004F53D0u, 0x004F53E0u}) m.write(r, 4, r & 0xFF);
    const std::string fifteen = "ABCDEFGHIJKLMNO";
    core->engine_objects().broadcast_sound(false, false, 3, fifteen, 9, 0x02000001, 5);
    ASSERT_EQ(sent_messages.size(), 1u);
    const std::vector<std::uint8_t>& b = sent_messages[0];
    // The name field covers bytes 16 to 31: fifteen characters and the zero that ends them. A
    // sixteenth character would take the place of that zero, so it is refused.
    ASSERT_EQ(b.size(), 48u);
    EXPECT_EQ(std::string(b.begin() + 16, b.begin() + 31), fifteen);
    EXPECT_EQ(b[31], 0);
    EXPECT_EQ(b[8], 3);
    EXPECT_EQ(b[32], 9);
    // Puts the four key bytes together with the lowest first, the order in which they lie in the
    // message.
    EXPECT_EQ(b[36] | b[37] << 8 | b[38] << 16 | b[39] << 24, 0x02000001);
    EXPECT_EQ(b[40], 5);
    EXPECT_EQ(sent_words[0][0], 0xC0u);          // the other play kinds' registration
    EXPECT_EQ(sent_words[0][3], 0xFFFFFFFFu);    // every peer
    EXPECT_EQ(core->engine_objects().sound_messages_sent, 1u);
    EXPECT_EQ(error_of([&] { core->engine_objects().broadcast_sound(false, false, 3, fifteen + "P", 9, 0, 0); }),
              "LAN sound: name exceeds the retail field");
    // Still one message, so the long name was refused before anything reached the send routine.
    EXPECT_EQ(sent_messages.size(), 1u);

    // A stop patches only byte 36; a play of kind 1 has its own registration.
    core->engine_objects().broadcast_sound(true, false, 3, "x", 9, 0x02000001, 5);
    EXPECT_EQ(sent_words[1][0], 0xE0u);
    // The low byte of the key 0x02000001 would be 1 here, and the last argument would put 5 at
    // byte 40; a stop has 0 in both places.
    EXPECT_EQ(sent_messages[1][36], 0);
    EXPECT_EQ(sent_messages[1][40], 0);
    core->engine_objects().broadcast_sound(false, true, 3, "x", 9, 0, 0);
    EXPECT_EQ(sent_words[2][0], 0xD0u);
}

// The first key bound gets number 2 and the next new key 3. Binding key 7 again with the same two
// values answers 2 again, while a change of either value is a conflict. Key 9 takes the same pair
// of values as key 7, so two keys may share them.
TEST_F(EngineCalls, BackpackKeysKeepTheirNumberAndRefuseAConflictingBinding) {
    EXPECT_EQ(core->engine_objects().bind_backpack_key(7, 1, 100), 2u);
    EXPECT_EQ(core->engine_objects().bind_backpack_key(7, 1, 100), 2u);
    EXPECT_EQ(core->engine_objects().bind_backpack_key(9, 1, 100), 3u);
    EXPECT_EQ(error_of([&] { core->engine_objects().bind_backpack_key(7, 2, 100); }),
              "LanNetCore: conflicting NetMap backpack binding 0x00000007");
    EXPECT_EQ(error_of([&] { core->engine_objects().bind_backpack_key(7, 1, 101); }),
              "LanNetCore: conflicting NetMap backpack binding 0x00000007");
}

TEST_F(EngineCalls, PathedStorageReadsAndWritesOnlyItsThreeWords) {
    const tovik::PathedStorageAccessor storage = core->path_objects().pathed_storage(5, 0x00A00400);
    for (const std::uint32_t offset : {0u, 4u, 8u}) {
        // Writes 1, 5 and 9 at offsets 0, 4 and 8. The values differ, so an access that reached
        // the wrong word would show in the read through the accessor or in the one from console
        // memory.
        storage.write(offset, static_cast<std::int32_t>(offset + 1));
        EXPECT_EQ(storage.read(offset), offset + 1);
        EXPECT_EQ(core->memory.read(0x00A00400 + offset, 4), offset + 1);
    }
    // Offset 12 is the first word past the three; reads and writes refuse it with separate
    // messages.
    EXPECT_EQ(error_of([&] { storage.read(12); }), "Pathed shared read offset");
    EXPECT_EQ(error_of([&] { storage.write(12, 1); }), "Pathed shared write offset");
    EXPECT_EQ(storage.opaque, 5u);
}

TEST_F(EngineCalls, AReceivedNpcIsRegisteredNetworkControlledAndBound) {
    // The routine bound below captures nothing, so it reaches this test's vector through a static
    // pointer. The pointer is set again on each run, because the vector it names is local.
    static std::vector<std::vector<std::uint32_t>>* calls = nullptr;
    std::vector<std::vector<std::uint32_t>> seen;
    calls = &seen;
    const auto note = [](LevelLoadMemory&, LevelLoadHost&, std::span<const std::uint32_t> w) {
        calls->emplace_back(w.begin(), w.end());
        return 0u;
    };
    core->bind_routine("tovik::lan::set_network_key", note);
    core->bind_routine("tovik::lan::bind_state_record", note);
    constexpr std::uint32_t kKey = 0x02000011;
    // Registers a block for the key, and the NetMap entry becomes the pair of owner 1 and that
    // block. The two bound routines then run in this order: the key is set on the block first, and
    // the state record is bound after it.
    core->engine_objects().bind_received_npc(kKey, 1, true);
    ASSERT_TRUE(core->object_manager().npc_blocks.contains(kKey));
    const std::uint32_t block = core->object_manager().npc_blocks.at(kKey);
    EXPECT_EQ(library.netmap.at(kKey), (std::pair<std::uint32_t, std::uint32_t>{1, block}));
    // The NetMap now names the block: the state record parked at its slot
    // is bound to it, by the slot (not by the block the slot names, whose
    // +16 is its key).
    ASSERT_TRUE(library.netmap_slots.contains(kKey));
    const std::uint32_t slot = library.netmap_slots.at(kKey);
    EXPECT_EQ(core->memory.read(slot, 4), block);
    EXPECT_EQ(seen, (std::vector<std::vector<std::uint32_t>>{{block, kKey}, {block, slot}}));
    EXPECT_EQ(core->memory.read(block + 20, 1), 0u);
    // With the last argument false the entry changes to owner 2 and block 0. The call count stays
    // at 2, so neither the key nor the state record is bound again.
    core->engine_objects().bind_received_npc(kKey, 2, false);
    EXPECT_EQ(library.netmap.at(kKey), (std::pair<std::uint32_t, std::uint32_t>{2, 0}));
    EXPECT_EQ(seen.size(), 2u);
}

// ---------------------------------------------------------------- AI set-up

TEST_F(EngineCalls, AnAiComponentBindsItsActorAndMakesItsLinkRecordOnce) {
    auto& m = core->memory;
    EXPECT_EQ(error_of([&] { call(0x002300D0, {0, 0}); }),
              "AI component binding: required component is null");
    const std::uint32_t component = 0x00A01000;
    // A leftover value in the actor word shows that a null actor is really stored: the word must
    // go to 0 and not merely be left alone. No link record is made in that case, so +24 stays 0.
    m.write(component + 48, 4, 0x1234);
    EXPECT_EQ(call(0x002300D0, {component, 0}), 0u);
    EXPECT_EQ(m.read(component + 48, 4), 0u);
    EXPECT_EQ(m.read(component + 24, 4), 0u);

    const std::uint32_t actor = 0x00A02000;
    m.write(0x0049D010, 4, 0x77);
    m.write(actor + 76, 4, 0x77);
    m.write(actor + 12900, 4, 0x00A03000);
    // Counted before the first call with an actor, so that the one link record can be told apart
    // from blocks that already existed.
    const std::size_t blocks = core->c_library().heap_allocated.size();
    // The link's own routine is the console's; the core refuses it by name.
    const std::string link_refusal =
        "unhosted(0x003d9d30): not ported (LAN phase 3: docs/areas/lan.md)";
    // The error comes after the record was allocated and stored at +24, so both remain when the
    // call is left early. That lets the test look at the record although the call did not finish.
    EXPECT_EQ(error_of([&] { call(0x002300D0, {component, actor}); }), link_refusal);
    const std::uint32_t link = m.read(component + 24, 4);
    ASSERT_NE(link, 0u);
    EXPECT_EQ(core->c_library().heap_allocated.size(), blocks + 1);
    EXPECT_EQ(m.read(link + 8, 4), 0xFFFFFFFFu);
    EXPECT_EQ(m.read(0x00533888, 4), 0u);  // the lock is released
    // The second call reaches the same refusal but finds the link already at +24. The address is
    // unchanged and the heap has not grown, so the record is made once for each component.
    EXPECT_EQ(error_of([&] { call(0x002300D0, {component, actor}); }), link_refusal);
    EXPECT_EQ(m.read(component + 24, 4), link);
    EXPECT_EQ(core->c_library().heap_allocated.size(), blocks + 1);
}

TEST_F(EngineCalls, ASpawnedActorsAiBaseWithoutAnActorTakesKind4) {
    auto& m = core->memory;
    const std::uint32_t base = 0x00A01000;
    // Its class routine at +160 is the recording stand-in (after the base's
    // class word is rewritten, the spawned AI base's table is read).
    m.write(0x004D9890 + 160, 4, kReceive);
    std::vector<std::uint32_t> constructed;
    // As in the NPC test, a static pointer gives the captureless routine a way to this test's
    // vector.
    static std::vector<std::uint32_t>* bases = nullptr;
    bases = &constructed;
    core->bind_routine("tovik::lan::construct_scaled_component",
                       [](LevelLoadMemory&, LevelLoadHost&, std::span<const std::uint32_t> w) {
                           bases->push_back(w.empty() ? 0 : w[0]);
                           return 0u;
                       });
    EXPECT_EQ(error_of([&] { call(0x0016F5B0, {0, 0}); }),
              "Spawned actor AI base: required component is null");
    EXPECT_EQ(call(0x0016F5B0, {base, 0}), base);
    // The class routine at +160 is called once with the base and the kind 4, which is the value
    // used when no actor is given.
    EXPECT_EQ(received, (std::vector<std::vector<std::uint32_t>>{{base, 4}}));
    EXPECT_EQ(constructed, (std::vector<std::uint32_t>{base}));
    EXPECT_EQ(m.read(base, 4), 0x004D9890u);
    EXPECT_EQ(m.read(base + 80, 1), 1u);
    // 0xBF800000 is the bit pattern of the float -1.0.
    EXPECT_EQ(m.read(base + 88, 4), 0xBF800000u);
}

TEST_F(EngineCalls, EveryElementOfAnAiComponentListIsAsked) {
    auto& m = core->memory;
    const std::uint32_t list = 0x00A01000;
    const std::uint32_t element_class = 0x00A02000;
    m.write(element_class + 12, 4, kReceive);
    // The list is a ring closed by the list's own link at +36. In a node, +4 is the next link and
    // +8 the element. The first node is reached from list + 40, which is the +4 word of the
    // closing link.
    std::uint32_t previous = list + 36;
    for (std::uint32_t i = 0; i < 3; ++i) {
        const std::uint32_t node = 0x00A03000 + 16 * i;
        const std::uint32_t element = 0x00A04000 + 16 * i;
        m.write(element, 4, element_class);
        m.write(node + 8, 4, element);
        m.write(previous == list + 36 ? list + 40 : previous + 4, 4, node);
        // Every new node points back at the closing link, so the ring is complete after each step.
        // The next round overwrites that word with the following node.
        m.write(node + 4, 4, list + 36);
        previous = node;
    }
    EXPECT_EQ(call(0x003CACA0, {list, 5}), 0u);  // the stand-in answers 0
    EXPECT_EQ(received.size(), 3u);
    // Pointing the first link back at the closing link makes the list empty. The three nodes are
    // still in memory but can no longer be reached, so no element is asked.
    m.write(list + 40, 4, list + 36);
    received.clear();
    EXPECT_EQ(call(0x003CACA0, {list, 5}), 0u);
    EXPECT_TRUE(received.empty());
}

// ---------------------------------------------------------------- support routines

TEST_F(EngineCalls, SupportRoutines) {
    auto& m = core->memory;
    // The local owner id is asked of the engine once, and only in a network game.
    m.write(0x005721C8, 1, 0);
    m.write(0x005721C0, 1, 0);
    // Outside a network game the answer is 0 and the library is not needed for it.
    EXPECT_EQ(core->engine_objects().local_owner_id(), 0u);
    m.write(0x005721C8, 1, 1);
    m.write(0x00494178, 4, 0xFFFFFFFF);
    // Counts the recorded routes that begin with this text. The core may have asked before the
    // test began, so the check is on the increase: two calls, one more route.
    const auto engine_asks = [&] {
        return std::count_if(library.routes.begin(), library.routes.end(), [](const std::string& r) {
            return r.rfind("library 002ebaf8", 0) == 0;
        });
    };
    const auto before = engine_asks();
    EXPECT_EQ(core->engine_objects().local_owner_id(), 2u);
    EXPECT_EQ(core->engine_objects().local_owner_id(), 2u);
    EXPECT_EQ(engine_asks(), before + 1);

    m.write_string(0x00A00000, "Name");
    // The limit stops the read as well as the terminator does: 0 gives an empty string, 2 cuts
    // Name to Na, and 64 ends at the zero byte after four characters.
    EXPECT_EQ(core->engine_objects().read_console_string(0x00A00000, 0), "");
    EXPECT_EQ(core->engine_objects().read_console_string(0x00A00000, 2), "Na");
    EXPECT_EQ(core->engine_objects().read_console_string(0x00A00000, 64), "Name");

    // A block that nothing was written to gives all ones.
    EXPECT_EQ(core->engine_objects().controller_kind(0x00A01000), 0xFFFFFFFFu);

    // At this point the network game byte is set and the hosting byte clear, which is a client,
    // the one state without authority. Hosting gives authority, and so does an offline game even
    // with the hosting byte clear.
    EXPECT_FALSE(core->engine_objects().has_authority());
    m.write(0x005721C0, 1, 1);
    EXPECT_TRUE(core->engine_objects().has_authority());
    m.write(0x005721C8, 1, 0);
    m.write(0x005721C0, 1, 0);
    EXPECT_TRUE(core->engine_objects().has_authority());

    // The counter stands at 1600, and a slot holds the count at which its reservation was taken.
    // At 1500 it is 100 periods old and still active; at 1499 it is 101 old and has run out. One
    // active slot of the three is enough, and a slot of all ones is free.
    m.write(0x00572538, 4, 1600);
    for (const std::uint32_t slot : {0x00572428u, 0x0057242Cu, 0x00572430u}) m.write(slot, 4, 0xFFFFFFFF);
    EXPECT_FALSE(core->engine_objects().join_reservation_active());
    m.write(0x0057242C, 4, 1499);
    EXPECT_FALSE(core->engine_objects().join_reservation_active());
    m.write(0x0057242C, 4, 1500);
    EXPECT_TRUE(core->engine_objects().join_reservation_active());
    // A joiner connected with its level information still to send holds
    // 0x0ffffffe: no deadline runs.
    m.write(0x0057242C, 4, 0x0FFFFFFE);
    EXPECT_FALSE(core->engine_objects().join_reservation_active());

    // Eight lower-case digits with the leading zero kept and no prefix.
    EXPECT_EQ(tovik::lan::hex8_text(0x01D40000), "01d40000");

    // Forgetting an object's keys: only its pairs go, the rest keep order.
    core->object_manager().key_map = {{1, 0x10}, {2, 0x20}, {3, 0x10}, {4, 0x30}};
    // The answer is the number of pairs removed: none for an object without keys, two for 0x10,
    // which keys 1 and 3 share.
    EXPECT_EQ(core->object_manager().forget_object_keys(0x40), 0u);
    EXPECT_EQ(core->object_manager().key_map.size(), 4u);
    EXPECT_EQ(core->object_manager().forget_object_keys(0x10), 2u);
    EXPECT_EQ(core->object_manager().key_map, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{2, 0x20}, {4, 0x30}}));
}

TEST_F(EngineCalls, ALevelStartNeedsTheNetMapToHoldOnlyQueuedCreations) {
    auto& m = core->memory;
    // Writes one tree node: the left child at +0, the right child at +4 and the queued creation's
    // block at +28. The other fields are the same for every node, so a refusal further down comes
    // from the queued block or from the node count.
    const auto node = [&](std::uint32_t at, std::uint32_t queued, std::uint32_t left,
                          std::uint32_t right) {
        m.write(at, 4, left);
        m.write(at + 4, 4, right);
        m.write(at + 12, 4, 0x02000005);
        m.write(at + 16, 4, 0);
        m.write(at + 20, 4, 1);
        m.write(at + 24, 1, 1);
        m.write(at + 28, 4, queued);
    };
    const std::uint32_t a = core->c_library().heap_allocate(1072);
    const std::uint32_t b = core->c_library().heap_allocate(1072);
    const std::uint32_t c = core->c_library().heap_allocate(1072);
    const std::uint32_t small = core->c_library().heap_allocate(1056);
    std::uint32_t counter = 0;
    node(0x00A00000, a, 0x00A00100, 0);
    node(0x00A00100, b, 0, 0);
    // The walk goes through the children and adds one to the counter for each accepted node, here
    // the root and its left child.
    EXPECT_TRUE(core->engine_objects().check_netmap_creations(0x00A00000, counter));
    EXPECT_EQ(counter, 2u);
    // The map's node count and its root. The count must equal what the walk finds, and a map that
    // is not clean throws, so the bare call below is itself the check.
    m.write(0x0055C7A0, 4, 2);
    m.write(0x0055C7A4, 4, 0x00A00000);
    core->engine_objects().require_clean_netmap();

    struct Case {
        std::string name;
        std::uint32_t queued;
    };
    // The queued pointer must be the start of a heap block that holds a whole creation of 1072
    // bytes. Sixteen bytes into a block is not a start, and a block of 1056 bytes is too short.
    for (const Case& k : {Case{"inside a block", b + 16}, Case{"a block below 1072 bytes", small}}) {
        SCOPED_TRACE(k.name);
        node(0x00A00100, k.queued, 0, 0);
        counter = 0;
        EXPECT_FALSE(core->engine_objects().check_netmap_creations(0x00A00000, counter));
    }
    // Three acceptable nodes under a count of 2.
    node(0x00A00100, b, 0, 0x00A00200);
    node(0x00A00200, c, 0, 0);
    const std::string refusal =
        "LAN level load requires previous world network cleanup before objective ID reuse";
    EXPECT_EQ(error_of([&] { core->engine_objects().require_clean_netmap(); }), refusal);
    // A count of 0 with a root still set is refused too. The map passes as empty once both words
    // are 0.
    m.write(0x0055C7A0, 4, 0);
    EXPECT_EQ(error_of([&] { core->engine_objects().require_clean_netmap(); }), refusal);
    m.write(0x0055C7A4, 4, 0);
    core->engine_objects().require_clean_netmap();
}

// ---------------------------------------------------------------- generators, placements

TEST_F(EngineCalls, GeneratorActivationsFollowTheRegisteredObjectAndThePlaysBinding) {
    auto& m = core->memory;
    core->object_manager().register_generator(7, 0, 0, 0);
    const std::uint32_t generator = core->object_manager().generator_block(7);
    std::vector<std::pair<std::uint32_t, bool>> activations;
    EXPECT_EQ(error_of([&] { call(0x002212D0, {generator}); }),
              "unhosted(0x002212d0): a generator activation without the play's generators");
    core->engine_objects().generator_activation = [&](std::uint32_t key, bool on) { activations.emplace_back(key, on); };
    const std::uint32_t impostor = 0x00A00000;
    // The impostor carries the registered key 7 at +0x0C but lies at another address. A generator
    // is recognised by its block and not by the key inside it, so the call is refused, and before
    // the active byte at +0x2D is written.
    m.write(impostor + 0x0C, 4, 7);
    EXPECT_EQ(error_of([&] { call(0x002212D0, {impostor}); }),
              "unhosted(0x002212d0): a generator activation on an unregistered generator");
    EXPECT_EQ(m.read(impostor + 0x2D, 1), 0u);
    // One routine sets the active byte and the other clears it, and each passes the change to the
    // play under the generator's key. The test checks both effects, since the console memory and
    // the play must agree.
    EXPECT_EQ(call(0x002212D0, {generator}), 0u);
    EXPECT_EQ(m.read(generator + 0x2D, 1), 1u);
    EXPECT_EQ(call(0x00221420, {generator}), 0u);
    EXPECT_EQ(m.read(generator + 0x2D, 1), 0u);
    EXPECT_EQ(activations, (std::vector<std::pair<std::uint32_t, bool>>{{7, true}, {7, false}}));

    std::vector<std::uint32_t> toggles;
    EXPECT_EQ(error_of([&] { call(0x01D38F14, {generator, 2}); }),
              "unhosted(0x00220d00): a generator's remote disable without the play's generators");
    core->engine_objects().generator_remote_enable = [&](std::uint32_t key, std::uint32_t client, bool on) {
        // Each toggle is stored as three words in a row: key, client and the new state. Generator
        // 7 disabled for client 2 gives 7, 2, 0.
        toggles.insert(toggles.end(), {key, client, on ? 1u : 0u});
    };
    core->log_lines.clear();
    EXPECT_EQ(call(0x01D38F14, {generator, 2}), 0u);
    EXPECT_EQ(core->log_lines,
              (std::vector<std::string>{"003ff5d0: cDisableMsg for generator 7 (client 2)"}));
    EXPECT_EQ(toggles, (std::vector<std::uint32_t>{7, 2, 0}));
    EXPECT_EQ(error_of([&] { call(0x01D38F30, {impostor, 0}); }),
              "unhosted(0x0021da70): a non-generator SendCreated object");
}

TEST_F(EngineCalls, PlacementActivationsAndRemoteTogglesNeedThePlaysPlacements) {
    auto& m = core->memory;
    core->object_manager().register_particle_placement(11);
    const std::uint32_t placement = core->object_manager().placement_blocks.at(11);
    EXPECT_EQ(error_of([&] { call(0x01D38F24, {placement}); }),
              "unhosted(0x001c5650): a particle placement's remote enable without the play's "
              "placements");
    // The call was refused for want of the play's callback, so the counter must not have moved.
    EXPECT_EQ(core->engine_objects().placement_remote_toggles, 0u);
    std::vector<std::pair<std::uint32_t, bool>> seen;
    // Both callbacks write to one vector, so the test also sees their order: the remote disable
    // gives 11 with false, and the activation after it 11 with true.
    core->engine_objects().placement_remote_enable = [&](std::uint32_t key, bool on) { seen.emplace_back(key, on); };
    core->engine_objects().placement_activation = [&](std::uint32_t key, bool on) { seen.emplace_back(key, on); };
    core->log_lines.clear();
    EXPECT_EQ(call(0x01D38F28, {placement}), 0u);
    EXPECT_EQ(core->log_lines,
              (std::vector<std::string>{"003ff5d0: cDisableMsg for particle placement 11"}));
    EXPECT_EQ(core->engine_objects().placement_remote_toggles, 1u);
    EXPECT_EQ(call(0x003CE810, {placement}), 0u);
    EXPECT_EQ(m.read(placement + 0x2D, 1), 1u);
    EXPECT_EQ(seen, (std::vector<std::pair<std::uint32_t, bool>>{{11, false}, {11, true}}));
    // Key 11 in a foreign block is not enough here either; the placement must be the registered
    // block.
    m.write(0x00A00000 + 0x0C, 4, 11);
    EXPECT_EQ(error_of([&] { call(0x003CE7D0, {0x00A00000}); }),
              "unhosted(0x003ce7d0): a particle presence virtual on an unregistered placement");
}

// ---------------------------------------------------------------- HUD, objectives, NI, weapons

TEST_F(EngineCalls, ObjectiveVirtualsReportTheStateOfARegisteredObjective) {
    auto& m = core->memory;
    core->object_manager().register_objective(40);
    const tovik::lan::ObjectiveEntry entry = core->object_manager().objective_blocks.at(40);
    // One virtual sets the byte at +0x25 and its counterpart clears it. Each also adds a report
    // with the objective's number, the new state and the entry's own key, in the order of the
    // calls.
    EXPECT_EQ(call(0x00228FF0, {entry.block}), 0u);
    EXPECT_EQ(m.read(entry.block + 0x25, 1), 1u);
    EXPECT_EQ(call(0x00228FE0, {entry.block}), 0u);
    EXPECT_EQ(m.read(entry.block + 0x25, 1), 0u);
    EXPECT_EQ(core->engine_objects().objective_state_reports,
              (std::vector<tovik::lan::ObjectiveStateReport>{{40, 1, entry.key}, {40, 0, entry.key}}));
    EXPECT_EQ(core->engine_objects().objective_state_report_count, 2u);
    // Taking moves the reports out: the caller gets both in order, the list is empty afterwards,
    // and a second take gives nothing. The running count is checked before the take, since it is a
    // separate field.
    EXPECT_EQ(core->engine_objects().take_received_objective_activations(),
              (std::vector<tovik::lan::ObjectiveStateReport>{{40, 1, entry.key}, {40, 0, entry.key}}));
    EXPECT_TRUE(core->engine_objects().objective_state_reports.empty());
    EXPECT_TRUE(core->engine_objects().take_received_objective_activations().empty());
    // While the load pump runs the take is refused and the report stays.
    call(0x00228FF0, {entry.block});
    core->start_load_pump();
    EXPECT_EQ(error_of([&] { core->engine_objects().take_received_objective_activations(); }),
              "LAN objective access during background load pump; defer until stop_load_pump");
    core->stop_load_pump();
    // The report made before the pump started is still there, so the refusal did not lose it.
    EXPECT_EQ(core->engine_objects().take_received_objective_activations().size(), 1u);
    EXPECT_EQ(error_of([&] { call(0x00228FF0, {0x00A00000}); }),
              "unhosted(0x00228ff0): an objective virtual on an unregistered objective");
}

TEST_F(EngineCalls, ReceivedHudAndNiMessagesCheckTheirLengthAndTheNetworkGame) {
    auto& m = core->memory;
    const std::uint32_t payload = 0x00A00000;
    // Two payload words at +4 and +8. The messages below read them differently: the removal
    // reports the second, 0x22, while the shuttle and the camera use the first, 0x11, as their
    // key.
    m.write(payload + 4, 4, 0x11);
    m.write(payload + 8, 4, 0x22);
    // The library reports this as the length of the message received. These messages need 12
    // bytes, so 11 is one short, and a handler that accepts its message answers 12.
    library.payload_length = 11;
    EXPECT_EQ(error_of([&] { call(0x00324000, {0, 0, 2, payload}); }),
              "unhosted(0x00324000): a truncated HUD objective removal");
    library.payload_length = 12;
    // Outside a network game only the busy byte moves.
    EXPECT_EQ(call(0x00324000, {0, 0, 2, payload}), 12u);
    EXPECT_TRUE(core->engine_objects().pending_hud_objective_removals.empty());
    EXPECT_EQ(m.read(0x005723C8, 1), 0u);
    m.write(0x005721D0, 1, 1);
    // The sender's word is 0x10002, and the removal is recorded for client 2, so only the low 16
    // bits name the client.
    EXPECT_EQ(call(0x00324000, {0, 0, 0x10002, payload}), 12u);
    EXPECT_EQ(core->engine_objects().pending_hud_objective_removals,
              (std::vector<tovik::lan::HudObjectiveRemoval>{{0x22, 2}}));

    // The shuttle waits for its receiver; the camera needs one. The
    // shuttle's play mode is play, stop or reset: any other is refused at
    // the door, as the NI event object would refuse it frames later.
    m.write(payload + 8, 4, 3);
    EXPECT_EQ(error_of([&] { call(0x0023F9A0, {0, 0, 1, payload}); }),
              "unhosted(0x0023f9a0): an NI shuttle message of play mode 3, outside play, stop and reset");
    EXPECT_TRUE(core->engine_objects().pending_ni_shuttles.empty());
    // Mode 2 is the highest of the three play modes and 3 above is the first one refused. The
    // accepted message is kept as the pair of key 0x11 and mode 2 until the play fetches it.
    m.write(payload + 8, 4, 2);
    EXPECT_EQ(call(0x0023F9A0, {0, 0, 1, payload}), 12u);
    EXPECT_EQ(core->engine_objects().pending_ni_shuttles,
              (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0x11, 2}}));
    // The camera switch is the session host's (client 0) alone.
    EXPECT_EQ(error_of([&] { call(0x0023F680, {0, 0, 1, payload}); }),
              "unhosted(0x0023f680): a message from client 1, which only the session host sends");
    EXPECT_EQ(error_of([&] { call(0x0023F680, {0, 0, 0, payload}); }),
              "unhosted(0x0023f680): the NI event camera receiver is not installed");
    // The refusal left the handler before its end, so the busy byte is still 1. The next camera
    // message that runs to its end puts it back to 0, as checked below.
    EXPECT_EQ(m.read(0x005723C8, 1), 1u);
    std::vector<std::pair<std::uint32_t, bool>> camera;
    core->engine_objects().ni_event_camera_receiver = [&](std::uint32_t key, bool flag) { camera.emplace_back(key, flag); };
    EXPECT_EQ(call(0x0023F680, {0, 0, 0, payload}), 12u);
    // The second payload word is 2 at this point, and any flag other than 0 arrives as true.
    EXPECT_EQ(camera, (std::vector<std::pair<std::uint32_t, bool>>{{0x11, true}}));
    EXPECT_EQ(m.read(0x005723C8, 1), 0u);
    library.payload_length = 3;
    EXPECT_EQ(error_of([&] { call(0x0023F9A0, {0, 0, 1, payload}); }),
              "unhosted(0x0023f9a0): a truncated NI shuttle message");
}

TEST_F(EngineCalls, AWeaponClassGoesIntoTheSlotThePlayAnswers) {
    auto& m = core->memory;
    const std::uint32_t inventory = 0x00A00000;
    // The inventory has eight slots 16 bytes apart, each with its weapon class at +8. All ones
    // marks a slot as free.
    for (std::uint32_t s = 0; s < 8; ++s) m.write(inventory + 16 * s + 8, 4, 0xFFFFFFFF);
    // The play answers slot 0 for every class but 99, for which it gives 8, the first index past
    // the last slot.
    core->humans().weapon_class_slot = [](std::uint32_t weapon) -> std::uint8_t { return weapon == 99 ? 8 : 0; };
    // Slot 0, the play's answer for class 5, is now taken, so the call puts the class into slot 1,
    // whose class word is at 16 * 1 + 8 = 24.
    m.write(inventory + 8, 4, 5);
    EXPECT_EQ(call(0x00143DF0, {inventory, 5, 0}), 0u);
    EXPECT_EQ(m.read(inventory + 24, 4), 5u);  // slot 1
    EXPECT_EQ(error_of([&] { call(0x00143DF0, {inventory, 99, 0}); }),
              "unhosted(0x00143df0): weapon class maps outside inventory slots");
    // The refused class must not be left in any slot.
    for (std::uint32_t s = 0; s < 8; ++s) EXPECT_NE(m.read(inventory + 16 * s + 8, 4), 99u);

    // With contents: the local player's inventory is owned by 0x100 | its index.
    m.write(0x01D43524, 4, inventory);
    // The local index 3 makes the owner 0x100 | 3 = 0x103, and the inventory counts as the local
    // player's because the word above points to it.
    m.write(0x00494178, 4, 3);
    std::vector<std::uint32_t> owners;
    core->humans().weapon_slot_contents = [&](std::uint32_t, std::uint32_t owner) {
        owners.push_back(owner);
        return std::pair<std::uint32_t, std::uint32_t>{12, 34};
    };
    core->humans().weapon_class_slot = [](std::uint32_t) -> std::uint8_t { return 2; };
    // The last argument, 1, asks for the contents as well; the calls above passed 0 and needed no
    // contents callback. The play answers slot 2, so the class goes to 16 * 2 + 8 = 40 and the two
    // content words follow at 44 and 48.
    EXPECT_EQ(call(0x00143DF0, {inventory, 6, 1}), 0u);
    EXPECT_EQ(owners, (std::vector<std::uint32_t>{0x103}));
    EXPECT_EQ(m.read(inventory + 40, 4), 6u);
    EXPECT_EQ(m.read(inventory + 44, 4), 12u);
    EXPECT_EQ(m.read(inventory + 48, 4), 34u);
}

// ---------------------------------------------------------------- engine objects, level

TEST_F(EngineCalls, TheEngineTeardownChecksEveryLiveHandleBeforeReleasingAny) {
    auto& m = core->memory;
    // The engine is up, but the second byte, set just below, is still 0, and the teardown answers
    // 43. With the engine itself down it answers 17, as the end of the test checks. Neither case
    // gets as far as the handles.
    m.write(0x0048C4D7, 1, 1);
    EXPECT_EQ(call(0x002EC340, {}), 43u);
    m.write(0x0048C4DC, 1, 1);
    m.write(0x0048C450, 4, 0);
    const std::uint32_t object = 0x00A00000;
    // Handle 5 is live: its state byte is 2 and its entry in the pointer table names the object.
    // The object's first byte is its class, 3, which picks the remove callback from the table at
    // 0x0058C138.
    m.write(0x0058C178 + 5, 1, 2);
    m.write(0x005880B0 + 4 * 5, 4, object);
    m.write(object, 1, 3);
    m.write(0x0058C138 + 4 * 3, 4, 0x00100000);
    EXPECT_EQ(error_of([&] { call(0x002EC340, {}); }),
              "unhosted(0x002ec340): a live object's unhosted remove callback 0x00100000");
    // The state byte has not changed, so the callback was checked before the handle was released.
    // A teardown that failed halfway would leave some handles released and others live.
    EXPECT_EQ(m.read(0x0058C178 + 5, 1), 2u);
    // The callback table runs from 0x0058C138 to the state bytes at 0x0058C178. That is 64 bytes,
    // or 16 words, so 16 is the first class past its end.
    m.write(object, 1, 16);
    EXPECT_EQ(error_of([&] { call(0x002EC340, {}); }),
              "unhosted(0x002ec340): a live object with an unregistered class");
    m.write(0x0048C4D7, 1, 0);
    EXPECT_EQ(call(0x002EC340, {}), 17u);
}

TEST_F(EngineCalls, LevelAndLobbyCallsNeedTheirHosts) {
    auto& m = core->memory;
    EXPECT_EQ(error_of([&] { call(0x001350E0, {1}); }),
              "unhosted(0x001350e0): the level load of a network game (005721c8 set) is not "
              "hosted by the port's play");
    m.write(0x00A00008, 4, 12);
    // One byte short of the 12 the message needs. The error is of the type for a peer's bad
    // message, so the caller can drop the message and go on.
    library.payload_length = 11;
    EXPECT_THROW(call(0x00440370, {0, 0, 1, 0x00A00000}), tovik::lan::PeerMessageRejected);
    library.payload_length = 12;
    // A peer's level info with no lobby screen up (in a level) is the peer's
    // message to drop, not the level's end.
    EXPECT_THROW(call(0x00440370, {0, 0, 1, 0x00A00000}), tovik::lan::PeerMessageRejected);
    EXPECT_EQ(error_of([&] { call(0x00440370, {0, 0, 1, 0x00A00000}); }),
              "unhosted(0x00440370): a NetLevelInfoMsg (level 12) in the network core: its "
              "GuiWidget_SendMessage(canvas, 0x1e) has no GUI here");
    m.write(0x00494198, 4, 12);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> gui;
    // With the lobby's callback set, the same message is accepted and answers its 12 bytes. The
    // stack pointer is compared around the call because a handler must give back the stack it
    // used.
    core->engine_objects().level_info_gui = [&](std::uint32_t a, std::uint32_t b) { gui.emplace_back(a, b); };
    const std::uint32_t sp = core->stack_pointer;
    EXPECT_EQ(call(0x00440370, {0, 0, 1, 0x00A00000}), 12u);
    EXPECT_EQ(gui, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 0}}));
    EXPECT_EQ(core->stack_pointer, sp);
    // A human with neither a state record nor a parked one has no weapon to take.
    EXPECT_EQ(call(0x001B2D20, {0x00A00000}), 0u);
    // This word lies 0x255C into the block passed to the call, and its value must survive the
    // call.
    m.write(0x01D3355C, 4, 0x99);
    EXPECT_EQ(call(0x00452FD0, {0x01D31000}), 0u);
    EXPECT_EQ(m.read(0x01D3355C, 4), 0x99u);
}

TEST_F(EngineCalls, PackingAMessageNeedsABufferOf268Bytes) {
    auto& m = core->memory;
    const std::uint32_t klass = 0x00A00000;
    const std::uint32_t message = 0x00A00100;
    m.write(message, 4, klass);
    // Both class routines the packer uses are the console's no-op, so the test sees the packer's
    // own writes and nothing added by a message class.
    m.write(klass + 0x1C, 4, kNoOp);
    m.write(klass + 0x18, 4, kNoOp);
    m.write(0x005061C8, 4, 0x41);
    const std::uint32_t buffer = 0x00A01000;
    // With 267 bytes the call is refused before the first write: neither the header word nor the
    // output has changed.
    EXPECT_EQ(core->engine_objects().pack_message(m, message, 5, 0x00A02000, 267, buffer), -1);
    EXPECT_EQ(m.read(buffer + 4, 4), 0u);
    EXPECT_EQ(m.read(0x00A02000, 4), 0u);
    // The size is enough but the output address is null. The answer is again -1, though this time
    // the header already holds the 5 passed in.
    EXPECT_EQ(core->engine_objects().pack_message(m, message, 5, 0, 268, buffer), -1);
    EXPECT_EQ(m.read(buffer + 4, 4), 5u);  // the header was written
    // The packed message starts with the word taken from 0x005061C8, here 0x41, and the answer is
    // its length, 12 bytes.
    EXPECT_EQ(core->engine_objects().pack_message(m, message, 5, 0x00A02000, 268, buffer), 12);
    EXPECT_EQ(m.read(0x00A02000, 4), 0x41u);
    EXPECT_EQ(m.read(buffer + 8, 2), 0u);
}

TEST_F(EngineCalls, AHumanConstructorCallNeedsExactlyEightRegisterWords) {
    auto& m = core->memory;
    const std::uint32_t human = core->c_library().heap_allocate(13728);
    const std::uint32_t transform = 0x00A00000;
    // The position is three floats at +48, +52 and +56 of the transform; the log line below prints
    // them with two decimals.
    m.write(transform + 48, 4, std::bit_cast<std::uint32_t>(1.5f));
    m.write(transform + 52, 4, std::bit_cast<std::uint32_t>(-2.0f));
    m.write(transform + 56, 4, std::bit_cast<std::uint32_t>(0.25f));
    const std::uint32_t sp = 0x00A01000;
    // The key is not among the register words. It comes through the caller's stack: the word at
    // the stack pointer is an address, and the first word there is the key.
    m.write(sp, 4, 0x00A02000);
    m.write(0x00A02000, 4, 0x03000007);
    // One word too few and one too many. Both are refused before the heap or the list of remote
    // humans changes, so the human block allocated above can still be used for the good call.
    for (const std::size_t words : {7u, 9u}) {
        SCOPED_TRACE(words);
        const std::size_t blocks = core->c_library().heap_allocated.size();
        std::vector<std::uint32_t> args(words, 0);
        args[0] = human;
        args[1] = transform;
        EXPECT_EQ(error_of([&] { core->call_with_register_args(m, 0x001B8130, args, sp); }),
                  "unhosted(0x001b8130): a human constructor without its eight register arguments");
        EXPECT_EQ(core->c_library().heap_allocated.size(), blocks);
        EXPECT_TRUE(core->humans().remote_humans.empty());
    }
    // The client whose message is being dispatched; the constructor has no argument for it, and
    // the log line names it.
    core->dispatch_client = 2;
    core->log_lines.clear();
    // The fifth word is the health, 75 in the log line.
    const std::vector<std::uint32_t> args{human, transform, 0, 0, 75, 0, 0, 0};
    EXPECT_EQ(core->call_with_register_args(m, 0x001B8130, args, sp), human);
    EXPECT_EQ(core->log_lines,
              (std::vector<std::string>{
                  "002c6b70: remote human key 03000007 from client 2 at (1.50 -2.00 0.25) health 75"}));
    // A live block of the core: its tag, and its key twice, so that the
    // journal's events addressed to it find it alive.
    EXPECT_EQ(m.read(human + 4, 4), 0xBEBAAFDEu);
    EXPECT_EQ(m.read(human + 12, 4), 0x03000007u);
    EXPECT_EQ(m.read(human + 16, 4), 0x03000007u);
    tovik::lan::QueuedActorTarget target;
    target.receiver = human;
    EXPECT_TRUE(core->object_manager().queued_target_alive(target));
}

TEST_F(EngineCalls, ANamedCharacterSendRunsBelowTheCallersStackAndCountsWhatWentOut) {
    // The bound routine captures nothing, so the test sets its answer and reads what it saw
    // through these statics.
    static std::vector<std::uint32_t>* words = nullptr;
    static std::uint32_t answer = 0;
    static std::uint32_t sp_seen = 0;
    std::vector<std::uint32_t> seen;
    words = &seen;
    core->bind_routine("tovik::lan::send_named_character",
                       [](LevelLoadMemory&, LevelLoadHost& host, std::span<const std::uint32_t> w) {
                           words->assign(w.begin(), w.end());
                           sp_seen = static_cast<LanNetCore&>(host).stack_pointer;
                           return answer;
                       });
    auto& m = core->memory;
    const std::uint32_t sp = 0x01F00000;
    const std::vector<std::uint32_t> seven{1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(error_of([&] { core->call_with_register_args(m, 0x002C7110, seven, sp); }),
              "unhosted(0x002c7110): a named character send without its eight register arguments");
    const std::uint32_t before = core->stack_pointer;
    const std::vector<std::uint32_t> eight{1, 2, 3, 4, 5, 6, 7, 8};
    answer = 0;
    EXPECT_EQ(core->call_with_register_args(m, 0x002C7110, eight, sp), 0u);
    EXPECT_EQ(core->named_character_sends, 0);
    // The words are all different, so the list shows what happens to them: the third is left out,
    // the rest move up, and the caller's stack pointer is added as the last.
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{1, 2, 4, 5, 6, 7, 8, sp}));
    // The routine works 4096 bytes below the caller's stack, so that its own frames do not
    // overwrite the words the caller left there. The core's stack pointer must be back at its old
    // value afterwards.
    EXPECT_EQ(sp_seen, sp - 4096);
    EXPECT_EQ(core->stack_pointer, before);
    // The counter follows the routine's answer and not the number of calls: 0 meant that nothing
    // went out, 1 adds one send.
    answer = 1;
    EXPECT_EQ(core->call_with_register_args(m, 0x002C7110, eight, sp), 1u);
    EXPECT_EQ(core->named_character_sends, 1);
}

// ---------------------------------------------------------------- character state

TEST_F(EngineCalls, CharacterMirrorsWriteTheBlockAndPublishOnlyInANetworkGame) {
    auto& m = core->memory;
    constexpr std::uint32_t kNpcKey = 0x01000009;
    constexpr std::uint32_t kNpcObject = 0x00A10000;
    core->object_manager().register_npc(kNpcKey, -1);
    const std::uint32_t npc = core->object_manager().npc_blocks.at(kNpcKey);
    // The character block holds the address of its network object at +0x3584. The mirrors write
    // the block first and go through this word to reach the object.
    m.write(npc + 0x3584, 4, kNpcObject);
    m.write(0x005721C8, 1, 1);
    // The last argument says whether to publish. With false the block's byte changes and the
    // network object keeps its 0.
    core->engine_objects().mirror_invulnerability(kNpcKey, true, false);
    EXPECT_EQ(m.read(npc + 0x33A4, 1), 1u);
    EXPECT_EQ(m.read(kNpcObject + 0x34, 1), 0u);
    core->engine_objects().mirror_invulnerability(kNpcKey, true, true);
    EXPECT_EQ(m.read(kNpcObject + 0x34, 1), 1u);
    // The starting value has other bits set. The slide owns bit 0x20: 0x81 becomes 0xA1 when it is
    // set and 0x81 again when it is cleared, so the neighbours are kept.
    m.write(kNpcObject + 0x50, 1, 0x81);
    core->engine_objects().mirror_ladder_slide(kNpcKey, true, true);
    EXPECT_EQ(m.read(npc + 0x31B5, 1), 1u);
    EXPECT_EQ(m.read(kNpcObject + 0x50, 1), 0xA1u);
    core->engine_objects().mirror_ladder_slide(kNpcKey, false, true);
    EXPECT_EQ(m.read(kNpcObject + 0x50, 1), 0x81u);
    core->engine_objects().set_character_word_30(kNpcKey, 0xBEEF);
    EXPECT_EQ(m.read(kNpcObject + 0x30, 2), 0xBEEFu);
    // A key whose character has no block here (another console's human not
    // arrived yet, or gone) mirrors nothing and says so; the level goes on.
    const std::size_t lines = core->log_lines.size();
    EXPECT_EQ(error_of([&] {
                  core->engine_objects().mirror_invulnerability(0x05000001, true, true);
                  core->engine_objects().mirror_ladder_slide(0x05000001, true, true);
              }),
              "");
    ASSERT_EQ(core->log_lines.size(), lines + 2);
    EXPECT_EQ(core->log_lines[lines],
              "001b8740: no character block of key 0x05000001 here (not arrived or gone): its "
              "invulnerability is not mirrored");
    EXPECT_EQ(core->log_lines[lines + 1],
              "001ab8f8: no character block of key 0x05000001 here (not arrived or gone): its "
              "ladder slide is not mirrored");
    // Key 0 names no character at all, so it is an error, unlike a key whose character is simply
    // not here.
    EXPECT_EQ(error_of([&] { core->engine_objects().mirror_invulnerability(0, true, true); }),
              "unhosted(0x001b8740): invulnerability mirror for an unregistered actor key "
              "(0x00000000)");
    EXPECT_EQ(error_of([&] { core->engine_objects().mirror_ladder_slide(0, true, true); }),
              "unhosted(0x001ab8f8): ladder-slide mirror for an unregistered actor key (0x00000000)");
    // Outside a network game nothing is published.
    m.write(0x005721C8, 1, 0);
    // Publishing is asked for, but without a network game the block's byte goes to 0 and the
    // object keeps its earlier 1.
    core->engine_objects().mirror_invulnerability(kNpcKey, false, true);
    EXPECT_EQ(m.read(npc + 0x33A4, 1), 0u);
    EXPECT_EQ(m.read(kNpcObject + 0x34, 1), 1u);
}

TEST_F(EngineCalls, PackedCharacterStateKeepsTheBitsItDoesNotOwn) {
    struct Case {
        std::int32_t flags;
        std::uint8_t b;
        bool c, d, e;
        std::uint8_t old_bits, old_code;
        std::uint8_t bits, code;
    };
    // The first row starts with all bits set and ends at 0xBF, so only bit 0x40 is cleared; the
    // second row, with e false, sets that bit from 0. The last two rows differ in their flags
    // alone and end with codes 11 and 13, so the new code there comes from the flags. The first
    // row's code 5 stays as it was.
    const Case cases[] = {
        {1, 0x10, true, true, true, 0xFF, 5, 0xBF, 5},
        {0, 0, false, false, false, 0x00, 11, 0x40, 13},
        {-1, 0, false, false, true, 0x00, 5, 0x01, 12},
        {0x40000000, 0, false, false, true, 0x00, 12, 0x00, 11},
        {0, 0, false, false, true, 0x00, 12, 0x00, 13},
    };
    auto& m = core->memory;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        m.write(0x00A00050, 1, c.old_bits);
        m.write(0x00A00051, 1, c.old_code);
        core->engine_objects().pack_character_state(0x00A00000, c.flags, c.b, c.c, c.d, c.e);
        EXPECT_EQ(m.read(0x00A00050, 1), c.bits);
        EXPECT_EQ(m.read(0x00A00051, 1), c.code);
    }
}

TEST_F(EngineCalls, ACharacterWithItsSkipByteSetIsNotUpdated) {
    auto& m = core->memory;
    m.write(0x00A00000 + 0x3269, 1, 1);
    // The count is read first and compared by its increase, since building the core may have moved
    // it.
    const std::uint32_t skipped = core->humans().humans_skipped;
    core->humans().update_character_network_object(0x00A00000);
    EXPECT_EQ(core->humans().humans_skipped, skipped + 1);
    EXPECT_EQ(core->humans().network_updates, 0);
    // Outside a network game the update has nothing to refresh.
    m.write(0x005721C8, 1, 0);
    // With the skip byte cleared the call counts as an update even though no network game runs,
    // and it must leave the stack pointer where it was.
    m.write(0x00A00000 + 0x3269, 1, 0);
    const std::uint32_t sp = core->stack_pointer;
    core->humans().update_character_network_object(0x00A00000);
    EXPECT_EQ(core->humans().network_updates, 1);
    EXPECT_EQ(core->stack_pointer, sp);
}

}  // namespace lan_engine_calls_test
