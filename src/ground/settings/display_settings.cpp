/*
 * Turns the text lines of the settings file into a DisplaySettings, publishes the part that
 * drawing code reads, and spells values back as text. parse_display_settings starts from the
 * defaults and passes each line to read_display_line, which picks a parser by key. Most parsers
 * answer bad text with no value, and accepted turns that into the error. apply_display_settings is
 * a separate step that copies four fields to the process-wide values, so a parse that throws
 * leaves those four as they were.
 */
#include "display_settings.h"

#include "display_aspect.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <stdexcept>

#include "key_bindings.h"
#include "port_settings.h"
#include "worker_pool.h"

namespace tovik {

namespace {
// Stored here, while the three values below are reached through pointers. The start value 0 is
// kMovieFillBars, which matches the default in DisplaySettings.
std::atomic<int> g_movie_fill{0};
}  // namespace

// The aspect mode, the HUD margin and the cutscene mode (0 fill, 1 bars,
// 2 stretch) are the graphics interface's process-wide values, so the
// renderer, the GUI and this page read one store.
void set_display_aspect(int mode) {
    *display_aspect_mode() = mode;
}
int display_aspect() {
    return *display_aspect_mode();
}
// A negative percent becomes 0 before the cast, because -1 would otherwise turn into
// 4,294,967,295. No upper limit applies here; the 20 is enforced by parse_hud_margin.
void set_hud_margin(int percent) {
    *hud_margin_percent() = static_cast<std::uint32_t>(std::max(percent, 0));
}
int hud_margin() {
    return static_cast<int>(*hud_margin_percent());
}
void set_movies(int mode) {
    *movie_fill_mode() = mode;
}
int movies() {
    return *movie_fill_mode();
}
void set_movie_fill(int mode) {
    g_movie_fill.store(mode);
}
int movie_fill() {
    return g_movie_fill.load();
}

namespace {

// Key codes below this are mouse buttons, which cannot toggle the overlay.
constexpr std::uint8_t kFirstKeyboardCode = 8;

// A whole number of 1..max_digits decimal digits (leading zeros count) from
// low to high.
std::optional<std::int32_t> parse_percent(std::string_view text, std::size_t max_digits,
                                          std::int32_t low, std::int32_t high) {
    // The length limit also keeps the sum below from overflowing: the callers allow two or three
    // digits, so it reaches 999 at most. A sign, a blank or a decimal point fails the digit test.
    if (text.empty() || text.size() > max_digits) return std::nullopt;
    std::int32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < low || value > high) return std::nullopt;
    return value;
}

std::optional<bool> parse_bit(std::string_view text) {
    if (text == "0") return false;
    if (text == "1") return true;
    return std::nullopt;
}

// Unwraps a parser's answer or throws the error that names the key and its rule. For an optional
// bool the test asks whether a value is present, not whether it is true, so a parsed false passes.
template <typename T>
T accepted(std::optional<T> value, std::string_view key, std::string_view rule) {
    if (!value) {
        throw std::runtime_error("port settings: " + std::string(key) + " must be " +
                                 std::string(rule));
    }
    return *value;
}

// "none" clears only the flag and leaves the key code as it was, so a reader has to test the flag
// before it uses the code. A later line with a key name sets the flag again.
void read_frame_overlay_key(std::string_view value, DisplaySettings& result) {
    if (value == "none") {
        result.frame_overlay_key_set = false;
        return;
    }
    std::optional<std::uint8_t> code;
    try {
        code = key_from_name(value);
    } catch (const std::out_of_range&) {
        // "F" and a number past a 32-bit integer names no key either, and the
        // settings' callers expect their own sentence, not the conversion's.
    }
    // key_from_name also knows the mouse buttons, whose codes run from 1 to 6, so they are sorted
    // out here by code and not by name.
    if (!code || *code < kFirstKeyboardCode || *code == kF11Key) {
        throw std::runtime_error(
            "port settings: frame_overlay_key must be a keyboard key name (not F11) or none");
    }
    result.frame_overlay_key = *code;
    result.frame_overlay_key_set = true;
}

// A key that is not listed passes without an error, because the same settings also hold lines for
// other readers, such as the bind lines. The rule texts are written by hand beside the parser
// calls, so a changed range or spelling has to be changed in both places.
void read_display_line(const PortSettingEntry& entry, DisplaySettings& result) {
    const std::string_view key = entry.first;
    const std::string_view value = entry.second;
    if (key == "aspect") {
        result.aspect = accepted(parse_aspect(value), key, "pillarbox, 4:3, stretch or wide");
    } else if (key == "hud_margin") {
        result.hud_margin = accepted(parse_hud_margin(value), key, "a whole percent from 0 to 20");
    } else if (key == "fov") {
        result.fov = accepted(parse_fov(value), key, "a whole percent from 70 to 150");
    } else if (key == "movie_fill") {
        result.movie_fill = accepted(parse_movie_fill(value), key, "bars or zoom");
    } else if (key == "movies") {
        result.movies = accepted(parse_movies(value), key, "fill, bars or stretch");
    } else if (key == "render_scale") {
        result.render_scale = accepted(parse_render_scale(value), key, "a number from 0.25 to 4");
    } else if (key == "frame_overlay") {
        result.frame_overlay = accepted(parse_bit(value), key, "0 or 1");
    } else if (key == "tesk_performance") {
        result.tesk_performance = accepted(parse_bit(value), key, "0 or 1");
    } else if (key == "render_thread") {
        result.render_thread = accepted(parse_bit(value), key, "0 or 1");
    } else if (key == "worker_threads") {
        // This parser returns a plain number and not an optional, so a refusal cannot go through
        // accepted.
        result.worker_threads = parse_worker_threads_setting(value);
    } else if (key == "renderer") {
        result.renderer = accepted(parse_renderer(value), key, "d3d11 or vulkan");
    } else if (key == "gameplay_fps") {
        result.gameplay_fps = accepted(parse_gameplay_fps(value), key, "native or 60");
    } else if (key == "resolution") {
        result.resolution = accepted(parse_resolution(value), key, "native or window");
    } else if (key == "frame_overlay_key") {
        read_frame_overlay_key(value, result);
    }
}

}  // namespace

