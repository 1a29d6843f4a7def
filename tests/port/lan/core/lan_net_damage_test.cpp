// The DamageMsg a console sends to the object of a LAN key: its wire
// layout, the session host's own queue, and the refusals.

#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "lan_net_received.h"
#include "lan_net_library.h"

#include "error_text.h"
#include "lan_net_c_library.h"
#include "lan_net_humans.h"
#include "lan_net_object_manager.h"
#include "lan_net_system_messages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lan_net_damage_test {

using tovik::LevelLoadHost;
using tovik::LevelLoadMemory;
using tovik::lan::LanNetCore;
using tovik::test::error_of;

// One engine send as it was at the time of the call: the argument words and a copy of the message
// they point to.
struct SentDamage {
    std::vector<std::uint32_t> words;
    std::vector<std::uint8_t> bytes;
};
// Global because the recorder is a plain function with no state of its own. start() empties it.
std::vector<SentDamage> damage_sends;

// The engine's send of a game message (flags, world, client, 2,
// registration, size, bytes): its words and the bytes.
std::uint32_t record_engine_send(tovik::lan::LanHne*, LevelLoadMemory& m, std::uint32_t address,
                                 std::span<const std::uint32_t> w) {
    // Other engine calls get a fixed answer and are not recorded.
    if (address != 0x002EA0A0) return 7;
    SentDamage s;
    s.words.assign(w.begin(), w.end());
    // w[5] is the size and w[6] the address of the message. The bytes are copied now, since the
    // sender may release or reuse that memory after the send.
    for (std::uint32_t i = 0; i < w[5]; ++i)
        s.bytes.push_back(static_cast<std::uint8_t>(m.read(w[6] + i, 1)));
    damage_sends.push_back(s);
    return 0;
}

// A fixed clock makes the first word on the wire predictable: 0x55 shifted left by two, or 0x154.
std::uint32_t damage_clock(LevelLoadMemory&, LevelLoadHost&, std::span<const std::uint32_t>) {
    return 0x55;
}

class DamageSends : public ::testing::Test, protected tovik::lan::test::BuiltCore {
protected:
    // Assembles the core itself instead of using build(), because these tests need the translated
    // routines and the recording engine send in the library before the core is constructed. Index
    // 0 is the session host, 1 a client.
    void start(bool host) {
        library.local_index = host ? 0 : 1;
        tovik::lan::LanNetLibrary l = library.library();
        l.routines = tovik::lan::lan_translated_routines();
        l.engine_api_call = record_engine_send;
        core = std::make_unique<LanNetCore>(
            transport, [] { return std::uint64_t{0}; }, host, l);
        core->memory.write(0x0055C780 + 1, 1, 2);  // the session host's client slot is live
        // Done after construction, so that nothing sent while building is counted.
        damage_sends.clear();
        core->bind_routine("tovik::lan::network_clock", damage_clock);
        core->memory.write(0x005721C8, 1, 1);
        core->memory.write(0x005721D0, 1, 1);
        core->memory.write(0x005716F8, 4, 0x31);  // the DamageMsg registration
    }
};

// Reads a little-endian number from the recorded bytes: 07 00 00 01 gives 0x01000007. at() throws
// if the message is shorter than expected.
std::uint32_t wire_at(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t width) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < width; ++i)
        v |= static_cast<std::uint32_t>(bytes.at(at + i)) << (8 * i);
    return v;
}

// The NPC key used as the target. A test has to register it first, otherwise the send is refused
// as addressing no LAN key.
constexpr std::uint32_t kVictim = 0x01000007;

