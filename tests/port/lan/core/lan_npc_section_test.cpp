// The per-frame NPC network section: the actor's state into the NPC's block,
// the console's update of the character, and what it reported and left.
#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "lan_net_received.h"
#include "lan_net_library.h"
#include "weapon_inventory.h"

#include "error_text.h"
#include "lan_net_humans.h"
#include "lan_net_level_network.h"
#include "lan_net_object_manager.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace lan_npc_section_test {

namespace lan = tovik::lan;
using lan::LanNetCore;
using tovik::test::error_of;
using Input = tovik::lan::NpcSectionInput;
using Result = tovik::lan::NpcSectionResult;

// A call of npc_network_section writes the actor's input into the NPC's block and weapon table,
// runs the controller's update, and returns what that update changed. The fixture plants a
// controller whose class table leads to three stub routines, so a test can alter memory in the
// middle of the update through the shared answer function. The record at block +0x3584 links the
// NPC to the network: with the owner byte at +0x14 set the section packs state into it, and
// without it the block follows the record. The tests compare block, table and record before and
// after, including after an update that throws.
constexpr std::uint32_t kKey = 0x0A000001;
// The controller's first word points to its class table, and the words at 84, 88 and 92 of that
// table are the routines the update calls.
constexpr std::uint32_t kController = 0x00680000;
constexpr std::uint32_t kControllerClass = 0x00681000;
constexpr std::uint32_t kRecord = 0x00682000;
constexpr std::uint32_t kOtherRecord = 0x00683000;

// The NPC's controller answers the update's three questions (entries 84, 88
// and 92) through these, which a case may give a side effect.
std::function<std::uint32_t(std::uint32_t entry)> answer;
// A bound routine is not told which entry it was reached through, so each entry has its own
// function that passes its number on. Without an answer set, the result is 0.
std::uint32_t entry_84(tovik::LevelLoadMemory&, tovik::LevelLoadHost&, std::span<const std::uint32_t>) {
    return answer ? answer(84) : 0;
}
std::uint32_t entry_88(tovik::LevelLoadMemory&, tovik::LevelLoadHost&, std::span<const std::uint32_t>) {
    return answer ? answer(88) : 0;
}
std::uint32_t entry_92(tovik::LevelLoadMemory&, tovik::LevelLoadHost&, std::span<const std::uint32_t>) {
    return answer ? answer(92) : 0;
}

// Memory is read as whole words, so expected floats are compared by their bit pattern.
std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

class NpcSection : public ::testing::Test, protected lan::test::BuiltCore {
protected:
    void SetUp() override {
        answer = nullptr;
        build_with(lan::lan_translated_routines());
        // Three existing routine names are rebound to the stubs, and the addresses written to the
        // class table below lead to them. The names and the addresses have to stay paired in this
        // order.
        core->bind_routine("tovik::lan::destroy_copy_message", entry_84);
        core->bind_routine("tovik::lan::clone_copy_message", entry_88);
        core->bind_routine("tovik::lan::copy_record_assign", entry_92);
        core->object_manager().register_npc(kKey, 0);
        block = core->object_manager().npc_blocks.at(kKey);
        // The weapon table has six slots of 16 bytes, with the weapon id of slot s at 8 + 16 * s
        // and the active slot in the byte at 0x84. An id of 0xFFFFFFFF means a free slot.
        table = rd(block + 0x3524);
        wr(block + 0x58, kController);
        wr(kController, kControllerClass);
        wr(kControllerClass + 84, 0x002C5460);
        wr(kControllerClass + 88, 0x002C54C0);
        wr(kControllerClass + 92, 0x002C5590);
        const std::uint32_t weapons[] = {5, 0xFFFFFFFFu, 7, 9, 0xFFFFFFFFu, 0xFFFFFFFFu};
        for (std::uint32_t s = 0; s < 6; ++s) wr(table + 8 + 16 * s, weapons[s]);
        wr(table + 0x84, 3, 1);
    }
    // The answer is global and may hold a lambda that captured this fixture, so it must not
    // outlive the test.
    void TearDown() override { answer = nullptr; }
    std::uint32_t rd(std::uint32_t a, std::uint32_t size = 4) { return core->memory.read(a, size); }
    void wr(std::uint32_t a, std::uint32_t v, std::uint32_t size = 4) {
        core->memory.write(a, size, v);
    }
    Result section(const Input& input) { return core->level_network().npc_network_section(kKey, input); }
    std::uint32_t block = 0;
    std::uint32_t table = 0;
};

