/*
 * Turns lines of text into a small opaque image and copies it onto a render target. draw_centred
 * only chooses a scale and a position and hands over to draw, which remembers the last lines and
 * scale and rasterises again when either differs. One texture is kept between calls and replaced
 * when the image outgrows it or the device changes; the pixels are uploaded once and copied on
 * each later draw. After a device is re-created, reset must be called before the next draw.
 */
#include "frame_overlay.h"

#include <algorithm>
#include <cctype>

#include "command_recording.h"
#include "device_lost.h"

namespace tovik {

namespace {

// One character as seven rows of five columns, one byte a row with the upper three bits unused.
struct Glyph {
    char code;
    std::uint8_t rows[7];  // top row first; bit 4 is the leftmost column
};

// Letters are listed in upper case only, which relies on find_glyph converting first. The search
// takes the first match, so a second entry for the same character would have no effect.
constexpr Glyph font[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
    {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}},
    {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'/', {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00}},
    {'(', {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}},
    {')', {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'%', {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03}},
    {'=', {0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00}},
    {' ', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
};

// The cast to unsigned char is needed because toupper is undefined for negative values, which
// bytes above 127 are where char is signed. Null means the font lacks the character; the caller
// then leaves the cell blank.
const Glyph* find_glyph(char c) {
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const Glyph& g : font)
        if (g.code == upper) return &g;
    return nullptr;
}

}  // namespace

// Each early return gives an image of width 0, which draw takes as nothing to show.
OverlayImage rasterize_overlay_text(const std::vector<std::string>& lines, std::int32_t scale) {
    OverlayImage image;
    if (lines.empty() || scale <= 0) return image;
    std::size_t longest = 0;
    for (const std::string& line : lines) longest = std::max(longest, line.size());
    if (longest == 0) return image;
    const auto s = static_cast<std::uint32_t>(scale);
    // Three units of margin stand on each side, and the last glyph's unused sixth column is
    // counted into the right one: 3 + 6n - 1 + 3 = 6n + 5. The height follows the same way, 3 + 9n
    // - 2 + 3 = 9n + 4. Two lines of at most 4 characters at scale 2 make 2 x 29 = 58 by 2 x 22 =
    // 44 pixels. draw_centred repeats both formulas, so change them together.
    image.width = s * (6 * static_cast<std::uint32_t>(longest) + 5);
    image.height = s * (9 * static_cast<std::uint32_t>(lines.size()) + 4);
    // Everything starts as background, so the loops below write only the set bits and shorter
    // lines need no padding.
    image.pixels.assign(std::size_t{image.width} * image.height, overlay_background);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        for (std::size_t j = 0; j < lines[i].size(); ++j) {
            const Glyph* glyph = find_glyph(lines[i][j]);
            if (glyph == nullptr) continue;
            for (std::uint32_t r = 0; r < 7; ++r) {
                for (std::uint32_t k = 0; k < 5; ++k) {
                    // Column 0 tests bit 4 and column 4 tests bit 0, so the glyph is read from
                    // left to right.
                    if ((glyph->rows[r] & (0x10 >> k)) == 0) continue;
                    // At scale 2, the top left bit of the third character in the second line (j =
                    // 2, i = 1) lands at x = 2 x (12 + 3) = 30 and y = 2 x (9 + 3) = 24.
                    const std::size_t x0 = s * (6 * j + 3 + k);
                    const std::size_t y0 = s * (9 * i + 3 + r);
                    // Each font bit becomes a square of s x s pixels. The margins in the image
                    // size keep the square inside the buffer.
                    for (std::size_t y = y0; y < y0 + s; ++y)
                        std::fill_n(image.pixels.begin() + y * image.width + x0, s, overlay_text);
                }
            }
        }
    }
    return image;
}

std::vector<std::string> application_pause_notice() {
    // Each line centred under the longest.
    std::vector<std::string> lines = {"PAUSED", "ESC OR PAUSE RESUMES"};
    std::size_t longest = 0;
    for (const std::string& line : lines) longest = std::max(longest, line.size());
    // The rasteriser aligns lines to the left, so leading spaces do the centring: 20 characters
    // against 6 put 14 / 2 = 7 spaces before the first line. An odd difference rounds down, half a
    // cell to the left.
    for (std::string& line : lines) line.insert(0, (longest - line.size()) / 2, ' ');
    return lines;
}

