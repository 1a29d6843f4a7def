#pragma once
// What the debrief screens share: the agent record offsets their voices and
// awards read, the award grid, the (id, state) rows awards are collected
// from, and the statistics arithmetic done as the console's 32-bit words do
// it (these numbers can come from other machines in a network debrief).

#include <array>
#include <cstdint>
#include <vector>

namespace tovik::gui {

// Offsets into the agent record.
inline constexpr std::int32_t kDebriefVoicesByte = 2928;
inline constexpr std::int32_t kStatisticsVoicesByte = 2932;
inline constexpr std::int32_t kRankWord = 2896;
inline constexpr std::int32_t kNewRankWord = 2900;
inline constexpr std::int32_t kSpecialEarnedWords = 2824;
inline constexpr std::int32_t kSpecialShownWords = 2860;
inline constexpr std::int32_t kSpecialAwardCount = 6;

inline constexpr std::int32_t kAwardSlots = 15;
inline constexpr float kAwardCell = 120.0f;

// Awards per grid row for 1 to 15 awards (index count - 1); 0 ends a row list.
inline constexpr std::array<std::array<std::int32_t, 3>, 15> kAwardGridRows{{
    {1, 0, 0},
    {2, 0, 0},
    {3, 0, 0},
    {2, 2, 0},
    {2, 3, 0},
    {3, 3, 0},
    {2, 3, 2},
    {2, 3, 3},
    {3, 3, 3},
    {3, 4, 3},
    {3, 4, 4},
    {4, 4, 4},
    {4, 5, 4},
    {4, 5, 5},
    {5, 5, 5},
}};

// One row an award can come from: a string id and its state (1: earned in
// this level).
struct AwardRow {
    std::int32_t id = 0;
    std::int32_t state = 0;
};

// a × b in 32 bits, wrapping as the console's multiply does.
inline std::int32_t wrapping_product(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

// a / b truncating toward zero; the one quotient that does not fit,
// INT_MIN / -1, gives INT_MIN as the console's divide leaves it. b must not
// be 0.
inline std::int32_t wrapping_quotient(std::int32_t a, std::int32_t b) {
    if (b == -1) return static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(a));
    return a / b;
}

// statistic × 100 / divisor, all in 32-bit words.
inline std::int32_t statistic_percent(std::int32_t statistic, std::int32_t divisor) {
    return wrapping_quotient(wrapping_product(statistic, 100), divisor);
}

class GuiRuntime;
struct Widget;

// Sets or clears the widget's shown flag.
void show_debrief_widget(Widget& widget, bool shown);

// Queues the voice of a group for the players it names (indexes from 0): one
// player gets "21_<group>_<player + 1>" with a second's wait after it;
// several get "21_2_<player + 1>" each, without a wait, and then the plural
// "21_<group>_5" with a second's wait.
void queue_player_voices(GuiRuntime& runtime, Widget& screen,
                         const std::vector<std::int32_t>& players, std::int32_t group);

}  // namespace tovik::gui
