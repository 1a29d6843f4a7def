/*
 * Runs the service table for spawned actors, which picks a routine by its console address, over an
 * emulated memory. RecordingHost takes the calls that the services pass outward and notes them as
 * text, so the tests can check three things: what a service returned, what it left in memory and
 * which calls it made in which order. The refusal tests also check that host and memory are
 * untouched after the error. The constructor test is the largest, following one long sequence
 * through its branches. The last test plugs the same table into the teardown of a spawned NPC.
 */
#include "spawned_actor_services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "agent_data.h"
#include "error_text.h"
#include "level_load_memory.h"
#include "spawned_actor_host.h"
#include "spawned_npc_teardown.h"
#include "spawned_npc_teardown_log.h"

namespace spawned_actor_services_test {
using namespace tovik;
using tovik::test::error_of;

// Writes no prefix and no leading zeros, so the expected calls spell address 0x01000000 as
// 1000000.
std::string hex(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(v));
    return text;
}

// Records each call as "address(arg,arg)" in lower-case hexadecimal and
// answers the few routines whose results the constructor keeps.
struct RecordingHost : SpawnedActorHost {
    std::vector<std::string> calls;
    // Raised before it is handed out, so the first node is 0x700001 and the sixth 0x700006. The
    // distinct values show which node went into which call.
    std::uint32_t next_node = 0x700000;
    std::uint32_t allocation = 0x880000;

    // The memory is left unused, so a change that a test finds there was made by the service and
    // not by this host.
    std::uint32_t call(LevelLoadMemory&, std::uint32_t address,
                       std::span<const std::uint32_t> args) override {
        std::string line = hex(address) + "(";
        for (std::size_t i = 0; i < args.size(); ++i) line += (i ? "," : "") + hex(args[i]);
        calls.push_back(line + ")");
        // The answers can be found again in the built object: 0x12345678 at +3098 and 0x990000 at
        // +3524 and +3534. Unlisted addresses answer 0.
        switch (address) {
            case 0x136080:
                return ++next_node;
            case 0x1B7940:
                return 0x12345678;
            case 0x36B180:
                return allocation;
            case 0x144DC0:
                return 0x990000;
            default:
                return 0;
        }
    }
};

std::uint32_t run(RecordingHost& host, LevelLoadMemory& memory, std::uint32_t address,
                  std::vector<std::uint32_t> args) {
    return spawned_actor_services(host, memory, address, args);
}

