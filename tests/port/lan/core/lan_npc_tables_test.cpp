// The five NPC ownership tables on two consoles whose engine objects are
// played by the test: a request hands a table's ownership over at once and
// a give-back copies the owner's table to every console.
#include "lan_core_fixture.h"
#include "lan_net_bindings.h"
#include "lan_net_core.h"
#include "lan_net_library.h"
#include "lan_npc_console.h"
#include "npc_table_users.h"
#include "npc_tables.h"

#include "console_address.h"
#include "level_load_host.h"
#include "level_load_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace lan_npc_tables_test {

namespace lan = tovik::lan;
using tovik::LevelLoadMemory;
using Console = lan::test::NpcConsole;
using Engine = lan::test::NpcEngine;
constexpr std::uint32_t kNone = 0xFFFFFFFFu;
constexpr std::uint32_t kKeys = lan::test::kNpcKeys;
constexpr std::uint32_t kData = lan::test::kNpcObjectData;

class NpcTables : public ::testing::Test {
protected:
    NpcTables() { engine.consoles = {&host, &client}; }
    // Both consoles build local tables, the session starts, the host
    // publishes and the client binds the five objects as they arrive.
    void start_session() {
        for (Console* c : engine.consoles) c->run(0x004355D0, {0});
        for (Console* c : engine.consoles) c->wr(0x005721D0, 1, 1);
        host.run(0x004355D0, {0});
        for (std::uint32_t h = 1; h <= 5; ++h) client.run(0x00433160, {0, h});
    }
    std::uint32_t request_byte(Console& c, std::uint32_t slot) {
        return c.rd(lan::kNpcTableRequest + 8 * slot, 1);
    }

    Engine engine;
    Console host{engine, 0};
    Console client{engine, 1};
};

TEST_F(NpcTables, FindTakesTheLowerEntryIndexBeforeTheLowerSlot) {
    host.run(0x004355D0, {0});
    for (std::uint32_t slot = 0; slot < 5; ++slot) {
        ASSERT_NE(host.rd(lan::kNpcTableAddress + 8 * slot), 0u);
        host.wr(lan::kNpcTableHandles + 8 * slot, 0x40 + slot);
    }
    const std::uint32_t slot0 = host.rd(lan::kNpcTableAddress);
    const std::uint32_t slot2 = host.rd(lan::kNpcTableAddress + 16);
    EXPECT_EQ(host.rd(slot0), kNone);
    EXPECT_EQ(host.rd(slot0 + 4, 1), 255u);
    EXPECT_EQ(host.rd(slot0 + 10, 1), 1u);
    host.key(7);
    host.wr(slot0 + 16 * 5, host.rd(host.key(7)));
    host.wr(slot2 + 16 * 3, host.rd(host.key(7)));
    EXPECT_EQ(lan::npc_table_find(host.m, host.key(7), 0x00710000), slot2 + 48);
    EXPECT_EQ(host.rd(0x00710000), 0x42u);
    EXPECT_EQ(lan::npc_table_find(host.m, host.key(8), 0x00710000), 0u);
    EXPECT_EQ(host.rd(0x00710000), kNone);
}

