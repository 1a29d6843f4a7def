// HOG indexes and rebuilds, mod files read whole, and disc keys resolved
// against a set's files/ entries, nested archives included.

#include "binary_writer.h"
#include "mod_resolve.h"

#include "error_text.h"
#include "hog_fixture.h"
#include "mods_test_support.h"
#include "zip_archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace tovik::mods {
namespace {

using mods_test::Bytes;
using mods_test::bytes_of;
using test::error_of;

// A member's bytes as the index places them.
Bytes member_bytes(const Bytes& archive, const HogMember& member) {
    // Offsets count from the start of the archive, not of its data area. The range must lie inside
    // the archive, which read_hog_index has checked for the members it returns.
    return Bytes(archive.begin() + static_cast<std::ptrdiff_t>(member.offset),
                 archive.begin() + static_cast<std::ptrdiff_t>(member.offset + member.size));
}

// The member holds `expected` followed by nothing but the padding of the
// alignment: a member spans to the next one's offset.
testing::AssertionResult holds(const Bytes& archive, const HogMember& member,
                               const Bytes& expected) {
    // For example, 5000 bytes placed at 2048 with the next member at 8192 span 6144 bytes, so 1144
    // zeros must follow the content.
    const Bytes got = member_bytes(archive, member);
    // The size is compared first because std::equal reads as many bytes from got as expected has.
    if (got.size() < expected.size() ||
        !std::equal(expected.begin(), expected.end(), got.begin()) ||
        std::any_of(got.begin() + static_cast<std::ptrdiff_t>(expected.size()), got.end(),
                    [](std::uint8_t b) { return b != 0; })) {
        return testing::AssertionFailure()
               << member.name << " holds " << got.size() << " other bytes";
    }
    return testing::AssertionSuccess();
}

// Reads a little-endian word, so the bytes 24 00 00 00 give 0x24, which is 36. The last byte is
// widened to unsigned first because shifting a promoted int by 24 could reach the sign bit. Four
// bytes must exist from the given position.
std::uint32_t word_at(const Bytes& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
           std::uint32_t{bytes[at + 3]} << 24;
}

TEST(HogIndex, ReadsMembersInIndexOrder) {
    // Alignment 1 leaves no padding, so the members can be compared exactly. Their offsets are 0,
    // 3 and 3, and the data ends at 9.
    const Bytes hog = mods_test::make_hog(
        {{"b.bin", bytes_of("bee")}, {"A.TDX", bytes_of("")}, {"b.bin", bytes_of("second")}}, 1,
        bytes_of("tail"));
    const auto members = read_hog_index(hog);
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[0].name, "b.bin");
    EXPECT_EQ(member_bytes(hog, members[0]), bytes_of("bee"));
    // An empty member shares its offset with the next one; equal neighbouring offsets are valid,
    // only a decrease is refused.
    EXPECT_EQ(members[1].size, 0u);
    EXPECT_EQ(members[2].name, "b.bin");  // two members of one name are not refused
    // The last member stops at the closing offset in the table, so the trailing "tail" is not
    // counted as part of it.
    EXPECT_EQ(member_bytes(hog, members[2]), bytes_of("second"));
}