TEST(SpawnedActorServices, EveryServiceChecksItsArgumentCountBeforeItRuns) {
    struct Case {
        std::uint32_t address;
        std::size_t count;
        const char* message;
    };
    const Case cases[] = {
        {0x00129360, 2, "ZH strcpy requires two arguments"},
        {0x001294f8, 1, "ZH strlen requires one argument"},
        {0x0012f370, 1, "AI player predicate requires one argument"},
        {0x001314f0, 2, "Agent record accessor requires two arguments"},
        {0x00143c50, 1, "Inventory equip-first requires one argument"},
        {0x00143df0, 7, "Inventory add requires seven arguments"},
        {0x00144c70, 2, "Inventory destructor requires two arguments"},
        {0x00147840, 2, "Weapon record lookup requires two arguments"},
        {0x00158550, 2, "AI component destructor requires two arguments"},
        {0x00158bc0, 2, "AI runtime initializer requires two arguments"},
        {0x0016f5b0, 2, "Spawned actor AI base requires two arguments"},
        {0x00184cd0, 1, "Spawned NPC +3598 accessor requires one argument"},
        {0x001861f0, 2, "Clips for actor requires two arguments"},
        {0x001a02c0, 1, "Actor unlink requires one argument"},
        {0x001ae450, 4, "Spawned actor AI requires four arguments"},
        {0x001b57c0, 2, "Spawned NPC destructor requires two arguments"},
        {0x001b5fe0, 10, "Spawned NPC body requires ten arguments"},
        {0x001b6a60, 1, "Item list init requires one argument"},
        {0x001b8130, 9, "Reset actor constructor requires nine arguments"},
        {0x002300d0, 2, "AI component binding requires two arguments"},
        {0x00332f90, 2, "Agent unlock test requires two arguments"},
        {0x0038c5e0, 1, "Model attach refresh requires one argument"},
        {0x0038c7d0, 3, "Model attach requires three arguments"},
        {0x003cce30, 2, "Actor component attachment requires two arguments"},
        {0x003ccf30, 1, "Component release requires one argument"},
    };
    for (const Case& c : cases) {
        // Tries one argument too few and one too many. The smallest count in the table is 1, so
        // the subtraction gives 0 at the least and does not wrap.
        for (const std::size_t count : {c.count - 1, c.count + 1}) {
            RecordingHost host;
            LevelLoadMemory memory;
            // Each argument is 0x1000, so a service that wrote through one of them before checking
            // the count would leave that address in memory.
            const std::vector<std::uint32_t> args(count, 0x1000);
            EXPECT_THROW(run(host, memory, c.address, args), std::invalid_argument) << c.message;
            EXPECT_EQ(error_of([&] { run(host, memory, c.address, args); }), c.message);
            EXPECT_TRUE(host.calls.empty()) << c.message;
            EXPECT_FALSE(memory.contains(0x1000)) << c.message;
        }
    }
    RecordingHost host;
    LevelLoadMemory memory;
    // An address outside the table raises runtime_error, while a wrong argument count raises
    // invalid_argument. The message gives the address with eight digits.
    EXPECT_THROW(run(host, memory, 0x00123456, {}), std::runtime_error);
    EXPECT_EQ(error_of([&] { run(host, memory, 0x00123456, {}); }),
              "Spawned actor: unhosted ZH service at 00123456");
    // The NPC AI's routines run behind the table: a weapon lookup of an id
    // past the table's count gives record 0.
    memory.write(0x5000 + 4, 4, 0x6000);
    memory.write(0x6000 + 4, 4, 3);
    memory.write(0x5000 + 20, 4, 0x70000);
    // The word at 0x5000 + 4 points to 0x6000, whose word +4 holds the count 3, and the word at
    // 0x5000 + 20 is the start of the records, each 320 bytes long. Id 2 gives 0x70000 + 640; id 3
    // is no longer below the count.
    EXPECT_EQ(run(host, memory, 0x00147840, {0x5000, 2}), 0x70000u + 2 * 320);
    EXPECT_EQ(run(host, memory, 0x00147840, {0x5000, 3}), 0x70000u);
    EXPECT_EQ(error_of([&] {
                  run(host, memory, 0x001ae450, {0x1000, 1, 0, 0});
              }),
              "Spawned actor AI: only role 2 is hosted");
}

TEST(SpawnedActorServices, ReadsWritesAndTheSmallServices) {
    LevelLoadMemory memory;
    RecordingHost host;
    EXPECT_EQ(error_of([&] { spawned_actor_read(memory, 0x100, 3); }), "spawned actor read size");
    EXPECT_THROW(spawned_actor_read(memory, 0x100, 3), std::invalid_argument);
    EXPECT_EQ(error_of([&] { spawned_actor_write(memory, 0x100, 8, 1); }),
              "spawned actor write size");
    // The write takes one byte at an odd address. Memory is little-endian, so the word at 0x100
    // reads 0x0000AB00. The 2-byte write after it keeps only the low half of its value, 0x5678.
    spawned_actor_write(memory, 0x101, 1, 0xAB);
    spawned_actor_write(memory, 0x104, 2, 0x12345678);
    memory.sealed = true;  // unwritten bytes still read 0
    EXPECT_EQ(spawned_actor_read(memory, 0x100, 4), 0xAB00u);
    EXPECT_EQ(spawned_actor_read(memory, 0x104, 4), 0x5678u);
    EXPECT_EQ(spawned_actor_read(memory, 0x9000, 2), 0u);
    memory.sealed = false;

    memory.write_string(0x1000, "abc");
    // Puts a non-zero byte where the terminator of "abc" will land, since an unwritten byte would
    // read 0 even if the copy had stopped too early.
    spawned_actor_write(memory, 0x2003, 1, 0x55);
    EXPECT_EQ(run(host, memory, 0x129360, {0x2000, 0x1000}), 0x2000u);
    EXPECT_EQ(run(host, memory, 0x1294f8, {0x2000}), 3u);
    EXPECT_EQ(spawned_actor_read(memory, 0x2003, 1), 0u);  // the terminator came along
    EXPECT_EQ(run(host, memory, 0x1294f8, {0x5000}), 0u);

    EXPECT_EQ(run(host, memory, 0x12f370, {0x2000}), 0u);
    spawned_actor_write(memory, 0x6000 + 0x3598, 1, 1);
    EXPECT_EQ(run(host, memory, 0x184cd0, {0x6000}), 1u);

    // Words 0 and +C start as all ones, so that clearing the first shows, and so does the fact
    // that only the lowest byte of the second is set to 1.
    spawned_actor_write(memory, 0x7000, 4, 0xFFFFFFFF);
    spawned_actor_write(memory, 0x700C, 4, 0xFFFFFFFF);
    EXPECT_EQ(run(host, memory, 0x1b6a60, {0x7000}), 0x7000u);
    EXPECT_EQ(spawned_actor_read(memory, 0x7000, 4), 0u);
    EXPECT_EQ(spawned_actor_read(memory, 0x7008, 4), 0u);
    EXPECT_EQ(spawned_actor_read(memory, 0x700C, 4), 0xFFFFFF01u);  // byte +C only
    // None of the services in this test went out to the host.
    EXPECT_TRUE(host.calls.empty());
}

