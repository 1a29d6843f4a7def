#include "fp_control.h"
#include "hne_host.h"
#include "hne_library.h"

#include "level_load_memory.h"
#include "npc_tables.h"
#include "peer_message_rejected.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace hne_replication_test {

using tovik::LevelLoadMemory;
using tovik::host_call;
using tovik::lan::test::HneHost;
using tovik::lan::test::start_library;
namespace hne = tovik::lan::hne;

constexpr std::uint32_t kOut = 0x00E00200;
constexpr std::uint32_t kName = 0x00E00300;
constexpr std::uint32_t kParams = 0x00E00400;
constexpr std::uint32_t kBody = 0x00E10000;
constexpr std::uint32_t kInitial = 0x00E00500;

// One peer: its library, world 0 with two client slots, client records for
// both peers with handle ranges [100, 104) and [200, 204), and one class of
// three 4-byte fields sent on any change.
struct Peer {
    LevelLoadMemory m;
    HneHost host;
    std::uint32_t me = 0;
    std::uint32_t world = 0;

    void set_up(std::uint32_t local) {
        me = local;
        ASSERT_EQ(start_library(m, host), 0u);
        ASSERT_EQ(host_call(host, m, 0x002E51F0, 0u, kOut), 0u);
        world = m.read(kOut, 4);
        m.write(world + 1024, 4, me);
        m.write(world + 1092, 4, 2);
        for (std::uint32_t client = 0; client < 2; ++client) {
            const std::uint32_t record = host_call(host, m, 0x002DB270, 0u, client);
            ASSERT_NE(record, 0u);
            m.write(record + 6, 2, 100 + 100 * client);
            m.write(record + 8, 2, 4);
        }
        ASSERT_EQ(host_call(host, m, 0x002ED000), 0u);
        m.write(kParams + 4, 4, 1);  // mode 1, interval 0
        for (const std::uint32_t offset : {0u, 4u, 8u})
            ASSERT_EQ(host_call(host, m, 0x002ED028, kOut, offset, 4u, 5u, 1u, kParams), 0u);
        m.write_string(kName, "Crate");
        ASSERT_EQ(host_call(host, m, 0x002ED280, kOut, kName, 12u), 0u);
    }
    std::uint32_t object(std::uint32_t handle) { return m.read(0x005880B0 + 4 * handle, 4); }
    std::uint32_t state(std::uint32_t handle) { return m.read(0x0058C178 + handle, 1); }
    std::uint32_t field(std::uint32_t handle, std::uint32_t i) {
        return m.read(m.read(object(handle) + 28, 4) + 4 * i, 4);
    }
};

// The text of the peer refusal `call` raises; "no refusal" when it raises
// none.
template <class Call>
std::string refusal_of(Call call) {
    try {
        call();
    } catch (const tovik::lan::PeerMessageRejected& e) {
        return e.what();
    }
    return "no refusal";
}

// Two peers wired back to back: a send of one delivers the body to the
// other's registered handler, as the receiving engine does.
struct Wire {
    Peer a, b;
    struct Sent {
        std::uint32_t from, target, type, length;
    };
    std::vector<Sent> sent;
    std::vector<std::uint32_t> consumed;

    void set_up() {
        a.set_up(0);
        b.set_up(1);
        connect(a, b);
        connect(b, a);
    }
    void connect(Peer& from, Peer& to) {
        from.host.handlers[0x002DE398] = [this, &from, &to](LevelLoadMemory&, const std::vector<std::uint32_t>& w) {
            const std::uint32_t target = w.at(2), klass = w.at(3), type = w.at(4), length = w.at(5);
            sent.push_back({from.me, target, type, length});
            if (target != 0xFFFFFFFF && target != to.me) return 0u;
            for (std::uint32_t i = 0; i < length; ++i) to.m.write(kBody + i, 1, from.m.read(w.at(6) + i, 1));
            const std::uint32_t handlers = to.m.read(hne::kHandlerTable, 4);
            const std::uint32_t handler = to.m.read(handlers + 4 * (klass * 256 + type), 4);
            consumed.push_back(host_call(to.host, to.m, handler, w.at(1), klass, from.me, kBody));
            return 0u;
        };
    }
};

