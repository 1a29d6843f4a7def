/*
 * Checks the overlay table against a std::map that receives the same steps. apply carries out one
 * assignment or range removal on both containers, and expect_same then compares their order, size,
 * lookups and failures. Blocks are shared pointers, so comparing them compares identity, which
 * works because apply stores one and the same pointer on both sides. A fixed list of edge cases
 * and seeded random runs drive these helpers, while a separate test covers who owns blocks that
 * were looked up.
 */
#include "voice_overlay_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovik::audio {
namespace {

using Blocks = VoiceOverlayTable::Blocks;
using Reference = std::map<std::uint32_t, Blocks>;

// Makes a new allocation per call, so two results with the same mark still compare unequal as
// pointers. The mark fills all 16 bytes.
Blocks blocks_of(std::uint8_t mark) {
    return std::make_shared<const std::vector<std::uint8_t>>(16, mark);
}

// The table's entries, in order, as a map; it must hold each address once.
Reference contents(const VoiceOverlayTable& table) {
    Reference out;
    for (const auto& [address, blocks] : table) {
        // The comparison is strict, so a repeated address fails here too; the map assignment below
        // would otherwise hide it by overwriting.
        EXPECT_TRUE(out.empty() || out.rbegin()->first < address) << "out of order at " << address;
        out[address] = blocks;
    }
    return out;
}

// Every lookup the voice model and the host make, against the ordered map
// that used to hold the overlays.
void expect_same(const VoiceOverlayTable& table, const Reference& reference,
                 const std::vector<std::uint32_t>& probes) {
    EXPECT_EQ(contents(table), reference);
    EXPECT_EQ(table.size(), reference.size());
    EXPECT_EQ(table.empty(), reference.empty());
    for (const std::uint32_t address : probes) {
        const auto found = table.find(address);
        const auto expected = reference.find(address);
        // Stops this function on a mismatch, because the code below dereferences both iterators
        // once found is known to be valid.
        ASSERT_EQ(found != table.end(), expected != reference.end()) << address;
        if (found == table.end()) {
            EXPECT_THROW(table.at(address), std::out_of_range) << address;
            continue;
        }
        EXPECT_EQ(found->first, address);
        EXPECT_EQ(found->second, expected->second) << address;
        EXPECT_EQ(table.at(address), expected->second) << address;
    }
}

struct Step {
    bool erase;
    std::uint32_t first;  // the address assigned, or the range's start
    std::uint32_t last;   // the range's end; for an assignment, the blocks' mark
};

// Assignments leave both counts untouched, so after a run of steps the counts belong to the latest
// erase.
void apply(const Step& step, VoiceOverlayTable& table, Reference& reference, std::size_t& erased,
           std::size_t& expected_erased) {
    if (!step.erase) {
        // One pointer goes to both containers; calling blocks_of twice would make every comparison
        // of the two fail.
        const Blocks blocks = blocks_of(static_cast<std::uint8_t>(step.last));
        table.assign(step.first, blocks);
        reference[step.first] = blocks;
        return;
    }
    erased = table.erase(step.first, step.last);
    expected_erased = 0;
    // Ranges are half-open: 0x100 to 0x200 removes an overlay at 0x100 and keeps one at 0x200. A
    // reversed range must skip the map, since erasing with from after to is undefined behaviour;
    // the expected count then stays 0.
    if (step.first < step.last) {
        const auto from = reference.lower_bound(step.first);
        const auto to = reference.lower_bound(step.last);
        expected_erased = static_cast<std::size_t>(std::distance(from, to));
        reference.erase(from, to);
    }
}

TEST(VoiceOverlayTable, EdgeCasesMatchTheOrderedMap) {
    // Each run starts from overlays at 0x100, 0x200 and 0x300 (marks 1 to 3).
    const struct {
        const char* what;
        std::vector<Step> steps;
        std::size_t erased;  // by the last step, when it erases
    } cases[] = {
        {"append past the last", {{false, 0x400, 9}}, 0},
        {"insert before the first", {{false, 0x0, 9}}, 0},
        {"insert between two", {{false, 0x250, 9}}, 0},
        {"replace the first", {{false, 0x100, 9}}, 0},
        {"replace the last", {{false, 0x300, 9}}, 0},
        {"replace twice", {{false, 0x200, 8}, {false, 0x200, 9}}, 0},
        {"top of sound RAM", {{false, 0x1ffff0, 9}}, 0},
        {"empty range", {{true, 0x200, 0x200}}, 0},
        {"reversed range", {{true, 0x300, 0x100}}, 0},
        {"range ends on an overlay", {{true, 0x100, 0x200}}, 1},
        {"range starts on an overlay", {{true, 0x200, 0x2f0}}, 1},
        {"range holding none", {{true, 0x210, 0x2f0}}, 0},
        {"range before all", {{true, 0x0, 0x100}}, 0},
        {"range past all", {{true, 0x310, 0x400}}, 0},
        {"whole range", {{true, 0x0, 0x200000}}, 3},
        {"middle one", {{true, 0x1f0, 0x210}}, 1},
        {"the last two", {{true, 0x200, 0xffffffff}}, 2},
        {"erase then add back", {{true, 0x100, 0x400}, {false, 0x200, 9}, {true, 0x200, 0x210}}, 1},
        {"erase then append", {{true, 0x300, 0x310}, {false, 0x500, 9}, {true, 0x250, 0x600}}, 1},
    };
    const std::vector<std::uint32_t> probes = {0x0,   0x10,  0x100, 0x1f0, 0x200,    0x250,
                                               0x300, 0x310, 0x400, 0x500, 0x1ffff0, 0xffffffff};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VoiceOverlayTable table;
        Reference reference;
        std::size_t erased = 0, expected_erased = 0;
        for (const Step& start :
             {Step{false, 0x100, 1}, Step{false, 0x200, 2}, Step{false, 0x300, 3}})
            apply(start, table, reference, erased, expected_erased);
        for (const Step& step : c.steps) apply(step, table, reference, erased, expected_erased);
        if (c.steps.back().erase) {
            EXPECT_EQ(erased, expected_erased);
            // The hand-written count also checks the reference arithmetic. In "erase then append",
            // 0x300 goes first, 0x500 is added, and the last range 0x250 to 0x600 finds just
            // 0x500, giving 1.
            EXPECT_EQ(erased, c.erased);
        }
        expect_same(table, reference, probes);
    }
}

