/*
 * Runs the routine that turns a prepared actor image into a spawned character, and the matching
 * destructor, with a host that logs nested calls instead of running them. A shared fixture seeds
 * the actor, its table, the spawn arguments and a model that is found; each test then changes a
 * few words or answers and compares the log and the resulting fields. Much of the checking is
 * about order, because the body passes addresses inside its simulated stack frame and reuses
 * results of earlier calls. Log lines show the called address and its arguments in hex.
 */
#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <string>
#include <vector>

#include "error_text.h"
#include "level_load_memory.h"
#include "spawned_actor_image.h"
#include "spawned_npc_routines.h"
#include "spawned_test_host.h"

namespace spawned_npc_body_test {
using namespace tovik;
using tovik::test::error_of;
using tovik::test::SpawnedTestHost;

constexpr std::uint32_t kActor = 0x100000;
constexpr std::uint32_t kActorTable = 0x4DA690;
// The top of the simulated stack. Locals lie below it, so 1effe80 in a log line is kStack - 384
// and 1effec0 is kStack - 320.
constexpr std::uint32_t kStack = 0x1F00000;
constexpr std::uint32_t kBlocks = 0x900000;
constexpr std::uint32_t kModelName = 0x910000;
constexpr std::uint32_t kWeaponPair = 0x920000;
constexpr std::uint32_t kName = 0x930000;
constexpr std::uint32_t kModelRecord = 0x940000;

std::uint32_t word(LevelLoadMemory& memory, std::uint32_t address) {
    return spawned_actor_read(memory, address, 4);
}

// Returns the first match. A miss is reported without stopping the test and yields the log's size,
// so the position is usable as an index just when the line was found.
std::size_t index_of(const std::vector<std::string>& calls, const std::string& line) {
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (calls[i] == line) return i;
    }
    ADD_FAILURE() << "no call " << line;
    return calls.size();
}

// A spawned body's image: the actor's table (virtual slots at 0xA00000 +
// slot), its inventory, the spawn words' blocks, names and weapons.
struct Body {
    SpawnedTestHost host;
    LevelLoadMemory memory;

    Body() {
        // Nested routines are logged but not executed, so the log holds the body's direct calls
        // and their results come from the answers set here.
        host.run_routines = false;
        for (const std::uint32_t slot : {64u, 68u, 84u, 144u}) {
            memory.write(kActorTable + slot, 4, 0xA00000 + slot);
        }
        memory.write(kActor, 4, kActorTable);
        // The embedded object shares the actor's table, so its slot +144 shows as a00090 with the
        // object's own address, 1033f0, as first argument.
        memory.write(kActor + 13296, 4, kActorTable);  // the embedded object
        memory.write(kActor + 13604, 4, 0x200000);
        memory.write(kActor + 12784, 4, 0x5151);
        // A fractional value whose truncation and rounding differ: it must become 41, not 42, and
        // 83 once doubled.
        memory.write(kActor + 64, 4, std::bit_cast<std::uint32_t>(41.9f));
        // Distinct bytes 1 to 64 expose a short or shifted copy: read as little-endian words, the
        // first is 0x04030201 and the last 0x403F3E3D.
        for (std::uint32_t i = 0; i < 64; ++i) memory.write(kBlocks + i, 1, i + 1);
        memory.write_string(kModelName, "guard_a");
        memory.write_string(kName, "Ivo");
        memory.write(kWeaponPair, 4, 7);
        // -1 marks an empty second weapon, so a single 143df0 call is expected, for weapon 7.
        memory.write(kWeaponPair + 4, 4, 0xFFFFFFFF);
        // The body reaches the model record through this global pointer, so the record's fields
        // are checked at the address stored here.
        memory.write(0x4FFBD8, 4, kModelRecord);
        host.answers[0x407DA0] = 0x950000;  // the model is found
    }
    // The low byte of role is the body kind and the whole word is passed on to the AI call. The
    // fixed 25 and 300 show up in the log and the fields as 19 hex and as the unscaled health.
    std::uint32_t run(std::uint32_t role, std::uint32_t owner = 0, std::uint32_t model = kModelName,
                      std::uint32_t stack = kStack) {
        const std::vector<std::uint32_t> args = {kActor,      kBlocks, model, 25,    300,
                                                 kWeaponPair, owner,   role,  kName, stack};
        return spawned_npc_body(host, memory, args);
    }
};

