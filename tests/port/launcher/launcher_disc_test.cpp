// The disc image search and the file check: only .iso files (any letter
// case) of the expected size, two folder levels deep, a folder's own files
// before its subfolders', each file once however it is reached.

#include "launcher_disc.h"

#include "launcher_report.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

#include "disc_test_support.h"
#include "error_text.h"
#include "iso_fixture.h"

namespace launcher_disc_test {

namespace fs = std::filesystem;
using tovik::launcher::SupportedDisc;

void write_bytes(const fs::path& path, std::size_t size) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
}

TEST(LauncherDisc, SearchFindsRightSizedIsoFilesTwoLevelsDownOnce) {
    tovik::test::TempDir dir;
    const fs::path docs = dir.path() / "Documents";
    const fs::path down = dir.path() / "Downloads";
    write_bytes(docs / "b.iso", 16);
    write_bytes(docs / "A.ISO", 16);
    write_bytes(docs / "wrong.iso", 15);
    write_bytes(docs / "image.img", 16);
    write_bytes(docs / "one" / "c.iso", 16);
    write_bytes(docs / "one" / "two" / "d.iso", 16);
    write_bytes(docs / "one" / "two" / "three" / "e.iso", 16);
    fs::create_directories(down);
    const fs::path again = down / ".." / "Documents";  // the same files by another road

    const std::vector<fs::path> found =
        tovik::launcher::search_disc_images({docs, down, again}, 16, 2);
    EXPECT_EQ(found, (std::vector<fs::path>{docs / "A.ISO", docs / "b.iso", docs / "one" / "c.iso",
                                            docs / "one" / "two" / "d.iso"}));
    EXPECT_TRUE(tovik::launcher::search_disc_images({dir.path() / "missing"}, 16, 2).empty());

    EXPECT_EQ(tovik::launcher::lowercase_extension("a/B.IsO"), ".iso");
    EXPECT_EQ(tovik::launcher::lowercase_extension("a/.iso"), "");
}

// One sentence for each way a file is not the disc. The images are made by
// xorriso; the supported disc is given the good one's size.
TEST(LauncherDisc, TheFileCheckMessages) {
    if (!tovik::disc_test::tool_on_path("xorriso")) GTEST_SKIP() << "needs xorriso";
    tovik::test::TempDir dir;
    const fs::path good =
        tovik::disc_test::make_iso(dir.path(), "good", {{"README.TXT", {'h', 'i'}}});
    const fs::path other = tovik::disc_test::make_iso(
        dir.path(), "other", {{"README.TXT", std::vector<std::uint8_t>(70000, 'o')}});
    write_bytes(dir.path() / "notes.iso", 40000);
    write_bytes(dir.path() / "sealed.iso", 40000);
    fs::create_directories(dir.path() / "folder.iso");
    SupportedDisc disc;
    disc.image_size = fs::file_size(good);
    disc.identity.image_digest = std::string(64, '0');
    const auto text = [&](const fs::path& path) { return tovik::launcher::to_utf8(path); };
    const std::string how = "research/REQUIRED_DISC.md";
    struct Case {
        fs::path image;
        std::string message;
    };
    std::vector<Case> cases = {
        {good, ""},
        {dir.path() / "none.iso",
         "The disc image " + text(dir.path() / "none.iso") + " does not exist."},
        {dir.path() / "folder.iso",
         text(dir.path() / "folder.iso") +
             " is a folder, not a disc image: give the .iso file made from your disc."},
        {dir.path() / "notes.iso",
         text(dir.path() / "notes.iso") +
             " is not an ISO 9660 disc image: make a 1:1 image of your own disc with 2048-byte "
             "sectors (" +
             how + ")."},
        {other, text(other) + " has " + std::to_string(fs::file_size(other)) +
                    " bytes, but the supported disc image has " + std::to_string(disc.image_size) +
                    ": it is another disc, or an image that is not a 1:1 copy (" + how + ")."},
    };
    // Root reads whatever the permissions say.
    fs::permissions(dir.path() / "sealed.iso", fs::perms::all, fs::perm_options::remove);
    if (!std::ifstream(dir.path() / "sealed.iso")) {
        cases.push_back({dir.path() / "sealed.iso",
                         "The disc image " + text(dir.path() / "sealed.iso") +
                             " cannot be read: check that your user account may read it."});
    }
    for (const Case& c : cases) {
        EXPECT_EQ(tovik::launcher::check_disc_image_file(c.image, disc), c.message) << c.image;
    }
    // The supported disc's values are not filled in yet: an ISO image is
    // refused with the one sentence that says so, whatever its size.
    SupportedDisc unknown;
    for (const fs::path& image : {good, other}) {
        EXPECT_EQ(tovik::launcher::check_disc_image_file(image, unknown),
                  "This build does not yet know the supported disc's size and digest, so it "
                  "cannot accept any disc image: write them once into config/disc_identity.txt "
                  "in the game folder, as research/REQUIRED_DISC.md shows.");
    }
    // The right size but other bytes: the disc reader's digest error in the parenthesis.
    std::optional<tovik::VerifiedImage> record;
    EXPECT_EQ(tovik::launcher::verify_disc_candidate(good, dir.path() / "derived", false,
                                                     std::nullopt, false, &record, disc),
              "The disc image " + text(good) +
                  " is not the supported Zolvan Kreesh: The Tovik Brenth (USA) disc (Unsupported "
                  "ISO SHA-256; see research/REQUIRED_DISC.md). Only an unmodified 1:1 image of "
                  "QRVM-51830 "
                  "is supported.");
    EXPECT_FALSE(record);
    // Values the player's identity file gave: the refusals name the file,
    // which may be what is wrong.
    SupportedDisc from_file = disc;
    from_file.from_install_file = true;
    const std::string note =
        " The size and SHA-256 it is checked against are those in config/disc_identity.txt in "
        "the game folder.";
    EXPECT_EQ(tovik::launcher::check_disc_image_file(other, from_file),
              tovik::launcher::check_disc_image_file(other, disc) + note);
    EXPECT_EQ(tovik::launcher::verify_disc_candidate(good, dir.path() / "derived", false,
                                                     std::nullopt, false, &record, from_file),
              tovik::launcher::verify_disc_candidate(good, dir.path() / "derived", false,
                                                     std::nullopt, false, &record, disc) +
                  note);
    EXPECT_EQ(tovik::launcher::check_disc_image_file(good, from_file), "");
}