TEST_F(DamageSends, AClientsDamageGoesToTheSessionHostAsTheConsolePacksIt) {
    struct Case {
        tovik::lan::DamageSend d;
    };
    // The second case uses an amount wider than the wire's 16 bits: of 0x0001FFFF only 0xFFFF is
    // sent.
    const Case cases[] = {
        {{kVictim, 0x00000123, 0, 2, 3, 4, 1, 40}},
        {{kVictim, 0x02000001, 0, 2, 0xFF, 0x80, 0, 0x0001FFFF}},
    };
    start(false);
    core->object_manager().register_npc(kVictim, -1);
    for (const Case& c : cases) {
        damage_sends.clear();
        const std::uint32_t before = core->stack_pointer;
        // The result is true only for damage queued on this console; a client sends it on and gets
        // false.
        EXPECT_FALSE(core->humans().send_damage(c.d)) << "sent, not queued here";
        ASSERT_EQ(damage_sends.size(), 1u);
        const SentDamage& s = damage_sends[0];
        // flags, world, the session host's client, 2, the registration, size.
        EXPECT_EQ(std::vector<std::uint32_t>(s.words.begin(), s.words.begin() + 6),
                  (std::vector<std::uint32_t>{0, 0, 1, 2, 0x31, 24}));
        // Asserted, because the reads below go up to byte 21.
        ASSERT_EQ(s.bytes.size(), 24u);
        EXPECT_EQ(wire_at(s.bytes, 0, 4), 0x55u << 2);
        EXPECT_EQ(wire_at(s.bytes, 4, 4), kVictim);
        EXPECT_EQ(wire_at(s.bytes, 8, 1), c.d.c) << "the delivery byte";
        EXPECT_EQ(wire_at(s.bytes, 12, 4), c.d.source_key);
        EXPECT_EQ(wire_at(s.bytes, 16, 2), c.d.b) << "the type";
        EXPECT_EQ(wire_at(s.bytes, 18, 2), c.d.a) << "the category";
        EXPECT_EQ(wire_at(s.bytes, 20, 2), c.d.amount & 0xFFFF) << "the amount's low half";
        // The source key also stays behind in console memory. The refusal test reads the same word
        // to show that nothing was built.
        EXPECT_EQ(core->memory.read(0x01D43E0C, 4), c.d.source_key);
        EXPECT_EQ(core->stack_pointer, before);
        EXPECT_EQ(core->humans().damage_send_active, 0u);
    }
}

TEST_F(DamageSends, TheSessionHostQueuesItsOwnDamageAndSendsNothing) {
    start(true);
    core->object_manager().register_npc(kVictim, -1);
    // Taken as a baseline, since building the core may already have freed blocks.
    const std::int32_t frees = core->c_library().heap_free_calls;
    EXPECT_TRUE(core->humans().send_damage({kVictim, 0x00000123, 0, 2, 3, 4, 1, 40}));
    EXPECT_TRUE(damage_sends.empty());
    EXPECT_EQ(core->c_library().heap_free_calls, frees + 1) << "the queued copy is released";
    EXPECT_EQ(core->humans().damage_send_active, 0u);
}

TEST_F(DamageSends, ADamageMsgQueuedOutsideASendLeavesNoTrace) {
    start(true);
    auto& m = core->memory;
    const std::uint32_t copy = core->c_library().heap_allocate(48);
    // The first word tells the messages apart: 0x004E08A0 marks the DamageMsg, which is released
    // here, while 0x004DCB90 below stays queued.
    m.write(copy, 4, 0x004E08A0);
    constexpr std::uint32_t kEntry = 0x00E40000;
    m.write(kEntry, 4, 0);
    // The queue entry holds the message's address at +4, and the entry itself is the fourth word
    // of the call.
    m.write(kEntry + 4, 4, copy);
    m.write(kEntry + 8, 4, 0x01D50000);
    const std::uint32_t args[] = {0, 0x005435C0, 0, kEntry};
    EXPECT_EQ(core->call(m, 0x003CA0E0, args), 0u);
    EXPECT_EQ(core->humans().damage_send_echoed, 0u);
    EXPECT_FALSE(core->c_library().heap_allocated.contains(copy)) << "released";
    // A generic object message stays alive in its queue for the pump.
    const std::uint32_t other = core->c_library().heap_allocate(48);
    m.write(other, 4, 0x004DCB90);
    // The same entry is used again, now pointing to the other message.
    m.write(kEntry + 4, 4, other);
    EXPECT_EQ(error_of([&] { core->call(m, 0x003CA0E0, args); }), "");
    EXPECT_TRUE(core->c_library().heap_allocated.contains(other));
    // Asserted first, because the next line indexes the queue.
    ASSERT_EQ(core->system_messages().queued_console_messages.size(), 1u);
    EXPECT_EQ(core->system_messages().queued_console_messages[0].message, other);
}

