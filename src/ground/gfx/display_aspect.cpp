/*
 * Computes how a window of any shape shows a picture made for 4:3: the viewport, the field of
 * view, the virtual GUI width and the overlay scale. The settings are plain globals that callers
 * read and write through the returned pointers, and the calculations read them afresh on each
 * call. Shapes are compared with 4:3 in integers, so an exact 4:3 window counts as neither wider
 * nor narrower.
 */
#include "display_aspect.h"

#include <algorithm>
#include <cmath>

namespace tovik {
namespace {

std::int32_t g_aspect_mode = 0;
std::uint32_t g_hud_margin = 0;
std::uint8_t g_loading_zoom = 0;
std::int32_t g_movie_fill = 0;
std::uint32_t g_wide_fov = 100;

// The products are taken in 64 bits: 4 * h of a large height overflows 32.
bool wider_than_four_three(std::uint32_t w, std::uint32_t h) {
    return 3 * std::uint64_t{w} > 4 * std::uint64_t{h};
}

bool narrower_than_four_three(std::uint32_t w, std::uint32_t h) {
    return 3 * std::uint64_t{w} < 4 * std::uint64_t{h};
}

constexpr float four_thirds = 1.3333334f;

}  // namespace

std::int32_t* display_aspect_mode() { return &g_aspect_mode; }
std::uint32_t* hud_margin_percent() { return &g_hud_margin; }
std::uint8_t* loading_screen_zoom() { return &g_loading_zoom; }
std::int32_t* movie_fill_mode() { return &g_movie_fill; }
std::uint32_t* wide_fov_percent() { return &g_wide_fov; }

std::string_view aspect_name(std::int32_t mode) {
    switch (mode) {
        case aspect_four_three: return "4:3";
        case aspect_stretch: return "stretch";
        case aspect_wide: return "wide";
        default: return "pillarbox";
    }
}

bool is_four_three_mode() { return g_aspect_mode == aspect_four_three; }

AspectViewport aspect_viewport(std::uint32_t w, std::uint32_t h) {
    if (g_aspect_mode == aspect_stretch || w == 0 || h == 0) return {0, 0, w, h};
    if (wider_than_four_three(w, h)) {
        // 4h/3 rounded to nearest: 1920x1080 gives 8643 / 6 = 1440, with 240 left at each side.
        // The result cannot exceed w, so the subtraction below does not wrap.
        const auto width = static_cast<std::uint32_t>((8 * std::uint64_t{h} + 3) / 6);
        return {(w - width) / 2, 0, width, h};
    }
    // 3w/4 rounded to nearest: 1000x1000 gives a height of 750 starting at 125.
    const auto height = static_cast<std::uint32_t>((6 * std::uint64_t{w} + 4) / 8);
    return {0, (h - height) / 2, w, height};
}

bool is_wide_view(std::uint32_t w, std::uint32_t h) {
    return g_aspect_mode == aspect_wide && w != 0 && h != 0 && wider_than_four_three(w, h);
}

float wide_fov_scale(std::uint32_t w, std::uint32_t h) {
    if (!is_wide_view(w, h) || g_wide_fov == 100) return 1.0f;
    return static_cast<float>(std::clamp<std::uint32_t>(g_wide_fov, 70, 150)) / 100.0f;
}

float scale_fov(float angle, float scale) {
    if (scale == 1.0f) return angle;
    // The visible extent grows with the tangent, not the angle, so the tangent is scaled.
    return std::atan(std::tan(angle) * scale);
}

float vertical_fov(float angle, std::uint32_t w, std::uint32_t h, std::int32_t mode) {
    // 0.75 turns the half-width tangent of a 4:3 frame into its half-height. In a narrow window
    // the height then grows by (4/3) * h / w, which keeps the width of view.
    const float t = std::tan(angle) * 0.75f;
    if (mode != aspect_stretch && w != 0 && h != 0 && narrower_than_four_three(w, h)) {
        return std::atan(t * four_thirds * static_cast<float>(h) / static_cast<float>(w));
    }
    return std::atan(t);
}

float drawn_half_fov(float half_fov, std::uint32_t w, std::uint32_t h) {
    if (g_aspect_mode != aspect_stretch && w != 0 && h != 0 && narrower_than_four_three(w, h)) {
        // The width of view of the 4:3 frame is what a narrow window keeps.
        const float across = std::atan(std::tan(half_fov) / 0.75f);
        return vertical_fov(across, w, h, g_aspect_mode);
    }
    return scale_fov(half_fov, wide_fov_scale(w, h));
}

float gui_virtual_width(std::uint32_t w, std::uint32_t h) {
    if (w == 0 || h == 0) return 320.0f;
    // Width at a height of 240 units: 1920x1080 gives about 426.7, and windows narrower than 4:3
    // stay at 320.
    return std::max(static_cast<float>(w) * 240.0f / static_cast<float>(h), 320.0f);
}

// Whole steps only: 1079 gives 1, 1080 gives 2.
std::uint32_t overlay_scale(std::uint32_t h) { return h >= 540 ? h / 540 : 1; }

}  // namespace tovik
