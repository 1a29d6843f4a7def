// validate's driver on small mods folders against an xorriso disc: what is
// loaded, how scan lines and findings are classed, the summary, the closing
// line and the exit status.

#include <gtest/gtest.h>

#include "check_fixture.h"
#include "disc_test_support.h"
#include "error_text.h"
#include "mod_tool_validate.h"
#include "temp_dir.h"

namespace mod_tool_validate_test {

using namespace tovik;
using namespace tovik::mod_tool;
namespace fs = std::filesystem;

// Each test owns a temporary folder with a disc of one texture archive and one plain file. It then
// adds mods and settings, calls run() and compares the whole printed text, since wording and line
// order are part of what is checked.
class Validate : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so the tests need no tool check of
        // their own.
        if (!check_test::check_tools_available()) GTEST_SKIP() << "xorriso, isoinfo, convert or PIL missing";
        disc = disc_test::make_iso(dir.path(), "v",
                                   {{"GAMEDATA/COMMON/TEX.HOG",
                                     disc_test::make_hog({{"A.TDX", check_test::tdx_texture(16, 16)}})},
                                    {"GAMEDATA/COMMON/PLAIN.DAT", check_test::Bytes(10, 1)}});
        // This sets the path only. The folder appears when a test writes into it, and the first
        // test relies on its absence.
        mods = dir.path() / "mods";
    }

    Options options(std::vector<std::string> paths = {}, const std::string& match = "",
                    bool strict = false) const {
        Options o;
        o.command = "validate";
        o.iso = disc;
        o.mods = mods;
        o.settings = dir.path() / "settings.txt";
        o.match = match;
        o.strict = strict;
        o.paths = std::move(paths);
        return o;
    }

    // Returns the printed text and leaves the exit status in the fixture. If validate_mods throws,
    // status keeps its earlier value, so the test of the thrown error calls it directly.
    std::string run(const Options& o) {
        std::ostringstream out;
        status = validate_mods(o, out);
        return out.str();
    }

    // The name= line comes first and the given text follows unchanged, so each further manifest
    // line needs its own line feed. Without an enabled= line the mod counts as enabled.
    void mod(const std::string& name, const std::string& manifest) {
        check_test::put_text(mods / name / "manifest.txt", "name=" + name + "\n" + manifest);
    }

    std::string folder_line(std::uint64_t enabled) const {
        return "Mods folder " + fs::absolute(mods).string() + ": " + std::to_string(enabled) +
               " enabled mod(s)\n";
    }

    // Only the texture and file counts vary. The others are fixed at 0, so a test that adds a
    // model, sound or movie needs another expected text.
    static std::string summary(const std::string& textures, const std::string& files) {
        return "Checked " + textures + " texture image(s), 0 by-hash image(s) (matched by content at "
               "run time; not checked against the disc), 0 model(s) (0 skinned on the GPU, 0 on the "
               "CPU), 0 sound(s), 0 movie(s), " + files + " file(s), 0 data field(s)\n";
    }

    test::TempDir dir;
    fs::path disc;
    fs::path mods;
    // Starts at -1, which differs from the 0 and 1 the tests expect, so a status that was never
    // set shows up.
    int status = -1;
};

TEST_F(Validate, NoModsFolderAndAnEmptyOne) {
    // A missing folder is an error with status 1, while an existing empty one is merely nothing to
    // check and gives 0.
    EXPECT_EQ(run(options()), folder_line(0) + "  ERROR: no mods folder " + mods.string() +
                                  "\nvalidate: nothing to check; 1 error(s), 0 warning(s)\n");
    EXPECT_EQ(status, 1);
    fs::create_directories(mods);
    EXPECT_EQ(run(options()), folder_line(0) + "validate: nothing to check; 0 error(s), 0 warning(s)\n");
    EXPECT_EQ(status, 0);
}

TEST_F(Validate, AnUnknownFolderNameIsNamedInUpperCaseBeforeAnyOutput) {
    mod("alpha", "");
    std::ostringstream out;
    // An unknown name is thrown, not counted among the findings, so there is no summary and no
    // status to compare.
    EXPECT_EQ(test::error_of([&] { validate_mods(options({"alpha", "nope"}), out); }),
              "no mod folder NOPE in " + fs::absolute(mods).string());
    EXPECT_EQ(out.str(), "");
}

