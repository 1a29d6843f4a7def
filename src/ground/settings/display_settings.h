#pragma once
// The display settings that drawing code reads while it draws: the aspect
// mode, the HUD margin and the two movie fits. The settings file applies them
// process-wide when it is loaded or changed; readers on any thread see the
// last applied values (atomics, no lock).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovik {

struct PortSettings;

// Values of the `aspect` setting.
inline constexpr int kAspectPillarbox = 0;
inline constexpr int kAspect43 = 1;
inline constexpr int kAspectStretch = 2;
inline constexpr int kAspectWide = 3;
// Values of the `movies` setting.
inline constexpr int kMoviesFill = 0;
inline constexpr int kMoviesBars = 1;
inline constexpr int kMoviesStretch = 2;
// Values of the `movie_fill` setting.
inline constexpr int kMovieFillBars = 0;
inline constexpr int kMovieFillZoom = 1;

void set_display_aspect(int mode);
int display_aspect();
// Whole percent, 0 to 20.
void set_hud_margin(int percent);
int hud_margin();
void set_movies(int mode);
int movies();
void set_movie_fill(int mode);
int movie_fill();

// The display keys of the settings file, as the game and the front end read
// them at start and whenever the settings pages write new settings. Fields
// keep these defaults when the settings hold no line for them.
struct DisplaySettings {
    std::int32_t aspect = kAspect43;    // a kAspect... value
    std::int32_t hud_margin = 0;        // percent, 0 to 20
    std::int32_t fov = 100;             // percent, 70 to 150
    bool movie_fill = false;            // loading screens: false bars, true zoom
    std::int32_t movies = kMoviesFill;  // cutscenes: a kMovies... value
    float render_scale = 1.0f;          // 0.25 to 4
    bool frame_overlay = false;
    std::uint8_t frame_overlay_key = 114;  // F3
    bool frame_overlay_key_set = true;     // false when the key is "none"
    bool render_thread = true;
    std::int32_t worker_threads = -1;  // -1 automatic
    std::uint8_t renderer = 0;         // 0 Direct3D 11, 1 Vulkan
    bool gameplay_fps = false;         // false native 30, true enhanced 60
    bool resolution = false;           // false native 640x448, true window scale
    bool tesk_performance = false;     // handheld performance mode
    bool operator==(const DisplaySettings&) const = default;
};

// Walks the settings' lines in file order (the last line of a key wins) and
// throws std::runtime_error "port settings: <key> must be ..." at the first
// value it does not accept.
DisplaySettings parse_display_settings(const PortSettings& settings);

// Makes the parsed aspect, HUD margin and movie fits the process-wide values
// drawing code reads.
void apply_display_settings(const DisplaySettings& settings);

// One value each, as the settings file accepts it (exact, case-sensitive);
// none for a value it rejects. For command-line options.
std::optional<std::int32_t> parse_aspect(std::string_view text);
std::optional<std::int32_t> parse_hud_margin(std::string_view text);
std::optional<std::int32_t> parse_fov(std::string_view text);
std::optional<bool> parse_movie_fill(std::string_view text);
std::optional<std::int32_t> parse_movies(std::string_view text);
std::optional<float> parse_render_scale(std::string_view text);
std::optional<std::uint8_t> parse_renderer(std::string_view text);
std::optional<bool> parse_gameplay_fps(std::string_view text);
std::optional<bool> parse_resolution(std::string_view text);

// The settings file's spelling of a value.
std::string gameplay_fps_value(bool enhanced);  // "60" or "native"
std::string resolution_value(bool window);      // "window" or "native"
// "pillarbox", "4:3", "stretch" or "wide"; throws std::invalid_argument for
// another id.
std::string aspect_value(std::int32_t aspect);
// "fill", "bars" or "stretch"; throws std::invalid_argument for another id.
std::string movies_value(std::int32_t movies);
// The "%g" text of a scale ("1", "1.25", "0.5").
std::string format_scale(float scale);


}  // namespace tovik
