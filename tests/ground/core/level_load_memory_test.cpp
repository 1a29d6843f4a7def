#include "level_load_memory.h"

#include <gtest/gtest.h>

#include "error_text.h"

#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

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
    EXPECT_EQ(m.read(0xFFFFFFFE, 4), 0x00BEEF00u);
}

TEST(LevelLoadMemory, SizedWriteStoresOnlyLowBytesLittleEndian) {
    LevelLoadMemory m;
    m.write(0x2000, 2, 0x12345678);
    EXPECT_EQ(m.read(0x2000, 1), 0x78u);
    EXPECT_EQ(m.read(0x2001, 1), 0x56u);
    EXPECT_EQ(m.read(0x2000, 4), 0x5678u);
    EXPECT_FALSE(m.contains(0x2002));
}

TEST(LevelLoadMemory, AccessesAcrossPageBoundaries) {
    LevelLoadMemory m;
    for (std::uint32_t a : {0x0FFDu, 0x0FFEu, 0x0FFFu, 0x1FFFu}) {
        m.write(a, 4, 0xA1B2C3D4);
        EXPECT_EQ(m.read(a, 4), 0xA1B2C3D4u) << std::hex << a;
        EXPECT_EQ(m.read(a + 1, 2), 0xB2C3u) << std::hex << a;
    }
}

