/*
 * Holds each display choice in its own atomic, starting at 0, and works out GUI width and wide
 * view from a target's size. Setters store values unchecked.
 */
#include "display_settings.h"

#include <algorithm>
#include <atomic>

namespace tovik {

namespace {
std::atomic<int> g_aspect{0};
std::atomic<int> g_hud_margin{0};
std::atomic<int> g_movies{0};
std::atomic<int> g_movie_fill{0};
}  // namespace

void set_display_aspect(int mode) {
    g_aspect.store(mode);
}
int display_aspect() {
    return g_aspect.load();
}
void set_hud_margin(int percent) {
    g_hud_margin.store(percent);
}
int hud_margin() {
    return g_hud_margin.load();
}
void set_movies(int mode) {
    g_movies.store(mode);
}
int movies() {
    return g_movies.load();
}
void set_movie_fill(int mode) {
    g_movie_fill.store(mode);
}
int movie_fill() {
    return g_movie_fill.load();
}

float gui_virtual_width(std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0) return 320.0f;
    // A 1920 x 1080 target gives about 426.7, while 640 x 480 gives exactly 320.
    return std::max(320.0f, static_cast<float>(width) * 240.0f / static_cast<float>(height));
}

bool is_wide_view(std::uint32_t width, std::uint32_t height) {
    // Cross-multiplying in 64 bits avoids rounding and overflow: 1280 x 720 compares 2880 with
    // 3840.
    return display_aspect() == kAspectWide && width > 0 && height > 0 &&
           std::uint64_t(height) * 4 < std::uint64_t(width) * 3;
}

}  // namespace tovik
