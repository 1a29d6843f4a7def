// Received weapon messages (cNetWeaponMsg): the receive's record and its
// journal event, the take that applies each record to its target's console
// inventory replica, and the operations on the replica.
#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "lan_net_received.h"

#include "error_text.h"
#include "peer_message_rejected.h"
#include "lan_net_humans.h"
#include "lan_net_journal.h"
#include "lan_net_object_manager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lan_weapon_messages_test {

using tovik::lan::LanNetCore;
using tovik::lan::PeerMessageRejected;
using tovik::test::error_of;

constexpr std::uint32_t kBody = 0x01E00000;
constexpr std::uint32_t kNpc = 0x0B000004;
constexpr std::uint32_t kNpcBlock = 0x01D54000;
constexpr std::uint32_t kReplica = 0x01E10000;
constexpr std::uint32_t kWeaponReceive = 0x00316D10;

// A ready console that knows one live NPC whose replica holds weapons 11
// and 12 in slots 0 and 1 (loaded 3 and 5, reserve 8 and 9), weapon 13 in
// slot 2 (loaded 1, reserve 8), slot 2 in hand.
class WeaponMessages : public ::testing::Test, protected tovik::lan::test::BuiltCore {
protected:
    void SetUp() override {
        build(false);
        wr(0x005721D0, 1, 1);
        core->object_manager().npc_blocks[kNpc] = kNpcBlock;
        core->object_manager().bind_incarnation(kNpc);
        library.netmap[kNpc] = {0, kNpcBlock};
        wr(kNpcBlock + 4, 4, 0xBEBAAFDE);
        wr(kNpcBlock + 0x0C, 4, kNpc);
        wr(kNpcBlock + 0x3524, 4, kReplica);
        for (std::uint32_t s = 0; s < 8; ++s) slot(s, 0xFFFFFFFFu, 0, 0);
        slot(0, 11, 3, 8);
        slot(1, 12, 5, 9);
        slot(2, 13, 1, 8);
        wr(kReplica + 0x84, 1, 2);
    }
    void wr(std::uint32_t a, std::uint32_t size, std::uint32_t v) {
        core->memory.write(a, size, v);
    }
    std::uint32_t rd(std::uint32_t a, std::uint32_t size = 4) { return core->memory.read(a, size); }
    void slot(std::uint32_t s, std::uint32_t weapon, std::uint32_t loaded, std::uint32_t reserve) {
        wr(kReplica + 8 + 16 * s, 4, weapon);
        wr(kReplica + 12 + 16 * s, 4, loaded);
        wr(kReplica + 16 + 16 * s, 4, reserve);
    }
    std::vector<std::uint32_t> slot_words(std::uint32_t s) {
        return {rd(kReplica + 8 + 16 * s), rd(kReplica + 12 + 16 * s), rd(kReplica + 16 + 16 * s)};
    }
    // The 24-byte body: header {stamp, key}, operation, a word, slot, value.
    std::uint32_t receive(std::uint8_t operation, std::uint8_t slot_index, std::int32_t value,
                          std::uint32_t key = kNpc) {
        wr(kBody, 4, 0x40);
        wr(kBody + 4, 4, key);
        wr(kBody + 8, 4, operation);
        wr(kBody + 12, 4, 0x12345678);
        wr(kBody + 16, 4, slot_index);
        wr(kBody + 20, 4, static_cast<std::uint32_t>(value));
        const std::uint32_t args[] = {0, 0, 1, kBody};
        return core->call(core->memory, kWeaponReceive, args);
    }
};