TEST(HneReplication, ObjectsFieldsOwnershipAndDeletionReachThePeer) {
    Wire wire;
    ASSERT_NO_FATAL_FAILURE(wire.set_up());
    Peer& a = wire.a;
    Peer& b = wire.b;
    for (std::uint32_t i = 0; i < 3; ++i) a.m.write(kInitial + 4 * i, 4, 10 + i);
    // Create record: out, ownership 2 (none), byte A, time offset, relevance,
    // interval, byte B, initial data, name, class.
    EXPECT_EQ(host_call(a.host, a.m, 0x002E2480, kOut, 2u, 7u, 0u, 0u, 0u, 9u, kInitial, kName, 0u), 0u);
    ASSERT_EQ(a.m.read(kOut, 4), 100u);
    EXPECT_EQ(a.m.read(a.object(100) + 4, 4), 0xFFFFFFFFu);
    EXPECT_EQ(a.m.read(a.object(100) + 8, 4), 0u);

    a.m.write(hne::kClock, 4, 5);
    EXPECT_EQ(host_call(a.host, a.m, 0x002E4550), 0u);
    ASSERT_EQ(wire.sent.size(), 1u);
    EXPECT_EQ(wire.sent[0].type, 4u);
    EXPECT_EQ(wire.sent[0].length, 48u);
    EXPECT_EQ(wire.consumed.back(), 48u);
    ASSERT_EQ(b.state(100), 2u);
    EXPECT_EQ(b.field(100, 2), 12u);
    EXPECT_EQ(b.m.read(b.object(100) + 2, 1), 7u);
    EXPECT_EQ(b.m.read(b.object(100) + 3, 1), 9u);

    // Nothing changed: the pump sends no field update.
    a.m.write(hne::kClock, 4, 10);
    EXPECT_EQ(host_call(a.host, a.m, 0x002E4550), 0u);
    EXPECT_EQ(wire.sent.size(), 1u);
    a.m.write(a.m.read(a.object(100) + 28, 4) + 4, 4, 77);
    a.m.write(hne::kClock, 4, 20);
    EXPECT_EQ(host_call(a.host, a.m, 0x002E4550), 0u);
    ASSERT_EQ(wire.sent.size(), 2u);
    EXPECT_EQ(wire.sent[1].type, 3u);
    EXPECT_EQ(wire.sent[1].length, 9u);
    EXPECT_EQ(b.m.read(kBody + 1, 1), 1u);
    EXPECT_EQ(b.field(100, 1), 77u);

    // Ownership: b asks the master, the master grants it to b.
    EXPECT_EQ(host_call(b.host, b.m, 0x002E2BB8, 100u), 0u);
    EXPECT_EQ(a.m.read(a.object(100) + 4, 4), 1u);
    EXPECT_EQ(b.m.read(b.object(100) + 4, 4), 1u);
    EXPECT_EQ(host_call(b.host, b.m, 0x002E2BB8, 100u), 11u);
    // A second request reaching the master is answered 2 and sends nothing.
    const std::size_t before = wire.sent.size();
    a.m.write(kBody, 2, 100);
    EXPECT_EQ(host_call(a.host, a.m, 0x002E74E8, 0u, 0u, 1u, kBody), 2u);
    EXPECT_EQ(wire.sent.size(), before);
    EXPECT_EQ(a.m.read(a.object(100) + 4, 4), 1u);

    // Deletion: the handle goes back to reserved on both sides.
    EXPECT_EQ(host_call(a.host, a.m, 0x002DEBE0, 100u), 0u);
    EXPECT_EQ(a.state(100), 1u);
    EXPECT_EQ(a.object(100), 0u);
    EXPECT_EQ(b.state(100), 1u);
    EXPECT_EQ(b.object(100), 0u);
}

