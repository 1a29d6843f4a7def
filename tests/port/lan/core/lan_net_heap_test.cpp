/*
 * Drives the game heap, the HNE arena and the C library's text, memory and print routines by
 * address through the core. The tests check the answers, then the library's own records: the top,
 * the map of holes, the allocated blocks, the count of frees and the arena cursor. SetUp builds a
 * new core for each test, which is why the tests can name absolute addresses such as 0x01D00000
 * for the first block. A refused call raises an error, whose text error_of returns so it can be
 * compared whole.
 */
#include "lan_core_fixture.h"
#include "lan_net_core.h"

#include "console_address.h"
#include "error_text.h"
#include "lan_net_c_library.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace lan_net_heap_test {

using tovik::lan::LanNetCore;
using tovik::test::error_of;

class NetHeap : public ::testing::Test, protected tovik::lan::test::BuiltCore {
protected:
    void SetUp() override { build(); }
    std::uint32_t call(std::uint32_t address, std::vector<std::uint32_t> args) {
        return core->call(core->memory, address, args);
    }
    // The size is the second argument. Inside the tests these two members hide the C functions of
    // the same names, so a plain malloc or free there goes to the game heap.
    std::uint32_t malloc(std::uint32_t size) { return call(0x0036B180, {0, size, 0x4BD188, 92}); }
    void free(std::uint32_t block) { call(0x0036B130, {0, block, 0x4BD198, 100}); }
    // Collects bytes up to the first zero, which is not added. The text must be terminated, or the
    // loop runs on through memory.
    std::string text_at(std::uint32_t address) {
        std::string s;
        for (std::uint32_t b; (b = core->memory.read(address++, 1)) != 0;) s.push_back(char(b));
        return s;
    }
};

const std::string kFull = "unhosted(0x0036b180): the port's game heap arena is full";

TEST_F(NetHeap, RoundsToSixteenAndHandsOutFromTheTop) {
    struct Case {
        std::uint32_t size;
        std::uint32_t taken;
    };
    // A size of 0 still takes 16 bytes, so the next block gets another address. The five sizes
    // take 16, 16, 16, 32 and 48 bytes, which puts the top at 0x01D00080 at the end.
    const Case cases[] = {{0, 16}, {1, 16}, {16, 16}, {17, 32}, {33, 48}};
    std::uint32_t expected = 0x01D00000;
    for (const Case& c : cases) {
        EXPECT_EQ(malloc(c.size), expected) << c.size;
        expected += c.taken;
        EXPECT_EQ(core->c_library().heap_top, expected) << c.size;
    }
}

TEST_F(NetHeap, FirstFitSplitsAHoleAndFreesMergeAndLowerTheTop) {
    const std::uint32_t a = malloc(96);
    // Keeps the first block away from the top. Without it, freeing that block would lower the top
    // and leave no hole to reuse.
    const std::uint32_t guard = malloc(16);
    free(a);
    ASSERT_EQ(core->c_library().heap_holes.at(a), 96u);
    EXPECT_EQ(malloc(64), a);  // 64 bytes into the 96-byte hole
    EXPECT_EQ(core->c_library().heap_holes.size(), 1u);
    // The split leaves 96 - 64 = 32 bytes, starting right behind the new block.
    EXPECT_EQ(core->c_library().heap_holes.at(a + 64), 32u);
    // Freeing the last block lowers the top instead of leaving a hole, and
    // swallows the hole below it.
    free(guard);
    // The guard starts at a + 96. With it gone, the hole from a + 64 to a + 96 is the last thing
    // under the top, so the top falls to a + 64.
    EXPECT_EQ(core->c_library().heap_top, a + 64);
    EXPECT_TRUE(core->c_library().heap_holes.empty());
    free(a);
    EXPECT_EQ(core->c_library().heap_top, 0x01D00000u);
    EXPECT_TRUE(core->c_library().heap_allocated.empty());
    EXPECT_EQ(core->c_library().heap_free_calls, 3);
}

TEST_F(NetHeap, HolesMergeWithBothNeighbours) {
    const std::uint32_t a = malloc(16), b = malloc(32), c = malloc(16);
    // A fourth block above c, so that freeing c leaves a hole instead of lowering the top.
    malloc(16);
    free(a);
    free(c);
    EXPECT_EQ(core->c_library().heap_holes.size(), 2u);
    free(b);
    ASSERT_EQ(core->c_library().heap_holes.size(), 1u);
    // 16 + 32 + 16 bytes: b joins the hole below it and the one above it.
    EXPECT_EQ(core->c_library().heap_holes.at(a), 64u);
}

TEST_F(NetHeap, TheArenaEndsAt1D20000AndAFailedCallChangesNothing) {
    ASSERT_EQ(malloc(0x20000 - 0x40), 0x01D00000u);
    // 0x41 rounds up to 0x50 bytes, but 0x40 are left.
    EXPECT_EQ(error_of([&] { malloc(0x41); }), kFull);
    EXPECT_EQ(core->c_library().heap_top, 0x01D20000u - 0x40);
    EXPECT_EQ(core->c_library().heap_allocated.size(), 1u);
    EXPECT_EQ(malloc(0x40), 0x01D20000u - 0x40);  // ends exactly at the arena's end
    EXPECT_EQ(error_of([&] { malloc(1); }), kFull);
    // Rounding this size in 32 bits would give 0: 0xFFFFFFFF + 15 wraps to 14, which rounds down
    // to 0.
    EXPECT_EQ(error_of([&] { malloc(0xFFFFFFFF); }), kFull);  // no wrap to a small block
}