TEST_F(NpcTables, LocalTablesBeforeTheSession) {
    host.run(0x00435F30, {0, host.key(1), 2});
    host.run(0x00435F30, {0, host.key(1), 2});  // once only
    const std::uint32_t e = host.entry(1);
    ASSERT_NE(e, 0u);
    EXPECT_EQ(host.rd(e + 16), kNone);  // the second add wrote the same entry
    EXPECT_EQ(host.run(0x00434440, {0, host.key(1)}), kNone);  // the owner is not taken

    host.run(0x00434600, {0, host.key(1), 2});
    EXPECT_EQ(host.run(0x00434440, {0, host.key(1)}), 2u);
    EXPECT_EQ(host.run(0x00434380, {0, host.key(1)}), kNone);
    const std::uint32_t owner_changes = host.rd(lan::kNpcPendingOwners);
    host.run(0x00434600, {0, host.key(1), 2});  // the same owner: nothing
    EXPECT_EQ(host.rd(lan::kNpcPendingOwners), owner_changes);
    host.run(0x00434600, {0, host.key(1), kNone});  // -1 is no owner
    EXPECT_EQ(host.rd(e + 4, 1), 255u);
    EXPECT_EQ(host.rd(e + 5, 1), 2u);

    // Before the session a deactivation only clears the flag.
    host.wr(e + 6, 1, 1);
    host.wr(e + 8, 1, 1);
    EXPECT_EQ(host.run(0x004340C0, {0, host.key(1)}), 1u);
    host.run(0x00433CE0, {0, host.key(1)});
    EXPECT_EQ(host.rd(e + 6, 1), 0u);
    EXPECT_EQ(host.rd(lan::kNpcPendingDeactivations), 0u);
    host.wr(e + 8, 0, 1);
    host.wr(e + 6, 1, 1);  // the local console's own flag does not count
    EXPECT_EQ(host.run(0x004340C0, {0, host.key(1)}), 0u);
    EXPECT_EQ(host.run(0x00434190, {0, host.key(1), 0}), 1u);
    EXPECT_EQ(host.run(0x00434190, {0, host.key(1), 4}), 0u);
    EXPECT_EQ(host.run(0x00433EC0, {0, host.key(1), 3}), 1u);

    host.run(0x00436380, {0});
    EXPECT_TRUE(host.live_blocks.empty());
    EXPECT_EQ(host.rd(lan::kNpcTablesExist, 1), 0u);
}

TEST_F(NpcTables, TheHostPublishesAndTheClientCarriesItsFirstEntryOver) {
    client.run(0x004355D0, {0});
    client.run(0x00435F30, {0, client.key(3), 1});
    client.wr(client.entry(3) + 4, 1, 1);
    host.run(0x004355D0, {0});
    for (Console* c : engine.consoles) c->wr(0x005721D0, 1, 1);
    host.run(0x004355D0, {0});
    EXPECT_EQ(engine.next_handle, 6u);
    EXPECT_TRUE(host.live_blocks.empty());  // the local tables went to the engine
    EXPECT_EQ(host.rd(lan::kNpcTableBound, 1), 1u);
    for (std::uint32_t slot = 0; slot < 5; ++slot)
        EXPECT_EQ(host.rd(lan::kNpcTableAddress + 8 * slot), kData + 0x200 * (slot + 1));

    for (std::uint32_t h = 1; h <= 5; ++h) client.run(0x00433160, {0, h});
    for (std::uint32_t slot = 0; slot < 5; ++slot) {
        EXPECT_EQ(client.rd(lan::kNpcTableAddress + 8 * slot), kData + 0x200 * (slot + 1));
        EXPECT_EQ(client.rd(lan::kNpcTableHandles + 8 * slot), slot + 1);
    }
    EXPECT_EQ(client.rd(0x005723C8, 1), 0u);
    // The client's entry waits as a new entry for the table's owner.
    EXPECT_EQ(client.entry(3), 0u);
    EXPECT_EQ(client.rd(lan::kNpcPendingNewEntries), 1u);
    // It was queued before slot 0 had its handle: the next change asks.
    EXPECT_EQ(request_byte(client, 0), 0u);
    client.run(0x00435F30, {0, client.key(6), 1});
    EXPECT_EQ(request_byte(client, 0), 1u);
    EXPECT_EQ(client.rd(lan::kNpcPendingNewEntries), 2u);
    client.clock = 2000;
    client.run(0x00434740);
    EXPECT_EQ(client.rd(lan::kNpcPendingNewEntries), 0u);
    ASSERT_NE(client.entry(3), 0u);
    EXPECT_EQ(client.rd(client.entry(3) + 4, 1), 1u);
    client.run(0x004352C0);
    EXPECT_NE(host.entry(3), 0u);  // replicated
    EXPECT_EQ(host.run(0x00434440, {0, host.key(3)}), 1u);
}