TEST(HneReplication, HandleRangesAndTheUndoOfAFailedCreate) {
    Peer a;
    ASSERT_NO_FATAL_FAILURE(a.set_up(0));
    const auto create = [&] {
        return host_call(a.host, a.m, 0x002E2480, kOut, 1u, 0u, 0u, 0u, 0u, 0u, 0u, kName, 0u);
    };
    for (std::uint32_t h = 100; h < 104; ++h) {
        ASSERT_EQ(create(), 0u);
        EXPECT_EQ(a.m.read(kOut, 4), h);
    }
    EXPECT_EQ(create(), 19u);
    EXPECT_EQ(host_call(a.host, a.m, 0x002DEA68, 102u), 0u);
    EXPECT_EQ(a.state(102), 1u);
    // The data block is made, the shadow block fails: everything goes back.
    std::uint32_t allocations = 0;
    a.host.handlers[0x00125368] = [&](LevelLoadMemory&, const std::vector<std::uint32_t>& w) {
        if (++allocations == 3) return 0u;
        const std::uint32_t block = a.host.heap_top;
        a.host.heap_top += (w.at(0) + 15) & ~15u;
        return block;
    };
    const std::uint32_t high = a.m.read(0x0048C464, 4);
    EXPECT_EQ(create(), 22u);
    EXPECT_EQ(a.state(102), 1u);
    EXPECT_EQ(a.object(102), 0u);
    EXPECT_EQ(a.m.read(0x0048C464, 4), high);
    std::size_t releases = 0;
    for (const auto& c : a.host.calls) releases += c.address == 0x001253C0 ? 1 : 0;
    // The deleted object: four blocks and its record; the failed create:
    // the three blocks made and the record.
    EXPECT_EQ(releases, 5u + 4u);
    EXPECT_EQ(host_call(a.host, a.m, 0x002E68C0, 3u), 0u);
    EXPECT_EQ(host_call(a.host, a.m, 0x002E68C0, 3u), 3u);
}

TEST(HneReplication, MalformedBodiesAreRefusedWithoutChangingAnything) {
    Peer a;
    ASSERT_NO_FATAL_FAILURE(a.set_up(0));
    struct Case {
        std::uint32_t handler;
        std::vector<std::uint8_t> body;
        std::uint32_t answer;
    };
    const Case cases[] = {
        {0x002E76D0, {1, 9, 0, 0, 0, 0, 0xFF, 0xFF, 5, 0}, 0xFFFFFFFF},   // an undefined class
        {0x002E7B60, {0, 1, 0x00, 0x10}, 0xFFFFFFFF},                      // handle 4096
        {0x002E7B60, {0, 1, 100, 0, 3}, 0xFFFFFFFF},                       // field 3 of 3
        {0x002E7B60, {0, 2, 100, 0, 0, 1, 2, 3, 4, 1, 5, 6, 7, 8}, 14},   // not live: measured only
        {0x002E74E8, {0x00, 0x10}, 0xFFFFFFFF},                            // handle 4096
    };
    for (const Case& c : cases) {
        for (std::size_t i = 0; i < c.body.size(); ++i) a.m.write(kBody + static_cast<std::uint32_t>(i), 1, c.body[i]);
        EXPECT_EQ(host_call(a.host, a.m, c.handler, 0u, 0u, 1u, kBody), c.answer) << std::hex << c.handler;
        EXPECT_EQ(a.state(100), 0u);
    }
    EXPECT_EQ(host_call(a.host, a.m, 0x002E7608, 0u, 0u, 1u), 255u);
    EXPECT_EQ(host_call(a.host, a.m, 0x002E74C0, 0u, 0u, 1u, 0u), 255u);
}