TEST(SpawnedNpcBody, RefusesANullActorOrAMisalignedStackBeforeItWrites) {
    struct Case {
        std::uint32_t actor;
        std::uint32_t stack;
        const char* message;
    };
    // The second stack is off by 8, which is a multiple of 8 but not of the 16 bytes a quadword
    // needs.
    const Case cases[] = {
        {0, kStack, "Spawned NPC body: required ZH actor is null"},
        {kActor, kStack + 8, "Spawned NPC body: ZH stack must be quadword aligned"},
    };
    for (const Case& c : cases) {
        SpawnedTestHost host;
        LevelLoadMemory memory;
        const std::vector<std::uint32_t> args = {c.actor, 0, 0, 0, 0, 0, 0, 2, 0, c.stack};
        EXPECT_EQ(error_of([&] { spawned_npc_body(host, memory, args); }), c.message);
        EXPECT_TRUE(host.calls.empty());
        // The first stack word would hold the name argument, so an unwritten address here shows
        // that the checks come before the arguments are spilled.
        EXPECT_FALSE(memory.contains(c.stack));
    }
}

TEST(SpawnedNpcBody, BuildsTheBodyNamesItArmsItAndGivesItTheAi) {
    Body b;
    EXPECT_EQ(b.run(0x0201), 1u);  // body kind 1
    const auto& calls = b.host.calls;
    // The stack words, the frames opened first and closed last.
    EXPECT_EQ(word(b.memory, kStack), kName);
    EXPECT_EQ(word(b.memory, kStack - 1764), kWeaponPair);
    // The frames close in the order they opened, 1effec0 and then 1effde0, not in reverse.
    EXPECT_EQ(calls[0], "36e5d0(1effec0)");
    EXPECT_EQ(calls[1], "36e5d0(1effde0)");
    EXPECT_EQ(calls[calls.size() - 2], "36e220(1effec0)");
    EXPECT_EQ(calls.back(), "36e220(1effde0)");
    // The item list (line 794) and the kind-1 object (line 798).
    EXPECT_EQ(calls[2], "36b180(0,14,49d8d0,31a)");
    EXPECT_EQ(calls[3], "1b6a60(800000)");
    // The list's block is 0x14 = 20 bytes, so +16 is its last word; it points back to the actor,
    // which holds the list at +13608.
    EXPECT_EQ(word(b.memory, 0x800000 + 16), kActor);
    EXPECT_EQ(word(b.memory, kActor + 13608), 0x800000u);
    EXPECT_EQ(calls[4], "36b180(0,1c,49d8d0,31e)");
    EXPECT_EQ(calls[5], "45bad0(801000,100000)");
    EXPECT_EQ(word(b.memory, kActor + 13292), 0x801000u);
    // Reset fields.
    for (std::uint32_t o = 13540; o <= 13584; o += 4) EXPECT_EQ(word(b.memory, kActor + o), ~0u);
    EXPECT_EQ(word(b.memory, kActor + 13244), std::bit_cast<std::uint32_t>(-1.0f));
    EXPECT_EQ(word(b.memory, kActor + 13648 + 16), ~0u);
    // The spawn words.
    EXPECT_EQ(word(b.memory, kActor + 13212), 300u);
    EXPECT_LT(index_of(calls, "3cc990(100000,19,0)"), index_of(calls, "1294f8(930000)"));
    // The name buffer: length + 1 bytes at line 831, then the copy.
    EXPECT_EQ(calls[index_of(calls, "1294f8(930000)") + 1], "36b180(0,1,49d8d0,33f)");
    // This is the third allocation, after the item list and the kind object, hence 0x802000. Its
    // size is 1 because the length call 1294f8 has no answer set and counts as 0, so 0 + 1 bytes
    // are requested although the seeded name has three letters.
    EXPECT_EQ(word(b.memory, kActor + 12900), 0x802000u);
    EXPECT_TRUE(index_of(calls, "129360(802000,930000)") < calls.size());
    // The model found by its copied name; the model record.
    EXPECT_TRUE(index_of(calls, "129a70(103318,910000,80)") < calls.size());
    // The lookup uses the copy at the actor's +13080 (103318), so the copy, bounded at 0x80 = 128
    // bytes, has to come first.
    EXPECT_TRUE(index_of(calls, "407da0(55d4f8,103318)") < calls.size());
    // The record keeps the caller's name pointer, not the actor's copy.
    EXPECT_EQ(word(b.memory, kModelRecord), kModelName);
    EXPECT_EQ(word(b.memory, kModelRecord + 4), 0x950000u);
    EXPECT_EQ(word(b.memory, kModelRecord + 8), 0x5151u);
    // The blocks copied to the stack for the actor's slot +64; the weapons.
    EXPECT_EQ(word(b.memory, kStack - 384), 0x04030201u);
    EXPECT_EQ(word(b.memory, kStack - 324), 0x403F3E3Du);
    // The checks that follow count from this call, so a call inserted in between shifts every one
    // of them.
    const std::size_t blocks = index_of(calls, "a00040(100000,1effe80)");
    EXPECT_EQ(calls[blocks + 1], "a00044(100000,940000)");
    EXPECT_EQ(calls[blocks + 2], "143df0(200000,7,1,0,0,0,1eff870)");
    EXPECT_EQ(calls[blocks + 3], "143c50(200000)");
    EXPECT_EQ(calls[blocks + 4], "1ae450(100000,201,0,0)");
    EXPECT_EQ(word(b.memory, kActor + 13704), 7u);
    EXPECT_EQ(word(b.memory, kActor + 13708), ~0u);
    // No component: no agent scaling; the embedded object's slot +144 and
    // the truncated +64.
    EXPECT_EQ(calls[blocks + 5], "a00090(1033f0,900000,0)");
    EXPECT_EQ(word(b.memory, kActor + 13392), 41u);
    EXPECT_EQ(word(b.memory, kActor + 13400), 300u);
}

