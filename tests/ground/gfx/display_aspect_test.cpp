#include "display_aspect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace display_aspect_test {
namespace {

using namespace tovik;

// The settings are process-wide: every test starts from and leaves the
// start-up values.
class DisplayAspect : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        *display_aspect_mode() = 0;
        *hud_margin_percent() = 0;
        *loading_screen_zoom() = 0;
        *movie_fill_mode() = 0;
        *wide_fov_percent() = 100;
    }
};

TEST_F(DisplayAspect, ViewportKeepsTheFourThreePictureCentredOutsideStretch) {
    struct Case {
        std::uint32_t w, h;
        AspectViewport expected;
    };
    const Case cases[] = {
        {1920, 1080, {240, 0, 1440, 1080}},
        {1280, 1024, {0, 32, 1280, 960}},
        {640, 480, {0, 0, 640, 480}},
        {0, 0, {0, 0, 0, 0}},
        {0, 600, {0, 0, 0, 600}},
        // 4h/3 rounded to nearest (1334.67), the bar halves rounded down.
        {2000, 1001, {332, 0, 1335, 1001}},
        // Heights past 2^30 would overflow 4h in 32 bits.
        {4000000000u, 1500000000u, {1000000000u, 0, 2000000000u, 1500000000u}},
    };
    for (std::int32_t mode : {0, 1, 3}) {
        *display_aspect_mode() = mode;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(mode) + ": " + std::to_string(c.w) + "x" +
                         std::to_string(c.h));
            EXPECT_EQ(aspect_viewport(c.w, c.h), c.expected);
        }
    }
    *display_aspect_mode() = 2;
    EXPECT_EQ(aspect_viewport(1920, 1080), (AspectViewport{0, 0, 1920, 1080}));
    EXPECT_EQ(aspect_viewport(1280, 1024), (AspectViewport{0, 0, 1280, 1024}));
}

TEST_F(DisplayAspect, WideViewScalesOnlyInWideModeAndWideWindows) {
    struct Case {
        std::int32_t mode;
        std::uint32_t percent, w, h;
        bool wide;
        float fov_scale;
    };
    const Case cases[] = {
        {3, 40, 1920, 1080, true, 0.7f},
        {3, 200, 1920, 1080, true, 1.5f},
        {3, 120, 1920, 1080, true, 1.2f},
        {3, 100, 1920, 1080, true, 1.0f},
        {3, 120, 640, 480, false, 1.0f},
        {3, 120, 1280, 1024, false, 1.0f},
        {3, 120, 0, 0, false, 1.0f},
        {0, 120, 1920, 1080, false, 1.0f},
        {2, 120, 1920, 1080, false, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.percent) + " " +
                     std::to_string(c.w) + "x" + std::to_string(c.h));
        *display_aspect_mode() = c.mode;
        *wide_fov_percent() = c.percent;
        EXPECT_EQ(is_wide_view(c.w, c.h), c.wide);
        EXPECT_FLOAT_EQ(wide_fov_scale(c.w, c.h), c.fov_scale);
    }
}

TEST_F(DisplayAspect, FieldOfViewCorrections) {
    EXPECT_EQ(scale_fov(0.7f, 1.0f), 0.7f);
    EXPECT_FLOAT_EQ(scale_fov(0.7f, 1.5f), std::atan(std::tan(0.7f) * 1.5f));
    EXPECT_TRUE(std::isnan(scale_fov(0.7f, std::nanf(""))));
    // Wide and 4:3 windows keep the console's 3/4 vertical ratio.
    EXPECT_FLOAT_EQ(vertical_fov(0.8f, 1920, 1080, 0), std::atan(std::tan(0.8f) * 0.75f));
    EXPECT_FLOAT_EQ(vertical_fov(0.8f, 640, 480, 0), std::atan(std::tan(0.8f) * 0.75f));
    // A tall window widens the vertical angle, unless the picture stretches.
    EXPECT_FLOAT_EQ(vertical_fov(0.8f, 1280, 1024, 0),
                    std::atan(std::tan(0.8f) * 0.75f * 1.3333334f * 1024.0f / 1280.0f));
    EXPECT_FLOAT_EQ(vertical_fov(0.8f, 1280, 1024, 2), std::atan(std::tan(0.8f) * 0.75f));
    EXPECT_FLOAT_EQ(vertical_fov(0.8f, 0, 0, 0), std::atan(std::tan(0.8f) * 0.75f));
}

