// Wide images: the entry lookup with its fallback, decoding once per Mod set
// with the log lines, the choice by aspect and the placement.

#include "wide_images.h"

#include <gtest/gtest.h>

#include "mod_set.h"
#include "image_files.h"
#include "mods_test_support.h"

namespace wide_images_test {

using namespace tovik;
using namespace tovik::mods;

// An empty texture is enough, because the choice looks at whether the pointer is set and at the
// size stated beside it.
std::shared_ptr<const Texture> some_texture() {
    return std::make_shared<const Texture>();
}

// The choice compares aspect ratios, not sizes. Images without a texture and those no wider than
// 4:3 are left out before the nearest is sought.
TEST(BestWideImage, NearestAspectAndWiderOnTies) {
    const std::vector<WideImage> images = {
        {some_texture(), 1600, 900},   // 16:9
        {some_texture(), 2100, 900},   // 21:9
        {some_texture(), 1200, 900},   // 4:3: never chosen
        {nullptr, 1920, 1080},         // no texture
        // 16:9 within 1e-9 of the first but strictly wider: it takes over.
        {some_texture(), 1600000001, 900000000},
        {some_texture(), 3200, 1800},  // the same ratio exactly: not wider
    };
    struct Case {
        std::uint32_t width, height;
        int want;  // index, or -1 for none
    };
    // 2200x1000 is 2.2, which is 0.13 from 21:9 (2.33) and 0.42 from 16:9 (1.78), so index 1 wins.
    // Screens of 4:3 or narrower get none, and neither does one with a width of zero.
    for (const Case& c : {Case{1920, 1080, 4}, Case{2200, 1000, 1}, Case{1024, 768, -1},
                          Case{800, 800, -1}, Case{0, 1080, -1}}) {
        // The result points into the vector that was passed in, so it is valid no longer than that
        // vector.
        const WideImage* got = best_wide_image(images, c.width, c.height);
        EXPECT_EQ(got, c.want < 0 ? nullptr : &images[c.want]) << c.width << "x" << c.height;
    }
    // Equal ratios: the first stays.
    const std::vector<WideImage> same = {{some_texture(), 1600, 900}, {some_texture(), 1600, 900}};
    EXPECT_EQ(best_wide_image(same, 1920, 1080), &same[0]);
}

// The picture is scaled to the screen's height and centred. 1920x800 at 1080 high is 800 to 1080,
// a factor of 1.35, so 2592 wide and (1920 - 2592) / 2 = -336 from the left: it hangs over both
// edges.
TEST(WideImagePlacement, FullHeightCentred) {
    const WidePlacement over = wide_image_placement(1920, 800, 1920, 1080);
    EXPECT_DOUBLE_EQ(over.width, 2592);
    EXPECT_DOUBLE_EQ(over.left, -336);
    EXPECT_DOUBLE_EQ(over.height, 1080);
    EXPECT_DOUBLE_EQ(over.top, 0);
    // A factor of 1.2 makes this one 1920 wide, which leaves bars of 320 on each side.
    const WidePlacement narrow = wide_image_placement(1600, 900, 2560, 1080);
    EXPECT_DOUBLE_EQ(narrow.width, 1920);
    EXPECT_DOUBLE_EQ(narrow.left, 320);
    // An image height of zero would divide by zero, so it gives an empty placement.
    const WidePlacement none = wide_image_placement(1600, 0, 2560, 1080);
    EXPECT_EQ(none.width + none.height + none.left + none.top, 0);
}

class WideImages : public ::testing::Test {
protected:
    mods_test::TempDir dir;
    std::vector<std::string> lines;
    // Drops the callback that points at this fixture, and with it the images built for the set.
    void TearDown() override { install_mod_set(nullptr); }
};

TEST_F(WideImages, DecodedOncePerSetWithTheirLines) {
    const auto root = dir.path() / "Alpha";
    std::filesystem::create_directories(root / "wide");
    const std::string python = mods_test::pil_python();
    if (python.empty()) GTEST_SKIP() << "no python3 with PIL";
    ASSERT_EQ(mods_test::run_in(root / "wide",
                                python + " -c \"from PIL import Image; "
                                         "Image.new('RGB', (64, 36), (1, 2, 3)).save('menu169.png'); "
                                         "Image.new('RGB', (40, 30), (1, 2, 3)).save('menu43.png')\""),
              0);
    // Not an image at all: it must be reported and passed over without spoiling the ones after it.
    mods_test::write_file(root / "wide" / "broken.png", mods_test::bytes_of("no"));
    auto set = std::make_shared<ModSet>();
    Mod mod{"Alpha", root, {}, {}};
    set->mods.push_back(mod);
    // The entries are filled in by hand, without scanning the folder. They point at the mod inside
    // the set's vector, so the mod is added first and none may be added afterwards, as growth
    // could move it.
    set->wide_entries["menu"] = WideEntry{
        "menu", {root / "wide" / "menu169.png", root / "wide" / "broken.png", root / "wide" / "menu43.png"},
        &set->mods[0], {}};
    set->wide_entries["loading"] = WideEntry{"loading", {root / "wide" / "menu43.png"}, &set->mods[0], {}};
    install_mod_set(set, [this](const std::string& line) { lines.push_back(line); });

    // No entry has this name, and the next one has nothing before its dot to fall back on. Both
    // give null, not an empty list.
    EXPECT_FALSE(wide_images("title"));
    EXPECT_FALSE(wide_images(".menu"));
    const auto menu = wide_images("MENU.TDX");  // falls back to "menu"
    ASSERT_TRUE(menu);
    // The broken file is left out, while the 4:3 one stays in the list although it can never be
    // chosen.
    ASSERT_EQ(menu->size(), 2u);
    EXPECT_EQ((*menu)[0].width, 64u);
    // The same pointer comes back, so the files were not decoded again.
    EXPECT_EQ(wide_images("menu"), menu);  // built once
    // Falls back to the part before the dot, as with the file name above.
    const auto loading = wide_images("loading.level3");
    ASSERT_TRUE(loading);
    EXPECT_EQ(best_wide_image(*loading, 1920, 1080), nullptr);  // only a 4:3 picture
    EXPECT_EQ(best_wide_image(*menu, 1920, 1080), &(*menu)[0]);

    // The reader's own message is fetched here, so the expected line does not depend on its
    // wording.
    const std::string broken_error = [&] {
        try {
            (void)read_image(mods_test::bytes_of("no"));
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string();
    }();
    // Lines appear when an entry is first asked for, in the order of its paths. The repeated
    // request for "menu" adds none.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Mods (port-only): wide.menu Alpha/wide/menu169.png: 64x36",
                         "Mods (port-only): wide.menu Alpha/wide/broken.png: not used (" +
                             broken_error + ")",
                         "Mods (port-only): wide.menu Alpha/wide/menu43.png: 40x30 (not wider "
                         "than 4:3: never drawn)",
                         "Mods (port-only): wide.loading Alpha/wide/menu43.png: 40x30 (not wider "
                         "than 4:3: never drawn)"}));
    // The same set object is installed again, and that alone discards the built images. `menu`
    // still holds the old list, so its address cannot be reused and the comparison is sound.
    install_mod_set(set, {});
    EXPECT_NE(wide_images("menu"), menu);  // a new set builds again
}

}  // namespace wide_images_test
