/*
 * Drives the network object map and the routines around it inside emulated console memory, then
 * checks the outcome by reading raw words back. Tests reach the port in two ways: by console
 * address through the fixture's call helper, or directly through the lan functions. Where a
 * routine calls game code that is to be played by the test, a ForwardingHost wraps the core,
 * answers from its handlers and records those calls for comparison. Map tests depend on the
 * network-game byte that the fixture sets before each one, because the bind routine answers a
 * shared fallback slot without it.
 */
#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "net_components.h"
#include "net_object_routines.h"
#include "netmap.h"

#include "console_tree.h"
#include "error_text.h"
#include "level_load_host.h"
#include "lan_net_c_library.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace lan_netmap_test {

using tovik::LevelLoadMemory;
using tovik::lan::LanNetCore;
using tovik::lan::test::ForwardingHost;
using tovik::test::error_of;
namespace lan = tovik::lan;

// The map's words are read raw: +0 holds the entry count, +4 the root and +12 the leftmost node. A
// node has its child links at +0 and +4, its parent at +8 and its key at +12.
constexpr std::uint32_t kMap = 0x0055C7A0;
// The header node lies inside the map at kMap + 4, so its first word is the root link. Reaching
// this address, not zero, ends a walk.
constexpr std::uint32_t kEnd = 0x0055C7A4;
constexpr std::uint32_t kFrame = 0x01E00000;

class NetMap : public ::testing::Test, protected tovik::lan::test::BuiltCore {
protected:
    void SetUp() override {
        build_with(tovik::lan::net_object_routines());
        // With this byte at 0 the bind routine adds nothing to the map, so it must be set before a
        // test binds keys.
        core->memory.write(0x005721C8, 1, 1);  // a network game
    }
    std::uint32_t call(std::uint32_t address, std::vector<std::uint32_t> args) {
        return core->call(core->memory, address, args);
    }
    std::uint32_t rd(std::uint32_t a, std::uint32_t size = 4) { return core->memory.read(a, size); }
    // The keys in successor order from the leftmost node, and where the
    // walk ends.
    std::vector<std::int32_t> walk(std::uint32_t& end) {
        std::vector<std::int32_t> keys;
        std::uint32_t node = rd(kMap + 12);
        // The limit of 100 keys stops the walk if broken links form a loop; end then differs from
        // kEnd and the caller's comparison fails.
        for (; node != kEnd && keys.size() < 100; node = tovik::tree_successor(core->memory, node))
            keys.push_back(static_cast<std::int32_t>(rd(node + 12)));
        end = node;
        return keys;
    }
};

TEST_F(NetMap, KeysWalkInSignedOrderAndAnExistingKeyKeepsItsEntry) {
    // Keys go in unsorted, and each object word is derived from its key (3 gives 0x01D00103), so a
    // mixed-up entry shows at once.
    for (const std::uint32_t key : {5u, 3u, 8u, 1u}) call(0x003FB650, {key, 0, 0x01D00100 + key});
    std::uint32_t end = 0;
    EXPECT_EQ(walk(end), (std::vector<std::int32_t>{1, 3, 5, 8}));
    EXPECT_EQ(end, kEnd);
    EXPECT_EQ(rd(rd(kMap + 12) + 12), 1u);
    // The root is remembered because looking up a present key must neither add a node nor
    // rebalance the tree.
    const std::uint32_t root = rd(kMap + 4);
    const std::uint32_t entry = lan::netmap_entry(core->memory, *core, kMap, 3);
    EXPECT_EQ(rd(entry + 4), 0x01D00103u);
    EXPECT_EQ(rd(kMap), 4u);
    EXPECT_EQ(rd(kMap + 4), root);
    // Binding a present key answers the address of its existing object word, which is 4 bytes into
    // the entry, and the count stays at 4.
    EXPECT_EQ(call(0x003FB650, {3, 2, 0x01D00999}), entry + 4);
    EXPECT_EQ(rd(kMap), 4u);

    // Negative keys sort first; more keys keep the tree in order.
    for (const std::uint32_t key : {0xFFFFFFFEu, 0x80000000u, 4u, 2u, 7u, 6u})
        lan::netmap_entry(core->memory, *core, kMap, key);
    // 0xFFFFFFFE reads as -2 and 0x80000000 as INT32_MIN. An unsigned comparison would put both
    // after 8.
    EXPECT_EQ(walk(end), (std::vector<std::int32_t>{INT32_MIN, -2, 1, 2, 3, 4, 5, 6, 7, 8}));
    // Bit 0 of the parent word carries the node's colour, so it has to be masked off before the
    // word is used as an address.
    EXPECT_EQ(rd(rd(kMap + 4) + 8) & ~1u, kEnd);  // the root's parent is the header
    EXPECT_EQ(rd(rd(kMap + 4) + 8) & 1u, 0u);     // and the root is black

    // The result is the number of entries removed: 1 the first time, 0 once the key is gone.
    EXPECT_EQ(lan::netmap_erase(core->memory, *core, 5), 1u);
    EXPECT_EQ(lan::netmap_erase(core->memory, *core, 5), 0u);
    EXPECT_EQ(walk(end), (std::vector<std::int32_t>{INT32_MIN, -2, 1, 2, 3, 4, 6, 7, 8}));
}