// A peer's full update that names this console the master of an object it
// does not have (a type changed on the way, or a peer out of step) is that
// peer's message to drop: nothing is created, and the same update from its
// real master still creates the object.
TEST(HneReplication, AFullUpdateNamingThisConsoleForAnObjectItLacksIsThePeersFault) {
    Peer a;
    ASSERT_NO_FATAL_FAILURE(a.set_up(0));
    for (std::uint32_t i = 0; i < 48; ++i) a.m.write(kBody + i, 1, 0);
    a.m.write(kBody + 0, 1, 0);  // master: this console
    a.m.write(kBody + 1, 1, 0);  // the Crate class
    a.m.write(kBody + 6, 2, 0xFFFF);
    a.m.write(kBody + 8, 2, 200);
    EXPECT_EQ(refusal_of([&] { host_call(a.host, a.m, 0x002E76D0, 0u, 0u, 1u, kBody); }),
              "unhosted(0x002ded20): a full update from client 1 naming this console the master "
              "of object handle 200, which it does not have");
    EXPECT_EQ(a.state(200), 0u);
    // One past the handle tables is malformed.
    a.m.write(kBody + 0, 1, 1);  // master: the sender
    a.m.write(kBody + 8, 2, 40000);
    EXPECT_EQ(host_call(a.host, a.m, 0x002E76D0, 0u, 0u, 1u, kBody), 0xFFFFFFFFu);
    a.m.write(kBody + 8, 2, 200);
    EXPECT_EQ(host_call(a.host, a.m, 0x002E76D0, 0u, 0u, 1u, kBody), 48u);
    EXPECT_EQ(a.state(200), 2u);
    // A later full update of that object naming another class would write
    // that class's fields past the object's data block: refused, and the
    // object keeps its class.
    ASSERT_EQ(host_call(a.host, a.m, 0x002ED000), 0u);
    ASSERT_EQ(host_call(a.host, a.m, 0x002ED028, kOut, 0u, 4u, 6u, 1u, kParams), 0u);  // one float
    a.m.write_string(kName, "Door");
    ASSERT_EQ(host_call(a.host, a.m, 0x002ED280, kOut, kName, 4u), 0u);
    a.m.write(kBody + 1, 1, 1);
    EXPECT_EQ(refusal_of([&] { host_call(a.host, a.m, 0x002E76D0, 0u, 0u, 1u, kBody); }),
              "HNE: a full update from client 1 naming class 1 for object handle 200 of class 0");
    EXPECT_EQ(a.m.read(a.object(200), 1), 0u);
}

// The numbers of a received float field are ones the game's routines take:
// a NaN, an infinity, a denormal or a value whose square overflows refuses
// the whole update, full or by field, before any of it is applied; on the
// game thread too, which takes a denormal operand for 0.
class HneFieldNumbers : public ::testing::TestWithParam<bool> {};

