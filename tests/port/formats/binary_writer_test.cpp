/*
 * Checks that the little-endian writers produce exact bytes, both when they grow a vector and when
 * they store into existing space. One table drives the byte and bounds tests, pairing the two ways
 * of writing each value with the bytes expected from both. A further test passes mixed fields
 * through the reader to show that the two sides agree.
 */
#include "binary_reader.h"
#include "binary_writer.h"
#include "error_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace tovik {
namespace binary_writer_test {

using test::error_of;
using Bytes = std::vector<std::uint8_t>;

struct Case {
    const char* name;
    // Must write the same value as put, since both are compared with the one want.
    std::function<void(Bytes&)> append;
    std::function<void(MutableByteSpan, std::uint64_t)> put;
    Bytes want;
};

const std::vector<Case>& cases() {
    // Built on the first call and kept for the whole run, so the returned reference stays valid
    // for each test that loops over it.
    static const std::vector<Case> table = {
        {"u8", [](Bytes& b) { append_u8(b, 0xa5); },
         [](MutableByteSpan b, std::uint64_t at) { put_u8_at(b, at, 0xa5); }, {0xa5}},
        {"u16", [](Bytes& b) { append_u16(b, 0x1234); },
         [](MutableByteSpan b, std::uint64_t at) { put_u16_at(b, at, 0x1234); }, {0x34, 0x12}},
        {"u16 max", [](Bytes& b) { append_u16(b, 0xffff); },
         [](MutableByteSpan b, std::uint64_t at) { put_u16_at(b, at, 0xffff); }, {0xff, 0xff}},
        {"u32", [](Bytes& b) { append_u32(b, 0xdeadbeef); },
         [](MutableByteSpan b, std::uint64_t at) { put_u32_at(b, at, 0xdeadbeef); },
         {0xef, 0xbe, 0xad, 0xde}},
        {"u32 top byte", [](Bytes& b) { append_u32(b, 0x80000001); },
         [](MutableByteSpan b, std::uint64_t at) { put_u32_at(b, at, 0x80000001); },
         {0x01, 0x00, 0x00, 0x80}},
        {"u64", [](Bytes& b) { append_u64(b, 0x0102030405060708ull); },
         [](MutableByteSpan b, std::uint64_t at) { put_u64_at(b, at, 0x0102030405060708ull); },
         {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
        {"f32 one", [](Bytes& b) { append_f32(b, 1.0f); },
         [](MutableByteSpan b, std::uint64_t at) { put_f32_at(b, at, 1.0f); },
         {0x00, 0x00, 0x80, 0x3f}},
        {"f32 negative zero", [](Bytes& b) { append_f32(b, -0.0f); },
         [](MutableByteSpan b, std::uint64_t at) { put_f32_at(b, at, -0.0f); },
         {0x00, 0x00, 0x00, 0x80}},
        {"f32 quiet NaN", [](Bytes& b) { append_f32(b, std::numeric_limits<float>::quiet_NaN()); },
         [](MutableByteSpan b, std::uint64_t at) {
             put_f32_at(b, at, std::numeric_limits<float>::quiet_NaN());
         },
         {0x00, 0x00, 0xc0, 0x7f}},
    };
    return table;
}

TEST(BinaryWriter, AppendsAndStoresExactBytes) {
    for (const Case& c : cases()) {
        // Appended after what is there, which stays.
        Bytes appended = {0x99};
        c.append(appended);
        Bytes want = {0x99};
        want.insert(want.end(), c.want.begin(), c.want.end());
        EXPECT_EQ(appended, want) << c.name;
        // Stored at an offset, the bytes around it untouched.
        Bytes stored(c.want.size() + 3, 0x55);
        c.put(stored, 2);
        Bytes around(c.want.size() + 3, 0x55);
        std::copy(c.want.begin(), c.want.end(), around.begin() + 2);
        EXPECT_EQ(stored, around) << c.name;
    }
}

TEST(BinaryWriter, ReaderReadsBackWhatWasWritten) {
    Bytes b;
    append_u8(b, 7);
    append_u16(b, 0xbeef);
    append_u32(b, 0xcafef00d);
    append_u64(b, 0xfedcba9876543210ull);
    append_f32(b, -2.5f);
    // The widths 1, 2, 4, 8 and 4 add up to 19, which puts the fields at offsets 0, 1, 3, 7 and 15
    // with no alignment padding.
    EXPECT_EQ(b.size(), 19u);
    EXPECT_EQ(read_u8_at(b, 0), 7u);
    EXPECT_EQ(read_u16_at(b, 1), 0xbeefu);
    EXPECT_EQ(read_u32_at(b, 3), 0xcafef00du);
    EXPECT_EQ(read_u64_at(b, 7), 0xfedcba9876543210ull);
    EXPECT_EQ(read_f32_at(b, 15), -2.5f);
}

TEST(BinaryWriter, RefusesAFieldPastTheOutput) {
    for (const Case& c : cases()) {
        // One spare byte makes offset 1 the last that fits; a u32 gets 5 bytes, and at offset 2 it
        // would need a sixth.
        Bytes b(c.want.size() + 1, 0x11);
        // One byte short at the end, and an offset whose sum would wrap.
        EXPECT_EQ(error_of([&] { c.put(b, 2); }), "Binary field outside output") << c.name;
        // The largest offset plus a field of 4 wraps to 3, which a check on the plain sum would
        // accept.
        EXPECT_EQ(error_of([&] { c.put(b, ~std::uint64_t{0}); }), "Binary field outside output")
            << c.name;
        // A refused store must leave the buffer as it was, even though all but the last byte would
        // have fitted at offset 2.
        EXPECT_EQ(b, Bytes(c.want.size() + 1, 0x11)) << c.name;
        // Exactly at the end fits.
        c.put(b, 1);
        EXPECT_TRUE(std::equal(c.want.begin(), c.want.end(), b.begin() + 1)) << c.name;
    }
}

}  // namespace binary_writer_test
}  // namespace tovik