TEST(SpawnedActorServices, AgentRecordWordsAndUnlockFlags) {
    LevelLoadMemory memory;
    RecordingHost host;
    constexpr std::uint32_t record = 0x3000;
    spawned_actor_write(memory, record + 0x1D8, 4, 2);
    spawned_actor_write(memory, record + 0x1C8, 4, 0x10);
    spawned_actor_write(memory, record + 0x1C8 + 8, 4, 0x77);
    // Index -1 stands for the index stored at +1D8. That is 2 here, so the word read is at 1C8 + 2
    // * 4, which holds 0x77. Through the service the same index arrives as 0xFFFFFFFF.
    EXPECT_EQ(agent_record_word(memory, record, -1), 0x77u);
    EXPECT_EQ(agent_record_word(memory, record, 0), 0x10u);
    EXPECT_EQ(run(host, memory, 0x1314f0, {record, 0xFFFFFFFF}), 0x77u);

    spawned_actor_write(memory, record + 0xB08, 4, 0x2);      // flag 1
    spawned_actor_write(memory, record + 0xB08 + 4, 4, 0x1);  // flag 32
    struct Case {
        std::uint32_t flag;
        std::uint32_t set;
    };
    // Flag n is bit n % 32 of word n / 32, counted from +B08, after n is reduced modulo 256: 257
    // reads flag 1, 288 reads flag 32, and 0x100 reads flag 0, which is not set.
    for (const Case& c :
         {Case{1, 1}, Case{257, 1}, Case{2, 0}, Case{32, 1}, Case{288, 1}, Case{0x100, 0}}) {
        EXPECT_EQ(agent_unlock_test(memory, record, c.flag), c.set) << c.flag;
        EXPECT_EQ(run(host, memory, 0x332f90, {record, c.flag}), c.set) << c.flag;
    }

    AgentData agent;
    agent.set_word(0xB08, 0x2);             // flag 1
    // Word 9 starts at flag 288 and 0x1000 is its bit 12, so this sets flag 300.
    agent.set_word(0xB08 + 4 * 9, 0x1000);  // flag 300
    EXPECT_TRUE(agent_unlock_bit(agent, 257));
    EXPECT_TRUE(agent_unlock_bit(agent, 1));
    EXPECT_FALSE(agent_unlock_bit(agent, 300));  // 300 mod 256 is flag 44
    const std::vector<AgentUnlockRow> rows = {
        {"first", 1, 10}, {"far", 300, 20}, {"unset", 2, 30}, {"last", 575, 40}};
    // Unlike agent_unlock_bit, the row lookup does not wrap at 256: 300 is read as itself and its
    // value 20 is returned. Bit 575 is the last one allowed, in byte +b4f; it is accepted but not
    // set, so its row adds nothing.
    EXPECT_EQ(agent_unlock_row(agent, rows), (std::vector<std::uint32_t>{10, 20}));
    // The first bit past the end and a negative one. The good row before the bad one does not
    // help: the whole call raises.
    for (const std::int32_t bad : {576, -1}) {
        const std::vector<AgentUnlockRow> table = {{"first", 1, 10}, {"bad", bad, 5}};
        EXPECT_EQ(error_of([&] { agent_unlock_row(agent, table); }),
                  "00332ac0: unlock row bad bit " + std::to_string(bad) + " outside +b08..+b4f");
    }
}

