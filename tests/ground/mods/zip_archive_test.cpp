// The ZIP reader over archives made by Info-ZIP zip, by Python's zipfile and
// by our writer, patched where a fault must be shown.

#include "binary_writer.h"
#include "zip_archive.h"
#include "error_text.h"
#include "mods_test_support.h"
#include "zip_writer.h"

#include <gtest/gtest.h>

#include <functional>

namespace tovik::mods {
namespace {

using mods_test::Bytes;
using mods_test::bytes_of;
using mods_test::read_file;
using mods_test::TempDir;
using mods_test::write_file;
using test::error_of;

// Keeps the order of archive.members, so comparing the result checks order as well as content.
std::vector<std::string> names_of(const ZipArchive& archive) {
    std::vector<std::string> names;
    for (const auto& member : archive.members) {
        names.push_back(member.name);
    }
    return names;
}

// An end record alone: an archive of no members.
Bytes empty_archive() {
    // 22 bytes is an end record without a comment. With everything but the signature zero, it
    // states no members and an empty directory at offset 0.
    Bytes bytes(22, 0);
    put_u32_at(bytes, 0, 0x06054B50);
    return bytes;
}

// Tests patch bytes in memory and write them out afterwards, because the reader takes a path.
// Offsets follow the ZIP format: a local header is 30 bytes and a central header 46, each followed
// by its name, and numbers are little-endian.
class ZipFixtures : public ::testing::Test {
protected:
    TempDir dir;
    std::filesystem::path write(const std::string& name, const Bytes& bytes) {
        write_file(dir.path() / name, bytes);
        return dir.path() / name;
    }
    // Gives the reader's message, or an empty string when the directory is accepted. Messages
    // carry the file name without its folder, so the expected texts do not depend on where dir
    // lies.
    std::string refusal(const std::string& name, const Bytes& bytes) {
        const auto path = write(name, bytes);
        return error_of([&] { read_zip_directory(path); });
    }
    // A one-member archive of our writer, for patching.
    Bytes one_member(const std::string& name, const Bytes& content) {
        return build_zip({make_zip_entry(name, content)});
    }
};

TEST_F(ZipFixtures, EndRecordEdges) {
    // 21 bytes is one short of the smallest end record, while 100 zero bytes are long enough but
    // hold no signature, so the two fail with different messages.
    EXPECT_EQ(refusal("short.zip", Bytes(21, 0)),
              "Mod archive short.zip: too short for a zip archive");
    EXPECT_EQ(refusal("none.zip", Bytes(100, 0)),
              "Mod archive none.zip: not a zip archive (no end of central directory record)");
    EXPECT_EQ(error_of([&] { read_zip_directory(dir.path() / "missing.zip"); }),
              "Mod archive missing.zip: cannot open");
    const auto empty = write("empty.zip", empty_archive());
    EXPECT_TRUE(read_zip_directory(empty)->members.empty());

    struct Patch {
        std::size_t at;
        std::uint32_t value;
        int width;
        const char* error;
    };
    // All ones in a field is the format's mark that the real value is in a zip64 record. A nonzero
    // disk number at 4 or 6, or a count at 8 that differs from the total at 10 (2 against 0),
    // means several parts. 0x100 has a zero low byte, so both bytes of the field must be read.
    // Offset 100 lies beyond the 22-byte file.
    const Patch patches[] = {
        {10, 0xFFFF, 2, "zip64 archives are not read"},
        {12, 0xFFFFFFFF, 4, "zip64 archives are not read"},
        {16, 0xFFFFFFFF, 4, "zip64 archives are not read"},
        {4, 1, 2, "multi-part archives are not read"},
        {6, 0x100, 2, "multi-part archives are not read"},
        {8, 2, 2, "multi-part archives are not read"},
        {16, 100, 4, "central directory past the end of the file"},
    };
    for (const Patch& p : patches) {
        Bytes bytes = empty_archive();
        p.width == 2 ? put_u16_at(bytes, p.at, static_cast<std::uint16_t>(p.value))
                     : put_u32_at(bytes, p.at, p.value);
        EXPECT_EQ(refusal("p.zip", bytes), std::string("Mod archive p.zip: ") + p.error) << p.at;
    }
}

TEST_F(ZipFixtures, CommentsAndTwoEndRecords) {
    Bytes bytes = one_member("a.txt", bytes_of("hello"));
    // The longest comment, holding a false end record near its end whose own
    // comment would run past the file.
    Bytes comment(65535, 'c');
    Bytes fake = empty_archive();
    put_u16_at(fake, 20, 1000);
    // The false record starts 40 bytes before the end and takes 22, leaving 18 for a comment it
    // claims is 1000 long. A search back from the end meets it first and must go on to the real
    // one.
    std::copy(fake.begin(), fake.end(), comment.end() - 40);
    // The comment length is the last two bytes only until the comment is appended, so it is set
    // first.
    put_u16_at(bytes, bytes.size() - 2, 65535);
    bytes.insert(bytes.end(), comment.begin(), comment.end());
    const auto path = write("comment.zip", bytes);
    EXPECT_EQ(names_of(*read_zip_directory(path)), (std::vector<std::string>{"a.txt"}));
    EXPECT_EQ(read_zip_member_bytes(path, "a.txt"), bytes_of("hello"));

    // A later end record whose comment fits wins over the earlier one.
    Bytes two = one_member("b.txt", bytes_of("bee"));
    const Bytes later = empty_archive();
    // The first end record takes the 22 bytes of the second as its comment and so is valid too;
    // the empty member list shows which one was used.
    put_u16_at(two, two.size() - 2, 22);
    two.insert(two.end(), later.begin(), later.end());
    EXPECT_TRUE(read_zip_directory(write("two.zip", two))->members.empty());
}

TEST_F(ZipFixtures, MemberRefusals) {
    const Bytes base = one_member("data/a.txt", bytes_of("payload!"));
    // Central header fields patched below: flags at 8, method at 10, packed size at 20, size at
    // 24, comment length at 32, local header offset at 42 and name at 46.
    const std::size_t h = mods_test::first_central_header(base);
    struct Case {
        const char* what;
        std::function<void(Bytes&)> patch;
        const char* error;
    };
    // The 8-byte payload is stored, so both sizes are 8 and a packed size of 7 contradicts them.
    // 0xFFFFFFFF is over 2 GiB as well but must be reported as zip64; 0x80000001 is the first size
    // over the limit.
    const Case cases[] = {
        {"encrypted", [&](Bytes& b) { put_u16_at(b, h + 8, 1); },
         "member data/a.txt is encrypted (not read)"},
        {"method", [&](Bytes& b) { put_u16_at(b, h + 10, 12); },
         "member data/a.txt uses compression method 12 (only stored and deflate are read)"},
        {"zip64 size", [&](Bytes& b) { put_u32_at(b, h + 24, 0xFFFFFFFF); },
         "zip64 archives are not read"},
        {"zip64 offset", [&](Bytes& b) { put_u32_at(b, h + 42, 0xFFFFFFFF); },
         "zip64 archives are not read"},
        {"over 2 GiB", [&](Bytes& b) { put_u32_at(b, h + 24, 0x80000001); },
         "member data/a.txt is larger than 2 GiB"},
        {"two sizes", [&](Bytes& b) { put_u32_at(b, h + 20, 7); },
         "member data/a.txt: stored sizes differ"},
        {"past the end", [&](Bytes& b) { put_u32_at(b, h + 42, 1000); },
         "member data/a.txt past the end of the file"},
        {"signature", [&](Bytes& b) { b[h + 1] = 'X'; }, "damaged central directory"},
        {"long header", [&](Bytes& b) { put_u16_at(b, h + 32, 500); },
         "damaged central directory"},
        {"dot dot",
         [&](Bytes& b) {
             // The name becomes ..\a/a.txt and is reported as ../a/a.txt: backslashes must be
             // converted before the components are checked, or the first one would pass as an
             // ordinary name.
             b[h + 46] = '.';
             b[h + 47] = '.';
             b[h + 48] = '\\';
         },
         "member \"../a/a.txt\": an empty, '.' or '..' path component"},
        {"absolute", [&](Bytes& b) { b[h + 46] = '/'; },
         "member \"/ata/a.txt\": an absolute or empty member name"},
        {"drive", [&](Bytes& b) { b[h + 47] = ':'; },
         "member \"d:ta/a.txt\": an absolute or empty member name"},
        {"nul", [&](Bytes& b) { b[h + 50] = '\0'; },
         "member \"data\\0a.txt\": a NUL byte in the member name"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each row keeps patches from adding up, so each message has one cause.
        Bytes bytes = base;
        c.patch(bytes);
        EXPECT_EQ(refusal("m.zip", bytes), std::string("Mod archive m.zip: ") + c.error) << c.what;
    }
    // Exactly 2 GiB passes the directory check (its data would be checked on reading).
    Bytes big = base;
    put_u32_at(big, h + 24, 0x80000000);
    // Deflate is set because a stored member would be refused here: its packed size is still 8.
    put_u16_at(big, h + 10, 8);
    EXPECT_EQ(read_zip_directory(write("big.zip", big))->members.at(0).size, 0x80000000u);
}

TEST_F(ZipFixtures, ReadingChecksDataAndCrc) {
    const Bytes content = mods_test::words(5000, 3);
    const Bytes base = one_member("w.txt", content);
    // Byte 8 is the method in the first local header. The size rows need deflate, since a stored
    // member with unequal sizes is refused while the directory is read, before its data is
    // reached.
    ASSERT_EQ(base[8], 8);  // deflated
    const std::size_t h = mods_test::first_central_header(base);
    struct Case {
        const char* what;
        std::function<void(Bytes&)> patch;
        const char* error;
    };
    // The declared size is the limit for inflating: 4999 overflows on the last byte, while 5001
    // leaves the output one byte short. A local name length of 0xF000 (61,440) puts the start of
    // the data past the end of the file.
    const Case cases[] = {
        {"crc", [&](Bytes& b) { b[h + 16] ^= 1; },
         "member w.txt: CRC-32 mismatch (damaged archive)"},
        {"smaller size", [&](Bytes& b) { put_u32_at(b, h + 24, 4999); },
         "member w.txt: Inflated data exceeds its limit"},
        {"larger size", [&](Bytes& b) { put_u32_at(b, h + 24, 5001); },
         "member w.txt: inflated size differs"},
        {"local header", [&](Bytes& b) { b[1] = 'Q'; }, "member w.txt: damaged local header"},
        {"local name length", [&](Bytes& b) { put_u16_at(b, 26, 0xF000); },
         "member w.txt: truncated data"},
        {"stream",
         [&](Bytes& b) {
             // The data starts at 35, after the 30-byte header and the 5 bytes of w.txt. The low
             // three bits of 0xFF mark a last block of type 3, which deflate reserves, so the
             // stream is invalid.
             b[35] = 0xFF;
             b[36] = 0xFF;
         },
         nullptr},
    };
    for (const Case& c : cases) {
        Bytes bytes = base;
        c.patch(bytes);
        const auto path = write("r.zip", bytes);
        const std::string error = error_of([&] { read_zip_member_bytes(path, "w.txt"); });
        if (c.error != nullptr) {
            EXPECT_EQ(error, std::string("Mod archive r.zip: ") + c.error) << c.what;
        } else {
            EXPECT_EQ(error.rfind("Mod archive r.zip: member w.txt: ", 0), 0u) << error;
        }
    }
    // A stored member's prefix is read alone, without the CRC check.
    Bytes stored = one_member("s.bin", mods_test::pseudo_random(1000, 1));
    // Random bytes do not shrink, so the writer stores them, and the member's bytes lie unchanged
    // from offset 35 on.
    ASSERT_EQ(stored[8], 0);
    stored[mods_test::first_central_header(stored) + 16] ^= 1;
    const auto path = write("s.zip", stored);
    EXPECT_EQ(read_zip_member_prefix(path, "s.bin", 148),
              Bytes(stored.begin() + 35, stored.begin() + 35 + 148));
    // A length beyond the member is cut to its 1000 bytes, not refused.
    EXPECT_EQ(read_zip_member_prefix(path, "s.bin", 5000).size(), 1000u);
    EXPECT_EQ(error_of([&] { read_zip_member_bytes(path, "s.bin"); }),
              "Mod archive s.zip: member s.bin: CRC-32 mismatch (damaged archive)");
    EXPECT_EQ(read_zip_stored_bytes(path, "s.bin", 10).size(), 10u);
}

TEST_F(ZipFixtures, NamesLookupsAndCase) {
    std::vector<ZipEntry> entries;
    entries.push_back(make_zip_entry("b.txt", bytes_of("b")));
    entries.push_back(make_zip_entry("Textures/A.PNG", bytes_of("png")));
    entries.push_back(make_zip_entry("dir/", {}));
    Bytes bytes = build_zip(std::move(entries));
    // Store the texture with a backslash and the folder as encrypted: the
    // reader turns the one into "/" and skips the other unchecked.
    for (std::size_t i = 0; i + 14 < bytes.size(); ++i) {
        if (std::string(bytes.begin() + i, bytes.begin() + i + 14) == "Textures/A.PNG") {
            bytes[i + 8] = '\\';
        }
    }
    // The directory holds Textures/A.PNG, b.txt and dir/ in that order.
    put_u16_at(bytes, mods_test::first_central_header(bytes) + (46 + 14) + (46 + 5) + 8, 1);
    const auto path = write("n.zip", bytes);
    const auto archive = read_zip_directory(path);
    EXPECT_EQ(names_of(*archive), (std::vector<std::string>{"Textures/A.PNG", "b.txt"}));
    ASSERT_NE(archive->find_member("textures\\a.png"), nullptr);
    EXPECT_EQ(archive->find_member("textures/a.png")->name, "Textures/A.PNG");
    EXPECT_EQ(archive->find_member("B.TXT")->name, "b.txt");
    EXPECT_EQ(archive->find_member("b.tx"), nullptr);

    // The same name twice, or twice but for case, is refused.
    std::vector<ZipEntry> twins;
    twins.push_back(make_zip_entry("a.txt", bytes_of("1")));
    twins.push_back(make_zip_entry("b.txt", bytes_of("2")));
    Bytes twin_bytes = build_zip(std::move(twins));
    // The second header follows the first one's 46 bytes and the 5 of a.txt. Only the directory
    // copy of the name changes, and the message shows A.txt, so directory names are the ones
    // compared.
    const std::size_t second = mods_test::first_central_header(twin_bytes) + 46 + 5;
    twin_bytes[second + 46] = 'A';
    EXPECT_EQ(refusal("t.zip", twin_bytes),
              "Mod archive t.zip: members a.txt and A.txt differ only in case (or repeat)");
}

TEST_F(ZipFixtures, RegistryLocatesMembersAndListsFiles) {
    const auto mods = dir.path() / "mods";
    std::filesystem::create_directories(mods);
    pack_zip(mods / "Pack.zip", {{"manifest.txt", bytes_of("name=p")},
                                 {"files/GameData/A.TXT", bytes_of("a")},
                                 {"files/gamedata/sub/b.txt", bytes_of("b")}});
    // This folder's name begins with the archive's name, so matching a bare prefix instead of a
    // whole path component would take it for the archive.
    write_file(mods / "Pack.zipper" / "x", bytes_of("x"));
    write_file(mods / "Folder" / "files" / "c.txt", bytes_of("c"));
    const auto archive = open_zip_archive(mods / "Pack.zip");
    EXPECT_EQ(archive->path, std::filesystem::absolute(mods / "Pack.zip"));

    const auto absolute = std::filesystem::absolute(mods);
    // The leftover value lets the empty result below prove that member is cleared. The last
    // argument decides whether the path of the archive itself counts as a match or only paths
    // inside it.
    std::string member = "stale";
    EXPECT_EQ(locate_zip_path(absolute / "Pack.zip", member, false), nullptr);
    EXPECT_EQ(locate_zip_path(absolute / "PACK.ZIP", member, true), archive);
    EXPECT_EQ(member, "");
    // The empty last component adds a trailing slash, which is dropped from member. Files/X is not
    // in the archive: the call splits the path without looking the member up.
    EXPECT_EQ(locate_zip_path(absolute / "pack.zip" / "Files" / "X" / "", member, false), archive);
    EXPECT_EQ(member, "Files/X");
    EXPECT_EQ(locate_zip_path(absolute / "Pack.zipper" / "x", member, true), nullptr);
    EXPECT_EQ(locate_zip_path("Pack.zip/manifest.txt", member, false),
              nullptr);  // relative: no match

    EXPECT_TRUE(mod_path_is_file(absolute / "Pack.zip" / "MANIFEST.TXT"));
    EXPECT_FALSE(mod_path_is_file(absolute / "Pack.zip" / "files"));
    EXPECT_TRUE(mod_path_is_file(absolute / "Pack.zipper" / "x"));
    EXPECT_FALSE(mod_path_is_file(absolute / "Folder" / "files"));

    // Results keep the caller's spelling for the part asked for and the member's own for the rest.
    // Both files are found although their folders are stored as files/GameData and files/gamedata.
    const auto in_zip = absolute / "Pack.zip" / "FILES" / "GameData";
    EXPECT_EQ(list_mod_files(in_zip),
              (std::vector<std::filesystem::path>{(in_zip / "A.TXT").make_preferred(),
                                                  (in_zip / "sub" / "b.txt").make_preferred()}));
    EXPECT_EQ(list_mod_files(absolute / "Pack.zip").size(), 3u);
    EXPECT_EQ(list_mod_files(absolute / "Folder"),
              (std::vector<std::filesystem::path>{absolute / "Folder" / "files" / "c.txt"}));
    EXPECT_TRUE(list_mod_files(absolute / "Nothing").empty());

    EXPECT_EQ(read_zip_member(absolute / "Pack.zip" / "files" / "gamedata" / "a.txt"),
              bytes_of("a"));
    // A path outside any archive gives an empty result, whereas a missing member inside one
    // throws.
    EXPECT_FALSE(read_zip_member(absolute / "Folder" / "files" / "c.txt").has_value());
    const auto missing = absolute / "Pack.zip" / "nope.txt";
    EXPECT_EQ(error_of([&] { read_zip_member(missing); }),
              "Cannot open " + missing.string() + " (no such member in Pack.zip)");
}

TEST(ZipNames, MemberNameCheckAndExtensions) {
    struct Case {
        std::string name;
        const char* converted;
        const char* error;
    };
    // Refused names are returned converted too, with a NUL shown as \0. One trailing slash marks a
    // folder and is allowed, while dir// leaves an empty component. The last row passes its
    // length, 6, because a string built from the bare literal would end at the NUL; its .. is
    // refusable as well, but the NUL is reported first.
    const Case cases[] = {
        {"a\\b.txt", "a/b.txt", ""},
        {"dir/", "dir/", ""},
        {"", "", "an absolute or empty member name"},
        {"\\x", "/x", "an absolute or empty member name"},
        {"c:x", "c:x", "an absolute or empty member name"},
        {"a//b", "a//b", "an empty, '.' or '..' path component"},
        {"a/./b", "a/./b", "an empty, '.' or '..' path component"},
        {"../", "../", "an empty, '.' or '..' path component"},
        {"dir//", "dir//", "an empty, '.' or '..' path component"},
        {std::string("a\0b/..", 6), "a\\0b/..", "a NUL byte in the member name"},
    };
    for (const Case& c : cases) {
        std::string error = "stale";
        EXPECT_EQ(check_zip_member_name(c.name, error), c.converted);
        EXPECT_EQ(error, c.error) << c.name;
    }
    EXPECT_TRUE(has_zip_extension("mods/Pack.ZIP"));
    EXPECT_FALSE(has_zip_extension("mods/Pack.zipx"));
    EXPECT_FALSE(has_zip_extension("mods/zip"));
    for (const char* movie : {"intro.MVX", "a.mp4", "b.m4v", "c.Mov", "d.m2v"}) {
        EXPECT_TRUE(is_movie_file_name(movie)) << movie;
    }
    for (const char* other : {"notes.mp4.txt", "mp4", "a.mpv"}) {
        EXPECT_FALSE(is_movie_file_name(other)) << other;
    }
    // The bytes C3 A9 are one character in UTF-8. On Windows a path built directly from such a
    // char string would be read in the system code page.
    EXPECT_EQ(path_from_utf8("caf\xC3\xA9.zip").filename(),
              std::filesystem::path(u8"caf\u00e9.zip"));
}

}  // namespace
}  // namespace tovik::mods
