/*
 * Tests how DiscImage finds files in an ISO9660 image, bounds its reads and reports bad input. The
 * larger tests share one lazily built image and compare lookups with the extents that isoinfo
 * lists and the bytes that went in. Tests of bounds, short reads and damage run on images held in
 * memory, where a byte or the claimed size can be changed freely. Failures are matched by their
 * exact message through error_of, so rewording an error in the reader means editing the tables
 * here. Tests that need xorriso and isoinfo skip when those tools are absent.
 */
#include "binary_writer.h"
#include "disc_image.h"

#include "disc_test_support.h"
#include "error_text.h"
#include "iso_fixture.h"
#include "replaced_files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

namespace tovik {
namespace {

using disc_test::bytes_of;
using disc_test::FixtureFile;
using disc_test::OpenImage;
using disc_test::split_path;
using test::error_of;

// 3000 bytes above 16 MiB, so a read of the whole file is refused while two limited pieces cover
// it.
constexpr std::size_t big_size = 0x1000000 + 3000;

// "F07.DAT": the names of the files that fill a folder past one sector.
std::string numbered_name(int i) {
    // Two-digit padding keeps name order equal to number order up to 99; "F79.DAT" takes 7
    // characters and the terminator, well inside 16.
    char name[16];
    std::snprintf(name, sizeof name, "F%02d.DAT", i);
    return name;
}

// One image for the whole suite: nested folders, a folder spanning several
// sectors, names without extension, a HOG archive and a file larger than the
// largest single read.
struct MainFixture {
    // The ISO is created inside this folder, so the folder is kept for as long as the fixture
    // lives.
    disc_test::TempDir dir;
    std::vector<FixtureFile> files;
    std::filesystem::path iso;
    // Extents by disc path as isoinfo reports them, which gives the tests expected values that do
    // not come from DiscImage itself.
    std::map<std::string, Extent> isoinfo;
};

// The order is part of the contract: tests take index 1 as BIG.BIN and index 6 onwards as the
// numbered files, so a new entry must go after the numbered ones or those indexes must change too.
std::vector<FixtureFile> main_files() {
    std::vector<FixtureFile> files = {
        {"GAMEDATA/COMMON/STRINGS.DAT", disc_test::pseudo_random_bytes(3000, 1)},
        {"GAMEDATA/COMMON/BIG.BIN", disc_test::pseudo_random_bytes(big_size, 2)},
        {"GAMEDATA/COMMON/SKA.HOG",
         disc_test::make_hog({{"MALE.SKAS", disc_test::pseudo_random_bytes(5000, 3)},
                              {"DEFAULT.FNT", disc_test::pseudo_random_bytes(100, 4)},
                              {"EMPTY.BIN", {}},
                              {"LAST.DAT", disc_test::pseudo_random_bytes(777, 5)}})},
        {"GAMEDATA/L1/DEEP/DEEPER/FILE.TXT", bytes_of("deep inside\n")},
        {"README", bytes_of("no extension\n")},
        {"EMPTY.DAT", {}},
    };
    // A record for a name such as "F00.DAT;1" takes at least 33 + 9 = 42 bytes, so 80 of them need
    // 3360 bytes and spill over a 2048-byte sector. Sizes run from 10 to 89 bytes and each file
    // has its own seed, so a mix-up between two files shows.
    for (int i = 0; i < 80; ++i) {
        files.push_back(
            {"GAMEDATA/MANY/" + numbered_name(i),
             disc_test::pseudo_random_bytes(10 + static_cast<std::size_t>(i), 100 + i)});
    }
    return files;
}

// Built on the first call and kept until the program ends; callers borrow the pointer. A missing
// tool is remembered as null, so later calls return null without checking again.
const MainFixture* main_fixture() {
    static std::unique_ptr<MainFixture> fixture = [] {
        std::unique_ptr<MainFixture> f;
        if (!disc_test::iso_tools_available()) {
            return f;
        }
        f = std::make_unique<MainFixture>();
        f->files = main_files();
        f->iso = disc_test::make_iso(f->dir.path(), "main", f->files);
        f->isoinfo = disc_test::isoinfo_file_extents(f->iso);
        return f;
    }();
    return fixture.get();
}

// Declares a local named fixture in the calling test. GTEST_SKIP returns from the enclosing
// function, so this belongs directly in a test body, not in a helper or lambda.
#define REQUIRE_MAIN_FIXTURE()                                           \
    const MainFixture* fixture = main_fixture();                         \
    if (fixture == nullptr) {                                            \
        GTEST_SKIP() << "xorriso and isoinfo are needed for ISO images"; \
    }

// An image held in memory, so a test can damage it first.
struct MemoryImage {
    // Must stay declared before image: members are built in declaration order, and image is
    // constructed from this stream.
    std::istringstream stream;
    DiscImage image;
    // The claimed size is separate from the byte count so that a test can promise more data than
    // the stream holds.
    MemoryImage(const std::vector<std::uint8_t>& bytes, std::uint64_t claimed_size)
        : stream(std::string(bytes.begin(), bytes.end())), image(stream, claimed_size) {}
    explicit MemoryImage(const std::vector<std::uint8_t>& bytes)
        : MemoryImage(bytes, bytes.size()) {}
};

// Reads any extent, also one above the single-read limit, in limited pieces.
std::vector<std::uint8_t> read_in_pieces(DiscImage& image, Extent extent) {
    std::vector<std::uint8_t> out;
    std::uint64_t done = 0;
    // The body runs once even for an empty extent, so a zero-length file still passes through
    // read. For BIG.BIN the pieces are 16 MiB and then 3000 bytes.
    do {
        const std::uint64_t piece = std::min(max_disc_read, extent.size - done);
        const auto bytes = image.read({extent.offset + done, piece});
        out.insert(out.end(), bytes.begin(), bytes.end());
        done += piece;
    } while (done < extent.size);
    return out;
}

TEST(DiscImage, EveryFileResolvesToTheExtentIsoinfoListsAndReadsBackItsBytes) {
    REQUIRE_MAIN_FIXTURE();
    OpenImage open(fixture->iso);
    // Equal counts, together with the lookup of each path below, rule out files that isoinfo lists
    // but the fixture does not know.
    ASSERT_EQ(fixture->isoinfo.size(), fixture->files.size());
    for (const FixtureFile& f : fixture->files) {
        // Files without an extension carry a trailing '.' on the disc.
        const std::string disc_path = f.path == "README" ? "README." : f.path;
        // Checked before the at() below, which would throw on a missing key and end the test
        // without naming the path.
        ASSERT_TRUE(fixture->isoinfo.count(disc_path)) << disc_path;
        const Extent extent = open.image.file(split_path(disc_path));
        EXPECT_EQ(extent, fixture->isoinfo.at(disc_path)) << disc_path;
        EXPECT_EQ(read_in_pieces(open.image, extent), f.bytes) << disc_path;
    }
}

TEST(DiscImage, PathsThatDoNotNameAFileFail) {
    REQUIRE_MAIN_FIXTURE();
    OpenImage open(fixture->iso);
    struct Case {
        DiscPath path;
        std::string error;
    };
    // Matching is exact: lower case, an added ";1" and README without its trailing dot are all not
    // found. Empty names, dot names and names holding a slash, backslash or colon are rejected as
    // invalid instead. F80.DAT is one past the last numbered file.
    const std::vector<Case> cases = {
        {{"GAMEDATA", "COMMON"}, "Unexpected ISO file/directory kind"},
        {{"GAMEDATA", "COMMON", "STRINGS.DAT", "MORE"}, "Unexpected ISO file/directory kind"},
        {{"gamedata", "COMMON", "STRINGS.DAT"}, "ISO file component not found: gamedata"},
        {{"GAMEDATA", "COMMON", "STRINGS.DAT;1"}, "ISO file component not found: STRINGS.DAT;1"},
        {{"GAMEDATA", "MANY", "F80.DAT"}, "ISO file component not found: F80.DAT"},
        {{"README"}, "ISO file component not found: README"},
        {{}, "Empty ISO path"},
        {{"GAMEDATA", ""}, "Invalid ISO path component"},
        {{"."}, "Invalid ISO path component"},
        {{"GAMEDATA", ".."}, "Invalid ISO path component"},
        {{"GAMEDATA/COMMON"}, "Invalid ISO path component"},
        {{"GAMEDATA\\COMMON"}, "Invalid ISO path component"},
        {{"C:"}, "Invalid ISO path component"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of([&] { (void)open.image.file(c.path); }), c.error)
            << ::testing::PrintToString(c.path);
    }
}

TEST(DiscImage, SingleReadsStopAtSixteenMebibytes) {
    REQUIRE_MAIN_FIXTURE();
    OpenImage open(fixture->iso);
    const Extent big = open.image.file({"GAMEDATA", "COMMON", "BIG.BIN"});
    const auto& expected = fixture->files[1].bytes;
    ASSERT_EQ(big.size, big_size);
    // Refused for its size alone, since the extent lies inside the image. The next check narrows
    // the limit to a single byte too many, and the read after it shows that exactly max_disc_read
    // is still allowed.
    EXPECT_EQ(error_of([&] { (void)open.image.read(big); }),
              "Disc read exceeds prototype allocation limit");
    EXPECT_EQ(error_of([&] {
                  (void)open.image.read({big.offset, max_disc_read + 1});
              }),
              "Disc read exceeds prototype allocation limit");
    const auto first = open.image.read({big.offset, max_disc_read});
    EXPECT_TRUE(std::equal(first.begin(), first.end(), expected.begin()));
    // read_iso called with true returns the whole file in one call, although read refuses the same
    // extent.
    EXPECT_EQ(open.image.read_iso(big, true), expected);
}

TEST(DiscImage, ExtentsAreCheckedAgainstTheImageSize) {
    std::vector<std::uint8_t> bytes(4096, 0x5A);
    MemoryImage memory(bytes);
    DiscImage& image = memory.image;
    struct Case {
        Extent extent;
        bool valid;
    };
    // An empty extent may sit exactly at the end (4096) but not beyond it. In the last two cases
    // offset plus size wraps round to 0 in 64 bits, so a check that simply added them would accept
    // both.
    const std::vector<Case> cases = {
        {{4095, 1}, true},
        {{4095, 2}, false},
        {{4096, 0}, true},
        {{4097, 0}, false},
        {{0, 4096}, true},
        {{1, UINT64_MAX}, false},
        {{UINT64_MAX - 1, 2}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of([&] { image.check_extent(c.extent); }),
                  c.valid ? "" : "Disc extent outside ISO")
            << c.extent.offset << "+" << c.extent.size;
    }
    EXPECT_EQ(error_of([&] { (void)image.read({4095, 2}); }), "Disc extent outside ISO");
    // A refused read leaves the counter alone, while the zero-length read further down does count:
    // two reads, one byte.
    EXPECT_EQ(image.reads, 0u);
    EXPECT_EQ(image.read({4095, 1}), std::vector<std::uint8_t>{0x5A});
    EXPECT_TRUE(image.read({4096, 0}).empty());
    EXPECT_EQ(image.reads, 2u);
    EXPECT_EQ(image.bytes_read, 1u);
    EXPECT_GT(image.read_seconds, 0.0);
}

TEST(DiscImage, ShortReadFailsAndTheNextReadStillWorks) {
    std::vector<std::uint8_t> bytes(4096);
    bytes[10] = 7;
    // The image claims more bytes than its stream delivers.
    MemoryImage memory(bytes, 8192);
    // The range ends at 4200, inside the claimed 8192, so it passes the extent check; the stream
    // then has only 96 of the 200 bytes left. Running out sets the stream's failure state, which
    // must be cleared for the following read to succeed.
    EXPECT_EQ(error_of([&] { (void)memory.image.read({4000, 200}); }), "Short ISO read");
    EXPECT_EQ(memory.image.reads, 0u);
    EXPECT_EQ(memory.image.read({10, 1}), std::vector<std::uint8_t>{7});
}

TEST(DiscImage, ReplacedExtentsReadFromTheRegistry) {
    auto& registry = replaced_file_registry();
    std::uint64_t index = 0;
    {
        const std::lock_guard lock(registry.mutex);
        // The registry is shared by the whole process and this entry stays in it, so the index is
        // taken from the current size under the lock rather than assumed to be 0.
        index = registry.files.size();
        registry.files.push_back(
            std::make_shared<const std::vector<std::uint8_t>>(bytes_of("replaced!")));
    }
    // Each registered file owns a window of 2^32 offsets, chosen by its index in the upper bits.
    const std::uint64_t base = replaced_extent_base + (index << 32);
    // With an empty image behind it, whatever read returns must come from the registry.
    std::vector<std::uint8_t> none;
    MemoryImage memory(none);
    DiscImage& image = memory.image;

    // Past the end of the file's bytes the read is zero-filled.
    std::vector<std::uint8_t> expected = bytes_of("aced!");
    // "replaced!" has 9 bytes, so reading 8 from offset 4 gives the 5 bytes of "aced!" and 3
    // zeros.
    expected.resize(8, 0);
    EXPECT_EQ(image.read({base + 4, 8}), expected);
    EXPECT_EQ(image.read({base + 100, 3}), std::vector<std::uint8_t>(3, 0));
    EXPECT_EQ(image.read({base, max_disc_read}).size(), max_disc_read);
    EXPECT_EQ(image.reads, 3u);
    // Replaced reads are counted but add no disc time.
    EXPECT_EQ(image.read_seconds, 0.0);

    struct Case {
        Extent extent;
        std::string error;
    };
    // The second extent starts on the last offset of the window and crosses into the next by one
    // byte. The third points 5000 entries further on, where no file is registered.
    const std::vector<Case> cases = {
        {{base, max_disc_read + 1}, "Disc read exceeds prototype allocation limit"},
        {{base + 0xFFFFFFFFu, 2}, "Disc extent outside ISO"},
        {{base + (std::uint64_t{1} << 32) * 5000, 1}, "Disc extent outside ISO"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of([&] { (void)image.read(c.extent); }), c.error);
    }
    // The last offset of the window is valid on its own although the file has only 9 bytes: the
    // bound is the window, not the file's length.
    EXPECT_EQ(error_of([&] { image.check_extent({base + 0xFFFFFFFFu, 1}); }), "");
    // The image file holds nothing at replaced offsets.
    EXPECT_EQ(error_of([&] { (void)image.read_iso({base, 1}, true); }), "Disc extent outside ISO");
}

TEST(DiscImage, ThreadsReadingAtOnceEachGetTheirOwnBytes) {
    REQUIRE_MAIN_FIXTURE();
    OpenImage open(fixture->iso);
    std::vector<std::thread> threads;
    // Each thread writes only its own element, so no lock is needed; the values are compared after
    // the joins.
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 40; ++round) {
                // Starting points 13 apart make the threads work on different files at any one
                // round while their ranges overlap over time; the largest index is 3 * 13 + 39 =
                // 78.
                const int i = (t * 13 + round) % 80;
                const FixtureFile& f = fixture->files[6 + i];
                const Extent extent = open.image.file(split_path(f.path));
                if (open.image.read(extent) != f.bytes) {
                    ++mismatches[t];
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

// The disc-only switch may be flipped by one thread while others resolve
// files (ThreadSanitizer watches this one); every lookup still finds the
// file's own extent.
TEST(DiscImage, DiscOnlySwitchFlipsWhileFourThreadsResolveFiles) {
    REQUIRE_MAIN_FIXTURE();
    OpenImage open(fixture->iso);
    std::atomic<bool> done{false};
    std::vector<int> mismatches(4, 0);
    std::vector<int> lookups(4, 0);
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&, t] {
            // Readers go on until the switcher has finished and do at least 50 rounds, so the
            // minimum checked at the end holds even if the flips are over before a reader starts.
            for (int round = 0; !done.load() || round < 50; ++round) {
                const FixtureFile& f = fixture->files[6 + (t * 17 + round) % 80];
                if (open.image.file(split_path(f.path)) != fixture->isoinfo.at(f.path)) {
                    ++mismatches[t];
                }
                ++lookups[t];
            }
        });
    }
    std::thread switcher([&] {
        // Even steps set the switch and odd ones clear it, so step 1999 leaves it false.
        for (int i = 0; i < 2000; ++i) open.image.disc_only = i % 2 == 0;
        done = true;
    });
    switcher.join();
    for (auto& reader : readers) {
        reader.join();
    }
    EXPECT_FALSE(open.image.disc_only);  // the last of 2000 flips
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
    for (int n : lookups) EXPECT_GE(n, 50);
}

TEST(DiscImage, DirectoryRecordParsing) {
    // The smallest record accepted: 33 fixed bytes and one for the name. Byte 0 is the record's
    // length, the start sector is at 2 and the size in bytes at 10, so sector 21 becomes offset 21
    // * 2048 = 43008.
    std::vector<std::uint8_t> record(34, 0);
    record[0] = 34;
    put_u32_at(record, 2, 21);
    put_u32_at(record, 10, 3000);
    EXPECT_EQ(parse_iso_directory_record(record), (Extent{21 * 2048, 3000}));

    struct Case {
        std::function<void(std::vector<std::uint8_t>&)> damage;
        std::string error;
    };
    // Length 33 is one below the minimum, and 40 claims more than the 34 bytes present. Byte 1 is
    // the extended attribute length, bit 0x80 of byte 25 marks a file continued in another extent,
    // and bytes 26 and 27 are the interleave unit and gap.
    const std::vector<Case> cases = {
        {[](auto& r) {
             r.resize(33);
             r[0] = 33;
         },
         "Invalid ISO directory record"},
        {[](auto& r) { r[0] = 40; }, "Invalid ISO directory record"},
        {[](auto& r) { r[1] = 1; }, "Unsupported extended/interleaved/multi-extent ISO record"},
        {[](auto& r) { r[25] = 0x80; }, "Unsupported extended/interleaved/multi-extent ISO record"},
        {[](auto& r) { r[26] = 1; }, "Unsupported extended/interleaved/multi-extent ISO record"},
        {[](auto& r) { r[27] = 1; }, "Unsupported extended/interleaved/multi-extent ISO record"},
    };
    for (const Case& c : cases) {
        auto damaged = record;
        c.damage(damaged);
        EXPECT_EQ(error_of([&] { (void)parse_iso_directory_record(damaged); }), c.error);
    }
}

// Damaged images: each fails with its own sentence and reads nothing outside
// the image.
TEST(DiscImage, DamagedImagesFailWithTheirOwnError) {
    if (!disc_test::iso_tools_available()) {
        GTEST_SKIP() << "xorriso and isoinfo are needed for ISO images";
    }
    disc_test::TempDir dir;
    // FOA.DAT and FOO.DAT differ in one letter, so changing a single byte can turn them into
    // duplicates.
    std::vector<FixtureFile> files = {
        {"GAMEDATA/COMMON/STRINGS.DAT", disc_test::pseudo_random_bytes(100, 9)},
        {"GAMEDATA/FOA.DAT", bytes_of("a")},
        {"GAMEDATA/FOO.DAT", bytes_of("o")},
        {"EMPTY.DAT", {}},
    };
    // At 42 bytes or more per record, 60 files push the folder into a second sector, so a lookup
    // of F59.DAT has to pass the end of the first.
    for (int i = 0; i < 60; ++i) {
        files.push_back({"MANY/" + numbered_name(i), bytes_of("x")});
    }
    const auto pristine = disc_test::read_file(disc_test::make_iso(dir.path(), "small", files));
    // ISO9660 volume descriptors start at sector 16; the root folder's record sits at byte 156 of
    // the primary one.
    constexpr std::size_t pvd = 16 * 2048;
    const std::size_t root_lba = disc_test::get_le32(pristine, pvd + 156 + 2);
    const std::size_t many_first = disc_test::find_record(pristine, numbered_name(0) + ";1");
    // The last record of the folder's first sector, which ends near the sector's end.
    std::size_t last_in_sector = many_first;
    for (int i = 1; i < 60; ++i) {
        const std::size_t at = disc_test::find_record(pristine, numbered_name(i) + ";1");
        if (at / 2048 == many_first / 2048) {
            last_in_sector = at;
        }
    }
    // The damage below stores the distance to the sector's end plus 2 in one byte. Above position
    // 1798 that distance is at most 249, so the stored value is at most 251 and fits.
    ASSERT_GT(last_in_sector % 2048, 2048u - 250u);  // a length byte can reach past the sector

    using Image = std::vector<std::uint8_t>;
    struct Case {
        const char* what;
        std::function<void(Image&)> damage;
        DiscPath path;
        std::string error;
    };
    // Several cases damage a record other than the one looked up: a bad FOA.DAT makes the lookup
    // of FOO.DAT fail, and a bad EMPTY.DAT in the root stops any path through it. The reader must
    // therefore reject the folder, not just skip the bad entry.
    const std::vector<Case> cases = {
        {"truncated before the descriptors",
         [](Image& i) { i.resize(16 * 2048); },
         {"EMPTY.DAT"},
         "ISO primary volume descriptor not found"},
        {"terminator first",
         [](Image& i) { i[pvd] = 255; },
         {"EMPTY.DAT"},
         "ISO primary volume descriptor not found"},
        {"not CD001",
         [](Image& i) { i[pvd + 1] = 'X'; },
         {"EMPTY.DAT"},
         "Expected a plain ISO9660 image"},
        {"root record too short",
         [](Image& i) { i[pvd + 156] = 33; },
         {"EMPTY.DAT"},
         "Invalid ISO root record"},
        {"root not a directory",
         [](Image& i) { i[pvd + 156 + 25] = 0; },
         {"EMPTY.DAT"},
         "ISO root is not a directory"},
        {"truncated after the root folder",
         [=](Image& i) { i.resize((root_lba + 1) * 2048); },
         {"EMPTY.DAT"},
         "Disc extent outside ISO"},
        {"record past its sector",
         [=](Image& i) {
             // Makes the record end two bytes into the next sector: at position 2000 the length
             // becomes 48 + 2 = 50. Directory records may not cross a sector boundary.
             i[last_in_sector] = static_cast<std::uint8_t>(2048 - last_in_sector % 2048 + 2);
         },
         {"MANY", "F59.DAT"},
         "Truncated ISO directory record"},
        {"record below the minimum",
         [=](Image& i) { i[many_first] = 20; },
         {"MANY", "F59.DAT"},
         "Invalid ISO directory record"},
        {"extended attributes",
         [](Image& i) { i[disc_test::find_record(i, "EMPTY.DAT;1") + 1] = 1; },
         {"GAMEDATA", "FOO.DAT"},
         "Unsupported extended/interleaved/multi-extent ISO record"},
        {"multi-extent",
         [](Image& i) { i[disc_test::find_record(i, "FOA.DAT;1") + 25] |= 0x80; },
         {"GAMEDATA", "FOO.DAT"},
         "Unsupported extended/interleaved/multi-extent ISO record"},
        {"name longer than its record",
         [](Image& i) { i[disc_test::find_record(i, "EMPTY.DAT;1") + 32] = 200; },
         {"GAMEDATA"},
         "Truncated ISO filename"},
        {"extent beyond the image",
         [](Image& i) {
             // Sector 0x00FFFFFF lies near 32 GiB, far past the end of this small image.
             put_u32_at(i, disc_test::find_record(i, "FOA.DAT;1") + 2, 0x00FFFFFF);
         },
         {"GAMEDATA", "FOO.DAT"},
         "Disc extent outside ISO"},
        {"two versions of one name",
         [](Image& i) { i[disc_test::find_record(i, "FOA.DAT;1") + 33 + 2] = 'O'; },
         {"GAMEDATA", "FOO.DAT"},
         "Ambiguous ISO path component"},
    };
    for (const Case& c : cases) {
        Image damaged = pristine;
        c.damage(damaged);
        // The claimed size is that of the damaged copy, so cutting the image also lowers the bound
        // that extents are checked against.
        MemoryImage memory(damaged);
        EXPECT_EQ(error_of([&] { (void)memory.image.file(c.path); }), c.error) << c.what;
    }
    // The pristine image resolves every path the cases use.
    MemoryImage memory(pristine);
    EXPECT_EQ(memory.image.read(memory.image.file({"GAMEDATA", "FOO.DAT"})), bytes_of("o"));
    EXPECT_EQ(memory.image.read(memory.image.file({"MANY", "F59.DAT"})), bytes_of("x"));
}

TEST(DiscImage, ExtractedScriptIsWrittenWhole) {
    disc_test::TempDir dir;
    const auto path = dir.path() / "script.bin";
    // The file already there is longer than the new content, so a write that failed to cut it
    // would leave 50 old bytes at the end.
    disc_test::write_file(path, std::vector<std::uint8_t>(100, 1));
    const auto bytes = disc_test::pseudo_random_bytes(50, 11);
    write_extracted_script(path, bytes);
    EXPECT_EQ(disc_test::read_file(path), bytes);
    // A missing parent folder is not created; the error names the full path and the system's
    // reason.
    EXPECT_EQ(
        error_of([&] { write_extracted_script(dir.path() / "missing" / "script.bin", bytes); }),
        "Cannot create extracted script " + (dir.path() / "missing" / "script.bin").string() +
            " (no such file or directory)");
}

}  // namespace
}  // namespace tovik
