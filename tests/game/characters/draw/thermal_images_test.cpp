/*
 * Builds small disc fixtures in memory, loads the thermal images of a level from them and compares
 * the chosen sources, the decoded texels and the printed line. thermal_files gives the disc that
 * the loading tests share, and its seeds identify the textures: the first byte of a decoded image
 * tells which archive member it came from. texel and described rebuild the expected print from the
 * same seeds. The last test needs no disc and checks the pixel text on a hand-made texture.
 */
#include "thermal_images.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "draw_fixtures.h"
#include "error_text.h"
#include "tdx_decoder.h"

namespace tovik::thermal_test {
namespace {

using draw_test::Bytes;
using test::error_of;

// The texel t of draw_test::texture_file(seed) as the decoder gives it: the
// stored alpha 0x40 doubles to 0x80.
std::string texel(std::uint8_t seed, int t) {
    // Eight hex digits and the terminating zero. Red and green wrap at 256: seed 0x20 at texel 136
    // gives r = 0xa8 and 3 * 168 = 504 = 0xf8, so the text is "a8f8c880".
    char text[9];
    const auto r = static_cast<std::uint8_t>(t + seed);
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x", r, static_cast<std::uint8_t>(3 * r), 200,
                  0x80);
    return text;
}

// The 16 x 16 image's size and centre (8, 8), edge (8, 0) and corner texels.
std::string described(std::uint8_t seed) {
    return " 16x16 (rgba centre " + texel(seed, 8 * 16 + 8) + ", edge " + texel(seed, 8) +
           ", corner " + texel(seed, 0) + ")";
}

Bytes corrupt_texture() {
    Bytes bytes = draw_test::texture_file(0x50);
    bytes[0] = 4;  // the version
    return bytes;
}

// Class 0 is in MANTEX.HOG only and must never be read from it; class 1 is in
// MANTEX.HOG; class 2 in both archives, in NPCTEX.HOG as LOD 0 and LOD 1; class 3 only as a
// variant-1 file of MANTEX.HOG, which that archive is not searched for; class 4 is a LOD-1 member
// of the level's NPCTEX.HOG. Level M02 has a class 4 that does not decode.
std::vector<disc_test::FixtureFile> thermal_files() {
    // In a 1x1 image the centre, edge and corner are the same texel, so the print shows 11223380
    // three times.
    const Bytes pixel = draw_test::one_pixel_file(0x11, 0x22, 0x33, 0x80);
    // ERROR.TDX has to stay the first entry: the test of the missing error texture removes it with
    // files.begin().
    return {
        {"GAMEDATA/COMMON/ERROR.TDX", draw_test::texture_file(0xE0)},
        {"GAMEDATA/COMMON/MANTEX.HOG",
         disc_test::make_hog({{"_THER_BLA_----0.TDX", draw_test::texture_file(0x10)},
                              {"_THER_COO_----0.TDX", draw_test::texture_file(0x20)},
                              {"_THER_WAR_----0.TDX", draw_test::texture_file(0x30)},
                              {"_THER_HOT_----1.TDX", draw_test::texture_file(0x38)}})},
        {"GAMEDATA/M01/NPCTEX.HOG",
         disc_test::make_hog({{"2HAIR_BROWN_000.TDX", draw_test::texture_file(0x01)},
                              {"_THER_WAR_----0.TDX", draw_test::texture_file(0x40)},
                              {"_THER_WAR_----1.TDX", draw_test::texture_file(0x48)},
                              {"_THER_FLA_----1.TDX", pixel}})},
        {"GAMEDATA/M02/NPCTEX.HOG",
         disc_test::make_hog({{"_THER_FLA_----0.TDX", corrupt_texture()}})},
    };
}

TEST(ThermalImages, FindsEachClassWhereTheLevelOrTheCommonArchiveHoldsIt) {
    TOVIK_NEED_DISC_TOOLS();
    auto disc = draw_test::make_disc(thermal_files());
    std::vector<ThermalImage> list;
    load_thermal_images(disc->host, "M01", list);

    // Five entries although four images are decoded: class 0 keeps its place in the list without a
    // texture, so an index in the list is still the class number.
    ASSERT_EQ(list.size(), 5u);
    EXPECT_FALSE(list[0].texture);
    const std::vector<std::string> sources = {
        "texture-cache entry 0 (blank name, not tracked)",
        "COMMON/MANTEX.HOG _THER_COO_----0.TDX",
        "M01/NPCTEX.HOG _THER_WAR_----0.TDX",
        "COMMON/ERROR.TDX (00381000)",
        "M01/NPCTEX.HOG _THER_FLA_----1.TDX",
    };
    for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(list[k].source, sources[k]) << k;
    // The seeds tell the three candidates apart: 0x40 is the level's LOD 0, 0x48 its LOD 1 and
    // 0x30 the common archive's file.
    EXPECT_EQ(list[2].texture->rgba[0], 0x40) << "NPCTEX.HOG before MANTEX.HOG, LOD 0 first";
    // A search that accepted the variant-1 file of MANTEX.HOG would give 0x38 here.
    EXPECT_EQ(list[3].texture->rgba[0], 0xE0) << "ERROR.TDX for the class found nowhere";
    EXPECT_EQ(*disc->decodes, 4) << "class 0 is never decoded";

    // Class 0 is printed without a size or texels because it has no texture to describe.
    EXPECT_EQ(disc->printed,
              "Thermal images (0038dd40 -> 00403a20, D_0053B360 + 2 k, LOD 0): "
              "0 texture-cache entry 0 (blank name, not tracked), "
              "1 COMMON/MANTEX.HOG _THER_COO_----0.TDX" +
                  described(0x20) + ", 2 M01/NPCTEX.HOG _THER_WAR_----0.TDX" + described(0x40) +
                  ", 3 COMMON/ERROR.TDX (00381000)" + described(0xE0) +
                  ", 4 M01/NPCTEX.HOG _THER_FLA_----1.TDX 1x1 (rgba centre 11223380, edge "
                  "11223380, corner 11223380)\n");
}

TEST(ThermalImages, AnImageThatDoesNotDecodeLeavesTheListEmptyForALaterTry) {
    TOVIK_NEED_DISC_TOOLS();
    auto disc = draw_test::make_disc(thermal_files());
    std::vector<ThermalImage> list;
    // The decoder's own message is taken first, so that the comparison below shows the loader
    // passing it on unchanged.
    const std::string decoder_error = error_of([] { decode_tdx(corrupt_texture()); });
    ASSERT_EQ(decoder_error, "Unsupported TDX version; expected 5");
    // Classes 0 to 3 succeed for M02, class 2 from the common archive this time, and class 4 then
    // fails on the corrupt file.
    EXPECT_EQ(error_of([&] { load_thermal_images(disc->host, "M02", list); }), decoder_error);
    EXPECT_TRUE(list.empty()) << "four images made before the error are not kept";
    EXPECT_EQ(disc->printed, "");

    // The same list is used again, so a failed load must leave it in a state from which a full
    // load still works.
    load_thermal_images(disc->host, "M01", list);
    EXPECT_EQ(list.size(), 5u);
}

TEST(ThermalImages, AMissingErrorTextureOrArchivePropagates) {
    TOVIK_NEED_DISC_TOOLS();
    std::vector<disc_test::FixtureFile> files = thermal_files();
    files.erase(files.begin());  // ERROR.TDX
    auto disc = draw_test::make_disc(files);
    std::vector<ThermalImage> list;
    // M01 itself is complete; the load fails at class 3, which falls back on the texture removed
    // above.
    EXPECT_EQ(error_of([&] { load_thermal_images(disc->host, "M01", list); }),
              "ISO file component not found: ERROR.TDX");
    // ERROR.TDX is still missing here, yet the message names M03: the level's archive is looked up
    // before the fallback is needed.
    EXPECT_EQ(error_of([&] { load_thermal_images(disc->host, "M03", list); }),
              "ISO file component not found: M03");
    EXPECT_TRUE(list.empty());
}

TEST(ThermalImages, PixelTextReadsLevelZeroAndRefusesAPixelOutsideIt) {
    Texture texture;
    texture.width = 2;
    texture.height = 1;
    texture.rgba = {0x00, 0x0a, 0xff, 0x10, 0x01, 0x02, 0x03, 0x04};
    EXPECT_EQ(texture_pixel_text(texture, 0, 0), "000aff10");
    EXPECT_EQ(texture_pixel_text(texture, 1, 0), "01020304");
    EXPECT_EQ(error_of([&] { texture_pixel_text(texture, 0, 1); }),
              "Thermal images: a 2x1 image has no pixel at column 0, row 1.");
    // The width still says 2 but the bytes now hold one pixel, so column 1 passes the size check
    // and must be refused by the length of rgba.
    texture.rgba.resize(4);
    EXPECT_EQ(error_of([&] { texture_pixel_text(texture, 1, 0); }),
              "Thermal images: a 2x1 image has no pixel at column 1, row 0.");
}

}  // namespace
}  // namespace tovik::thermal_test