TEST_F(DamageSends, ATargetNoRegistryKnowsIsRefusedBeforeAnythingIsBuilt) {
    start(false);
    core->object_manager().placed_object_lookup =
        [](std::uint32_t key) -> std::optional<tovik::lan::PlacedObjectRecord> {
        // Only this key is known as a placed object. 0x00020006 misses it by one, and 0x01000009
        // was never registered as an NPC, so both ways of finding a target come up empty.
        if (key == 0x00020005) return tovik::lan::PlacedObjectRecord{key};
        return std::nullopt;
    };
    struct Case {
        std::uint32_t key;
        const char* text;
    };
    const Case cases[] = {
        {0x00020006, "unhosted(0x003ccb00): a DamageMsg to an object of no LAN key (0x00020006)"},
        {0x01000009, "unhosted(0x003ccb00): a DamageMsg to an object of no LAN key (0x01000009)"},
    };
    for (const Case& c : cases) {
        const std::uint32_t before = core->stack_pointer;
        EXPECT_EQ(error_of([&] { core->humans().send_damage({c.key, 1, 0, 2, 0, 0, 0, 5}); }), c.text);
        // A send that got as far as packing would have left the source key 1 here.
        EXPECT_EQ(core->memory.read(0x01D43E0C, 4), 0u) << "nothing written";
        EXPECT_EQ(core->stack_pointer, before);
    }
    EXPECT_TRUE(damage_sends.empty());
}

TEST_F(DamageSends, APlacedObjectsDamageGoesToItsFloorMirror) {
    // A crate of the level: the client's damage reaches the session host as
    // any other, addressed by the crate's key through its stable mirror.
    start(false);
    core->object_manager().placed_object_lookup =
        [](std::uint32_t key) -> std::optional<tovik::lan::PlacedObjectRecord> {
        if (key == 0x00020005) return tovik::lan::PlacedObjectRecord{key, {}};
        return std::nullopt;
    };
    EXPECT_FALSE(core->humans().send_damage({0x00020005, 0x01000002, 0, 2, 3, 4, 1, 40}));
    ASSERT_EQ(damage_sends.size(), 1u);
    EXPECT_EQ(wire_at(damage_sends[0].bytes, 4, 4), 0x00020005u);
    EXPECT_EQ(wire_at(damage_sends[0].bytes, 12, 4), 0x01000002u);
    ASSERT_EQ(core->object_manager().floor_mirrors.size(), 1u);
    // The mirror is a block in console memory with the object's key at +0x0C.
    EXPECT_EQ(core->memory.read(core->object_manager().floor_mirrors.at(0x00020005) + 0x0C, 4), 0x00020005u);
    EXPECT_EQ(core->humans().damage_send_active, 0u);
}

