#pragma once
// A disc image that xorriso makes for the loading screen: GAMEDATA/M01 with
// LOADING.HOG (the generated loading_screen.IE and its backdrop texture) and
// a level string pool, GAMEDATA/COMMON with the fonts' FONTS.HOG and the
// common string pool.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "disc_test_support.h"
#include "font_disc_fixture.h"
#include "iso_fixture.h"
#include "loading_screen.h"

namespace tovik::loading_disc_test {

using Bytes = std::vector<std::uint8_t>;

inline constexpr char kLevel[] = "M01";

struct LoadingDiscOptions {
    bool with_screen = true;          // loading_screen.IE in the HOG
    std::optional<Bytes> level_pool;  // GAMEDATA/M01/STRINGS.DAT; none when empty
    Bytes common_pool;
};

// "LoadingText" LOADING, "Continue" PRESS X, "level_name" Common name.
Bytes common_pool();
// "level_techname1" TECH ONE, "level_techname2" TECH TWO, "level_briefing"
// a two-sentence briefing.
Bytes level_pool();
LoadingDiscOptions default_options();

// The image and the folder it was made in, as the font disc keeps them.
using LoadingDisc = font_disc_test::FontDisc;

std::unique_ptr<LoadingDisc> loading_disc(const LoadingDiscOptions& options);

// The level's LOADING.HOG as the disc holds it.
Bytes loading_hog(const LoadingDiscOptions& options);

// The same assets made from the same files in memory, without a disc image
// (where xorriso cannot run, as under Wine).
std::unique_ptr<LoadingScreenAssets> loading_assets_in_memory(const LoadingDiscOptions& options);

}  // namespace tovik::loading_disc_test

#if TOVIK_HAVE_GUI_FIXTURES
#define TOVIK_NEED_LOADING_DISC_TOOLS() TOVIK_NEED_FONT_DISC_TOOLS()
#define TOVIK_NEED_LOADING_SCREEN_FILE()
#else
#define TOVIK_NEED_LOADING_DISC_TOOLS() \
    GTEST_SKIP() << "the loading screen file is generated with python3, which did not run"
#define TOVIK_NEED_LOADING_SCREEN_FILE() TOVIK_NEED_LOADING_DISC_TOOLS()
#endif
