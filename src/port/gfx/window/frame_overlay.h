#pragma once
// A few lines of diagnostic text drawn opaque into a corner of a render
// target: rasterised on the CPU with a built-in 5 x 7 font, uploaded into a
// texture only when the text changes, and copied into the target each frame.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gfx_device.h"

namespace tovik {

inline constexpr std::uint32_t overlay_background = 0xFF101018u;  // B, G, R, A bytes
inline constexpr std::uint32_t overlay_text = 0xFFF8F8F0u;

struct OverlayImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint32_t> pixels;  // row after row, `width` words a row
};

// Cells of 6 x 9 pixels times `scale`, the text 3 x scale pixels in from
// the left and top; lower case draws as upper case, a character the font
// lacks leaves its cell empty. Empty for no lines, scale 0 or empty lines.
OverlayImage rasterize_overlay_text(const std::vector<std::string>& lines, std::int32_t scale);

// The notice shown over the picture while the application is paused (Esc,
// Pause/Break or the window's system menu): the picture holds, and in full
// screen the window's title, which says so too, is out of sight.
std::vector<std::string> application_pause_notice();

class FrameOverlay {
public:
    // Draws the lines at (x, y) of the target. A device loss ends the draw
    // silently; nothing is drawn while a loss is marked.
    void draw(gfx::Device& device, const std::shared_ptr<gfx::Texture>& target,
              std::uint32_t target_width, std::uint32_t target_height,
              const std::vector<std::string>& lines, std::int32_t x, std::int32_t y,
              std::int32_t scale);
    // Draws the lines at the centre of the target, at the largest scale up
    // to `scale` at which they fit (nothing when they fit at none).
    void draw_centred(gfx::Device& device, const std::shared_ptr<gfx::Texture>& target,
                      std::uint32_t target_width, std::uint32_t target_height,
                      const std::vector<std::string>& lines, std::int32_t scale);
    // Forgets the texture (after a device re-creation); the next draw makes
    // one and uploads again.
    void reset();

    std::uint32_t texture_width() const { return texture_width_; }
    std::uint32_t texture_height() const { return texture_height_; }

private:
    std::shared_ptr<gfx::Texture> texture_;
    const gfx::Device* texture_device_ = nullptr;
    std::uint32_t texture_width_ = 0;
    std::uint32_t texture_height_ = 0;
    std::vector<std::string> lines_;
    std::int32_t scale_ = 0;
    OverlayImage image_;
    bool uploaded_ = false;
};

}  // namespace tovik