TEST(SpawnedActorServices, ConstructorRefusesBeforeItWrites) {
    struct Case {
        std::uint32_t object;
        std::uint32_t role;
        const char* error;
    };
    for (const Case& c : {Case{0x1000000, 1, "Spawned actor: only solo role 2 is hosted"},
                          Case{0, 2, "Spawned actor: required ZH actor is null"}}) {
        LevelLoadMemory memory;
        RecordingHost host;
        // The role is the seventh argument and the ninth is the parent's address. 0x20000F8 is
        // eight bytes below it, in the area that a successful construction clears, so it has to
        // stay unwritten here.
        const std::vector<std::uint32_t> args = {c.object, 0, 0, 0, 0, 0, c.role, 0, 0x2000100};
        EXPECT_EQ(error_of([&] { run(host, memory, 0x1b8130, args); }), c.error);
        EXPECT_TRUE(host.calls.empty());
        EXPECT_FALSE(memory.contains(0x1000000));
        EXPECT_FALSE(memory.contains(0x20000F8));
    }
}

TEST(SpawnedActorServices, ConstructorWritesTheObjectAndCallsInTheConsoleOrder) {
    struct Case {
        bool heap_lock;
        std::uint32_t allocation;  // 0: the allocator failed
        std::uint32_t appearance;  // the parent's appearance block, 0 none
        std::uint32_t serial;      // the parent's +10
    };
    // The two cases take opposite sides of each branch: heap lock, failed allocation, appearance
    // block and serial. A serial of 0xFFFFFFFF means that the parent has none to pass on.
    const Case cases[] = {
        {false, 0x880000, 0, 7},
        {true, 0, 0x4000008, 0xFFFFFFFF},
    };
    constexpr std::uint32_t a0 = 0x1000000;
    constexpr std::uint32_t a8 = 0x2000100;
    for (const Case& c : cases) {
        LevelLoadMemory memory;
        RecordingHost host;
        host.allocation = c.allocation;
        // These words of the parent come back in the calls: 0xAAAA is the second argument of
        // 393760, and the 5 at +8 is the seventh argument of 1b5fe0.
        spawned_actor_write(memory, a8, 4, 0xAAAA);
        spawned_actor_write(memory, a8 + 8, 4, 5);
        spawned_actor_write(memory, a8 + 0x10, 4, c.serial);
        spawned_actor_write(memory, a8 + 0x18, 4, c.appearance);
        spawned_actor_write(memory, a8 - 3, 1, 0x99);  // cleared with the 8 bytes before a8
        spawned_actor_write(memory, 0x4BDD00, 4, 0x4321);
        spawned_actor_write(memory, 0x4EE968, 4, 40);
        spawned_actor_write(memory, 0x533880, 1, c.heap_lock ? 1 : 0);
        spawned_actor_write(memory, 0x533888, 4, 3);
        // The parent's pointer 0x4000008 is rounded down to a multiple of 16, which gives this
        // address. The copy is 1088 bytes long, so 0x5A at offset 1087 is the last byte taken and
        // 0x6B must stay behind.
        spawned_actor_write(memory, 0x4000000, 4, 0xBEEF);       // the block, 16-aligned
        spawned_actor_write(memory, 0x4000000 + 1087, 1, 0x5A);  // its last byte
        spawned_actor_write(memory, 0x4000000 + 1088, 1, 0x6B);  // past it

        // The arguments all differ, so a swapped pair would show. The 0x22 appears in no call to
        // the host; it is stored in the object at +3548.
        EXPECT_EQ(run(host, memory, 0x1b8130, {a0, 0x11, 0x22, 0x33, 0x44, 0x55, 2, 0x77, a8}), a0);

        // Each result of 136080 goes into the 132020 call right after it, so the order of these
        // pairs matters. Addresses from 2000090 to 20000fc lie just below the parent's address
        // 2000100 and serve as scratch space for the constructor.
        std::vector<std::string> want = {"393760(1000000,aaaa,49d010)",
                                         "1b7ae0(1003030)",
                                         "136080()",
                                         "132020(1003040,700001)",
                                         "1b7a40(1003050)",
                                         "1b79f0(1003088)",
                                         "136080()",
                                         "132020(10030b0,700002)",
                                         "136080()",
                                         "132020(10030d0,700003)",
                                         "17f0e0(10030f0)",
                                         "136080()",
                                         "132020(10031c0,700004)",
                                         "1b7940(1003030,0,bf800000)",
                                         "1b7930(1003050,41700000)",
                                         "1b7920(10030f0,41200000)",
                                         "1b78f0(1003200)",
                                         "1b78f0(1003204)",
                                         "1b78f0(1003208)",
                                         "1b75b0(100320c)",
                                         "1b75b0(1003220)",
                                         "1b75b0(1003234)",
                                         "1b7580(1003248)",
                                         "1b7580(1003250)",
                                         "1b7580(1003258)",
                                         "136540(10032a0,20000fc,20000f8)",
                                         "136080()",
                                         "132020(10032d0,700005)",
                                         "1364b0(10032e0)",
                                         "22eca0(10033f0)",
                                         "190060(20000a0)",
                                         "17cd90(10034a0,20000a0)",
                                         "17f960(2000090)",
                                         "132020(10034c0,2000090)",
                                         "136080()",
                                         "132020(10034d0,700006)"};
        // The lock calls bracket the allocation and nothing else, and both are left out when the
        // byte at 0x533880 is 0.
        if (c.heap_lock) want.push_back("10dc40(9)");
        want.push_back("36b180(0,f8,49d8d0,1c0)");
        if (c.heap_lock) want.push_back("10dca8(9)");
        // A failed allocation skips the call that would set up the new block, but construction
        // goes on to the body call.
        if (c.allocation != 0) want.push_back("144dc0(880000,1000000,0)");
        // With an appearance block, the third argument 33 is replaced by 0. The last argument is
        // the parent's address less 0x120.
        want.push_back(std::string("1b5fe0(1000000,11,") + (c.appearance != 0 ? "0" : "33") +
                       ",44,0,55,5,2,77,1ffffe0)");
        // The loop stops at the shorter list, so a missing or extra call is reported by the size
        // check without reading past either end, and the first wrong call by its index.
        EXPECT_EQ(host.calls.size(), want.size());
        for (std::size_t i = 0; i < std::min(want.size(), host.calls.size()); ++i)
            EXPECT_EQ(host.calls[i], want[i]) << i;

        const auto word = [&](std::uint32_t offset) {
            return spawned_actor_read(memory, a0 + offset, 4);
        };
        EXPECT_EQ(word(0x0), 0x4DA690u);
        EXPECT_EQ(word(0x30), 1u);
        EXPECT_EQ(word(0x3098), 0x12345678u);
        EXPECT_EQ(word(0x30A4), 0xFF7FFFFFu);
        EXPECT_EQ(spawned_actor_read(memory, a0 + 0x303C, 1), 1u);
        EXPECT_EQ(spawned_actor_read(memory, a0 + 0x31DC, 1), 1u);
        EXPECT_EQ(word(0x31F4), 0xBF800000u);
        EXPECT_EQ(word(0x31F8), 0x4212C28Fu);
        EXPECT_EQ(word(0x32A0), 0x4DA2F0u);
        EXPECT_EQ(word(0x33CC), 0x4321u);
        EXPECT_EQ(spawned_actor_read(memory, a8 - 0x10, 4), 0xFFFFFFFFu);
        EXPECT_EQ(word(0x347C), 0xFFFFFFFFu);
        EXPECT_EQ(word(0x3484), 0xFFFFFFFEu);
        EXPECT_EQ(word(0x3514), 0xFFFFFFFFu);
        EXPECT_EQ(spawned_actor_read(memory, a0 + 0x3518, 1), 0xFFu);
        EXPECT_EQ(word(0x3530), 0x4DA7A8u);  // its top byte cleared again: +3533 = 0
        EXPECT_EQ(word(0x3540), 0x3F800000u);
        EXPECT_EQ(word(0x3548), 0x22u);
        // Three pairs of words eight bytes apart, each a 0 followed by 0xFFFFFFFE.
        for (const std::uint32_t at : {0x354Cu, 0x3554u, 0x355Cu}) {
            EXPECT_EQ(word(at), 0u);
            EXPECT_EQ(word(at + 4), 0xFFFFFFFEu);
        }
        EXPECT_EQ(word(0x3578), 0x3F800000u);
        EXPECT_EQ(word(0x357C), 0x80000000u);
        EXPECT_EQ(spawned_actor_read(memory, a0 + 0x3598, 1), 1u);
        // Both fields hold what 144dc0 returned, not the address of the allocation, and are 0 if
        // there was no allocation.
        const std::uint32_t member = c.allocation != 0 ? 0x990000u : 0u;
        EXPECT_EQ(word(0x3524), member);
        EXPECT_EQ(word(0x3534), member);
        EXPECT_EQ(spawned_actor_read(memory, a8 - 4, 4), 0u);
        // The depth reads 3 after both cases, so each change made for the heap lock has to be
        // undone by the time the constructor returns.
        EXPECT_EQ(spawned_actor_read(memory, 0x533888, 4), 3u);  // the lock depth is back
        // The serial: the parent's, or the next of the counter.
        EXPECT_EQ(word(0x31F0), c.serial == 0xFFFFFFFF ? 40u : c.serial);
        // The counter moves on only if a serial was taken from it: from 40 to 41 in the second
        // case, while the first keeps the parent's 7 and leaves it at 40.
        EXPECT_EQ(spawned_actor_read(memory, 0x4EE968, 4), c.serial == 0xFFFFFFFF ? 41u : 40u);
        if (c.appearance != 0) {
            EXPECT_EQ(word(0xA0), 0xBEEFu);
            EXPECT_EQ(spawned_actor_read(memory, a0 + 0xA0 + 1087, 1), 0x5Au);
            // The source has 0x6B at this offset, so a copy that ran one byte too far would show
            // here.
            EXPECT_EQ(spawned_actor_read(memory, a0 + 0xA0 + 1088, 1), 0u);
        } else {
            // Without an appearance block nothing at all is written to this area; it is not even
            // filled with zeros.
            EXPECT_FALSE(memory.contains(a0 + 0xA0));
        }
    }
}

