/*
 * Checks overlay text in two stages: lines become an image of pixels, then that image is uploaded
 * to a texture and copied onto a render target. The first stage is compared with a reference image
 * and fixed sizes. The second runs on a recording device, whose executed commands and texel bytes
 * the tests read back. An overlay keeps its texture from one draw to the next, so the order of
 * draws within a test decides which of them upload. The device loss mark lives outside the overlay
 * and has to be cleared before drawing works again.
 */
#include "frame_overlay.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "device_lost.h"
#include "overlay_reference.h"
#include "recording_device.h"

namespace tovik {
namespace {

TEST(OverlayText, SizesAndTheWholeFontAgainstItsTable) {
    // The sizes tested here follow 6 pixels a character plus 5, and 9 a line plus 4, all times the
    // scale: six characters in one line give 6 * 6 + 5 = 41 by 9 + 4 = 13.
    const OverlayImage one = rasterize_overlay_text({"ABCDEF"}, 1);
    EXPECT_EQ(one.width, 41u);
    EXPECT_EQ(one.height, 13u);
    EXPECT_EQ(one.pixels.size(), 41u * 13u);
    const OverlayImage two = rasterize_overlay_text({"ABCDEF"}, 2);
    EXPECT_EQ(two.width, 82u);
    EXPECT_EQ(two.height, 26u);
    for (int scale : {1, 2, 3}) {
        const auto lines = all_glyph_lines();
        const OverlayImage image = rasterize_overlay_text(lines, scale);
        const OverlayImage expected = reference_overlay(lines, scale);
        ASSERT_EQ(image.width, expected.width);
        ASSERT_EQ(image.height, expected.height);
        EXPECT_EQ(image.pixels, expected.pixels) << "scale " << scale;
    }
}

TEST(OverlayText, CaseUnknownCharactersAndEmptyText) {
    EXPECT_EQ(rasterize_overlay_text({"frame 12: ok"}, 1).pixels,
              rasterize_overlay_text({"FRAME 12: OK"}, 1).pixels);
    // Characters the font lacks leave their cell blank.
    EXPECT_EQ(rasterize_overlay_text({"A!B_C"}, 2).pixels,
              rasterize_overlay_text({"A B C"}, 2).pixels);
    // Spaces count as characters: two of them still make a 17 x 13 image, all background. Only
    // lines without any character, or a scale of 0, give the zero width expected below.
    EXPECT_EQ(rasterize_overlay_text({"  "}, 1).pixels,
              std::vector<std::uint32_t>(17 * 13, overlay_background));
    EXPECT_EQ(rasterize_overlay_text({}, 1).width, 0u);
    EXPECT_EQ(rasterize_overlay_text({"", ""}, 1).width, 0u);
    EXPECT_EQ(rasterize_overlay_text({"ABC"}, 0).width, 0u);
    // Lines of different lengths: the longest sets the width.
    const OverlayImage two = rasterize_overlay_text({"AB", "ABCD"}, 1);
    // Four characters decide the width, 4 * 6 + 5 = 29, and two lines the height, 2 * 9 + 4 = 22.
    EXPECT_EQ(two.width, 29u);
    EXPECT_EQ(two.height, 22u);
}

class OverlayDraw : public ::testing::Test {
protected:
    void SetUp() override {
        // The mark outlives a single overlay or device, and a draw does nothing while it is set.
        // It is cleared before and after each test so that one test's loss cannot silence the
        // draws of the next.
        clear_device_loss();
        device = std::make_shared<gfx::RecordingDevice>();
        target = make_target(*device, 320, 200);
    }
    void TearDown() override { clear_device_loss(); }

    // Takes the device as a parameter because some tests need a target on a second device, not on
    // the fixture's own.
    static std::shared_ptr<gfx::Texture> make_target(gfx::Device& on, std::uint32_t w,
                                                     std::uint32_t h) {
        gfx::TextureDesc desc;
        desc.width = w;
        desc.height = h;
        desc.format = gfx::format_bgra8;
        desc.bind = gfx::bind_render_target;
        return on.create_texture(desc, nullptr, {"overlay test target", "overlay test view"});
    }

    std::uint32_t pixel(int x, int y) const {
        // The row length is fixed at 320 texels of 4 bytes, so this reads correctly only from a
        // target 320 wide, with x and y inside it. The cast is unchecked: the target must come
        // from a recording device.
        const auto& texels = static_cast<gfx::RecordingTexture&>(*target).subresources[0];
        std::uint32_t word;
        std::memcpy(&word, texels.data() + (std::size_t(y) * 320 + x) * 4, 4);
        return word;
    }