TEST_F(NetHeap, FreesOfBlocksNotHandedOutAreRefused) {
    const std::uint32_t a = malloc(32);
    struct Case {
        std::uint32_t address;
        std::vector<std::uint32_t> args;
    };
    const Case cases[] = {
        {0x0036B130, {0, a + 16, 0, 0}},  // inside a block
        {0x00100740, {a + 16}},           // operator delete reports under the free
        {0x0036B130, {0, 0x01D10000, 0, 0}},
    };
    // The free carries the block as its second argument, the operator delete as its sole one, so
    // the number of arguments tells which word the message must show.
    for (const Case& c : cases)
        EXPECT_EQ(error_of([&] { call(c.address, c.args); }),
                  "unhosted(0x0036b130): a free of a block the game heap did not hand out (" +
                      tovik::hex8(c.args.size() == 1 ? c.args[0] : c.args[1]) + ")");
    call(0x00100740, {0});  // a null block is ignored but counted
    call(0x00100740, {a});
    EXPECT_EQ(error_of([&] { free(a); }),
              "unhosted(0x0036b130): a free of a block the game heap did not hand out (01d00000)");
    // Three refusals in the loop, the null block, the valid delete and the second free of a:
    // refused calls are counted too.
    EXPECT_EQ(core->c_library().heap_free_calls, 6);
    EXPECT_EQ(core->c_library().heap_top, 0x01D00000u);
}

TEST_F(NetHeap, TheHneArenaBumpsAndARefusalLeavesTheCursor) {
    const std::string full = "unhosted(0x002caa70): the port's HNE allocation arena is full";
    // One byte moves the cursor by 16, as the next address shows.
    EXPECT_EQ(call(0x002CAA70, {1}), 0x01C00000u);
    EXPECT_EQ(call(0x002CAA70, {1}), 0x01C00010u);
    // A request too large for what is left is refused; a smaller one after it
    // still fits.
    EXPECT_EQ(error_of([&] { call(0x002CAA70, {0x00100000}); }), full);
    // The refused request would have ended at 0x01D00020, past the arena's end at 0x01D00000.
    EXPECT_EQ(core->c_library().hne_arena_cursor, 0x01C00020u);
    EXPECT_EQ(call(0x002CAA70, {16}), 0x01C00020u);
    // The cursor is at 0x01C00030. A 32-bit sum with this size would wrap to 0x01C00020 and seem
    // to fit.
    EXPECT_EQ(error_of([&] { call(0x002CAA70, {0xFFFFFFF0}); }), full);

    // Put back by hand, so that one request can take the whole arena.
    core->c_library().hne_arena_cursor = 0x01C00000;
    EXPECT_EQ(call(0x002CAA70, {0x00100000}), 0x01C00000u);
    EXPECT_EQ(core->c_library().hne_arena_cursor, 0x01D00000u);
    // Unlike the game heap, this arena gives a size of 0 no bytes. It succeeds even when full and
    // returns the same address again.
    EXPECT_EQ(call(0x002CAA70, {0}), 0x01D00000u);
    EXPECT_EQ(error_of([&] { call(0x002CAA70, {1}); }), full);
    EXPECT_EQ(call(0x002CAA70, {0}), 0x01D00000u);
}

TEST_F(NetHeap, SnprintfCutsAtItsSizeAndRefusesConversions) {
    auto& m = core->memory;
    m.write_string(0x1000, "hello");
    struct Case {
        std::uint32_t size;
        std::uint32_t result;
        std::string written;  // at the destination, which starts as "XXXXXXX"
        std::string logged;
    };
    // The answer is the number of characters kept, not the full length as in C: size 3 keeps "he"
    // plus the terminator and answers 2. Size 0 writes nothing, yet answers 5 and logs the full
    // text.
    const Case cases[] = {
        {0, 5, "XXXXXXX", "128aa8: hello"}, {1, 0, "", "128aa8: "},
        {3, 2, "he", "128aa8: he"},         {6, 5, "hello", "128aa8: hello"},
        {100, 5, "hello", "128aa8: hello"},
    };
    for (const Case& c : cases) {
        m.write_string(0x2000, "XXXXXXX");
        core->log_lines.clear();
        EXPECT_EQ(call(0x00128AA8, {0x2000, c.size, 0x1000}), c.result) << c.size;
        EXPECT_EQ(text_at(0x2000), c.written) << c.size;
        EXPECT_EQ(core->log_lines, std::vector<std::string>{c.logged}) << c.size;
    }
    m.write_string(0x1100, "a%d");
    m.write_string(0x2000, "XXXXXXX");
    core->log_lines.clear();
    EXPECT_EQ(error_of([&] {
                  call(0x00128AA8, {0x2000, 10, 0x1100});
              }),
              "unhosted(0x00128aa8): an snprintf format with a conversion");
    // The refusal comes before the "a" in front of the conversion is written or logged.
    EXPECT_EQ(text_at(0x2000), "XXXXXXX");
    EXPECT_TRUE(core->log_lines.empty());
}