TEST_F(WeaponMessages, TheReceiveRecordsAKnownTargetWithItsJournalEvent) {
    EXPECT_EQ(receive(1, 2, 10), 24u);
    ASSERT_EQ(core->humans().received_weapon_messages.size(), 1u);
    const tovik::lan::RemoteWeaponMessage& r = core->humans().received_weapon_messages[0];
    EXPECT_EQ(r.client, 1u);
    EXPECT_EQ(r.operation, 1u);
    EXPECT_EQ(r.target_key, kNpc);
    EXPECT_EQ(r.word12, 0x12345678u);
    EXPECT_EQ(r.argument, 2u);
    EXPECT_EQ(r.value, 10);
    EXPECT_EQ(r.target.receiver, kNpcBlock);
    EXPECT_EQ(r.target.key, kNpc);
    ASSERT_EQ(core->journal().remote_records.size(), 1u);
    EXPECT_EQ(core->journal().remote_records[0].kind, 20u);
    EXPECT_EQ(core->journal().remote_records[0].weapon, r);

    // A key the console does not hold, or a console not ready, records
    // nothing; a short body is the sender's fault and adds nothing either.
    EXPECT_EQ(receive(1, 2, 10, 0x0B000009), 24u);
    wr(0x005721D0, 1, 0);
    EXPECT_EQ(receive(1, 2, 10), 24u);
    wr(0x005721D0, 1, 1);
    library.payload_length = 23;
    std::string refusal = "no refusal";
    try {
        receive(1, 2, 10);
    } catch (const PeerMessageRejected& e) {
        refusal = e.what();
    }
    EXPECT_EQ(refusal, "unhosted(0x00316d10): a truncated cNetWeaponMsg");
    EXPECT_EQ(core->humans().received_weapon_messages.size(), 1u);
    EXPECT_EQ(core->journal().remote_records.size(), 1u);
}

// Removing, picking up, dropping and refilling name one of the eight slots:
// a peer's slot past them is refused at the door, never journaled (the
// inventory would end the level on it). Adding names an item, not a slot.
TEST_F(WeaponMessages, ASlotPastTheEightIsRefusedAtTheDoor) {
    struct Case {
        std::uint8_t operation;
        std::uint8_t slot;
        bool refused;
    };
    const Case cases[] = {{0, 8, true}, {1, 120, true}, {3, 255, true}, {4, 9, true},
                          {4, 7, false}, {2, 120, false}, {5, 120, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.operation) + " " + std::to_string(c.slot));
        core->humans().received_weapon_messages.clear();
        core->journal().remote_records.clear();
        std::string refusal = "no refusal";
        try {
            receive(c.operation, c.slot, 1);
        } catch (const PeerMessageRejected& e) {
            refusal = e.what();
        }
        if (c.refused) {
            EXPECT_EQ(refusal, "unhosted(0x00316d10): a cNetWeaponMsg slot " + std::to_string(c.slot) +
                                   " past the slot array");
            EXPECT_TRUE(core->humans().received_weapon_messages.empty());
            EXPECT_TRUE(core->journal().remote_records.empty());
        } else {
            EXPECT_EQ(refusal, "no refusal");
            EXPECT_EQ(core->humans().received_weapon_messages.size(), 1u);
        }
    }
}

