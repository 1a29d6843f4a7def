/*
 * Tests a sparse, byte-addressed 32-bit memory image that has two modes. While open, writes create
 * bytes and reads of unwritten ones give zero; once the sealed field is set, touching a byte that
 * was never written throws with its address. Tests therefore seed the image first and seal it
 * afterwards. Values are little-endian, accesses may cross pages or the top of the address space,
 * and a page cache behind them must not change any result.
 */
#include "level_load_memory.h"

#include <gtest/gtest.h>

#include "error_text.h"

#include <stdexcept>
#include <string>

namespace tovik {
namespace {

using test::error_of;

TEST(LevelLoadMemory, OpenImageReadsUnwrittenBytesAsZero) {
    LevelLoadMemory m;
    m.write(0x1000, 1, 0xAB);
    EXPECT_EQ(m.read(0x1000, 4), 0xABu);
    EXPECT_EQ(m.read(0x7FFFFFF0, 4), 0u);
}

TEST(LevelLoadMemory, TwoByteWriteAtTopWrapsToZero) {
    LevelLoadMemory m;
    m.write(0xFFFFFFFF, 2, 0xBEEF);
    EXPECT_EQ(m.read(0xFFFFFFFF, 1), 0xEFu);
    EXPECT_EQ(m.read(0, 1), 0xBEu);
    EXPECT_EQ(m.read(0xFFFFFFFF, 2), 0xBEEFu);
    // The four bytes from 0xFFFFFFFE on are 00, EF, BE and 00, with the last two at addresses 0
    // and 1. Read little-endian they give 0x00BEEF00.
    EXPECT_EQ(m.read(0xFFFFFFFE, 4), 0x00BEEF00u);
}

TEST(LevelLoadMemory, SizedWriteStoresOnlyLowBytesLittleEndian) {
    LevelLoadMemory m;
    m.write(0x2000, 2, 0x12345678);
    EXPECT_EQ(m.read(0x2000, 1), 0x78u);
    EXPECT_EQ(m.read(0x2001, 1), 0x56u);
    EXPECT_EQ(m.read(0x2000, 4), 0x5678u);
    // Presence is tracked per byte, so the two-byte write must not mark its neighbour as written,
    // nor must the four-byte read just before.
    EXPECT_FALSE(m.contains(0x2002));
}

TEST(LevelLoadMemory, AccessesAcrossPageBoundaries) {
    LevelLoadMemory m;
    // Pages hold 0x1000 bytes, so these starts split a four-byte value 3+1, 2+2 and 1+3 across a
    // boundary, and the last one repeats 1+3 at the next boundary.
    for (std::uint32_t a : {0x0FFDu, 0x0FFEu, 0x0FFFu, 0x1FFFu}) {
        m.write(a, 4, 0xA1B2C3D4);
        EXPECT_EQ(m.read(a, 4), 0xA1B2C3D4u) << std::hex << a;
        EXPECT_EQ(m.read(a + 1, 2), 0xB2C3u) << std::hex << a;
    }
}

TEST(LevelLoadMemory, BadSizesAreRefusedEvenWhereBytesExist) {
    LevelLoadMemory m;
    m.write(0x10, 4, 1);
    // Only sizes 1, 2 and 4 are valid. The size is checked even though the first bytes at this
    // address exist, and the last read shows that the refused writes changed nothing.
    for (std::uint32_t size : {0u, 3u, 5u, 8u}) {
        EXPECT_THROW(m.read(0x10, size), std::invalid_argument);
        EXPECT_EQ(error_of([&] { m.read(0x10, size); }), "level load read size");
        EXPECT_EQ(error_of([&] { m.write(0x10, size, 0); }), "level load write size");
    }
    EXPECT_EQ(m.read(0x10, 4), 1u);
}

TEST(LevelLoadMemory, SealedReadNamesFirstMissingByte) {
    LevelLoadMemory m;
    m.write(0x4FFB8A, 2, 0x1122);
    m.sealed = true;
    EXPECT_EQ(m.read(0x4FFB8A, 2), 0x1122u);
    // Bytes 8A and 8B were seeded, so the message names 8C, the first missing byte, and not the
    // start of the access.
    EXPECT_EQ(error_of([&] { m.read(0x4FFB8A, 4); }),
              "ZH memory read at 004ffb8c is not modelled (sealed mirror)");
    EXPECT_EQ(error_of([&] { m.read(0x90000000, 1); }),
              "ZH memory read at 90000000 is not modelled (sealed mirror)");
}

TEST(LevelLoadMemory, SealedWriteChecksEveryByteBeforeStoring) {
    LevelLoadMemory m;
    m.write(0x3000, 2, 0xAAAA);
    m.write(0x3002, 1, 0xAA);
    m.sealed = true;
    // Three of the four bytes exist and only 0x3003 is missing. The check of the whole range comes
    // before the first store, so the 0xAA bytes survive.
    EXPECT_EQ(error_of([&] { m.write(0x3000, 4, 0x11223344); }),
              "ZH memory write at 00003003 is not modelled (sealed mirror)");
    EXPECT_EQ(m.read(0x3000, 2), 0xAAAAu);
    EXPECT_EQ(m.read(0x3002, 1), 0xAAu);
    m.write(0x3000, 2, 0x5566);
    EXPECT_EQ(m.read(0x3000, 2), 0x5566u);
}

TEST(LevelLoadMemory, SealedWriteStringOneByteShortFailsOnTerminator) {
    LevelLoadMemory m;
    m.write_string(0x500, "abcd");  // seeds five bytes
    LevelLoadMemory sealed;
    for (std::uint32_t i = 0; i < 5; ++i) sealed.write(0x500 + i, 1, 0xFF);
    sealed.sealed = true;
    // The text and its terminator need six bytes but only five were seeded. Unlike a sized write,
    // a string is stored byte by byte, so the five letters are already in place when the
    // terminator at 0x505 fails.
    EXPECT_EQ(error_of([&] { sealed.write_string(0x500, "hello"); }),
              "ZH memory write at 00000505 is not modelled (sealed mirror)");
    EXPECT_EQ(sealed.read(0x500, 4), 0x6C6C6568u);  // "hell"
    EXPECT_EQ(sealed.read(0x504, 1), static_cast<std::uint32_t>('o'));
    EXPECT_EQ(m.read(0x504, 1), 0u);
    EXPECT_TRUE(m.contains(0x504));
}

TEST(LevelLoadMemory, SealedEmptyImageRefusesEverything) {
    LevelLoadMemory m;
    m.sealed = true;
    EXPECT_THROW(m.read(0, 1), std::runtime_error);
    EXPECT_THROW(m.write(0, 1, 0), std::runtime_error);
    // Even an empty string writes its terminator, so it needs one existing byte.
    EXPECT_THROW(m.write_string(0, ""), std::runtime_error);
}

}  // namespace
}  // namespace tovik