TEST_F(DamageSends, APeersDamageToAnObjectHereIsKeptForThePlay) {
    // The session host receives a client's DamageMsg for its NPC, done by a
    // crate of the level: the message's damage call on the NPC's block is
    // kept as the play's record, with the crate as it was then.
    start(true);
    core->object_manager().register_npc(kVictim, -1);
    core->object_manager().placed_object_lookup =
        [](std::uint32_t key) -> std::optional<tovik::lan::PlacedObjectRecord> {
        if (key == 0x00020005) return tovik::lan::PlacedObjectRecord{key, {}};
        return std::nullopt;
    };
    // Derives the stamp from the key, so the check below can tell that the crate was asked for and
    // not the NPC: 0x00020005 + 100.
    core->object_manager().target_stamp_source = [](std::uint32_t key) { return std::uint64_t{key} + 100; };
    auto& m = core->memory;
    constexpr std::uint32_t kWire = 0x00E40000;
    // The fields not set below must read as zero.
    for (std::uint32_t i = 0; i < 24; i += 4) m.write(kWire + i, 4, 0);
    m.write(kWire, 4, 0x55u << 2);
    m.write(kWire + 4, 4, kVictim);
    m.write(kWire + 12, 4, 0x00020005);
    m.write(kWire + 16, 2, 3);   // the category: the zone struck (the message's +45)
    m.write(kWire + 18, 2, 2);   // the type (its +44)
    m.write(kWire + 20, 2, 40);  // the amount
    // The core asks the library for the payload's length, so it has to match the 24 bytes laid out
    // above.
    library.payload_length = 24;
    const std::uint32_t args[] = {0, 0, 1, kWire};
    // The receive returns the size of the message it consumed.
    EXPECT_EQ(core->call(m, 0x004081E0, args), 24u);
    // Taking the records also empties the list, as the second take further down confirms.
    const auto received = core->humans().take_received_damage_messages();
    ASSERT_EQ(received.size(), 1u);
    const tovik::lan::ReceivedDamage& d = received[0];
    EXPECT_EQ(d.target_key, kVictim);
    EXPECT_FALSE(d.local_target);
    EXPECT_EQ(d.source_key, 0x00020005u);
    EXPECT_EQ(d.category, 3u);
    EXPECT_EQ(d.type, 2u);
    // The wire carries the integer 40; the record holds it as a float.
    EXPECT_EQ(d.amount, 40.0f);
    EXPECT_EQ(d.source.key, 0x00020005u);
    EXPECT_EQ(d.source.token, 0u) << "a placed object has no incarnation";
    EXPECT_EQ(d.source.stamp, 0x00020005u + 100);
    EXPECT_FALSE(d.source_remote_human);
    EXPECT_TRUE(core->humans().take_received_damage_messages().empty());

    // Only that call is served: another caller's flags are refused.
    const std::uint32_t other[] = {0x01D50000, 0x01D50000, 0, 0, 1, 1, 0, 0};
    EXPECT_EQ(error_of([&] { core->call(m, 0x01D38F20, other); }),
              "unhosted(0x003ccb00): a damage virtual +0x100 other than 004081e0's (t0 0, quiet 1, "
              "t2 0)");
    // The refused call must not leave a half-made record behind.
    EXPECT_TRUE(core->humans().received_damage.empty());
}

TEST_F(DamageSends, AFailingDeliveryClearsTheSendAndRestoresTheStack) {
    // Without the translated message routines the clone is refused.
    library.local_index = 1;
    // Uses the fixture's build() and not start(), so clone_damage_message has no routine. The
    // local index is set first, because the core is to come up as a client.
    build(false);
    core->memory.write(0x005721C8, 1, 1);
    core->memory.write(0x005721D0, 1, 1);
    core->object_manager().register_npc(kVictim, -1);
    const std::uint32_t before = core->stack_pointer;
    // The target is registered, so the send passes the key check and fails only while cloning the
    // message, with the send already under way.
    EXPECT_EQ(error_of([&] {
                  core->humans().send_damage({kVictim, 1, 0, 2, 0, 0, 0, 5});
              }),
              "unhosted(0x00407f40): the translated routine tovik::lan::clone_damage_message has "
              "not landed");
    // Both are put back although the error came from deep inside the delivery. A flag left set
    // would make a later queued message look like part of this send.
    EXPECT_EQ(core->humans().damage_send_active, 0u);
    EXPECT_EQ(core->stack_pointer, before);
}

}  // namespace lan_net_damage_test