TEST(VoiceOverlayTable, BlocksLookedUpStayWithTheCallerWhileTheTableGrows) {
    VoiceOverlayTable table;
    table.assign(0x100, blocks_of(1));
    const auto& first = table.at(0x100);
    // Adds 4079 more overlays, from 0x110 to 0xfff0, while the earlier lookup result is still
    // held.
    for (std::uint32_t address = 0x110; address < 0x10000; address += 16)
        table.assign(address, blocks_of(2));
    table.erase(0x100, 0x110);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(*first, std::vector<std::uint8_t>(16, 1));
    // A count of 1 after the erase means the table has let go of its pointer and the caller's is
    // the sole owner left.
    EXPECT_EQ(first.use_count(), 1);
}

TEST(VoiceOverlayTable, RandomLoadsAndUnloadsMatchTheOrderedMap) {
    // Banks of up to 48 overlays loaded at random places (in body order, out
    // of order, or with a shared sample twice) and ranges removed at random,
    // over a small address space so that they overlap often.
    for (const unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        const auto below = [&](std::uint32_t n) {
            // The distribution includes both ends, hence n - 1; n must be at least 1, or the
            // subtraction wraps.
            return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(random);
        };
        VoiceOverlayTable table;
        Reference reference;
        std::vector<std::uint32_t> probes;
        for (int round = 0; round < 300; ++round) {
            const std::uint32_t base = below(256) * 16;
            if (below(3) == 0) {
                std::size_t erased = 0, expected_erased = 0;
                // The length may be 0, which tests an empty range, but the end is never below the
                // start.
                apply({true, base, base + below(1024) * 16}, table, reference, erased,
                      expected_erased);
                ASSERT_EQ(erased, expected_erased) << round;
                // Contents are not compared after a removal; a wrong one shows up at the next load
                // or in the final expect_same.
                continue;
            }
            const std::uint32_t count = 1 + below(48);
            const int order = static_cast<int>(below(3));
            for (std::uint32_t i = 0; i < count; ++i) {
                // With base 0x100 and count 3, order 1 gives 0x120, 0x110, 0x100 and order 0 the
                // reverse. Order 2 draws each slot independently, so addresses can repeat and
                // replace earlier blocks.
                std::uint32_t address = base + 16 * (order == 1 ? count - 1 - i : i);
                if (order == 2) address = base + 16 * below(count);
                std::size_t unused = 0;
                apply({false, address, below(256)}, table, reference, unused, unused);
                // Probes the address itself or the next slot, and later removals may empty either,
                // so the final lookups can include both hits and misses.
                probes.push_back(address + 16 * below(2));
            }
            ASSERT_EQ(contents(table), reference) << round;
        }
        expect_same(table, reference, probes);
    }
}

}  // namespace
}  // namespace tovik::audio