TEST_F(NetHeap, SprintfJoinsStringArgumentsOnly) {
    auto& m = core->memory;
    m.write_string(0x1000, "ab");
    m.write_string(0x1010, "cde");
    struct Case {
        std::string format;
        std::string result;  // empty with an error
        std::string error;
    };
    const Case cases[] = {
        {"%s%s", "abcde", ""},
        {"<%s>-", "<ab>-", ""},
        {"plain", "plain", ""},
        {"x%", "", "unhosted(0x00128bd0): a sprintf format other than %s"},
        {"%d", "", "unhosted(0x00128bd0): a sprintf format other than %s"},
    };
    for (const Case& c : cases) {
        m.write_string(0x1100, c.format.c_str());
        m.write_string(0x2000, "ZZ");
        if (c.error.empty()) {
            // Both strings are passed whatever the format uses, so "plain" also shows that unused
            // arguments do no harm.
            EXPECT_EQ(call(0x00128BD0, {0x2000, 0x1100, 0x1000, 0x1010}), c.result.size());
            EXPECT_EQ(text_at(0x2000), c.result);
        } else {
            EXPECT_EQ(error_of([&] { call(0x00128BD0, {0x2000, 0x1100, 0x1000}); }), c.error);
            // A refused format leaves the destination alone, even where, as in "x%", plain text
            // comes before the fault.
            EXPECT_EQ(text_at(0x2000), "ZZ");
        }
    }
}

TEST_F(NetHeap, StringMemoryAndPrintRoutines) {
    auto& m = core->memory;
    m.write_string(0x1000, "abc");
    m.write_string(0x2000, "XXXXXXXX");
    EXPECT_EQ(call(0x00129A70, {0x2000, 0x1000, 6}), 0x2000u);  // strncpy pads with zeros
    for (std::uint32_t i = 3; i < 6; ++i) EXPECT_EQ(m.read(0x2000 + i, 1), 0u);
    // The count of 6 covers 0x2000 to 0x2005, so the next byte keeps its X.
    EXPECT_EQ(m.read(0x2006, 1), std::uint32_t{'X'});
    m.write_string(0x3000, "QQ");
    // With a count of 0 not even a terminator is written.
    EXPECT_EQ(call(0x00129A70, {0x3000, 0x1000, 0}), 0x3000u);
    EXPECT_EQ(text_at(0x3000), "QQ");
    EXPECT_EQ(call(0x00128F58, {0x3000, 0x1000}), 0x3000u);  // strcat
    EXPECT_EQ(text_at(0x3000), "QQabc");
    EXPECT_EQ(call(0x001294F8, {0x3000}), 5u);
    EXPECT_EQ(call(0x001260F0, {0x3000, 0x1FF, 2}), 0x3000u);  // memset takes the low byte
    EXPECT_EQ(m.read(0x3000, 2), 0xFFFFu);
    EXPECT_EQ(text_at(0x3002), "abc");

    core->log_lines.clear();
    call(0x0010F388, {0x00ABCDEF});
    call(0x00127358, {1, 2, 0xFFFFFFFF});
    // Each argument is logged as eight hex digits.
    EXPECT_EQ(core->log_lines,
              (std::vector<std::string>{"printf 00abcdef", "printf 00000001 00000002 ffffffff"}));
}

TEST_F(NetHeap, AccessorsAndStores) {
    auto& m = core->memory;
    m.write(0x5000 + 0x54, 4, 0x1234);
    m.write(0x5000 + 0x3598, 4, 0x0177);
    m.write(0x00572480, 4, 0x99);
    EXPECT_EQ(call(0x0015B800, {0x5000}), 0x1234u);
    // The word holds 0x0177, and its low byte is the answer.
    EXPECT_EQ(call(0x00184CD0, {0x5000}), 0x77u);
    EXPECT_EQ(call(0x004294C0, {}), 0u);  // the byte at 0x572488 is clear
    m.write(0x00572488, 1, 1);
    EXPECT_EQ(call(0x004294C0, {}), 0x99u);
    EXPECT_EQ(call(0x003CCF20, {0x5000, 7}), 0u);
    // The store lands 0x30 bytes into the block.
    EXPECT_EQ(m.read(0x5030, 4), 7u);
    // This routine clears the word 4 bytes past its argument, hence the - 4. The one at 0x003060C0
    // below clears the word at the argument itself.
    call(0x0015CA10, {0x5030 - 4});
    EXPECT_EQ(m.read(0x5030, 4), 0u);
    m.write(0x5040, 4, 5);
    call(0x003060C0, {0x5040});
    EXPECT_EQ(m.read(0x5040, 4), 0u);
}

}  // namespace lan_net_heap_test
