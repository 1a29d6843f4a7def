#include "gui_arith.h"
#include "gui_level_table.h"

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "console_float.h"
#include "gui_host.h"

namespace tovik::gui {

namespace {

constexpr std::uint32_t kSignBit = 0x80000000u;
constexpr std::uint32_t kMagnitude = 0x7FFFFFFFu;
constexpr std::uint32_t kLargestDenormal = 0x007FFFFFu;
constexpr std::uint32_t kInfinity = 0x7F800000u;
constexpr std::uint32_t kHiddenBit = 0x00800000u;


char upper_ascii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

float gui_add(float a, float b) {
    return flush_denormal(flush_denormal(a) + flush_denormal(b));
}

float gui_sub(float a, float b) {
    return flush_denormal(flush_denormal(a) - flush_denormal(b));
}

float gui_mul(float a, float b) {
    return flush_denormal(flush_denormal(a) * flush_denormal(b));
}

float gui_div(float a, float b) {
    const float dividend = flush_denormal(a);
    const float divisor = flush_denormal(b);
    if (divisor == 0.0f) {
        const float largest = std::numeric_limits<float>::max();
        if (dividend == 0.0f) return largest;
        return std::signbit(dividend) != std::signbit(divisor) ? -largest : largest;
    }
    return flush_denormal(dividend / divisor);
}

float gui_fmod(float a, float b) {
    const std::uint32_t bits_a = std::bit_cast<std::uint32_t>(a);
    const std::uint32_t bits_b = std::bit_cast<std::uint32_t>(b);
    const std::uint32_t sign = bits_a & kSignBit;
    const std::uint32_t ma = bits_a & kMagnitude;
    const std::uint32_t mb = bits_b & kMagnitude;
    if (mb <= kLargestDenormal)
        throw_gui_runtime_unhosted(0x0011dc1cu, "fmodf by a zero or denormal");
    // Infinities and NaNs have no remainder; fmodf answers NaN for them
    // rather than working on their bit patterns as if they were numbers.
    if (ma >= kInfinity || mb > kInfinity) return std::numeric_limits<float>::quiet_NaN();
    if (ma < mb) return a;
    if (ma == mb) return std::bit_cast<float>(sign);

    // The dividend's magnitude is above a normal divisor's, so both are
    // normal: their mantissas take the hidden bit.
    const int exponent_a = static_cast<int>(ma >> 23);
    const std::uint32_t mantissa_a = (ma & 0x007FFFFFu) | kHiddenBit;
    const int exponent_b = static_cast<int>(mb >> 23);
    const std::uint32_t mantissa_b = (mb & 0x007FFFFFu) | kHiddenBit;

    std::uint32_t remainder = mantissa_a;
    for (int step = exponent_a; step > exponent_b; --step) {
        if (remainder >= mantissa_b) {
            remainder -= mantissa_b;
            if (remainder == 0) return std::bit_cast<float>(sign);
        }
        remainder <<= 1;
    }
    if (remainder >= mantissa_b) remainder -= mantissa_b;
    if (remainder == 0) return std::bit_cast<float>(sign);

    int exponent = exponent_b;
    while ((remainder & kHiddenBit) == 0) {
        remainder <<= 1;
        --exponent;
    }
    if (exponent >= 1) {
        return std::bit_cast<float>(sign | (static_cast<std::uint32_t>(exponent) << 23) |
                                    (remainder & 0x007FFFFFu));
    }
    // Below the smallest normal exponent the remainder is stored as a
    // denormal; it is exact, so no bits are lost by the shift.
    remainder >>= (1 - exponent);
    return std::bit_cast<float>(sign | remainder);
}

std::int32_t gui_cvt_w_s(float x, std::uint32_t caller_address) {
    const float value = flush_denormal(x);
    if (std::isnan(value))
        throw std::runtime_error("cvt.w.s of NaN at " + std::to_string(caller_address));
    if (value >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

bool equals_ignore_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper_ascii(a[i]) != upper_ascii(b[i])) return false;
    return true;
}

std::string string_before_nul(std::string_view text) {
    return std::string(text.substr(0, text.find('\0')));
}

void throw_font_string_width() {
    throw_gui_runtime_unhosted(0x0036aa50u, "font string width");
}

bool level_online_playable(std::string_view level_name) {
    for (const GuiLevel& level : kGuiLevels)
        if (level.name == level_name) return level.online_playable;
    return false;
}

bool level_locked_loadout(std::string_view level_name) {
    for (const GuiLevel& level : kGuiLevels)
        if (equals_ignore_case(level.name, level_name)) return level.locked_loadout;
    return false;
}

}  // namespace tovik::gui

namespace tovik::gui {

float exact_unsigned_to_float(std::uint32_t value, std::uint32_t site) {
    // Counts with the top bit set are halved (keeping the low bit, so that
    // an odd count cannot come out exact) and doubled again afterwards.
    const bool high = (value & 0x80000000u) != 0;
    const std::uint32_t word = high ? (value >> 1) | (value & 1u) : value;
    const float x = static_cast<float>(static_cast<std::int32_t>(word));
    // A float of 2^31 does not fit back into a word; it cannot arise here
    // because word is below 2^31 and rounds to at most 2^31 only when inexact.
    if (x >= 2147483648.0f || static_cast<std::uint32_t>(static_cast<std::int32_t>(x)) != word)
        throw_gui_runtime_unhosted(site, "inexact cvt.s.w");
    return high ? gui_add(x, x) : x;
}

std::int64_t widget_name_number(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
    std::int64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        const int digit = text[at] - '0';
        if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10)
            throw_gui_runtime_unhosted(0x0012af90u, "strtol overflow (ERANGE)");
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

}  // namespace tovik::gui
