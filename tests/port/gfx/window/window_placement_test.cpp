/*
 * Checks the rules that size and place the host window, with every monitor, frame and DPI value
 * passed in as plain numbers so that no window is opened. The tests follow a window's life:
 * default options and hotkeys, the client and first outer size, fitting a rect to the monitors,
 * scaling a saved rect and storing it back, and the bars beside a 4:3 picture. Most are tables of
 * cases that sit on both sides of a limit. WindowRect holds left, top, right and bottom edges, so
 * sizes are differences.
 */
#include "window_placement.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "display_aspect.h"
#include "display_settings.h"
#include "host_window_options.h"
#include "port_settings.h"

namespace tovik {
namespace {

TEST(HostWindowOptions, DefaultsAndFrameLatencyClamp) {
    const HostWindowOptions o = default_window_settings();
    EXPECT_EQ(o.title, L"Zolvan Kreesh: The Tovik Brenth");
    EXPECT_EQ(o.client_width, 1280);
    EXPECT_EQ(o.client_height, 896);
    EXPECT_FALSE(o.size_includes_frame);
    EXPECT_EQ(o.render_scale, 1.0f);
    EXPECT_FALSE(o.native_resolution);
    EXPECT_EQ(o.swap_effect, 0);
    EXPECT_EQ(o.frame_latency, 1);
    EXPECT_FALSE(o.waitable_swap);
    EXPECT_FALSE(o.scale_for_dpi);
    EXPECT_EQ(o.dpi, 0);

    // A negative value ends at the upper limit, not the lower: -1 behaves as a huge unsigned
    // number and is cut to 16.
    const struct {
        std::int32_t in;
        std::uint32_t out;
    } cases[] = {{0, 1}, {1, 1}, {3, 3}, {16, 16}, {17, 16}, {-1, 16}};
    for (const auto& c : cases) EXPECT_EQ(clamp_frame_latency(c.in), c.out) << c.in;
}

TEST(WindowHotkeys, KindsFollowPauseFullscreenPortMenuOrder) {
    const WindowHotkeys defaults;
    // 27 is a pause key only because the default list holds it, while 19 is built in. That is why
    // 27 stops working once the list is replaced below and 19 does not.
    EXPECT_EQ(is_window_hotkey_key(27, defaults), 1);
    EXPECT_EQ(is_window_hotkey_key(19, defaults), 1);  // Pause/Break always pauses
    EXPECT_EQ(is_window_hotkey_key(122, defaults), 2);
    EXPECT_EQ(is_window_hotkey_key(118, defaults), 3);
    EXPECT_EQ(is_window_hotkey_key(121, defaults), 0);
    EXPECT_EQ(is_window_hotkey_key(65, defaults), 0);

    // A key in two lists takes the first kind; Pause/Break wins over a list.
    WindowHotkeys both;
    both.pause = {65};
    // 65 is also in the pause list and 66 also in the port menu's, so each tests one step of the
    // order. 19 stands here to show that the built-in pause key is checked before this list.
    both.fullscreen = {65, 66, 19};
    both.port_menu = {66, 67};
    EXPECT_EQ(is_window_hotkey_key(65, both), 1);
    EXPECT_EQ(is_window_hotkey_key(66, both), 2);
    EXPECT_EQ(is_window_hotkey_key(67, both), 3);
    EXPECT_EQ(is_window_hotkey_key(19, both), 1);
    EXPECT_EQ(is_window_hotkey_key(27, both), 0);  // no longer a hotkey

    EXPECT_STREQ(hotkey_kind_name(0), "none");
    EXPECT_STREQ(hotkey_kind_name(1), "pause");
    EXPECT_STREQ(hotkey_kind_name(2), "fullscreen");
    EXPECT_STREQ(hotkey_kind_name(3), "port_menu");
}

TEST(AspectMode, ProcessWideValue) {
    // The window's setting is the one the renderers and the GUI read.
    const std::int32_t before = *display_aspect_mode();
    set_display_aspect(aspect_four_three);
    EXPECT_TRUE(is_four_three_mode());
    set_display_aspect(aspect_stretch);
    EXPECT_FALSE(is_four_three_mode());
    set_display_aspect(before);
}

TEST(ClientSize, NativeResolutionAndRenderScale) {
    const struct {
        std::int32_t w, h;
        float scale;
        bool native;
        // With native set, a wide size gets 448 lines and a width to match, 448 * 1920 / 1080 =
        // 796; a narrower one gets 597 columns and a height to match, 597 * 1200 / 600 = 1194.
        // Without it each side is multiplied by the scale. Both ways clamp each side by itself, so
        // a clamped size may lose its aspect ratio.
        std::uint32_t ow, oh;
    } cases[] = {
        {1280, 896, 1.0f, true, 640, 448},
        {1920, 1080, 1.0f, true, 796, 448},
        {1000, 1000, 1.0f, true, 597, 597},
        {640, 480, 1.0f, true, 597, 448},      // exactly 4:3 counts as wide
        {600, 1200, 1.0f, true, 597, 1194},    // tall
        {0, 600, 1.0f, true, 0, 600},          // a side of 0 stays as it is
        {100000, 10, 1.0f, true, 16384, 448},  // clamped
        {0, 600, 0.5f, false, 0, 300},
        {1, 1, 0.5f, false, 1, 1},
        {1280, 720, 1.0f, false, 1280, 720},
        {1281, 721, 0.5f, false, 641, 361},  // rounds half up
        {10000, 20000, 2.0f, false, 16384, 16384},
        {-5, 300, 1.0f, false, 0, 300},  // a negative side counts as 0
    };
    for (const auto& c : cases) {
        const auto [w, h] = client_size(c.w, c.h, c.scale, c.native);
        EXPECT_EQ(w, c.ow) << c.w << "x" << c.h << " scale " << c.scale << " native " << c.native;
        EXPECT_EQ(h, c.oh) << c.w << "x" << c.h << " scale " << c.scale << " native " << c.native;
    }
}

TEST(MulDiv, RoundsHalfAwayFromZeroAndReportsOverflow) {
    EXPECT_EQ(mul_div(100, 144, 96), 150);
    EXPECT_EQ(mul_div(1, 3, 2), 2);
    EXPECT_EQ(mul_div(-1, 3, 2), -2);
    // A divisor of 0 and a result outside 32 bits, here 4'000'000'000, both answer -1, as Win32's
    // MulDiv does.
    EXPECT_EQ(mul_div(5, 1, 0), -1);
    EXPECT_EQ(mul_div(2000000000, 4, 2), -1);
}

TEST(InitialWindowSize, FrameDpiAndWorkArea) {
    // Width and height that the borders and title add around the client area, at 96 and at 144
    // DPI.
    const FrameExtent f96{16, 39};
    const FrameExtent f144{24, 58};
    HostWindowOptions o;
    o.client_width = 800;
    o.client_height = 600;

    // The client size is left alone, but the frame is still the one for 144 DPI: 800 + 24 and 600
    // + 58.
    auto s = initial_window_size(o, 144, WindowRect{0, 0, 1920, 1040}, f96, f144);
    EXPECT_EQ(s.client_width, 800);  // no scaling without scale_for_dpi
    EXPECT_EQ(s.client_height, 600);
    EXPECT_EQ(s.outer_width, 824);
    EXPECT_EQ(s.outer_height, 658);
    EXPECT_FALSE(s.shrunk);

    // The requested size is now the outer one, so the frame comes off it: 800 - 16 and 600 - 39.
    o.size_includes_frame = true;
    s = initial_window_size(o, 96, std::nullopt, f96, f96);
    EXPECT_EQ(s.client_width, 784);
    EXPECT_EQ(s.client_height, 561);
    EXPECT_EQ(s.outer_width, 800);
    EXPECT_EQ(s.outer_height, 600);

    o.client_width = 10;  // smaller than the frame: at least 1 by 1
    o.client_height = 10;
    s = initial_window_size(o, 96, std::nullopt, f96, f96);
    EXPECT_EQ(s.client_width, 1);
    EXPECT_EQ(s.client_height, 1);

    // Starts from fresh options, since size_includes_frame set above would otherwise carry over
    // into the DPI cases.
    o = HostWindowOptions{};
    o.scale_for_dpi = true;
    o.client_width = 800;
    o.client_height = 600;
    // 800 * 144 / 96 = 1200 and 600 * 144 / 96 = 900. With the frame that is 1224 by 958, which
    // still fits the work area.
    s = initial_window_size(o, 144, WindowRect{0, 0, 1920, 1040}, f96, f144);
    EXPECT_EQ(s.client_width, 1200);
    EXPECT_EQ(s.client_height, 900);
    EXPECT_FALSE(s.shrunk);

    // 1920x1344 at 144 DPI does not fit 1920x1040 less the frame: shrunk by
    // the smaller factor, keeping the aspect ratio.
    o.client_width = 1280;
    o.client_height = 896;
    s = initial_window_size(o, 144, WindowRect{0, 0, 1920, 1040}, f96, f144);
    EXPECT_TRUE(s.shrunk);
    // Room for the client is 1920 - 24 = 1896 by 1040 - 58 = 982, so height decides with 0.7307
    // and the width 1402.86 is cut to 1402. The test uses the same floating-point steps as it
    // expects of the code, so that cutting to whole pixels agrees.
    const double factor = std::min(982.0 / 1344.0, 1896.0 / 1920.0);
    EXPECT_EQ(s.client_width, static_cast<std::int32_t>(1920 * factor));
    EXPECT_EQ(s.client_height, static_cast<std::int32_t>(1344 * factor));
    EXPECT_EQ(s.outer_width, s.client_width + 24);
    EXPECT_EQ(s.outer_height, s.client_height + 58);

    // Without a work area nothing shrinks.
    s = initial_window_size(o, 144, std::nullopt, f96, f144);
    EXPECT_EQ(s.client_width, 1920);
    EXPECT_EQ(s.client_height, 1344);
    EXPECT_FALSE(s.shrunk);

    // A work area smaller than the frame gives no room: nothing shrinks.
    s = initial_window_size(o, 144, WindowRect{0, 0, 20, 20}, f96, f144);
    EXPECT_FALSE(s.shrunk);
}

TEST(FitRectToMonitors, SizeLimitsAndTitleStrip) {
    // One monitor's work area, shorter than a 1080-line screen as if a taskbar took 40 lines.
    const std::vector<WindowRect> one{{0, 0, 1920, 1040}};
    const struct {
        const char* what;
        WindowRect rect;
        bool valid;
    } cases[] = {
        {"159 wide", {100, 100, 259, 700}, false},
        {"160 by 120", {100, 100, 260, 220}, true},
        {"119 tall", {100, 100, 400, 219}, false},
        {"wider than 16384", {0, 0, 16385, 600}, false},
        {"strip overlaps by 63", {1857, 100, 2500, 600}, false},
        {"strip overlaps by 64", {1856, 100, 2500, 600}, true},
        {"strip overlaps 15 high", {100, 1025, 900, 1600}, false},
        {"strip overlaps 16 high", {100, 1024, 900, 1600}, true},
        {"strip above the area", {100, -40, 900, 600}, false},
        {"no monitor", {5000, 5000, 5800, 5600}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fit_rect_to_monitors(c.rect, one).valid, c.valid) << c.what;
    // Without monitors there is nothing to overlap, so even an ordinary rect is refused.
    EXPECT_FALSE(fit_rect_to_monitors({0, 0, 800, 600}, {}).valid);
}

TEST(FitRectToMonitors, KeepsFittingRectsAndShrinksLargeOnes) {
    const std::vector<WindowRect> one{{0, 0, 1920, 1040}};
    // Partly off the monitor but no larger than it: unchanged.
    const WindowRect partly{1500, 800, 2300, 1400};
    auto fit = fit_rect_to_monitors(partly, one);
    EXPECT_TRUE(fit.valid);
    EXPECT_EQ(fit.rect, partly);

    // 3000 x 2000 on a 1920 x 1040 area: the area's size, inside it.
    fit = fit_rect_to_monitors({-100, 10, 2900, 2010}, one);
    EXPECT_TRUE(fit.valid);
    EXPECT_EQ(fit.rect, (WindowRect{0, 0, 1920, 1040}));
    // The same size from another left edge gives the same result, so the position is corrected
    // along with the size.
    fit = fit_rect_to_monitors({500, 10, 3500, 2010}, one);
    EXPECT_EQ(fit.rect, (WindowRect{0, 0, 1920, 1040}));

    // Only the height is too large: the width and left stay.
    fit = fit_rect_to_monitors({100, 200, 900, 1400}, one);
    EXPECT_EQ(fit.rect, (WindowRect{100, 0, 900, 1040}));
}

TEST(FitRectToMonitors, LargestStripOverlapWinsEarlierOnTies) {
    const std::vector<WindowRect> two{{0, 0, 1920, 1040}, {1920, 0, 3200, 1000}};
    // The strip lies more on the second monitor, which is too small for it.
    auto fit = fit_rect_to_monitors({1800, 100, 3300, 1200}, two);
    EXPECT_TRUE(fit.valid);
    EXPECT_EQ(fit.rect, (WindowRect{1920, 0, 3200, 1000}));
    // Equal overlaps: the first area is kept (and the rect fits it).
    const std::vector<WindowRect> twins{{0, 0, 1000, 1000}, {1000, 0, 2000, 1000}};
    // 500 columns lie on each. The width of 1000 fits as it is, but the height is cut, and a rect
    // that is cut is also moved inside the area, so left goes from 500 to 0. Had the second
    // monitor won, left would be 1000.
    fit = fit_rect_to_monitors({500, 0, 1500, 1100}, twins);
    EXPECT_EQ(fit.rect, (WindowRect{0, 0, 1000, 1000}));
}

// Stands in for the settings, so that the scaling is tested without them. An empty rect means that
// no window was saved.
class FixedSource final : public SavedWindowSource {
public:
    FixedSource(std::optional<WindowRect> rect, bool pixels) : rect_(rect), pixels_(pixels) {}
    std::optional<WindowRect> saved_windowed_rect() const override { return rect_; }
    bool window_units_are_pixels() const override { return pixels_; }

private:
    std::optional<WindowRect> rect_;
    bool pixels_;
};

TEST(ScaleSavedRect, UnitsAndDpi) {
    const WindowRect r{100, 50, 900, 650};
    EXPECT_FALSE(scale_saved_rect(FixedSource(std::nullopt, false), 144).valid);

    auto s = scale_saved_rect(FixedSource(r, true), 144);  // pixels: never scaled
    EXPECT_TRUE(s.valid);
    EXPECT_FALSE(s.scaled);
    EXPECT_EQ(s.rect, r);

    // 96 DPI is the base at which the saved units equal pixels, so scaled stays false though the
    // units are not pixels.
    s = scale_saved_rect(FixedSource(r, false), 96);
    EXPECT_TRUE(s.valid);
    EXPECT_FALSE(s.scaled);
    EXPECT_EQ(s.rect, r);

    s = scale_saved_rect(FixedSource(r, false), 144);  // grows by half
    EXPECT_TRUE(s.valid);
    EXPECT_TRUE(s.scaled);
    EXPECT_EQ(s.rect, (WindowRect{150, 75, 1350, 975}));

    // Each edge is scaled and rounded by itself: -3.75 to -4, 1.25 to 1, 6.25 to 6 and 8.75 to 9.
    // The width follows from the edges, 8 becoming 10.
    s = scale_saved_rect(FixedSource(WindowRect{-3, 1, 5, 7}, false), 120);  // MulDiv rounding
    EXPECT_EQ(s.rect, (WindowRect{-4, 1, 6, 9}));
}

TEST(ScaleSavedRect, ReadsThePortSettings) {
    PortSettings settings;
    // has_window is still false, so whatever settings.window holds is not used.
    EXPECT_FALSE(scale_saved_rect(PortSettingsWindowSource(settings), 144).valid);

    settings.has_window = true;
    settings.window = {10, 20, 650, 500};
    // 192 DPI is twice the base, so every edge doubles.
    auto s = scale_saved_rect(PortSettingsWindowSource(settings), 192);
    EXPECT_TRUE(s.scaled);
    EXPECT_EQ(s.rect, (WindowRect{20, 40, 1300, 1000}));

    settings.set_window_units_pixels();
    s = scale_saved_rect(PortSettingsWindowSource(settings), 192);
    EXPECT_FALSE(s.scaled);
    EXPECT_EQ(s.rect, (WindowRect{10, 20, 650, 500}));

    // Replaces the entry that marks pixels. The value is checked when the rect is read, not when
    // it is set, so the error comes from scale_saved_rect.
    settings.entries = {{"window_units", "dips"}};
    try {
        scale_saved_rect(PortSettingsWindowSource(settings), 192);
        FAIL() << "a bad window_units value must raise";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Port settings: window_units must be pixels, not dips");
    }
}

TEST(AspectBars, PillarsLetterboxesAndNone) {
    // 16:9: picture 1440 wide, bars of 240 each side.
    EXPECT_EQ(aspect_bars(1920, 1080),
              (std::vector<AspectBar>{{0, 0, 240, 1080}, {1680, 0, 240, 1080}}));
    // 796x448 (the native wide back buffer): picture (448*8+3)/6 = 597.
    EXPECT_EQ(aspect_bars(796, 448), (std::vector<AspectBar>{{0, 0, 99, 448}, {696, 0, 100, 448}}));
    // Tall: picture 600*6/8 = 450 high.
    EXPECT_EQ(aspect_bars(600, 1000),
              (std::vector<AspectBar>{{0, 0, 600, 275}, {0, 725, 600, 275}}));
    // Exactly 4:3 leaves nothing over. No bars means an empty list, not bars of size 0.
    EXPECT_TRUE(aspect_bars(640, 480).empty());
    EXPECT_TRUE(aspect_bars(0, 0).empty());
    EXPECT_TRUE(aspect_bars(1, 1).empty());
}

}  // namespace
// Goes through the settings text and back, as between two runs of the program. The pixel mark has
// to survive along with the rect: without it the read at 144 DPI would give 300, 150, 1260, 870,
// and a window would grow by half at each start.
TEST(SavedWindowPlacement, StoredBackInPixelsAndReadUnscaled) {
    PortSettings settings = parse_port_settings("vsync=0\nwindow=1,2,3,4\n");
    store_window_placement(settings, WindowRect{200, 100, 840, 580});
    EXPECT_EQ(settings.window, (PortWindowRect{200, 100, 840, 580}));
    EXPECT_TRUE(settings.window_units());
    EXPECT_FALSE(settings.vsync);  // the other lines stay
    const PortSettings again = parse_port_settings(new_port_settings_text(settings));
    const ScaledRect read = scale_saved_rect(PortSettingsWindowSource(again), 144);
    EXPECT_TRUE(read.valid);
    EXPECT_FALSE(read.scaled);
    EXPECT_EQ(read.rect, (WindowRect{200, 100, 840, 580}));
}

}  // namespace tovik
