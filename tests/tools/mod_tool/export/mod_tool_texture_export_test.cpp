// export-textures on an xorriso-made disc: frames by key, nested archives,
// --match and --by-hash, the CSV index over repeated runs, missing paths,
// and the gun texture host's ids.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "disc_test_support.h"
#include "export_disc_fixture.h"
#include "iso_fixture.h"
#include "mod_tool_disc_paths.h"
#include "mod_tool_disc_source.h"
#include "mod_tool_texture_export.h"
#include "png_image.h"
#include "tdx_decoder.h"
#include "tdx_fixture.h"
#include "temp_dir.h"
#include "texture_catalogue.h"

namespace mod_tool_texture_export_test {
namespace {

namespace fs = std::filesystem;
using namespace tovik;
using namespace tovik::mod_tool;

struct Outcome {
    int status = -1;
    std::string out, err;
};

// A file that does not exist reads as an empty string, so the later checks on size or rows fail
// instead of this helper.
std::string text_of(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

class TextureExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (export_test::export_disc().empty()) GTEST_SKIP() << "xorriso and isoinfo make the disc image";
    }
    // Calls export_textures directly and captures both streams. Runs within one test share the Tex
    // folder, so their rows gather in a single textures_index.csv.
    Outcome run(std::vector<std::string> paths, bool by_hash = false, const std::string& match = "") {
        Options options = export_test::run_options("export-textures", mod(), std::move(paths));
        options.by_hash = by_hash;
        options.match = match;
        std::ostringstream out, err;
        Outcome r;
        r.status = export_textures(options, out, err);
        r.out = out.str();
        r.err = err.str();
        return r;
    }
    fs::path mod() const { return dir.path() / "Tex"; }
    // Expected last line of a run. The arguments follow the order of the printed text: summary(2,
    // 1, 0, 0) means two PNGs written and one texture that could not be decoded.
    std::string summary(std::uint64_t pngs, std::uint64_t bad, std::uint64_t duplicates, std::uint64_t missing) const {
        return "Exported " + std::to_string(pngs) + " PNG(s) to " + fs::absolute(mod()).string() + " (" +
               std::to_string(bad) + " undecodable, " + std::to_string(duplicates) + " duplicate hash(es), " +
               std::to_string(missing) + " path(s) not on the disc); index textures_index.csv\n";
    }
    test::TempDir dir;
};

// A newline at the end of the text adds no empty last row, so the size is the header plus the
// number of index rows.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// Decodes a texture straight from the disc, which gives the tests an expected hash that does not
// pass through the exported PNG.
Texture disc_texture(const std::string& key) {
    mod_tool::DiscSource disc(export_test::export_disc());
    const DiscMember member = read_disc_member(disc.image, key);
    return decode_tdx(member.bytes);
}

TEST_F(TextureExportTest, WritesEveryFrameByKeyWithItsIndexRow) {
    // ANIM.TDX is asked for by itself and again as part of its archive. It gives 3 images the
    // first time, and the archive gives 3 + ROCK + TWIN = 5, so 8 are counted and indexed although
    // only five different files exist.
    const Outcome r = run({"gamedata/m01/maptex.hog/anim.tdx", "GAMEDATA/M01/MAPTEX.HOG"});
    EXPECT_EQ(r.out, "GAMEDATA/M01/MAPTEX.HOG/ANIM.TDX: 3 image(s)\nGAMEDATA/M01/MAPTEX.HOG: 5 image(s)\n" +
                         summary(8, 0, 0, 0));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    for (const char* file : {"ANIM.TDX.png", "ANIM.TDX.1.png", "ANIM.TDX.2.png", "ROCK.TDX.png", "TWIN.TDX.png"}) {
        EXPECT_TRUE(fs::exists(mod() / "textures/GAMEDATA/M01/MAPTEX.HOG" / file)) << file;
    }
    const std::string png = text_of(mod() / "textures/GAMEDATA/M01/MAPTEX.HOG/ANIM.TDX.2.png");
    const Image frame2 = read_png(std::vector<std::uint8_t>(png.begin(), png.end()));
    EXPECT_EQ(frame2.width, 16u);
    EXPECT_EQ(frame2.rgba[0], 2);

    const Texture anim = disc_texture("GAMEDATA/M01/MAPTEX.HOG/ANIM.TDX");
    // The first picture is the Texture itself and frames holds the rest, so three images mean two
    // entries here. Frame n of the export is frames[n - 1], which is why frame 2 is compared with
    // frames[1].
    ASSERT_EQ(anim.frames.size(), 2u);
    const std::vector<std::string> rows = lines_of(text_of(mod() / "textures_index.csv"));
    // One header and 8 rows.
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows[0], "key,frame,width,height,uses_alpha,raw_alpha,content_hash,file");
    // Row 3 is the last frame of the first argument. Later frames carry their number in both key
    // and file name, while the first picture has no suffix.
    EXPECT_EQ(rows[3], "GAMEDATA/M01/MAPTEX.HOG/ANIM.TDX.2,2,16,16," + std::string(anim.frames[1].alpha ? "1" : "0") + ",0," + mods::hex16(mods::texture_content_hash(anim.frames[1])) +
                           ",textures/GAMEDATA/M01/MAPTEX.HOG/ANIM.TDX.2.png");

