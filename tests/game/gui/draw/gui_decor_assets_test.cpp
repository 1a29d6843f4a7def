#include "gui_decor_assets.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "disc_test_support.h"
#include "error_text.h"
#include "gui_fixture_files.h"
#include "gui_hog_textures.h"
#include "ie_screen.h"
#include "iso_fixture.h"
#include "tdx_decoder.h"
#include "tdx_fixture.h"

namespace gui_decor_assets_test {

using namespace tovik;
using Bytes = std::vector<std::uint8_t>;
using tovik::test::error_of;

Bytes fixture_ie(const std::string& name) {
    for (std::size_t i = 0; i < test::kGuiFixtureFileCount; ++i) {
        const auto& f = test::kGuiFixtureFiles[i];
        if (name == f.name) return Bytes(f.data, f.data + f.size);
    }
    throw std::runtime_error("no fixture " + name);
}

// The "ie_screen_tree" file names the textures panel, icon and plain; the
// "ie_screen_preview" file none.
class GuiDecorAssetsDisc : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!disc_test::iso_tools_available()) return;
        dir_ = std::make_unique<disc_test::TempDir>();
        const Bytes gamegui = disc_test::make_hog({{"GAMEGUI.GUI", disc_test::bytes_of("gui!")}});
        // Decorator A inside NTSC.HOG, its member written in lower case, with
        // textures in mixed case; B holds its own PANEL, whose key A fixes first.
        const Bytes deco_a = disc_test::make_hog({{"DECO_A.IE", fixture_ie("ie_screen_tree")},
                                                  {"Panel.tdx", test::true_colour_tdx(1)},
                                                  {"ICON.TDX", test::true_colour_tdx(2)},
                                                  {"plain.TDX", test::true_colour_tdx(3)},
                                                  {"ONLY_A.TDX", test::true_colour_tdx(4)},
                                                  {"BROKEN.TDX", disc_test::bytes_of("nope")}});
        const Bytes deco_b = disc_test::make_hog({{"deco_b.ie", fixture_ie("ie_screen_preview")},
                                                  {"PANEL.TDX", test::true_colour_tdx(9)}});
        Bytes short_hog(19, 0);
        const std::vector<disc_test::FixtureFile> files{
            {"GAMEDATA/FRONTEND/NTSC.HOG",
             disc_test::make_hog({{"GAMEGUI.HOG", gamegui},
                                  {"deco_a.hog", deco_a},
                                  {"DECO_B.HOG", deco_b},
                                  {"SHORT.HOG", short_hog},
                                  {"NOGUI.HOG", disc_test::make_hog({{"OTHER.GUI", {1}}})}})},
            // A stand-alone copy of A that must lose against NTSC.HOG's.
            {"GAMEDATA/COMMON/DECO_A.HOG",
             disc_test::make_hog({{"DECO_A.IE", fixture_ie("ie_screen_preview")}})},
            {"GAMEDATA/COMMON/DECO_C.HOG",
             disc_test::make_hog({{"DECO_C.IE", fixture_ie("ie_screen_tree")}})},
            {"GAMEDATA/COMMON/NOIE.HOG", disc_test::make_hog({{"X.TDX", test::true_colour_tdx(5)}})},
            {"GAMEDATA/COMMON/BADIE.HOG", disc_test::make_hog({{"BADIE.IE", {1, 2, 3}}})},
        };
        iso_ = disc_test::make_iso(dir_->path(), "decor", files);
    }
    static void TearDownTestSuite() { dir_.reset(); }

    void SetUp() override {
        if (!dir_) GTEST_SKIP() << "xorriso and isoinfo are needed to make the disc image";
        image_ = std::make_unique<disc_test::OpenImage>(iso_);
    }

    DiscImage& disc() { return image_->image; }

    static inline std::unique_ptr<disc_test::TempDir> dir_;
    static inline std::filesystem::path iso_;
    std::unique_ptr<disc_test::OpenImage> image_;
};

TEST_F(GuiDecorAssetsDisc, GuiFilesComeFromTheNestedScreenArchive) {
    EXPECT_EQ(load_gui_file(disc(), "GAMEGUI"), disc_test::bytes_of("gui!"));
    struct Case {
        std::string name, error;
    };
    const Case cases[] = {
        {"SHORT", "truncated SHORT.HOG"},
        {"NOGUI", "HOG member not found: NOGUI.GUI"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of([&] { load_gui_file(disc(), c.name); }), c.error) << c.name;
    }
    // A screen archive NTSC.HOG lacks gives the disc reader's error.
    EXPECT_EQ(error_of([&] { load_gui_file(disc(), "NONE"); }),
              error_of([&] { disc().read_hog_member({"GAMEDATA", "FRONTEND", "NTSC.HOG"}, "NONE.HOG"); }));
}

TEST_F(GuiDecorAssetsDisc, DecoratorsLoadOnceAndPreferTheScreenArchive) {
    GuiDecorAssets assets(disc());
    const auto a = load_decor_ie(assets, "DECO_A");
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->textures, &assets);
    // NTSC.HOG's copy (the tree) wins over COMMON's (the preview).
    ASSERT_EQ(a->file->root.children.size(), 4u);
    EXPECT_EQ(a->file->root.children[0].name, "panel");
    // A second load answers the same file without reading the disc again.
    const std::uint64_t reads = disc().reads;
    EXPECT_EQ(load_decor_ie(assets, "DECO_A")->file, a->file);
    EXPECT_EQ(disc().reads, reads);

    // Only in COMMON: read from there.
    const auto c = load_decor_ie(assets, "DECO_C");
    EXPECT_EQ(c->file->root.children.size(), 4u);
    EXPECT_NE(c->file, a->file);
    EXPECT_EQ(&assets.hog_image("DECO_C"), &assets.hog_image("DECO_C"));
}