TEST_F(NetMap, SlotsNeedAnObjectAndTheFallbackServesOutsideAGame) {
    // Queuing a creation makes an entry for key 40 that has no object yet. Its word can be found,
    // but the object lookup answers 0 until the bind below fills it.
    call(0x003FA8C0, {2, 40, 0x01D00400, 1});
    EXPECT_EQ(lan::netmap_object_word(core->memory, 40),
              lan::netmap_entry(core->memory, *core, kMap, 40) + 4);
    EXPECT_EQ(call(0x003FBB10, {40}), 0u);
    EXPECT_EQ(lan::netmap_object_word(core->memory, 41), 0u);
    call(0x003FB650, {40, 2, 0x01D00500});
    EXPECT_EQ(rd(call(0x003FBB10, {40})), 0x01D00500u);

    core->memory.write(0x005721C8, 1, 0);
    // Keys 77 and 78 get the same address, so the fallback is one shared slot and not storage for
    // each key.
    EXPECT_EQ(call(0x003FB650, {77, 1, 0x01D00600}), 0x0055C9C0u);
    EXPECT_EQ(call(0x003FB650, {78, 1, 0x01D00700}), 0x0055C9C0u);
    EXPECT_EQ(rd(0x0055C9C4), 0xFFFFFFFFu);
    // Only key 40 is in the map: neither the failed lookup of 41 nor the two fallback calls added
    // an entry.
    EXPECT_EQ(rd(kMap), 1u);
}

TEST_F(NetMap, QueuedCreationsAreAppliedInKeyOrderAndReleased) {
    ForwardingHost host(*core);
    for (const std::uint32_t address : {0x002C6690u, 0x002C6B70u})
        host.handlers[address] = [](const std::vector<std::uint32_t>&) { return 0u; };
    // The message for the higher key is both allocated and queued first, so only a walk in key
    // order gives the expected calls.
    const std::uint32_t late = call(0x0036B180, {0, 64, 0, 0});
    const std::uint32_t early = call(0x0036B180, {0, 64, 0, 0});
    call(0x003FA8C0, {3, 90, late, 0});
    call(0x003FA8C0, {1, 20, early, 1});
    lan::netmap_apply_creations(core->memory, host, kFrame);
    using Call = std::pair<std::uint32_t, std::vector<std::uint32_t>>;
    // Key 20 comes before key 90. The first queue argument, 1 or 3, arrives as the second argument
    // of the creation call.
    EXPECT_EQ(host.calls, (std::vector<Call>{{0x002C6B70, {early, 1}}, {0x002C6690, {late, 3}}}));
    // Entry word +16 holds the queued message and must be cleared once the block is freed, or a
    // later pass would use it again.
    EXPECT_EQ(rd(lan::netmap_entry(core->memory, *core, kMap, 20) + 16), 0u);
    EXPECT_EQ(rd(lan::netmap_entry(core->memory, *core, kMap, 90) + 16), 0u);
    EXPECT_FALSE(core->c_library().heap_allocated.contains(early));
    EXPECT_FALSE(core->c_library().heap_allocated.contains(late));
    // Nothing is taken once the host has left.
    call(0x003FA8C0, {3, 91, call(0x0036B180, {0, 64, 0, 0}), 0});
    core->memory.write(0x005724B0, 1, 7);
    // Key 91 is still queued here, so the 0 comes from the state byte and not from an empty queue.
    EXPECT_EQ(call(0x003FA780, {kFrame - 12, kFrame - 1, kFrame - 8}), 0u);
}