    // A second run appends its rows below, without a second header.
    run({"GAMEDATA/M01/MAPTEX.HOG/ROCK.TDX"});
    const std::vector<std::string> again = lines_of(text_of(mod() / "textures_index.csv"));
    ASSERT_EQ(again.size(), 10u);
    // Searching backwards from position 0 can match only at the start, so this tests the beginning
    // of the row and leaves alpha and hash open.
    EXPECT_EQ(again[9].rfind("GAMEDATA/M01/MAPTEX.HOG/ROCK.TDX,0,16,16,", 0), 0u);
}

TEST_F(TextureExportTest, ByHashWritesEachPictureOnce) {
    const Outcome r = run({"GAMEDATA/M01/MAPTEX.HOG/ROCK.TDX", "GAMEDATA/M01/MAPTEX.HOG/TWIN.TDX"}, true);
    // TWIN.TDX holds the same picture as ROCK.TDX. Its hash has already been written, so it
    // reports 0 images and raises the duplicate count.
    EXPECT_EQ(r.out, "GAMEDATA/M01/MAPTEX.HOG/ROCK.TDX: 1 image(s)\nGAMEDATA/M01/MAPTEX.HOG/TWIN.TDX: 0 image(s)\n" +
                         summary(1, 0, 1, 0));
    const std::string hash = mods::hex16(mods::texture_content_hash(disc_texture("GAMEDATA/M01/MAPTEX.HOG/ROCK.TDX")));
    EXPECT_TRUE(fs::exists(mod() / "textures/by-hash" / (hash + ".png")));
    const std::vector<std::string> rows = lines_of(text_of(mod() / "textures_index.csv"));
    // The duplicate still gets its own index row, so both keys can be traced to the one file.
    ASSERT_EQ(rows.size(), 3u);
    // Cutting each row at its first comma removes the key, the one column in which the two may
    // differ.
    EXPECT_EQ(rows[1].substr(rows[1].find(',')), rows[2].substr(rows[2].find(',')));
    EXPECT_TRUE(rows[2].ends_with(",textures/by-hash/" + hash + ".png"));
}