DisplaySettings parse_display_settings(const PortSettings& settings) {
    DisplaySettings result;
    // An exception leaves the loop at once and the partly filled result is dropped, so a caller
    // gets complete settings or none.
    for (const PortSettingEntry& entry : settings.entries) read_display_line(entry, result);
    return result;
}

// The four values are stored one by one, so a thread that draws during the call can see the new
// aspect together with the old margin. The remaining fields reach their users through the struct.
void apply_display_settings(const DisplaySettings& settings) {
    set_display_aspect(settings.aspect);
    set_hud_margin(settings.hud_margin);
    set_movies(settings.movies);
    set_movie_fill(settings.movie_fill ? kMovieFillZoom : kMovieFillBars);
}

std::optional<std::int32_t> parse_aspect(std::string_view text) {
    if (text == "pillarbox") return kAspectPillarbox;
    // Several spellings give one mode, but aspect_value writes only "4:3", so a value that is read
    // and written back can change its spelling and keep its meaning.
    if (text == "4:3" || text == "4x3" || text == "strict") return kAspect43;
    if (text == "stretch") return kAspectStretch;
    if (text == "wide" || text == "16:9" || text == "16x9") return kAspectWide;
    return std::nullopt;
}

std::optional<std::int32_t> parse_hud_margin(std::string_view text) {
    // At most two digits: "05" gives 5, while "005" is refused for its length.
    return parse_percent(text, 2, 0, 20);
}

std::optional<std::int32_t> parse_fov(std::string_view text) {
    // Three digits are needed for 150, so "070" is accepted as 70.
    return parse_percent(text, 3, 70, 150);
}

std::optional<bool> parse_movie_fill(std::string_view text) {
    if (text == "bars") return false;
    if (text == "zoom") return true;
    return std::nullopt;
}

std::optional<std::int32_t> parse_movies(std::string_view text) {
    if (text == "fill") return kMoviesFill;
    if (text == "bars") return kMoviesBars;
    if (text == "stretch") return kMoviesStretch;
    return std::nullopt;
}

std::optional<float> parse_render_scale(std::string_view text) {
    float value = 0.0f;
    const char* end = text.data() + text.size();
    // from_chars reads as far as the text looks like a number, so stop has to equal the end:
    // "1.5x" stops at the x and is refused. It skips no leading blanks and takes no plus sign.
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // NaN fails both comparisons, so it is refused with the out-of-range values.
    if (text.empty() || error != std::errc() || stop != end || !(value >= 0.25f && value <= 4.0f)) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::uint8_t> parse_renderer(std::string_view text) {
    // The result is the number kept in the renderer field, so the aliases all end in the same 0 or
    // 1.
    if (text == "d3d11" || text == "d3d" || text == "dx11") return std::uint8_t{0};
    if (text == "vulkan" || text == "vk") return std::uint8_t{1};
    return std::nullopt;
}

std::optional<bool> parse_gameplay_fps(std::string_view text) {
    if (text == "native" || text == "30") return false;
    if (text == "60" || text == "enhanced") return true;
    return std::nullopt;
}

std::optional<bool> parse_resolution(std::string_view text) {
    if (text == "native" || text == "640x448") return false;
    if (text == "window" || text == "scaled") return true;
    return std::nullopt;
}

// Both texts are ones that parse_gameplay_fps accepts, so writing and reading keeps the choice.
std::string gameplay_fps_value(bool enhanced) {
    return enhanced ? "60" : "native";
}

std::string resolution_value(bool window) {
    return window ? "window" : "native";
}

std::string aspect_value(std::int32_t aspect) {
    switch (aspect) {
        case kAspectPillarbox:
            return "pillarbox";
        case kAspect43:
            return "4:3";
        case kAspectStretch:
            return "stretch";
        case kAspectWide:
            return "wide";
        default:
            // Ids arrive as plain integers, and a wrong one throws here before it can reach the
            // settings file as text.
            throw std::invalid_argument("Aspect value: no aspect mode has id " +
                                        std::to_string(aspect) + ".");
    }
}

std::string movies_value(std::int32_t movies) {
    switch (movies) {
        case kMoviesFill:
            return "fill";
        case kMoviesBars:
            return "bars";
        case kMoviesStretch:
            return "stretch";
        default:
            throw std::invalid_argument("Cutscenes value: no cutscene mode has id " +
                                        std::to_string(movies) + ".");
    }
}

std::string format_scale(float scale) {
    char text[32];
    // "%g" keeps six significant digits and drops trailing zeros, so a third is written as
    // 0.333333. The longest text of a float, such as "-1.17549e-38", fits in the buffer with room
    // to spare.
    std::snprintf(text, sizeof text, "%g", static_cast<double>(scale));
    return text;
}

}  // namespace tovik