TEST(SpawnedNpcBody, AnAnsweringComponentScalesHealthAndSpeedFromTheAgentRecord) {
    Body b;
    b.memory.write(kActor + 88, 4, 0x400000);
    b.memory.write(0x400000, 4, kActorTable);
    // A nonzero answer from the component's slot +84 turns the scaling on; the previous test has
    // no component and keeps 300 and 41.
    b.host.answers[0xA00054] = 1;
    b.host.answers[0x1314F0] = 0x700000;
    b.host.answers[0x332F90] = 1;
    // The health factor: 300 x 1.5 = 450, stored in three fields. The next word is the speed
    // factor, 41.9 x 2 = 83.8, which truncates to 83 (53 hex).
    b.memory.write(0x48A1C8, 4, std::bit_cast<std::uint32_t>(1.5f));
    b.memory.write(0x48A1D0, 4, std::bit_cast<std::uint32_t>(2.0f));
    EXPECT_EQ(b.run(0x0202), 1u);  // kind 2: no kind object
    EXPECT_EQ(word(b.memory, kActor + 13292), 0u);
    EXPECT_EQ(word(b.memory, kActor + 13212), 450u);
    EXPECT_EQ(word(b.memory, kActor + 13216), 450u);
    EXPECT_EQ(word(b.memory, kActor + 13400), 450u);
    EXPECT_EQ(word(b.memory, kActor + 13208), 83u);  // 41.9 x 2 truncated
    EXPECT_TRUE(index_of(b.host.calls, "3cc990(100000,53,0)") < b.host.calls.size());
    EXPECT_TRUE(index_of(b.host.calls, "1314f0(4ffb50,0)") < b.host.calls.size());

    // A NaN product is refused by the body's own message.
    Body n;
    n.memory.write(kActor + 88, 4, 0x400000);
    n.memory.write(0x400000, 4, kActorTable);
    n.host.answers[0xA00054] = 1;
    n.host.answers[0x332F90] = 1;
    n.memory.write(0x48A1C8, 4,
                   std::bit_cast<std::uint32_t>(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ(error_of([&] { n.run(0x0202); }), "Spawned NPC body: cvt.w.s of NaN is undefined");
}

TEST(SpawnedNpcBody, AModelThatFailsToLoadEndsTheBodyWithZero) {
    Body b;
    b.host.answers[0x407DA0] = 0;
    // A nonzero answer from 36def0 means the load failed. Left unset, as in the second half of
    // this test, it lets the load succeed.
    b.host.answers[0x36DEF0] = 1;
    EXPECT_EQ(b.run(0x0202), 0u);
    // Even on the failing path both frames are closed, after 128bd0 has been given the model name
    // together with the buffer at kStack - 160.
    const std::vector<std::string> tail = {
        "407da0(55d4f8,103318)", "3f96e0(4ffb8c,1efff60)",        "36e1b0(1effec0)",
        "36def0(1effec0)",       "128bd0(1efff60,49e940,910000)", "36e220(1effec0)",
        "36e220(1effde0)"};
    const auto& calls = b.host.calls;
    ASSERT_GE(calls.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(calls.end() - tail.size(), calls.end()), tail);

    // Loaded instead: the model is the stack's.
    Body l;
    l.host.answers[0x407DA0] = 0;
    EXPECT_EQ(l.run(0x0202), 1u);
    // The lookup found nothing, so the record points at the model loaded into the body's own
    // frame, at kStack - 1632.
    EXPECT_EQ(word(l.memory, kModelRecord + 4), kStack - 1632);
}

TEST(SpawnedNpcBody, ANetworkGameGivesTheAiByKindAndNamesKindOneByTheLocalMode) {
    struct Case {
        std::uint32_t kind;
        std::uint32_t owner;
        std::uint32_t mode;
        bool ai;
        bool announce;
        const char* model;
    };
    // For kind 1 the local mode picks a fixed name, and the three addresses step by 16: mode 1
    // gives 49e908, 2 gives 49e918, 3 gives 49e928. Kinds 2 and 4 keep the copied name at 103318
    // whatever the mode. Kind 4 gets no AI call, and the row with an owner passes 1 as the fifth
    // argument when the weapon is added.
    const Case cases[] = {
        {1, 0, 3, true, false, "407da0(55d4f8,49e928)"},
        {1, 0, 1, true, false, "407da0(55d4f8,49e908)"},
        {1, 0x960000, 2, true, true, "407da0(55d4f8,49e918)"},
        {2, 0, 3, true, false, "407da0(55d4f8,103318)"},
        {4, 0, 3, false, false, "407da0(55d4f8,103318)"},
    };
    for (const Case& c : cases) {
        Body b;
        b.memory.write(0x5721C8, 1, 1);
        b.memory.write(0x494178, 4, c.mode);
        EXPECT_EQ(b.run(0x0200 | c.kind, c.owner), 1u);
        const auto& calls = b.host.calls;
        EXPECT_TRUE(index_of(calls, c.model) < calls.size()) << c.kind;
        // Decimal 200 + kind spells the same digits as the hex role 0x200 | kind, for example 201
        // for kind 1; this holds for kinds up to 9.
        const std::string ai = "1ae450(100000," + std::to_string(200 + c.kind) + "," +
                               (c.owner ? "960000" : "0") + ",0)";
        bool found = false;
        // Searched by hand because index_of would fail the test for a line that is meant to be
        // missing.
        for (const auto& line : calls) found = found || line == ai;
        EXPECT_EQ(found, c.ai) << c.kind;
        const std::string add =
            std::string("143df0(200000,7,1,0,") + (c.announce ? "1" : "0") + ",0,1eff870)";
        EXPECT_TRUE(index_of(calls, add) < calls.size()) << c.kind;
        // Kinds other than 3 and 4 without an owner are named to the network.
        const bool named = c.kind != 4 && c.owner == 0;
        found = false;
        // A match at position 0 means the line starts with this call; its arguments are left
        // unchecked.
        for (const auto& line : calls) found = found || line.rfind("435f30(", 0) == 0;
        EXPECT_EQ(found, named) << c.kind;
    }
}

TEST(SpawnedNpcBody, TheDestructorInANetworkGame) {
    Body b;
    LevelLoadMemory& m = b.memory;
    m.write(0x5721C8, 1, 1);
    // The fixture does not fill slot +8, which the destructor calls with -1 on the held object.
    m.write(kActorTable + 8, 4, 0xA00008);
    // With no inventory, no inventory call belongs in the expected log.
    m.write(kActor + 13604, 4, 0);
    m.write(kActor + 12900, 4, 0x980000);  // the name buffer
    m.write(kActor + 13700, 4, 0x990000);  // the network entry
    m.write(0x990000 + 36, 4, 0x77);
    // The destructor copies this word to kStack - 32 and passes that address (1efffe0) as the key
    // in both 1b3170 calls.
    m.write(kActor + 16, 4, 0x1234);
    m.write(kActor + 88, 4, 0x400000);  // an answering component
    m.write(0x400000, 4, kActorTable);
    m.write(kActor + 44, 1, 1);  // live: the two held objects go
    m.write(kActor + 45, 1, 1);
    // One held object is seeded, so its slot +8 call and heap release appear once; both live bytes
    // are set above for this path.
    m.write(kActor + 13072, 4, 0x9A0000);
    m.write(0x9A0000, 4, kActorTable);
    m.write(kActor + 13244, 4, std::bit_cast<std::uint32_t>(-1.0f));  // no stun event
    b.host.answers[0x2D2210] = 1;
    b.host.answers[0x1B3150] = 1;
    b.host.answers[0xA00054] = 1;
    const std::vector<std::uint32_t> args = {kActor, 1};
    EXPECT_EQ(spawned_npc_destructor(b.host, m, args), kActor);
    // The order matters: the name buffer goes first, then the network entry, the component and the
    // held object, while the actor is still whole. The embedded members follow from the highest
    // address, 1033f0, down to 103030, as C++ destroys members in reverse. The base comes next,
    // and flags 1 adds the final 100740.
    const std::vector<std::string> expected = {"36b130(0,980000,49edb8,39a)",
                                               "185d40(100000,0,0,3f800000)",
                                               "185d40(100000,1,0,3f800000)",
                                               "185d40(100000,2,0,3f800000)",
                                               "2d2210(990000)",
                                               "2ec2a8(77)",
                                               "1b31a0(1efffdc,55c7a0)",
                                               "1b3170(1efffd8,55c7a0,1efffe0)",
                                               "1b3150(1efffdc,1efffd8)",
                                               "1b3170(1efffd4,55c7a0,1efffe0)",
                                               "1b3120(55c7a0,1efffd4)",
                                               "436c00(1effffc)",
                                               "433ce0(1effffc,10000c)",
                                               "436ba0(1effffc,ffffffff)",
                                               "a00054(400000)",
                                               "3fb720(100000)",
                                               "a00008(9a0000,ffffffff)",
                                               "36b130(0,9a0000,49edb8,408)",
                                               "1a02c0(100000)",
                                               "22eba0(1033f0)",
                                               "136300(1032e0)",
                                               "136350(1032a0)",
                                               "1b5f90(103258)",
                                               "1b5f90(103250)",
                                               "1b5f90(103248)",
                                               "1b5f40(103234)",
                                               "1b5f40(103220)",
                                               "1b5f40(10320c)",
                                               "17ed20(1030f0)",
                                               "1b5ed0(103088)",
                                               "1b5e70(103050)",
                                               "1b5e20(103030)",
                                               "392c10(100000)",
                                               "100740(100000)"};
    EXPECT_EQ(b.host.calls, expected);
    EXPECT_EQ(word(m, kActor), kActorTable);
    // The released pointers are zeroed, so nothing read from the image afterwards leads to a freed
    // object.
    EXPECT_EQ(word(m, kActor + 12900), 0u);
    EXPECT_EQ(word(m, kActor + 13700), 0u);
    EXPECT_EQ(word(m, kActor + 13072), 0u);
    EXPECT_EQ(word(m, kStack - 32), 0x1234u);
    // A null actor returns at once.
    b.host.calls.clear();
    // Flags 1 with a null actor must not reach the final 100740 call either, so the log stays
    // empty.
    const std::vector<std::uint32_t> none = {0, 1};
    EXPECT_EQ(spawned_npc_destructor(b.host, m, none), 0u);
    EXPECT_TRUE(b.host.calls.empty());
}

}  // namespace spawned_npc_body_test
