// The texture, files and wide background checks against an xorriso disc,
// and the findings they print through.

#include <gtest/gtest.h>

#include "check_fixture.h"
#include "dds_image.h"
#include "disc_test_support.h"
#include "error_text.h"
#include "mod_tool_texture_checks.h"
#include "temp_dir.h"

namespace mod_tool_texture_checks_test {

using namespace tovik;
using namespace tovik::mod_tool;
using check_test::Bytes;
using check_test::Captured;

// Checks the findings that the texture, files and wide background checks print, and the counts
// kept beside them. The first tests feed plain values to the reporting and key-parsing helpers.
// The fixture then builds a disc image and a mod named tex, and its tests run the mod's entries
// through the checks in listing order, sharing one size lookup and one memory record. Expected
// texts are compared whole, so an extra, missing or reordered finding fails the test.
TEST(ValidateFindings, ReportersPrintClassedLinesAndCount) {
    Captured c;
    report_error(c.counts, "E");
    report_warning(c.counts, "");
    report_note(c.counts, "N");
    report_warning(c.counts, "W");
    // Lines keep the order of the calls, not grouped by class, and an empty message still prints
    // its prefix and is counted.
    EXPECT_EQ(c.out.str(), "  ERROR: E\n  warning: \n  note: N\n  warning: W\n");
    EXPECT_EQ(c.counts.error_count, 1u);
    EXPECT_EQ(c.counts.warning_count, 2u);
    EXPECT_EQ(c.counts.note_count, 1u);

    struct Case {
        std::uint64_t bytes;
        const char* text;
    };
    // A megabyte here is 1048576 bytes, shown to one decimal: 104857 bytes are just under a tenth
    // and round to 0.1. The last case, 5 x 2^40 bytes, needs 64-bit arithmetic and must come out
    // as 5 x 1048576.
    for (const Case& k : {Case{0, "0.0 MB"}, Case{1048576, "1.0 MB"}, Case{1572864, "1.5 MB"},
                          Case{104857, "0.1 MB"}, Case{5ull << 40, "5242880.0 MB"}}) {
        EXPECT_EQ(format_megabytes(k.bytes), k.text);
    }
}

TEST(ValidateFindings, EntryLabelsTakeTheKindsPrefix) {
    // The rows below point at this object, so it has to outlive them.
    mods::Mod a{"A", {}, {}, {}};
    struct Case {
        const char* kind;
        const char* key;
        const char* label;
    };
    // Three kinds have a prefix unlike their own name: by-hash, audio and movies. The other five
    // use the kind itself followed by a slash.
    for (const Case& k : {Case{"by-hash", "0123456789abcdef", "textures/by-hash/0123456789abcdef <- A"},
                          Case{"audio", "X", "audio_overrides X <- A"},
                          Case{"movies", "INTRO.MVX", "movie_overrides INTRO.MVX <- A"},
                          Case{"textures", "G/T.TDX", "textures/G/T.TDX <- A"},
                          Case{"files", "F", "files/F <- A"}, Case{"models", "M", "models/M <- A"},
                          Case{"sounds", "S", "sounds/S <- A"}, Case{"data", "D", "data/D <- A"}}) {
        mods::EntryRow row{k.kind, k.key, {}, &a, {}};
        EXPECT_EQ(entry_label(row), k.label) << k.kind;
    }
}

TEST(TextureKeys, FrameSuffixesOfOneToFourDigits) {
    struct Case {
        const char* key;
        bool texture;
        const char* member;
        std::uint32_t frame;
    };
    // No suffix and .0 both mean frame 0. One to four digits are taken off the key; five digits, a
    // bare dot or a letter after the digit make the whole key no texture key, with an empty member
    // and frame 0. The ending is case-sensitive, and its dot is required: .TDX passes, TDX does
    // not.
    for (const Case& k : {Case{"A/B.TDX", true, "A/B.TDX", 0}, Case{"A/B.TDX.0", true, "A/B.TDX", 0},
                          Case{"A/B.TDX.3", true, "A/B.TDX", 3},
                          Case{"A/B.TDX.1234", true, "A/B.TDX", 1234},
                          Case{"A/B.TDX.12345", false, "", 0}, Case{"A/B.TDX.", false, "", 0},
                          Case{"A/B.TDX.1X", false, "", 0}, Case{"A/B.PNG", false, "", 0},
                          Case{".TDX", true, ".TDX", 0}, Case{"TDX", false, "", 0},
                          Case{"A/B.tdx", false, "", 0}}) {
        const TextureKey key = parse_texture_key(k.key);
        EXPECT_EQ(key.is_texture_key, k.texture) << k.key;
        EXPECT_EQ(key.member_key, k.member) << k.key;
        EXPECT_EQ(key.frame_index, k.frame) << k.key;
    }
}

TEST(TextureKeys, LevelsOfGamedataFrontEndAndCommonImages) {
    struct Case {
        const char* key;
        const char* level;
    };
    // The level is the folder after GAMEDATA, provided something follows it. COMMON and paths
    // outside GAMEDATA give an empty level. Front end images are grouped by their innermost
    // archive, so UI.HOG/MENU.HOG/A.TDX falls under FRONTEND/MENU.HOG, and a loose one under
    // FRONTEND alone.
    for (const Case& k : {Case{"GAMEDATA/TOKYO/TEX.HOG/A.TDX", "TOKYO"},
                          Case{"GAMEDATA/COMMON/TEX.HOG/A.TDX", ""},
                          Case{"GAMEDATA/TOKYO", ""}, Case{"ZMEDIA/X.HOG/A.TDX", ""},
                          Case{"GAMEDATA/FRONTEND/MENU.HOG/A.TDX", "FRONTEND/MENU.HOG"},
                          Case{"GAMEDATA/FRONTEND/UI.HOG/MENU.HOG/A.TDX", "FRONTEND/MENU.HOG"},
                          Case{"GAMEDATA/FRONTEND/A.TDX", "FRONTEND"}}) {
        EXPECT_EQ(texture_level(k.key), k.level) << k.key;
    }
}

// The disc of the texture tests and a mod folder whose textures meet it in
// every way the check tells apart.
class TextureChecks : public ::testing::Test {
protected:
    void SetUp() override {
        if (!check_test::check_tools_available()) GTEST_SKIP() << "xorriso, isoinfo or convert missing";
        using disc_test::make_hog;
        // ANIM.TDX has two frames, numbered 0 and 1. LOOSE.TDX lies outside any archive, and
        // JUNK.HOG has an archive's name but not its content, so each takes another path through
        // the size lookup.
        disc = disc_test::make_iso(dir.path(), "tex",
                                   {{"GAMEDATA/COMMON/TEX.HOG",
                                     make_hog({{"A.TDX", check_test::tdx_texture(16, 16)},
                                               {"ANIM.TDX", check_test::tdx_texture(16, 16, 2)}})},
                                    {"GAMEDATA/TOKYO/TEX.HOG",
                                     make_hog({{"B.TDX", check_test::tdx_texture(32, 16)}})},
                                    {"GAMEDATA/COMMON/LOOSE.TDX", check_test::tdx_texture(8, 8)},
                                    {"GAMEDATA/COMMON/JUNK.HOG", Bytes(40, 0x55)},
                                    {"GAMEDATA/COMMON/PLAIN.DAT", Bytes(10, 1)}});
        mods = dir.path() / "mods";
        const auto t = mods / "tex" / "textures";
        check_test::put_text(mods / "tex" / "manifest.txt", "name=tex\n");
        // Twice the original's size in the same shape: an ordinary replacement that must give no
        // finding.
        check_test::magick_image(t / "GAMEDATA/COMMON/TEX.HOG/A.TDX.png", 32, 32);
        // Frame 1 is the last one that exists; the .2 file on the next line is one past the end
        // and replaces nothing.
        check_test::magick_image(t / "GAMEDATA/COMMON/TEX.HOG/ANIM.TDX.1.dds", 16, 16, "dxt1");
        check_test::magick_image(t / "GAMEDATA/COMMON/TEX.HOG/ANIM.TDX.2.png", 16, 16);
        check_test::magick_image(t / "GAMEDATA/COMMON/TEX.HOG/MISSING.TDX.png", 16, 16);
        check_test::put_text(t / "GAMEDATA/COMMON/TEX.HOG/BROKEN.TDX.png", "not a picture");
        check_test::magick_image(t / "GAMEDATA/TOKYO/TEX.HOG/B.TDX.png", 8, 8);
        // 4160 is 64 past the 4096 limit, and 260:1 is far from the original's square, so this one
        // file has to give two warnings.
        check_test::magick_image(t / "GAMEDATA/COMMON/LOOSE.TDX.png", 4160, 16);
        check_test::magick_image(t / "GAMEDATA/COMMON/JUNK.HOG/C.TDX.png", 8, 8);
        // The disc has no WIDE.TDX, but the reader fails on the 20000 px side first, so the
        // finding is an unreadable image and not an unused one.
        check_test::magick_image(t / "GAMEDATA/COMMON/WIDE.TDX.png", 20000, 10);
        check_test::magick_image(t / "by-hash/0123456789abcdef.png", 64, 64);
        check_test::put_text(mods / "tex" / "files" / "GAMEDATA/COMMON/TEX.HOG/NONE.TDX", "x");
        // Replaces a file that is on the disc, so it must pass without a line even though its
        // length differs from the original's.
        check_test::put_text(mods / "tex" / "files" / "GAMEDATA/COMMON/PLAIN.DAT", "x");
    }

