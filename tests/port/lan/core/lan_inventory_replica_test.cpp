// The humans' inventory replicas in console memory, the held-item routine
// and the local player's block as the play publishes them.
#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "lan_net_received.h"
#include "lan_net_library.h"
#include "weapon_inventory.h"

#include "error_text.h"
#include "lan_net_c_library.h"
#include "lan_net_humans.h"
#include "lan_net_journal.h"
#include "lan_net_object_manager.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace lan_inventory_replica_test {

namespace lan = tovik::lan;
using lan::LanNetCore;
using tovik::test::error_of;
using Change = tovik::lan::HeldItemChange;
using Lock = tovik::lan::InventoryLockState;

// The player's two addresses are read back, not set up, by most tests: a publication writes
// kPlayerReplica into the player's block at +0x3524. The remote human's block and replica are
// linked by hand in SetUp through the same offset. The tests reach console memory through plain
// addresses like these, so a new one must not overlap a block already in use.
constexpr std::uint32_t kPlayer = 0x01D40000;
constexpr std::uint32_t kPlayerReplica = 0x01D43C00;
constexpr std::uint32_t kHuman = 0x00600000;
constexpr std::uint32_t kReplica = 0x00610000;
constexpr std::uint32_t kHumanKey = 0x02000001;

// Console memory is read as unsigned words, so floats are compared by bit pattern. The comparison
// is exact, which is why the tests pick values such as 0.25 or 2.5 that a float holds without
// rounding.
std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

// HealthAndDeathMirrors binds this in place of the health message's destruction, to make the
// console's health routine fail after it has written the new health. The text is what that test
// expects to get back.
std::uint32_t refuse_destruction(tovik::LevelLoadMemory&, tovik::LevelLoadHost&,
                                 std::span<const std::uint32_t>) {
    throw std::runtime_error("the health message was not destroyed");
}

// An inventory holding weapons 5, 7 and 9 in slots 0, 2 and 3 with 9 held.
tovik::WeaponInventory inventory() {
    tovik::WeaponInventory inv;
    const std::int32_t weapons[] = {5, -1, 7, 9, -1, -1, -1, -1};
    for (std::uint32_t i = 0; i < 8; ++i) {
        // Each slot gets its own values, so a field read from the wrong slot or column shows: slot
        // 3 carries flag 4, weapon 9, loaded 13 and reserve 103.
        inv.slots[i].flag = static_cast<std::uint8_t>(i + 1);
        inv.slots[i].weapon_id = weapons[i];
        inv.slots[i].loaded = static_cast<std::int32_t>(10 + i);
        inv.slots[i].reserve = static_cast<std::int32_t>(100 + i);
    }
    inv.active_slot = 3;
    inv.last_slot = 2;
    inv.combat_byte_a = 0x11;
    inv.combat_byte_b = 0x22;
    inv.combat_byte_c = 0x33;
    inv.inventory_level = 4;
    inv.active_hand = 1;
    // The two numbers of a pair differ, and no two pairs share a number, so an element stored at
    // its neighbour's offset fails the test.
    inv.cooldown = {0.5f, 0.25f};
    inv.since_shot = {1.5f, 2.5f};
    inv.spin_up = {3.5f, 4.5f};
    return inv;
}

// Shared state of the tests: a fresh core per test, one remote human linked to a replica with
// eight empty slots, and the token that publications for this human must present.
class InventoryReplica : public ::testing::Test, protected lan::test::BuiltCore {
protected:
    void SetUp() override {
        build_with(lan::lan_translated_routines());
        // A remote human with its replica; the key has a live incarnation.
        tovik::lan::RemoteHuman human;
        // The human has to be listed here under its key: publications look it up by key, and the
        // held-item routine reports a change with this key and block when the replica belongs to a
        // listed human.
        human.key = kHumanKey;
        human.block = kHuman;
        core->humans().remote_humans.push_back(human);
        // The returned token marks the key's present incarnation. Tests pass token + 1 for a stale
        // one and 0 for none, and both are refused.
        token = core->object_manager().bind_incarnation(kHumanKey);
        wr(kHuman + 0x04, 0xBEBAAFDE);
        // This word links a human's block to its replica. A block where it is zero, such as
        // 0x00620000 in the refusal cases, counts as having no replica.
        wr(kHuman + 0x3524, kReplica);
        // Slots are 16 bytes apart and their weapon id sits at +8, so slot 3's is at 8 + 48 =
        // 0x38. The value -1 marks an empty slot.
        for (std::uint32_t s = 0; s < 8; ++s) wr(kReplica + 8 + 16 * s, 0xFFFFFFFFu);
        // Held slot 6 is what the held-item routine stores when an item is put away. It also
        // serves as a mark here: inventory() holds slot 3, so a 6 read back later means that no
        // snapshot was written.
        wr(kReplica + 0x84, 6, 1);
    }
    std::uint32_t rd(std::uint32_t a, std::uint32_t size = 4) { return core->memory.read(a, size); }
    void wr(std::uint32_t a, std::uint32_t v, std::uint32_t size = 4) {
        core->memory.write(a, size, v);
    }
    // Every byte of the replica's first 0x100.
    std::vector<std::uint32_t> replica_bytes(std::uint32_t replica) {
        // Reading byte by byte lets a before-and-after comparison catch a stray write at any
        // offset of the range, including those that no field check names.
        std::vector<std::uint32_t> bytes;
        for (std::uint32_t i = 0; i < 0x100; ++i) bytes.push_back(rd(replica + i, 1));
        return bytes;
    }
    std::uint64_t token = 0;
};