void FrameOverlay::draw_centred(gfx::Device& device, const std::shared_ptr<gfx::Texture>& target,
                                std::uint32_t target_width, std::uint32_t target_height,
                                const std::vector<std::string>& lines, std::int32_t scale) {
    std::size_t longest = 0;
    for (const std::string& line : lines) longest = std::max(longest, line.size());
    // With no text there is no size to fit, and nothing is drawn.
    if (longest == 0) return;
    // The image's size at a scale, as rasterize_overlay_text makes it.
    const auto width_at = [&](std::uint64_t s) { return s * (6 * std::uint64_t{longest} + 5); };
    // Computed in 64 bits, so a large scale does not wrap round and seem to fit.
    const auto height_at = [&](std::uint64_t s) { return s * (9 * std::uint64_t{lines.size()} + 4); };
    std::int64_t s = scale;
    // Steps down one scale at a time. A longest line of 20 characters and two lines in all measure
    // 125 x 22 units: on a 640 x 480 target scale 6 needs 750 pixels and fails, scale 5 needs 625
    // x 110 and fits. A scale of 0 or less to begin with draws nothing.
    while (s > 0 && (width_at(static_cast<std::uint64_t>(s)) > target_width ||
                     height_at(static_cast<std::uint64_t>(s)) > target_height))
        --s;
    if (s <= 0) return;
    // The loop ended with a size no larger than the target, so the subtractions cannot wrap. In
    // the example above, x = 15 / 2 = 7 and y = 370 / 2 = 185.
    const auto x = static_cast<std::int32_t>((target_width - width_at(static_cast<std::uint64_t>(s))) / 2);
    const auto y = static_cast<std::int32_t>((target_height - height_at(static_cast<std::uint64_t>(s))) / 2);
    draw(device, target, target_width, target_height, lines, x, y, static_cast<std::int32_t>(s));
}

// The remembered lines, scale and rasterised image stay, so the next draw with the same text
// uploads again without rasterising.
void FrameOverlay::reset() {
    texture_.reset();
    texture_device_ = nullptr;
    texture_width_ = 0;
    texture_height_ = 0;
    uploaded_ = false;
}

void FrameOverlay::draw(gfx::Device& device, const std::shared_ptr<gfx::Texture>& target,
                        std::uint32_t target_width, std::uint32_t target_height,
                        const std::vector<std::string>& lines, std::int32_t x, std::int32_t y,
                        std::int32_t scale) {
    // The loss check comes before the remembered text changes, so a skipped draw leaves the state
    // as it was.
    if (!target || device_loss_marked()) return;
    try {
        // New pixels have to be uploaded even when the present texture is large enough for them.
        if (lines != lines_ || scale != scale_) {
            lines_ = lines;
            scale_ = scale;
            image_ = rasterize_overlay_text(lines, scale);
            uploaded_ = false;
        }
        // A negative position lies outside every target as well.
        if (image_.width == 0 || x < 0 || y < 0 || static_cast<std::uint32_t>(x) >= target_width ||
            static_cast<std::uint32_t>(y) >= target_height)
            return;
        // A texture belongs to the device that made it. The device is told apart by address alone,
        // which a new device could share with the old one; that is why reset has to follow a
        // re-creation.
        if (!texture_ || texture_device_ != &device || texture_width_ < image_.width ||
            texture_height_ < image_.height) {
            // Dropped before the new one is made: if creation throws, texture_ is null and the
            // next draw comes back through this branch.
            texture_.reset();
            gfx::TextureDesc desc;
            // The lower limits let short texts of changing length share one texture. At scale 1,
            // 41 characters need 251 pixels and fit in 256; 42 need 257 and lead to a new one.
            desc.width = std::max<std::uint32_t>(256, image_.width);
            desc.height = std::max<std::uint32_t>(64, image_.height);
            desc.format = gfx::format_bgra8;
            desc.usage = gfx::usage_default;
            // The texture is only written by an upload and read by a copy, so it needs no binding
            // as target or shader input.
            desc.bind = 0;
            texture_ =
                device.create_texture(desc, nullptr,
                                      {"Create frame overlay texture", "Create render target view",
                                       "Create shader resource view", "Create depth view"});
            texture_device_ = &device;
            texture_width_ = desc.width;
            texture_height_ = desc.height;
            uploaded_ = false;
        }
        gfx::CommandList list;
        if (!uploaded_) {
            // The box covers the image only, since the texture may be larger. Each pixel is one
            // 32-bit word, hence the factor 4 in the byte count and the row pitch.
            const gfx::TextureBox box{0, 0, 0, image_.width, image_.height, 1};
            gfx::record_update_texture(list, *texture_, box,
                                       {reinterpret_cast<const std::uint8_t*>(image_.pixels.data()),
                                        image_.pixels.size() * 4},
                                       image_.width * 4);
            // Set once the upload is recorded, before the list runs. The upload stands ahead of
            // the copy in the same list, so the copy reads the new pixels.
            uploaded_ = true;
        }
        const auto left = static_cast<std::uint32_t>(x);
        const auto top = static_cast<std::uint32_t>(y);
        // Cuts the image at the target's right and bottom edges: at x = 600 on a target 640 wide,
        // an image 100 wide is copied 40 wide. The position check above keeps the subtractions
        // from wrapping and the box from being empty.
        const gfx::TextureBox box{0,
                                  0,
                                  0,
                                  std::min(target_width - left, image_.width),
                                  std::min(target_height - top, image_.height),
                                  1};
        gfx::record_copy_region(list, *target, 0, left, top, *texture_, 0, &box);
        device.execute(list);
    } catch (const DeviceLost&) {
        // The owner re-creates the device and resets the overlay.
    }
}

}  // namespace tovik
