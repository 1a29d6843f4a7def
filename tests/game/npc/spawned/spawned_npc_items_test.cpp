#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "error_text.h"
#include "level_load_memory.h"
#include "spawned_actor_image.h"
#include "spawned_npc_routines.h"
#include "spawned_test_host.h"

namespace spawned_npc_items_test {
using namespace tovik;
using tovik::test::error_of;
using tovik::test::SpawnedTestHost;

constexpr std::uint32_t kActor = 0x100000;
constexpr std::uint32_t kComponent = 0x400000;
constexpr std::uint32_t kComponentTable = 0x4D9380;
constexpr std::uint32_t kInventory = 0x200000;
constexpr std::uint32_t kWeapons = 0x600000;  // the weapon record table
constexpr std::uint32_t kRecords = 0x610000;  // its records, 320 bytes each

std::uint32_t run(SpawnedRoutine routine, SpawnedTestHost& host, LevelLoadMemory& memory,
                  std::vector<std::uint32_t> args) {
    return routine(host, memory, args);
}

std::uint32_t word(LevelLoadMemory& memory, std::uint32_t address) {
    return spawned_actor_read(memory, address, 4);
}

// An actor whose component answers its slot +84 virtual (routine a00054),
// with an agent record (from 001314f0) whose unlock test answers `unlocked`.
void answering_actor(SpawnedTestHost& host, LevelLoadMemory& memory, float scale,
                     std::uint32_t unlocked) {
    memory.write(kActor + 88, 4, kComponent);
    memory.write(kComponent, 4, kComponentTable);
    memory.write(kComponentTable + 84, 4, 0xA00054);
    host.answers[0xA00054] = 1;
    host.answers[0x1314F0] = 0x700000;
    host.answers[0x332F90] = unlocked;
    memory.write(0x48A2D0, 4, std::bit_cast<std::uint32_t>(scale));
}

TEST(SpawnedNpcItems, ClipsForActorScaleByTheAgentsAllowance) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        bool component;
        std::uint32_t unlocked;
        float scale;
        std::uint32_t clips;
        std::uint32_t result;
    };
    const Case cases[] = {
        {false, 1, 2.0f, 3, 3},                   // no component: unchanged
        {true, 0, 2.0f, 3, 3},                    // not unlocked: unchanged
        {true, 1, 1.0f, 3, 4},                    // a scale of 1 still grants one more
        {true, 1, 2.0f, 3, 6},                    //
        {true, 1, 1.5f, 3, 4},                    // 4.5 truncated
        {true, 1, 1e10f, 5, 0x7FFFFFFF},          // saturated
        {true, 1, 1.0f, 0x7FFFFFFF, 0x80000000},  // saturated, equal to b, plus 1
        {true, 1, -1e10f, 5, 0x80000000},
    };
    for (const Case& c : cases) {
        SpawnedTestHost host;
        LevelLoadMemory memory;
        if (c.component) answering_actor(host, memory, c.scale, c.unlocked);
        EXPECT_EQ(run(clips_for_actor, host, memory, {kActor, c.clips}), c.result)
            << c.scale << " " << c.clips;
    }
    SpawnedTestHost host;
    LevelLoadMemory memory;
    answering_actor(host, memory, nan, 1);
    EXPECT_EQ(error_of([&] {
                  run(clips_for_actor, host, memory, {kActor, 3});
              }),
              "Clips for actor: cvt.w.s of NaN is undefined");
    // Outside a network game the agent record is slot 0's; in one, the player
    // slot of the actor's id.
    EXPECT_EQ(host.calls[1], "1314f0(4ffb50,0)");
    host.calls.clear();
    memory.write(0x5721C8, 1, 1);
    memory.write(kActor + 12, 4, 0x03000000);
    memory.write(0x48A2D0, 4, std::bit_cast<std::uint32_t>(1.0f));
    run(clips_for_actor, host, memory, {kActor, 3});
    EXPECT_EQ(host.calls[2], "1314f0(4ffb50,2)");
}

TEST(SpawnedNpcItems, WeaponRecordLookupSendsOutOfRangeIdsToRecordZero) {
    const struct {
        std::uint32_t id;
        std::uint32_t record;
    } cases[] = {{0, kRecords}, {3, kRecords + 3 * 320}, {4, kRecords}, {0xFFFFFFFF, kRecords}};
    for (const auto& c : cases) {
        SpawnedTestHost host;
        LevelLoadMemory memory;
        memory.write(kWeapons + 4, 4, 0x620000);
        memory.write(0x620000 + 4, 4, 4);
        memory.write(kWeapons + 20, 4, kRecords);
        EXPECT_EQ(run(weapon_record_lookup, host, memory, {kWeapons, c.id}), c.record) << c.id;
    }
}