    test::TempDir dir;
    std::filesystem::path disc;
    std::filesystem::path mods;
};

TEST_F(TextureChecks, EachFindingOnceInEntryOrderAndOnlyPassingImagesRecorded) {
    const auto set = check_test::scan(mods);
    disc_test::OpenImage image(disc);
    // One instance serves the whole loop, because it keeps what it has read from an archive for
    // the keys that follow.
    DiscTextureSizes sizes(image.image);
    TextureMemoryRecord record;
    Captured c;
    for (const mods::EntryRow& entry : set->list_entries()) {
        const std::string label = entry_label(entry);
        if (entry.kind == "textures" || entry.kind == "by-hash") {
            check_texture_image(entry, label, c.counts, sizes, record);
        } else if (entry.kind == "files") {
            check_file_entry(image.image, entry, label, c.counts);
        }
    }
    const std::string t = "textures/GAMEDATA/COMMON/";
    // The files entry is listed before the textures. Where the reader's own message is part of a
    // finding, it is taken by running read_image on the same bytes that SetUp wrote, so the
    // spelled-out characters must match that text.
    EXPECT_EQ(c.out.str(),
              "  warning: files/GAMEDATA/COMMON/TEX.HOG/NONE.TDX <- tex: unused, replaces nothing "
              "(GAMEDATA/COMMON/TEX.HOG has no member NONE.TDX)\n"
              "  warning: " + t + "JUNK.HOG/C.TDX <- tex: unused, replaces nothing (the disc's "
              "GAMEDATA/COMMON/JUNK.HOG is not an archive)\n"
              "  warning: " + t + "LOOSE.TDX <- tex: 4160x16 is past the Tesk's 4096 px texture side\n"
              "  warning: " + t + "LOOSE.TDX <- tex: 4160x16 is not the original's shape (8x8); it is "
              "stretched over it\n"
              "  warning: " + t + "TEX.HOG/ANIM.TDX.2 <- tex: unused, replaces nothing (the disc's "
              "GAMEDATA/COMMON/TEX.HOG/ANIM.TDX has 2 frame(s))\n"
              "  ERROR: " + t + "TEX.HOG/BROKEN.TDX <- tex: not a readable PNG / DDS (" +
                  test::error_of([] { read_image(check_test::Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'}); }) +
                  "); the disc's texture is drawn\n"
              "  warning: " + t + "TEX.HOG/MISSING.TDX <- tex: unused, replaces nothing (the disc's "
              "GAMEDATA/COMMON/TEX.HOG has no member MISSING.TDX)\n"
              // The game's PNG reader refuses it before any size limit.
              "  ERROR: " + t + "WIDE.TDX <- tex: not a readable PNG / DDS (PNG size 20000 x 10 "
              "outside 1..8192); the disc's texture is drawn\n"
              "  warning: textures/GAMEDATA/TOKYO/TEX.HOG/B.TDX <- tex: 8x8 is not the original's "
              "shape (32x16); it is stretched over it\n"
              "  warning: textures/GAMEDATA/TOKYO/TEX.HOG/B.TDX <- tex: 8x8 is smaller than the "
              "original (32x16)\n");
    EXPECT_EQ(c.counts.error_count, 2u);
    EXPECT_EQ(c.counts.warning_count, 8u);
    // Warnings about shape or size do not keep an image out of the record: LOOSE and B are in it.
    // Images that replace nothing or cannot be read are not, which leaves four without a level and
    // one for TOKYO.
    ASSERT_EQ(record.levels.size(), 2u);
    EXPECT_EQ(record.levels.at("").size(), 4u);  // LOOSE, A, ANIM.1 (BC1), the by-hash image
    EXPECT_EQ(record.levels.at("TOKYO").size(), 1u);
    // BC1 stores each block of 4 x 4 pixels in 8 bytes, which shows that the DDS is recorded in
    // its compressed form.
    const TextureFootprint& dds = record.levels.at("")[2];
    EXPECT_EQ(dds.block_bytes, 8u);
    EXPECT_EQ(dds.floor_width, 16u);
    // The image is 64 px wide, yet its floor is 1: a by-hash key names no disc texture whose size
    // could be used.
    const TextureFootprint& hashed = record.levels.at("")[3];
    EXPECT_EQ(hashed.floor_width, 1u);
    // The four images without a level and the one of TOKYO together.
    EXPECT_EQ(record.largest.size(), 5u);
}

TEST_F(TextureChecks, AnArchiveIsReadOnceForAllItsKeys) {
    disc_test::OpenImage image(disc);
    DiscTextureSizes sizes(image.image);
    EXPECT_EQ(sizes.frame_sizes("GAMEDATA/COMMON/TEX.HOG/A.TDX").size(), 1u);
    EXPECT_EQ(sizes.frame_sizes("GAMEDATA/COMMON/TEX.HOG/ANIM.TDX").size(), 2u);
    EXPECT_EQ(test::error_of([&] { sizes.frame_sizes("GAMEDATA/COMMON/TEX.HOG/NO.TDX"); }),
              "the disc's GAMEDATA/COMMON/TEX.HOG has no member NO.TDX");
    // Three lookups in the same archive, one of them for a member it lacks, cost a single read.
    EXPECT_EQ(sizes.archive_reads(), 1u);
    EXPECT_EQ(sizes.frame_sizes("GAMEDATA/TOKYO/TEX.HOG/B.TDX").front(),
              (std::pair<std::uint32_t, std::uint32_t>{32, 16}));
    EXPECT_EQ(sizes.frame_sizes("GAMEDATA/COMMON/LOOSE.TDX").front(),
              (std::pair<std::uint32_t, std::uint32_t>{8, 8}));
    EXPECT_EQ(test::error_of([&] { sizes.frame_sizes("ZMEDIA/NONE.HOG/X.TDX"); }),
              "No disc file ZMEDIA/NONE.HOG/X.TDX");
    // The three lookups since then bring the count from 1 to 4: another archive, a loose file, and
    // a path the disc does not have, whose failed attempt counts too.
    EXPECT_EQ(sizes.archive_reads(), 4u);
}

TEST_F(TextureChecks, WideImagesWiderThanFourByThree) {
    const auto w = mods / "wide";
    // This mod sits beside tex in the same folder. tex has no wide lines, so the closing count of
    // 4 comes from this manifest alone, the unreadable image included.
    check_test::put_text(w / "manifest.txt",
                         "name=wide\nwide.menu=img/a.png, img/b.png, img/c.png\nwide.title=t.png\n");
    // 1024 x 768 is exactly 4:3, the border case: an image has to be wider than that, so this one
    // is warned about while 1280 x 720 passes.
    check_test::magick_image(w / "img/a.png", 1024, 768);
    check_test::magick_image(w / "img/b.png", 1280, 720);
    check_test::put_text(w / "img/c.png", "broken");
    // 5000 px is within the PNG reader's 8192 limit but past the 4096 texture side, so the image
    // is read, its size is printed and a warning follows.
    check_test::magick_image(w / "t.png", 5000, 16);
    const auto set = check_test::scan(mods);
    Captured c;
    check_wide_images(*set, c.counts);
    const std::string broken =
        test::error_of([] { read_image(check_test::Bytes{'b', 'r', 'o', 'k', 'e', 'n'}); });
    EXPECT_EQ(c.out.str(),
              "  wide.menu img/a.png <- wide: 1024x768\n"
              "  warning: wide.menu img/a.png <- wide: 1024x768 is not wider than 4:3; it is never "
              "drawn\n"
              "  wide.menu img/b.png <- wide: 1280x720\n"
              "  ERROR: wide.menu img/c.png <- wide: not a readable PNG / DDS (" + broken +
                  "); the 4:3 screen's own side fill is drawn\n"
              "  wide.title t.png <- wide: 5000x16\n"
              "  warning: wide.title t.png <- wide: 5000x16 is past the Tesk's 4096 px texture "
              "side\n"
              "Checked 4 wide background image(s) (MODDING.md \"Wide backgrounds\")\n");
}

}  // namespace mod_tool_texture_checks_test