TEST_F(NpcTables, AFailedPublicationForgetsTheFreedLocalTable) {
    host.run(0x004355D0, {0});
    host.wr(0x005721D0, 1, 1);
    host.create_status = 3;
    host.run(0x004355D0, {0});
    EXPECT_TRUE(host.live_blocks.empty());
    for (std::uint32_t slot = 0; slot < 5; ++slot)
        EXPECT_EQ(host.rd(lan::kNpcTableAddress + 8 * slot), 0u) << slot;
    EXPECT_EQ(host.run(0x00434440, {0, host.key(1)}), kNone);
}

TEST_F(NpcTables, AClientChangeWaitsForOwnershipAndIsReplicated) {
    start_session();
    host.run(0x00435F30, {0, host.key(2), 0});  // the host owns the tables: applied at once
    ASSERT_NE(host.entry(2), 0u);
    EXPECT_EQ(host.rd(lan::kNpcTableGiveBack, 1), 1u);
    host.run(0x004352C0);
    ASSERT_NE(client.entry(2), 0u);
    const std::uint32_t shared = client.entry(2);

    client.run(0x004341F0, {0, client.key(2)});
    EXPECT_EQ(client.rd(lan::kNpcPendingActivations), 1u);
    EXPECT_EQ(request_byte(client, 0), 1u);
    EXPECT_EQ(host.run(0x00434190, {0, host.key(2), 1}), 0u);  // not yet on the host
    // A deactivation after it drops the pending activation, and the reverse.
    client.run(0x00433CE0, {0, client.key(2)});
    EXPECT_EQ(client.rd(lan::kNpcPendingActivations), 0u);
    EXPECT_EQ(client.rd(lan::kNpcPendingDeactivations), 1u);
    client.run(0x004341F0, {0, client.key(2)});
    EXPECT_EQ(client.rd(lan::kNpcPendingDeactivations), 0u);
    client.run(0x00433F20, {0, client.key(2), 0});

    // The tick asks for ownership; the engine's grant applies the changes.
    EXPECT_EQ(engine.requests, 0u);
    client.clock = 1121;
    client.run(0x00434740);
    EXPECT_EQ(engine.requests, 1u);
    EXPECT_EQ(request_byte(client, 0), 0u);
    EXPECT_EQ(client.rd(shared + 7, 1), 1u);
    EXPECT_EQ(client.rd(shared + 11, 1), 0u);
    EXPECT_EQ(client.rd(lan::kNpcPendingActivations), 0u);
    EXPECT_EQ(client.rd(lan::kNpcPendingRemoteFlags), 0u);
    EXPECT_EQ(client.rd(lan::kNpcTableGiveBack, 1), 1u);
    const std::uint32_t released = engine.releases;
    client.run(0x004352C0);
    EXPECT_EQ(engine.releases, released + 1);
    EXPECT_EQ(client.rd(lan::kNpcTableGiveBack, 1), 0u);
    EXPECT_EQ(host.run(0x00434190, {0, host.key(2), 1}), 1u);
    EXPECT_EQ(host.run(0x00433EC0, {0, host.key(2), 1}), 0u);
    EXPECT_EQ(host.run(0x004340C0, {0, host.key(2)}), 1u);

    // Slot 0 is asked again no sooner than 120 ms later, slot 4 240 ms.
    client.wr(lan::kNpcTableNextRequest, 0);
    client.wr(lan::kNpcTableNextRequest + 32, 0);
    struct Case {
        std::uint32_t clock;
        std::uint32_t requests;
    };
    const std::uint32_t base = engine.requests;
    for (const Case c :
         {Case{2000, 2}, Case{2120, 2}, Case{2121, 3}, Case{2240, 3}, Case{2241, 4}}) {
        client.wr(lan::kNpcTableRequest, 1, 1);
        client.wr(lan::kNpcTableRequest + 32, 1, 1);
        for (std::uint32_t slot = 1; slot < 4; ++slot)
            client.wr(lan::kNpcTableNextRequest + 8 * slot, 0xFFFFFFF0u);
        client.clock = c.clock;
        client.run(0x00434740);
        EXPECT_EQ(engine.requests - base, c.requests) << c.clock;
    }
    client.run(0x00436380, {0});
    EXPECT_TRUE(client.live_blocks.empty());
}

