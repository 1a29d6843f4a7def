// The NPC copy record's assignments copy exactly their fields and leave
// every other byte of the destination alone.
#include "lan_npc_console.h"
#include "npc_copy_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace lan_npc_copy_record_test {

namespace lan = tovik::lan;
using lan::test::NpcConsole;
using lan::test::NpcEngine;
using Ranges = std::vector<std::pair<std::uint32_t, std::uint32_t>>;  // [first, last] bytes

// The two records lie 0x1000 bytes apart, more than kSize, so writing one never touches the other.
constexpr std::uint32_t kSource = 0x00680000;
constexpr std::uint32_t kDestination = 0x00681000;
// The last sub-record starts at +672 and takes 64 bytes, which gives 736.
constexpr std::uint32_t kSize = 736;

class CopyRecord : public ::testing::Test {
protected:
    CopyRecord() {
        engine.consoles = {&c};
        for (std::uint32_t i = 0; i < kSize; ++i) {
            // Because 7 is odd the pattern repeats only after 256 bytes, so a field taken from a
            // nearby wrong offset shows: +1 holds 8, +2 holds 15.
            c.wr(kSource + i, (i * 7 + 1) & 0xFF, 1);
            c.wr(kDestination + i, 0xEE, 1);
        }
    }
    // Every byte of the destination: the source's inside the ranges, else
    // untouched.
    void expect_copied(const Ranges& ranges) {
        for (std::uint32_t i = 0; i < kSize; ++i) {
            bool in = false;
            // Both ends are inclusive, so {252, 252} is a single byte, and ranges that touch
            // behave as one.
            for (const auto& [first, last] : ranges) in = in || (i >= first && i <= last);
            EXPECT_EQ(c.rd(kDestination + i, 1), in ? c.rd(kSource + i, 1) : 0xEEu) << "+" << i;
        }
    }

    NpcEngine engine;
    NpcConsole c{engine, 0};
};

TEST_F(CopyRecord, AssignmentCopiesItsFieldsOnly) {
    EXPECT_EQ(c.run(0x002C5590, {kDestination, kSource}), kDestination);
    // The holes matter as much as the ranges: +152..+159, +226..+227 or +253..+255, for example,
    // must still read 0xEE afterwards.
    Ranges ranges = {{0, 91},    {92, 127},  {128, 151}, {160, 175}, {176, 179},
                     {180, 219}, {220, 225}, {228, 231}, {240, 251}, {252, 252},
                     {256, 259}, {272, 287}, {288, 303}, {304, 305}, {320, 383},
                     {384, 415}, {416, 416}, {432, 447}, {448, 459}, {464, 467}};
    // Each sub-record keeps holes at +12..+15, +33..+35 and +61..+63. The one at 480 gives
    // 480..491, 496..512, 516..535 and 536..540.
    for (const std::uint32_t sub : {480u, 544u, 608u, 672u})
        for (const auto& [first, last] : Ranges{{0, 11}, {16, 32}, {36, 55}, {56, 60}})
            ranges.push_back({sub + first, sub + last});
    expect_copied(ranges);
}

TEST_F(CopyRecord, TheHeadAndItsClearing) {
    EXPECT_EQ(c.run(0x002C5F20, {kDestination, kSource}), kDestination);
    expect_copied({{0, 151}, {160, 175}, {176, 219}, {220, 225}, {228, 231}});
    c.run(0x0015AD10, {kDestination});
    // The loop takes one word more on each side, +88 and +128, to show that the clearing stops at
    // +92 and +127.
    for (std::uint32_t o = 88; o < 132; o += 4)
        EXPECT_EQ(c.rd(kDestination + o), o >= 92 && o <= 124 ? 0u : c.rd(kSource + o)) << o;
}

TEST_F(CopyRecord, ConstructionResetsTheSubRecords) {
    // The destination still holds the 0xEE fill here, so a zero read back was really written by
    // the constructor.
    EXPECT_EQ(c.run(0x001584B0, {kDestination}), kDestination);
    for (std::uint32_t o = 92; o <= 124; o += 4) EXPECT_EQ(c.rd(kDestination + o), 0u);
    EXPECT_EQ(c.rd(kDestination + 240), 0u);
    EXPECT_EQ(c.rd(kDestination + 248), 0u);
    EXPECT_EQ(c.rd(kDestination + 464), 0xFFFFFFFFu);
    for (const std::uint32_t sub : {480u, 544u, 608u, 672u}) {
        EXPECT_EQ(c.rd(kDestination + sub), 0u);
        EXPECT_EQ(c.rd(kDestination + sub + 4), 0xFFFFFFFEu);
        EXPECT_EQ(c.rd(kDestination + sub + 8), 0xFFFFFFFFu);
    }
}

}  // namespace lan_npc_copy_record_test