TEST_P(HneFieldNumbers, AnUpdateWithAFloatFieldOutOfRangeIsRefusedWhole) {
    std::optional<tovik::ScopedFpControl> game_thread_mode;
    if (GetParam())
        game_thread_mode.emplace(tovik::current_fp_control() | tovik::kFlushToZero |
                                 tovik::kDenormalsAreZero);
    Peer a;
    ASSERT_NO_FATAL_FAILURE(a.set_up(0));
    ASSERT_EQ(host_call(a.host, a.m, 0x002ED000), 0u);
    ASSERT_EQ(host_call(a.host, a.m, 0x002ED028, kOut, 0u, 4u, 6u, 1u, kParams), 0u);  // one float
    a.m.write_string(kName, "Door");
    ASSERT_EQ(host_call(a.host, a.m, 0x002ED280, kOut, kName, 4u), 0u);
    const auto bits = [](float f) { return std::bit_cast<std::uint32_t>(f); };
    const auto full = [&](std::uint32_t value) {
        for (std::uint32_t i = 0; i < 40; ++i) a.m.write(kBody + i, 1, 0);
        a.m.write(kBody + 0, 1, 1);  // master: the sender
        a.m.write(kBody + 1, 1, 1);  // the Door class
        a.m.write(kBody + 6, 2, 0xFFFF);
        a.m.write(kBody + 8, 2, 201);
        a.m.write(kBody + 36, 4, value);
        return host_call(a.host, a.m, 0x002E76D0, 0u, 0u, 1u, kBody);
    };
    const auto by_field = [&](std::uint32_t klass, std::uint32_t value) {
        const std::uint8_t body[] = {static_cast<std::uint8_t>(klass), 1, 201, 0, 0};
        for (std::uint32_t i = 0; i < 5; ++i) a.m.write(kBody + i, 1, body[i]);
        a.m.write(kBody + 5, 4, value);
        return host_call(a.host, a.m, 0x002E7B60, 0u, 0u, 1u, kBody);
    };
    struct Bad {
        float value;
        const char* shown;
    } bad[] = {{std::numeric_limits<float>::quiet_NaN(), "nan"},
               {std::numeric_limits<float>::infinity(), "inf"},
               {std::numeric_limits<float>::denorm_min(), "1.4013e-45"},
               {1.7e38f, "1.7e+38"}};
    for (const Bad& v : bad) {
        SCOPED_TRACE(v.shown);
        EXPECT_EQ(refusal_of([&] { full(bits(v.value)); }),
                  std::string("HNE: a full update from client 1 for object handle 201 with "
                              "field 0 out of range (") +
                      v.shown + ")");
        EXPECT_EQ(a.state(201), 0u);
    }
    EXPECT_EQ(full(bits(2.5f)), 40u);
    ASSERT_EQ(a.state(201), 2u);
    for (const Bad& v : bad) {
        SCOPED_TRACE(v.shown);
        EXPECT_EQ(refusal_of([&] { by_field(1, bits(v.value)); }),
                  std::string("HNE: a field update from client 1 for object handle 201 with "
                              "field 0 out of range (") +
                      v.shown + ")");
        EXPECT_EQ(a.field(201, 0), bits(2.5f));
    }
    // A field update naming another class than the object's measures
    // entries the object does not have.
    EXPECT_EQ(refusal_of([&] { by_field(0, bits(1.0f)); }),
              "HNE: a field update from client 1 for object handle 201 of class 1 naming class 0");
    EXPECT_EQ(by_field(1, bits(-3.0f)), 9u);
    EXPECT_EQ(a.field(201, 0), bits(-3.0f));
}

INSTANTIATE_TEST_SUITE_P(ThreadModes, HneFieldNumbers, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& mode) {
                             return std::string(mode.param ? "OnTheGameThread" : "Plain");
                         });