    // Commands of a kind in everything executed since the last call.
    int count(gfx::RecordingDevice& on, gfx::CommandKind kind) {
        // The device's list of executed work is not emptied here, so the result is a running total
        // for that device. Expected values therefore climb through a test, and an unchanged number
        // means that the last draw added no such command.
        int n = 0;
        for (const auto& list : on.executed())
            for (const auto& command : list.commands) n += command.kind == kind;
        return n;
    }

    std::shared_ptr<gfx::RecordingDevice> device;
    std::shared_ptr<gfx::Texture> target;
    // Declared last, so it is destroyed before the target and the device it has drawn with.
    FrameOverlay overlay;
};

TEST_F(OverlayDraw, CopiesTheImageOpaqueAndUploadsOnlyChanges) {
    overlay.draw(*device, target, 320, 200, {"FPS 60"}, 10, 20, 1);
    const OverlayImage image = rasterize_overlay_text({"FPS 60"}, 1);
    for (std::uint32_t y = 0; y < image.height; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x)
            ASSERT_EQ(pixel(10 + x, 20 + y), image.pixels[y * image.width + x]) << x << "," << y;
    EXPECT_EQ(pixel(9, 20), 0u);  // nothing around it
    // The texture is larger than the 41 x 13 image, so this pixel, at x 51, would change if more
    // than the image's own part were copied.
    EXPECT_EQ(pixel(10 + image.width, 20), 0u);
    EXPECT_EQ(overlay.texture_width(), 256u);
    EXPECT_EQ(overlay.texture_height(), 64u);
    EXPECT_EQ(count(*device, gfx::CommandKind::update_texture), 1);
    EXPECT_EQ(count(*device, gfx::CommandKind::copy_region), 1);

    overlay.draw(*device, target, 320, 200, {"FPS 60"}, 10, 20, 1);
    EXPECT_EQ(count(*device, gfx::CommandKind::update_texture), 1);  // unchanged: copy only
    EXPECT_EQ(count(*device, gfx::CommandKind::copy_region), 2);
    // The latest command list holds the copy alone, with no upload beside it.
    EXPECT_EQ(device->executed().back().commands.size(), 1u);

    // Remembers where the call log stands, so that the loop below looks only at calls made by the
    // next draw. Searching backwards from position 0 matches a prefix only.
    const auto calls_before = device->calls().size();
    overlay.draw(*device, target, 320, 200, {"FPS 59"}, 10, 20, 1);  // fits: same texture
    EXPECT_EQ(count(*device, gfx::CommandKind::update_texture), 2);
    for (std::size_t i = calls_before; i < device->calls().size(); ++i)
        EXPECT_EQ(device->calls()[i].rfind("create_texture", 0), std::string::npos);

    // After a reset even the same text has to be uploaded again, which brings the total to 3.
    overlay.reset();
    overlay.draw(*device, target, 320, 200, {"FPS 59"}, 10, 20, 1);
    EXPECT_EQ(count(*device, gfx::CommandKind::update_texture), 3);
    EXPECT_EQ(device->calls().back(), "execute");
}

// The application pause's notice stands at the target's centre, at the
// largest scale asked for that fits; a target too small for it at any
// scale gets nothing.
TEST_F(OverlayDraw, TheCentredNoticeFitsTheTarget) {
    const std::vector<std::string> notice = application_pause_notice();
    ASSERT_FALSE(notice.empty());
    EXPECT_EQ(notice.front(), "       PAUSED");  // centred over the second line
    EXPECT_EQ(notice.back(), "ESC OR PAUSE RESUMES");
    struct Case {
        std::int32_t scale;
        std::int32_t drawn;  // the scale it is drawn at, 0 for none
    };
    // The last line's 20 characters need 125 pixels at scale 1, 250 at scale 2 and 375 at scale 3.
    // A target 320 wide therefore holds scale 2 at most, and a request for 9 comes down to 2.
    for (const Case& c : {Case{1, 1}, Case{2, 2}, Case{9, 2}}) {
        SCOPED_TRACE(c.scale);
        // A new target for each scale keeps the previous notice's pixels out of the checks around
        // the edges. The overlay is reset along with it, since its texture belonged to the old
        // device.
        device = std::make_shared<gfx::RecordingDevice>();
        target = make_target(*device, 320, 200);
        overlay.reset();
        overlay.draw_centred(*device, target, 320, 200, notice, c.scale);
        const OverlayImage image = rasterize_overlay_text(notice, c.drawn);
        // The subtraction is unsigned and relies on the image fitting the target. An image 250
        // wide starts at x = (320 - 250) / 2 = 35.
        const int x = static_cast<int>(320 - image.width) / 2, y = static_cast<int>(200 - image.height) / 2;
        for (std::uint32_t row = 0; row < image.height; ++row)
            for (std::uint32_t column = 0; column < image.width; ++column)
                ASSERT_EQ(pixel(x + static_cast<int>(column), y + static_cast<int>(row)),
                          image.pixels[row * image.width + column])
                    << column << "," << row;
        EXPECT_EQ(pixel(x - 1, y), 0u);
        EXPECT_EQ(pixel(x, y - 1), 0u);
    }
    device = std::make_shared<gfx::RecordingDevice>();
    target = make_target(*device, 320, 200);
    // The size passed in, not the texture's own, sets the limit: 125 pixels do not fit into 40
    // even at scale 1. The new device starts its count at 0.
    overlay.draw_centred(*device, target, 40, 10, notice, 4);
    EXPECT_EQ(count(*device, gfx::CommandKind::copy_region), 0);
}

TEST_F(OverlayDraw, TheTextureGrowsOnlyAndFollowsTheDevice) {
    const std::string wide(50, 'W');  // 305 pixels
    overlay.draw(*device, target, 320, 200, {wide}, 0, 0, 1);
    EXPECT_EQ(overlay.texture_width(), 305u);
    EXPECT_EQ(overlay.texture_height(), 64u);
    overlay.draw(*device, target, 320, 200, {"A"}, 0, 0, 1);
    EXPECT_EQ(overlay.texture_width(), 305u);  // a smaller text keeps the texture
    // Too low: made again, for the image's size now.
    overlay.draw(*device, target, 320, 200, {"A", "B", "C", "D", "E", "F", "G"}, 0, 0, 1);
    // Seven lines need 7 * 9 + 4 = 67 rows, more than the 64 there are. The new texture does not
    // keep the old width of 305: it takes the larger of 256 and the image's 11.
    EXPECT_EQ(overlay.texture_width(), 256u);
    EXPECT_EQ(overlay.texture_height(), 67u);

    // Another device: a texture of its own, uploaded again.
    auto other = std::make_shared<gfx::RecordingDevice>();
    auto other_target = make_target(*other, 320, 200);
    overlay.draw(*other, other_target, 320, 200, {"A"}, 0, 0, 1);
    EXPECT_EQ(overlay.texture_width(), 256u);
    EXPECT_EQ(count(*other, gfx::CommandKind::update_texture), 1);
}

TEST_F(OverlayDraw, EdgesCutTheCopyAndOutsidePositionsDrawNothing) {
    overlay.draw(*device, target, 320, 200, {"ABCDEF"}, 300, 195, 1);  // 41 x 13
    const OverlayImage image = rasterize_overlay_text({"ABCDEF"}, 1);
    // From (300, 195) only 20 columns and 5 rows lie inside the target, so its last pixel shows
    // column 19 of row 4 of the image.
    EXPECT_EQ(pixel(319, 199), image.pixels[4 * image.width + 19]);
    EXPECT_EQ(pixel(300, 195), image.pixels[0]);
    const int copies = count(*device, gfx::CommandKind::copy_region);
    EXPECT_EQ(copies, 1);
    // 320 and 200 are the first positions past the right and bottom edges. A negative position
    // draws nothing at all, even where part of the image would reach into the target.
    for (auto [x, y] : {std::pair{320, 0}, {0, 200}, {-1, 0}, {0, -5}}) {
        overlay.draw(*device, target, 320, 200, {"ABCDEF"}, x, y, 1);
        EXPECT_EQ(count(*device, gfx::CommandKind::copy_region), copies) << x << "," << y;
    }
    // Text without characters and a null target are both accepted and add no copy.
    overlay.draw(*device, target, 320, 200, {"", ""}, 0, 0, 1);
    overlay.draw(*device, nullptr, 320, 200, {"A"}, 0, 0, 1);
    EXPECT_EQ(count(*device, gfx::CommandKind::copy_region), copies);
}

TEST_F(OverlayDraw, ALostDeviceEndsTheDrawSilently) {
    device->lose();
    // The draw itself meets the loss here: it lets no exception out and leaves the mark set for
    // others to find.
    EXPECT_NO_THROW(overlay.draw(*device, target, 320, 200, {"LOST"}, 0, 0, 1));
    EXPECT_TRUE(device_loss_marked());
    // While the loss is marked nothing is tried at all.
    auto fresh = std::make_shared<gfx::RecordingDevice>();
    auto fresh_target = make_target(*fresh, 320, 200);
    overlay.draw(*fresh, fresh_target, 320, 200, {"LOST"}, 0, 0, 1);
    EXPECT_TRUE(fresh->executed().empty());
    clear_device_loss();
    // With the mark cleared and the overlay reset, the same call on the same working device
    // uploads, so it was the mark that held the earlier draw back.
    overlay.reset();
    overlay.draw(*fresh, fresh_target, 320, 200, {"LOST"}, 0, 0, 1);
    EXPECT_EQ(count(*fresh, gfx::CommandKind::update_texture), 1);
}

}  // namespace
}  // namespace tovik