TEST_F(NetMap, AFullMapEndsInItsLengthErrorAndStaysUnchanged) {
    ForwardingHost host(*core);
    for (const std::uint32_t address : {0x00123BE8u, 0x00121B60u})
        host.handlers[address] = [](const std::vector<std::uint32_t>&) { return 0u; };
    lan::netmap_entry(core->memory, *core, kMap, 1);
    // The count is forced to its largest value while the tree really holds one node, which reaches
    // the limit without filling memory.
    core->memory.write(kMap, 4, 0xFFFFFFFF);
    // A present key is still found in a full map, since the length matters only for an insertion.
    // The entry starts 12 bytes into its node, at the key.
    EXPECT_EQ(lan::netmap_entry(core->memory, host, kMap, 1) - 12, rd(kMap + 4));
    EXPECT_EQ(error_of([&] { lan::netmap_entry(core->memory, host, kMap, 2); }),
              "002d1430: the NetMap's length_error (00121b60 does not return)");
    EXPECT_EQ(host.calls.at(0).first, 0x00123BE8u);
    EXPECT_EQ(host.calls.at(0).second.at(1), 0x004AD4C0u);
    // Under the core the first length-error routine is already refused.
    EXPECT_EQ(error_of([&] { lan::netmap_entry(core->memory, *core, kMap, 2); }),
              "unhosted(0x00123be8): not ported (LAN phase 3: docs/areas/lan.md)");
    // The count has not wrapped to 0, and both child links of the only node are still empty, so
    // the check comes before any linking.
    EXPECT_EQ(rd(kMap), 0xFFFFFFFFu);
    EXPECT_EQ(rd(rd(kMap + 4) + 0), 0u);
    EXPECT_EQ(rd(rd(kMap + 4) + 4), 0u);
}

TEST_F(NetMap, AJoinedClientIsGreetedByThePlayerAndEveryLiveBoundObject) {
    ForwardingHost host(*core);
    constexpr std::uint32_t kClass = 0x00610000;
    constexpr std::uint32_t kGreet = 0x00700000;
    // The greeting is a virtual call through class slot +28, so every test object shares this one
    // class.
    core->memory.write(kClass + 28, 4, kGreet);
    std::vector<std::uint32_t> objects;
    for (std::uint32_t i = 0; i < 4; ++i) {
        const std::uint32_t o = 0x01D10000 + 0x100 * i;
        core->memory.write(o, 4, kClass);
        core->memory.write(o + 12, 4, 0x100 + i);
        // Byte +20 marks an object as live here. Object 2 is bound like the others and differs
        // only in this byte.
        core->memory.write(o + 20, 1, i == 2 ? 0 : 1);  // object 2 is not live here
        objects.push_back(o);
    }
    const std::uint32_t player = objects[0];
    for (const std::uint32_t o : objects) call(0x003FB650, {rd(o + 12), 0, o});
    std::uint32_t local = 0;
    // The handler captures local by reference, so the same host can answer no player first and a
    // real one later.
    host.handlers[0x0040BF10] = [&](const std::vector<std::uint32_t>&) { return local; };
    host.handlers[0x003FAC40] = [](const std::vector<std::uint32_t>&) { return 0u; };
    host.handlers[kGreet] = [](const std::vector<std::uint32_t>&) { return 0u; };
    EXPECT_EQ(error_of([&] { lan::announce_client_joined(core->memory, host, 1); }),
              "003fa940: no local player (0040bf10 returned 0; the original reads its vtable)");
    // The refused attempt may have left recorded calls, which would spoil the counts below.
    host.calls.clear();
    local = player;
    lan::announce_client_joined(core->memory, host, 1);
    EXPECT_EQ(rd(0x0055C781, 1), 2u);
    std::vector<std::uint32_t> greeted;
    std::uint32_t afters = 0;
    for (const auto& [address, args] : host.calls) {
        if (address == kGreet) greeted.push_back(args.at(0));
        if (address == 0x003FAC40) ++afters;
    }
    // The player first, then the bound objects in key order but itself and
    // the one not live here.
    EXPECT_EQ(greeted, (std::vector<std::uint32_t>{player, objects[1], objects[3]}));
    // Four calls stand against three greetings, so this routine does not depend on an object being
    // greeted.
    EXPECT_EQ(afters, 4u);
}

