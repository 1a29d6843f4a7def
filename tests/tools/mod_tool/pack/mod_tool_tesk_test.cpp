// The handheld conversion: picture sizes and block kinds of converted
// textures, DDS files kept or converted again, the manifest's notes, the
// audio_overrides rewrite and the movie report.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dds_image.h"
#include "error_text.h"
#include "mod_manifest.h"
#include "mod_tool_bc_encoder.h"
#include "mod_tool_tesk_sounds.h"
#include "mod_tool_tesk_textures.h"
#include "png_image.h"

namespace mod_tool_tesk_test {

using namespace tovik::mod_tool;
using tovik::test::error_of;
using Bytes = std::vector<std::uint8_t>;

// Builds an opaque RGBA8 gradient whose red and green wrap at 256. An alpha other than 255 goes
// into the first pixel only, so a test can show that one translucent pixel is enough to change the
// block kind; the picture must then have at least one pixel.
tovik::Image picture(std::uint32_t w, std::uint32_t h, std::uint8_t alpha = 255) {
    tovik::Image image{w, h, Bytes(std::size_t(w) * h * 4)};
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        image.rgba[i] = std::uint8_t(i * 7);
        image.rgba[i + 1] = std::uint8_t(i / 5);
        image.rgba[i + 2] = 90;
        image.rgba[i + 3] = 255;
    }
    if (alpha != 255) image.rgba[3] = alpha;
    return image;
}

Bytes text_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }
std::string text_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(TeskTextures, SidesBecomePowersOfTwoWithinTheLimit) {
    struct Case {
        std::uint32_t w, h;
        int max_size;
        std::uint32_t out_w, out_h, levels;
    };
    // Sides go down to a power of two but never below 4: 100 x 50 gives 64 x 32, and 3 x 3 gives 4
    // x 4. The limit itself goes down too, 100 to 64, and both sides shrink by the same factor, so
    // 2048 x 512 becomes 64 x 16. At 4 x 1024 the short side already stands at 4 and only the long
    // one shrinks.
    const Case cases[] = {
        {100, 50, 1024, 64, 32, 7}, {2048, 512, 1024, 1024, 256, 11}, {2048, 512, 100, 64, 16, 7},
        {4, 1024, 64, 4, 64, 7},    {3, 3, 1024, 4, 4, 3},
    };
    for (const Case& c : cases) {
        const ConvertedTexture t = convert_image_to_dds(picture(c.w, c.h), c.max_size);
        EXPECT_EQ(t.width, c.out_w) << c.w << "x" << c.h;
        EXPECT_EQ(t.height, c.out_h) << c.w << "x" << c.h;
        EXPECT_EQ(t.block_bytes, 8u);
        const auto dds = tovik::read_dds_levels(t.bytes);
        ASSERT_TRUE(dds.has_value());
        // The chain runs down to 1 x 1, so its length follows the larger side: 64, 32, 16, 8, 4,
        // 2, 1 makes 7 levels.
        EXPECT_EQ(dds->levels.size(), c.levels) << c.w << "x" << c.h;
        EXPECT_EQ(dds->width, c.out_w);
    }
    // One pixel of alpha 254 among 64 moves the whole texture from 8-byte to 16-byte blocks.
    EXPECT_EQ(convert_image_to_dds(picture(8, 8, 254), 1024).block_bytes, 16u);
    // A 2 x 2 picture needs 16 bytes and this one brings 3, so the size has to be checked before
    // pixels are read.
    EXPECT_EQ(error_of([] { convert_image_to_dds(tovik::Image{2, 2, Bytes(3)}, 64); }),
              "Invalid image to convert");
    EXPECT_EQ(error_of([] { resample_rgba(picture(2, 2), 0, 4); }), "Invalid image to resample");
}

TEST(TeskTextures, BoxWeightsAverageByAreaAndResamplingRoundsOnce) {
    // The pairs cover shrinking by an uneven factor, enlarging, and shrinking where a source pixel
    // is split between two outputs.
    for (const auto& [n, m] : {std::pair{100u, 64u}, std::pair{3u, 4u}, std::pair{7u, 2u}}) {
        const auto weights = box_weights(n, m);
        ASSERT_EQ(weights.size(), m);
        // A row holds the source indices and weights of one output pixel. A sum of 1 keeps a flat
        // colour as it is, and indices below n keep the reads inside the source.
        for (const auto& row : weights) {
            double sum = 0;
            for (const auto& [j, w] : row) {
                sum += w;
                EXPECT_LT(j, n);
            }
            EXPECT_NEAR(sum, 1.0, 1e-12);
        }
    }
    // Two columns 0 and 255 into one: the mean 127.5 rounds up once.
    const tovik::Image two{2, 1, Bytes{0, 0, 0, 0, 255, 255, 255, 255}};
    EXPECT_EQ(resample_rgba(two, 1, 1).rgba, (Bytes{128, 128, 128, 128}));
}

