// Our ZIP writer: the deflate stream, entries, names, the layout and the
// rewrite of one member, read back with our reader.

#include "zip_writer.h"
#include "error_text.h"
#include "inflate.h"
#include "mods_test_support.h"
#include "zip_archive.h"

#include <gtest/gtest.h>

namespace tovik::mods {
namespace {

using mods_test::Bytes;
using mods_test::bytes_of;
using mods_test::TempDir;
using test::error_of;

TEST(DeflateFixed, RoundTripsThroughInflate) {
    // Inputs of 0 to 3 bytes lie around deflate's shortest match of 3. The repeated abc and the
    // runs allow matches that overlap their own output, at distances 3 and 1.
    std::vector<Bytes> inputs = {{},
                                 bytes_of("a"),
                                 bytes_of("ab"),
                                 bytes_of("abc"),
                                 bytes_of("abcabcabcabcabcabc"),
                                 Bytes(1000, 'x'),
                                 Bytes(100000, 0),
                                 mods_test::pseudo_random(70000, 5),
                                 mods_test::words(300000, 9)};
    // Matches reaching back the whole window, and the longest length.
    Bytes far = mods_test::pseudo_random(40000, 2);
    // The copy starts 40,000 - 7,232 = 32,768 bytes back, the largest distance deflate can code.
    // Its 600 bytes need at least three matches, as one covers at most 258.
    far.insert(far.end(), far.begin() + 7232, far.begin() + 7232 + 600);
    inputs.push_back(far);
    for (const Bytes& input : inputs) {
        SCOPED_TRACE(input.size());
        const Bytes stream = deflate_fixed(input);
        ASSERT_GE(stream.size(), 2u);
        // Bit 0 marks the last block and the next two bits hold type 1, so the value is 1 + 2 = 3.
        EXPECT_EQ(stream[0] & 7, 3);  // final block, fixed codes
        EXPECT_EQ(inflate(stream, input.size()), input);
    }
}

TEST(DeflateFixed, KnownStreams) {
    // Three header bits and the 7 zero bits of the end code make 10 bits, hence two bytes.
    EXPECT_EQ(deflate_fixed({}), (Bytes{0x03, 0x00}));
    // One literal, then matches at distance 1.
    const Bytes run = deflate_fixed(Bytes(1000, 'x'));
    // With the longest matches, the 999 bytes after the literal split into 3 * 258 + 225. That is
    // 3 header bits, 8 for the literal, 3 * 13 + 18 for the matches and 7 for the end code: 75
    // bits, or 10 bytes.
    EXPECT_LE(run.size(), 12u);
    // Random bytes cost 8 or 9 bits each.
    const Bytes noise = mods_test::pseudo_random(10000, 7);
    // Fixed codes have no cheaper form for noise, so the stream is no smaller than the input;
    // make_zip_entry stores such data instead.
    EXPECT_GE(deflate_fixed(noise).size(), noise.size());
}

TEST(ZipEntries, StoredOrDeflated) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::uint16_t method;
    };
    // Movie names are stored even when, as here, the bytes would shrink. Only the last extension
    // counts, so notes.mp4.txt is deflated. The empty member is stored, as its deflate stream
    // would take 2 bytes.
    const Case cases[] = {
        {"empty.txt", {}, 0},
        {"run.txt", Bytes(1000, 'x'), 8},
        {"noise.bin", mods_test::pseudo_random(4096, 1), 0},
        {"intro.MVX", Bytes(1000, 'x'), 0},
        {"clip.mp4", Bytes(1000, 'x'), 0},
        {"notes.mp4.txt", Bytes(1000, 'x'), 8},
    };
    for (const Case& c : cases) {
        const ZipEntry entry = make_zip_entry(c.name, c.bytes);
        EXPECT_EQ(entry.method, c.method) << c.name;
        EXPECT_EQ(entry.size, c.bytes.size());
        if (c.method == 0) {
            EXPECT_EQ(entry.data, c.bytes);
        } else {
            EXPECT_LT(entry.data.size(), c.bytes.size());
        }
    }
    EXPECT_EQ(make_zip_entry("e", {}).crc32, 0u);
    // The standard check value of CRC-32 for the digits 1 to 9.
    EXPECT_EQ(make_zip_entry("a", bytes_of("123456789")).crc32, 0xCBF43926u);
}

TEST(ZipEntries, NameChecks) {
    struct Case {
        std::vector<std::string> names;
        const char* error;
    };
    // A folder name passes check_zip_member_name but not this check. Read.me and READ.ME are
    // caught with docs/x between them, and the message puts the later one first. An exact repeat
    // gives the same message.
    const Case cases[] = {
        {{"a\\b.txt", "c.txt"}, ""},
        {{"/a"}, "Cannot pack \"/a\": an absolute or empty member name"},
        {{""}, "Cannot pack \"\": an absolute or empty member name"},
        {{"a/../b"}, "Cannot pack \"a/../b\": an empty, '.' or '..' path component"},
        {{"folder\\"}, "Cannot pack \"folder/\": a folder name"},
        {{"Read.me", "docs/x", "READ.ME"},
         "Cannot pack READ.ME beside Read.me: names differ only in case"},
        {{"x", "x"}, "Cannot pack x beside x: names differ only in case"},
    };
    for (const Case& c : cases) {
        std::vector<ZipEntry> entries;
        for (const std::string& name : c.names) {
            entries.push_back(make_zip_entry(name, {}));
        }
        std::vector<ZipEntry*> pointers;
        for (ZipEntry& entry : entries) {
            pointers.push_back(&entry);
        }
        EXPECT_EQ(error_of([&] { check_zip_entry_names(pointers); }), c.error);
        if (std::string(c.error).empty()) {
            EXPECT_EQ(entries[0].name, "a/b.txt");
        }
    }
}