TEST(LevelLoadMemory, BadSizesAreRefusedEvenWhereBytesExist) {
    LevelLoadMemory m;
    m.write(0x10, 4, 1);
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
    const std::uint32_t stride = 64 * 4096;
    for (std::uint32_t i = 0; i < 8; ++i) m.write(0x100000 + i * stride + 8, 4, 0xA0000000u + i);
    for (std::uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(m.read(0x100000 + i * stride + 8, 4), 0xA0000000u + i);
        EXPECT_EQ(m.read(0x100000 + (i + 8) * stride + 8, 4), 0u);  // never written
    }
    m.sealed = true;
    m.write(0x100000 + 3 * stride + 8, 2, 0xBEEF);
    EXPECT_EQ(m.read(0x100000 + 3 * stride + 8, 4), 0xA000BEEFu);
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

namespace tovik {
namespace {

// A sealed write that crosses into the next page checks the bytes on both
// pages before storing any: a missing byte on either side leaves all four
// bytes as they were, whether or not the near page is fully written.
TEST(LevelLoadMemory, SealedWriteAcrossAPageBoundaryWithAMissingByteStoresNothing) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> seeded;  // byte addresses written before sealing
        bool fill_near_page;                // every byte of 0x0000..0x0FFF written too
        const char* error;
    };
    const Case cases[] = {
        {"far page absent",
         {0x0FFE, 0x0FFF},
         false,
         "ZH memory write at 00001000 is not modelled (sealed mirror)"},
        {"far page absent, near page full",
         {},
         true,
         "ZH memory write at 00001000 is not modelled (sealed mirror)"},
        {"far page lacks its second byte",
         {0x0FFE, 0x0FFF, 0x1000, 0x1002},
         false,
         "ZH memory write at 00001001 is not modelled (sealed mirror)"},
        {"far page lacks its second byte, near page full",
         {0x1000, 0x1002},
         true,
         "ZH memory write at 00001001 is not modelled (sealed mirror)"},
        {"near page lacks its last byte",
         {0x0FFE, 0x1000, 0x1001},
         false,
         "ZH memory write at 00000fff is not modelled (sealed mirror)"},
    };
    for (const Case& c : cases) {
        LevelLoadMemory m;
        if (c.fill_near_page) {
            for (std::uint32_t a = 0; a < 0x1000; a += 4) m.write(a, 4, 0x5A5A5A5A);
        }
        for (std::uint32_t a : c.seeded) m.write(a, 1, a & 0xFF);
        m.sealed = true;
        EXPECT_EQ(error_of([&] { m.write(0x0FFE, 4, 0x11223344); }), c.error) << c.what;
        for (std::uint32_t a = 0x0FFE; a < 0x1002; ++a) {
            if (!m.contains(a)) continue;
            const std::uint32_t before = a < 0x1000 && c.fill_near_page ? 0x5A : a & 0xFF;
            EXPECT_EQ(m.read(a, 1), before) << c.what << " at " << std::hex << a;
        }
    }
}

// Once every byte of a page has been written, its accesses skip the presence
// check; the bytes of a page one short of full, and of the pages around it,
// must still be judged byte by byte.
TEST(LevelLoadMemory, FullyWrittenPagesKeepPresenceExactAroundThem) {
    LevelLoadMemory m;
    for (std::uint32_t a = 0x5000; a < 0x6000; a += 4) m.write(a, 4, a);  // full
    for (std::uint32_t a = 0x7000; a < 0x7FFF; ++a) m.write(a, 1, 0x77);  // all but 0x7FFF
    m.write_string(0x8FF0, "0123456789abcdef");                           // ends on the next page
    EXPECT_EQ(m.read(0x7FFC, 4), 0x00777777u);
    EXPECT_EQ(m.read(0x9000, 1), 0u);
    EXPECT_FALSE(m.contains(0x7FFF));
    EXPECT_TRUE(m.contains(0x9000));
    EXPECT_FALSE(m.contains(0x9001));
    EXPECT_EQ(m.read(0x45000, 4), 0u);  // the full page's slot, 64 pages on

    m.sealed = true;
    EXPECT_EQ(m.read(0x5FFC, 4), 0x5FFCu);
    m.write(0x5FFE, 2, 0xBEEF);
    EXPECT_EQ(m.read(0x5FFC, 4), 0xBEEF5FFCu);
    EXPECT_EQ(m.read(0x7FFD, 2), 0x7777u);
    EXPECT_EQ(m.read(0x9000, 1), 0u);
    const std::pair<std::function<void()>, const char*> refused[] = {
        {[&] { m.read(0x7FFC, 4); }, "ZH memory read at 00007fff is not modelled (sealed mirror)"},
        {[&] { m.write(0x7FFF, 1, 0); },
         "ZH memory write at 00007fff is not modelled (sealed mirror)"},
        {[&] { m.read(0x5FFE, 4); }, "ZH memory read at 00006000 is not modelled (sealed mirror)"},
        {[&] { m.write(0x4FFF, 2, 0); },
         "ZH memory write at 00004fff is not modelled (sealed mirror)"},
        {[&] { m.read(0x9000, 2); }, "ZH memory read at 00009001 is not modelled (sealed mirror)"},
        {[&] { m.read(0x45000, 4); }, "ZH memory read at 00045000 is not modelled (sealed mirror)"},
        {[&] { m.write(0x45004, 4, 0); },
         "ZH memory write at 00045004 is not modelled (sealed mirror)"},
    };
    for (const auto& [action, error] : refused) EXPECT_EQ(error_of(action), error);
    EXPECT_EQ(m.read(0x5FFC, 4), 0xBEEF5FFCu);

    // A moved image serves the same bytes and refuses the same ones.
    LevelLoadMemory moved = std::move(m);
    EXPECT_EQ(moved.read(0x5000, 4), 0x5000u);
    EXPECT_EQ(error_of([&] { moved.read(0x7FFF, 1); }),
              "ZH memory read at 00007fff is not modelled (sealed mirror)");
}

}  // namespace
}  // namespace tovik

namespace tovik {
namespace {

// What the image must do, byte by byte: the value of a read or the text of
// its error; a sealed write checks every byte before storing any.
class ReferenceImage {
public:
    bool sealed = false;

    std::string read(std::uint32_t address, std::uint32_t size) const {
        if (size != 1 && size != 2 && size != 4) return "level load read size";
        std::uint32_t value = 0;
        for (std::uint32_t i = 0; i < size; ++i) {
            const auto it = bytes_.find(address + i);
            if (it != bytes_.end()) {
                value |= std::uint32_t{it->second} << (8 * i);
            } else if (sealed) {
                return unmodelled("read", address + i);
            }
        }
        return "value " + std::to_string(value);
    }