// A mirrored human's health in its player record (cNetHuman +56) is read
// back as a whole number of hit points: one below 0 or past 2^24, which no
// owner writes and the damage routines refuse, is refused at the door like
// a bad float, by full update and by field, and the record keeps its value.
TEST(HneRangedFields, AHumanRecordsHealthOutsideItsRangeIsRefusedAndTheRecordKeepsItsValue) {
    Peer a;
    ASSERT_NO_FATAL_FAILURE(a.set_up(0));
    ASSERT_EQ(host_call(a.host, a.m, 0x002ED000), 0u);
    ASSERT_EQ(host_call(a.host, a.m, 0x002ED028, kOut, 52u, 4u, 6u, 1u, kParams), 0u);  // another float
    ASSERT_EQ(host_call(a.host, a.m, 0x002ED028, kOut, 56u, 4u, 6u, 1u, kParams), 0u);  // the health
    a.m.write_string(kName, "cNetHuman");
    ASSERT_EQ(host_call(a.host, a.m, 0x002ED280, kOut, kName, 60u), 0u);
    const auto bits = [](float f) { return std::bit_cast<std::uint32_t>(f); };
    const auto health = [&] { return a.m.read(a.m.read(a.object(202) + 28, 4) + 56, 4); };
    const auto full = [&](std::uint32_t other, std::uint32_t value) {
        for (std::uint32_t i = 0; i < 44; ++i) a.m.write(kBody + i, 1, 0);
        a.m.write(kBody + 0, 1, 1);  // master: the sender
        a.m.write(kBody + 1, 1, 1);  // the cNetHuman class
        a.m.write(kBody + 6, 2, 0xFFFF);
        a.m.write(kBody + 8, 2, 202);
        a.m.write(kBody + 36, 4, other);
        a.m.write(kBody + 40, 4, value);
        return host_call(a.host, a.m, 0x002E76D0, 0u, 0u, 1u, kBody);
    };
    const auto by_field = [&](std::uint32_t field, std::uint32_t value) {
        const std::uint8_t body[] = {1, 1, 202, 0, static_cast<std::uint8_t>(field)};
        for (std::uint32_t i = 0; i < 5; ++i) a.m.write(kBody + i, 1, body[i]);
        a.m.write(kBody + 5, 4, value);
        return host_call(a.host, a.m, 0x002E7B60, 0u, 0u, 1u, kBody);
    };
    struct Bad {
        float value;
        const char* shown;
    } bad[] = {{-1.0f, "-1"}, {-1.0e6f, "-1e+06"}, {2.0e7f, "2e+07"}, {1.0e17f, "1e+17"}};
    for (const Bad& v : bad) {
        SCOPED_TRACE(v.shown);
        EXPECT_EQ(refusal_of([&] { full(bits(1.0f), bits(v.value)); }),
                  std::string("HNE: a full update from client 1 for object handle 202 with "
                              "field 1 (cNetHuman +56) out of range (") +
                      v.shown + ")");
        EXPECT_EQ(a.state(202), 0u);
    }
    // The other float field of the class takes any finite value in reach.
    EXPECT_EQ(full(bits(-2.0e7f), bits(1000.0f)), 44u);
    ASSERT_EQ(a.state(202), 2u);
    for (const Bad& v : bad) {
        SCOPED_TRACE(v.shown);
        EXPECT_EQ(refusal_of([&] { by_field(1, bits(v.value)); }),
                  std::string("HNE: a field update from client 1 for object handle 202 with "
                              "field 1 (cNetHuman +56) out of range (") +
                      v.shown + ")");
        EXPECT_EQ(health(), bits(1000.0f));
    }
    for (const float good : {0.0f, -0.0f, 1.0f, 16777216.0f}) {
        EXPECT_EQ(by_field(1, bits(good)), 9u) << good;
        EXPECT_EQ(health(), bits(good));
    }
    EXPECT_EQ(by_field(0, bits(-2.0e7f)), 9u);
}

// The NPC ownership tables' class on a two-peer wire: 29 entries of 16
// bytes (key, owner, previous owner, four active flags, four second flags),
// each entry one field, whose changed routine (0x432230) names the tables'
// merge. Peer a is the tables' master (client 0), peer b client 1; a third
// console, client 2, is played by handing its field updates to a.
struct NpcTableWire {
    static constexpr std::uint32_t kClass = 1;
    static constexpr std::uint32_t kHandle = 100;
    static constexpr std::uint32_t kGuard = 0x00070002;
    using Entry = std::array<std::uint8_t, 16>;

    Wire wire;

    NpcTableWire() { tovik::lan::hne_set_field_merge(0x00432230, &tovik::lan::npc_table_merge_entry); }
    ~NpcTableWire() { tovik::lan::hne_set_field_merge(0x00432230, nullptr); }