TEST_F(WeaponMessages, EachOperationChangesTheReplicaAsTheConsoleDoes) {
    struct Case {
        const char* what;
        std::uint8_t operation;
        std::uint8_t slot;
        std::int32_t value;
        std::function<void()> setup;
        std::uint32_t checked_slot;
        std::vector<std::uint32_t> words;  // weapon, loaded, reserve after it
        std::uint32_t held;
    };
    const auto none = [] {};
    const Case cases[] = {
        // Slot 0 beside slot 1's weapon is one pool: min(2 * 8, 10) / 2.
        {"kind 1 on the shared pair", 1, 0, 10, none, 0, {11, 3, 3}, 2},
        {"kind 1 on a single slot", 1, 2, 10, none, 2, {13, 1, 0}, 2},
        {"kind 1 on slot 0 without a second weapon",
         1,
         0,
         5,
         [this] { slot(1, 0xFFFFFFFFu, 0, 0); },
         0,
         {11, 3, 3},
         2},
        {"kind 3 sets the loaded rounds", 3, 2, 7, none, 2, {13, 7, 8}, 2},
        {"kind 0 empties the slot in hand", 0, 2, 0, none, 2, {0xFFFFFFFFu, 0, 0}, 6},
        {"kind 0 on a slot not in hand", 0, 1, 0, none, 1, {0xFFFFFFFFu, 0, 0}, 2},
        {"kind 0 refused by the target's flag",
         0,
         2,
         0,
         [this] { wr(kNpcBlock + 0x3210, 4, 0x8000000); },
         2,
         {13, 1, 8},
         2},
        // Reserve 8 + 4 = 12; then both hands even out: (3 + 5 + 1) / 2 and
        // (12 + 9 + 1) / 2.
        {"kind 4 adds and evens the hands", 4, 0, 4, none, 1, {12, 4, 11}, 2},
        {"kind 4 on slot 2 only adds", 4, 2, 4, none, 2, {13, 1, 12}, 2},
        // Kind 5 adds the argument's weapon class to the replica (here
        // through the human services' own search: the first free slot).
        {"kind 5 adds a weapon class", 5, 14, 0, none, 3, {14, 0, 0}, 2},
        {"kind 2 does nothing", 2, 2, 4, none, 2, {13, 1, 8}, 2},
        // (refused at the door: nothing to take, nothing changed)
        {"a slot past the eighth", 3, 8, 4, none, 2, {13, 1, 8}, 2},
        {"a target no longer live", 3, 2, 7, [this] { wr(kNpcBlock + 4, 4, 0); }, 2, {13, 1, 8}, 2},
        {"a target without a replica",
         3,
         2,
         7,
         [this] { wr(kNpcBlock + 0x3524, 4, 0); },
         2,
         {13, 1, 8},
         2},
        {"an NPC block that changed",
         3,
         2,
         7,
         [this] { core->object_manager().npc_blocks[kNpc] = kNpcBlock + 0x4000; },
         2,
         {13, 1, 8},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        const bool refused = c.slot >= 8 && c.operation != 2 && c.operation <= 4;
        if (refused)
            EXPECT_THROW(receive(c.operation, c.slot, c.value), PeerMessageRejected);
        else
            ASSERT_EQ(receive(c.operation, c.slot, c.value), 24u);
        c.setup();
        const auto taken = core->humans().take_received_weapon_messages();
        EXPECT_EQ(taken.size(), refused ? 0u : 1u);
        EXPECT_EQ(slot_words(c.checked_slot), c.words);
        EXPECT_EQ(rd(kReplica + 0x84, 1), c.held);
        EXPECT_TRUE(core->humans().received_weapon_messages.empty());
        EXPECT_TRUE(core->journal().remote_records.empty());
    }
}

TEST_F(WeaponMessages, TheTakesEraseTheirKindAndLeaveTheRestInOrder) {
    // A journal event of another kind on each side of the weapon event.
    tovik::lan::RemoteHumanLifecycle before;
    before.kind = 7;
    core->journal().append_journal_event(before);
    ASSERT_EQ(receive(3, 2, 7), 24u);
    tovik::lan::RemoteHumanLifecycle after;
    after.kind = 9;
    core->journal().append_journal_event(after);
    core->start_load_pump();
    EXPECT_EQ(error_of([&] { core->humans().take_received_weapon_messages(); }),
              "LAN cNetWeaponMsg access during the background load pump");
    core->stop_load_pump();
    EXPECT_EQ(core->humans().received_weapon_messages.size(), 1u);
    EXPECT_EQ(core->humans().take_received_weapon_messages().size(), 1u);
    ASSERT_EQ(core->journal().remote_records.size(), 2u);
    EXPECT_EQ(core->journal().remote_records[0].kind, 7u);
    EXPECT_EQ(core->journal().remote_records[1].kind, 9u);
    EXPECT_EQ(slot_words(2), (std::vector<std::uint32_t>{13, 7, 8}));
    // An empty take changes nothing but the kind erase.
    EXPECT_TRUE(core->humans().take_received_weapon_messages().empty());
    EXPECT_EQ(core->journal().remote_records.size(), 2u);

    // The journal taken first carries the weapon message: the take then
    // returns none and applies none.
    ASSERT_EQ(receive(3, 2, 9), 24u);
    const auto journal = core->journal().take_remote_human_lifecycle();
    ASSERT_EQ(journal.size(), 3u);
    EXPECT_EQ(journal[2].kind, 20u);
    EXPECT_TRUE(core->humans().take_received_weapon_messages().empty());
    EXPECT_EQ(slot_words(2), (std::vector<std::uint32_t>{13, 7, 8}));
}

TEST_F(WeaponMessages, AFailedApplicationLeavesTheQueueEmptyAndTheJournalWhole) {
    // The play's slot binding maps the class outside the inventory.
    core->humans().weapon_class_slot = [](std::uint32_t) { return 9u; };
    ASSERT_EQ(receive(5, 14, 3), 24u);
    EXPECT_EQ(error_of([&] { core->humans().take_received_weapon_messages(); }),
              "unhosted(0x00143df0): weapon class maps outside inventory slots");
    EXPECT_TRUE(core->humans().received_weapon_messages.empty());
    ASSERT_EQ(core->journal().remote_records.size(), 1u);
    EXPECT_EQ(core->journal().remote_records[0].kind, 20u);
}

}  // namespace lan_weapon_messages_test
