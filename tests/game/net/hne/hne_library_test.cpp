/*
 * Drives the library by routine address over a simulated memory and checks the status codes, the
 * words left in that memory and the calls the host logged. Most tests call start_library first,
 * because several entries answer 17 until the library is up. Classes are built in a fixed order:
 * 0x002ED000 opens an empty pending list, 0x002ED028 adds fields to it and 0x002ED280 turns it
 * into a numbered class record. The change tests also compare results with a model file written by
 * a Python script.
 */
#include "hne_host.h"
#include "hne_library.h"

#include "error_text.h"
#include "level_load_memory.h"
#include "python_reference.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "tovik_test_paths.h"

namespace hne_library_test {

using tovik::LevelLoadMemory;
using tovik::host_call;
using tovik::lan::test::HneHost;
using tovik::lan::test::start_library;
namespace hne = tovik::lan::hne;

// The first two repeat the addresses inside start_library, so that a test can read the status
// record the start filled; keep them in step.
constexpr std::uint32_t kConfig = 0x00E00000;
constexpr std::uint32_t kStatus = 0x00E00100;
constexpr std::uint32_t kOut = 0x00E00200;
constexpr std::uint32_t kParams = 0x00E00300;

// Counts over the host's whole log, so a test interested in one step compares a count taken before
// it with one taken after.
std::size_t count_calls(const HneHost& host, std::uint32_t address) {
    std::size_t n = 0;
    for (const auto& c : host.calls) n += c.address == address ? 1 : 0;
    return n;
}

TEST(HneLibraryDispatch, RefusesAnAddressOutsideTheLibrary) {
    LevelLoadMemory m;
    HneHost host;
    // Called directly, because HneHost would pass an address outside the library to StubHost::call
    // and this refusal would not be reached.
    EXPECT_EQ(tovik::test::error_of([&] { tovik::lan::hne_library_call(m, host, 0x002E9400, {}, 0); }),
              "hne_library_call(0x002e9400): not a ported HNE library function");
    EXPECT_FALSE(tovik::lan::is_hne_library_routine(0x002E9400));
    EXPECT_TRUE(tovik::lan::is_hne_library_routine(0x002E7B60));
    // A routine called with fewer words reads the missing ones as 0: the
    // object of handle 0.
    m.write(0x005880B0, 4, 0x1234);
    EXPECT_EQ(tovik::lan::hne_library_call(m, host, 0x002DD968, {kOut}, 0), 0u);
    EXPECT_EQ(m.read(kOut, 4), 0x1234u);
}

TEST(HneLibraryStart, StartsOnceCountsLaterStartsAndRefusesAWrongVersion) {
    LevelLoadMemory m;
    HneHost host;
    ASSERT_EQ(start_library(m, host), 0u);
    EXPECT_EQ(m.read(hne::kApiUp, 1), 1u);
    EXPECT_EQ(m.read(hne::kStartCount, 4), 1u);
    EXPECT_EQ(m.read(0x0048C460, 4), 0x80000u);  // a zero window word takes the default
    EXPECT_NE(m.read(hne::kClientTable, 4), 0u);
    // The status record carries the version string.
    EXPECT_EQ(m.read(kStatus + 4, 4), 0u);
    // The word is little-endian: the bytes in memory are 0x31, 0x2E, 0x33, 0x32, with the first
    // character lowest.
    EXPECT_EQ(m.read(kStatus + 8, 4), 0x32332E31u);  // "1.32"
    // Taken after the first start, so the equality below shows that a second start raises the
    // count without creating more locks.
    const std::size_t locks = count_calls(host, 0x003021D0);
    EXPECT_EQ(host_call(host, m, 0x002E94E0, kConfig, kStatus), 0u);
    EXPECT_EQ(m.read(hne::kStartCount, 4), 2u);
    EXPECT_EQ(count_calls(host, 0x003021D0), locks);

    LevelLoadMemory fresh;
    HneHost other;
    // Both refusals return 23, and the status record tells them apart: 38 for version 2, 23 for a
    // null configuration.
    fresh.write(kConfig, 4, 2);
    EXPECT_EQ(host_call(other, fresh, 0x002E94E0, kConfig, kStatus), 23u);
    EXPECT_EQ(fresh.read(kStatus + 4, 4), 38u);
    EXPECT_EQ(host_call(other, fresh, 0x002E94E0, 0, kStatus), 23u);
    EXPECT_EQ(fresh.read(kStatus + 4, 4), 23u);
    // A failed lock creation leaves the library down.
    other.handlers[0x003021D0] = [](LevelLoadMemory&, const std::vector<std::uint32_t>&) { return 1u; };
    // With the version valid again the start gets as far as creating locks, where the handler's 1
    // turns into status 43.
    fresh.write(kConfig, 4, 1);
    EXPECT_EQ(host_call(other, fresh, 0x002E94E0, kConfig, kStatus), 43u);
    EXPECT_EQ(fresh.read(hne::kApiUp, 1), 0u);
}

TEST(HneLibraryStart, LockedEntriesBeforeTheStartAnswer17WithoutTakingTheLock) {
    LevelLoadMemory m;
    HneHost host;
    for (const std::uint32_t entry : {0x002E9B60u, 0x002E9BE8u, 0x002E9E50u, 0x002EC168u})
        EXPECT_EQ(host_call(host, m, entry, kOut), 17u) << std::hex << entry;
    EXPECT_EQ(count_calls(host, 0x00302260), 0u);
    // A missing argument reads as 0.
    ASSERT_EQ(start_library(m, host), 0u);
    // A stale nonzero word, so the 0 read back shows that the missing second argument was stored,
    // not skipped.
    m.write(0x0048C4A0, 4, 0x1234);
    EXPECT_EQ(host_call(host, m, 0x002EC168, 7u), 0u);
    EXPECT_EQ(m.read(0x0048C49C, 4), 7u);
    EXPECT_EQ(m.read(0x0048C4A0, 4), 0u);
    // An unlock the console refuses is the lock status.
    host.handlers[0x003023D8] = [](LevelLoadMemory&, const std::vector<std::uint32_t>&) { return 5u; };
    EXPECT_EQ(host_call(host, m, 0x002E9B60), 43u);
}

TEST(HneLibraryMemory, BoundedCopiesLeaveNoTerminatorForALongSourceAndAllocationFailuresReport) {
    LevelLoadMemory m;
    HneHost host;
    const std::string forty(40, 'x');
    m.write_string(0x00E01000, forty.c_str());
    // The fill reaches past the bound of 32, so byte 32 still reading 0xAA shows that the copy
    // stopped there.
    for (std::uint32_t i = 0; i < 40; ++i) m.write(0x00E02000 + i, 1, 0xAA);
    tovik::lan::hne_copy_string_bounded(m, 0x00E02000, 0x00E01000, 32);
    for (std::uint32_t i = 0; i < 32; ++i) ASSERT_EQ(m.read(0x00E02000 + i, 1), 'x');
    EXPECT_EQ(m.read(0x00E02000 + 32, 1), 0xAAu);
    m.write_string(0x00E01000, "ab");
    // A short source is padded with zeros: the x bytes of the first copy are gone both right after
    // "ab" and at the last byte, 31.
    tovik::lan::hne_copy_string_bounded(m, 0x00E02000, 0x00E01000, 32);
    EXPECT_EQ(m.read(0x00E02000 + 2, 1), 0u);
    EXPECT_EQ(m.read(0x00E02000 + 31, 1), 0u);

    host.heap_exhausted = true;
    EXPECT_EQ(host_call(host, m, 0x002DD2E8, 64u), 0u);
    ASSERT_EQ(count_calls(host, 0x00127358), 1u);
    EXPECT_EQ(host.calls.back().args, (std::vector<std::uint32_t>{0x004ADB30, 64}));
    // A hooked allocator takes over.
    host.heap_exhausted = false;
    // The bump heap starts at 0x01C00000, so a block at 0x00D00000 can only have come from this
    // hook.
    host.handlers[0x00ABC000] = [](LevelLoadMemory&, const std::vector<std::uint32_t>&) { return 0x00D00000u; };
    EXPECT_EQ(host_call(host, m, 0x002EA4F0, 0x00ABC000u, 0u), 0u);
    EXPECT_EQ(host_call(host, m, 0x002FB2D8, kOut, 8u), 0u);
    EXPECT_EQ(m.read(kOut, 4), 0x00D00000u);
}

// Declares a pending field through the unlocked routine.
std::uint32_t field(LevelLoadMemory& m, HneHost& host, std::uint32_t offset, std::uint32_t size,
                    std::uint32_t type, std::uint32_t count, std::uint32_t params = 0) {
    return host_call(host, m, 0x002ED028, kOut, offset, size, type, count, params);
}

TEST(HneClasses, PendingFieldBoundsAndTableLimits) {
    LevelLoadMemory m;
    HneHost host;
    // The unlocked routine checks for the start too.
    EXPECT_EQ(field(m, host, 0, 4, 4, 1), 17u);
    ASSERT_EQ(start_library(m, host), 0u);
    ASSERT_EQ(host_call(host, m, 0x002ED000), 0u);
    EXPECT_EQ(field(m, host, 0, 300, 1, 1), 0u);
    // This field would end at byte 600 and is refused with 31; the count staying at 1 shows that a
    // refused field leaves no entry.
    EXPECT_EQ(field(m, host, 300, 300, 1, 1), 31u);
    EXPECT_EQ(m.read(hne::kPendingCount, 4), 1u);
    EXPECT_EQ(field(m, host, 0, 0, 1, 1), 23u);
    // 0xFFFFFFFF is -1 as a signed word and gets 23, the same answer as a size of 0, while a large
    // positive count gets 31.
    EXPECT_EQ(field(m, host, 0, 4, 1, 0xFFFFFFFF), 23u);
    // A huge count cannot wrap under the bound.
    EXPECT_EQ(field(m, host, 0, 4, 1, 0x40000000), 31u);

    // Opening the list again empties it, so the 64 one-byte fields count from zero and the next
    // one is answered 8.
    ASSERT_EQ(host_call(host, m, 0x002ED000), 0u);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(field(m, host, i, 1, 1, 1), 0u);
    EXPECT_EQ(field(m, host, 64, 1, 1, 1), 8u);

    // A class may have no fields and may share its name with others. Sixteen of them take the
    // numbers 0 to 15, and one more is answered 8.
    for (int c = 0; c < 16; ++c) {
        ASSERT_EQ(host_call(host, m, 0x002ED000), 0u);
        ASSERT_EQ(host_call(host, m, 0x002ED280, kOut, 0x0048C4CD, 4u), 0u);
        ASSERT_EQ(m.read(kOut, 4), static_cast<std::uint32_t>(c));
    }
    EXPECT_EQ(host_call(host, m, 0x002ED280, kOut, 0x0048C4CD, 4u), 8u);
    EXPECT_EQ(host_call(host, m, 0x002ED570, 16u, 1u, 2u, 3u), 23u);
    EXPECT_EQ(host_call(host, m, 0x002ED570, 15u, 1u, 2u, 3u), 0u);
    // Class 15 has its word at 4 * 15 = 60, and the last argument of the call is the one stored in
    // this table.
    EXPECT_EQ(m.read(hne::kDeletedCallbacks + 60, 4), 3u);
}

TEST(HneClasses, ANestedClassFieldIsFlattenedWithShiftedOffsets) {
    LevelLoadMemory m;
    HneHost host;
    ASSERT_EQ(start_library(m, host), 0u);
    m.write_string(0x00E01000, "Inner");
    m.write_string(0x00E01100, "AVeryLongClassNameOfThirtyTwoChr");  // 32 characters
    ASSERT_EQ(host_call(host, m, 0x002ED000), 0u);
    for (const std::uint32_t offset : {0u, 4u, 8u}) ASSERT_EQ(field(m, host, offset, 4, 5, 1), 0u);
    ASSERT_EQ(host_call(host, m, 0x002ED280, kOut, 0x00E01000, 12u), 0u);
    ASSERT_EQ(host_call(host, m, 0x002ED000), 0u);
    ASSERT_EQ(field(m, host, 0, 2, 3, 1), 0u);
    ASSERT_EQ(field(m, host, 20, 12, 16, 1), 0u);  // a record of class 0
    ASSERT_EQ(host_call(host, m, 0x002ED280, kOut, 0x00E01100, 40u), 0u);
    // The outer class was defined second, so its record is number 1, one record size past the
    // start of the table.
    const std::uint32_t record = hne::kClassRecords + hne::kClassRecordSize;
    ASSERT_EQ(m.read(record + 4, 4), 4u);
    std::vector<std::uint32_t> offsets;
    for (std::uint32_t i = 0; i < 4; ++i) offsets.push_back(m.read(record + 296 + 4 * i, 4));
    // The class's own field stays at 0, and the inner offsets 0, 4 and 8 are each moved by the
    // record's offset of 20. That makes four fields from two declarations.
    EXPECT_EQ(offsets, (std::vector<std::uint32_t>{0, 20, 24, 28}));
    // The name begins at record offset 8, so this is its 32nd character, kept and not cut off for
    // a terminator.
    EXPECT_EQ(m.read(record + 8 + 31, 1), 'r');
}

// One change-test case: "type mode threshold before... now... = expected".
struct Case {
    std::uint32_t type, mode;
    float threshold;
    std::vector<double> before, now;
    int expected;
};

// Values become little-endian words, integers for type 5 and floats otherwise. Type 5 values must
// lie within 0 to 2^32 - 1, because converting a double outside that range to unsigned is
// undefined.
std::vector<std::uint8_t> element_bytes(std::uint32_t type, const std::vector<double>& values) {
    std::vector<std::uint8_t> out;
    for (const double v : values) {
        std::uint32_t word = type == 5 ? static_cast<std::uint32_t>(v)
                                       : std::bit_cast<std::uint32_t>(static_cast<float>(v));
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
    }
    return out;
}

TEST(HneChangeTests, MatchTheNumpyFloat32Model) {
    tovik::test::TempDir scratch;
    const std::string out = (scratch.path() / "changes.txt").string();
    ASSERT_EQ(tovik::test::run_python_reference(TOVIK_HNE_REFERENCE_SCRIPT, "changes \"" + out + "\""), "");
    std::ifstream model(out);
    std::string line;
    int cases = 0;
    while (std::getline(model, line)) {
        std::istringstream in(line);
        Case c{};
        in >> c.type >> c.mode >> c.threshold;
        std::vector<double> values;
        std::string word;
        while (in >> word && word != "=") values.push_back(std::stod(word));
        in >> c.expected;
        // A line lists the old values and then the new ones with no mark between them: 1 2 3 7 8 9
        // gives before 1 2 3 and now 7 8 9.
        const std::size_t half = values.size() / 2;
        c.before.assign(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(half));
        c.now.assign(values.begin() + static_cast<std::ptrdiff_t>(half), values.end());
        // The new bytes go in first and the old ones second, the reverse of their order in the
        // model file.
        const bool changed = tovik::lan::hne_element_test(c.type, c.mode, c.threshold,
                                                          element_bytes(c.type, c.now),
                                                          element_bytes(c.type, c.before));
        EXPECT_EQ(changed ? 1 : 0, c.expected) << line;
        ++cases;
    }
    // Without this count an empty or cut-short model file would pass, since the loop would have
    // little or nothing to compare.
    EXPECT_EQ(cases, 13);
}

TEST(HneChangeTests, FieldChangedWalksElementsThroughTheObjectsBlocks) {
    LevelLoadMemory m;
    HneHost host;
    ASSERT_EQ(start_library(m, host), 0u);
    ASSERT_EQ(host_call(host, m, 0x002ED000), 0u);
    // Field 0: three signed 16-bit values at offset 2, mode 1.
    m.write(kParams + 4, 4, 1);
    ASSERT_EQ(field(m, host, 2, 2, 2, 3, kParams), 0u);
    // Field 1: a test routine decides (mode 5).
    m.write(kParams + 4, 4, 5);
    m.write(kParams + 8, 4, 0x00ABCD00);
    ASSERT_EQ(field(m, host, 8, 4, 5, 1, kParams), 0u);
    m.write_string(0x00E01000, "Probe");
    ASSERT_EQ(host_call(host, m, 0x002ED280, kOut, 0x00E01000, 12u), 0u);
    constexpr std::uint32_t kObject = 0x00E03000, kData = 0x00E03100, kShadow = 0x00E03200;
    // A hand-made object: class number at 0, data block address at 28 and shadow block address at
    // 32.
    m.write(kObject, 1, 0);
    m.write(kObject + 28, 4, kData);
    m.write(kObject + 32, 4, kShadow);
    // The stack pointer is passed by hand so that the record built for the test routine has a
    // known address, sp - 80.
    const std::uint32_t sp = 0x00E08000;
    EXPECT_EQ(tovik::lan::hne_library_call(m, host, 0x002E3DE0, {kObject, 5, 0}, sp), 0u);
    // The elements lie at 2, 4 and 6, so a walk that stopped early would miss this change.
    m.write(kData + 6, 2, 0xFFFF);  // the last element
    EXPECT_EQ(tovik::lan::hne_library_call(m, host, 0x002E3DE0, {kObject, 5, 0}, sp), 1u);
    host.handlers[0x00ABCD00] = [](LevelLoadMemory& mem, const std::vector<std::uint32_t>& a) {
        // The record starts with the 5 passed in and the field index 1. Answering 0x101 shows that
        // the caller gets a plain 1, not the routine's raw word.
        return mem.read(a.at(0), 4) == 5 && mem.read(a.at(0) + 4, 4) == 1 ? 0x101u : 0u;
    };
    EXPECT_EQ(tovik::lan::hne_library_call(m, host, 0x002E3DE0, {kObject, 5, 1}, sp), 1u);
    EXPECT_EQ(host.calls.back().args, (std::vector<std::uint32_t>{sp - 80}));
    EXPECT_EQ(m.read(sp - 80 + 16, 4), kData + 8);
    // The class has fields 0 and 1 only; an index past them counts as unchanged.
    EXPECT_EQ(tovik::lan::hne_library_call(m, host, 0x002E3DE0, {kObject, 5, 2}, sp), 0u);
}

TEST(HneRegistry, IdsAreHandedOutPerClassUntilTheClassIsFull) {
    LevelLoadMemory m;
    HneHost host;
    EXPECT_EQ(host_call(host, m, 0x00305998, kOut, 2u, 0x1234u), 3u);
    ASSERT_EQ(start_library(m, host), 0u);
    EXPECT_EQ(m.read(0x005983F4, 4), 4u);
    EXPECT_EQ(m.read(0x00598400, 4), 10u);
    // The table has 256 four-byte words per class, so id i of class k is at 4 * (k * 256 + i).
    const std::uint32_t handlers = m.read(hne::kHandlerTable, 4);
    EXPECT_EQ(m.read(handlers + 4 * 6, 4), 0u);
    EXPECT_EQ(m.read(handlers + 4 * 3, 4), 0x002E7B60u);
    EXPECT_EQ(host_call(host, m, 0x003057F8, 1536u, 256u, 6u), 1u);
    for (std::uint32_t i = 0; i < 256; ++i)
        ASSERT_EQ(host_call(host, m, 0x00305998, kOut, 2u, 0x1000u + i), 0u);
    EXPECT_EQ(m.read(kOut, 4), 255u);
    EXPECT_EQ(host_call(host, m, 0x00305998, kOut, 2u, 0x9999u), 5u);
    // Word 2 * 256 + 255 belongs to the last id of class 2 and holds 0x1000 + 255. The refused
    // 0x9999 did not overwrite it.
    EXPECT_EQ(m.read(handlers + 4 * (2 * 256 + 255), 4), 0x10FFu);
    EXPECT_EQ(host_call(host, m, 0x00305998, kOut, 6u, 0x9999u), 2u);
    EXPECT_EQ(host_call(host, m, 0x00305998, 0u, 1u, 0x9999u), 2u);
    EXPECT_EQ(host_call(host, m, 0x002E9F08, kOut, 0x9999u), 30u);
}

TEST(HneRegistry, MaskAdd) {
    LevelLoadMemory m;
    HneHost host;
    constexpr std::uint32_t kMask = 0x00E04000;
    // The words at 36 and 40 track the lowest and highest bit added. They start at 8 and -1, so
    // adding 3 lowers the first and adding 9 raises the second.
    m.write(kMask + 36, 4, 8);
    m.write(kMask + 40, 4, 0xFFFFFFFF);
    host_call(host, m, 0x002DDDD0, kMask, 3u);
    host_call(host, m, 0x002DDDD0, kMask, 9u);
    // Past the last usable bit, 255, and ignored: otherwise the highest bit would read 256 below,
    // not 9.
    host_call(host, m, 0x002DDDD0, kMask, 256u);
    EXPECT_EQ(m.read(kMask + 36, 4), 3u);
    EXPECT_EQ(m.read(kMask + 40, 4), 9u);
    // Bit 3 is 1 << 3 in byte 0; bit 9 falls in byte 1 as 1 << 1.
    EXPECT_EQ(m.read(kMask, 1), 0x08u);
    EXPECT_EQ(m.read(kMask + 1, 1), 0x02u);
}

}  // namespace hne_library_test