TEST(ZipBuild, LayoutOrderAndFlags) {
    EXPECT_EQ(build_zip({}),
              (Bytes{0x50, 0x4B, 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    std::vector<ZipEntry> entries;
    entries.push_back(make_zip_entry("b.txt", bytes_of("bbb")));
    entries.push_back(make_zip_entry("A.txt", bytes_of("aaa")));
    entries.push_back(make_zip_entry("caf\xC3\xA9.txt", bytes_of("c")));
    // Members come out in byte order of their names, capitals first, not in the order they were
    // added. The small contents are stored, so the offsets below can be added up by hand.
    const Bytes zip = build_zip(std::move(entries));
    // A.txt first, at offset 0; flags 0; date 1980-01-01.
    EXPECT_EQ(std::string(zip.begin() + 30, zip.begin() + 35), "A.txt");
    EXPECT_EQ(zip[6], 0);
    // A DOS date holds the years since 1980 in the top bits, the month from bit 5 and the day
    // below: 0 + 1 * 32 + 1 = 0x21.
    EXPECT_EQ(zip[12], 0x21);
    // 30 bytes of header, 5 of name and 3 of data put the second member at 38 and the third at 76.
    const std::size_t second = 30 + 5 + 3;
    EXPECT_EQ(std::string(zip.begin() + second + 30, zip.begin() + second + 35), "b.txt");
    const std::size_t third = second + 30 + 5 + 3;
    EXPECT_EQ(zip[third + 7], 0x08);  // the UTF-8 flag, 0x0800
    const std::size_t directory = mods_test::first_central_header(zip);
    EXPECT_EQ(zip[directory + 9], 0);
    // Skips two central headers with their 5-byte names, 102 bytes, to the high byte of the third
    // one's flags.
    EXPECT_EQ(zip[directory + 2 * 46 + 5 + 5 + 9], 0x08);
    TempDir dir;
    mods_test::write_file(dir.path() / "o.zip", zip);
    const auto archive = read_zip_directory(dir.path() / "o.zip");
    ASSERT_EQ(archive->members.size(), 3u);
    EXPECT_EQ(read_zip_member_bytes(dir.path() / "o.zip", "caf\xC3\xA9.txt"), bytes_of("c"));
}

TEST(ZipWrite, PackReplaceAndFailures) {
    TempDir dir;
    const auto path = dir.path() / "Mod.zip";
    const Bytes big = mods_test::words(200000, 4);
    pack_zip(path, {{"manifest.txt", bytes_of("name=Mod\npriority=1\n")}, {"files/big.txt", big}});
    // The archive is written to a temporary file beside the target and then moved into place, so
    // none may remain after success.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "Mod.zip.tmp"));
    const auto before = mods_test::read_file(path);

    // A refused pack leaves the target untouched.
    EXPECT_EQ(error_of([&] {
                  pack_zip(path, {{"a", {}}, {"A", {}}});
              }),
              "Cannot pack A beside a: names differ only in case");
    EXPECT_EQ(mods_test::read_file(path), before);

    replace_zip_member(path, "MANIFEST.TXT", bytes_of("name=Mod\npriority=5\n"));
    const auto archive = read_zip_directory(path);
    // Still two members: the manifest was replaced, not added. It comes second because files/
    // sorts before it.
    ASSERT_EQ(archive->members.size(), 2u);
    EXPECT_EQ(archive->members[1].name, "manifest.txt");  // its spelling kept
    EXPECT_EQ(read_zip_member_bytes(path, "manifest.txt"), bytes_of("name=Mod\npriority=5\n"));
    EXPECT_EQ(read_zip_member_bytes(path, "files/big.txt"), big);
    // A name the archive does not hold is added.
    replace_zip_member(path, "extra/new.txt", bytes_of("new"));
    EXPECT_EQ(read_zip_member(std::filesystem::absolute(path) / "extra" / "new.txt"),
              bytes_of("new"));

    // A folder in the temporary file's place: the write fails, the archive stays.
    const auto kept = mods_test::read_file(path);
    // A folder cannot be opened for writing as a file, so the write stops before the target is
    // touched.
    std::filesystem::create_directory(dir.path() / "Mod.zip.tmp");
    EXPECT_EQ(error_of([&] {
                  write_zip_file(path, {1, 2, 3});
              }),
              "Cannot write " + (dir.path() / "Mod.zip.tmp").string());
    EXPECT_EQ(mods_test::read_file(path), kept);
    std::filesystem::remove(dir.path() / "Mod.zip.tmp");
    // A folder in the target's place: the move fails and the temporary goes.
    std::filesystem::create_directories(dir.path() / "Folder.zip" / "inside");
    const std::string error = error_of([&] {
        write_zip_file(dir.path() / "Folder.zip", {1, 2, 3});
    });
    // Only the start is compared, as the text after the colon may differ between systems.
    EXPECT_EQ(error.rfind("Cannot replace " + (dir.path() / "Folder.zip").string() + ": ", 0), 0u)
        << error;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "Folder.zip.tmp"));
}

}  // namespace
}  // namespace tovik::mods