// The inventory of an actor, a weapon table with records 0..9 and the class
// and attach tables.
struct Armoury {
    SpawnedTestHost host;
    LevelLoadMemory memory;

    Armoury() {
        memory.write(0x4FFD30, 4, kWeapons);
        memory.write(kWeapons + 4, 4, 0x620000);
        memory.write(0x620000 + 4, 4, 10);
        memory.write(kWeapons + 20, 4, kRecords);
        for (std::uint32_t slot = 0; slot < 8; ++slot) {
            memory.write(kInventory + 8 + 16 * slot, 4, 0xFFFFFFFF);
        }
        memory.write(kInventory + 136, 4, kActor);
        memory.write(kInventory + 132, 1, 2);
        for (std::uint32_t i = 0; i < 16; ++i) memory.write(0x489D70 + i, 1, 0x20 + i);
    }
    std::uint32_t record(std::uint32_t id) { return kRecords + id * 320; }
    void weapon(std::uint32_t id, std::uint32_t weapon_class, std::uint32_t slot,
                std::uint32_t clip, std::uint32_t clips, std::uint32_t model) {
        memory.write(record(id) + 48, 1, weapon_class);
        memory.write(0x489D60 + weapon_class, 1, slot);
        memory.write(record(id) + 112, 4, clip);
        memory.write(record(id) + 116, 4, clips);
        memory.write(record(id) + 316, 4, model);
    }
    std::uint32_t add(std::uint32_t id, std::uint32_t with_clips, std::uint32_t announce,
                      std::uint32_t byte5 = 0) {
        return run(inventory_add, host, memory,
                   {kInventory, id, with_clips, 0, announce, byte5, 0x1F00000});
    }
};

TEST(SpawnedNpcItems, InventoryAddFillsTheSlotClipsAndModel) {
    Armoury a;
    a.weapon(4, 9, 0, 30, 3, 0x650000);
    EXPECT_EQ(a.add(4, 1, 0), 0u);
    // Slot 0: weapon, clip and reserve (3 clips of 30, unscaled without a
    // component).
    EXPECT_EQ(word(a.memory, kInventory + 8), 4u);
    EXPECT_EQ(word(a.memory, kInventory + 12), 30u);
    EXPECT_EQ(word(a.memory, kInventory + 16), 90u);
    EXPECT_EQ(word(a.memory, 0x1F00000 - 72), a.record(4));
    // The model attaches at the attach table's byte for slot 0.
    EXPECT_EQ(a.host.calls.back(), "38c5e0(100060)");
    EXPECT_EQ(word(a.memory, kActor + 96 + 9232 + 4 * 0x20), 0x650000u);

    // The same weapon again goes to the empty second hand, which attaches at
    // its table byte (slot 1 with the held slot 2) and without clips is empty.
    a.memory.write(kInventory + 24 + 4, 4, 7);
    EXPECT_EQ(a.add(4, 0, 0), 0u);
    EXPECT_EQ(word(a.memory, kInventory + 24), 4u);
    EXPECT_EQ(word(a.memory, kInventory + 28), 0u);
    EXPECT_EQ(word(a.memory, kInventory + 32), 0u);
    EXPECT_EQ(word(a.memory, kActor + 96 + 9232 + 4 * 0x21), 0x650000u);

    // A third copy, with both hands full, replaces slot 0.
    EXPECT_EQ(a.add(4, 0, 0), 0u);
    EXPECT_EQ(word(a.memory, kInventory + 12), 0u);
}