TEST_F(InventoryReplica, ASnapshotFillsEveryReplicaField) {
    tovik::WeaponInventory inv = inventory();
    // These fields are left at their defaults by inventory(). They land at +0xEF, +0xA0, +0xBC and
    // +0xC0, the offsets at which the held-item routine finds its locks, so a snapshot with them
    // non-zero also keeps that routine from changing the held slot.
    inv.change_block = 2;
    inv.use_block = 5;
    inv.burst_left = {3, 4};
    core->humans().write_inventory_snapshot(kHuman, inv);
    for (std::uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(rd(kReplica + 4 + 16 * i, 1), i + 1) << i;
        EXPECT_EQ(rd(kReplica + 8 + 16 * i), static_cast<std::uint32_t>(inv.slots[i].weapon_id)) << i;
        EXPECT_EQ(rd(kReplica + 12 + 16 * i), 10 + i) << i;
        EXPECT_EQ(rd(kReplica + 16 + 16 * i), 100 + i) << i;
    }
    EXPECT_EQ(rd(kReplica + 0x84, 1), 3u);
    EXPECT_EQ(rd(kReplica + 0x85, 1), 2u);
    EXPECT_EQ(rd(kReplica + 0x98, 1), 0x11u);
    EXPECT_EQ(rd(kReplica + 0x99, 1), 0x22u);
    EXPECT_EQ(rd(kReplica + 0xA8, 1), 0x33u);
    EXPECT_EQ(rd(kReplica + 0xA4), 4u);
    EXPECT_EQ(rd(kReplica + 0xA9, 1), 1u);
    // One element of each pair is checked: the second of cooldown, the first of since_shot and the
    // second of spin_up. With the pairs filled differently, that is enough to pin their order.
    EXPECT_EQ(rd(kReplica + 0xB0), bits(0.25f));
    EXPECT_EQ(rd(kReplica + 0xB4), bits(1.5f));
    EXPECT_EQ(rd(kReplica + 0xD0), bits(4.5f));
    EXPECT_EQ(rd(kReplica + 0xEF, 1), 2u);
    EXPECT_EQ(rd(kReplica + 0xA0, 1), 1u);  // the flag as 0 or 1
    EXPECT_EQ(rd(kReplica + 0xBC), 3u);
    EXPECT_EQ(rd(kReplica + 0xC0), 4u);
    EXPECT_EQ(rd(kReplica), 0u);  // no side lock, no side record
}

