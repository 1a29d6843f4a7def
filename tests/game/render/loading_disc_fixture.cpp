#include "loading_disc_fixture.h"

#include <stdexcept>
#include <string>

#include "font_disc_fixture.h"
#include "gui_fixture_files.h"
#include "string_pool_writer.h"
#include "tdx_fixture.h"

namespace tovik::loading_disc_test {
namespace {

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

std::unique_ptr<LoadingDisc> loading_disc(const LoadingDiscOptions& options) {
    std::vector<std::pair<std::string, Bytes>> hog{{"BACKDROP.TDX", test::true_colour_tdx(4)}};
    if (options.with_screen) hog.insert(hog.begin(), {"loading_screen.IE", generated("loading_screen")});
    std::vector<disc_test::FixtureFile> files{
        {"GAMEDATA/COMMON/FONTS.HOG", disc_test::make_hog(font_disc_test::good_members())},
        {"GAMEDATA/COMMON/STRINGS.DAT", options.common_pool},
        {std::string("GAMEDATA/") + kLevel + "/LOADING.HOG", disc_test::make_hog(hog)},
    };
    if (options.level_pool) {
        files.push_back({std::string("GAMEDATA/") + kLevel + "/STRINGS.DAT", *options.level_pool});
    }
    auto disc = std::make_unique<LoadingDisc>();
    disc->opened = std::make_unique<disc_test::OpenImage>(
        disc_test::make_iso(disc->dir.path(), "loading", files));
    return disc;
}

}  // namespace tovik::loading_disc_test
