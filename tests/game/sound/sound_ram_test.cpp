/*
 * Checks the sound-RAM allocator of BankEngine: allocation, release, reservation of given ranges
 * and the reverb areas. Free memory is a tree of blocks kept in a fixed table of records inside
 * engine memory, so the tests read and write those records directly to set up a layout and to see
 * the outcome. Most cases build a small layout, make a few calls, then compare the remaining
 * blocks and the logged codes. The last test replays generated runs and compares results, codes
 * and, at chosen steps, the raw records with a model.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "bank_engine.h"
#include "bank_engine_addresses.h"
#include "error_text.h"
#include "nlar_voices.h"
#include "sound_ram_cases.h"

namespace tovik::snd743 {
namespace {

using test::error_of;
namespace map = addresses;
namespace blk = addresses::block;

// An engine without module data, just after a sound-RAM reset. Members are initialised in the
// order declared, so voices and volumes must stay above engine, whose constructor takes them.
struct Engine {
    audio::NlarVoices voices;
    VolumeState volumes;
    BankEngine engine{0, {}, 0, {}, voices, volumes};
    Engine() { engine.reset_sound_ram(); }

    // The free blocks as (address, size), in record order.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> blocks() const {
        // Record order is neither address order nor tree order, so expected lists depend on which
        // record each block landed in. A zero in-use word marks an empty record, which is skipped.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
        for (std::uint32_t i = 0; i < map::kBlockCount; ++i) {
            const std::uint32_t r = map::kBlockTable + blk::kSize * i;
            if (engine.read_u32(r + blk::kInUse)) {
                out.emplace_back(engine.read_u32(r + blk::kAddress),
                                 engine.read_u32(r + blk::kBytes));
            }
        }
        return out;
    }
    // Empties the tree and frees the given ranges in order, one record each.
    void free_only(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& ranges) {
        // Root and records are cleared together; a root left behind would point at a zeroed
        // record.
        engine.write_u32(map::kFreeBlockTreeRoot, 0);
        for (std::uint32_t i = 0; i < map::kBlockCount * blk::kSize; ++i) {
            engine.write_u8(map::kBlockTable + i, 0);
        }
        // Goes through the normal release, so ranges that touch would merge into one record. The
        // order given decides which record each takes.
        for (auto [a, s] : ranges) engine.free_sound_ram(a, s);
    }
    // Hangs a block into the tree in a chosen record, as touching blocks
    // never come out of a release.
    void put(std::uint32_t index, std::uint32_t address, std::uint32_t size) {
        // The record must be empty, since its address and size are overwritten before it is linked
        // into the tree.
        const std::uint32_t r = map::kBlockTable + blk::kSize * index;
        engine.write_u32(r + blk::kAddress, address);
        engine.write_u32(r + blk::kBytes, size);
        engine.insert_free_block(r);
    }
    // Codes pile up over the life of the engine, so each comparison in a test lists all codes so
    // far.
    std::vector<std::int32_t> errors() const { return engine.error_codes(); }
};

using Blocks = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

TEST(SoundRam, StartUpAndRounding) {
    Engine e;
    EXPECT_EQ(e.engine.free_sound_ram_total(), 0x1fafc0u);
    EXPECT_EQ(e.blocks(), (Blocks{{0x5040, 0x1fafc0}}));
    EXPECT_EQ(e.engine.read_u32(map::kFreeBlockTreeRoot), map::kBlockTable);

    EXPECT_EQ(e.engine.allocate_sound_ram(0), 0u);  // nothing asked, nothing logged
    // Sizes round up to 64 bytes. The three requests take 0x40, 0x80 and 0x40 from the front of
    // the block, 0x100 in all, so the next free address is 0x5140.
    EXPECT_EQ(e.engine.allocate_sound_ram(1), 0x5040u);
    EXPECT_EQ(e.engine.allocate_sound_ram(65), 0x5080u);  // 1 byte took 64
    EXPECT_EQ(e.engine.allocate_sound_ram(64), 0x5100u);
    EXPECT_EQ(e.engine.free_sound_ram_total(), 0x1fafc0u - 0x100);
    EXPECT_TRUE(e.errors().empty());

    // The full size no longer fits, which logs 0x20; releasing zero bytes logs 0x5d and changes
    // nothing.
    EXPECT_EQ(e.engine.allocate_sound_ram(0x1fafc0), 0u);
    e.engine.free_sound_ram(0x5040, 0);
    EXPECT_EQ(e.errors(), (std::vector<std::int32_t>{0x20, 0x5d}));

    // Give everything back: one block again.
    e.engine.free_sound_ram(0x5080, 0x80);
    // A release rounds its size like an allocation: 1 gives back all 64 bytes at 0x5040, and 63
    // all those at 0x5100. The last release closes the gap between the two free blocks.
    e.engine.free_sound_ram(0x5040, 1);
    e.engine.free_sound_ram(0x5100, 63);
    EXPECT_EQ(e.blocks(), (Blocks{{0x5040, 0x1fafc0}}));
}

TEST(SoundRam, BestFitPicksTheSmallestBlockBigEnough) {
    Engine e;
    e.free_only(
        {{0x1000, 0x400}, {0x3000, 0x100}, {0x5000, 0x200}, {0x7000, 0x180}, {0x9000, 0x200}});
    EXPECT_EQ(e.engine.allocate_sound_ram(0x180), 0x7000u);  // exact: the record empties
    // The two blocks of 0x200 are the smallest that still fit. The one at 0x5000 is cut from its
    // front and keeps its record, with 0x80 bytes left at 0x5180.
    EXPECT_EQ(e.engine.allocate_sound_ram(0x180), 0x5000u);  // first of the equal 0x200 blocks
    EXPECT_EQ(e.blocks(),
              (Blocks{{0x1000, 0x400}, {0x3000, 0x100}, {0x5180, 0x80}, {0x9000, 0x200}}));
    EXPECT_EQ(e.engine.allocate_sound_ram(0x401), 0u);
    EXPECT_EQ(e.errors(), std::vector<std::int32_t>{0x20});
}

TEST(SoundRam, ReleaseMergesItsNeighbours) {
    const Blocks before = {{0xff00, 0x100}, {0x10040, 0xc0}};
    for (bool reversed : {false, true}) {
        Engine e;
        // Both orders are tried, so the lower neighbour is once the first block in the tree and
        // once the second.
        e.free_only(reversed ? Blocks{before[1], before[0]} : before);
        // Fills the gap between 0xff00..0x10000 and 0x10040..0x10100: 0x100 + 0x40 + 0xc0 = 0x200
        // bytes in one block.
        e.engine.free_sound_ram(0x10000, 0x40);
        EXPECT_EQ(e.blocks(), (Blocks{{0xff00, 0x200}})) << reversed;
        EXPECT_EQ(e.engine.free_sound_ram_total(), 0x200u);
    }
    // The block at 0x10080 is looked at before the range grows to reach it.
    Engine e;
    e.free_only({});
    e.put(0, 0x10080, 0x80);
    e.put(1, 0x10040, 0x40);
    // The range ends at 0x10040 when the root block at 0x10080 is passed. Joining the block at
    // 0x10040 moves the end to 0x10080, but the root is not looked at again, so two touching
    // blocks remain.
    e.engine.free_sound_ram(0x10000, 0x40);
    EXPECT_EQ(e.blocks(), (Blocks{{0x10080, 0x80}, {0x10000, 0x80}}));
    EXPECT_TRUE(e.errors().empty());
}

TEST(SoundRam, ReleaseWithoutAnEmptyRecord) {
    Engine e;
    Blocks ranges;
    // Blocks of 0x40 every 0x80 bytes leave gaps, so none merge and every record is taken.
    for (std::uint32_t i = 0; i < map::kBlockCount; ++i)
        ranges.emplace_back(0x10000 + 0x80 * i, 0x40);
    e.free_only(ranges);
    // Touches no block and would need a record of its own, so it logs 0x21 and the range is not
    // added.
    e.engine.free_sound_ram(0x100000, 0x40);
    EXPECT_EQ(e.errors(), std::vector<std::int32_t>{0x21});
    // A merge frees a record even when all were taken.
    e.engine.free_sound_ram(0x10040, 0x40);
    EXPECT_EQ(e.errors(), std::vector<std::int32_t>{0x21});
    EXPECT_EQ(e.blocks().size(), map::kBlockCount - 1);
    // The release at 0x10040 joined the blocks at 0x10000 and 0x10080: three times 0x40 is 0xc0.
    EXPECT_EQ(e.blocks().front(), (std::pair<std::uint32_t, std::uint32_t>{0x10000, 0xc0}));
}

TEST(SoundRam, ReserveGivenRanges) {
    struct Case {
        std::uint32_t address, size, result;
        Blocks after;
        std::vector<std::int32_t> errors;
    };
    // The free block is 0x1000..0x1400. In the middle case 0x81 rounds up to 0xc0, so the rest
    // starts at 0x11c0. A range starting inside the block but ending past it still succeeds: it
    // takes what is there and logs 0x22. The start decides: 0x1400 is already outside, and 0x0fc0
    // fails although its range reaches into the block.
    const Case cases[] = {
        {0x1000, 0x100, 0x1000, {{0x1100, 0x300}}, {}},                  // the front
        {0x1300, 0x100, 0x1300, {{0x1000, 0x300}}, {}},                  // the back
        {0x1100, 0x81, 0x1100, {{0x1000, 0x100}, {0x11c0, 0x240}}, {}},  // the middle
        {0x1000, 0x400, 0x1000, {}, {}},                                 // all of it
        {0x1000, 0x440, 0x1000, {}, {0x22}},                             // past its end
        {0x1300, 0x140, 0x1300, {{0x1000, 0x300}}, {0x22}},              // past, from inside
        {0x1400, 0x40, 0, {{0x1000, 0x400}}, {0x23}},                    // in no block
        {0x0fc0, 0x80, 0, {{0x1000, 0x400}}, {0x23}},
    };
    for (const Case& c : cases) {
        Engine e;
        e.free_only({{0x1000, 0x400}});
        EXPECT_EQ(e.engine.reserve_sound_ram(c.address, c.size), c.result) << std::hex << c.address;
        EXPECT_EQ(e.blocks(), c.after) << std::hex << c.address;
        EXPECT_EQ(e.errors(), c.errors) << std::hex << c.address;
    }
}

TEST(SoundRam, ReverbAreas) {
    Engine e;
    for (std::uint32_t t = 1; t <= 9; ++t)
        e.engine.write_u32(map::kReverbAreaSizes + 4 * t, 0x1000 * t);
    e.engine.write_u32(map::kReverbAreaSizes + 4 * 4, 0x10000);
    EXPECT_EQ(e.engine.allocate_reverb_area(0x10000), 0x1f0000u);
    EXPECT_EQ(e.blocks(), (Blocks{{0x5040, 0x1eafc0}}));

    // The smallest candidate wins; one whose end rounds down below its
    // start does not count.
    e.free_only({{0x20040, 0x1ff80}, {0x40000, 0x30000}, {0x90000, 0x10000}, {0xb0000, 0x30000}});
    // A reverb area ends at a multiple of 0x20000. The block at 0x90000 ends at 0xa0000, which is
    // one, so the area starts 0x8000 below it.
    EXPECT_EQ(e.engine.allocate_reverb_area(0x8000), 0x98000u);
    // What is left at 0x90000 ends at 0x98000, which rounds down to 0x80000, below its start. The
    // block at 0x40000 is used instead: its end 0x70000 rounds down to 0x60000, less 0x8000.
    EXPECT_EQ(e.engine.allocate_reverb_area(0x8000), 0x58000u);
    EXPECT_TRUE(e.errors().empty());
    e.free_only({{0x20040, 0x1ff80}});
    // The end 0x3ffc0 rounds down to 0x20000, below the start 0x20040. Enough bytes are free but
    // no place fits, which logs 0x58.
    EXPECT_EQ(e.engine.allocate_reverb_area(0x100), 0u);
    EXPECT_EQ(e.engine.allocate_reverb_area(0x20000), 0u);  // more than is free: no code
    EXPECT_EQ(e.errors(), std::vector<std::int32_t>{0x58});

    // Types: the area of the type's size, once.
    Engine r;
    for (std::uint32_t t = 1; t <= 9; ++t)
        r.engine.write_u32(map::kReverbAreaSizes + 4 * t, 0x1000 * t);
    EXPECT_EQ(r.engine.set_reverb_type(1, 3), 0);
    EXPECT_EQ(r.engine.read_u32(map::kReverbType + 4), 3u);
    EXPECT_EQ(r.engine.read_u32(map::kReverbArea + 4), 0x1fd000u);
    // Asking for the type already set succeeds without a second area: the total stays short by
    // 0x3000 only.
    EXPECT_EQ(r.engine.set_reverb_type(1, 3), 0);
    EXPECT_EQ(r.engine.free_sound_ram_total(), 0x1fafc0u - 0x3000);
    // No room: type -1, code 0x56, and a later call may try again.
    r.engine.write_u32(map::kReverbAreaSizes + 4 * 9, 0x400000);
    EXPECT_EQ(r.engine.set_reverb_type(0, 9), -11);
    EXPECT_EQ(r.engine.read_u32(map::kReverbType), 0xffffffffu);
    EXPECT_EQ(r.engine.read_u32(map::kReverbArea), 0u);
    EXPECT_EQ(r.errors(), std::vector<std::int32_t>{0x56});
    EXPECT_EQ(r.engine.set_reverb_type(0, 2), 0);
    // Core 1's area begins at 0x1fd000, so the free block now ends there, and that rounds down to
    // 0x1e0000.
    EXPECT_EQ(r.engine.read_u32(map::kReverbArea), 0x1e0000u - 0x2000);

    // Pairs of core and type, in the order of the messages. Core 0 now has type 2 and core 1 type
    // 3, so the last two are changes; going back to type 0 counts as one.
    const std::pair<std::uint32_t, std::int32_t> refused[] = {{2, 1}, {0, 1}, {1, 0}};
    const char* messages[] = {
        "743snd 0000d0e4 not hosted: a reverb core other than 0 / 1",
        "743snd 0000d1f8 not hosted: a reverb type change (its area freed by ef68)",
        "743snd 0000d1f8 not hosted: a reverb type change (its area freed by ef68)"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(error_of([&] { r.engine.set_reverb_type(refused[i].first, refused[i].second); }),
                  messages[i]);
    }
    Engine f;
    // The values just outside the types 0 to 9.
    for (std::int32_t t : {10, -1}) {
        EXPECT_EQ(error_of([&] { f.engine.set_reverb_type(0, t); }),
                  "743snd 0000d2d8 not hosted: reverb type " + std::to_string(t));
    }
    EXPECT_EQ(f.engine.set_reverb_type(0, 0), 0);  // already none
    f.engine.write_u32(map::kPendingReverbType, 2);
    EXPECT_EQ(error_of([&] { f.engine.set_reverb_type(0, 1); }),
              "743snd 0000d18c not hosted: a reverb with a pending previous type");
}

TEST(SoundRam, AgreesWithThePythonModel) {
#ifdef TOVIK_HAVE_SOUND_RAM_CASES
    // The root and six words for each record, 775 in all, as the snapshots are stored.
    constexpr std::size_t kWords = 1 + 6 * map::kBlockCount;
    for (std::size_t r = 0; r < test::kSoundRamRunCount; ++r) {
        const auto& run = test::kSoundRamRuns[r];
        Engine e;
        std::size_t snapshot = 0, mismatched = 0;
        // Stops a run after three mismatches, since one wrong block tends to upset every later
        // step.
        for (std::size_t i = 0; i < run.op_count && mismatched < 3; ++i) {
            const auto& op = run.ops[i];
            // The code list keeps growing, so its length before the call marks where this
            // operation's codes begin.
            const std::size_t had = e.engine.error_codes().size();
            // Release and reset return nothing, so 0 is what gets compared for them.
            std::uint32_t result = 0;
            switch (op.kind) {
                case 1:
                    result = e.engine.allocate_sound_ram(op.b);
                    break;
                case 2:
                    e.engine.free_sound_ram(op.a, op.b);
                    break;
                case 3:
                    result = e.engine.reserve_sound_ram(op.a, op.b);
                    break;
                case 4:
                    result = e.engine.allocate_reverb_area(op.b);
                    break;
                default:
                    e.engine.reset_sound_ram();
                    break;
            }
            const std::vector<std::int32_t> added(e.engine.error_codes().begin() + had,
                                                  e.engine.error_codes().end());
            const std::vector<std::int32_t> expected(run.errors + op.first_error,
                                                     run.errors + op.first_error + op.error_count);
            if (result != op.result || e.engine.free_sound_ram_total() != op.total ||
                added != expected) {
                ++mismatched;
                ADD_FAILURE() << "seed " << run.seed << " op " << i << " kind " << op.kind
                              << " gives " << std::hex << result << " not " << op.result;
            }
            // The snapshot positions must be in ascending order: the counter moves on only when
            // the current operation is the next one listed.
            if (snapshot < run.snapshot_count && run.at[snapshot] == i) {
                const std::uint32_t* words = run.words + kWords * snapshot++;
                std::vector<std::uint32_t> got{e.engine.read_u32(map::kFreeBlockTreeRoot)};
                for (std::uint32_t k = 0; k < 6 * map::kBlockCount; ++k) {
                    got.push_back(e.engine.read_u32(map::kBlockTable + 4 * k));
                }
                // Reads as many model words as got holds, which is kWords.
                if (!std::equal(got.begin(), got.end(), words)) {
                    ++mismatched;
                    ADD_FAILURE() << "seed " << run.seed << ": block records after op " << i
                                  << " differ from the model";
                }
            }
        }
        // Catches snapshots that were never reached, which also happens when a run was stopped
        // early by mismatches.
        EXPECT_EQ(snapshot, run.snapshot_count) << run.seed;
    }
#else
    GTEST_SKIP() << "python3 was not found when the build was configured";
#endif
}

}  // namespace
}  // namespace tovik::snd743