// A snapshot has to be checked in full before its first write. Slots run from 0 to 7, so 8 is the
// first value refused and 255 the largest a byte can hold; the previous slot is held to the same
// limit.
TEST_F(InventoryReplica, RefusedSnapshotsWriteNothing) {
    struct Case {
        const char* what;
        std::uint8_t held;
        std::uint8_t previous;
        std::uint32_t block;
        const char* error;
    };
    const Case cases[] = {
        {"held slot 8", 8, 2, kHuman, "Inventory snapshot has invalid held/previous slot"},
        {"held slot 255", 255, 2, kHuman, "Inventory snapshot has invalid held/previous slot"},
        {"previous slot 8", 3, 8, kHuman, "Inventory snapshot has invalid held/previous slot"},
        {"no replica", 3, 2, 0x00620000, "Inventory snapshot has no replica"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tovik::WeaponInventory inv = inventory();
        inv.active_slot = c.held;
        inv.last_slot = c.previous;
        // Taken anew for each case, so the comparison below proves that the refusal came before
        // any byte of the replica had changed.
        const auto before = replica_bytes(kReplica);
        EXPECT_EQ(error_of([&] { core->humans().write_inventory_snapshot(c.block, inv); }), c.error);
        EXPECT_EQ(replica_bytes(kReplica), before);
    }
    // Through the publications: the local player's replica word is set only
    // once the snapshot is known to be whole.
    tovik::WeaponInventory bad = inventory();
    // Everything else about this snapshot is valid and the token passed below is the current one,
    // so the two errors can come only from the held slot.
    bad.active_slot = 8;
    EXPECT_EQ(error_of([&] { core->humans().publish_local_inventory(bad); }),
              "Inventory snapshot has invalid held/previous slot");
    EXPECT_FALSE(core->humans().local_inventory_applied);
    EXPECT_EQ(rd(kPlayer + 0x3524), 0u);
    EXPECT_EQ(error_of([&] { core->humans().publish_remote_inventory(kHumanKey, token, bad); }),
              "Inventory snapshot has invalid held/previous slot");
    EXPECT_EQ(rd(kReplica + 0x84, 1), 6u);
}

// A publication returns false, without an error, while received events still wait to be taken or
// when the token is not the live one. Writing at once would let a snapshot overtake a change that
// arrived before it.
TEST_F(InventoryReplica, PublicationsWaitForReceivedEventsAndCurrentTokens) {
    struct Case {
        const char* what;
        bool journal_event;
        bool weapon_message;
        std::uint64_t token_offset;  // added to the live token; ~0 for 0
        bool published;
    };
    const Case cases[] = {
        {"current", false, false, 0, true},
        {"a journal event waits", true, false, 0, false},
        {"a weapon message waits", false, true, 0, false},
        {"stale token", false, false, 1, false},
        {"no token", false, false, ~std::uint64_t{0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both queues are emptied and the held slot is put back to 6 for each case, so that a
        // refusal has a single cause and a 3 read afterwards can only come from this case's
        // snapshot.
        core->journal().remote_records.clear();
        core->humans().received_weapon_messages.clear();
        wr(kReplica + 0x84, 6, 1);
        if (c.journal_event) core->journal().append_journal_event({});
        if (c.weapon_message) core->humans().received_weapon_messages.push_back({});
        // An offset of 0 gives the live token, 1 gives the one after it, and the all-ones value is
        // turned into token 0 rather than added.
        const std::uint64_t t = c.token_offset == ~std::uint64_t{0} ? 0 : token + c.token_offset;
        EXPECT_EQ(core->humans().publish_remote_inventory(kHumanKey, t, inventory()), c.published);
        EXPECT_EQ(rd(kReplica + 0x84, 1), c.published ? 3u : 6u);
    }
    // A key without a listed human publishes nothing.
    core->journal().remote_records.clear();
    // With the queues empty and the token a live one, the unknown key is the one reason left for
    // the refusal.
    core->humans().received_weapon_messages.clear();
    EXPECT_FALSE(core->humans().publish_remote_inventory(0x02000009, token, inventory()));

    // The local player's: its replica word, and its selected weapon told
    // once, when the first snapshot lands.
    core->journal().append_journal_event({});
    // The local player waits for the journal in the same way, and its replica word stays zero
    // until a publication succeeds. Code that reads +0x3524 therefore sees either no replica or
    // one that has been filled.
    EXPECT_FALSE(core->humans().publish_local_inventory(inventory()));
    EXPECT_EQ(rd(kPlayer + 0x3524), 0u);
    core->journal().remote_records.clear();
    EXPECT_TRUE(core->humans().publish_local_inventory(inventory()));
    EXPECT_EQ(rd(kPlayer + 0x3524), kPlayerReplica);
    EXPECT_EQ(rd(kPlayerReplica + 0x84, 1), 3u);
    EXPECT_TRUE(core->humans().local_inventory_applied);

    core->start_load_pump();
    // During the load pump these calls throw instead of returning false, so a caller cannot
    // mistake the situation for an ordinary wait. The messages are collected first and compared
    // once the pump has stopped.
    const std::string local = error_of([&] { core->humans().publish_local_inventory(inventory()); });
    const std::string remote = error_of([&] { core->humans().publish_remote_inventory(kHumanKey, token, inventory()); });
    const std::string lock = error_of([&] { core->humans().refresh_local_inventory_lock({}); });
    core->stop_load_pump();
    EXPECT_EQ(local, "Inventory snapshot during background load pump");
    EXPECT_EQ(remote, "Inventory snapshot during background load pump");
    EXPECT_EQ(lock, "Inventory state refresh during background load pump");
}

TEST_F(InventoryReplica, TheSideLockNeedsItsRecordOnce) {
    // Kept to prove at the end of the refreshes that they took 16 bytes from the heap in total,
    // one record and no more.
    const std::uint32_t heap = core->c_library().heap_top;
    core->humans().refresh_inventory_lock(kHuman, {0, 0, 0, 0, 0});
    EXPECT_EQ(rd(kReplica), 0u);  // no side lock asks for no record
    // The third member is the side lock. Asking for it makes the routine allocate a record, store
    // its address in the replica's first word and put the lock at +8 of the record.
    core->humans().refresh_inventory_lock(kHuman, {1, 1, 1, 7, 8});
    const std::uint32_t side = rd(kReplica);
    ASSERT_NE(side, 0u);
    EXPECT_EQ(core->c_library().heap_allocated.at(side), 16u);
    EXPECT_EQ(rd(side + 8), 1u);
    // A second request finds the address in the first word and reuses the record, so neither that
    // word nor the heap top moves.
    EXPECT_TRUE(core->humans().refresh_remote_inventory_lock(kHumanKey, token, {0, 0, 1, 0, 0}));
    EXPECT_EQ(rd(kReplica), side);
    EXPECT_EQ(core->c_library().heap_top, heap + 16);
    // Clearing the lock zeroes the value in the record but leaves the record linked, which is how
    // the snapshot further down can still write its 5 there.
    core->humans().refresh_inventory_lock(kHuman, {0, 0, 0, 0, 0});
    EXPECT_EQ(rd(side + 8), 0u);
    // The snapshot's side value goes into the record it finds.
    tovik::WeaponInventory inv = inventory();
    inv.inventory_object_exists = 1;
    inv.inventory_object.state = 5;
    core->humans().write_inventory_snapshot(kHuman, inv);
    EXPECT_EQ(rd(side + 8), 5u);
    // The remote variant checks the token before it touches the replica, as the publications do.
    EXPECT_FALSE(core->humans().refresh_remote_inventory_lock(kHumanKey, token + 1, {}));
    // A block without a replica has nothing to refresh.
    core->humans().refresh_inventory_lock(0x00620000, {1, 1, 1, 1, 1});
    // The state 5 of the inventory object comes out as 1: the lock state says whether there is a
    // side lock, not its value. The other members are 0 because inventory() leaves their sources
    // at the defaults.
    EXPECT_EQ(lan::LanHumans::inventory_lock_state(inv), (Lock{0, 0, 1, 0, 0}));
}

// Calls the held-item routine on the remote human's replica and checks its answer, the held and
// previous slots, the level at +0xA4 and the reports. A change that takes effect moves the old
// held slot into the previous one and sets the level to -1; a refusal leaves all three alone.
TEST_F(InventoryReplica, TheHeldItemRoutine) {
    const std::int32_t weapons[] = {5, 5, 7, 9};
    struct Case {
        const char* what;
        std::int32_t item;
        std::uint32_t held_before;
        bool dual;            // slot 1 holds 0's second copy
        std::uint32_t lock;   // replica offset made non-zero, 0 for none
        bool resolver;        // weapon class 7 maps to slot 2, 9 to slot 9
        std::uint32_t result;
        std::uint32_t held_after;
        std::uint32_t previous_after;
        bool level_reset;
        const char* error;
    };
    // Example: item 9 with slot 2 held answers 1, holds slot 3, remembers slot 2 and resets the
    // level. Putting away with nothing held writes 6 as previous slot but keeps the level at 4. In
    // the case with both hands, slots 0 and 1 hold weapon 5, and taking it from slot 3 records 6
    // as the previous slot, not 3.
    const Case cases[] = {
        {"away while slot 2 is held", -1, 2, false, 0, false, 1, 6, 2, true, nullptr},
        {"away with nothing held", -1, 6, false, 0, false, 1, 6, 6, false, nullptr},
        {"the slot holding it", 9, 2, false, 0, false, 1, 3, 2, true, nullptr},
        {"already held", 9, 3, false, 0, false, 1, 3, 0x44, false, nullptr},
        {"not in the inventory", 12, 2, false, 0, false, 0, 2, 0x44, false, nullptr},
        {"both hands count as nothing held", 5, 3, true, 0, false, 1, 0, 6, true, nullptr},
        {"lock byte", 9, 2, false, 0xEF, false, 0, 2, 0x44, false, nullptr},
        {"lock flag", 9, 2, false, 0xA0, false, 0, 2, 0x44, false, nullptr},
        {"lock value a", 9, 2, false, 0xBC, false, 0, 2, 0x44, false, nullptr},
        {"lock value b", 9, 2, false, 0xC0, false, 0, 2, 0x44, false, nullptr},
        {"side lock", 9, 2, false, 0x08, false, 0, 2, 0x44, false, nullptr},
        {"resolver's slot", 7, 6, false, 0, true, 1, 2, 6, true, nullptr},
        {"resolver outside the slots", 9, 6, false, 0, true, 0, 6, 0x44, false,
         "unhosted(0x001439b0): weapon class maps outside inventory slots"},
        {"held slot outside", 7, 9, false, 0, false, 0, 9, 0x44, false,
         "unhosted(0x001439b0): held slot outside inventory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (std::uint32_t s = 0; s < 8; ++s)
            wr(kReplica + 8 + 16 * s, s < 4 ? static_cast<std::uint32_t>(weapons[s]) : 0xFFFFFFFFu);
        // The offset 0x18 is slot 1's weapon id. Except in the case for both hands it is emptied,
        // so weapon 5 has no second copy.
        if (!c.dual) wr(kReplica + 0x18, 0xFFFFFFFFu);
        wr(kReplica + 0x84, c.held_before, 1);
        // No slot has the number 0x44, so finding it afterwards shows that the routine did not
        // write the previous slot. That is how a weapon already held, which also answers 1,
        // differs from a real change.
        wr(kReplica + 0x85, 0x44, 1);
        wr(kReplica + 0xA4, 4);
        // The cases share one replica, so all the locks must be cleared first. A lock left over
        // from an earlier case would turn the later ones into refusals.
        for (const std::uint32_t o : {0xEFu, 0xA0u}) wr(kReplica + o, 0, 1);
        for (const std::uint32_t o : {0xBCu, 0xC0u, 0x00u}) wr(kReplica + o, 0);
        // The side lock is reached indirectly: the replica's first word points at a record, and
        // the lock is at +8 of that record. The 0x08 in the table is thus an offset in the record,
        // not in the replica.
        if (c.lock == 0x08) {
            wr(kReplica, 0x00630000);
            wr(0x00630008, 1);
        } else if (c.lock != 0) {
            // The locks at +0xEF and +0xA0 are single bytes, those at +0xBC and +0xC0 whole words.
            // Writing a word at the byte offsets would spill into the fields next to them.
            wr(kReplica + c.lock, 1, c.lock == 0xEF || c.lock == 0xA0 ? 1 : 4);
        }
        // Without a resolver the slot is found by weapon id. With one, its answer counts instead:
        // weapon 9 sits in slot 3, yet the resolver's 9 lies outside the eight slots and the call
        // throws.
        core->humans().weapon_class_slot = nullptr;
        if (c.resolver)
            core->humans().weapon_class_slot = [](std::uint32_t w) -> std::uint8_t { return w == 7 ? 2 : 9; };
        core->journal().remote_records.clear();
        core->humans().held_item_changes.clear();
        if (c.error) {
            // The throwing cases call hold_item directly, the others go through the console
            // address that the error texts name, with the replica and the item as the two argument
            // words.
            EXPECT_EQ(error_of([&] { core->humans().hold_item(kReplica, c.item, false); }), c.error);
        } else {
            EXPECT_EQ(core->call(core->memory, 0x001439B0,
                                 std::vector<std::uint32_t>{kReplica,
                                                            static_cast<std::uint32_t>(c.item)}),
                      c.result);
        }
        EXPECT_EQ(rd(kReplica + 0x84, 1), c.held_after);
        EXPECT_EQ(rd(kReplica + 0x85, 1), c.previous_after);
        EXPECT_EQ(rd(kReplica + 0xA4), c.level_reset ? 0xFFFFFFFFu : 4u);
        // A remote human's change is reported before the locks are asked,
        // whatever the routine answers.
        const Change change{token, kHumanKey, kHuman, c.item, false};
        // Comparing the whole list also rules out a second report. The check runs for the refused
        // and the throwing cases too, so the report cannot be moved behind the lock or slot
        // checks.
        EXPECT_EQ(core->humans().held_item_changes, std::vector<Change>{change});
        ASSERT_EQ(core->journal().remote_records.size(), 1u);
        EXPECT_EQ(core->journal().remote_records[0].kind, 19u);
        EXPECT_EQ(core->journal().remote_records[0].held_item, change);
    }
}

// The held item a remote human's owner reports through its controller: a
// forced change for the play when the replica is a listed human's, and the
// replica holds the item only when it does not hold it already (a replica
// of no listed human too, not quietly).
TEST_F(InventoryReplica, AForcedHeldItemIsReportedAndHeldWhenItDiffers) {
    // No listed human's block points at this address, so the lookup from replica to human finds
    // nothing.
    constexpr std::uint32_t kUnlisted = 0x00640000;
    struct Case {
        const char* what;
        std::uint32_t replica;
        std::int32_t item;
        std::uint32_t held_before;
        bool reported;
        std::uint32_t held_after;
    };
    const Case cases[] = {
        {"a new item", kReplica, 9, 2, true, 3},
        {"the item held already", kReplica, 9, 3, true, 3},
        {"away while slot 2 is held", kReplica, -1, 2, true, 6},
        {"away with nothing held", kReplica, -1, 6, true, 6},
        {"an item with nothing held", kReplica, 7, 6, true, 2},
        {"a replica of no listed human", kUnlisted, 9, 2, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::int32_t weapons[] = {5, -1, 7, 9};
        // The slots are rewritten per case, because the replica differs between cases and the
        // unlisted one has not been set up by SetUp.
        for (std::uint32_t s = 0; s < 8; ++s)
            wr(c.replica + 8 + 16 * s, s < 4 ? static_cast<std::uint32_t>(weapons[s]) : 0xFFFFFFFFu);
        wr(c.replica + 0x84, c.held_before, 1);
        for (const std::uint32_t o : {0xEFu, 0xA0u}) wr(c.replica + o, 0, 1);
        for (const std::uint32_t o : {0xBCu, 0xC0u, 0x00u}) wr(c.replica + o, 0);
        core->journal().remote_records.clear();
        core->humans().held_item_changes.clear();
        core->humans().force_held_item(c.replica, c.item);
        EXPECT_EQ(rd(c.replica + 0x84, 1), c.held_after);
        if (c.reported) {
            // The last member is true for a forced change. The list must hold this entry alone:
            // when the item also has to be put in hand, as with 9 while slot 2 is held, the
            // routine must run without adding its own report.
            const Change change{token, kHumanKey, kHuman, c.item, true};
            EXPECT_EQ(core->humans().held_item_changes, std::vector<Change>{change});
            ASSERT_EQ(core->journal().remote_records.size(), 1u);
            EXPECT_EQ(core->journal().remote_records[0].kind, 19u);
            EXPECT_EQ(core->journal().remote_records[0].held_item, change);
        } else {
            // Nothing forced; the routine's own report of a change it made
            // for no listed human.
            const Change held{0, 0, 0, c.item, false};
            // Token, key and block are zero as there is no human to name, and without one nothing
            // goes into the journal.
            EXPECT_EQ(core->humans().held_item_changes, std::vector<Change>{held});
            EXPECT_TRUE(core->journal().remote_records.empty());
        }
    }
}

// A human's weapon step through the core: a mirror's state record names
// the weapon its owner holds, which reaches the play as a forced change and
// the replica's held slot; the owner's console writes its own held weapon
// into its record instead and reports nothing.
TEST_F(InventoryReplica, TheWeaponStepOfAMirrorHandsTheRecordsWeaponToThePlay) {
    // The state record is linked from the human's block at 13700, which is 0x3584, the offset
    // through which the local player's state is packed in AppearanceStateAndFloor.
    constexpr std::uint32_t kRecord = 0x00620000;
    const std::int32_t weapons[] = {5, -1, 7, 9};
    for (std::uint32_t s = 0; s < 4; ++s) wr(kReplica + 8 + 16 * s, static_cast<std::uint32_t>(weapons[s]));
    wr(kHuman + 13700, kRecord);
    // Set once before the loop, so the second mirror case starts from the slot 3 that the first
    // one left. The owner's case sets its own held slot.
    wr(kReplica + 0x84, 0, 1);
    struct Case {
        const char* what;
        bool controlled_here;
        std::uint32_t recorded;
        std::uint32_t held_after;
        std::uint32_t record_after;
        bool reported;
    };
    const Case cases[] = {
        {"a mirror whose owner holds weapon 9", false, 9, 3, 9, true},
        {"a mirror whose owner put its weapon away", false, 0xFFFF, 6, 0xFFFF, true},
        {"the owner's own human holding slot 2", true, 0xFFFF, 2, 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This byte decides the direction: at 0 the record drives the replica, at 1 the replica's
        // held weapon is written into the record.
        wr(kHuman + 20, c.controlled_here ? 1 : 0, 1);
        if (c.controlled_here) wr(kReplica + 0x84, 2, 1);
        // The weapon is a 16-bit field, in which 0xFFFF means that none is held. The owner's case
        // starts from that value, so the 7 read afterwards must have been taken from slot 2.
        wr(kRecord + 34, c.recorded, 2);
        core->journal().remote_records.clear();
        core->humans().held_item_changes.clear();
        // The call has to leave the console's stack pointer where it was, otherwise repeated calls
        // would creep through the stack.
        const std::uint32_t sp = core->stack_pointer;
        EXPECT_EQ(core->call(core->memory, 0x001B2D20, std::vector<std::uint32_t>{kHuman}), 0u);
        EXPECT_EQ(core->stack_pointer, sp);
        EXPECT_EQ(rd(kReplica + 0x84, 1), c.held_after);
        EXPECT_EQ(rd(kRecord + 34, 2), c.record_after);
        if (c.reported) {
            // The field is sign-extended, so 0xFFFF becomes item -1, the request to put the weapon
            // away. Widened without the sign it would be weapon 65535, which no slot holds.
            const std::int32_t item = static_cast<std::int16_t>(c.recorded);
            const Change change{token, kHumanKey, kHuman, item, true};
            EXPECT_EQ(core->humans().held_item_changes, std::vector<Change>{change});
            ASSERT_EQ(core->journal().remote_records.size(), 1u);
            EXPECT_EQ(core->journal().remote_records[0].kind, 19u);
        } else {
            EXPECT_TRUE(core->humans().held_item_changes.empty());
            EXPECT_TRUE(core->journal().remote_records.empty());
        }
    }
}

// For the local player the report follows success, unlike a remote human's, which is made whatever
// the answer. Weapon 12 is in no slot, so it answers 0 and reports nothing; the quiet call does
// hold weapon 9 but reports nothing either.
TEST_F(InventoryReplica, TheLocalPlayersChangesAreReportedOnlyWhenTheyHappen) {
    struct Case {
        const char* what;
        std::int32_t item;
        bool quiet;
        std::uint32_t result;
        std::size_t reported;
    };
    const Case cases[] = {
        {"held", 9, false, 1, 1},
        {"refused", 12, false, 0, 0},
        {"quiet", 9, true, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (std::uint32_t s = 0; s < 8; ++s) wr(kPlayerReplica + 8 + 16 * s, s == 3 ? 9 : 0xFFFFFFFFu);
        wr(kPlayerReplica + 0x84, 6, 1);
        core->humans().held_item_changes.clear();
        EXPECT_EQ(core->humans().hold_item(kPlayerReplica, c.item, c.quiet), c.result);
        // This has to be an assertion that ends the test, since the first entry is read right
        // after it.
        ASSERT_EQ(core->humans().held_item_changes.size(), c.reported);
        if (c.reported != 0) {
            EXPECT_EQ(core->humans().held_item_changes[0], (Change{0, 0, 0, c.item, false}));
        }
        // A local change stays out of the journal of remote records. There it would hold back the
        // snapshot publications, which wait for that journal to empty.
        EXPECT_TRUE(core->journal().remote_records.empty());
    }
}

TEST_F(InventoryReplica, AQueuedSnapshotNeedsItsBody) {
    // A receiver whose class's message handler is the ignored virtual has
    // no body to take the snapshot.
    const std::uint32_t klass = 0x00640000;
    // The first word of a block is its class, and the handler is read from +0x0C of the class.
    // Changing that one word is enough to turn the receiver from one that refuses into one that
    // accepts.
    wr(kHuman, klass);
    wr(klass + 0x0C, 0x003CB210);
    tovik::lan::QueuedActorTarget target;
    // The target has no receiver yet, and that too is answered with false instead of an error.
    EXPECT_FALSE(core->humans().apply_queued_inventory_snapshot(target, inventory()));
    target.receiver = kHuman;
    EXPECT_FALSE(core->humans().apply_queued_inventory_snapshot(target, inventory()));
    EXPECT_FALSE(core->humans().apply_queued_death_state(target, 5, 0.0f, 1, 3));
    // The refusals must leave no trace: the held slot is still the 6 from SetUp and the word at
    // +0x3594 is still zero.
    EXPECT_EQ(rd(kReplica + 0x84, 1), 6u);
    EXPECT_EQ(rd(kHuman + 0x3594), 0u);
    // The body native handler's receiver takes both.
    wr(klass + 0x0C, 0x001B3B60);
    EXPECT_TRUE(core->humans().apply_queued_inventory_snapshot(target, inventory()));
    EXPECT_EQ(rd(kReplica + 0x84, 1), 3u);
    // The arguments spread over the block: 5 goes to the word at +0x3594, 2.5 to the health at
    // +0x40, 1 to the byte at +0x33A5 and 3 to the byte at +0x3269.
    EXPECT_TRUE(core->humans().apply_queued_death_state(target, 5, 2.5f, 1, 3));
    EXPECT_EQ(rd(kHuman + 0x3594), 5u);
    EXPECT_EQ(rd(kHuman + 0x40), bits(2.5f));
    EXPECT_EQ(rd(kHuman + 0x33A5, 1), 1u);
    EXPECT_EQ(rd(kHuman + 0x3269, 1), 3u);
}

// Adds nothing to the base fixture but a suite name for the player tests; the remote human of
// SetUp is present here as well.
class LocalPlayer : public InventoryReplica {};

TEST_F(LocalPlayer, TheFirstPublicationBindsThePlayerOnce) {
    const std::array<float, 3> position{1.0f, 2.0f, 3.0f};
    // A rotation that is not symmetric shows a transposed copy: the -1 belongs in the second row,
    // and a matrix written by columns would put it in the first.
    const std::array<std::array<float, 3>, 3> rotation{{{0.0f, 1.0f, 0.0f},
                                                        {-1.0f, 0.0f, 0.0f},
                                                        {0.0f, 0.0f, 1.0f}}};
    const std::uint32_t key = core->object_manager().local_player_key();
    // The test is about the first publication, so it stops here if the core already has a bound
    // player.
    ASSERT_FALSE(core->humans().local_human_bound);
    const std::uint64_t counter = core->object_manager().incarnation_counter;
    core->humans().publish_local_player(position, rotation, 75.0f, std::nullopt);
    EXPECT_TRUE(core->humans().local_human_bound);
    EXPECT_EQ(rd(kPlayer), 0x004DA690u);
    EXPECT_EQ(rd(kPlayer + 4), 0xBEBAAFDEu);
    EXPECT_EQ(rd(kPlayer + 0x20), 0u);
    EXPECT_EQ(rd(kPlayer + 0x24), kPlayer + 0x24);  // an empty list
    EXPECT_EQ(rd(kPlayer + 0x0C), key);
    EXPECT_EQ(rd(kPlayer + 0x10), key);
    EXPECT_EQ(rd(kPlayer + 0x2C, 2), 0x0101u);
    EXPECT_EQ(rd(kPlayer + 0x2E, 1), 0u);
    EXPECT_EQ(rd(kPlayer + 0x40), bits(75.0f));
    EXPECT_EQ(rd(kPlayer + 0x50), 0x01D43600u);
    EXPECT_EQ(rd(kPlayer + 0x58), 0x01D43700u);
    EXPECT_EQ(rd(kPlayer + 0x3524), 0u);  // the inventory is not applied yet
    EXPECT_EQ(rd(0x01D43600), 0x01D38100u);
    EXPECT_EQ(rd(0x01D43700), 0x01D38300u);
    // The matrix starts at 0x01D43610 with four words to a row. The 1 of the first row is at +4,
    // the -1 of the second at +0x10, the 1 of the third at +0x28, and the position fills the
    // fourth from +0x30. The last word is 1.0f, 0x3F800000, and the fourth word of the first row
    // is 0.
    EXPECT_EQ(rd(0x01D43614), bits(1.0f));
    EXPECT_EQ(rd(0x01D43620), bits(-1.0f));
    EXPECT_EQ(rd(0x01D4361C), 0u);
    EXPECT_EQ(rd(0x01D43638), bits(1.0f));
    EXPECT_EQ(rd(0x01D43640), bits(1.0f));
    EXPECT_EQ(rd(0x01D43648), bits(3.0f));
    EXPECT_EQ(rd(0x01D4364C), 0x3F800000u);
    // The second object points back at the player's block, so the two must be written together.
    EXPECT_EQ(rd(0x01D43730), kPlayer);
    EXPECT_EQ(rd(0x00571770), kPlayer);
    EXPECT_EQ(rd(0x00571774), key);
    // Binding takes exactly one new incarnation. A second one on a later publication would make
    // the tokens already handed out stale.
    EXPECT_EQ(core->object_manager().incarnations.at(key), counter + 1);
    EXPECT_FALSE(core->humans().local_floor_record);
    EXPECT_EQ(core->call(core->memory, 0x0013E020, std::vector<std::uint32_t>{kPlayer}), 0u);

    // Again, with a floor and the inventory applied: neither the tag nor
    // the list nor the token is written again.
    wr(kPlayer + 4, 0x12345678);
    // Neither this nor the tag above is a value that binding writes, so finding them afterwards
    // proves that the second publication skipped those fields.
    wr(kPlayer + 0x24, 0x00000BAD);
    core->humans().local_inventory_applied = true;
    core->humans().publish_local_player(position, rotation, 20.0f, std::array<std::uint32_t, 4>{1, 2, 3, 4});
    EXPECT_EQ(rd(kPlayer + 4), 0x12345678u);
    EXPECT_EQ(rd(kPlayer + 0x24), 0x00000BADu);
    EXPECT_EQ(core->object_manager().incarnations.at(key), counter + 1);
    // The replica word follows local_inventory_applied: it was zero after the first publication
    // and is filled now that the flag is set.
    EXPECT_EQ(rd(kPlayer + 0x3524), kPlayerReplica);
    EXPECT_EQ(rd(kPlayer + 0x40), bits(20.0f));
    EXPECT_EQ(core->call(core->memory, 0x0013E020, std::vector<std::uint32_t>{kPlayer}),
              0x01D44000u);
    // The call copies the floor record to the given address and answers 1; the word at +0x0C is
    // the last of the four, 4.
    EXPECT_EQ(core->call(core->memory, 0x0014D3D0, std::vector<std::uint32_t>{kPlayer, 0x00650000}),
              1u);
    EXPECT_EQ(rd(0x0065000C), 4u);
}

TEST_F(LocalPlayer, AppearanceStateAndFloor) {
    std::array<std::uint8_t, lan::LanHumans::kAppearanceBlockSize> appearance{};
    // The pattern wraps at 256, so the last byte, 1087 * 3 = 3261, is stored as 189. Had the copy
    // run one byte too far, byte 1088 would read 192 instead of 0.
    for (std::size_t i = 0; i < appearance.size(); ++i) appearance[i] = static_cast<std::uint8_t>(i * 3);
    core->humans().publish_local_appearance(appearance);
    EXPECT_EQ(rd(kPlayer + 0xA0, 1), 0u);
    EXPECT_EQ(rd(kPlayer + 0xA0 + 1087, 1), (1087u * 3) & 0xFF);
    EXPECT_EQ(rd(kPlayer + 0xA0 + 1088, 1), 0u);
    core->humans().set_local_state_byte(4);
    EXPECT_EQ(rd(kPlayer + 0x3269, 1), 4u);

    // Without the local cNetHuman the fields are written and nothing packed.
    core->humans().publish_local_character_state(-1, 0x10, 1, 0, 7, true, true, 9);
    EXPECT_EQ(rd(kPlayer + 0x3248), 0xFFFFFFFFu);
    EXPECT_EQ(rd(kPlayer + 0x3204), 0x10u);
    EXPECT_EQ(rd(kPlayer + 0x31B3, 1), 1u);
    EXPECT_EQ(rd(kPlayer + 0x31B4, 1), 0u);
    EXPECT_EQ(rd(kPlayer + 0x31B5, 1), 7u);
    EXPECT_EQ(rd(kPlayer + 0x33A5, 1), 9u);
    // This byte follows the two flags: 1 when both are true and 0 when both are false in the
    // second call. The player's block keeps its address at +0x33EC.
    EXPECT_EQ(rd(0x01D43D40, 1), 1u);
    EXPECT_EQ(rd(kPlayer + 0x33EC), 0x01D43D40u);
    // With it, its state bits and code follow.
    const std::uint32_t human = 0x00660000;
    wr(kPlayer + 0x3584, human);
    // The bit 0x80 is set beforehand to show that the state bits are merged into the byte and not
    // stored over it: the result is 0x80 | 0x47 = 0xC7.
    wr(human + 0x50, 0x80, 1);
    core->humans().publish_local_character_state(-1, 0x10, 1, 0, 7, false, false, 9);
    EXPECT_EQ(rd(human + 0x50, 1), 0x80u | 0x01 | 0x02 | 0x04 | 0x40);
    EXPECT_EQ(rd(human + 0x51, 1), 12u);
    EXPECT_EQ(rd(0x01D43D40, 1), 0u);

    // Without a floor the player's block still points at the slot 0x01D44080, and it is the slot
    // that holds zero. A reader has to check both levels.
    core->humans().publish_local_floor(std::nullopt);
    EXPECT_EQ(rd(kPlayer + 0x4064), 0x01D44080u);
    EXPECT_EQ(rd(0x01D44080), 0u);
    tovik::lan::LocalFloor floor;
    floor.key = 0x00000123;
    floor.placement.key = floor.key;
    // Element 12 of the matrix lies 12 * 4 = 48 bytes in, which is where the mirror is read below,
    // with the matrix starting at +0x90.
    floor.placement.matrix[12] = bits(6.0f);
    core->humans().publish_local_floor(floor);
    const std::uint32_t mirror = rd(0x01D44080);
    ASSERT_NE(mirror, 0u);
    // The mirror is registered under the floor's key. That is what lets the second publication of
    // the same floor find it rather than make another.
    EXPECT_EQ(mirror, core->object_manager().floor_mirrors.at(0x123));
    EXPECT_EQ(rd(mirror + 0x0C), 0x123u);
    EXPECT_EQ(rd(mirror + 0x90 + 48), bits(6.0f));
    core->humans().publish_local_floor(floor);
    EXPECT_EQ(rd(0x01D44080), mirror);  // the same object keeps its mirror
}

TEST_F(LocalPlayer, HealthAndDeathMirrors) {
    // A remote human's health and state reach its block only while the
    // key's token is the current one and the block is live.
    struct Case {
        const char* what;
        std::uint64_t token;
        std::uint32_t tag;
        bool applied;
    };
    const Case cases[] = {
        {"current", token, 0xBEBAAFDE, true},
        {"stale token", token + 1, 0xBEBAAFDE, false},
        {"no token", 0, 0xBEBAAFDE, false},
        {"block without the tag", token, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The tag is rewritten for each case and the three target fields are zeroed, so a value
        // left by the accepted case cannot pass for a write in a refused one.
        wr(kHuman + 0x04, c.tag);
        wr(kHuman + 0x40, 0);
        wr(kHuman + 0x3269, 0, 1);
        wr(kHuman + 0x33A5, 0, 1);
        EXPECT_EQ(core->humans().set_remote_human_health(kHumanKey, c.token, 40.0f, 1, 2), c.applied);
        EXPECT_EQ(rd(kHuman + 0x40), c.applied ? bits(40.0f) : 0u);
        EXPECT_EQ(rd(kHuman + 0x33A5, 1), c.applied ? 1u : 0u);
        EXPECT_EQ(rd(kHuman + 0x3269, 1), c.applied ? 2u : 0u);
    }
    tovik::lan::QueuedActorTarget target;
    EXPECT_FALSE(core->humans().apply_queued_death_state(target, 5, 0.0f, 1, 3));

    // The NPC's health runs the console's health routine on a frame of its
    // own, which is given back also when the routine fails.
    EXPECT_EQ(error_of([&] { core->humans().set_npc_health(0x0A000001, 10); }),
              "unhosted(0x0040c540): an NPC the port did not register (0x0a000001)");
    core->object_manager().register_npc(0x0A000001, 0);
    const std::uint32_t block = core->object_manager().npc_blocks.at(0x0A000001);
    const std::uint32_t sp = core->stack_pointer;
    // With this byte at 0 the health routine runs to its end. Further down it and 0x005721D0 are
    // set to 1, and the routine then reaches the destruction of the health message.
    core->memory.write(0x005721C8, 1, 0);
    core->humans().set_npc_health(0x0A000001, 33);
    EXPECT_EQ(rd(block + 0x40), bits(33.0f));
    EXPECT_EQ(core->stack_pointer, sp);
    core->memory.write(0x005721C8, 1, 1);
    core->memory.write(0x005721D0, 1, 1);
    // Bound only now, so that the call above could finish. The exception leaves the routine
    // midway, which is the situation in which its stack frame could be lost.
    core->bind_routine("tovik::lan::destroy_health_msg", refuse_destruction);
    EXPECT_EQ(error_of([&] { core->humans().set_npc_health(0x0A000001, 34); }),
              "the health message was not destroyed");
    // The health is written before the message is dealt with, so the 34 stays although the call
    // failed. A caller that catches the error must not assume the old value.
    EXPECT_EQ(rd(block + 0x40), bits(34.0f));
    EXPECT_EQ(core->stack_pointer, sp);
}

}  // namespace lan_inventory_replica_test