TEST(HogIndex, RefusesMalformedIndexes) {
    // The table holds three offsets for two members, 0, 4 and 6, the last being the end of the
    // data. The names "A" and "B" with their terminators fill bytes 32 to 35, and the archive is
    // 42 bytes long.
    const Bytes good = mods_test::make_hog({{"A", bytes_of("aaaa")}, {"B", bytes_of("bb")}}, 1);
    // Header: count at 4, offset table at 8 (20), names at 12 (32), data at 16 (36).
    struct Case {
        std::string what;
        std::function<void(Bytes&)> damage;
        std::string error;
    };
    // Each case breaks one rule of that layout. A count of 3 needs four offsets, which end at 36
    // and so run over the names at 32. Writing 7 at 24 puts the second offset above the third, 6.
    // Replacing the zero at 35 lets the second name run on into the data at 36.
    const std::vector<Case> cases = {
        {"19 bytes", [](Bytes& b) { b.resize(19); }, "Truncated HOG header"},
        {"no members", [](Bytes& b) { put_u32_at(b, 4, 0); }, "Invalid HOG index bounds"},
        {"100001 members", [](Bytes& b) { put_u32_at(b, 4, 100001); },
         "Invalid HOG index bounds"},
        {"table inside the header", [](Bytes& b) { put_u32_at(b, 8, 16); },
         "Invalid HOG index bounds"},
        {"table at the names", [](Bytes& b) { put_u32_at(b, 8, 32); },
         "Invalid HOG index bounds"},
        {"names after the data", [](Bytes& b) { put_u32_at(b, 12, 40); },
         "Invalid HOG index bounds"},
        {"data past the end", [](Bytes& b) { put_u32_at(b, 16, 1000); },
         "Invalid HOG index bounds"},
        {"table runs into the names", [](Bytes& b) { put_u32_at(b, 4, 3); },
         "Invalid HOG index bounds"},
        {"first offset", [](Bytes& b) { put_u32_at(b, 20, 1); },
         "HOG first offset is not zero"},
        {"offsets going back", [](Bytes& b) { put_u32_at(b, 24, 7); },
         "HOG member outside archive"},
        {"last member past the end", [](Bytes& b) { put_u32_at(b, 28, 99); },
         "HOG member outside archive"},
        {"control byte in a name", [](Bytes& b) { b[32] = 0x07; }, "Invalid HOG member name"},
        {"empty name", [](Bytes& b) { b[32] = 0; }, "Unterminated HOG member name"},
        {"name runs into the data", [](Bytes& b) { b[35] = 'C'; }, "Unterminated HOG member name"},
    };
    // Shows that the undamaged archive is accepted, so each refusal below comes from the damage
    // alone.
    ASSERT_EQ(read_hog_index(good).size(), 2u);
    for (const Case& c : cases) {
        // Each case damages its own copy, so the cases do not add up.
        Bytes bytes = good;
        c.damage(bytes);
        EXPECT_EQ(error_of([&] { (void)read_hog_index(bytes); }), c.error) << c.what;
        // Rebuilding checks the index just as strictly, even when there is nothing to replace.
        EXPECT_EQ(error_of([&] { (void)rebuild_hog(bytes, {}); }), c.error) << c.what;
    }
}

