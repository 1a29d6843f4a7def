// The display keys of a settings file over any bytes: a file the settings
// reader takes gives display settings within their ranges or a
// "port settings: " refusal, and each value reader alone answers a value in
// range or none, over the same text as a command-line value.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "display_settings.h"
#include "port_settings.h"

namespace {

void values(std::string_view text) {
    if (const auto v = tovik::parse_aspect(text); v && (*v < 0 || *v > 3)) __builtin_trap();
    if (const auto v = tovik::parse_hud_margin(text); v && (*v < 0 || *v > 20)) __builtin_trap();
    if (const auto v = tovik::parse_fov(text); v && (*v < 70 || *v > 150)) __builtin_trap();
    (void)tovik::parse_movie_fill(text);
    if (const auto v = tovik::parse_movies(text); v && (*v < 0 || *v > 2)) __builtin_trap();
    if (const auto v = tovik::parse_render_scale(text); v && !(*v >= 0.25f && *v <= 4.0f))
        __builtin_trap();
    if (const auto v = tovik::parse_renderer(text); v && *v > 1) __builtin_trap();
    (void)tovik::parse_gameplay_fps(text);
    (void)tovik::parse_resolution(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    values(text);
    tovik::PortSettings settings;
    try {
        settings = tovik::parse_port_settings(text);
    } catch (const std::runtime_error&) {
        return 0;
    }
    for (const auto& entry : settings.entries) values(entry.second);
    try {
        const tovik::DisplaySettings display = tovik::parse_display_settings(settings);
        if (display.aspect < 0 || display.aspect > 3 || display.hud_margin < 0 || display.hud_margin > 20 ||
            display.fov < 70 || display.fov > 150 || display.movies < 0 || display.movies > 2 ||
            !(display.render_scale >= 0.25f && display.render_scale <= 4.0f) || display.renderer > 1 ||
            display.worker_threads < -1 || display.worker_threads > 64)
            __builtin_trap();
        (void)tovik::aspect_value(display.aspect);
        (void)tovik::movies_value(display.movies);
    } catch (const std::runtime_error& e) {
        if (!std::string_view(e.what()).starts_with("port settings: ")) __builtin_trap();
    }
    return 0;
}
