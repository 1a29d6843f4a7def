/*
 * Builds the input of a loading screen from one set of options, either in memory or as an ISO
 * image in a directory. Both ways take the same archive from loading_hog(), the same font members
 * and the same string pools, so their results can be compared. The options decide whether the
 * screen file and the level's string pool are present.
 */
#include "loading_disc_fixture.h"

#include <stdexcept>
#include <string>

#include "font_disc_fixture.h"
#include "gui_fixture_files.h"
#include "gui_hog_textures.h"
#include "string_pool_writer.h"
#include "tdx_fixture.h"

namespace tovik::loading_disc_test {
namespace {

// Without the generated tables every lookup throws, so a caller that needs one fails with the
// fixture's name.
Bytes generated(const std::string& name) {
#if TOVIK_HAVE_GUI_FIXTURES
    for (std::size_t i = 0; i < test::kGuiFixtureFileCount; ++i) {
        const auto& f = test::kGuiFixtureFiles[i];
        if (name == f.name) return Bytes(f.data, f.data + f.size);
    }
#endif
    throw std::runtime_error("no generated fixture " + name);
}

}  // namespace

Bytes common_pool() {
    return testing::StringPoolWriter()
        .add("LoadingText", "LOADING")
        .add("Continue", "PRESS X")
        .add("level_name", "Common name")
        .bytes();
}

Bytes level_pool() {
    return testing::StringPoolWriter()
        .add("level_techname1", "TECH ONE")
        .add("level_techname2", "TECH TWO")
        .add("level_briefing", "Reach the dam. Leave no trace.")
        .bytes();
}

LoadingDiscOptions default_options() {
    LoadingDiscOptions options;
    options.level_pool = level_pool();
    options.common_pool = common_pool();
    return options;
}

Bytes loading_hog(const LoadingDiscOptions& options) {
    std::vector<std::pair<std::string, Bytes>> hog{{"BACKDROP.TDX", test::true_colour_tdx(4)}};
    // The screen goes in front of the backdrop. When it is left out its bytes are not looked up,
    // so the archive can be made without the generated fixtures.
    if (options.with_screen)
        hog.insert(hog.begin(), {"loading_screen.IE", generated("loading_screen")});
    return disc_test::make_hog(hog);
}

std::unique_ptr<LoadingScreenAssets> loading_assets_in_memory(const LoadingDiscOptions& options) {
    const Bytes fonts = disc_test::make_hog(font_disc_test::good_members());
    LoadingScreenSources sources;
    sources.hog = loading_hog(options);
    sources.fonts =
        std::make_unique<GuiFontSet>(GuiFontSet::load_members([&](const std::string& name) {
            auto member = read_hog_image_member(fonts, name, "FONTS.HOG");
            if (!member) throw std::runtime_error("HOG member not found: " + name);
            return std::move(*member);
        }));
    // Both string readers hold a reference to options, so options has to outlive their last call.
    // Each call returns a copy of the pool.
    sources.common_strings = [&options] { return options.common_pool; };
    sources.level_strings = [&options] {
        if (!options.level_pool) throw std::runtime_error("no level pool");
        return *options.level_pool;
    };
    return make_loading_screen(kLevel, std::move(sources));
}

std::unique_ptr<LoadingDisc> loading_disc(const LoadingDiscOptions& options) {
    std::vector<disc_test::FixtureFile> files{
        {"GAMEDATA/COMMON/FONTS.HOG", disc_test::make_hog(font_disc_test::good_members())},
        {"GAMEDATA/COMMON/STRINGS.DAT", options.common_pool},
        {std::string("GAMEDATA/") + kLevel + "/LOADING.HOG", loading_hog(options)},
    };
    // An absent level pool means no file on the disc, the counterpart of the exception thrown by
    // the in-memory reader.
    if (options.level_pool) {
        files.push_back({std::string("GAMEDATA/") + kLevel + "/STRINGS.DAT", *options.level_pool});
    }
    // The disc object comes first because the image is written into its directory.
    auto disc = std::make_unique<LoadingDisc>();
    disc->opened = std::make_unique<disc_test::OpenImage>(
        disc_test::make_iso(disc->dir.path(), "loading", files));
    return disc;
}

}  // namespace tovik::loading_disc_test
