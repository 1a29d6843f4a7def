// Byte sources over loose mod files and ZIP members: sequential and
// positioned reads give back exactly the bytes put in, stored members are read
// in place after their own local header, deflated ones are checked when the
// source is made, and broken archives fail with their exact messages.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "binary_writer.h"
#include "crc32.h"
#include "error_text.h"
#include "mod_file_source.h"
#include "mods_test_support.h"
#include "zip_archive.h"
#include "zip_writer.h"

namespace {

using tovik::mods::mod_file_source;
using tovik::mods::mod_movie_file;
using tovik::mods::ModFileSource;
using tovik::mods::utf8_from_path;
using tovik::mods_test::Bytes;
using tovik::mods_test::TempDir;
using tovik::movie::MovieFile;
using tovik::test::error_of;
namespace fs = std::filesystem;

// Reads until the source returns 0, the only sign of the end. A short count is not taken as the
// end, so a source may give fewer bytes than asked for.
Bytes read_sequential(ModFileSource& source, std::size_t piece) {
    Bytes all;
    Bytes buffer(piece);
    for (;;) {
        const std::uint64_t n = source(buffer);
        if (n == 0) {
            return all;
        }
        // Only the first n bytes are new; the rest of the buffer still holds the piece before.
        all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
    }
}

// Positioned reads of piece bytes from the start, in backwards order so that
// every read has to seek.
Bytes read_positioned(const MovieFile& file, std::size_t piece) {
    // Sized up front, because the pieces arrive last one first and are copied to their own
    // offsets. An empty file gives no offsets and an empty result.
    Bytes all(static_cast<std::size_t>(file.size));
    std::vector<std::uint64_t> offsets;
    for (std::uint64_t at = 0; at < file.size; at += piece) {
        offsets.push_back(at);
    }
    std::reverse(offsets.begin(), offsets.end());
    for (const std::uint64_t at : offsets) {
        // The last piece is usually short. With 200003 bytes and pieces of 65536 the offsets end
        // at 196608, where only 3395 bytes remain.
        const std::size_t want = std::min<std::size_t>(piece, all.size() - at);
        // The buffer keeps its full size even for the last piece, so that read asks past the end
        // and has to return the short count itself.
        Bytes buffer(piece);
        EXPECT_EQ(file.read(at, buffer), want) << "at " << at;
        std::copy_n(buffer.begin(), want, all.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return all;
}

// Reads at and across the end: only the bytes up to the end, then nothing.
void expect_reads_at_the_end(const MovieFile& file, const Bytes& content,
                             const std::string& label) {
    // With fewer than 10 bytes, content.size() - 10 below would wrap around to a huge offset. A
    // failed ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_GE(content.size(), 10u) << label;
    // The filler shows how far a read wrote: after 10 bytes at the end, buffer[10] must still be
    // 0xEE.
    Bytes buffer(64, 0xEE);
    EXPECT_EQ(file.read(content.size() - 10, buffer), 10u) << label;
    EXPECT_TRUE(std::equal(content.end() - 10, content.end(), buffer.begin())) << label;
    EXPECT_EQ(buffer[10], 0xEE) << label;
    EXPECT_EQ(file.read(content.size(), buffer), 0u) << label;
    EXPECT_EQ(file.read(content.size() + 1000, buffer), 0u) << label;
    // A read after the end still seeks back correctly.
    EXPECT_EQ(file.read(1, std::span(buffer).first(3)), 3u) << label;
    EXPECT_TRUE(std::equal(content.begin() + 1, content.begin() + 4, buffer.begin())) << label;
}

// The CRC-32 and size describe the plain bytes, also for a deflated member, as the ZIP format
// requires. Method 0 stores the bytes as they are; any other value deflates them, so pass 8 to
// keep the header true.
tovik::mods::ZipEntry entry_of(const std::string& name, const Bytes& bytes, std::uint16_t method) {
    tovik::mods::ZipEntry entry;
    entry.name = name;
    entry.method = method;
    entry.crc32 = tovik::crc32_update(0, bytes);
    entry.size = static_cast<std::uint32_t>(bytes.size());
    entry.data = method == 0 ? bytes : tovik::mods::deflate_fixed(bytes);
    return entry;
}

// Offset of the central directory header of the member named name.
std::size_t central_header_of(const Bytes& archive, const std::string& name) {
    // Walks from header to header, each 46 fixed bytes followed by a name, an extra field and a
    // comment. After the last member it stands on the end record, which without a comment is 22
    // bytes, too short for the loop condition, so the walk stops there.
    for (std::size_t at = tovik::mods_test::first_central_header(archive);
         at + 46 <= archive.size();) {
        const std::size_t name_length = archive[at + 28] | (archive[at + 29] << 8);
        const std::size_t extra = archive[at + 30] | (archive[at + 31] << 8);
        const std::size_t comment = archive[at + 32] | (archive[at + 33] << 8);
        // The name has to match exactly, including its case, unlike the member paths that the
        // tests open.
        if (std::string(archive.begin() + static_cast<std::ptrdiff_t>(at) + 46,
                        archive.begin() + static_cast<std::ptrdiff_t>(at + 46 + name_length)) ==
            name) {
            return at;
        }
        at += 46 + name_length + extra + comment;
    }
    // Throwing keeps a misspelt name from turning into an offset that a test would then patch.
    throw std::logic_error("no central header of " + name);
}

// Reads the four-byte offset at 42 of the central header, low byte first. The top byte is widened
// to unsigned before the shift so that it cannot move into a sign bit.
std::uint32_t local_header_of(const Bytes& archive, const std::string& name) {
    const std::size_t central = central_header_of(archive, name);
    return archive[central + 42] | (archive[central + 43] << 8) | (archive[central + 44] << 16) |
           (static_cast<std::uint32_t>(archive[central + 45]) << 24);
}

TEST(ModFileSource, LooseFilesAndMembersGiveTheirBytes) {
    TempDir dir;
    // Neither length is a multiple of a piece size used below, so each pass ends in a partial
    // piece.
    const Bytes random = tovik::mods_test::pseudo_random(200'003, 7);
    const Bytes text = tovik::mods_test::words(150'001, 9);
    const fs::path archive = dir.path() / "pack.zip";
    tovik::mods::write_zip_file(archive,
                                tovik::mods::build_zip({entry_of("movies/Stored.m2v", random, 0),
                                                        entry_of("movies/deflated.m2v", text, 8)}));
    tovik::mods::open_zip_archive(archive);
    tovik::mods_test::write_file(dir.path() / "loose" / "intro.m2v", random);

    struct Case {
        const char* label;
        fs::path path;
        const Bytes* content;
        const char* name;
    };
    // The member paths differ in case from the names in the archive and must still be found, while
    // the name reported back is the archive's own: stored.M2V gives Stored.m2v.
    const Case cases[] = {
        {"loose", dir.path() / "loose" / "intro.m2v", &random, "intro.m2v"},
        {"stored", archive / "movies" / "stored.M2V", &random, "Stored.m2v"},
        {"deflated", archive / "MOVIES" / "deflated.m2v", &text, "deflated.m2v"},
    };
    for (const Case& c : cases) {
        for (const std::size_t piece : {std::size_t{4096}, std::size_t{65536}, std::size_t{7777}}) {
            // Made anew for each piece size, because a source keeps its position and would be at
            // its end after the first pass.
            ModFileSource source = mod_file_source(c.path);
            EXPECT_EQ(read_sequential(source, piece), *c.content) << c.label << " piece " << piece;
            // Asking again after the end must go on giving 0.
            Bytes after(16);
            EXPECT_EQ(source(after), 0u) << c.label;
        }
        const MovieFile file = mod_movie_file(c.path);
        EXPECT_EQ(file.name, c.name) << c.label;
        EXPECT_EQ(file.size, c.content->size()) << c.label;
        EXPECT_EQ(read_positioned(file, 65536), *c.content) << c.label;
        EXPECT_EQ(read_positioned(file, 999), *c.content) << c.label;
        expect_reads_at_the_end(file, *c.content, c.label);
    }
}

// A source may be copied when it is handed on, and the copy has to carry on where the original
// stopped. After 4000 of 10000 bytes through first, second must give the other 6000; with a
// position of its own it would start over and head would end up with 14000 bytes.
TEST(ModFileSource, CopiesOfASourceShareItsPosition) {
    TempDir dir;
    const Bytes bytes = tovik::mods_test::words(10'000, 3);
    const fs::path archive = dir.path() / "share.zip";
    tovik::mods::write_zip_file(archive, tovik::mods::build_zip({entry_of("a.m2v", bytes, 0),
                                                                 entry_of("b.m2v", bytes, 8)}));
    tovik::mods::open_zip_archive(archive);
    tovik::mods_test::write_file(dir.path() / "c.m2v", bytes);
    for (const fs::path& path : {archive / "a.m2v", archive / "b.m2v", dir.path() / "c.m2v"}) {
        ModFileSource first = mod_file_source(path);
        ModFileSource second = first;
        Bytes head(4000);
        ASSERT_EQ(first(head), 4000u) << path;
        Bytes rest = read_sequential(second, 1000);
        head.insert(head.end(), rest.begin(), rest.end());
        EXPECT_EQ(head, bytes) << path;
    }
}

TEST(ModFileSource, StoredDataStartsAfterTheLocalHeadersOwnExtraField) {
    // The local header carries a 5-byte extra field the central directory
    // does not: the data starts 30 + 5 + name length bytes after the header.
    const std::string name = "clip.m2v";
    // The length, 20, is repeated as a number in both size fields of common, so the two have to
    // change together.
    const Bytes data = tovik::mods_test::bytes_of("0123456789abcdefghij");
    const Bytes extra = {0xCA, 0xFE, 0x01, 0x00, 0x7A};
    const std::uint32_t crc = tovik::crc32_update(0, data);
    Bytes zip;
    // Little-endian fields as (value, width in bytes).
    auto fields = [&](std::initializer_list<std::pair<std::uint32_t, int>> list) {
        for (const auto& [value, width] : list) {
            tovik::append_le(zip, value, static_cast<std::size_t>(width));
        }
    };
    auto add = [&](const auto& bytes) { zip.insert(zip.end(), bytes.begin(), bytes.end()); };
    const auto name_length = static_cast<std::uint32_t>(name.size());
    // Version, flags, method, time, date, CRC-32, sizes, name and extra lengths.
    auto common = [&](std::uint32_t extra_length) {
        fields({{10, 2},
                {0, 2},
                {0, 2},
                {0, 2},
                {0x21, 2},
                {crc, 4},
                {20, 4},
                {20, 4},
                {name_length, 2},
                {extra_length, 2}});
    };
    fields({{0x04034B50, 4}});
    // The local header announces 5 extra bytes and the central one further down announces 0. A
    // reader that trusted the central length would start 5 bytes early and return the extra field
    // followed by the first 15 data bytes.
    common(5);
    add(name);
    add(extra);
    add(data);
    // Taken before the central header is appended, since the end record needs the offset at which
    // the directory starts.
    const auto central = static_cast<std::uint32_t>(zip.size());
    // The central header has one more version field before the fields it shares with the local
    // header.
    fields({{0x02014B50, 4}, {20, 2}});
    common(0);
    fields({{0, 2}, {0, 2}, {0, 2}, {0, 4}, {0, 4}});  // comment, disk, attributes, offset 0
    add(name);
    const auto central_size = static_cast<std::uint32_t>(zip.size()) - central;
    fields(
        {{0x06054B50, 4}, {0, 2}, {0, 2}, {1, 2}, {1, 2}, {central_size, 4}, {central, 4}, {0, 2}});
    // Checks the hand-made layout before it is used: 139 bytes less the 22 of the end record, 54
    // of the directory and 20 of data leave 43, which is 30 + 5 + 8.
    ASSERT_EQ(zip.size() - 22 - central_size - data.size(), 35 + name.size());

    TempDir dir;
    const fs::path archive = dir.path() / "extra.zip";
    tovik::mods_test::write_file(archive, zip);
    tovik::mods::open_zip_archive(archive);
    ModFileSource source = mod_file_source(archive / name);
    EXPECT_EQ(read_sequential(source, 4096), data);
    const MovieFile file = mod_movie_file(archive / name);
    Bytes piece(6);
    // Offset 14 is the letter e, and six bytes from there reach exactly the end of the data.
    ASSERT_EQ(file.read(14, piece), 6u);
    EXPECT_EQ(piece, tovik::mods_test::bytes_of("efghij"));
}

TEST(ModFileSource, DamagedMembers) {
    TempDir dir;
    const Bytes text = tovik::mods_test::words(50'000, 4);
    Bytes zip = tovik::mods::build_zip(
        {entry_of("deflated.m2v", text, 8), entry_of("stored.m2v", text, 0)});
    // Wrong CRC-32s in the directory and a changed byte in the stored data.
    for (const char* name : {"deflated.m2v", "stored.m2v"}) {
        // The CRC-32 is at offset 16 of the central header. Flipping its lowest bit makes it wrong
        // for both members while their local headers keep the right one.
        const std::size_t central = central_header_of(zip, name);
        tovik::put_u32_at(zip, central + 16, tovik::crc32_update(0, text) ^ 1);
    }
    const std::uint32_t stored_header = local_header_of(zip, "stored.m2v");
    // 30 is the fixed part of the local header and 10 the length of the name stored.m2v, so this
    // changes byte 1234 of the data. It relies on a local header without an extra field.
    zip[stored_header + 30 + 10 + 1234] ^= 0x55;
    Bytes damaged_text = text;
    damaged_text[1234] ^= 0x55;

    const fs::path archive = dir.path() / "damaged.zip";
    tovik::mods_test::write_file(archive, zip);
    tovik::mods::open_zip_archive(archive);

    const std::string crc_error =
        "Mod archive damaged.zip: member deflated.m2v: CRC-32 mismatch (damaged archive)";
    // The deflated member fails while the source is being made, before any read, and both
    // functions give the same message.
    EXPECT_EQ(error_of([&] { mod_file_source(archive / "deflated.m2v"); }), crc_error);
    EXPECT_EQ(error_of([&] { mod_movie_file(archive / "deflated.m2v"); }), crc_error);

    // The stored member is read in place with no CRC-32 check, so it opens in spite of the wrong
    // value and gives the changed byte as it is in the archive.
    ModFileSource source = mod_file_source(archive / "stored.m2v");
    EXPECT_EQ(read_sequential(source, 4096), damaged_text);
    EXPECT_EQ(read_positioned(mod_movie_file(archive / "stored.m2v"), 4096), damaged_text);
}

TEST(ModFileSource, OpenErrors) {
    TempDir dir;
    const Bytes bytes = tovik::mods_test::bytes_of("some movie bytes");
    Bytes zip = tovik::mods::build_zip(
        {entry_of("movies/good.m2v", bytes, 0), entry_of("movies/bad.m2v", bytes, 0)});
    // One more than the local header signature 0x04034B50. The directory stays intact, so the
    // archive opens and only this member fails.
    tovik::put_u32_at(zip, local_header_of(zip, "movies/bad.m2v"), 0x04034B51);
    const fs::path archive = dir.path() / "errors.zip";
    tovik::mods_test::write_file(archive, zip);
    tovik::mods::open_zip_archive(archive);

    // A header cut off by the end of the archive reads as bad as well.
    Bytes short_zip = tovik::mods::build_zip({entry_of("cut.m2v", bytes, 0)});
    const fs::path cut = dir.path() / "cut.zip";
    tovik::mods_test::write_file(cut, short_zip);
    // The archive has to be opened while it is whole. The 20 bytes left afterwards hold no
    // directory, and they are also fewer than the 30 of a local header, so the failure comes when
    // the member is looked up.
    tovik::mods::open_zip_archive(cut);
    tovik::mods_test::write_file(cut, Bytes(short_zip.begin(), short_zip.begin() + 20));

    const std::string where = utf8_from_path(archive);
    struct Case {
        fs::path path;
        std::string error;
    };
    const Case cases[] = {
        {dir.path() / "missing.m2v", "cannot open " + utf8_from_path(dir.path() / "missing.m2v")},
        {archive / "movies" / "none.m2v", "no member movies/none.m2v in " + where},
        {archive / "movies" / "bad.m2v", "bad local header of movies/bad.m2v in " + where},
        {cut / "cut.m2v", "bad local header of cut.m2v in " + utf8_from_path(cut)},
    };
    // Both functions must fail with the same text, so that a message does not depend on how a file
    // was going to be read.
    for (const Case& c : cases) {
        EXPECT_EQ(error_of([&] { mod_file_source(c.path); }), c.error);
        EXPECT_EQ(error_of([&] { mod_movie_file(c.path); }), c.error);
    }
    // A broken neighbour does not affect the other members. An empty string means that nothing was
    // thrown.
    EXPECT_EQ(error_of([&] { mod_movie_file(archive / "movies" / "good.m2v"); }), "");
}

#ifndef _WIN32

// The SHA-256 that sha256sum prints for a file.
std::string sha256_of(const fs::path& folder, const std::string& file) {
    std::string output;
    // The quotes keep the shell from splitting a name with spaces; a name with a single quote in
    // it would break the command.
    EXPECT_EQ(tovik::mods_test::run_in(folder, "sha256sum '" + file + "'", &output), 0) << output;
    // sha256sum prints 64 hex digits and then the file name, which is cut off here.
    return output.substr(0, 64);
}

TEST(ModFileSource, InfoZipArchivesGiveTheSha256OfWhatWasPutIn) {
    // The tools are optional, so the test is skipped without them and does not fail.
    if (!tovik::mods_test::tool_on_path("zip") || !tovik::mods_test::tool_on_path("sha256sum")) {
        GTEST_SKIP() << "Info-ZIP zip or sha256sum is not installed";
    }
    TempDir dir;
    // Random bytes do not compress, so zip keeps them stored even at -9; the
    // text deflates.
    tovik::mods_test::write_file(dir.path() / "src" / "Movies" / "Intro.m2v",
                                 tovik::mods_test::pseudo_random(300'007, 11));
    tovik::mods_test::write_file(dir.path() / "src" / "Movies" / "Credits.m2v",
                                 tovik::mods_test::words(400'009, 12));
    std::string output;
    // Without -X zip writes its time and owner extra fields into the local
    // headers, longer than those of the central directory.
    ASSERT_EQ(tovik::mods_test::run_in(dir.path(), "cd src && zip -q -0 -r ../stored.zip Movies",
                                       &output),
              0)
        << output;
    ASSERT_EQ(tovik::mods_test::run_in(dir.path(), "cd src && zip -q -9 -r ../deflated.zip Movies",
                                       &output),
              0)
        << output;
    const auto stored = tovik::mods::open_zip_archive(dir.path() / "stored.zip");
    const auto deflated = tovik::mods::open_zip_archive(dir.path() / "deflated.zip");
    // Makes sure that the two archives really cover both ways of reading; if zip chose the same
    // method twice, one of them would go untested.
    ASSERT_EQ(stored->find_member("Movies/Credits.m2v")->method, 0);
    ASSERT_EQ(deflated->find_member("Movies/Credits.m2v")->method, 8);

    // Numbers the output files so that none overwrites another: two files, three paths and two
    // ways of reading give out0 to out11.
    int written = 0;
    for (const char* file : {"Intro.m2v", "Credits.m2v"}) {
        const std::string expected = sha256_of(dir.path() / "src" / "Movies", file);
        std::string lower = file;
        // tolower is undefined for negative values other than EOF, and a plain char can be
        // negative, hence the cast.
        std::transform(lower.begin(), lower.end(), lower.begin(), [](char ch) {
            return static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        });
        // The archive paths vary the case of folder and file, while the loose path keeps the exact
        // spelling because the file system may tell cases apart.
        for (const fs::path& path : {dir.path() / "stored.zip" / "movies" / lower,
                                     dir.path() / "deflated.zip" / "MOVIES" / file,
                                     dir.path() / "src" / "Movies" / file}) {
            ModFileSource source = mod_file_source(path);
            const std::string sequential = "out" + std::to_string(written++);
            tovik::mods_test::write_file(dir.path() / sequential, read_sequential(source, 65536));
            // The bytes go back to disk so that the same tool hashes both sides, independent of
            // the project's own checksum code.
            EXPECT_EQ(sha256_of(dir.path(), sequential), expected) << path;

            const MovieFile movie = mod_movie_file(path);
            EXPECT_EQ(movie.name, file) << path;
            const std::string positioned = "out" + std::to_string(written++);
            tovik::mods_test::write_file(dir.path() / positioned, read_positioned(movie, 65536));
            EXPECT_EQ(sha256_of(dir.path(), positioned), expected) << path;
        }
    }
}

#endif

}  // namespace
