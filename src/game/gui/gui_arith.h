#pragma once
// The single-precision arithmetic the widget handlers compute with (no
// denormals, a saturating float-to-word conversion, the largest finite value
// on division by zero), a string helper for texts copied out of the console's
// memory image, and two questions about the level table that the play loop
// asks before a level starts.

#include <cstdint>
#include <string>
#include <string_view>

namespace tovik::gui {

// Every operand is flushed (a denormal becomes a zero of its sign) before use
// and every result is flushed again.
float gui_add(float a, float b);
float gui_sub(float a, float b);
float gui_mul(float a, float b);
// A zero divisor gives the largest finite float with the sign of a * b, and
// +3.4028235e38 when a is zero too.
float gui_div(float a, float b);

// C's fmodf worked out on the bit patterns: exact, with the sign of a. A
// divisor whose magnitude is zero or denormal raises "gui runtime: unhosted
// fmodf by a zero or denormal (0011dc1c)". An infinite or NaN dividend, or a
// NaN divisor, gives a quiet NaN, as fmodf does.
float gui_fmod(float a, float b);

// Truncates toward zero, saturating at both ends; a NaN raises
// "cvt.w.s of NaN at <caller address in decimal>".
std::int32_t gui_cvt_w_s(float x, std::uint32_t caller_address);

// An unsigned count as a float, when the conversion is exact; otherwise
// "gui runtime: unhosted inexact cvt.s.w (<site>)".
float exact_unsigned_to_float(std::uint32_t value, std::uint32_t site);

// The integer at the start of a text (blanks, then an optional sign, then
// decimal digits; none gives 0); an overflow raises
// "gui runtime: unhosted strtol overflow (ERANGE) (0012af90)".
std::int64_t widget_name_number(std::string_view text);

// The characters before the first zero byte (the whole string without one).
std::string string_before_nul(std::string_view text);

// Raised by a front-end host's text_width when it has no text measurement.
[[noreturn]] void throw_font_string_width();

// Whether two names are equal with ASCII letters compared case-blind.
bool equals_ignore_case(std::string_view a, std::string_view b);

// Whether the level is played online, so the command center offers a CPU
// partner in it: an exact, case-sensitive match against the level table's
// names (TRAINING is offline only).
bool level_online_playable(std::string_view level_name);
// ASCII case-insensitive match against the level table's names.
bool level_locked_loadout(std::string_view level_name);

}  // namespace tovik::gui
