// Frames drawn on the offscreen device (Vulkan on lavapipe here) and read
// back through capture: the pixels a model of the GUI program gives, exact
// inside primitives and within one pixel of their edges.
#include "gui_offscreen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "display_settings.h"
#include "error_text.h"
#include "mod_set.h"
#include "renderer_choice.h"
#include "temp_dir.h"
#include "vulkan_test_support.h"
#include "wide_mod_fixture.h"

namespace gui_offscreen_test {

using tovik::GuiBatch;
using tovik::GuiRenderer;
using tovik::GuiVertex;
using tovik::test::error_of;
namespace gfx = tovik::gfx;

// Capture::at takes its row length from kWidth, and pixel_of uses half of each size, 320 and 224.
// A change here also moves the pixel numbers written out in the tests.
constexpr std::uint32_t kWidth = 640, kHeight = 448;

using Pixel = std::array<std::uint8_t, 4>;  // blue, green, red, alpha as stored

// Holds the bytes of one captured BMP file, read into memory, so it stays valid when a later
// capture writes to the same path. It fits 640-pixel rows; the 1280 x 720 tests index their files
// with a lambda of their own.
struct Capture {
    std::vector<std::uint8_t> file;
    Pixel at(std::uint32_t x, std::uint32_t y) const {
        // The two BMP headers take 14 + 40 = 54 bytes, then rows follow top first at four bytes a
        // pixel without padding. Pixel (1, 2) starts at 54 + (2 x 640 + 1) x 4 = 5178. Nothing
        // here checks bounds, so x and y must lie inside the target.
        const std::size_t o = 54 + (std::size_t(y) * kWidth + x) * 4;
        return {file[o], file[o + 1], file[o + 2], file[o + 3]};
    }
};

// Colour components are integers in which 128 stands for 1.0, so 300 is over-bright. The default s
// and t are one corner of the image that rect spreads from 2048 to 2049.
GuiVertex vertex(float x, float y, std::array<std::int32_t, 4> c, float s = 2048, float t = 2048,
                 float z = 0) {
    GuiVertex v;
    v.x = x;
    v.y = y;
    v.z = z;
    v.w = 1;
    v.r = c[0];
    v.g = c[1];
    v.b = c[2];
    v.a = c[3];
    v.s = s;
    v.t = t;
    return v;
}

// Builds two triangles from six listed vertices. GUI y points up from the centre of the target, so
// y0 is the top edge and the larger number: the tests pass 100 for y0 and -20 for y1.
GuiBatch rect(float x0, float y0, float x1, float y1, std::array<std::int32_t, 4> c,
              std::uint32_t flags = 0) {
    GuiBatch b = tovik::default_gui_batch();
    b.flush = tovik::kGuiTriangleFlush;
    b.flags = flags;
    // The top right and bottom left corners appear twice because both triangles share that
    // diagonal. s and t grow by exactly 1 across the rectangle, so a texture shows once, its first
    // row at the top.
    b.vertices = {vertex(x0, y0, c, 2048, 2048), vertex(x1, y0, c, 2049, 2048),
                  vertex(x0, y1, c, 2048, 2049), vertex(x0, y1, c, 2048, 2049),
                  vertex(x1, y0, c, 2049, 2048), vertex(x1, y1, c, 2049, 2049)};
    b.strips = {6};
    return b;
}

// The pixel whose centre lies at GUI (x, y) on the 640 x 448 target.
std::pair<std::uint32_t, std::uint32_t> pixel_of(float x, float y) {
    // The cast drops the fraction: (0.5, 0.5) gives 320.5 and 223.5, hence pixel (320, 223), whose
    // centre is that very point. The point must lie on the target, because a negative value does
    // not convert to unsigned.
    return {static_cast<std::uint32_t>(x + 320), static_cast<std::uint32_t>(224 - y)};
}

// What the GUI program writes: texel x colour/128, clamped, to 8 bits.
std::uint8_t unorm(float value) {
    // The clamp has to come before the cast, since 300/128 of full colour would otherwise pass 255
    // and not fit a byte. lround takes halves away from zero, so 0.5 becomes 127.5 and then 128.
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

// Every frame on the Vulkan device and, where it exists (Windows, Wine), on
// the Direct3D 11 one (hardware, else WARP): the same pixels on both.
class GuiOffscreen : public gfx::vulkan::testing_support::VulkanDeviceTest,
                     public ::testing::WithParamInterface<gfx::Renderer> {
protected:
    void SetUp() override {
        VulkanDeviceTest::SetUp();
        // A skip raised in the base SetUp returns from that function alone, so it has to be tested
        // for here before the device is used.
        if (IsSkipped()) return;
        if (GetParam() == gfx::Renderer::d3d11) {
            // The renderer choice outlives this test, so it is changed just for the making of the
            // device and then put back.
            const gfx::Renderer chosen = gfx::renderer();
            gfx::set_renderer(gfx::Renderer::d3d11);
            device = gfx::offscreen_device("Create GUI device");
            gfx::set_renderer(chosen);
            // A device whose name lacks these six characters is some other kind, and a run on it
            // would pass under the Direct3D name. The skip returns before a renderer is made,
            // which leaves TearDown a null pointer to reset.
            if (device->name().substr(0, 6) != "D3D11 ") GTEST_SKIP() << "no Direct3D 11 here";
        }
        renderer = std::make_unique<GuiRenderer>(device, kWidth, kHeight);
    }
    void TearDown() override {
        // The renderer was made on the device, so it goes before the base class tears its part
        // down.
        renderer.reset();
        VulkanDeviceTest::TearDown();
    }
    // Clears, draws and captures in that order; without the clear, a second frame in the same test
    // would be drawn over the first. The alpha of the default clear colour is 1, which is why
    // untouched pixels read back as 255.
    Capture frame(const tovik::GuiDrawList& list, std::array<float, 4> clear = {0, 0, 0, 1}) {
        renderer->clear(clear);
        renderer->draw(list);
        const auto path = dir.path() / "frame_f00001.bmp";
        renderer->capture(path);
        return {tovik::test::read_file_bytes(path)};
    }
    // Every pixel of the frame, against the model: inside the rectangle
    // [x0, x1) x [y0, y1) of pixels `inside`, elsewhere `outside`; pixels on
    // the rectangle's border may be either.
    void expect_rect(const Capture& c, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1,
                     std::uint32_t y1, Pixel inside, Pixel outside) {
        // Mismatches are counted to the end but just the first five are printed, so a wholly wrong
        // frame does not flood the log with 286,720 failures.
        int wrong = 0;
        for (std::uint32_t y = 0; y < kHeight; ++y)
            for (std::uint32_t x = 0; x < kWidth; ++x) {
                // True for the two pixel columns or rows that meet at a border: for x0 = 220 these
                // are 219 and 220. Writing x + 1 >= x0 avoids x0 - 1, which would wrap at zero in
                // unsigned arithmetic. The test follows each border line across the whole frame,
                // beyond the corners too.
                const bool edge = (x + 1 >= x0 && x <= x0) || (x + 1 >= x1 && x <= x1) ||
                                  (y + 1 >= y0 && y <= y0) || (y + 1 >= y1 && y <= y1);
                const bool in = x >= x0 && x < x1 && y >= y0 && y < y1;
                const Pixel got = c.at(x, y);
                // A border pixel may take either colour but no third one; a blend of the two falls
                // through and is counted as wrong.
                if (edge && (got == inside || got == outside)) continue;
                if (got != (in ? inside : outside) && wrong++ < 5)
                    ADD_FAILURE() << "pixel " << x << ", " << y << ": " << int(got[0]) << " "
                                  << int(got[1]) << " " << int(got[2]) << " " << int(got[3]);
            }
        EXPECT_EQ(wrong, 0);
    }

    tovik::test::TempDir dir;
    std::unique_ptr<GuiRenderer> renderer;
};

TEST_P(GuiOffscreen, ClearAndCaptureWriteTheWholeTarget) {
    const Capture c = frame({});
    // 640 x 448 x 4 = 1,146,880 bytes of pixels plus 54 of headers. This is an ASSERT because the
    // reads below index the file by these sizes.
    ASSERT_EQ(c.file.size(), 1146934u);
    EXPECT_EQ(c.file[0], 'B');
    std::int32_t stored_height = 0;
    // The height field starts at byte 22 of a BMP file. A negative height marks rows stored from
    // the top down, the order Capture::at counts in.
    std::memcpy(&stored_height, c.file.data() + 22, 4);
    EXPECT_EQ(stored_height, -448);  // rows run top first
    for (std::size_t i = 54; i < c.file.size(); i += 4)
        ASSERT_EQ((Pixel{c.file[i], c.file[i + 1], c.file[i + 2], c.file[i + 3]}),
                  (Pixel{0, 0, 0, 0xFF}))
            << i;
}

TEST_P(GuiOffscreen, OpaqueAndBlendedUntexturedBatches) {
    tovik::GuiDrawList list;
    list.batches.push_back(rect(-100, 100, 60, -20, {128, 64, 300, 128}, tovik::kGuiOpaqueFlag));
    // The untextured texel is 128/255: colour 128 gives 128, 64 gives 64,
    // an over-bright 300 (255/128) gives 255.
    const Pixel opaque{unorm(128.0f / 255 * 255.0f / 128), unorm(128.0f / 255 * 0.5f),
                       unorm(128.0f / 255), 255};
    Capture c = frame(list);
    // GUI x -100 to 60 becomes columns 220 to 380 by adding 320, and y 100 to -20 becomes rows 124
    // to 244 by subtracting from 224.
    expect_rect(c, 220, 124, 380, 244, opaque, {0, 0, 0, 255});

    // Blended over white: colour (0, 0, 0) at alpha 32 (0.25) leaves three
    // quarters of the white; the target's alpha stays 0.25 + 1 x 0.75.
    list.batches = {rect(-100, 100, 60, -20, {0, 0, 0, 32})};
    c = frame(list, {1, 1, 1, 1});
    // 255 x 0.75 = 191.25, stored as 191. The batch has no opaque flag this time, so its alpha
    // takes effect.
    expect_rect(c, 220, 124, 380, 244, {191, 191, 191, 255}, {255, 255, 255, 255});
}

TEST_P(GuiOffscreen, TexturedPointAndFilteredSampling) {
    tovik::Texture image;
    image.width = image.height = 2;
    // Red, green / blue, white.
    image.rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    renderer->set_texture(16, image);
    tovik::GuiDrawList list;
    // The rectangle is 200 x 200, so each of the four texels covers a quadrant of 100 x 100 around
    // the GUI origin. Colour 128 is 1.0 and leaves the texels as they are.
    GuiBatch b = rect(-100, 100, 100, -100, {128, 128, 128, 128},
                      tovik::kGuiTexturedFlag | tovik::kGuiOpaqueFlag);
    b.slot = 16;
    list.batches = {b};
    const Capture point = frame(list);
    struct Probe {
        float x, y;
        Pixel expected;
    };
    // Expected values are in stored order, so red reads {0, 0, 255, 255}. The last probe sits
    // right beside the centre, where filtering would mix the texels but point sampling still gives
    // pure red.
    for (const Probe& p : std::vector<Probe>{{-50, 50, {0, 0, 255, 255}},
                                             {50, 50, {0, 255, 0, 255}},
                                             {-50, -50, {255, 0, 0, 255}},
                                             {50, -50, {255, 255, 255, 255}},
                                             {-1, 1, {0, 0, 255, 255}}}) {
        const auto [x, y] = pixel_of(p.x, p.y);
        EXPECT_EQ(point.at(x, y), p.expected) << p.x << ", " << p.y;
    }
    // Filtered: the centre mixes all four texels evenly; the quadrants'
    // far corners keep their texel (clamped addressing).
    list.batches[0].texture_flags = tovik::kGuiFilteredTextureFlag;
    const Capture filtered = frame(list);
    const auto [cx, cy] = pixel_of(0.5f, 0.5f);
    const Pixel centre = filtered.at(cx, cy);
    // Each colour channel is 255 in two of the four texels and 0 in the other two, which averages
    // 127.5. The tolerance covers the pixel centre lying half a pixel from the exact middle and
    // the rounding of the filter.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(centre[k], 127.5, 3.0) << k;
    // This is pixel (220, 124), the top left one of the rectangle. It lies outside the centre of
    // the red texel, where wrapped addressing would blend in the colours from the opposite sides.
    const auto [rx, ry] = pixel_of(-99.5f, 99.5f);
    EXPECT_EQ(filtered.at(rx, ry), (Pixel{0, 0, 255, 255}));
}

TEST_P(GuiOffscreen, LinesAndSelectionBars) {
    tovik::GuiDrawList list;
    GuiBatch line = tovik::default_gui_batch();
    line.flush = tovik::kGuiLineFlush;
    line.strips = {2};
    line.vertices = {vertex(-10, 50, {0, 128, 0, 128}), vertex(-10, -50, {0, 128, 0, 128})};
    list.batches.push_back(line);
    GuiBatch bar = rect(100, 20, 200, -20, {128, 128, 0, 128});
    bar.shape = tovik::kSelectionBarShape;
    // Replaces the six vertices from rect with four in strip order: top left, top right, bottom
    // left, bottom right. The strip count has to drop to 4 with them.
    bar.vertices = {vertex(100, 20, {128, 128, 0, 128}), vertex(200, 20, {128, 128, 0, 128}),
                    vertex(100, -20, {128, 128, 0, 128}), vertex(200, -20, {128, 128, 0, 128})};
    bar.strips = {4};
    list.batches.push_back(bar);
    const Capture c = frame(list);
    const std::uint8_t half = unorm(128.0f / 255);
    // The line is one pixel wide: column 310 from row 174 to row 274.
    for (std::uint32_t y = 180; y < 270; ++y) {
        EXPECT_EQ(c.at(310, y), (Pixel{0, half, 0, 255})) << y;
        EXPECT_EQ(c.at(309, y), (Pixel{0, 0, 0, 255})) << y;
        EXPECT_EQ(c.at(311, y), (Pixel{0, 0, 0, 255})) << y;
    }
    // Column 470 is GUI x 150, the middle of the bar; column 530 lies past its right edge at 520.
    EXPECT_EQ(c.at(470, 224), (Pixel{0, half, half, 255}));
    EXPECT_EQ(c.at(530, 224), (Pixel{0, 0, 0, 255}));
}

TEST_P(GuiOffscreen, FigureBatchesTestDepth) {
    // Two figure triangles over the same pixels; the nearer one shows
    // whichever is drawn first.
    auto figure = [](float z, std::array<std::int32_t, 4> c) {
        GuiBatch b = tovik::default_gui_batch();
        b.flush = 0x2BFA90;
        // With its own clip matrix set to identity, the batch gives its vertices directly in clip
        // space: -0.5 to 0.5 covers columns 160 to 480 and rows 112 to 336.
        b.own_clip = true;
        b.clip_matrix = tovik::kGuiIdentity;
        b.vertices = {vertex(-0.5f, 0.5f, c, 2048, 2048, z), vertex(0.5f, 0.5f, c, 2048, 2048, z),
                      vertex(0, -0.5f, c, 2048, 2048, z)};
        b.strips = {3};
        return b;
    };
    const GuiBatch near = figure(0.2f, {0, 128, 0, 128}), far = figure(0.8f, {128, 0, 0, 128});
    const std::uint8_t half = unorm(128.0f / 255);
    // Drawing near first is the order that proves the depth test, since without it the far red
    // triangle would cover the green one.
    for (const auto& order : {std::vector<GuiBatch>{near, far}, std::vector<GuiBatch>{far, near}}) {
        tovik::GuiDrawList list;
        list.batches = order;
        const Capture c = frame(list);
        EXPECT_EQ(c.at(320, 200), (Pixel{0, half, 0, 255}));
        EXPECT_EQ(c.at(10, 10), (Pixel{0, 0, 0, 255}));
    }
}

TEST_P(GuiOffscreen, FadesAndBrightness) {
    renderer->clear({1, 1, 1, 1});
    renderer->draw_fade(renderer->target, kWidth, kHeight, 0x180);  // low byte 128
    const auto path = dir.path() / "fade.bmp";
    renderer->capture(path);
    Capture c{tovik::test::read_file_bytes(path)};
    // White 255 less 128 leaves 127, and alpha is untouched. The second probe is the last pixel of
    // the target, so the fade has to reach the far corner.
    EXPECT_EQ(c.at(5, 5), (Pixel{127, 127, 127, 255}));
    EXPECT_EQ(c.at(639, 447), (Pixel{127, 127, 127, 255}));

    renderer->clear({0.25f, 0.25f, 0.25f, 1});
    renderer->draw_brightness(renderer->target, kWidth, kHeight, 64);
    renderer->capture(path);
    c = Capture{tovik::test::read_file_bytes(path)};
    // The clear colour 0.25 is stored as about 64 and the pass adds 64 more; the tolerance of one
    // allows for rounding.
    EXPECT_NEAR(c.at(320, 224)[0], 64 + 64, 1);
    EXPECT_EQ(c.at(320, 224)[3], 255);
}

TEST_P(GuiOffscreen, VisionPassesOnTheDevice) {
    renderer->clear({0.5f, 0.5f, 0.5f, 1});
    tovik::Texture noise;
    noise.width = noise.height = 2;
    noise.rgba.assign(16, 0xFF);
    tovik::VisionParams params;
    params.fbmsk = 0xFF0000;  // blue cleared
    // The parameters hold a pointer to the local image, so noise must outlive the draw_vision
    // call.
    params.noise_image = &noise;
    params.tile_width = params.tile_height = 64;
    params.tile_alpha = 0;  // tiles drawn, nothing shown
    // The band is given in GUI coordinates, so 112 to -112 covers rows 112 to 336. The probes at
    // rows 20 and 224 fall on either side of its upper edge.
    params.band_top = 112;
    params.band_bottom = -112;
    params.band_alpha = 0.5f;
    // Tiles of 64 x 64 cover the target in 10 columns and 7 rows, hence 70. They are counted even
    // though their alpha is 0.
    EXPECT_EQ(renderer->draw_vision(renderer->target, kWidth, kHeight, params), 70u);
    const auto path = dir.path() / "vision.bmp";
    renderer->capture(path);
    const Capture c{tovik::test::read_file_bytes(path)};
    // Outside the band: grey without blue; inside: darkened by half. The
    // blur keeps flat areas flat.
    const Pixel outside = c.at(320, 20), inside = c.at(320, 224);
    EXPECT_EQ(outside[0], 0);
    EXPECT_NEAR(outside[1], 128, 2);
    EXPECT_NEAR(outside[2], 128, 2);
    EXPECT_NEAR(inside[2], 64, 2);
    EXPECT_EQ(inside[0], 0);
}

TEST_P(GuiOffscreen, WideSideFillOnTheDevice) {
    tovik::set_display_aspect(tovik::kAspectWide);
    GuiRenderer wide(device, 1280, 720);
    wide.wide_layout = true;
    wide.clear({1, 0, 0, 1});
    wide.draw_wide_fill(wide.target, 1280, 720);
    const auto path = dir.path() / "wide.bmp";
    wide.capture(path);
    // The aspect is shared state, so it is restored before the first assertion; a failed ASSERT
    // returns at once and would otherwise leave later tests wide.
    tovik::set_display_aspect(0);
    const auto file = tovik::test::read_file_bytes(path);
    ASSERT_EQ(file.size(), 1280u * 720 * 4 + 54);
    auto at = [&](std::size_t x, std::size_t y) {
        const std::size_t o = 54 + (y * 1280 + x) * 4;
        return Pixel{file[o], file[o + 1], file[o + 2], file[o + 3]};
    };
    // The sides are the blurred picture at 0.45; the 4:3 picture is kept.
    for (std::size_t x : {0u, 100u, 1180u, 1279u}) {
        EXPECT_NEAR(at(x, 360)[2], 0.45 * 255, 2) << x;
        EXPECT_EQ(at(x, 360)[1], 0) << x;
    }
    EXPECT_EQ(at(640, 360), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(at(161, 10), (Pixel{0, 0, 255, 255}));
}

TEST_P(GuiOffscreen, WideBackgroundOnTheDevice) {
    // A 3:2 picture, red on the left half and blue on the right, on a
    // 1280 x 720 target: 1080 pixels wide at x 100, the clear colour beside.
    const auto picture = dir.path() / "wide32.png";
    // 12 x 8 keeps the 3:2 shape: at 720 rows it becomes 1080 wide, and (1280 - 1080) / 2 = 100
    // columns stay free on each side.
    tovik::test::write_picture(picture, 12, 8, {255, 0, 0}, {0, 0, 255});
    tovik::test::install_wide_mod_set(dir.path(), {{"menu", {picture}}});
    GuiRenderer wide(device, 1280, 720);
    wide.wide_layout = true;
    wide.clear({0, 1, 0, 1});
    const bool drawn = wide.draw_wide_background("menu.tdx", wide.target, 1280, 720);
    // The installed set is shared state too and is removed before ASSERT_TRUE can leave the test.
    tovik::mods::install_mod_set(nullptr);
    ASSERT_TRUE(drawn);
    const auto path = dir.path() / "backdrop.bmp";
    wide.capture(path);
    const auto file = tovik::test::read_file_bytes(path);
    ASSERT_EQ(file.size(), 1280u * 720 * 4 + 54);
    auto at = [&](std::size_t x, std::size_t y) {
        const std::size_t o = 54 + (y * 1280 + x) * 4;
        return Pixel{file[o], file[o + 1], file[o + 2], file[o + 3]};
    };
    // The columns probed stand about two pixels either side of the borders at 100 and 1180, where
    // filtering could mix colours. Rows 0 and 719 show that the picture fills the full height.
    for (std::size_t y : {0u, 360u, 719u}) {
        EXPECT_EQ(at(98, y), (Pixel{0, 255, 0, 255})) << y;
        EXPECT_EQ(at(102, y), (Pixel{0, 0, 255, 255})) << y;
        EXPECT_EQ(at(500, y), (Pixel{0, 0, 255, 255})) << y;
        EXPECT_EQ(at(780, y), (Pixel{255, 0, 0, 255})) << y;
        EXPECT_EQ(at(1177, y), (Pixel{255, 0, 0, 255})) << y;
        EXPECT_EQ(at(1181, y), (Pixel{0, 255, 0, 255})) << y;
    }
}

TEST_P(GuiOffscreen, TheSharedOffscreenRendererNeverMoves) {
    std::unique_ptr<GuiRenderer> shared;
    const std::string error = error_of([&] { shared = tovik::create_offscreen(64, 32); });
    // Failing to create the shared device means the machine has none to offer, so the error text
    // becomes the reason for the skip.
    if (!error.empty()) GTEST_SKIP() << error;
    EXPECT_FALSE(shared->resettable);
    EXPECT_EQ(shared->target->desc().width, 64u);
    EXPECT_EQ(shared->target->desc().format, gfx::format_bgra8);
    // The device passed in is a working one; the refusal comes from resettable being false.
    EXPECT_EQ(error_of([&] { shared->reset_device(device); }),
              "GUI renderer: an offscreen renderer has no device to reset");
}

INSTANTIATE_TEST_SUITE_P(Devices, GuiOffscreen,
                         ::testing::Values(gfx::Renderer::vulkan, gfx::Renderer::d3d11),
                         [](const ::testing::TestParamInfo<gfx::Renderer>& device_info) {
                             return device_info.param == gfx::Renderer::vulkan ? "Vulkan"
                                                                               : "Direct3D11";
                         });

}  // namespace gui_offscreen_test