    std::string write(std::uint32_t address, std::uint32_t size, std::uint32_t value) {
        if (size != 1 && size != 2 && size != 4) return "level load write size";
        for (std::uint32_t i = 0; sealed && i < size; ++i) {
            if (!bytes_.contains(address + i)) return unmodelled("write", address + i);
        }
        for (std::uint32_t i = 0; i < size; ++i) {
            bytes_[address + i] = static_cast<std::uint8_t>(value >> (8 * i));
        }
        return "";
    }

private:
    static std::string unmodelled(const char* word, std::uint32_t address) {
        char text[64];
        std::snprintf(text, sizeof text, "ZH memory %s at %08x is not modelled (sealed mirror)",
                      word, address);
        return text;
    }
    std::map<std::uint32_t, std::uint8_t> bytes_;
};

std::string read_outcome(const std::function<std::uint32_t()>& read) {
    std::string value;
    const std::string error = test::error_of([&] { value = "value " + std::to_string(read()); });
    return error.empty() ? value : error;
}

// Random accesses around the places where the image's paths part: pages
// filled completely (alone, in runs, and the last page before the address
// space wraps to the first), pages one byte short of full, their boundaries
// and the top of the address space. The inline access, the checked access
// and the reference must agree on every value and every error, in both
// modes, for run-time sizes including invalid ones.
TEST(LevelLoadMemory, InlineAndCheckedAccessesMatchTheReferenceByteForByte) {
    const std::uint32_t pages[] = {0x00000, 0x00001, 0x00002, 0x00003, 0x00005,
                                   0x00400, 0x00401, 0xFFFFE, 0xFFFFF};
    std::uint32_t x = 2024;
    const auto next = [&x] {
        x = x * 1664525u + 1013904223u;
        return x >> 8;
    };
    const auto near_edge = [&] {
        const std::uint32_t page = pages[next() % std::size(pages)];
        const std::uint32_t in_page = next() % 2 == 0 ? next() % 8 : 4096 - 1 - next() % 8;
        return (page << 12) + (next() % 4 == 0 ? next() % 4096 : in_page);
    };
    const std::uint32_t sizes[] = {1, 2, 4, 1, 2, 4, 0, 3};

    for (std::uint32_t round = 0; round < 6; ++round) {
        LevelLoadMemory m;
        ReferenceImage ref;
        // Fill some pages completely, some all but one byte, in an order that
        // completes a page both before and after its neighbours.
        for (std::uint32_t page : pages) {
            const std::uint32_t kind = next() % 3;
            if (kind == 2) continue;
            const std::uint32_t skip = kind == 1 ? (page << 12) + next() % 4096 : 0xFFFFFFFFu;
            for (std::uint32_t a = page << 12; a < (page + 1) << 12; ++a) {
                if (a == skip) continue;
                const std::uint32_t v = next() & 0xFF;
                m.write(a, 1, v);
                ref.write(a, 1, v);
            }
        }
        for (std::uint32_t step = 0; step < 4000; ++step) {
            if (step == 2000) {
                m.sealed = true;
                ref.sealed = true;
            }
            const std::uint32_t address = near_edge();
            const std::uint32_t size = sizes[next() % std::size(sizes)];
            const std::string expected = ref.read(address, size);
            ASSERT_EQ(read_outcome([&] { return m.read(address, size); }), expected)
                << std::hex << address << " size " << size << " round " << round;
            ASSERT_EQ(read_outcome([&] { return m.read_checked(address, size); }), expected)
                << std::hex << address << " size " << size << " round " << round;
            if (next() % 3 == 0) {
                const std::uint32_t v = next();
                const std::string error = ref.write(address, size, v);
                if (next() % 2 == 0) {
                    ASSERT_EQ(test::error_of([&] { m.write(address, size, v); }), error)
                        << std::hex << address << " size " << size;
                } else {
                    ASSERT_EQ(test::error_of([&] { m.write_checked(address, size, v); }), error)
                        << std::hex << address << " size " << size;
                }
            }
        }
    }
}

// Accesses that start in a fully written page and cross into the next one,
// for each order in which the two pages and the bytes around them are
// completed; and the last page of the address space, whose next page is the
// first.
TEST(LevelLoadMemory, AccessesCrossingFromAFullPageSeeBothPagesBytes) {
    const auto fill = [](LevelLoadMemory& m, std::uint32_t page, std::uint32_t skip = 0) {
        // Each byte holds the low byte of its address.
        for (std::uint32_t i = 0; i < 4096 - skip; i += 4) {
            const std::uint32_t a = (page << 12) + i;
            m.write(a, 4, 0x03020100u + (a & 0xFC) * 0x01010101u);
        }
    };
    struct Case {
        const char* what;
        std::function<void(LevelLoadMemory&)> seed;
        std::uint32_t address;
        std::uint32_t size;
        const char* open;    // outcome of the read while open
        const char* sealed;  // and once sealed
    };
    const Case cases[] = {
        {"both full, near page first", [&](auto& m) { fill(m, 6), fill(m, 7); }, 0x6FFE, 4,
         "value 16842750", "value 16842750"},
        {"both full, far page first", [&](auto& m) { fill(m, 7), fill(m, 6); }, 0x6FFF, 4,
         "value 33620223", "value 33620223"},
        {"far page lacks its last word", [&](auto& m) { fill(m, 6), fill(m, 7, 4); }, 0x6FFD, 4,
         "value 16776957", "value 16776957"},
        {"far page absent", [&](auto& m) { fill(m, 6); }, 0x6FFE, 4, "value 65534",
         "ZH memory read at 00007000 is not modelled (sealed mirror)"},
        {"far page absent, inside the near page", [&](auto& m) { fill(m, 6); }, 0x6FFC, 4,
         "value 4294901244", "value 4294901244"},
        {"far page lacks its first byte",
         [&](auto& m) {
             fill(m, 6);
             for (std::uint32_t a = 0x7001; a < 0x8000; ++a) m.write(a, 1, 0x11);
         },
         0x6FFF, 2, "value 255", "ZH memory read at 00007000 is not modelled (sealed mirror)"},
        {"last page wraps to the first", [&](auto& m) { fill(m, 0xFFFFF), fill(m, 0); }, 0xFFFFFFFE,
         4, "value 16842750", "value 16842750"},
        {"last page full, first absent", [&](auto& m) { fill(m, 0xFFFFF); }, 0xFFFFFFFF, 2,
         "value 255", "ZH memory read at 00000000 is not modelled (sealed mirror)"},
    };
    for (const Case& c : cases) {
        LevelLoadMemory m;
        c.seed(m);
        EXPECT_EQ(read_outcome([&] { return m.read(c.address, c.size); }), c.open) << c.what;
        // Moved, the image keeps its pages and its marks of full pages; the
        // moved-from image holds nothing and can be written again.
        LevelLoadMemory moved = std::move(m);
        EXPECT_EQ(read_outcome([&] { return moved.read(c.address, c.size); }), c.open) << c.what;
        EXPECT_EQ(read_outcome([&] { return m.read(c.address, c.size); }), "value 0") << c.what;
        m.write(c.address, 1, 0x5A);
        EXPECT_EQ(m.read(c.address, c.size), 0x5Au) << c.what;
        moved.sealed = true;
        EXPECT_EQ(read_outcome([&] { return moved.read(c.address, c.size); }), c.sealed) << c.what;
    }
}

}  // namespace
}  // namespace tovik