// The manifest is entry 0, and the tests below read it back from that place after the conversion.
std::vector<PackEntry> mod_entries(const std::string& manifest) {
    return {{"manifest.txt", text_bytes(manifest)}};
}

TEST(TeskTextures, ReadyDdsFilesAreKeptAndOthersConverted) {
    // A BC1 256 x 256 DDS with its whole chain of 9 levels.
    const ConvertedTexture ready = convert_image_to_dds(picture(256, 256), 1024);
    // The same size and block kind as the ready file but with a single level, so only the missing
    // mips can be what has it converted again.
    BlockTexture one_level{256, 256, 8, {compress_bc(picture(256, 256).rgba, 256, 256, 8)}};
    std::vector<PackEntry> entries = mod_entries("name=m\n");
    entries.push_back({"textures/A.TDX.dds", ready.bytes});
    entries.push_back({"textures/B.TDX.dds", write_dds(one_level)});
    // Neither of the next two entries holds a real picture: the .bmp is of a kind that is left
    // alone and the .png lies outside textures/, so an attempt to decode either would fail the
    // test.
    entries.push_back({"textures/C.TDX.bmp", Bytes(20, 1)});
    entries.push_back({"files/D.png", Bytes(20, 2)});
    testing::internal::CaptureStdout();
    convert_textures_for_tesk(entries, tovik::mods::Manifest{}, 1024, "");
    // The kept file counts among the 2 textures. Each takes 256 x 256 x 4 bytes and a third more
    // for mips, about 0.67 MB for both; as BC1 each chain is 43704 bytes, about 0.08 MB for both.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "  tesk: 2 texture(s) converted (2 BC1, 0 BC3; 0 resized; largest side 256 px): 0.7 MB "
              "as RGBA8 with mips -> 0.1 MB of blocks\n");
    EXPECT_EQ(entries[1].bytes, ready.bytes);
    // One level only: decoded and converted again into the whole chain.
    EXPECT_EQ(tovik::read_dds_levels(entries[2].bytes)->levels.size(), 9u);
    EXPECT_EQ(entries[2].name, "textures/B.TDX.dds");
    EXPECT_EQ(entries[3].bytes, Bytes(20, 1));
    EXPECT_EQ(entries[4].name, "files/D.png");
    EXPECT_EQ(text_of(entries[0].bytes),
              "name=m\nplatform=tesk\nnotes.tesk=packed by tovik_mod_tool pack --platform tesk: 2 "
              "textures as BC1/BC3 (DXT1/DXT5) with mips, power-of-two, at most 1024 px a side (0.1 MB)\n");

    // With a smaller limit the ready file is converted again.
    std::vector<PackEntry> small = mod_entries("name=m\nnotes.tesk=mine\n");
    small.push_back({"textures/A.TDX.dds", ready.bytes});
    testing::internal::CaptureStdout();
    // The manifest already has a notes.tesk line, so the mod's own note stays and the sound
    // summary given here is written nowhere; only the platform line is added.
    convert_textures_for_tesk(small, tovik::mods::parse_manifest(small[0].bytes), 128, "2 sound(s)");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(tovik::read_dds_levels(small[1].bytes)->width, 128u);
    EXPECT_EQ(text_of(small[0].bytes), "name=m\nnotes.tesk=mine\nplatform=tesk\n");
}

TEST(TeskTextures, NotesAndRefusals) {
    std::vector<PackEntry> entries = mod_entries("name=m\n");
    testing::internal::CaptureStdout();
    // Without a texture the report line is still printed, and the note speaks of the sounds alone.
    convert_textures_for_tesk(entries, tovik::mods::Manifest{}, 1024, "1 sound(s) as 16-bit WAV");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "  tesk: 0 texture(s) converted (0 BC1, 0 BC3; 0 resized; largest side 0 px): 0.0 MB "
              "as RGBA8 with mips -> 0.0 MB of blocks\n");
    EXPECT_EQ(text_of(entries[0].bytes),
              "name=m\nplatform=tesk\nnotes.tesk=packed by tovik_mod_tool pack --platform tesk: 1 "
              "sound(s) as 16-bit WAV\n");

    const Bytes png = tovik::write_png(picture(8, 8));
    std::vector<PackEntry> both = mod_entries("name=m\n");
    // Both files are good in themselves, so the refusal can only come from the two sharing one
    // name without the extension.
    both.push_back({"textures/a/x.TDX.png", png});
    both.push_back({"textures/a/x.TDX.dds", convert_image_to_dds(picture(8, 8), 64).bytes});
    testing::internal::CaptureStdout();
    EXPECT_EQ(error_of([&] { convert_textures_for_tesk(both, {}, 1024, ""); }),
              "textures/a/x.TDX.dds: the folder holds this texture as both .png and .dds");
    std::vector<PackEntry> broken = mod_entries("name=m\n");
    broken.push_back({"textures/a/y.TDX.png", Bytes(30, 7)});
    // The expected text is put together from the reader's own message, so this checks only that
    // the entry's name goes in front of it.
    EXPECT_EQ(error_of([&] { convert_textures_for_tesk(broken, {}, 1024, ""); }),
              "textures/a/y.TDX.png: " + error_of([] { tovik::read_image(Bytes(30, 7)); }));
    std::vector<PackEntry> no_manifest = {{"textures/z.png", png}};
    EXPECT_EQ(error_of([&] { convert_textures_for_tesk(no_manifest, {}, 1024, ""); }),
              "no manifest.txt at the folder's root");
    // One capture spans the three refused calls above; it has to be closed because GoogleTest
    // allows a single stdout capture at a time.
    testing::internal::GetCapturedStdout();
}