// The cases take the alignment from the input's member offsets. An offset of 100 gives 4, the
// largest power of two that divides it, and an odd offset gives 1.
TEST(HogRebuild, KeepsTheAlignmentTheHeaderAndTheTrailingBytes) {
    struct Case {
        std::string what;
        std::uint32_t alignment;  // of the input
        std::vector<std::pair<std::string, Bytes>> members;
        std::map<std::string, Bytes> replacements;
        std::vector<std::uint32_t> offsets;  // of the output, relative to the data area
    };
    const Bytes tail = bytes_of("TRAILING");
    // In the first case B.BIN grows to 5000 bytes at 2048 and ends at 7048, so the next member
    // moves to 8192 and its 10 bytes end at 8202. In the second, 3 bytes are padded to 4, and 4 +
    // 7 gives the end 11. The end of the last member is not rounded up, as 2051 shows.
    const std::vector<Case> cases = {
        {"2048",
         2048,
         {{"a.bin", Bytes(100, 1)}, {"B.BIN", Bytes(3000, 2)}, {"c.bin", Bytes(10, 3)}},
         {{"B.BIN", Bytes(5000, 4)}},
         {0, 2048, 8192, 8202}},
        {"4 from the offsets 0 and 100",
         1,
         {{"a.bin", Bytes(100, 1)}, {"b.bin", Bytes(7, 2)}},
         {{"a.bin", Bytes(3, 5)}},
         {0, 4, 11}},
        {"1 from an odd offset",
         1,
         {{"a.bin", Bytes(5, 1)}, {"b.bin", Bytes(7, 2)}, {"c.bin", Bytes(1, 3)}},
         {{"a.bin", Bytes(2, 6)}},
         {0, 2, 9, 10}},
        {"the last member is never padded",
         2048,
         {{"a.bin", Bytes(10, 1)}, {"b.bin", Bytes(10, 2)}},
         {{"b.bin", Bytes(3, 7)}},
         {0, 2048, 2051}},
        {"nothing replaced",
         2048,
         {{"a.bin", Bytes(10, 1)}, {"b.bin", Bytes(10, 2)}},
         {{"B.BIN", Bytes(1, 9)}},  // names compare exactly here
         {0, 2048, 2058}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes input = mods_test::make_hog(c.members, c.alignment, tail);
        const Bytes output = rebuild_hog(input, c.replacements);
        // The start of the data area is read from the input and used for the output as well;
        // replacements change neither the count nor the names, so it does not move.
        const std::uint32_t data = word_at(input, 16);
        // Everything before the data area but the offset table is unchanged.
        EXPECT_EQ(Bytes(output.begin(), output.begin() + 20),
                  Bytes(input.begin(), input.begin() + 20));
        // The names lie between the table and the data, and this range covers them along with
        // whatever bytes come before the data.
        EXPECT_EQ(Bytes(output.begin() + word_at(input, 12), output.begin() + data),
                  Bytes(input.begin() + word_at(input, 12), input.begin() + data));
        // There is one offset more than there are members; the last one marks where the data ends.
        for (std::size_t i = 0; i < c.offsets.size(); ++i) {
            EXPECT_EQ(word_at(output, 20 + 4 * i), c.offsets[i]) << i;
        }
        // Reading the output through the index again proves that it is a valid archive and not
        // just one with the expected words in its table.
        const auto members = read_hog_index(output);
        ASSERT_EQ(members.size(), c.members.size());
        for (std::size_t i = 0; i < members.size(); ++i) {
            // Looks names up by exact case, as rebuild_hog does, so "B.BIN" is not found for
            // "b.bin" and the old content is expected.
            const auto replaced = c.replacements.find(c.members[i].first);
            EXPECT_EQ(members[i].name, c.members[i].first);
            EXPECT_TRUE(
                holds(output, members[i],
                      replaced != c.replacements.end() ? replaced->second : c.members[i].second));
        }
        EXPECT_EQ(Bytes(output.end() - static_cast<std::ptrdiff_t>(tail.size()), output.end()),
                  tail);
        // The size must add up exactly: start of the data, end of the last member, and the 8
        // trailing bytes. Extra padding before the tail would fail here.
        EXPECT_EQ(output.size(), data + c.offsets.back() + tail.size());
    }
}

TEST(ModFiles, ReadWholeFromFoldersAndArchives) {
    mods_test::TempDir dir;
    mods_test::write_file(dir.path() / "a.bin", bytes_of("loose"));
    mods_test::write_file(dir.path() / "empty.bin", {});
    EXPECT_EQ(read_mod_file(dir.path() / "a.bin", kModFileCap), bytes_of("loose"));
    // An empty file is a valid result, not a failed read.
    EXPECT_TRUE(read_mod_file(dir.path() / "empty.bin", kModFileCap).empty());
    const auto missing = dir.path() / "missing.bin";
    EXPECT_EQ(error_of([&] { (void)read_mod_file(missing, kModFileCap); }),
              "Cannot open " + utf8_from_path(missing));
    // Opening a folder may fail at once or only when it is read, depending on the platform, so
    // only the start of the message is checked. rfind with position 0 is a starts-with test.
    const std::string folder_error =
        error_of([&] { (void)read_mod_file(dir.path(), kModFileCap); });
    EXPECT_EQ(folder_error.rfind("Can", 0), 0u) << folder_error;

    // A member of a registered archive.
    if (mods_test::tool_on_path("zip")) {
        mods_test::write_file(dir.path() / "src/files/x.bin", bytes_of("zipped"));
        // zip runs inside src, so the member is stored as files/x.bin with no src/ in front.
        ASSERT_EQ(mods_test::run_in(dir.path() / "src", "zip -q -r -X ../m.zip files"), 0);
        (void)open_zip_archive(dir.path() / "m.zip");
        // The path goes through the archive as if it were a folder, and X.BIN finds the stored
        // x.bin. The result of open_zip_archive was dropped, so the archive stays usable by path
        // without the caller holding it.
        EXPECT_EQ(read_mod_file(dir.path() / "m.zip" / "files" / "X.BIN", kModFileCap),
                  bytes_of("zipped"));
    }
}

// 2 GiB exactly is allowed; a sparse file of a byte more is refused before
// anything is read.
TEST(ModFiles, TwoGiBIsTheLargestFile) {
    const std::uint64_t two_gib = std::uint64_t{1} << 31;
    // An empty string means that nothing was thrown. The size check is called directly, so the
    // allowed limit can be tested without reading 2 GiB.
    EXPECT_EQ(error_of([&] { check_mod_file_size(two_gib, "x.bin"); }), "");
    EXPECT_EQ(error_of([&] { check_mod_file_size(two_gib + 1, "x.bin"); }),
              "Mod file too large: x.bin");
    mods_test::TempDir dir;
    const auto path = dir.path() / "big.bin";
    { std::ofstream create(path, std::ios::binary); }
    // Extends the file without writing its content. The stream was closed at the end of its own
    // block above, so the file is no longer open when it is resized.
    std::filesystem::resize_file(path, two_gib + 1);
    EXPECT_EQ(error_of([&] { (void)read_mod_file(path, kModFileCap); }),
              "Mod file too large: " + utf8_from_path(path));
}

// A 1 MiB archive whose member inflates to 1 GiB of zeros is refused by the
// cap of the use that reads it, before anything is inflated; a directory
// that claims more than deflate can give from the stored bytes is refused
// before its size is allocated; a member within its cap is read whole.
TEST(ModFiles, EachUseCapsTheMembersItReads) {
    // Probes for the module as well as the interpreter, and skips the test where either is absent.
    if (mods_test::run_in(".", "python3 -c 'import zipfile' 2>/dev/null") != 0) {
        GTEST_SKIP() << "no python3";
    }
    mods_test::TempDir dir;
    // Python's zipfile deflates the gigabyte as it is written, never holding it.
    const std::string script =
        "import zipfile\n"
        "with zipfile.ZipFile('hostile.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    with z.open('files/big.bin', 'w') as f:\n"
        "        for _ in range(1024): f.write(bytes(1 << 20))\n"
        "    z.writestr('files/small.bin', b'a few bytes ' * 100)\n";
    // The script is handed to the shell in double quotes, so it uses only single quotes itself.
    ASSERT_EQ(mods_test::run_in(dir.path(), "python3 -c \"" + script + "\""), 0);
    // Confirms that the gigabyte of zeros really was compressed; a stored member would make the
    // archive far larger and the test pointless.
    EXPECT_LT(std::filesystem::file_size(dir.path() / "hostile.zip"), std::uint64_t{2} << 20);
    (void)open_zip_archive(dir.path() / "hostile.zip");
    const auto big = dir.path() / "hostile.zip" / "files" / "big.bin";
    struct Case {
        std::uint64_t cap;
        std::string error;
    };
    // The caps are 1 MiB, 64 MiB and one byte under 1 GiB. The last is just one byte less than the
    // member's size, so it tests the edge of the limit.
    const Case cases[] = {
        {kModManifestCap, " (1073741824 bytes, more than the 1048576 its use reads)"},
        {kModDataOverridesCap, " (1073741824 bytes, more than the 67108864 its use reads)"},
        {kModAudioCap - 1, " (1073741824 bytes, more than the 1073741823 its use reads)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of([&] { (void)read_mod_file(big, c.cap); }),
                  "Mod file too large: " + utf8_from_path(big) + c.error);
    }
    const auto small = dir.path() / "hostile.zip" / "files" / "small.bin";
    // Rebuilds the 1200 bytes that the script wrote, 12 bytes repeated 100 times.
    Bytes expected;
    for (int i = 0; i < 100; ++i) {
        const Bytes part = bytes_of("a few bytes ");
        expected.insert(expected.end(), part.begin(), part.end());
    }
    // Even the smallest cap used here admits this member, from the same archive whose other member
    // was refused; the cap applies to the member being read, not to the archive.
    EXPECT_EQ(read_mod_file(small, kModManifestCap), expected);

    // The small member's directory entry claims 2 GiB: more than 1032 times
    // its stored bytes, which no deflate stream reaches.
    Bytes archive = mods_test::read_file(dir.path() / "hostile.zip");
    // Walks the zip's central directory from its first entry. The name starts 46 bytes into an
    // entry, and "files/small.bin" is 15 characters long. The loop has no other end, so it relies
    // on the script having stored that member.
    std::size_t central = mods_test::first_central_header(archive);
    while (std::string(archive.begin() + std::ptrdiff_t(central + 46),
                       archive.begin() + std::ptrdiff_t(central + 46 + 15)) != "files/small.bin") {
        // An entry is 46 fixed bytes followed by the name, the extra field and the comment, whose
        // 16-bit little-endian lengths stand at 28, 30 and 32.
        central += 46 + archive[central + 28] + (archive[central + 29] << 8) +
                   archive[central + 30] + (archive[central + 31] << 8) + archive[central + 32] +
                   (archive[central + 33] << 8);
    }
    // Offset 24 holds the uncompressed size. The stored bytes number at most about 1200, and 1032
    // times that is some 1.2 million, far below the 2147483647 claimed here.
    put_u32_at(archive, central + 24, 0x7FFFFFFF);
    mods_test::write_file(dir.path() / "claims.zip", archive);
    (void)open_zip_archive(dir.path() / "claims.zip");
    const auto claimed = dir.path() / "claims.zip" / "files" / "small.bin";
    // The message is not the one for a file too large: the claim passes the cap and is refused
    // because the stored bytes cannot produce it.
    EXPECT_EQ(error_of([&] { (void)read_mod_file(claimed, kModFileCap); }),
              "Mod archive claims.zip: member files/small.bin: inflated size differs");
}

// A set whose files/ entries name files of a temporary folder.
struct ResolveFixture {
    mods_test::TempDir dir;
    // Shared because install_mod_set is given the same set that the test goes on to inspect and
    // change.
    std::shared_ptr<ModSet> set = std::make_shared<ModSet>();
    std::vector<std::string> lines;

    ResolveFixture() {
        // Both mods are added before any supply(): the file entries keep pointers into this
        // vector, and growing it later could leave them dangling.
        set->mods.push_back({"ModA", dir.path() / "ModA", {}, {}});
        set->mods.push_back({"ModB", dir.path() / "ModB", {}, {}});
    }
    // Writes the file below the mod's own files/ folder and registers it under the key. Supplying
    // the same key again replaces the earlier entry.
    void supply(std::size_t mod, const std::string& key, const Bytes& bytes) {
        const auto source = dir.path() / set->mods[mod].name / "files" / key;
        mods_test::write_file(source, bytes);
        set->file_entries[key] = {source, &set->mods[mod], {}};
        // Registers each proper prefix of the key, so "A.HOG/INNER.HOG/GUN.WXM" adds "A.HOG" and
        // "A.HOG/INNER.HOG" but not the full key. This is how a set records that something lies
        // below an archive.
        for (std::size_t slash = key.find('/'); slash != std::string::npos;
             slash = key.find('/', slash + 1)) {
            set->file_parents.insert(key.substr(0, slash));
        }
    }
    // Resolves with the set published, so the log lines are collected; the
    // set is withdrawn again also when the resolution throws, so no later test
    // logs into this fixture's sink.
    std::optional<Bytes> resolve(const std::string& key, const Bytes& disc, int* reads = nullptr) {
        struct Published {
            explicit Published(ResolveFixture& f) {
                // The sink refers to the fixture, so it must not stay installed longer than the
                // fixture lives.
                install_mod_set(f.set, [&f](const std::string& line) { f.lines.push_back(line); });
            }
            ~Published() { install_mod_set(nullptr); }
        } published(*this);
        // The disc bytes come through a callback that counts its calls, so a test can tell whether
        // the disc was needed at all.
        return resolve_bytes(*set, key, [&] {
            if (reads != nullptr) {
                ++*reads;
            }
            return disc;
        });
    }
};

const std::string log_prefix = "Mods (port-only): ";

TEST(ResolveBytes, WholeFilesAndUntouchedKeys) {
    ResolveFixture f;
    f.supply(0, "GAMEDATA/EMPTY.BIN", {});
    f.supply(1, "GAMEDATA/MENU.TXT", bytes_of("modded"));
    int reads = 0;
    // An empty replacement still counts as a replacement: the result holds zero bytes, where an
    // untouched key gives no value.
    EXPECT_EQ(f.resolve("GAMEDATA/EMPTY.BIN", bytes_of("disc"), &reads), Bytes{});
    EXPECT_EQ(f.resolve("GAMEDATA/MENU.TXT", bytes_of("disc"), &reads), bytes_of("modded"));
    EXPECT_EQ(f.resolve("GAMEDATA/OTHER.TXT", bytes_of("disc"), &reads), std::nullopt);
    // Neither a whole-file replacement nor an untouched key needs the disc, so the callback has
    // not run.
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(f.lines, (std::vector<std::string>{log_prefix + "files/GAMEDATA/EMPTY.BIN <- ModA",
                                                 log_prefix + "files/GAMEDATA/MENU.TXT <- ModB"}));
    // The same call works on a plain folder; it gives the names directly below it.
    EXPECT_EQ(replaced_members(*f.set, "GAMEDATA"),
              (std::vector<std::string>{"EMPTY.BIN", "MENU.TXT"}));
}

TEST(ResolveBytes, NestedArchivesAreRebuiltLevelByLevel) {
    ResolveFixture f;
    // With alignment 4 the 7 bytes of "old gun" are followed by one zero, which is why the rebuilt
    // members are compared with holds() and not byte for byte.
    const Bytes inner =
        mods_test::make_hog({{"gun.wxm", bytes_of("old gun")}, {"x.bin", bytes_of("x")}}, 4);
    const Bytes outer = mods_test::make_hog(
        {{"Inner.hog", inner}, {"plain.bin", bytes_of("plain")}, {"whole.bin", bytes_of("old")}},
        2048, bytes_of("tail"));
    // The keys are in upper case while the archives store "Inner.hog" and "gun.wxm", so members
    // are matched without regard to case at both levels.
    f.supply(0, "A.HOG/INNER.HOG/GUN.WXM", bytes_of("new gun"));
    f.supply(1, "A.HOG/WHOLE.BIN", bytes_of("new whole"));
    f.supply(1, "A.HOG/MISSING.BIN", bytes_of("nowhere"));
    // Each direct child appears once, in sorted order. INNER.HOG is named because of an entry
    // deeper down, and MISSING.BIN because no archive is consulted here.
    EXPECT_EQ(replaced_members(*f.set, "A.HOG"),
              (std::vector<std::string>{"INNER.HOG", "MISSING.BIN", "WHOLE.BIN"}));
    int reads = 0;
    const auto result = f.resolve("A.HOG", outer, &reads);
    // One read of the outer archive is enough; the inner one is taken from its bytes.
    EXPECT_EQ(reads, 1);
    ASSERT_TRUE(result.has_value());
    const auto members = read_hog_index(*result);
    // The replacement without a matching member is not added, so the count stays at three.
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[0].name, "Inner.hog");  // the stored name is kept
    const Bytes new_inner = member_bytes(*result, members[0]);
    const auto inner_members = read_hog_index(new_inner);
    EXPECT_EQ(inner_members[0].name, "gun.wxm");
    EXPECT_TRUE(holds(new_inner, inner_members[0], bytes_of("new gun")));
    EXPECT_TRUE(holds(new_inner, inner_members[1], bytes_of("x")));
    EXPECT_TRUE(holds(*result, members[1], bytes_of("plain")));
    EXPECT_TRUE(holds(*result, members[2], bytes_of("new whole")));
    // The lines follow the order of the keys, not the order of the supply() calls, in which
    // WHOLE.BIN came before MISSING.BIN.
    EXPECT_EQ(f.lines,
              (std::vector<std::string>{
                  log_prefix + "files/A.HOG/INNER.HOG/GUN.WXM <- ModA",
                  log_prefix + "files/A.HOG/MISSING.BIN ignored: A.HOG has no member MISSING.BIN",
                  log_prefix + "files/A.HOG/WHOLE.BIN <- ModB"}));
}

