/*
 * Builds pool files in memory with StringPoolWriter, parses them with parse_string_pool, and
 * checks either the entries or the error text that error_of captures. As the writer lays it out, a
 * pool is a 4-byte count followed by entries of a 16-byte key field, a 4-byte text length and a
 * text field padded to four bytes, so the smallest entry takes 24 bytes. Limits are tested from
 * both sides: the largest accepted value, then one just past it. The find_key tests query pools
 * that were parsed the same way.
 */
#include "string_pool.h"

#include "string_pool_writer.h"
#include "error_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovik {
namespace {

using test::error_of;
using testing::key_field;
using testing::StringPoolWriter;

// Refusals of any kind are expected to carry this same text, so a failing case cannot tell which
// rule fired. A new case proves its rule only if the rest of its bytes are well formed.
constexpr const char* malformed = "Malformed or unsupported string pool";

// Copies the whole stored field, zeros included, so that comparisons also see bytes after the
// first NUL.
std::string key_of(const StringPoolEntry& entry) { return std::string(entry.key.begin(), entry.key.end()); }

TEST(StringPool, ReadsKeysLoweredAndTextsUpToTheirNul) {
    const std::string high_bytes = "caf\xc3\xa9 \x01\xff";
    // The raw entry has a stored length of 7 over 8 field bytes, and its text still ends at the
    // first NUL, giving "hi". Its key carries a control byte after the NUL, which is accepted
    // there, while the same kind of byte before the NUL is refused in RefusesMalformedFilesWhole.
    const auto bytes = StringPoolWriter()
                           .add("TransferAmmo", "Ammo transferred")
                           .add("", "empty key")
                           .add_raw(std::string("Ab\0Cd\x01zz\0\0\0\0\0\0\0\0", 16), 7, std::string("hi\0junk", 8))
                           .add("x", high_bytes)
                           .add("Q_15_characters", "")
                           .bytes();
    const StringPool pool = parse_string_pool(bytes);
    ASSERT_EQ(pool.entries.size(), 5u);
    EXPECT_EQ(key_of(pool.entries[0]), key_field("transferammo"));
    EXPECT_EQ(pool.entries[0].text, "Ammo transferred");
    EXPECT_EQ(key_of(pool.entries[1]), key_field(""));
    EXPECT_EQ(pool.entries[1].text, "empty key");
    // Only the letters before the NUL are lowered; the rest stays as stored.
    EXPECT_EQ(key_of(pool.entries[2]), std::string("ab\0Cd\x01zz\0\0\0\0\0\0\0\0", 16));
    EXPECT_EQ(pool.entries[2].text, "hi");
    EXPECT_EQ(pool.entries[3].text, high_bytes);
    EXPECT_EQ(key_of(pool.entries[4]), key_field("q_15_characters"));
    EXPECT_EQ(pool.entries[4].text, "");
}

// Text fields of every length modulo 4 and of the largest length.
TEST(StringPool, AcceptsTextFieldsPaddedToFourBytes) {
    struct Case {
        std::uint32_t text_length;
        std::string field;
        std::string text;
    };
    // The length counts the NUL but not the padding: 5 means a field of 8 bytes, and "xyz" after
    // the NUL shows that padding need not be zero. The last case has length 0xFFFFD, which rounds
    // up to exactly 0x100000.
    const std::vector<Case> cases = {
        {1, std::string("\0\0\0\0", 4), ""},
        {2, std::string("a\0\0\0", 4), "a"},
        {3, std::string("ab\0\0", 4), "ab"},
        {4, std::string("abc\0", 4), "abc"},
        {5, std::string("abcd\0xyz", 8), "abcd"},
        {6, std::string("a\0cdef\0\0", 8), "a"},
        {0x100000, std::string("big") + std::string(0x100000 - 3, '\0'), "big"},
        {0xFFFFD, std::string(0xFFFFC, 'z') + std::string(4, '\0'), std::string(0xFFFFC, 'z')},
    };
    for (const Case& c : cases) {
        // The second entry shows that the parser stepped over the padded size; a wrong step would
        // misread its key and length.
        const auto bytes = StringPoolWriter().add_raw(key_field("k"), c.text_length, c.field).add("z", "last").bytes();
        const StringPool pool = parse_string_pool(bytes);
        ASSERT_EQ(pool.entries.size(), 2u) << c.text_length;
        EXPECT_EQ(pool.entries[0].text, c.text) << c.text_length;
        EXPECT_EQ(pool.entries[1].text, "last") << c.text_length;
    }
}

TEST(StringPool, EmptyPoolIsFourBytes) {
    EXPECT_TRUE(parse_string_pool(StringPoolWriter().bytes()).entries.empty());
    auto one_more = StringPoolWriter().bytes();
    one_more.push_back(0);
    EXPECT_EQ(error_of([&] { parse_string_pool(one_more); }), malformed);
}

std::vector<std::uint8_t> with_trailing_byte(std::vector<std::uint8_t> bytes) {
    bytes.push_back(0);
    return bytes;
}

// The cut must not exceed the size, because the unsigned subtraction would wrap to a huge length.
std::vector<std::uint8_t> truncated(std::vector<std::uint8_t> bytes, std::size_t cut) {
    bytes.resize(bytes.size() - cut);
    return bytes;
}

TEST(StringPool, RefusesMalformedFilesWhole) {
    // Forty characters make a 64-byte entry: 16 + 4 + 41 rounded up to 44. Even with 18 bytes cut
    // from the two-entry file, 74 remain, more than the 52 that a count of 2 needs at least, so
    // count and total size alone do not reveal the cut.
    const std::string long_text(40, 't');
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    // Where a limit is tested, the other bytes stay consistent: the 0x100001 text has its full
    // 0x100004 bytes, so only its length is wrong. Length 3 over "abc" leaves the NUL outside the
    // counted text, and length 5 with 5 stored bytes has its NUL but lacks three bytes of padding.
    // Length 0xFFFFFFFF guards the rounding: adding 3 in 32 bits wraps to 2, which would round to
    // a field of 0 bytes.
    const std::vector<Case> cases = {
        {"no bytes", {}},
        {"three bytes", {0, 0, 0}},
        {"count claims more entries than the size allows", StringPoolWriter().add("a", "x").claim_count(2).bytes()},
        {"count claims fewer entries than written", StringPoolWriter().add("a", "x").add("b", "y").claim_count(1).bytes()},
        {"count past 65536", StringPoolWriter().claim_count(65537).bytes()},
        {"byte after the last entry", with_trailing_byte(StringPoolWriter().add("a", "x").bytes())},
        {"key field without NUL", StringPoolWriter().add_raw("ABCDEFGHIJKLMNOP", 4, std::string("abc\0", 4)).bytes()},
        {"control byte in key", StringPoolWriter().add_raw(key_field("a\x1f"), 4, std::string("abc\0", 4)).bytes()},
        {"delete byte in key", StringPoolWriter().add_raw(key_field("a\x7f"), 4, std::string("abc\0", 4)).bytes()},
        {"high byte in key", StringPoolWriter().add_raw(key_field("\x80"), 4, std::string("abc\0", 4)).bytes()},
        {"text length 0", StringPoolWriter().add_raw(key_field("a"), 0, std::string("abc\0", 4)).bytes()},
        {"text length past 1 MiB",
         StringPoolWriter().add_raw(key_field("a"), 0x100001, std::string(0x100004, '\0')).bytes()},
        {"NUL only in the padding", StringPoolWriter().add_raw(key_field("a"), 3, std::string("abc\0", 4)).bytes()},
        {"text field without NUL", StringPoolWriter().add_raw(key_field("a"), 8, "abcdefgh").add("b", "y").bytes()},
        {"text field past the end", StringPoolWriter().add_raw(key_field("a"), 8, std::string("abc\0", 4)).bytes()},
        {"padding missing at the end", StringPoolWriter().add_raw(key_field("a"), 5, std::string("abcd\0", 5)).bytes()},
        {"text length huge", StringPoolWriter().add_raw(key_field("a"), 0xFFFFFFFF, std::string("abc\0", 4)).bytes()},
        {"second entry cut inside its length word",
         truncated(StringPoolWriter().add("a", long_text).add("b", "y").bytes(), 10)},
        {"second entry cut inside its key field",
         truncated(StringPoolWriter().add("a", long_text).add("b", "y").bytes(), 18)},
        {"last entry cut inside its text", truncated(StringPoolWriter().add("a", long_text).bytes(), 1)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(error_of([&] { parse_string_pool(c.bytes); }), malformed) << c.name;
}

// Each entry takes 24 bytes, so the full pool is 1,572,868 bytes, far below the file size limit,
// and the count alone decides. The repeated key also shows that duplicates are accepted.
TEST(StringPool, EntryCountLimitIs65536) {
    StringPoolWriter writer;
    for (int n = 0; n < 65536; ++n)
        writer.add("k", "");
    auto bytes = writer.bytes();
    EXPECT_EQ(parse_string_pool(bytes).entries.size(), 65536u);
    // One more well-formed entry is still refused.
    writer.add("k", "");
    EXPECT_EQ(error_of([&] { parse_string_pool(writer.bytes()); }), malformed);
}

TEST(StringPool, FileSizeLimitIs16MiB) {
    // Fifteen 1 MiB texts and one that brings the file to exactly 16 MiB.
    const std::uint32_t big = 0x100000;
    // Subtracts the count word, sixteen 20-byte entry heads and the fifteen big texts, leaving
    // 1,048,252. That is a multiple of 4, so no padding is needed, and adding 4 still stays under
    // the 1 MiB text limit, so only the file size can cause the refusal.
    const std::uint32_t last = 0x1000000 - 4 - 16 * 20 - 15 * big;
    auto make = [&](std::uint32_t last_length) {
        StringPoolWriter writer;
        for (int n = 0; n < 15; ++n)
            writer.add_raw(key_field("k"), big, std::string(big, '\0'));
        writer.add_raw(key_field("k"), last_length, std::string(last_length, '\0'));
        return writer.bytes();
    };
    const auto exact = make(last);
    ASSERT_EQ(exact.size(), 0x1000000u);
    EXPECT_EQ(parse_string_pool(exact).entries.size(), 16u);
    const auto over = make(last + 4);
    ASSERT_EQ(over.size(), 0x1000004u);
    EXPECT_EQ(error_of([&] { parse_string_pool(over); }), malformed);
}

TEST(StringPool, FindKeyComparesWholeLoweredFields) {
    const StringPool pool = parse_string_pool(StringPoolWriter()
                                                  .add("TransferAmmo", "0")
                                                  .add("", "1")
                                                  .add_raw(std::string("gun\0x\0\0\0\0\0\0\0\0\0\0\0", 16), 2, std::string("2\0\0\0", 4))
                                                  .add("Dup", "3")
                                                  .add("dup", "4")
                                                  .add("~ !{}", "5")
                                                  .add("fifteen_chars_k", "6")
                                                  .bytes());
    struct Case {
        std::string key;
        std::int32_t index;
    };
    // Both sides are compared as lowered 16-byte fields, and the first match wins: "Dup" and "dup"
    // become equal, so index 3 is returned and 4 is never reached. A trailing space is not
    // trimmed, and the empty key is an ordinary key that can be found.
    const std::vector<Case> cases = {
        {"transferammo", 0}, {"TRANSFERAMMO", 0}, {"TransferAmmo", 0}, {"transferammO", 0},
        {"", 1},
        {"gun", -1},  // the stored field has bytes after its NUL
        {"DUP", 3},   {"dup", 3},
        {"~ !{}", 5}, {"FIFTEEN_CHARS_K", 6},
        {"transfer", -1}, {"transferammo ", -1}, {"missing", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pool.find_key(c.key), c.index) << c.key;
}

TEST(StringPool, FindKeyRefusesKeysNoPoolCouldHold) {
    const StringPool pool = parse_string_pool(StringPoolWriter().add("a", "x").bytes());
    // Such keys raise the error instead of returning -1. Sixteen characters leave no room for the
    // NUL. The explicit lengths keep the embedded NULs in the last two strings; as plain literals
    // they would shrink to "a" and "", which are valid keys.
    for (const std::string& key : {std::string("sixteen_chars_ky"), std::string(100, 'a'), std::string("a\x1f"),
                                  std::string("a\x7f"), std::string("\xc3\xa9"), std::string("a\0", 2),
                                  std::string("\0", 1)})
        EXPECT_EQ(error_of([&] { pool.find_key(key); }), malformed) << key;
}

}  // namespace
}  // namespace tovik