TEST_F(Validate, NamedModsAloneAndTheOthersSwitchedOff) {
    mod("alpha", "enabled=0\n");
    mod("bravo", "");
    check_test::put_text(dir.path() / "settings.txt", "mod.alpha=0\n");
    // Naming ALPHA outranks both its manifest's enabled=0 and the file's mod.alpha=0, which is why
    // the line shows mod.alpha=1. The match ignores case, and bravo is off for this run though
    // nothing on disk disables it.
    EXPECT_EQ(run(options({"ALPHA"})),
              folder_line(1) +
                  "  alpha: enabled in the settings (mod.alpha=1) over its manifest's enabled=0\n"
                  "  skipped bravo: disabled in the settings (mod.bravo=0)\n"
                  "  mod alpha \"alpha\" priority 0: 0 file(s)\n"
                  "Checking 0 entries against the disc\n" + summary("0", "0") +
                  "validate: 0 error(s), 0 warning(s), 0 note(s)\n");
    EXPECT_EQ(status, 0);
}

TEST_F(Validate, WarningsFailOnlyUnderStrictAndShadowedEntriesStillMatch) {
    // bravo's files/ entry is shadowed by alpha's, yet its overrides= pattern
    // matches it; its second pattern matches nothing.
    mod("alpha", "priority=5\n");
    check_test::put_text(mods / "alpha" / "files" / "GAMEDATA/COMMON/PLAIN.DAT", "x");
    mod("bravo", "audio_volume=100\noverrides=files/GAMEDATA/COMMON/PLAIN.DAT, textures/NONE*\n");
    check_test::put_text(mods / "bravo" / "files" / "GAMEDATA/COMMON/PLAIN.DAT", "y");
    check_test::put_text(dir.path() / "settings.txt", "mod_volume.bravo=100\n");
    // Both folders report their one file, but only alpha's, with priority 5 over 0, is checked: 1
    // entry, not 2. The two warnings are the shadowed file and the pattern without a match.
    const std::string expected =
        folder_line(2) +
        "  mod alpha \"alpha\" priority 5: 1 file(s)\n"
        "  warning: unused (shadowed): files/GAMEDATA/COMMON/PLAIN.DAT from alpha (priority 5) "
        "shadows bravo (priority 0)\n"
        "  mod bravo \"bravo\" priority 0: 1 file(s)\n"
        "  bravo: audio volume 100% (mod_volume.bravo= in the settings)\n"
        "  warning: bravo: overrides= TEXTURES/NONE* matches nothing the folder holds\n"
        "Checking 1 entries against the disc\n" + summary("0", "1") +
        "validate: 0 error(s), 2 warning(s), 0 note(s)\n";
    EXPECT_EQ(run(options()), expected);
    EXPECT_EQ(status, 0);
    // Strict mode changes the status alone; the text must stay identical.
    EXPECT_EQ(run(options({}, "", true)), expected);
    EXPECT_EQ(status, 1);
}

TEST_F(Validate, MatchingNothingStillCountsEveryEntryAndChecksWideImages) {
    mod("alpha", "wide.menu=w.png\n");
    check_test::magick_image(mods / "alpha" / "w.png", 1280, 720);
    check_test::magick_image(mods / "alpha" / "textures/GAMEDATA/COMMON/TEX.HOG/A.TDX.png", 16, 16);
    check_test::put_text(mods / "alpha" / "files" / "GAMEDATA/COMMON/NONE.DAT", "x");
    // The three files are one wide image, one texture and one data file. Wide images are counted
    // apart, which leaves 2 entries. The pattern zzz selects neither, so the summary shows zeros,
    // yet the wide image is still checked.
    EXPECT_EQ(run(options({}, "zzz")),
              folder_line(1) + "  mod alpha \"alpha\" priority 0: 3 file(s)\n"
                               "Checking 2 entries against the disc\n"
                               "  wide.menu w.png <- alpha: 1280x720\n"
                               "Checked 1 wide background image(s) (MODDING.md \"Wide backgrounds\")\n" +
                  summary("0", "0") + "validate: 0 error(s), 0 warning(s), 0 note(s)\n");
    EXPECT_EQ(status, 0);

    // Without a pattern both entries are checked. The data file counts as checked although the
    // disc has nothing for it to replace, and that is a warning, so the closing line still shows 0
    // errors.
    const std::string all = run(options());
    EXPECT_NE(all.find("  warning: files/GAMEDATA/COMMON/NONE.DAT <- alpha: unused, replaces nothing "
                       "(No disc file GAMEDATA/COMMON/NONE.DAT)\n"),
              std::string::npos)
        << all;
    EXPECT_NE(all.find(summary("1", "1")), std::string::npos) << all;
    // The entry's name drops the .png suffix. A 16x16 image takes about 1 KB even at four bytes a
    // texel, which rounds to 0.0 MB.
    EXPECT_NE(all.find("Largest images:\n  textures/GAMEDATA/COMMON/TEX.HOG/A.TDX <- alpha: 16x16, 0.0 MB\n"),
              std::string::npos)
        << all;
    EXPECT_TRUE(all.ends_with("validate: 0 error(s), 1 warning(s), 0 note(s)\n")) << all;
}

}  // namespace mod_tool_validate_test
