#include "frame_overlay.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "device_lost.h"
#include "recording_device.h"

namespace tovik {
namespace {

// The font as its table gives it, written apart from the program's: the
// character, then its seven rows in hexadecimal, top row first, bit 4 the
// leftmost column.
const char* const font_table[] = {
    "0 0E 11 13 15 19 11 0E", "1 04 0C 04 04 04 04 0E", "2 0E 11 01 02 04 08 1F",
    "3 1F 02 04 02 01 11 0E", "4 02 06 0A 12 1F 02 02", "5 1F 10 1E 01 01 11 0E",
    "6 06 08 10 1E 11 11 0E", "7 1F 01 02 04 08 08 08", "8 0E 11 11 0E 11 11 0E",
    "9 0E 11 11 0F 01 02 0C", "A 0E 11 11 1F 11 11 11", "B 1E 11 11 1E 11 11 1E",
    "C 0E 11 10 10 10 11 0E", "D 1C 12 11 11 11 12 1C", "E 1F 10 10 1E 10 10 1F",
    "F 1F 10 10 1E 10 10 10", "G 0E 11 10 17 11 11 0F", "H 11 11 11 1F 11 11 11",
    "I 0E 04 04 04 04 04 0E", "J 07 02 02 02 02 12 0C", "K 11 12 14 18 14 12 11",
    "L 10 10 10 10 10 10 1F", "M 11 1B 15 15 11 11 11", "N 11 11 19 15 13 11 11",
    "O 0E 11 11 11 11 11 0E", "P 1E 11 11 1E 10 10 10", "Q 0E 11 11 11 15 12 0D",
    "R 1E 11 11 1E 14 12 11", "S 0F 10 10 0E 01 01 1E", "T 1F 04 04 04 04 04 04",
    "U 11 11 11 11 11 11 0E", "V 11 11 11 11 11 0A 04", "W 11 11 11 15 15 15 0A",
    "X 11 11 0A 04 0A 11 11", "Y 11 11 11 0A 04 04 04", "Z 1F 01 02 04 08 10 1F",
    ". 00 00 00 00 00 0C 0C", ": 00 0C 0C 00 0C 0C 00", "/ 00 01 02 04 08 10 00",
    "( 02 04 08 08 08 04 02", ") 08 04 02 02 02 04 08", "- 00 00 00 1F 00 00 00",
    "% 18 19 02 04 08 13 03", "= 00 00 1F 00 1F 00 00", "  00 00 00 00 00 00 00",
};

// Whether the pixel at column `x`, row `y` of character `c` is lit.
bool lit(char c, int x, int y) {
    for (const char* entry : font_table) {
        if (entry[0] != c) continue;
        unsigned rows[7];
        std::sscanf(entry + 2, "%x %x %x %x %x %x %x", &rows[0], &rows[1], &rows[2], &rows[3],
                    &rows[4], &rows[5], &rows[6]);
        return (rows[y] >> (4 - x)) & 1;
    }
    return false;
}

// A pixel-by-pixel rendering of upper-case text: cells of 6 x 9, the text
// three cells' units in from the edges.
OverlayImage reference(const std::vector<std::string>& lines, int s) {
    OverlayImage image;
    std::size_t longest = 0;
    for (const auto& line : lines) longest = std::max(longest, line.size());
    image.width = s * (6 * longest + 5);
    image.height = s * (9 * lines.size() + 4);
    image.pixels.resize(std::size_t{image.width} * image.height);
    for (std::uint32_t py = 0; py < image.height; ++py) {
        for (std::uint32_t px = 0; px < image.width; ++px) {
            const int ux = static_cast<int>(px) / s - 3, uy = static_cast<int>(py) / s - 3;
            bool on = false;
            if (ux >= 0 && uy >= 0 && ux % 6 < 5 && uy % 9 < 7) {
                const std::size_t line = uy / 9, column = ux / 6;
                if (line < lines.size() && column < lines[line].size())
                    on = lit(lines[line][column], ux % 6, uy % 9);
            }
            image.pixels[std::size_t{py} * image.width + px] = on ? 0xFFF8F8F0u : 0xFF101018u;
        }
    }
    return image;
}

std::vector<std::string> all_glyph_lines() {
    std::vector<std::string> lines(1);
    for (const char* entry : font_table) {
        if (lines.back().size() == 16) lines.emplace_back();
        lines.back() += entry[0];
    }
    return lines;
}

TEST(OverlayText, SizesAndTheWholeFontAgainstItsTable) {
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
        const OverlayImage expected = reference(lines, scale);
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
    EXPECT_EQ(rasterize_overlay_text({"  "}, 1).pixels,
              std::vector<std::uint32_t>(17 * 13, overlay_background));
    EXPECT_EQ(rasterize_overlay_text({}, 1).width, 0u);
    EXPECT_EQ(rasterize_overlay_text({"", ""}, 1).width, 0u);
    EXPECT_EQ(rasterize_overlay_text({"ABC"}, 0).width, 0u);
    // Lines of different lengths: the longest sets the width.
    const OverlayImage two = rasterize_overlay_text({"AB", "ABCD"}, 1);
    EXPECT_EQ(two.width, 29u);
    EXPECT_EQ(two.height, 22u);
}

class OverlayDraw : public ::testing::Test {
protected:
    void SetUp() override {
        clear_device_loss();
        device = std::make_shared<gfx::RecordingDevice>();
        target = make_target(*device, 320, 200);
    }
    void TearDown() override { clear_device_loss(); }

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
        const auto& texels = static_cast<gfx::RecordingTexture&>(*target).subresources[0];
        std::uint32_t word;
        std::memcpy(&word, texels.data() + (std::size_t(y) * 320 + x) * 4, 4);
        return word;
    }

