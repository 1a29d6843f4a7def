// The disc image search and the file check: only .iso files (any letter
// case) of the expected size, two folder levels deep, a folder's own files
// before its subfolders', each file once however it is reached.

#include "launcher_disc.h"

#include "launcher_report.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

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

TEST(LauncherDisc, TheFileCheckMessages) {
    tovik::test::TempDir dir;
    write_bytes(dir.path() / "small.iso", 3);
    write_bytes(dir.path() / "good.iso", 16);
    SupportedDisc disc;
    disc.image_size = 16;
    const auto text = [&](const char* name) { return tovik::launcher::to_utf8(dir.path() / name); };
    EXPECT_EQ(tovik::launcher::check_disc_image_file(dir.path() / "good.iso", disc), "");
    EXPECT_EQ(tovik::launcher::check_disc_image_file(dir.path() / "none.iso", disc),
              "The disc image " + text("none.iso") + " does not exist.");
    EXPECT_EQ(tovik::launcher::check_disc_image_file(dir.path(), disc),
              "The disc image " + tovik::launcher::to_utf8(dir.path()) + " does not exist.");
    EXPECT_EQ(tovik::launcher::check_disc_image_file(dir.path() / "small.iso", disc),
              "The file " + text("small.iso") +
                  " is not the supported disc image: it has 3 bytes, the USA disc 16.");
    // The right size but other bytes: the disc reader's digest error in the parenthesis.
    disc.identity.image_digest = std::string(64, '0');
    std::optional<tovik::VerifiedImage> record;
    EXPECT_EQ(
        tovik::launcher::verify_disc_candidate(dir.path() / "good.iso", dir.path() / "derived",
                                               false, std::nullopt, false, &record, disc),
        "The disc image " + text("good.iso") +
            " is not the supported Zolvan Kreesh: The Tovik Brenth (USA) disc (Unsupported "
            "ISO SHA-256; see research/REQUIRED_DISC.md). Only an unmodified 1:1 image of "
            "QRVM-51830 "
            "is supported.");
    EXPECT_FALSE(record);
}

}  // namespace launcher_disc_test