    void set_up(const std::vector<std::pair<std::uint32_t, Entry>>& entries) {
        ASSERT_NO_FATAL_FAILURE(wire.set_up());
        for (Peer* p : {&wire.a, &wire.b}) {
            ASSERT_EQ(host_call(p->host, p->m, 0x002ED000), 0u);
            p->m.write(kParams, 4, 0);
            p->m.write(kParams + 4, 4, 1);
            for (std::uint32_t i = 0; i < 29; ++i)
                ASSERT_EQ(host_call(p->host, p->m, 0x002ED028, kOut, 16 * i, 1u, 1u, 16u, kParams), 0u);
            p->m.write_string(kName + 64, "tNPCInfoStruct");
            ASSERT_EQ(host_call(p->host, p->m, 0x002ED280, kOut, kName + 64, 464u), 0u);
            ASSERT_EQ(p->m.read(kOut, 4), kClass);
            ASSERT_EQ(host_call(p->host, p->m, 0x002ED570, kClass, 0u, 0x00432230u, 0u), 0u);
        }
        for (std::uint32_t i = 0; i < 29; ++i) put(wire.a, kInitial + 16 * i, free_entry());
        for (const auto& [index, e] : entries) put(wire.a, kInitial + 16 * index, e);
        ASSERT_EQ(host_call(wire.a.host, wire.a.m, 0x002E2480, kOut, 2u, 0u, 0u, 0u, 0u, 0u, kInitial, kName, kClass),
                  0u);
        ASSERT_EQ(wire.a.m.read(kOut, 4), kHandle);
        pump(wire.a);
        ASSERT_EQ(wire.b.state(kHandle), 2u);
    }
    static Entry free_entry() { return {0xFF, 0xFF, 0xFF, 0xFF, 255, 255, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0}; }
    static Entry npc(std::uint32_t key, std::uint8_t owner, std::array<std::uint8_t, 4> active,
                     std::array<std::uint8_t, 4> flags) {
        Entry e{};
        for (std::uint32_t b = 0; b < 4; ++b) e[b] = static_cast<std::uint8_t>(key >> (8 * b));
        e[4] = owner;
        e[5] = 255;
        for (std::uint32_t c = 0; c < 4; ++c) {
            e[6 + c] = active[c];
            e[10 + c] = flags[c];
        }
        return e;
    }
    static void put(Peer& p, std::uint32_t at, const Entry& e) {
        for (std::uint32_t b = 0; b < 16; ++b) p.m.write(at + b, 1, e[b]);
    }
    static Entry entry(Peer& p, std::uint32_t index) {
        Entry e{};
        const std::uint32_t data = p.m.read(p.object(kHandle) + 28, 4);
        for (std::uint32_t b = 0; b < 16; ++b) e[b] = static_cast<std::uint8_t>(p.m.read(data + 16 * index + b, 1));
        return e;
    }
    // Writes an entry into a peer's own table, as its NPC routines do.
    static void write(Peer& p, std::uint32_t index, const Entry& e) {
        put(p, p.m.read(p.object(kHandle) + 28, 4) + 16 * index, e);
    }
    // The field update `sender` sends of one entry, handed to a.
    void deliver(std::uint32_t sender, std::uint32_t index, const Entry& e) {
        Peer& a = wire.a;
        a.m.write(kBody, 1, kClass);
        a.m.write(kBody + 1, 1, 1);
        a.m.write(kBody + 2, 2, kHandle);
        a.m.write(kBody + 4, 1, index);
        put(a, kBody + 5, e);
        EXPECT_EQ(host_call(a.host, a.m, 0x002E7B60, 0u, 0u, sender, kBody), 21u);
    }
    static void pump(Peer& p) {
        p.m.write(hne::kClock, 4, p.m.read(hne::kClock, 4) + 10);
        EXPECT_EQ(host_call(p.host, p.m, 0x002E4550), 0u);
    }
};

std::string text(const NpcTableWire::Entry& e) {
    std::string s;
    for (const std::uint8_t b : e) s += std::to_string(b) + " ";
    return s;
}