TEST_F(TextureExportTest, MatchNestedArchivesAndUndecodableTextures) {
    // The lower-case filter is matched against the whole key, archive name included, so it lets
    // through the textures of MANTEX.HOG whatever they are called themselves.
    const Outcome r = run({"GAMEDATA/COMMON/WPNHOG.HOG", "GAMEDATA/COMMON/MANTEX.HOG", "GAMEDATA/M01/MAPTEX.HOG"},
                          false, "mantex");
    // BAD.TDX passes the filter but is counted as undecodable, not among the 2 images.
    EXPECT_EQ(r.out, "GAMEDATA/COMMON/WPNHOG.HOG: 0 image(s)\nGAMEDATA/COMMON/MANTEX.HOG: 2 image(s)\n"
                     "GAMEDATA/M01/MAPTEX.HOG: 0 image(s)\n" + summary(2, 1, 0, 0));
    EXPECT_NE(r.err.find("  GAMEDATA/COMMON/MANTEX.HOG/BAD.TDX: not decodable ("), std::string::npos);
    const Outcome nested = run({"GAMEDATA/COMMON/WPNHOG.HOG"});
    EXPECT_EQ(nested.out.substr(0, nested.out.find('\n')), "GAMEDATA/COMMON/WPNHOG.HOG: 1 image(s)");
    EXPECT_TRUE(fs::exists(mod() / "textures/GAMEDATA/COMMON/WPNHOG.HOG/RIFLE.HOG/TEX.TDX.png"));
    const Outcome none = run({"GAMEDATA/M01/MAPTEX.HOG"}, false, std::string(80, 'x'));
    EXPECT_EQ(none.out, "GAMEDATA/M01/MAPTEX.HOG: 0 image(s)\n" + summary(0, 0, 0, 0));
    // Finding no image is no failure as long as the path itself is on the disc.
    EXPECT_EQ(none.status, 0);
}

TEST_F(TextureExportTest, PathsNotOnTheDiscAreSkipped) {
    // A missing file and a missing member of an existing archive get different messages, but both
    // count as paths not on the disc. With neither path found the status is 1.
    const Outcome r = run({"GAMEDATA/NONE.HOG", "GAMEDATA/M01/MAPTEX.HOG/NOPE.TDX"});
    EXPECT_EQ(r.err, "  No disc file GAMEDATA/NONE.HOG; skipped\n"
                     "  GAMEDATA/M01/MAPTEX.HOG has no member NOPE.TDX; skipped\n");
    EXPECT_EQ(r.out, summary(0, 0, 0, 2));
    EXPECT_EQ(r.status, 1);
    // One path that exists is enough for status 0, even though it is no texture and gives no
    // image.
    const Outcome plain = run({"GAMEDATA/COMMON/SKEL.HOG/MALE.SKEL", "GAMEDATA/NONE.HOG"});
    EXPECT_EQ(plain.out, "GAMEDATA/COMMON/SKEL.HOG/MALE.SKEL: 0 image(s)\n" + summary(0, 0, 0, 1));
    EXPECT_EQ(plain.status, 0);
}

TEST(ModToolGunTextures, AnswersIdsInTheOrderAsked) {
    const std::vector<std::uint8_t> tdx = test::true_colour_tdx(3);
    const std::vector<std::uint8_t> archive = disc_test::make_hog({{"Grip.tdx", tdx}, {"LONGNAME0123456.TDX", tdx}});
    ToolGunTextures host;
    host.archive = archive;
    host.members = mods::read_hog_index(archive);
    // Copies the text into a 16-byte name field, cutting longer text and leaving unused bytes
    // zero.
    const auto field = [](const std::string& text) {
        std::array<std::uint8_t, 16> bytes{};
        for (std::size_t i = 0; i < text.size() && i < 16; ++i) bytes[i] = static_cast<std::uint8_t>(text[i]);
        return bytes;
    };
    std::array<std::uint8_t, 16> all{};
    all.fill(1);
    // Marks only the first four bytes of a name as written, so the "X" of "gripX" is ignored and
    // the name matches Grip.tdx.
    std::array<std::uint8_t, 16> four{};
    for (int i = 0; i < 4; ++i) four[i] = 1;
    EXPECT_EQ(host.texture_id(field("GRIP"), all), 0);
    // Each successful request gets the next id, even for a texture that was already given one:
    // Grip.tdx is both 0 and 1. Names that are not found use up no id, so three images remain at
    // the end.
    EXPECT_EQ(host.texture_id(field("gripX"), four), 1);  // only the written bytes count
    EXPECT_EQ(host.texture_id(field("LONGNAME0123456"), all), 2);
    EXPECT_EQ(host.texture_id(field("NONE"), all), kTextureNotFound);
    EXPECT_EQ(host.fallback_texture_id(0x3c0, "tag"), kTextureNotFound);
    ASSERT_EQ(host.images.size(), 3u);
    EXPECT_EQ(host.images[2]->width, 16u);
}

}  // namespace
}  // namespace mod_tool_texture_export_test