TEST(TeskSounds, AudioOverridesFollowTheDecodedOggFiles) {
    // The set holds lower-case names with forward slashes, yet sounds\A.OGG has to match. Only the
    // extension is rewritten: case, backslash, blanks and the line's carriage return stay.
    // keep.ogg is not in the set, and the comment line and the last line without a value are left
    // alone.
    const std::set<std::string> oggs = {"sounds/a.ogg", "x/b.ogg"};
    EXPECT_EQ(rewrite_audio_overrides("name=m\n  Audio_Overrides \t= T1 = sounds\\A.OGG ,T2=keep.ogg,T3=  x/b.ogg\r\n"
                                      "#audio_overrides=T=sounds/a.ogg\naudio_overrides",
                                      oggs),
              "name=m\n  Audio_Overrides \t= T1 = sounds\\A.wav ,T2=keep.ogg,T3=  x/b.wav\r\n"
              "#audio_overrides=T=sounds/a.ogg\naudio_overrides");
}

TEST(TeskMovies, SequenceHeadersAndTheSummary) {
    // 1280 x 720, aspect 3, 29.97 frames a second; then 640 x 480.
    const Bytes big = {9, 0, 0, 1, 0xB3, 0x50, 0x02, 0xD0, 0x34, 0, 0};
    // The start code begins at the second byte, so it has to be searched for. After it come two
    // 12-bit sizes, 0x500 = 1280 and 0x2D0 = 720, then a byte with the aspect in its high half and
    // the rate code in its low half; code 4 is 30000/1001.
    const MpegSequenceHeader header = read_mpeg_sequence_header(big);
    EXPECT_TRUE(header.found);
    EXPECT_EQ(header.width, 1280u);
    EXPECT_EQ(header.height, 720u);
    EXPECT_EQ(header.frame_rate_numerator, 30000u);
    EXPECT_EQ(header.frame_rate_denominator, 1001u);
    // The first header ends before its aspect and rate byte; the second has rate code 9, while
    // MPEG defines 1 to 8.
    EXPECT_FALSE(read_mpeg_sequence_header(Bytes{0, 0, 1, 0xB3, 0x50, 0x02, 0xD0}).found);
    EXPECT_FALSE(read_mpeg_sequence_header(Bytes{0, 0, 1, 0xB3, 0x50, 0x02, 0xD0, 0x09}).found);

    std::vector<PackEntry> entries = {{"m/Big.m2v", big},
                                      {"m/small.m2v", Bytes{0, 0, 1, 0xB3, 0x28, 0x01, 0xE0, 0x23}},
                                      {"m/clip.MP4", Bytes(8)}};
    // The manifest's m\big.m2v has to find the entry m/Big.m2v, whatever the case and slash. GONE
    // names a file that is not among the entries and is left out of the count of 3.
    const tovik::mods::Manifest manifest = tovik::mods::parse_manifest(
        text_bytes("name=m\nmovie_overrides=INTRO=m\\big.m2v, OUTRO=m/small.m2v, CLIP=m/clip.mp4, GONE=none.m2v\n"));
    testing::internal::CaptureStdout();
    const std::string summary = check_movies_for_tesk(entries, manifest);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(summary,
              "3 movie(s) kept as they are (INTRO.MVX 1280x720, OUTRO.MVX 640x480, CLIP.MVX MP4; the "
              "sound fitted to 48000 Hz stereo at play; MP4 plays through the Tesk's tskAvPlayer movie "
              "backend, else the disc's movie)");
    EXPECT_NE(out.find("  tesk: warning: movie INTRO.MVX (m/Big.m2v) is 1280x720, past the 960x544 screen"),
              std::string::npos);
    // 640 x 480 fits within 960 x 544, so no line may name this movie with its path.
    EXPECT_EQ(out.find("OUTRO.MVX (m/small.m2v)"), std::string::npos);
    // The movies count only through movie_overrides: with the same entries and an empty manifest
    // there is nothing to report.
    EXPECT_EQ(check_movies_for_tesk(entries, tovik::mods::Manifest{}), "");
}

}  // namespace mod_tool_tesk_test