// Client 2, which runs the guard, gave the table back with the guard's
// second flag set; client 1 was granted the table next and changed its own
// active flag on a copy that had not heard client 2's change yet. Its
// give-back carries the guard's whole entry: the master keeps client 2's
// newer flag, takes client 1's own, and sends the entry on, so client 1
// hears the flag from the master and keeps its own.
TEST(HneNpcTables, ATableGivenBackKeepsAnotherConsolesNewerFlagOfTheSameNpc) {
    using W = NpcTableWire;
    W t;
    ASSERT_NO_FATAL_FAILURE(t.set_up({{0, W::npc(W::kGuard, 2, {0, 0, 1, 0}, {1, 1, 0, 1})}}));
    Peer& a = t.wire.a;
    Peer& b = t.wire.b;
    t.deliver(2, 0, W::npc(W::kGuard, 2, {0, 0, 1, 0}, {1, 1, 1, 1}));
    ASSERT_EQ(text(W::entry(a, 0)), text(W::npc(W::kGuard, 2, {0, 0, 1, 0}, {1, 1, 1, 1})));

    EXPECT_EQ(host_call(b.host, b.m, 0x002E2BB8, W::kHandle), 0u);
    ASSERT_EQ(a.m.read(a.object(W::kHandle) + 4, 4), 1u);
    W::write(b, 0, W::npc(W::kGuard, 2, {0, 1, 1, 0}, {1, 1, 0, 1}));
    EXPECT_EQ(host_call(b.host, b.m, 0x002E2CE0, W::kHandle), 0u);
    EXPECT_EQ(a.m.read(a.object(W::kHandle) + 4, 4), 0xFFFFFFFFu);
    EXPECT_EQ(text(W::entry(a, 0)), text(W::npc(W::kGuard, 2, {0, 1, 1, 0}, {1, 1, 1, 1})));

    // Client 1 meanwhile turned the guard off for itself again, a change
    // that waits for the table: the master's entry brings client 2's flag
    // and leaves client 1's own.
    W::write(b, 0, W::npc(W::kGuard, 2, {0, 0, 1, 0}, {1, 1, 0, 1}));
    W::pump(a);
    EXPECT_EQ(text(W::entry(b, 0)), text(W::npc(W::kGuard, 2, {0, 0, 1, 0}, {1, 1, 1, 1})));
    // Settled: nothing more to send.
    const std::size_t sent = t.wire.sent.size();
    W::pump(a);
    EXPECT_EQ(t.wire.sent.size(), sent);
}

// What another console's copy of one entry may change on the master, and
// where an entry it added goes.
TEST(HneNpcTables, AnotherConsolesCopyChangesOnlyWhatIsItsOwn) {
    using W = NpcTableWire;
    const W::Entry guard = W::npc(W::kGuard, 2, {1, 0, 1, 0}, {1, 1, 0, 1});
    const W::Entry crate = W::npc(0x00070003, 1, {0, 1, 0, 0}, {1, 1, 1, 1});
    const W::Entry freed = [&] {
        W::Entry e = W::free_entry();
        e[5] = 1;
        return e;
    }();
    struct Case {
        const char* what;
        std::uint32_t sender;
        W::Entry held;  // entry 0 on the master
        W::Entry sent;
        W::Entry kept;   // entry 0 after
        W::Entry moved;  // entry 1 after
    };
    const Case cases[] = {
        {"the owner and others' flags are the master's", 1, guard, W::npc(W::kGuard, 255, {0, 1, 0, 0}, {0, 0, 1, 0}),
         W::npc(W::kGuard, 2, {1, 1, 1, 0}, {1, 0, 0, 1}), W::free_entry()},
        {"the master's own copy is taken whole", 0, guard, crate, crate, W::free_entry()},
        {"an entry added into a free place", 1, W::free_entry(), crate, crate, W::free_entry()},
        {"an entry added where the master holds another NPC", 1, guard, crate, guard, crate},
        {"the sender frees its own NPC", 1, crate, freed, freed, W::free_entry()},
        {"the sender frees an NPC it does not own", 1, guard, freed, guard, W::free_entry()},
        {"a sender past the four players has no flags of its own", 7, guard,
         W::npc(W::kGuard, 255, {0, 0, 0, 0}, {0, 0, 0, 0}), guard, W::free_entry()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        W t;
        ASSERT_NO_FATAL_FAILURE(t.set_up({{0, c.held}}));
        t.deliver(c.sender, 0, c.sent);
        EXPECT_EQ(text(W::entry(t.wire.a, 0)), text(c.kept));
        EXPECT_EQ(text(W::entry(t.wire.a, 1)), text(c.moved));
    }
}

}  // namespace hne_replication_test
