// The derived-data cache: text helpers, the stamp check, the writer and the
// build's executable check over an ISO image made by xorriso.

#include "binary_writer.h"
#include "derived_data.h"
#include "derived_fixtures.h"
#include "disc_image.h"
#include "disc_test_support.h"
#include "error_text.h"
#include "failing_file_operations.h"
#include "graph_fixture.h"
#include "iso_fixture.h"
#include "mod_set.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace tovik::derived {
namespace {

namespace fs = std::filesystem;
using test::error_of;

// Goes through raw bytes, so that CR LF and LF stay distinct in the comparisons below.
std::string file_text(const fs::path& path) {
    const auto bytes = disc_test::read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

// The two digests differ from each other, so a stamp that swapped them would be noticed. The size
// belongs to no real file: the build tests replace it.
DiscIdentity test_identity() {
    return DiscIdentity{std::string(64, 'a'), "QRVM_518.30", std::string(64, 'b'), 1234};
}

// A CR is put before each line feed, while a CR at the end of the text and a NUL pass through
// unchanged. Strings with a NUL are given an explicit length, since a plain literal would stop
// there.
TEST(DerivedText, CrlfAndQuoting) {
    EXPECT_EQ(to_crlf("a\nb\n\nc\r"), "a\r\nb\r\n\r\nc\r");
    EXPECT_EQ(to_crlf(std::string_view("\0\n", 2)), std::string("\0\r\n", 3));
    EXPECT_EQ(quote_manifest_string("a\t\x01\""), "\"a\\t\\u0001\\\"\"");
    EXPECT_EQ(quote_manifest_string("\\\n\r\b\f\x1f\x7f ~"), "\"\\\\\\n\\r\\b\\f\\u001f\x7f ~\"");
    EXPECT_EQ(quote_manifest_string(std::string_view("\0", 1)), "\"\\u0000\"");
    EXPECT_EQ(quote_manifest_string(""), "\"\"");
    EXPECT_EQ(error_of([] { quote_manifest_string("Caf\xc3\xa9"); }),
              "Derived data: non-ASCII name");
    EXPECT_EQ(error_of([] { quote_manifest_string("\x80"); }), "Derived data: non-ASCII name");
}

// Zero is written without the 0x prefix. Other values have it, in lower case and without leading
// zeros.
TEST(DerivedText, Addresses) {
    EXPECT_EQ(format_address(0), "0");
    EXPECT_EQ(format_address(0x10e), "0x10e");
    EXPECT_EQ(format_address(1), "0x1");
    EXPECT_EQ(format_address(0xFFFFFFFF), "0xffffffff");
    EXPECT_EQ(format_address(0x70200000), "0x70200000");
}

// A second way to the same text, against which format_real is compared. The value is narrowed to
// single precision first, because that is the number whose digits are wanted. Nine significant
// digits are enough to read any single back exactly.
std::string c_format(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(static_cast<float>(value)));
    return text;
}

// Narrowing shows in the digits: 0.1 becomes 0.100000001 and 123456789 becomes 123456792, the
// nearest single. The sign of negative zero is kept, and 1.5e-45 comes out as the smallest single
// above zero.
TEST(DerivedText, RealsPrintAsNineSignificantDigitsOfTheSingle) {
    EXPECT_EQ(format_real(0.1), "0.100000001");
    EXPECT_EQ(format_real(-0.0), "-0");
    EXPECT_EQ(format_real(0.0), "0");
    EXPECT_EQ(format_real(1.0), "1");
    EXPECT_EQ(format_real(1e10), "1e+10");
    EXPECT_EQ(format_real(1.5e-45), "1.40129846e-45");
    EXPECT_EQ(format_real(3.4028234663852886e38), "3.40282347e+38");
    EXPECT_EQ(format_real(123456789.0), "123456792");
    for (const double value :
         {0.1, -0.0, 1e-5, 123456.789, -2.5e-38, 1e-40, 65504.0, 0.0001, 1e9, 1e8}) {
        EXPECT_EQ(format_real(value), c_format(value)) << value;
    }
    // The seed is fixed, so a failure can be repeated. Random bit patterns, unlike random values,
    // spread over the whole range of exponents and both signs. Infinities and NaNs turn up as well
    // and are skipped.
    std::mt19937 random(37);
    std::uniform_int_distribution<std::uint32_t> bits;
    for (int i = 0; i < 20000; ++i) {
        const float value = std::bit_cast<float>(bits(random));
        if (!std::isfinite(value)) {
            continue;
        }
        ASSERT_EQ(format_real(value), c_format(value)) << std::bit_cast<std::uint32_t>(value);
    }
}

TEST(DerivedText, Sha256OfBytes) {
    const std::vector<std::uint8_t> abc = {'a', 'b', 'c'};
    EXPECT_EQ(sha256_of_bytes(abc),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Empty input is valid and has a digest of its own.
    EXPECT_EQ(sha256_of_bytes({}),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(DerivedCache, PathsInFixedOrder) {
    const DerivedDataPaths paths = derived_data_paths(fs::path("local") / "derived");
    EXPECT_EQ(paths.graph, fs::path("local") / "derived" / "graph.manifest");
    EXPECT_EQ(paths.female_graph, fs::path("local") / "derived" / "female.manifest");
    EXPECT_EQ(paths.actor_tuning, fs::path("local") / "derived" / "actor.tuning");
    EXPECT_EQ(paths.navigation_tuning, fs::path("local") / "derived" / "navigation.tuning");
}

// Gives each test a temporary folder with a cache path in it that does not exist yet. The members
// are initialised in the order they are declared, so dir has to stay above folder, which is built
// from it.
class DerivedCacheFiles : public ::testing::Test {
protected:
    // Writes with the texts and identity as they are at the moment, so a test changes those and
    // calls it again. When the write throws, paths keeps its earlier value, and the failure tests
    // still use it afterwards.
    void write_cache() { paths = write_derived_data(folder, texts, identity); }

    disc_test::TempDir dir;
    fs::path folder = dir.path() / "local" / "derived";
    // Holds line feeds alone, as the writer expects. The endings differ on purpose: one text ends
    // in a blank line and the last has no line end at all, which must not be added.
    DerivedTexts texts{"graph 1\nline 2\n", "female\n", "actor\n\n", "navigation"};
    DiscIdentity identity = test_identity();
    DerivedDataPaths paths;
};

TEST_F(DerivedCacheFiles, WrittenCacheIsCurrentWithCrlfFilesAndLfStamp) {
    // A cache that was never written is reported as not current rather than as an error.
    EXPECT_FALSE(derived_data_current(derived_data_paths(folder), identity));
    write_cache();
    EXPECT_EQ(paths, derived_data_paths(folder));
    EXPECT_TRUE(derived_data_current(paths, identity));
    EXPECT_EQ(file_text(paths.graph), "graph 1\r\nline 2\r\n");
    EXPECT_EQ(file_text(paths.female_graph), "female\r\n");
    EXPECT_EQ(file_text(paths.actor_tuning), "actor\r\n\r\n");
    EXPECT_EQ(file_text(paths.navigation_tuning), "navigation");
    // The stamp is a format line and the two digests, image first, each ended by a bare line feed.
    // Unlike the four data files it is not converted to CR LF.
    EXPECT_EQ(file_text(folder / "derived.stamp"),
              "TOVIK_DERIVED_DATA 1\n" + std::string(64, 'a') + "\n" + std::string(64, 'b') + "\n");
    EXPECT_EQ(derived_stamp_text(identity), file_text(folder / "derived.stamp"));

    // A second build truncates what was there.
    texts.graph = "short\n";
    // The new graph text is shorter than the old, so leftover bytes would show up in the
    // comparison below.
    write_cache();
    EXPECT_EQ(file_text(paths.graph), "short\r\n");
    EXPECT_TRUE(derived_data_current(paths, identity));
}

// The stamp has to match byte for byte: one CR, one line feed too many or one too few makes the
// cache stale.
TEST_F(DerivedCacheFiles, StaleStamps) {
    write_cache();
    const std::string good = derived_stamp_text(identity);
    const fs::path stamp = folder / "derived.stamp";
    std::string with_cr = good;
    with_cr.replace(with_cr.find('\n'), 1, "\r\n");
    // "TOVIK_DERIVED_DATA 1" is 20 characters long, so the last variant keeps everything from the
    // first line end on and differs in the format number alone.
    for (const std::string& text : {with_cr, good + "\n", good.substr(0, good.size() - 1),
                                    std::string(), "TOVIK_DERIVED_DATA 2" + good.substr(20)}) {
        write_derived_file(stamp, text);
        EXPECT_FALSE(derived_data_current(paths, identity)) << text;
    }
    // Puts the right stamp back through the same function, which proves that the refusals above
    // came from the contents and not from the rewriting.
    write_derived_file(stamp, good);
    EXPECT_TRUE(derived_data_current(paths, identity));
    DiscIdentity other = identity;
    // One changed character is enough. The first of one digest and the last of the other are
    // taken, so a comparison that covered only part of them would fail here.
    other.image_digest[0] = 'c';
    EXPECT_FALSE(derived_data_current(paths, other));
    other = identity;
    other.executable_digest[63] = 'c';
    EXPECT_FALSE(derived_data_current(paths, other));
    // The size and file name are not part of the stamp.
    other = identity;
    other.executable_size = 99;
    EXPECT_TRUE(derived_data_current(paths, other));
    fs::remove(stamp);
    EXPECT_FALSE(derived_data_current(paths, identity));
    // Something with the right name that is not a file counts as a missing stamp and raises no
    // error.
    fs::create_directory(stamp);
    EXPECT_FALSE(derived_data_current(paths, identity));
}

// What counts is that each data file exists as a regular file. A directory in its place makes the
// cache stale, just as a missing file does.
TEST_F(DerivedCacheFiles, MissingOrOddFilesMakeTheCacheStale) {
    write_cache();
    fs::remove(paths.female_graph);
    EXPECT_FALSE(derived_data_current(paths, identity));
    write_cache();
    fs::remove(paths.actor_tuning);
    fs::create_directory(paths.actor_tuning);
    EXPECT_FALSE(derived_data_current(paths, identity));
    fs::remove(paths.actor_tuning);
    write_derived_file(paths.actor_tuning, "");
    EXPECT_TRUE(derived_data_current(paths, identity));  // contents are not checked
}

TEST_F(DerivedCacheFiles, FailedWriteLeavesTheCacheStale) {
    write_cache();
    fs::remove(paths.navigation_tuning);
    // A directory under the file's name makes opening it for writing fail. This is the last of the
    // four data files, so the other three have been written by then.
    fs::create_directory(paths.navigation_tuning);
    EXPECT_EQ(error_of([&] { write_cache(); }),
              "Cannot write " + paths.navigation_tuning.string() + ": is a directory");
    // The stamp of the earlier, complete cache is gone as well. Had it stayed, it would vouch for
    // a mixture of old and new files.
    EXPECT_FALSE(fs::exists(folder / "derived.stamp"));
    fs::remove(paths.navigation_tuning);
    write_derived_file(paths.navigation_tuning, "x");
    // All four files are present again, and still the cache is stale, since it is the stamp that
    // makes it valid.
    EXPECT_FALSE(derived_data_current(paths, identity));
}

// Every file reaches the disk before the stamp that vouches for them, and
// a write that fails says why.
TEST_F(DerivedCacheFiles, FilesAreFlushedBeforeTheStampAndFailuresSayWhy) {
    {
        // With 0 as the count no operation fails, and the object merely records them in order.
        test::FailingFileOperations recorded(test::FailingFileOperations::Kind::Any, 0, std::errc::io_error);
        write_cache();
        const std::string dir_line = "sync_folder " + folder.string();
        // The folder is synced three times: before the first data file, between the last one and
        // the stamp, and after the stamp. The second is the one that makes the order hold on disk,
        // so moving the stamp's write ahead of it breaks the cache's promise.
        EXPECT_EQ(recorded.operations(),
                  (std::vector<std::string>{dir_line, "write " + paths.graph.string(),
                                            "write " + paths.female_graph.string(),
                                            "write " + paths.actor_tuning.string(),
                                            "write " + paths.navigation_tuning.string(), dir_line,
                                            "write " + (folder / "derived.stamp").string(), dir_line}));
    }
    // The count starts at 1 and covers operations of the given kind alone. With four data files
    // written first, write 5 is the stamp, and folder sync 2 is the one just before it.
    struct Case {
        test::FailingFileOperations::Kind kind;
        int nth;
        std::errc error;
        std::string expected;
    };
    using Kind = test::FailingFileOperations::Kind;
    const fs::path stamp = folder / "derived.stamp";
    const std::vector<Case> cases = {
        {Kind::Write, 2, std::errc::no_space_on_device,
         "Write failed: " + paths.female_graph.string() + ": no space left on the disk"},
        {Kind::Write, 4, std::errc::io_error,
         "Write failed: " + paths.navigation_tuning.string() + ": an input/output error"},
        {Kind::Write, 5, std::errc::no_space_on_device,
         "Write failed: " + stamp.string() + ": no space left on the disk"},
        {Kind::Write, 1, std::errc::permission_denied,
         "Cannot write " + paths.graph.string() + ": permission denied"},
        {Kind::SyncFolder, 2, std::errc::io_error, "Write failed: " + folder.string() + ": an input/output error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // A complete cache comes first, so the stale result at the end is the work of the failed
        // write. The failing object is made after it, because otherwise the operations of this
        // first write would be counted.
        write_cache();
        test::FailingFileOperations failing(c.kind, c.nth, c.error);
        EXPECT_EQ(error_of([&] { write_cache(); }), c.expected);
        EXPECT_TRUE(failing.failed());
        // This holds wherever the failure strikes, from the first data file to the stamp itself.
        EXPECT_FALSE(derived_data_current(paths, identity));
    }
}

TEST_F(DerivedCacheFiles, FolderThatCannotBeMadeNamesTheOperation) {
    // "local" becomes a plain file, so no folder can be created beneath it. The message is checked
    // in parts because the rest of its wording comes from the system.
    disc_test::write_file(dir.path() / "local", {1});
    const std::string message = error_of([&] { write_cache(); });
    EXPECT_NE(message.find("create_directories"), std::string::npos) << message;
    EXPECT_NE(message.find(folder.string()), std::string::npos) << message;
}

// Opens the embedded ISO image from memory. The disc reads from stream, so stream must be declared
// first: members are destroyed in reverse order, and the disc has to go before what it reads from.
class DerivedBuild : public ::testing::Test {
protected:
    void SetUp() override {
        TOVIK_NEED_FIXTURES();
        if (!derived_test::embedded_files().contains("disc.iso")) {
            GTEST_SKIP() << "xorriso was missing when the tests were built";
        }
        const auto& iso = derived_test::fixture("disc.iso");
        stream.str(std::string(iso.begin(), iso.end()));
        disc = std::make_unique<DiscImage>(stream, iso.size());
        executable = derived_test::fixture("graph.elf");
        // Size and digest now describe the real executable, while the image digest remains the
        // made-up one. The builds below succeed all the same: the executable is what gets checked,
        // and the image digest is just passed on into the output.
        identity.executable_size = executable.size();
        identity.executable_digest = sha256_of_bytes(executable);
    }

    // Returns the error's text, or an empty string when the build succeeds.
    std::string build_error() {
        return error_of([&] { build_derived_data(*disc, identity, folder); });
    }

    disc_test::TempDir dir;
    fs::path folder = dir.path() / "local" / "derived";
    std::vector<std::uint8_t> executable;
    std::istringstream stream;
    std::unique_ptr<DiscImage> disc;
    DiscIdentity identity = test_identity();
};

TEST_F(DerivedBuild, ExecutableFingerprintIsCheckedBeforeAnythingIsWritten) {
    DiscIdentity wrong_size = identity;
    wrong_size.executable_size += 1;
    DiscIdentity wrong_digest = identity;
    // Picks a digit that is sure to differ from the one in place, so the candidate cannot match by
    // chance.
    wrong_digest.executable_digest[10] = wrong_digest.executable_digest[10] == '0' ? '1' : '0';
    for (const DiscIdentity& candidate : {wrong_size, wrong_digest}) {
        // The build changes disc_only for its own reads and must put back what the caller had set,
        // even when it ends in an error. Both values are tried, because restoring a constant would
        // pass with one of them.
        for (const bool disc_only : {false, true}) {
            disc->disc_only = disc_only;
            EXPECT_EQ(error_of([&] { build_derived_data(*disc, candidate, folder); }),
                      "Unsupported embedded executable fingerprint");
            EXPECT_EQ(disc->disc_only, disc_only);
        }
    }
    // Even the parent of the cache folder is absent, so the check comes before any folder is made.
    EXPECT_FALSE(fs::exists(dir.path() / "local"));
}

// The golden files hold line feeds and placeholders for the two digests.
std::string golden(const std::string& name, const DiscIdentity& identity) {
    const auto& bytes = derived_test::fixture(name + ".golden");
    std::string text(bytes.begin(), bytes.end());
    for (const auto& [placeholder, digest] :
         {std::pair{std::string("@IMAGE_DIGEST@"), identity.image_digest},
          std::pair{std::string("@EXECUTABLE_DIGEST@"), identity.executable_digest}}) {
        // Searches from the start after each replacement until no placeholder is left. The loop
        // ends because a digest does not contain a placeholder.
        for (std::size_t at; (at = text.find(placeholder)) != std::string::npos;) {
            text.replace(at, placeholder.size(), digest);
        }
    }
    // Converted last, because the build writes its files with CR LF.
    return to_crlf(text);
}

TEST_F(DerivedBuild, BuildsTheWholeCacheFromTheDisc) {
    // The second pass builds over the files of the first, so this also covers rebuilding in a
    // folder that is already filled.
    for (const bool disc_only : {false, true}) {
        disc->disc_only = disc_only;
        const DerivedDataPaths paths = build_derived_data(*disc, identity, folder);
        EXPECT_EQ(disc->disc_only, disc_only);
        EXPECT_EQ(paths, derived_data_paths(folder));
        EXPECT_EQ(file_text(paths.graph), golden("graph.manifest", identity));
        EXPECT_EQ(file_text(paths.female_graph), golden("female.manifest", identity));
        EXPECT_EQ(file_text(paths.actor_tuning), golden("actor.tuning", identity));
        EXPECT_EQ(file_text(paths.navigation_tuning), golden("navigation.tuning", identity));
        EXPECT_EQ(file_text(folder / "derived.stamp"), derived_stamp_text(identity));
        EXPECT_TRUE(derived_data_current(paths, identity));
        // Every line ends with CR LF.
        for (const fs::path* path :
             {&paths.graph, &paths.female_graph, &paths.actor_tuning, &paths.navigation_tuning}) {
            const std::string text = file_text(*path);
            std::size_t bare = 0;
            for (std::size_t at = 0; at < text.size(); ++at) {
                // Counts line feeds without a CR before them. The test for position 0 comes first,
                // since there is no character before it to look at.
                bare += text[at] == '\n' && (at == 0 || text[at - 1] != '\r');
            }
            EXPECT_EQ(bare, 0u) << path->string();
            EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
        }
    }
    // The motion list digest is that of the member as read.
    const auto& archive = derived_test::fixture("SKAS.HOG");
    // Worked out from the archive member itself and not from the golden file, so a golden file
    // made with a wrong digest would not hide the mistake.
    EXPECT_NE(file_text(folder / "graph.manifest")
                  .find(sha256_of_bytes(derived_test::hog_member_bytes(archive, "MALE.SKAS"))),
              std::string::npos);
}

TEST_F(DerivedBuild, MissingOrDamagedExecutable) {
    // The executable is looked up on the disc by the name in the identity, and a name the disc
    // does not have is reported in the error.
    identity.boot_executable = "MISSING.EXE";
    EXPECT_EQ(build_error(), "ISO file component not found: MISSING.EXE");
    EXPECT_FALSE(disc->disc_only);
    // The right fingerprint of bytes that are no executable.
    const std::vector<std::uint8_t> junk(100, 'U');
    // Size and digest match these 100 bytes, so the fingerprint check passes and the build gets as
    // far as reading the file's format.
    identity = DiscIdentity{identity.image_digest, "JUNK.BIN", sha256_of_bytes(junk), junk.size()};
    EXPECT_EQ(build_error(), "Expected little-endian ELF32");
    EXPECT_FALSE(disc->disc_only);
    EXPECT_FALSE(fs::exists(dir.path() / "local"));
}

// A mod that replaces the boot executable must not reach the cache.
TEST_F(DerivedBuild, ModReplacementsAreBypassed) {
    const std::vector<std::uint8_t> junk(100, 'U');
    disc_test::write_file(dir.path() / "junk.bin", junk);
    auto set = std::make_shared<mods::ModSet>();
    mods::Mod mod;
    mod.name = "Swap";
    mod.root = dir.path();
    set->mods.push_back(mod);
    // The entry points at the mod inside the vector. Adding another mod after this could move the
    // vector's storage and leave the pointer dangling.
    set->file_entries["QRVM_518.30"] =
        mods::FileEntry{dir.path() / "junk.bin", &set->mods.front(), {}};
    mods::install_mod_set(set, [](const std::string&) {});
    // The installed set is shared by the whole process. Removing it in a destructor also covers an
    // early return by the ASSERT below, after which later tests would otherwise see the mod.
    struct Uninstall {
        ~Uninstall() { mods::install_mod_set(nullptr); }
    } uninstall;

    // Through the overlay the executable is replaced (or the overlay reports
    // that it cannot serve it): either way not the disc's own bytes.
    const auto through_overlay = [&] {
        std::vector<std::uint8_t> bytes;
        const std::string error =
            error_of([&] { bytes = disc->read(disc->file({"QRVM_518.30"})); });
        return error.empty() ? bytes : std::vector<std::uint8_t>(error.begin(), error.end());
    };
    // Without this the test could pass with a mod that has no effect at all.
    ASSERT_NE(through_overlay(), executable);
    EXPECT_EQ(build_error(), "");
    EXPECT_FALSE(disc->disc_only);
    EXPECT_EQ(file_text(folder / "graph.manifest"), golden("graph.manifest", identity));
    // The bypass ends with the build: an ordinary read goes through the mod again.
    EXPECT_NE(through_overlay(), executable);
}

// Discs made while the test runs, with archives that differ from the fixture's.
TEST(DerivedBuildArchives, ClipHeadersAndMotionListsComeFromTheDisc) {
    TOVIK_NEED_FIXTURES();
    if (!disc_test::iso_tools_available()) {
        GTEST_SKIP() << "xorriso and isoinfo are needed";
    }
    const std::vector<std::uint8_t>& executable = derived_test::fixture("graph.elf");
    const DiscIdentity identity{std::string(64, 'a'), "QRVM_518.30", sha256_of_bytes(executable),
                                executable.size()};
    // A header is 20 bytes long. Its first word must be 3: the copy with 2 there is refused, and
    // so is a clip of 19 bytes, one short.
    std::vector<std::uint8_t> header(20, 0);
    put_u32_at(header, 0, 3);
    put_u32_at(header, 4, 10);
    std::vector<std::uint8_t> version_2 = header;
    put_u32_at(version_2, 0, 2);
    const std::vector<std::uint8_t> motions = derived_test::fixture("SKAS.HOG");
    const struct {
        std::vector<std::uint8_t> clips;
        std::vector<std::uint8_t> motions;
        std::string message;
    } cases[] = {
        {disc_test::make_hog({{"A.ska", header}, {"B.ska", std::vector<std::uint8_t>(19, 0)}}),
         motions, "Truncated animation clip header"},
        {disc_test::make_hog({{"A.ska", header}, {"B.ska", version_2}}), motions,
         "Unsupported graph clip header"},
        {derived_test::fixture("SKA.HOG"),
         disc_test::make_hog({{"MALE.SKAS", derived_test::motion_list("MALE.SKAS")}}),
         "HOG member not found: FEMALE.SKAS"},
    };
    int made = 0;
    for (const auto& c : cases) {
        disc_test::TempDir dir;
        const fs::path iso = disc_test::make_iso(dir.path(), "disc" + std::to_string(made++),
                                                 {{"QRVM_518.30", executable},
                                                  {"GAMEDATA/COMMON/SKA.HOG", c.clips},
                                                  {"GAMEDATA/COMMON/SKAS.HOG", c.motions}});
        std::ifstream stream(iso, std::ios::binary);
        DiscImage disc(stream, fs::file_size(iso));
        const fs::path folder = dir.path() / "local" / "derived";
        EXPECT_EQ(error_of([&] { build_derived_data(disc, identity, folder); }), c.message);
        // Clips and motion lists are checked before anything is written, so an error leaves no
        // cache folder behind.
        EXPECT_FALSE(fs::exists(folder));
    }
}

TEST(DiscIdentity, SupportedDiscNamesItsExecutable) {
    EXPECT_EQ(supported_disc_identity().boot_executable, "QRVM_518.30");
}

// The player's identity file: the four lines exactly, in either line end and
// hex case; everything else is refused with one sentence naming the file and
// the line at fault.
TEST(DiscIdentity, TheInstallFoldersIdentityFileIsReadExactly) {
    const std::string a(64, 'a');
    const std::string b(64, 'b');
    // Has no line end after the fourth line. The file is accepted with and without it, and both
    // forms must give the same values.
    const std::string good =
        "image_size=4096\nimage_sha256=" + a + "\nexecutable_size=12\nexecutable_sha256=" + b;
    const SupportedDiscValues values = parse_disc_identity_file(good + "\n");
    EXPECT_EQ(values.image_size, 4096u);
    EXPECT_EQ(values.identity,
              (DiscIdentity{a, supported_disc_identity().boot_executable, b, 12}));
    EXPECT_TRUE(values.from_install_file);
    EXPECT_EQ(parse_disc_identity_file(good), values);
    // Digests in capitals are turned to lower case, as the comparison with the lower-case values
    // shows.
    std::string crlf_upper = "image_size=4096\r\nimage_sha256=" + std::string(64, 'A') +
                             "\r\nexecutable_size=12\r\nexecutable_sha256=" + std::string(64, 'B') +
                             "\r\n";
    EXPECT_EQ(parse_disc_identity_file(crlf_upper), values);

    const std::string head = "The disc identity config/disc_identity.txt in the game folder ";
    const std::string tail =
        ": it holds four lines, image_size=, image_sha256=, executable_size= and "
        "executable_sha256=, each with its value (research/REQUIRED_DISC.md).";
    const std::string size_value = " (a size in bytes of 1 to 19 digits, not 0)";
    const std::string digest_value = " (a SHA-256 of 64 hexadecimal digits)";
    struct Case {
        std::string text;
        std::string reason;
    };
    const std::string lines_2_to_4 =
        "\nimage_sha256=" + a + "\nexecutable_size=12\nexecutable_sha256=" + b;
    // The limit of 19 digits rules out overflow: the largest such number, 9999999999999999999,
    // still fits into 64 bits, while 18446744073709551616 is 2 to the 64th and would wrap to 0.
    // The lines must come in their fixed order. The executable must be smaller than the image, so
    // 12 and 12 are refused. The size limit is tested before the lines are counted, and the
    // explicit length of 16 keeps the NUL as part of the value.
    const Case cases[] = {
        {"", "ends before line 1"},
        {"image_size=4096\nimage_sha256=" + a + "\n", "ends before line 3"},
        {"size=4096" + lines_2_to_4, "has no image_size= at the start of line 1"},
        {" image_size=4096" + lines_2_to_4, "has no image_size= at the start of line 1"},
        {"image_size=0" + lines_2_to_4, "has a bad value on line 1" + size_value},
        {"image_size=" + lines_2_to_4, "has a bad value on line 1" + size_value},
        {"image_size=-4096" + lines_2_to_4, "has a bad value on line 1" + size_value},
        {"image_size=4096 " + lines_2_to_4, "has a bad value on line 1" + size_value},
        {"image_size=99999999999999999999" + lines_2_to_4, "has a bad value on line 1" + size_value},
        {"image_size=18446744073709551616" + lines_2_to_4, "has a bad value on line 1" + size_value},
        {"image_size=4096\nimage_sha256=" + a.substr(1) + "\nexecutable_size=12\nexecutable_sha256=" + b,
         "has a bad value on line 2" + digest_value},
        {"image_size=4096\nimage_sha256=" + a.substr(1) + "g\nexecutable_size=12\nexecutable_sha256=" + b,
         "has a bad value on line 2" + digest_value},
        {"image_size=4096\nexecutable_size=12\nimage_sha256=" + a + "\nexecutable_sha256=" + b,
         "has no image_sha256= at the start of line 2"},
        {"image_size=4096\nimage_sha256=" + a + "\nexecutable_size=x\nexecutable_sha256=" + b,
         "has a bad value on line 3" + size_value},
        {"image_size=4096\nimage_sha256=" + a + "\nexecutable_size=12\nexecutable_sha256=" + b + "0",
         "has a bad value on line 4" + digest_value},
        {good + "\n\n", "holds more than four lines"},
        {good + "\nimage_size=1", "holds more than four lines"},
        {"image_size=12\nimage_sha256=" + a + "\nexecutable_size=12\nexecutable_sha256=" + b,
         "gives a boot executable no smaller than the whole image"},
        {good + "\n" + std::string(disc_identity_file_limit, '#'), "is larger than an identity can be"},
        {std::string("image_size=4096\0", 16) + lines_2_to_4, "has a bad value on line 1" + size_value},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of([&] { parse_disc_identity_file(c.text); }), head + c.reason + tail)
            << c.text;
    }
}

// A folder without the file keeps the build's values; a file is read once,
// bounded (a larger one is refused without its whole content read), and
// anything that is not a readable file is refused.
TEST(DiscIdentity, TheInstallFolderGivesTheIdentityOrTheBuildsOwn) {
    disc_test::TempDir dir;
    // Not even the config folder exists here, and that is no error.
    const SupportedDiscValues built = load_supported_disc(dir.path());
    EXPECT_FALSE(built.from_install_file);
    EXPECT_EQ(built.identity.boot_executable, "QRVM_518.30");

    fs::create_directories(dir.path() / "config");
    const fs::path file = dir.path() / "config" / "disc_identity.txt";
    const std::string text = "image_size=4096\r\nimage_sha256=" + std::string(64, 'c') +
                             "\r\nexecutable_size=12\r\nexecutable_sha256=" + std::string(64, 'd') +
                             "\r\n";
    // The temporary stream is closed at the end of the statement, so the text is on file before it
    // is loaded. Binary mode keeps the line ends as given.
    std::ofstream(file, std::ios::binary) << text;
    EXPECT_EQ(load_supported_disc(dir.path()), parse_disc_identity_file(text));

    const std::string head = "The disc identity config/disc_identity.txt in the game folder ";
    const std::string tail =
        ": it holds four lines, image_size=, image_sha256=, executable_size= and "
        "executable_sha256=, each with its value (research/REQUIRED_DISC.md).";
    // The valid text comes first and is followed by a mebibyte of line feeds. The error is about
    // the size, not about too many lines.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text << std::string(1 << 20, '\n');
    EXPECT_EQ(error_of([&] { load_supported_disc(dir.path()); }),
              head + "is larger than an identity can be" + tail);
    fs::remove(file);
    // A directory under the file's name is refused. Falling back to the build's values is kept for
    // the case where nothing is there.
    fs::create_directories(file);
    EXPECT_EQ(error_of([&] { load_supported_disc(dir.path()); }),
              head + "is not a file that can be read" + tail);
}

}  // namespace
}  // namespace tovik::derived