TEST(SpawnedActorServices, ServeADeferredNpcsTeardownThroughTheNpcAiRoutines) {
    // The teardown host hands the controller release, the component's
    // destructor and the accessors on to this table.
    std::vector<std::string> done;
    SpawnedNpcTeardownContext context;
    context.effect_slot_off = [&](std::uint32_t s) { done.push_back("slot " + std::to_string(s)); };
    context.release_hand = [&](std::uint32_t h) { done.push_back("hand " + std::to_string(h)); };
    context.release_routes = [&] { done.push_back("routes"); };
    context.stop_stun_sound = [&] { done.push_back("stun sound"); };
    // Passing the real table instead of a recording stub makes the teardown run the services
    // tested above.
    context.spawned_actor_services = spawned_actor_services;
    SpawnedNpcTeardownInput input;
    input.ai_byte = 1;
    const std::vector<std::string> log = teardown_spawned_npc(input, context);
    // Has to stop the test, since the slice below takes entries 4 to 15 and would run past the end
    // of a shorter log.
    ASSERT_GE(log.size(), 16u);
    const std::vector<std::string> release(log.begin() + 4, log.begin() + 16);
    const std::vector<std::string> expected =
        tovik::test::teardown_log({{"3ccf30(1000000)"}, tovik::test::kTeardownControllerRelease});
    EXPECT_EQ(release, expected);
    // The release of the controller comes early in the log; this call has to remain the very last.
    EXPECT_EQ(log.back(), "392c10(1000000)");
    // The callbacks run in a fixed order as well: both hands, the routes, the three effect slots
    // and the stun sound at the end.
    const std::vector<std::string> callbacks = {"hand 0", "hand 1", "routes",    "slot 0",
                                                "slot 1", "slot 2", "stun sound"};
    EXPECT_EQ(done, callbacks);
}

}  // namespace spawned_actor_services_test