TEST(SpawnedNpcItems, InventoryAddAttachSlotsAnnouncementAndNetworkEvent) {
    // The held slot takes the table's byte 8 further on; slot 1 with held
    // slot 0 attaches at 1; slots 6 and 7 clear the actor's byte.
    struct Case {
        std::uint32_t slot;
        std::uint32_t held;
        std::uint32_t attach;
    };
    const Case cases[] = {{2, 2, 0x2A}, {2, 0, 0x22}, {1, 0, 1}, {6, 0, 0x26}, {7, 7, 0x2F}};
    for (const Case& c : cases) {
        Armoury a;
        a.memory.write(kInventory + 132, 1, c.held);
        a.weapon(5, 3, c.slot, 0, 0, 0x660000);
        a.memory.write(kActor + 9378 + c.attach, 1, 0x99);
        a.add(5, 0, 0);
        EXPECT_EQ(word(a.memory, kActor + 96 + 9232 + 4 * c.attach), 0x660000u) << c.slot;
        const bool cleared = c.slot == 6 || c.slot == 7;
        EXPECT_EQ(spawned_actor_read(a.memory, kActor + 9378 + c.attach, 1), cleared ? 0u : 0x99u);
    }

    // Announced in a network game: the announcement, and the weapon event
    // posted from the stack.
    Armoury a;
    a.memory.write(0x5721C8, 1, 1);
    a.weapon(2, 1, 3, 0, 0, 0);
    a.memory.write(a.record(2) + 240, 1, 5);
    a.memory.write(kInventory, 4, 0x680000);
    a.add(2, 1, 1);
    const std::uint32_t s = 0x1F00000;
    const std::vector<std::string> expected = {"147840(600000,2)",       "145710(600000,2,0)",
                                               "1861f0(100000,0)",       "3c9e30(1efffc0,52acc8)",
                                               "3c9420(1efffc0,100000)", "3c9d60(1efffc0)"};
    EXPECT_EQ(a.host.calls, expected);
    EXPECT_EQ(word(a.memory, 0x680000), a.record(2));  // the word the inventory points at
    EXPECT_EQ(word(a.memory, s - 8), 3u);
    EXPECT_EQ(spawned_actor_read(a.memory, s - 12, 1), 2u);
    EXPECT_EQ(word(a.memory, s - 36), 64u);
    EXPECT_EQ(spawned_actor_read(a.memory, s - 32, 1), 4u);
    EXPECT_EQ(spawned_actor_read(a.memory, s - 20, 1), 5u);
    EXPECT_EQ(word(a.memory, s - 64), 0x4DE610u);
    // Byte 5 set: no event.
    a.host.calls.clear();
    a.add(2, 1, 0, 1);
    const std::vector<std::string> quiet = {"147840(600000,2)", "1861f0(100000,0)"};
    EXPECT_EQ(a.host.calls, quiet);
}

TEST(SpawnedNpcItems, EquipFirstAndTheInventoryDestructor) {
    Armoury a;
    a.host.answers[0x142C50] = 0x42;
    EXPECT_EQ(run(inventory_equip_first, a.host, a.memory, {kInventory}), 0u);
    EXPECT_TRUE(a.host.calls.empty());
    a.memory.write(kInventory + 8 + 16 * 6, 4, 1);  // slot 6 is not looked at
    EXPECT_EQ(run(inventory_equip_first, a.host, a.memory, {kInventory}), 0u);
    a.memory.write(kInventory + 8 + 16 * 3, 4, 1);
    a.memory.write(kInventory + 8 + 16 * 5, 4, 1);
    EXPECT_EQ(run(inventory_equip_first, a.host, a.memory, {kInventory}), 0x42u);
    EXPECT_EQ(a.host.calls, std::vector<std::string>{"142c50(200000,3,0)"});

    SpawnedTestHost host;
    LevelLoadMemory memory;
    memory.write(kInventory, 4, 0x690000);
    memory.write(kInventory + 212, 4, 0x6A0000);
    memory.write(0x6A0000, 4, 0x4E0000);
    memory.write(0x4E0000 + 8, 4, 0xB00008);
    memory.write(kInventory + 216, 4, 0x6B0000);
    EXPECT_EQ(run(inventory_destructor, host, memory, {kInventory, 1}), kInventory);
    const std::vector<std::string> expected = {
        "266470(690000,ffffffff)", "36b130(0,690000,49b1d0,4ce)",
        "144ba0(200000,0)",        "144ba0(200000,1)",
        "b00008(6a0000,1)",        "40c9a0(6b0000)",
        "3cb230(6b0000,3dcccccd)", "100740(200000)"};
    EXPECT_EQ(host.calls, expected);
    EXPECT_EQ(run(inventory_destructor, host, memory, {0, 1}), 0u);
}

