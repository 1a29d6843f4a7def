/*
 * Moves NPC state between two independent controllers through the transfer record and checks what
 * arrives. owners_record() fills one Peer and writes it out, then read_transfer() applies the
 * bytes to a second Peer that has its own nodes, route manager and link callbacks. Objects cross
 * as identities, which the receiving side turns back into handles through its own lookup. Further
 * tests cover a record with no target, entries or route, and the error raised when a needed
 * callback or the route manager is absent.
 */
#include "npc_transfer_record.h"

#include <gtest/gtest.h>

#include "error_text.h"
#include "npc_ai_controller.h"
#include "npc_ai_system.h"
#include "npc_route_manager.h"
#include "npc_test_actors.h"

namespace npc_transfer_record_test {
using namespace tovik;

// Three nodes in a line, linked both ways.
NpcNodeGraph line() {
    NpcNodeGraph graph;
    for (float x : {0.0f, 10.0f, 20.0f}) {
        NpcPathNode n;
        n.position = {x, 0, 0};
        graph.nodes.push_back(n);
    }
    // Nodes 0 and 2 are not linked directly, so a route between them has to pass through node 1.
    graph.nodes[0].links = {{1, 0}};
    graph.nodes[1].links = {{0, 0}, {2, 0}};
    graph.nodes[2].links = {{1, 0}};
    return graph;
}

NpcAwarenessEntry entry(std::int32_t identity, float age) {
    NpcAwarenessEntry e;
    // The same rule as Peer's lookup: identity 42 is object 0x10002A. Keep the two in step, or
    // restored handles stop matching.
    e.object = 0x100000u + static_cast<std::uint64_t>(identity);
    e.id = identity;
    e.id_copy = identity;
    e.position = {1.0f, 2.0f, 3.0f, 1.0f};
    e.reason = 4;
    e.age = age;
    e.seen = 1;
    return e;
}

struct Peer {
    NpcAiSystem system;
    NpcNodeGraph nodes = line();
    // Takes the address of nodes, which is declared above it and has to outlive it. There are no
    // region groups.
    NpcRouteManager routes{&nodes, nullptr};
    std::uint64_t rng = 3;
    NpcAiController npc{system, nodes, 0, 9, rng};
    std::vector<std::uint64_t> added;
    Peer() {
        system.routes = &routes;
        npc.transfer_link.handle_live = [](std::uint64_t, std::int32_t) { return true; };
        // Identities up to 99 are known here; 0x100000 + identity is the object.
        npc.transfer_link.lookup = [](std::int32_t identity) -> std::uint64_t {
            // Identities 10, 11 and 42 resolve, while 120 gives 0, the answer for an object this
            // side does not know.
            return identity < 100 ? 0x100000u + static_cast<std::uint64_t>(identity) : 0;
        };
        // True for identity 99 alone (0x63), so a target of 42 counts as unknown and has to go
        // through target_add.
        npc.transfer_link.target_known = [](std::uint64_t object) { return object == 0x100063; };
        npc.transfer_link.target_add = [this](std::uint64_t object) { added.push_back(object); };
    }
};

// The owner's NPC in mode 1 with a target, three perception entries and an
// active route 0 -> 1 -> 2 (stored from the goal back).
NpcTransferRecord owners_record(Peer& owner, std::int32_t target_identity) {
    NpcAiController& c = owner.npc;
    c.component.mode = 1;
    c.component.pending_mode = 3;
    c.component.pending_mode_priority = 100;
    c.component.team = 2;
    c.component.ai_flags = 0x94;
    c.component.allowed_regions[0] = 0x0000F00Fu;
    c.component.travel_speed = 0.75f;
    c.component.mode_object = 41;
    // A negative identity stands for no target and pairs with handle 0.
    c.perception.target = target_identity >= 0 ? 0x100000u + target_identity : 0;
    c.perception.target_id = target_identity;
    c.perception.sight_range = 30.0f;
    // The ages differ so that a test can tell whether an entry's fields travelled with its
    // identity.
    c.perception.entries = {entry(10, 0.5f), entry(11, 1.5f), entry(120, 2.5f)};
    c.component.path.current_node = 0;
    auto route = std::make_shared<NpcRouteBuffer>();
    route->active = 1;
    // Goal first, so the last element is node 0, where the NPC stands.
    route->nodes = {2, 1, 0};
    route->point = {20.0f, 0.0f, 0.0f, 1.0f};
    route->point_valid = 1;
    route->end_node = 2;
    route->capacity = 100;
    c.component.path.route = route;
    NpcTransferRecord record{};
    write_transfer(c, record);
    return record;
}

TEST(NpcTransferRecord, AnotherControllerReadsBackModeTargetEntriesAndRoute) {
    Peer owner;
    const NpcTransferRecord record = owners_record(owner, 42);
    Peer taker;
    // An entry the taker already had, there to show that reading adds to the list instead of
    // replacing it.
    taker.npc.perception.entries = {entry(50, 9.0f)};
    read_transfer(record, taker.npc.component, taker.npc.perception, taker.npc.transfer_link,
                  &taker.routes);
    const NpcAiComponent& c = taker.npc.component;
    EXPECT_EQ(c.mode, 1);
    EXPECT_EQ(c.pending_mode, 3);
    EXPECT_EQ(c.pending_mode_priority, 100);
    EXPECT_EQ(c.team, 2);
    EXPECT_EQ(c.ai_flags, 0x94);
    EXPECT_EQ(c.allowed_regions[0], 0x0000F00Fu);
    EXPECT_EQ(c.travel_speed, 0.75f);
    EXPECT_EQ(c.mode_object, 41);
    EXPECT_EQ(taker.npc.perception.sight_range, 30.0f);
    // The handle is rebuilt on the taker's side: identity 42 from the record goes through its
    // lookup and gives 0x100000 + 42.
    EXPECT_EQ(taker.npc.perception.target, 0x10002Au);
    EXPECT_EQ(taker.npc.perception.target_id, 42);
    EXPECT_EQ(taker.added, (std::vector<std::uint64_t>{0x10002A}));
    // Entries 0 and 1 are found and land in front in reverse order; the
    // unknown identity 120 is skipped; the reader's own entry stays last.
    std::vector<std::int32_t> ids;
    for (const NpcAwarenessEntry& e : taker.npc.perception.entries) ids.push_back(e.id);
    EXPECT_EQ(ids, (std::vector<std::int32_t>{11, 10, 50}));
    // Age 1.5 belongs to identity 11, so the front entry kept its own data when the order was
    // reversed.
    EXPECT_EQ(taker.npc.perception.entries[0].age, 1.5f);
    EXPECT_EQ(taker.npc.perception.entries[0].position, (NpcPoint{1.0f, 2.0f, 3.0f, 1.0f}));
    EXPECT_EQ(taker.npc.perception.entries[0].seen, 1);
    EXPECT_EQ(c.path.current_node, 0);
    ASSERT_TRUE(c.path.route);
    // The taker gets the two ends of the route, start 0 and goal 2, from which the path between
    // them can be rebuilt.
    EXPECT_EQ(c.path.route->rebuild_start, 0);
    EXPECT_EQ(c.path.route->rebuild_goal, 2);
    EXPECT_EQ(c.path.route->end_node, 2);
    EXPECT_EQ(c.path.route->point, (NpcVec4{20.0f, 0.0f, 0.0f, 1.0f}));
}

TEST(NpcTransferRecord, MinusOneAt464ClearsTheTargetAndAbsentEntriesChangeNothing) {
    Peer owner;
    owner.npc.perception.target = 0;
    owner.npc.perception.entries.clear();
    owner.npc.component.path.route.reset();
    NpcTransferRecord record{};
    write_transfer(owner.npc, record);
    // The first and last byte of the four-byte target identity; both are 0xFF when it is -1.
    EXPECT_EQ(record[464], 0xFF);
    EXPECT_EQ(record[467], 0xFF);
    // Four entry slots of 64 bytes start at 480, with the identity 8 bytes into the slot: offsets
    // 488, 552, 616 and 680. The last slot ends at 736. An unused slot holds -1 there.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(record[480 + 64 * i + 8], 0xFF) << i;
    // The follower got a fresh route buffer: no valid point, start -1.
    ASSERT_TRUE(owner.npc.component.path.route);
    EXPECT_EQ(record[432], 0);
    EXPECT_EQ(record[452], 0xFF);

    Peer taker;
    // A target set beforehand shows that reading -1 actively clears it, whereas the entry below
    // has to survive the empty slots.
    taker.npc.perception.target = 0x100007;
    taker.npc.perception.target_id = 7;
    taker.npc.perception.entries = {entry(5, 1.0f)};
    // A start node of -1 restores no route and needs no route manager.
    read_transfer(record, taker.npc.component, taker.npc.perception, taker.npc.transfer_link,
                  nullptr);
    EXPECT_EQ(taker.npc.perception.target, 0u);
    EXPECT_EQ(taker.npc.perception.target_id, -1);
    ASSERT_EQ(taker.npc.perception.entries.size(), 1u);
    EXPECT_EQ(taker.npc.perception.entries[0].id, 5);
    // Even with no route to restore, the taker ends up with a route buffer of capacity 100.
    EXPECT_EQ(taker.npc.component.path.route->capacity, 100);
}

TEST(NpcTransferRecord, MissingLinkMembersAndManagerAreNamed) {
    // Each case removes one dependency, runs the transfer and expects the exact error text, so a
    // changed message has to be changed here too.
    struct Case {
        const char* name;
        std::function<void(Peer& owner, Peer& taker, NpcTransferRecord& record)> run;
        std::string message;
    };
    const Case cases[] = {
        {"handle_live",
         [](Peer& owner, Peer&, NpcTransferRecord& record) {
             // This one fails while writing, when the target's handle is checked. The other three
             // fail while reading.
             owner.npc.transfer_link.handle_live = nullptr;
             owners_record(owner, 42);
             (void)record;
         },
         "NPC transfer: 0016ecc0 reads the target handle +40 (NpcTransferLink::handle_live)"},
        {"lookup",
         [](Peer&, Peer& taker, NpcTransferRecord& record) {
             taker.npc.transfer_link.lookup = nullptr;
             read_transfer(record, taker.npc.component, taker.npc.perception,
                           taker.npc.transfer_link, &taker.routes);
         },
         "NPC transfer: 0016e890 looks objects up by ID (0040c540; NpcTransferLink::lookup)"},
        {"target_add",
         [](Peer&, Peer& taker, NpcTransferRecord& record) {
             // target_known stays set, so 0x10002A is found to be unknown and the absent
             // target_add is then needed.
             taker.npc.transfer_link.target_add = nullptr;
             read_transfer(record, taker.npc.component, taker.npc.perception,
                           taker.npc.transfer_link, &taker.routes);
         },
         "NPC transfer: 0016e890 reads the target's controller +58 and cTargetManager_AddGobj "
         "(NpcTransferLink)"},
        {"routes",
         [](Peer&, Peer& taker, NpcTransferRecord& record) {
             // The record has start node 0, so a route must be restored and the null manager
             // matters; with a start of -1 it would be accepted.
             read_transfer(record, taker.npc.component, taker.npc.perception,
                           taker.npc.transfer_link, nullptr);
         },
         "NPC transfer: 001614c0 restores the route (0015f3d0) without the route manager"},
    };
    for (const Case& c : cases) {
        Peer owner;
        // Written outside error_of() with the full set of callbacks, so the read cases start from
        // a good record and an error here is not taken for the expected one.
        NpcTransferRecord record = owners_record(owner, 42);
        Peer taker;
        Peer fresh;
        EXPECT_EQ(test::error_of([&] {
                      // The handle_live case writes a record itself and so gets a Peer that has
                      // not written one yet. Wrapping the literal in std::string compares the text
                      // and not two pointers.
                      c.run(c.name == std::string("handle_live") ? fresh : owner, taker, record);
                  }),
                  c.message)
            << c.name;
    }
}

}  // namespace npc_transfer_record_test