TEST(ResolveBytes, AModsArchiveWithOtherModsMembers) {
    ResolveFixture f;
    // One mod supplies the whole archive and the other a member of it. The member goes into the
    // first mod's archive, so both take effect and the disc is not read.
    f.supply(0, "A.HOG", mods_test::make_hog({{"one.bin", bytes_of("mod one")}}, 1));
    f.supply(1, "A.HOG/ONE.BIN", bytes_of("member"));
    int reads = 0;
    const auto result =
        f.resolve("A.HOG", mods_test::make_hog({{"one.bin", bytes_of("disc")}}, 1), &reads);
    EXPECT_EQ(reads, 0);
    ASSERT_TRUE(result.has_value());
    // An exact comparison works because a last member is not padded.
    EXPECT_EQ(member_bytes(*result, read_hog_index(*result)[0]), bytes_of("member"));
    EXPECT_EQ(f.lines, (std::vector<std::string>{log_prefix + "files/A.HOG <- ModA",
                                                 log_prefix + "files/A.HOG/ONE.BIN <- ModB"}));
}

TEST(ResolveBytes, BasesThatAreNoArchiveOrLackTheMembersServeUnchanged) {
    ResolveFixture f;
    f.supply(0, "A.HOG/ONE.BIN", bytes_of("one"));
    f.supply(0, "A.HOG/TWO.BIN", bytes_of("two"));
    // One byte short of the 20-byte header, so the index cannot be read.
    const Bytes short_base = bytes_of("only 19 bytes here!");
    // The base comes back as a value although nothing was replaced, since it had already been read
    // to look for the members.
    EXPECT_EQ(f.resolve("A.HOG", short_base), short_base);
    // A valid archive without the wanted members must come back byte for byte the same.
    const Bytes other = mods_test::make_hog({{"three.bin", bytes_of("3")}}, 1);
    EXPECT_EQ(f.resolve("A.HOG", other), other);
    // The unreadable base gives one line for all entries below it, while the valid archive gives
    // one line for each member it lacks.
    EXPECT_EQ(f.lines,
              (std::vector<std::string>{
                  log_prefix +
                      "files below A.HOG ignored: it is not a HOG archive (Truncated HOG header)",
                  log_prefix + "files/A.HOG/ONE.BIN ignored: A.HOG has no member ONE.BIN",
                  log_prefix + "files/A.HOG/TWO.BIN ignored: A.HOG has no member TWO.BIN"}));
}

TEST(ResolveBytes, ErrorsOfModFilesAndTheSourcePassOut) {
    ResolveFixture f;
    f.supply(0, "A.HOG/ONE.BIN", bytes_of("one"));
    f.supply(0, "B.BIN", bytes_of("b"));
    // The entry stays in the set while its file is gone, as when a mod's file is deleted after the
    // set was built.
    std::filesystem::remove(f.set->file_entries["B.BIN"].source);
    // The failure is reported and not hidden by falling back to the disc's bytes.
    EXPECT_EQ(error_of([&] { (void)f.resolve("B.BIN", {}); }),
              "Cannot open " + utf8_from_path(f.set->file_entries["B.BIN"].source));
    // Called directly because the fixture's own callback cannot throw. The source's error must
    // come through as it is, not be logged as a base that is no archive.
    EXPECT_EQ(error_of([&] {
                  (void)resolve_bytes(*f.set, "A.HOG",
                                      []() -> Bytes { throw std::runtime_error("disc broke"); });
              }),
              "disc broke");
}

}  // namespace
}  // namespace tovik::mods