TEST(SpawnedNpcItems, ModelAttachAndItsRefresh) {
    SpawnedTestHost host;
    LevelLoadMemory memory;
    constexpr std::uint32_t kModel = 0x700000;
    constexpr std::uint32_t kFirst = 0x710000;
    constexpr std::uint32_t kSecond = 0x720000;
    memory.write(kModel + 11276, 1, 2);  // row 2 of both tables
    // The two tables share their bytes (A starts 24 bytes into B); each byte
    // holds its distance from B's start plus 0x70, past 0x7F negative.
    for (std::uint32_t i = 0; i < 256; ++i) memory.write(0x571510 + i, 1, i + 0x70);
    const auto in_table = [](std::uint32_t table, std::uint32_t column) {
        const std::uint32_t i = table - 0x571510 + 96 + column;
        return static_cast<std::uint32_t>(static_cast<std::int8_t>(i + 0x70));
    };
    constexpr std::uint32_t kTableA = 0x571528;
    constexpr std::uint32_t kTableB = 0x571510;
    // An attachment of class 8 or more is refused and nothing changes.
    memory.write(kSecond + 1036, 1, 8);
    EXPECT_EQ(run(model_attach, host, memory, {kModel, 1, kSecond}), 0u);
    EXPECT_TRUE(host.calls.empty());
    memory.write(kSecond + 1036, 1, 7);
    memory.write(kSecond + 1037, 1, 10);
    EXPECT_EQ(run(model_attach, host, memory, {kModel, 1, kSecond}), kModel + 4);
    EXPECT_EQ(host.calls, std::vector<std::string>{"38c5e0(700000)"});
    const std::uint32_t one = std::bit_cast<std::uint32_t>(1.0f);
    EXPECT_EQ(word(memory, kModel + 9236), kSecond);
    EXPECT_EQ(word(memory, kModel + 9188), one);
    EXPECT_EQ(word(memory, kModel + 9192), in_table(kTableA, 10));
    EXPECT_EQ(word(memory, kModel + 9196), in_table(kTableA, 11));
    EXPECT_EQ(in_table(kTableA, 10), static_cast<std::uint32_t>(-14));
    EXPECT_EQ(word(memory, kModel + 9172), 0u);

    // The first attachment: its pair from B (signed), then the second pair
    // from A at its other column, both values from the same byte.
    memory.write(kFirst + 1037, 1, 4);
    memory.write(kFirst + 1038, 1, 20);
    EXPECT_EQ(run(model_attach, host, memory, {kModel, 0, kFirst}), kModel);
    EXPECT_EQ(word(memory, kModel + 9172), one);
    EXPECT_EQ(word(memory, kModel + 9176), in_table(kTableB, 4));
    EXPECT_EQ(word(memory, kModel + 9180), in_table(kTableB, 5));
    EXPECT_EQ(in_table(kTableB, 4), static_cast<std::uint32_t>(-44));
    EXPECT_EQ(word(memory, kModel + 9192), in_table(kTableA, 20));
    EXPECT_EQ(word(memory, kModel + 9196), in_table(kTableA, 20));
    EXPECT_EQ(word(memory, kModel + 9188), one);

    // Detaching both clears the weights.
    run(model_attach, host, memory, {kModel, 0, 0});
    run(model_attach, host, memory, {kModel, 1, 0});
    EXPECT_EQ(word(memory, kModel + 9172), 0u);
    EXPECT_EQ(word(memory, kModel + 9188), 0u);
}

TEST(SpawnedNpcItems, StringsAndTheItemList) {
    SpawnedTestHost host;
    LevelLoadMemory memory;
    memory.write_string(0x9000, "Guard");
    EXPECT_EQ(run(zh_strlen, host, memory, {0x9000}), 5u);
    EXPECT_EQ(run(zh_strlen, host, memory, {0x9100}), 0u);
    EXPECT_EQ(run(zh_strcpy, host, memory, {0x9200, 0x9000}), 0x9200u);
    EXPECT_EQ(run(zh_strlen, host, memory, {0x9200}), 5u);
    EXPECT_EQ(spawned_actor_read(memory, 0x9205, 1), 0u);
    EXPECT_TRUE(memory.contains(0x9205));
    memory.write(0x9300, 4, 0xFFFFFFFF);
    EXPECT_EQ(run(item_list_init, host, memory, {0x9300}), 0x9300u);
    EXPECT_EQ(word(memory, 0x9300), 0u);
    EXPECT_EQ(spawned_actor_read(memory, 0x930C, 1), 1u);
    EXPECT_EQ(error_of([&] { run(zh_strcpy, host, memory, {0x9200}); }),
              "ZH strcpy requires two arguments");
}

}  // namespace spawned_npc_items_test