TEST_F(NpcSection, TheActorsWeaponTakesASlotOfTheBlock) {
    struct Case {
        const char* what;
        std::int32_t weapon;
        bool full;  // every slot holds another weapon
        std::uint32_t slot;
        std::vector<std::uint32_t> weapons;
    };
    const std::uint32_t none = 0xFFFFFFFFu;
    // Weapon 12 is not in {5, none, 7, 9, none, none}, so it goes into slot 1, the first free one.
    // In the full table, 20 to 25, it replaces 20 in slot 0. With no weapon the active slot
    // becomes 6, one past the last.
    const Case cases[] = {
        {"the slot holding it", 9, false, 3, {5, none, 7, 9, none, none}},
        {"the first free slot", 12, false, 1, {5, 12, 7, 9, none, none}},
        {"slot 0 when none is free", 12, true, 0, {12, 21, 22, 23, 24, 25}},
        {"nothing in hand", -1, false, 6, {5, none, 7, 9, none, none}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint32_t start[] = {5, none, 7, 9, none, none};
        for (std::uint32_t s = 0; s < 6; ++s) wr(table + 8 + 16 * s, c.full ? 20 + s : start[s]);
        // No case expects slot 2, so a section that failed to write the active slot would show.
        wr(table + 0x84, 2, 1);
        Input input;
        input.health = 55.0f;
        // Any non-zero flag is stored and returned as 1, which 7 and 9 check.
        input.flag_33a5 = 7;
        input.flag_31b5 = 9;
        input.weapon = c.weapon;
        const Result r = section(input);
        std::vector<std::uint32_t> weapons;
        for (std::uint32_t s = 0; s < 6; ++s) weapons.push_back(rd(table + 8 + 16 * s));
        EXPECT_EQ(weapons, c.weapons);
        EXPECT_EQ(rd(table + 0x84, 1), c.slot);
        EXPECT_EQ(rd(block + 0x40), bits(55.0f));
        EXPECT_TRUE(r.flag_33a5);
        EXPECT_TRUE(r.flag_31b5);
        EXPECT_EQ(rd(block + 0x33A5, 1), 1u);
        // The weapon came from the input, and only a change made by the update is reported.
        EXPECT_FALSE(r.reported_weapon);
    }
    EXPECT_EQ(core->level_network().network_sections, 4u);
    EXPECT_EQ(error_of([&] { core->level_network().npc_network_section(0x0A000009, {}); }),
              "unhosted(0x0040c540): an NPC the port did not register (0x0a000009)");
}

TEST_F(NpcSection, ASnapshotWaitsForAWeaponMessageOfItsNpc) {
    tovik::WeaponInventory inv;
    inv.slots[4].weapon_id = 44;
    inv.active_slot = 4;
    inv.last_slot = 6;
    struct Case {
        const char* what;
        std::uint32_t queued_for;  // 0: nothing queued
        bool applied;
    };
    // Only a queued message with this NPC's key holds the snapshot back. The held-back case has to
    // run first: slot 3 is not refilled between cases, and an applied snapshot empties it.
    const Case cases[] = {
        {"queued for this NPC", kKey, false},
        {"queued for another key", 0x0A000002, true},
        {"nothing queued", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wr(table + 0x84, 3, 1);
        wr(table + 8 + 16 * 4, 0xFFFFFFFFu);
        core->humans().received_weapon_messages.clear();
        if (c.queued_for != 0) {
            tovik::lan::RemoteWeaponMessage message;
            message.target_key = c.queued_for;
            core->humans().received_weapon_messages.push_back(message);
        }
        Input input;
        input.inventory = &inv;
        input.weapon = 9;  // not used beside a snapshot
        section(input);
        EXPECT_EQ(rd(table + 0x84, 1), c.applied ? 4u : 3u);
        EXPECT_EQ(rd(table + 8 + 16 * 4), c.applied ? 44u : 0xFFFFFFFFu);
        // The snapshot replaces the whole table, so weapon 9 disappears from slot 3, which is
        // empty in the inventory.
        EXPECT_EQ(rd(table + 8 + 16 * 3), c.applied ? 0xFFFFFFFFu : 9u);
    }
}

TEST_F(NpcSection, OnlyTheOwnerPacksTheActorsState) {
    wr(block + 0x3584, kRecord);
    wr(kRecord + 0x50, 0x80, 1);
    wr(kRecord + 0x51, 0, 1);
    Input input;
    input.weapon = 9;
    input.state_flags = -1;
    input.state_word = 0x10;
    input.state_byte_c = 1;
    // The case without ownership comes first because it expects the record untouched, and the
    // owner's pass changes it for good.
    for (const bool owner : {false, true}) {
        SCOPED_TRACE(owner);
        wr(block + 0x14, owner ? 1 : 0, 1);
        const Result r = section(input);
        EXPECT_EQ(r.owner, owner);
        EXPECT_TRUE(r.has_net_human);
        // Bit 0x80 was in the record before and survives the packing, so the owner's byte is 0x80
        // + 0x01 + 0x02 + 0x04 + 0x40 = 0xC7.
        EXPECT_EQ(rd(kRecord + 0x50, 1), owner ? 0x80u | 0x01 | 0x02 | 0x04 | 0x40 : 0x80u);
        EXPECT_EQ(rd(kRecord + 0x51, 1), owner ? 12u : 0u);
    }
}

TEST_F(NpcSection, TheUpdatesReportsComeOut) {
    // Another console runs the NPC: its record says health 30, weapon 7 in
    // hand and flags without bit 6; the update follows and reports them.
    wr(block + 0x3584, kRecord);
    wr(block + 0x14, 0, 1);
    // The record holds health as a float at 56, the weapon as a 16-bit value at 34 and the packed
    // flags at 80, the byte called 0x50 in the test above.
    wr(kRecord + 56, bits(30.0f));
    wr(kRecord + 34, 7, 2);
    wr(kRecord + 80, 0x05, 1);
    wr(kRecord + 81, 11, 1);
    Input input;
    input.health = 80.0f;
    input.weapon = 9;
    const Result r = section(input);
    EXPECT_EQ(r.reported_health, 30);
    // The section first writes the actor's 80, and the update then overwrites it with the record's
    // 30.
    EXPECT_EQ(rd(block + 0x40), bits(30.0f));
    EXPECT_EQ(r.reported_weapon, 7);
    // SetUp put weapon 7 in slot 2, so following the record only moves the active slot.
    EXPECT_EQ(rd(table + 0x84, 1), 2u);
    EXPECT_EQ(r.reported_action, 1);
    EXPECT_EQ(r.state_bits, 0x40000001u);
    EXPECT_TRUE(r.flag_31b3);
    EXPECT_FALSE(r.flag_31b4);
    EXPECT_FALSE(r.flag_31b5);
    EXPECT_FALSE(r.owner);
    EXPECT_FALSE(core->level_network().network_section_running);
    // The weapon taken by the section is the play's through the result only.
    EXPECT_TRUE(core->humans().held_item_changes.empty());

    // The next section reports only what its own update did: the actor
    // holds 7 now.
    wr(kRecord + 80, 0x45, 1);
    // The input now selects slot 2 before the update runs, so the update finds weapon 7 already in
    // hand.
    input.weapon = 7;
    const Result again = section(input);
    EXPECT_FALSE(again.reported_weapon);
    EXPECT_EQ(again.reported_action, 0);
    EXPECT_EQ(again.reported_health, 30);  // 80 in, 30 in the record again
}

TEST_F(NpcSection, ClaimsAndReleasesOfTheRecord) {
    struct Case {
        const char* what;
        std::uint32_t before;  // the record's claim byte before
        std::function<std::uint32_t(std::uint32_t)> update;
        bool claimed;
        bool released;
    };
    const auto claim = [this](std::uint32_t entry) {
        if (entry == 88) wr(kRecord + 0x28, 1, 1);
        return 0u;
    };
    const auto release = [this](std::uint32_t entry) {
        if (entry == 88) wr(kRecord + 0x28, 0, 1);
        return 0u;
    };
    const auto replace = [this](std::uint32_t entry) {
        if (entry == 88) wr(block + 0x3584, kOtherRecord);
        return 0u;
    };
    // The claim byte at +0x28 is compared before and after the update. Going from 0 to 1 is a
    // claim and from 1 to 0 a release, but only a change within the same record counts as a
    // release: swapping in an unclaimed record releases nothing.
    const Case cases[] = {
        {"claimed", 0, claim, true, false},
        {"released", 1, release, false, true},
        {"kept", 1, nullptr, false, false},
        {"replaced by an unclaimed record", 1, replace, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The replacing case leaves the block pointing at the other record, so the pointer is set
        // again for each case.
        wr(block + 0x3584, kRecord);
        wr(kRecord + 0x28, c.before, 1);
        wr(kOtherRecord + 0x28, 0, 1);
        answer = c.update;
        const Result r = section({});
        EXPECT_EQ(r.claimed, c.claimed);
        EXPECT_EQ(r.released, c.released);
    }
    // A record the update finds where there was none, already claimed.
    wr(block + 0x3584, 0);
    wr(kOtherRecord + 0x28, 1, 1);
    answer = [this](std::uint32_t entry) {
        if (entry == 88) wr(block + 0x3584, kOtherRecord);
        return 0u;
    };
    const Result found = section({});
    EXPECT_TRUE(found.claimed);
    EXPECT_FALSE(found.released);
    // The result describes the state after the update, since the block had no record when the
    // section began.
    EXPECT_TRUE(found.has_net_human);
}

TEST_F(NpcSection, AFailedUpdateLeavesTheSectionAndKeepsTheWrites) {
    // Entry 92 is the one that throws, after the section has already written the actor's input.
    answer = [](std::uint32_t entry) -> std::uint32_t {
        if (entry == 92) throw std::runtime_error("the controller failed");
        return 0;
    };
    const std::uint32_t sp = core->stack_pointer;
    Input input;
    input.health = 12.0f;
    input.weapon = 5;
    EXPECT_EQ(error_of([&] { section(input); }), "the controller failed");
    // The running mark, the stepped human and the stack pointer are restored even when the update
    // throws, so the core is not left inside a section.
    EXPECT_FALSE(core->level_network().network_section_running);
    EXPECT_EQ(core->humans().stepped_human, 0u);
    EXPECT_EQ(core->stack_pointer, sp);
    // Only a section that finishes is counted.
    EXPECT_EQ(core->level_network().network_sections, 0u);
    EXPECT_EQ(rd(block + 0x40), bits(12.0f));
    // Weapon 5 is in slot 0, so the active slot moved from 3 to 0 before the failure and is not
    // rolled back.
    EXPECT_EQ(rd(table + 0x84, 1), 0u);
}

}  // namespace lan_npc_section_test