    // Commands of a kind in everything executed since the last call.
    int count(gfx::RecordingDevice& on, gfx::CommandKind kind) {
        int n = 0;
        for (const auto& list : on.executed())
            for (const auto& command : list.commands) n += command.kind == kind;
        return n;
    }

    std::shared_ptr<gfx::RecordingDevice> device;
    std::shared_ptr<gfx::Texture> target;
    FrameOverlay overlay;
};

TEST_F(OverlayDraw, CopiesTheImageOpaqueAndUploadsOnlyChanges) {
    overlay.draw(*device, target, 320, 200, {"FPS 60"}, 10, 20, 1);
    const OverlayImage image = rasterize_overlay_text({"FPS 60"}, 1);
    for (std::uint32_t y = 0; y < image.height; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x)
            ASSERT_EQ(pixel(10 + x, 20 + y), image.pixels[y * image.width + x]) << x << "," << y;
    EXPECT_EQ(pixel(9, 20), 0u);  // nothing around it
    EXPECT_EQ(pixel(10 + image.width, 20), 0u);
    EXPECT_EQ(overlay.texture_width(), 256u);
    EXPECT_EQ(overlay.texture_height(), 64u);
    EXPECT_EQ(count(*device, gfx::CommandKind::update_texture), 1);
    EXPECT_EQ(count(*device, gfx::CommandKind::copy_region), 1);

    overlay.draw(*device, target, 320, 200, {"FPS 60"}, 10, 20, 1);
    EXPECT_EQ(count(*device, gfx::CommandKind::update_texture), 1);  // unchanged: copy only
    EXPECT_EQ(count(*device, gfx::CommandKind::copy_region), 2);
    EXPECT_EQ(device->executed().back().commands.size(), 1u);

    const auto calls_before = device->calls().size();
    overlay.draw(*device, target, 320, 200, {"FPS 59"}, 10, 20, 1);  // fits: same texture
    EXPECT_EQ(count(*device, gfx::CommandKind::update_texture), 2);
    for (std::size_t i = calls_before; i < device->calls().size(); ++i)
        EXPECT_EQ(device->calls()[i].rfind("create_texture", 0), std::string::npos);

    overlay.reset();
    overlay.draw(*device, target, 320, 200, {"FPS 59"}, 10, 20, 1);
    EXPECT_EQ(count(*device, gfx::CommandKind::update_texture), 3);
    EXPECT_EQ(device->calls().back(), "execute");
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
    EXPECT_EQ(pixel(319, 199), image.pixels[4 * image.width + 19]);
    EXPECT_EQ(pixel(300, 195), image.pixels[0]);
    const int copies = count(*device, gfx::CommandKind::copy_region);
    EXPECT_EQ(copies, 1);
    for (auto [x, y] : {std::pair{320, 0}, {0, 200}, {-1, 0}, {0, -5}}) {
        overlay.draw(*device, target, 320, 200, {"ABCDEF"}, x, y, 1);
        EXPECT_EQ(count(*device, gfx::CommandKind::copy_region), copies) << x << "," << y;
    }
    overlay.draw(*device, target, 320, 200, {"", ""}, 0, 0, 1);
    overlay.draw(*device, nullptr, 320, 200, {"A"}, 0, 0, 1);
    EXPECT_EQ(count(*device, gfx::CommandKind::copy_region), copies);
}

TEST_F(OverlayDraw, ALostDeviceEndsTheDrawSilently) {
    device->lose();
    EXPECT_NO_THROW(overlay.draw(*device, target, 320, 200, {"LOST"}, 0, 0, 1));
    EXPECT_TRUE(device_loss_marked());
    // While the loss is marked nothing is tried at all.
    auto fresh = std::make_shared<gfx::RecordingDevice>();
    auto fresh_target = make_target(*fresh, 320, 200);
    overlay.draw(*fresh, fresh_target, 320, 200, {"LOST"}, 0, 0, 1);
    EXPECT_TRUE(fresh->executed().empty());
    clear_device_loss();
    overlay.reset();
    overlay.draw(*fresh, fresh_target, 320, 200, {"LOST"}, 0, 0, 1);
    EXPECT_EQ(count(*fresh, gfx::CommandKind::update_texture), 1);
}

}  // namespace
}  // namespace tovik