// The level's drawn half angle per window and setting: the tangent of the
// camera's half angle times the factor the window and the wide setting give.
TEST_F(DisplayAspect, DrawnFieldOfViewFollowsTheWindowAndTheWideSetting) {
    struct Case {
        std::int32_t mode;
        std::uint32_t percent, w, h;
        float tangent_factor;
    };
    const Case cases[] = {
        {0, 100, 640, 480, 1.0f},        // the game's own view
        {0, 150, 1280, 720, 1.0f},       // the percent is the wide view's alone
        {3, 100, 1280, 720, 1.0f},       // wide at 100 % keeps the view
        {3, 150, 1280, 720, 1.5f},       // wide at 150 % sees half as much again
        {3, 70, 1920, 1080, 0.7f},
        {3, 150, 640, 480, 1.0f},        // a 4:3 window is not a wide view
        {0, 100, 1280, 1024, 1.0f / 0.9375f},  // a tall window keeps the width of view
        {3, 150, 1280, 1024, 1.0f / 0.9375f},
        {2, 100, 1280, 1024, 1.0f},      // stretch squeezes the 4:3 view instead
        {0, 100, 0, 0, 1.0f},
    };
    const float half = 0.5672320f;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.percent) + " " +
                     std::to_string(c.w) + "x" + std::to_string(c.h));
        *display_aspect_mode() = c.mode;
        *wide_fov_percent() = c.percent;
        const float drawn = drawn_half_fov(half, c.w, c.h);
        EXPECT_NEAR(std::tan(drawn), std::tan(half) * c.tangent_factor, 1e-5f);
        // Where nothing widens the view the angle is the camera's to the bit.
        if (c.tangent_factor == 1.0f) {
            EXPECT_EQ(drawn, half);
        }
    }
}

TEST_F(DisplayAspect, GuiWidthOverlayScaleAndNames) {
    EXPECT_FLOAT_EQ(gui_virtual_width(1920, 1080), 426.66666f);
    EXPECT_EQ(gui_virtual_width(640, 480), 320.0f);
    EXPECT_EQ(gui_virtual_width(1280, 1024), 320.0f);
    EXPECT_EQ(gui_virtual_width(0, 1080), 320.0f);
    EXPECT_EQ(overlay_scale(1080), 2u);
    EXPECT_EQ(overlay_scale(2160), 4u);
    EXPECT_EQ(overlay_scale(539), 1u);
    EXPECT_EQ(overlay_scale(0), 1u);
    EXPECT_EQ(aspect_name(0), "pillarbox");
    EXPECT_EQ(aspect_name(7), "pillarbox");
    EXPECT_EQ(aspect_name(1), "4:3");
    EXPECT_EQ(aspect_name(2), "stretch");
    EXPECT_EQ(aspect_name(3), "wide");
    EXPECT_FALSE(is_four_three_mode());
    *display_aspect_mode() = 1;
    EXPECT_TRUE(is_four_three_mode());
}

TEST_F(DisplayAspect, SettingsStartAtTheirDefaults) {
    EXPECT_EQ(*wide_fov_percent(), 100u);
    EXPECT_EQ(*hud_margin_percent(), 0u);
    EXPECT_EQ(*loading_screen_zoom(), 0);
    EXPECT_EQ(*movie_fill_mode(), 0);
}

}  // namespace
}  // namespace display_aspect_test
