/*
 * Builds a small disc image and a repository-like folder in a temporary directory, opens them
 * through open_play_disc and compares the result or the exact error text. SetUp writes the image
 * and the tuning but not config/disc_us.json, so a test has to write that file to get past the
 * repository-root check. The expectations depend on the order of the checks: root, tuning, image
 * size, then digest. A separate test covers the parser of the identity string.
 */
#include "play_disc.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "error_text.h"
#include "iso_fixture.h"
#include "sha256.h"
#include "temp_dir.h"

namespace play_disc_test {
namespace {

namespace fs = std::filesystem;
using tovik::test::error_of;

// The folders are made first because ofstream does not create them. The temporary stream closes at
// the end of its statement, so the file is complete on return.
void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The 0.5 is read back as the tuning's duration in the identity test; 21 values of 0.25 follow it.
std::string tuning_text() {
    std::string text = "TOVIK_ACTOR_TUNING 1 0.5";
    for (int i = 0; i < 21; ++i) text += " 0.25";
    return text + "\n";
}

// Size and digest come from the file itself, so the image passes its own check. The final true
// marks a test identity, which makes the open print the "port-only test" line.
tovik::DiscImageCheck check_of(const fs::path& iso) {
    std::ifstream in(iso, std::ios::binary);
    return tovik::DiscImageCheck{fs::file_size(iso), tovik::sha256_hex(in), true};
}

class PlayDisc : public ::testing::Test {
protected:
    void SetUp() override {
        if (!tovik::disc_test::iso_tools_available()) GTEST_SKIP() << "xorriso or isoinfo missing";
        iso_ = tovik::disc_test::make_iso(dir_.path(), "disc",
                                     {{"GAMEDATA/COMMON/STRINGS.DAT", {1, 2, 3, 4}}});
        options_.iso = iso_.wstring();
        options_.tuning = (dir_.path() / "local" / "tuning.txt").wstring();
        write_file(dir_.path() / "local" / "tuning.txt", tuning_text());
    }

    // Returns the error text, or an empty string when the open succeeded. A failed open leaves
    // disc_ as it was, and out_ keeps growing from call to call.
    std::string open(const tovik::DiscImageCheck& check, bool read_tuning = true) {
        return error_of([&] {
            disc_ = tovik::play::open_play_disc(options_, read_tuning, check, out_, dir_.path());
        });
    }

    // Declared first and so destroyed last: disc_ goes before the folder that its image lies in.
    tovik::test::TempDir dir_;
    fs::path iso_;
    tovik::play::PlayOptions options_;
    std::ostringstream out_;
    std::unique_ptr<tovik::play::PlayDisc> disc_;
};

TEST_F(PlayDisc, SandboxAndTuningAreCheckedBeforeTheImageIsOpened) {
    // A check the image cannot pass: nothing may get as far as the image.
    const tovik::DiscImageCheck wrong{1, std::string(64, '0'), false};
    EXPECT_EQ(open(wrong), "Run the sandbox from the repository root");
    EXPECT_EQ(out_.str(), "");
    // The content does not matter to this check; an empty JSON object is enough for the folder to
    // count as the repository root.
    write_file(dir_.path() / "config" / "disc_us.json", "{}");
    fs::remove(dir_.path() / "local" / "tuning.txt");
    EXPECT_EQ(open(wrong), "Cannot read tuning");
    EXPECT_EQ(out_.str(), "");
    // The front-end-only run reads no tuning.
    EXPECT_EQ(open(wrong, false), "Unsupported ISO size; see research/REQUIRED_DISC.md");
    // The verifying line is printed before the size is compared, so the empty output after the two
    // earlier failures shows that they stopped before the image.
    EXPECT_EQ(out_.str(), "Verifying the complete ISO...\n");
}

TEST_F(PlayDisc, TheTestIdentityVerifiesAnImageOfItsOwn) {
    write_file(dir_.path() / "config" / "disc_us.json", "{}");
    const tovik::DiscImageCheck check = check_of(iso_);
    ASSERT_EQ(open(check), "");
    EXPECT_EQ(out_.str(), "Disc image (port-only test): TOVIK_TEST_DISC_IDENTITY replaces the "
                          "supported size and SHA-256 with " +
                              std::to_string(check.size) + " " + check.digest +
                              "\nVerifying the complete ISO...\n");
    ASSERT_TRUE(disc_ && disc_->image && disc_->tuning);
    EXPECT_EQ(disc_->image->size, check.size);
    EXPECT_EQ(disc_->tuning->duration, 0.5f);
    const tovik::Extent strings = disc_->image->file({"GAMEDATA", "COMMON", "STRINGS.DAT"});
    EXPECT_EQ(disc_->image->read(strings), (std::vector<std::uint8_t>{1, 2, 3, 4}));

    // One byte longer.
    const fs::path longer = dir_.path() / "longer.iso";
    fs::copy_file(iso_, longer);
    // The extra byte makes the size wrong as well as the digest, and the size error is the one
    // reported.
    std::ofstream(longer, std::ios::binary | std::ios::app).put('\0');
    options_.iso = longer.wstring();
    EXPECT_EQ(open(check), "Unsupported ISO size; see research/REQUIRED_DISC.md");

    // The same size, one byte changed.
    const fs::path changed = dir_.path() / "changed.iso";
    fs::copy_file(iso_, changed);
    {
        // Opening for both input and output keeps the existing content, so only the byte at offset
        // 100 is replaced and the size stays the same.
        std::fstream f(changed, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(100);
        f.put('\x5a');
    }
    // If the size had changed, the open would fail on the size and never reach the digest check
    // meant here.
    ASSERT_EQ(fs::file_size(changed), check.size);
    options_.iso = changed.wstring();
    EXPECT_EQ(open(check), "Unsupported ISO SHA-256; see research/REQUIRED_DISC.md");
}

TEST(TestDiscIdentity, ParsesASizeAndADigest) {
    const std::string digest(64, 'A');
    const tovik::DiscImageCheck check = tovik::parse_test_disc_identity("2048 " + digest);
    // Upper-case hex digits are accepted and come back in lower case, so 64 times A equals 64
    // times a.
    EXPECT_EQ(check, (tovik::DiscImageCheck{2048, std::string(64, 'a'), true}));
    const std::string message =
        "TOVIK_TEST_DISC_IDENTITY must be a size in bytes and a SHA-256 of 64 hex digits, "
        "separated by one space.";
    // Each entry breaks one rule: substr(1) leaves 63 digits, and adding a g restores the length
    // of 64 but not the hex. Extra spaces are refused, not skipped.
    for (const std::string& bad : std::vector<std::string>{"", "2048", "2048 " + digest.substr(1),
                                  "x48 " + digest, " " + digest, "2048  " + digest,
                                  "2048 " + digest.substr(1) + "g", "-1 " + digest}) {
        EXPECT_EQ(error_of([&] { tovik::parse_test_disc_identity(bad); }), message) << bad;
    }
}

}  // namespace
}  // namespace play_disc_test