TEST_F(GuiDecorAssetsDisc, DecoratorFailuresNameTheIeFile) {
    GuiDecorAssets assets(disc());
    const std::string missing =
        error_of([&] { disc().read(disc().file({"GAMEDATA", "COMMON", "NONE.HOG"})); });
    ASSERT_FALSE(missing.empty());
    EXPECT_EQ(error_of([&] { load_decor_ie(assets, "NONE"); }),
              "unhosted(0x413124): IE file NONE.IE (" + missing + ")");
    EXPECT_EQ(error_of([&] { load_decor_ie(assets, "NOIE"); }),
              "unhosted(0x413124): NOIE.HOG has no NOIE.IE");
    // A file that does not parse keeps its archive but no IE entry: asking
    // again parses again and fails the same way.
    const std::string bad = error_of([&] { load_decor_ie(assets, "BADIE"); });
    EXPECT_EQ(bad.rfind("IE: ", 0), 0u) << bad;
    EXPECT_EQ(error_of([&] { load_decor_ie(assets, "BADIE"); }), bad);
    // No decorator loaded yet: textures have nothing to come from.
    EXPECT_EQ(error_of([&] { assets.find_texture("A.TDX"); }),
              "unhosted(0x380a40): texture A.TDX outside an IE load");
}

TEST_F(GuiDecorAssetsDisc, TexturesAreKeyedOnceAcrossDecoratorsFromSixteenUp) {
    GuiDecorAssets assets(disc());
    const auto a = load_decor_ie(assets, "deco_a");
    // The screen binds its nodes' textures through the service: 16, 17, 18
    // in order of first use.
    const IeScreen screen(*a->file, 12, a->textures);
    ASSERT_EQ(assets.textures().size(), 3u);
    EXPECT_EQ(assets.find_texture("panel.TDX"), 16);
    EXPECT_EQ(assets.find_texture("icon.TDX"), 17);
    EXPECT_EQ(assets.find_texture("PLAIN.tdx"), 18);
    // A folder-qualified name and a bare one in another case share a key.
    EXPECT_EQ(assets.find_texture("MENU\\Panel.tdx"), 16);
    EXPECT_EQ(assets.textures().at(16).rgba,
              decode_tdx(test::true_colour_tdx(1)).rgba);

    // B loaded last: its own PANEL is not read (A fixed the key), and a
    // texture only A holds is now looked for in B.
    load_decor_ie(assets, "DECO_B");
    EXPECT_EQ(assets.find_texture("PANEL.TDX"), 16);
    EXPECT_EQ(assets.textures().at(16).rgba,
              decode_tdx(test::true_colour_tdx(1)).rgba);
    EXPECT_EQ(error_of([&] { assets.find_texture("ONLY_A.TDX"); }),
              "unhosted(0x380a40): texture ONLY_A.TDX is not in DECO_B.HOG");
    load_decor_ie(assets, "deco_a");
    EXPECT_EQ(assets.find_texture("only_a.tdx"), 19);

    struct Case {
        std::string name, error;
    };
    const Case cases[] = {
        {"logo.png", "unhosted(0x380c68): texture logo.png is not a TDX (answers -1)"},
        {"dx", "unhosted(0x380c68): texture dx is not a TDX (answers -1)"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of([&] { assets.find_texture(c.name); }), c.error);
    // A texture whose decode fails gets no id: the next new one is still 20.
    EXPECT_FALSE(error_of([&] { assets.find_texture("BROKEN.TDX"); }).empty());
    EXPECT_FALSE(assets.texture_words_known());
    EXPECT_EQ(error_of([&] { assets.texture_record_word(-3); }),
              "unhosted(0x3f03dc): texture record +48 of slot -3");
    EXPECT_EQ(assets.textures().size(), 4u);
    EXPECT_EQ(assets.textures().count(20), 0u);
}

TEST(GuiHogHeader, ShortAndOutOfRangeHeadersAreRejected) {
    Bytes hog = disc_test::make_hog({{"A.IE", {1, 2, 3}}});
    const auto with_length = [&](std::uint32_t length) {
        Bytes b = hog;
        for (int i = 0; i < 4; ++i) b[16 + i] = static_cast<std::uint8_t>(length >> (8 * i));
        return b;
    };
    EXPECT_EQ(error_of([] { checked_hog_header(Bytes(19, 0), "X.HOG"); }), "truncated X.HOG");
    EXPECT_EQ(error_of([&] { checked_hog_header(with_length(19), "X.HOG"); }),
              "invalid X.HOG header");
    EXPECT_EQ(error_of([&] { checked_hog_header(with_length(hog.size() + 1), "X.HOG"); }),
              "invalid X.HOG header");
    EXPECT_EQ(checked_hog_header(with_length(static_cast<std::uint32_t>(hog.size())), "X.HOG").size(),
              hog.size());
    EXPECT_EQ(read_hog_image_member(hog, "a.ie", "X.HOG"), (Bytes{1, 2, 3}));
    EXPECT_FALSE(read_hog_image_member(hog, "b.ie", "X.HOG").has_value());
}

}  // namespace gui_decor_assets_test
