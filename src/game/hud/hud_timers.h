#pragma once
// The HUD's mission clock: the global and personal value timers with their
// text widgets and expiry, the par time of a level, and the mission time
// cues played as the mission passes a quarter, a half and three quarters of
// its par time. All arithmetic is the console's single precision.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "award_registries.h"
#include "hud_services.h"

namespace tovik {

// The failures of the HUD update routines: "HUD update: " and the text.
[[noreturn]] void raise_hud_update_error(const std::string& what);

// Truncation toward zero saturated to the 32-bit range; NaN raises
// "HUD update: cvt.w.s of a NaN (the ZH has none)".
std::int32_t hud_float_to_int(float value);

// The par time of the first level row whose name matches the level's (case
// blind for A to Z), in whole seconds for the play mode (0 solo, 1 network
// game); 0 when no row matches. A byte of 0x80 or more in either name
// raises "HUD update: 00128e80 with a byte >= 0x80 indexes before the ctype
// table 0x499c71".
std::int32_t par_time_for_level(std::span<const AwardTableLevel> rows,
                                const std::string& level_name, std::uint8_t mode);

// Sets a timer's end directly; the description widget, when there is one,
// takes the text (empty without one).
void set_value_timer(HudValueTimer& timer, float end, const std::optional<std::string>& text,
                     HudTimerWidgets& widgets);

// One frame of a timer: whether it expired just now. Draws its value and
// description widgets while running and blinks them red for five seconds
// after expiry.
bool update_value_timer(HudValueTimer& timer, float now, HudTimerWidgets& widgets);

// The personal timer, then (unless the personal one owns the widgets) the
// global one; expiries go to the host. Network clients never post the
// global expiry.
void update_hud_timers(HudUpdateFields& fields, HudTimerHost& host);

// The clock and the network start that the mission time cues keep.
struct HudCueClock {
    float clock = 0.0f;
    float network_start = -1.0f;
};

// One frame of the mission time cues: advances the clock by the step and
// plays the cue of the par-time threshold crossed since the last check.
void check_mission_time_cues(HudCueClock& clock, float& last, float step, HudMissionCueHost& host);

}  // namespace tovik