// A host and a client in a started session whose shared tables hold NPC 2,
// owned by the host and copied to the client.
struct SharedNpc {
    SharedNpc() {
        engine.consoles = {&host, &client};
        for (Console* c : engine.consoles) c->run(0x004355D0, {0});
        for (Console* c : engine.consoles) c->wr(0x005721D0, 1, 1);
        host.run(0x004355D0, {0});
        for (std::uint32_t h = 1; h <= 5; ++h) client.run(0x00433160, {0, h});
        host.run(0x00435F30, {0, host.key(2), 0});
        host.run(0x004352C0);
    }
    Engine engine;
    Console host{engine, 0};
    Console client{engine, 1};
};

// A client's change of an NPC's second flag reaches the shared table
// however many of its ownership requests the master leaves unanswered (it
// drops one that comes while the table is owned, and a lost one is never
// answered): the request stands until a grant applied the change, and no
// request follows the grant.
TEST(NpcTableRequests, AFlagChangeReachesTheTableThoughRequestsGoUnanswered) {
    for (const std::uint32_t unanswered : {0u, 1u, 3u}) {
        SCOPED_TRACE(unanswered);
        SharedNpc run;
        Engine& engine = run.engine;
        Console& host = run.host;
        Console& client = run.client;
        ASSERT_NE(client.entry(2), 0u);

        client.run(0x00433F20, {0, client.key(2), 0});
        engine.unanswered = unanswered;
        const std::uint32_t base = engine.requests;
        for (std::uint32_t tick = 0; tick < 8; ++tick) {
            client.clock += 121;
            client.run(0x00434740);
            client.run(0x004352C0);
        }
        EXPECT_EQ(engine.requests - base, unanswered + 1);
        EXPECT_EQ(client.rd(lan::kNpcTableRequest, 1), 0u);
        EXPECT_EQ(client.rd(lan::kNpcPendingRemoteFlags), 0u);
        EXPECT_EQ(host.run(0x00433EC0, {0, host.key(2), 1}), 0u);
        client.run(0x00436380, {0});
        EXPECT_TRUE(client.live_blocks.empty());
    }
}

// Two changes of one NPC's second flag wait for the same grant: the table
// takes the newer, also when the heap gave the newer change's record a
// lower address than the older one's (the pending changes are ordered by
// their records' addresses).
TEST(NpcTableRequests, TheNewerOfTwoWaitingFlagChangesWins) {
    struct Case {
        std::uint32_t first;
        std::uint32_t second;
        bool lower_place;
    };
    for (const Case c : {Case{1, 0, false}, Case{1, 0, true}, Case{0, 1, false}, Case{0, 1, true}}) {
        SCOPED_TRACE(testing::Message() << c.first << " then " << c.second << (c.lower_place ? " lower" : ""));
        SharedNpc run;
        Console& host = run.host;
        Console& client = run.client;

        client.run(0x00433F20, {0, client.key(2), c.first});
        // Below the test heap's first block: a place freed long ago.
        if (c.lower_place) client.recycled.push_back(0x007F0000);
        client.run(0x00433F20, {0, client.key(2), c.second});
        client.clock += 121;
        client.run(0x00434740);
        client.run(0x004352C0);
        EXPECT_EQ(host.run(0x00433EC0, {0, host.key(2), 1}), c.second);
        EXPECT_EQ(client.run(0x00433EC0, {0, client.key(2), 1}), c.second);
        EXPECT_EQ(client.rd(lan::kNpcPendingRemoteFlags), 0u);
        client.run(0x00436380, {0});
        EXPECT_TRUE(client.live_blocks.empty());
    }
}