TEST_F(NetMap, TheResetClearsTheMapsAndTheModuleTablesButKeepsNamesAndSlots) {
    ForwardingHost host(*core);
    for (const std::uint32_t address :
         {0x00436C00u, 0x00436380u, 0x0043B190u, 0x0043ACE0u, 0x00436BA0u})
        host.handlers[address] = [](const std::vector<std::uint32_t>&) { return 0u; };
    for (const std::uint32_t key : {1u, 2u}) call(0x003FB650, {key, 0, 0x01D00100});
    auto& m = core->memory;
    // A real heap block is needed here, because the reset has to free it as well as clear the word
    // that points to it.
    const std::uint32_t user = call(0x0036B180, {0, 1, 0, 0});
    m.write(0x0055C988, 4, user);
    m.write(0x0055C990, 4, 1234);
    m.write(0x0055C7C0 + 152, 4, 0x6E6F6D53);  // a name
    m.write(0x0055C7C0 + 152 + 16, 4, 2);      // its slot
    m.write(0x0055C7C0 + 152 + 20, 1, 1);
    // Kept and cleared fields share one record: +0 and +16 survive, while +20, +100 and +148 go to
    // zero. Wiping the record whole would lose the name and slot.
    m.write(0x0055C7C0 + 152 + 100, 4, 9);
    m.write(0x0055C7C0 + 152 + 148, 2, 0xFFFF);
    m.write(0x0055C782, 1, 2);
    m.write(0x00493A11, 1, 0);
    m.write(0x0055C9A8, 4, 25);
    lan::reset_net_tables(m, host, kFrame);
    EXPECT_EQ(rd(kMap), 0u);
    EXPECT_EQ(rd(kMap + 4), 0u);
    // In an empty map the leftmost link points at the header, so a walk ends before reading any
    // node.
    EXPECT_EQ(rd(kMap + 12), kEnd);
    EXPECT_EQ(rd(0x0055C990), 0u);
    EXPECT_EQ(rd(0x0055C7C0 + 152), 0x6E6F6D53u);
    EXPECT_EQ(rd(0x0055C7C0 + 152 + 16), 2u);
    EXPECT_EQ(rd(0x0055C7C0 + 152 + 20, 1), 0u);
    EXPECT_EQ(rd(0x0055C7C0 + 152 + 100), 0u);
    EXPECT_EQ(rd(0x0055C7C0 + 152 + 148, 2), 0u);
    EXPECT_EQ(rd(0x0055C782, 1), 0u);
    // This byte is set to 2 by the reset, unlike its neighbours in this test, which go to zero.
    EXPECT_EQ(rd(0x00493A11, 1), 2u);
    EXPECT_EQ(rd(0x0055C9A8), 0u);
    EXPECT_EQ(rd(0x0055C988), 0u);
    EXPECT_FALSE(core->c_library().heap_allocated.contains(user));
    using Call = std::pair<std::uint32_t, std::vector<std::uint32_t>>;
    EXPECT_EQ(host.calls.back(), (Call{0x00436BA0, {kFrame - 4, 0xFFFFFFFF}}));
}

TEST_F(NetMap, RegistrationAsksOwnershipAndBindsTheKeyForThisClient) {
    ForwardingHost host(*core);
    host.handlers[0x003FBC40] = [](const std::vector<std::uint32_t>&) { return 1u; };
    host.handlers[0x002D1FF0] = [](const std::vector<std::uint32_t>&) { return 0u; };
    auto& m = core->memory;
    m.write(0x00494178, 4, 1);  // this console is client 1
    const std::uint32_t object = 0x01D10000;
    m.write(object + 12, 4, 0x00090004);
    for (const std::uint32_t b : {44u, 45u, 46u}) m.write(object + b, 1, 1);
    lan::register_network_object(m, host, object, kFrame);
    using Call = std::pair<std::uint32_t, std::vector<std::uint32_t>>;
    // The list is compared whole, so it also proves that the network human routine was not called
    // while byte +46 was set.
    EXPECT_EQ(host.calls, (std::vector<Call>{{0x003FBC40, {0x00090004}}}));
    // Registration copies the key from +12 to +16.
    EXPECT_EQ(rd(object + 16), 0x00090004u);
    const std::uint32_t slot = lan::netmap_object_slot(m, 0x00090004);
    // Address 0 means no entry, and the reads below would then use a meaningless address, so the
    // test stops here.
    ASSERT_NE(slot, 0u);
    EXPECT_EQ(rd(slot), object);
    EXPECT_EQ(rd(slot + 4), 1u);
    // Byte +46 clear: the network human is created first.
    m.write(object + 46, 1, 0);
    host.calls.clear();
    lan::register_network_object(m, host, object, kFrame);
    // The first argument is the address of the object's key field, the second the key itself.
    EXPECT_EQ(host.calls.back(), (Call{0x002D1FF0, {object + 12, 0x00090004}}));
}

}  // namespace lan_netmap_test
