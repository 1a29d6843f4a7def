#pragma once
// Texts the loadout screens share: the rating numerals of a weapon's
// statistics, the start countdown of a network game, and the lookup of a
// named text-bearing widget.

#include <array>
#include <cstdint>
#include <string>

namespace tovik::gui {

struct Widget;

using RatingLimits = std::array<std::int32_t, 4>;
inline constexpr RatingLimits kFireRateLimits{1, 3, 5, 8};
inline constexpr RatingLimits kDamageLimits{10, 20, 35, 50};

// 1 to 4 for the first limit the value does not exceed, 5 above the last.
std::int32_t weapon_rating(std::int32_t value, const RatingLimits& limits);

// Replaces the target with the value as a Roman numeral built greedily
// (1000 "M" down to 1 "I"); a value of 4000 or more leaves it untouched.
void write_roman_numeral(std::string& target, std::int32_t value);

// The rating numeral of a statistic, or "---" for a value of 0.
std::string rated_statistic(std::int32_t value, const RatingLimits& limits);

// The value in decimal, or "---" for 0.
std::string counted_statistic(std::int32_t value);

// Copies the format with "%%" as "%" and its one "%d" as the value in
// decimal. Any other "%" sequence, a "%" at the end or a second "%d" raises
// "gui runtime: unhosted sprintf of the countdown format '<format>' (only one
// %d is hosted) (<address>)".
std::string format_countdown(const std::string& format, std::int32_t value, std::uint32_t address);

// The countdown format with the seconds left of a ten-second countdown
// after that many ticks of 1/30 second: 10 - trunc(ticks / 30).
std::string countdown_text(const std::string& format, float ticks, std::uint32_t address);

// A text, button or text-edit widget of that name below the root (the root
// first); a widget of any other class counts as absent.
Widget* find_text_widget(Widget* root, const std::string& name);

}  // namespace tovik::gui
