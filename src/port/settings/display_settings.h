#pragma once
// The display settings that drawing code reads while it draws: the aspect
// mode, the HUD margin and the two movie fits. The settings file applies them
// process-wide when it is loaded or changed; readers on any thread see the
// last applied values (atomics, no lock).

#include <cstdint>

namespace tovik {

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

// Half-width of the GUI space in GUI units: max(320, width x 240 / height),
// or 320 when either size is 0.
float gui_virtual_width(std::uint32_t width, std::uint32_t height);
// The aspect setting is wide and the target is wider than 4:3.
bool is_wide_view(std::uint32_t width, std::uint32_t height);

}  // namespace tovik
