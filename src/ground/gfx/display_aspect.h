#pragma once
// The display settings of the whole process (aspect mode, HUD margin,
// loading-screen zoom, movie fill, wide field of view) and the small rules
// that turn a window size and these settings into a viewport, scale factors,
// field-of-view corrections and the GUI's virtual width. The game was drawn
// for a 4:3 picture; these rules place that picture in a window of any shape.
//
// The settings are written on the game thread before it starts the threads
// that read them, and again only by the settings page's apply on that same
// thread; nothing locks them.

#include <cstdint>
#include <string_view>

namespace tovik {

// 0 pillarbox, 1 4:3, 2 stretch, 3 wide.
inline constexpr std::int32_t aspect_pillarbox = 0;
inline constexpr std::int32_t aspect_four_three = 1;
inline constexpr std::int32_t aspect_stretch = 2;
inline constexpr std::int32_t aspect_wide = 3;

std::int32_t* display_aspect_mode();
std::uint32_t* hud_margin_percent();
std::uint8_t* loading_screen_zoom();
// 1 bars, 2 stretch, any other value fill.
std::int32_t* movie_fill_mode();
std::uint32_t* wide_fov_percent();

struct AspectViewport {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const AspectViewport&) const = default;
};

std::string_view aspect_name(std::int32_t mode);
bool is_four_three_mode();

// The 4:3 rectangle centred in the window (the whole window in stretch mode).
AspectViewport aspect_viewport(std::uint32_t w, std::uint32_t h);

bool is_wide_view(std::uint32_t w, std::uint32_t h);
float wide_fov_scale(std::uint32_t w, std::uint32_t h);
// atan(tan(angle) * scale), the angle itself when the scale is exactly 1.
float scale_fov(float angle, float scale);
float vertical_fov(float angle, std::uint32_t w, std::uint32_t h, std::int32_t mode);
// The half field of view the level's 3D is drawn with in a w x h window, from
// the camera's half angle (the 4:3 frame's vertical one): a window narrower
// than 4:3 keeps the 4:3 frame's width of view and sees more above and below;
// the wide view scales the view tangent by the wide field-of-view percent;
// every other window draws the angle itself.
float drawn_half_fov(float half_fov, std::uint32_t w, std::uint32_t h);
float gui_virtual_width(std::uint32_t w, std::uint32_t h);
std::uint32_t overlay_scale(std::uint32_t h);

}  // namespace tovik