// Without the supported disc's size there is nothing to search for: the
// launcher says so instead of listing files of size 0.
TEST(LauncherDisc, AnUnknownDiscIsNotSearchedFor) {
    tovik::test::TempDir dir;
    tovik::launcher::LauncherOptions options;
    options.dialogs = false;
    tovik::launcher::DiscImageChoice choice;
    choice.derived_folder = dir.path() / "derived";
    choice.options = &options;
    const bool dialogs = tovik::launcher::dialogs_enabled.exchange(false);
    EXPECT_EQ(tovik::launcher::choose_disc_image(choice, std::nullopt, {dir.path()}),
              std::string(tovik::launcher::kDiscValuesUnknown));
    tovik::launcher::dialogs_enabled = dialogs;
    EXPECT_TRUE(choice.rejected.empty());
}

// --level's check of the disc: a level is a GAMEDATA folder but COMMON and
// FRONTEND; any other name is refused in one sentence naming the level and
// the disc's levels.
TEST(LauncherDisc, TheLevelsOfTheDiscAndTheRefusalOfAnother) {
    if (!tovik::disc_test::tool_on_path("xorriso")) GTEST_SKIP() << "needs xorriso";
    tovik::test::TempDir dir;
    const fs::path image = tovik::disc_test::make_iso(
        dir.path(), "levels",
        {{"GAMEDATA/COMMON/STRINGS.DAT", {'c'}}, {"GAMEDATA/FRONTEND/A.HOG", {'f'}},
         {"GAMEDATA/M01/DATA.POP", {'m'}}, {"GAMEDATA/TRAINING/DATA.POP", {'t'}}, {"GAMEDATA/NOTES.TXT", {'n'}}});
    EXPECT_EQ(tovik::launcher::disc_levels(image), (std::vector<std::string>{"M01", "TRAINING"}));
    struct Case {
        std::string level;
        std::string refusal;
    };
    for (const Case& c : std::vector<Case>{
             {"TRAINING", ""},
             {"M01", ""},
             {"COMMON", "The disc has no level COMMON; its levels are M01, TRAINING."},
             {"FRONTEND", "The disc has no level FRONTEND; its levels are M01, TRAINING."},
             {"NOTES", "The disc has no level NOTES; its levels are M01, TRAINING."},
             {"M02", "The disc has no level M02; its levels are M01, TRAINING."}}) {
        EXPECT_EQ(tovik::launcher::level_refusal(image, c.level), c.refusal) << c.level;
    }
    const fs::path bare = tovik::disc_test::make_iso(dir.path(), "bare", {{"GAMEDATA/COMMON/STRINGS.DAT", {'c'}}});
    EXPECT_EQ(tovik::launcher::level_refusal(bare, "M01"), "The disc has no level M01; its levels are none.");
}

}  // namespace launcher_disc_test