// When the owner applies its changes, an entry of its own whose NPC's
// controller says it is not ready is freed. The NPC is found through
// Object_LookupById (0x40c540), which the LAN core answers from its own
// registries while the root scope is not published (the lookup of a
// spawned NPC's key on the host).
TEST(NpcTableApply, TheOwnersApplyFreesItsEntriesWhoseControllerIsNotReady) {
    constexpr std::uint32_t kObject = 0x00680000;
    constexpr std::uint32_t kController = 0x00681000;
    constexpr std::uint32_t kClass = 0x00682000;
    constexpr std::uint32_t kReadiness = 0x00157A40;
    for (const bool ready : {true, false}) {
        SCOPED_TRACE(ready);
        Engine engine;
        Console host{engine, 0};
        Console client{engine, 1};
        engine.consoles = {&host, &client};
        host.wr(kObject + 88, kController);
        host.wr(kController, kClass);
        host.wr(kClass + 68, kReadiness);
        std::vector<std::uint32_t> looked_up;
        host.handlers[0x0040C540] = [&](const std::vector<std::uint32_t>& a) {
            looked_up.push_back(host.rd(a.at(0)));
            return kObject;
        };
        std::vector<std::uint32_t> asked;
        host.handlers[kReadiness] = [&](const std::vector<std::uint32_t>& a) {
            asked.push_back(a.at(0));
            return ready ? 1u : 0u;
        };
        for (Console* c : engine.consoles) c->run(0x004355D0, {0});
        for (Console* c : engine.consoles) c->wr(0x005721D0, 1, 1);
        host.run(0x004355D0, {0});
        host.run(0x00435F30, {0, host.key(3), 0});  // owner 0: the host's own
        EXPECT_EQ(looked_up, std::vector<std::uint32_t>{0x0A000003u});
        EXPECT_EQ(asked, std::vector<std::uint32_t>{kController});
        EXPECT_EQ(host.entry(3) != 0, ready);
    }
}

TEST_F(NpcTables, OwnerChangesAndDisconnectsOnTheHost) {
    start_session();
    host.run(0x00435F30, {0, host.key(4), 1});
    host.run(0x004352C0);
    const std::uint32_t e = host.entry(4);
    host.wr(e + 7, 1, 1);
    // Only the host sets owners.
    client.run(0x00434600, {0, client.key(4), 3});
    EXPECT_EQ(client.rd(lan::kNpcPendingOwners), 0u);
    host.run(0x00434600, {0, host.key(4), 2});
    EXPECT_EQ(host.rd(e + 4, 1), 2u);
    EXPECT_EQ(host.rd(e + 5, 1), 1u);
    host.run(0x00435D80, {0, host.key(4), 0});
    EXPECT_EQ(host.rd(e + 4, 1), 0u);
    EXPECT_EQ(host.rd(e + 5, 1), 255u);
    EXPECT_EQ(host.rd(lan::kNpcPendingDisconnects), 0u);
    host.run(0x004352C0);
    EXPECT_EQ(client.run(0x00434440, {0, client.key(4)}), 0u);
    host.run(0x00436380, {0});
    EXPECT_TRUE(host.live_blocks.empty());
}

TEST_F(NpcTables, ANewEntryAlreadyInATableStaysQueuedUntilTeardown) {
    start_session();
    host.run(0x00435F30, {0, host.key(5), 0});
    host.run(0x004352C0);
    // The client's own add of the same key finds it in the table.
    // (The binding carried the client's first local entry, a free one, over.)
    const std::uint32_t queued = client.rd(lan::kNpcPendingNewEntries);
    client.run(0x00435F30, {0, client.key(5), 1});
    client.clock = 5000;
    client.run(0x00434740);
    EXPECT_EQ(engine.requests, 5u);
    EXPECT_EQ(client.rd(lan::kNpcPendingNewEntries), queued + 1);
    std::uint32_t copies = 0;
    for (std::uint32_t i = 0; i < lan::kNpcTableEntries; ++i)
        copies += client.rd(client.rd(lan::kNpcTableAddress) + 16 * i) == client.rd(client.key(5));
    EXPECT_EQ(copies, 1u);
    client.run(0x004352C0);
    client.run(0x00436380, {0});
    EXPECT_EQ(client.rd(lan::kNpcPendingNewEntries), 0u);
    EXPECT_TRUE(client.live_blocks.empty());
}

}  // namespace lan_npc_tables_test