namespace tovik {
namespace {

// Pages 64 apart share one slot of the page cache: values must never leak
// from one page to another through it, in either mode.
TEST(LevelLoadMemory, PagesSharingACacheSlotKeepTheirOwnBytes) {
    LevelLoadMemory m;
    // With 4096-byte pages this is 0x40000, so these addresses fall on pages a multiple of 64
    // apart, and each access competes for the same cache slot.
    const std::uint32_t stride = 64 * 4096;
    for (std::uint32_t i = 0; i < 8; ++i) m.write(0x100000 + i * stride + 8, 4, 0xA0000000u + i);
    for (std::uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(m.read(0x100000 + i * stride + 8, 4), 0xA0000000u + i);
        EXPECT_EQ(m.read(0x100000 + (i + 8) * stride + 8, 4), 0u);  // never written
    }
    m.sealed = true;
    m.write(0x100000 + 3 * stride + 8, 2, 0xBEEF);
    // Only the two low bytes of 0xA0000003 are replaced, which gives 0xA000BEEF.
    EXPECT_EQ(m.read(0x100000 + 3 * stride + 8, 4), 0xA000BEEFu);
    // This address, 0x100000 + 9 * 0x40000 + 8 = 0x340008, was already read as zero while the
    // image was open. The read must not have created the bytes, or sealing would now let them
    // through.
    EXPECT_EQ(test::error_of([&] { m.read(0x100000 + 9 * stride + 8, 4); }),
              "ZH memory read at 00340008 is not modelled (sealed mirror)");
    EXPECT_EQ(test::error_of([&] { m.write(0x100000 + 9 * stride + 8, 1, 0); }),
              "ZH memory write at 00340008 is not modelled (sealed mirror)");
    // A moved image keeps its bytes; the moved-from one holds none.
    LevelLoadMemory moved = std::move(m);
    EXPECT_EQ(moved.read(0x100000 + 7 * stride + 8, 4), 0xA0000007u);
}

}  // namespace
}  // namespace tovik