namespace tovik {
namespace {

// Images made one after another (one per translated block) must each start
// empty, whatever the ones before them wrote, filled or left behind.
TEST(LevelLoadMemory, AnImageNeverSeesTheBytesOfImagesBeforeIt) {
    for (std::uint32_t round = 0; round < 12; ++round) {
        {
            std::vector<LevelLoadMemory> earlier(3);
            for (LevelLoadMemory& m : earlier) {
                for (std::uint32_t a = 0x20000; a < 0x22000; a += 4) m.write(a, 4, 0xDEADBEEF);
                m.write(0x30000 + round, 1, 0x77);
            }
        }
        LevelLoadMemory m;
        EXPECT_EQ(m.read(0x20FFE, 4), 0u) << round;
        m.write(0x21800, 1, 1);  // a page of the earlier images, now written again
        EXPECT_EQ(m.read(0x217FC, 4), 0u) << round;
        EXPECT_EQ(m.read(0x21800, 4), 1u) << round;
        EXPECT_EQ(m.read(0x30000 + round, 1), 0u) << round;
        m.sealed = true;
        EXPECT_EQ(error_of([&] { m.read(0x20FFE, 4); }),
                  "ZH memory read at 00020ffe is not modelled (sealed mirror)")
            << round;
        EXPECT_EQ(error_of([&] { m.write(0x21FFC, 4, 0); }),
                  "ZH memory write at 00021ffc is not modelled (sealed mirror)")
            << round;
        EXPECT_EQ(error_of([&] { m.read(0x21801, 1); }),
                  "ZH memory read at 00021801 is not modelled (sealed mirror)")
            << round;
    }
}

}  // namespace
}  // namespace tovik
