/*
 * Formats numbers as short texts and looks up widgets that can show text. A rated statistic goes
 * through weapon_rating to a Roman numeral, while a countdown is first turned from ticks into a
 * remaining count and then placed into its format. No state is kept between calls.
 */
#include "gui_loadout_format.h"

#include "gui_arith.h"
#include "gui_host.h"
#include "gui_runtime.h"

namespace tovik::gui {

std::int32_t weapon_rating(std::int32_t value, const RatingLimits& limits) {
    // The limits must ascend, since the first one not exceeded decides: with 10 and 20 in front, a
    // value of 20 rates 2.
    for (std::size_t i = 0; i < limits.size(); ++i)
        if (value <= limits[i]) return static_cast<std::int32_t>(i) + 1;
    return 5;
}

void write_roman_numeral(std::string& target, std::int32_t value) {
    // Values from 4000 leave the target untouched, whereas zero or less empties it.
    if (value >= 4000) return;
    struct Pair {
        std::int32_t value;
        const char* text;
    };
    static constexpr Pair kPairs[] = {{1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"},
                                      {90, "XC"},  {50, "L"},   {40, "XL"}, {10, "X"},   {9, "IX"},
                                      {5, "V"},    {4, "IV"},   {1, "I"}};
    std::string numeral;
    for (const Pair& pair : kPairs) {
        while (value >= pair.value) {
            numeral += pair.text;
            value -= pair.value;
        }
    }
    target = numeral;
}

std::string rated_statistic(std::int32_t value, const RatingLimits& limits) {
    std::string text = "---";
    if (value != 0) write_roman_numeral(text, weapon_rating(value, limits));
    return text;
}

std::string counted_statistic(std::int32_t value) {
    return value != 0 ? std::to_string(value) : std::string("---");
}

std::string format_countdown(const std::string& format, std::int32_t value, std::uint32_t address) {
    const auto refuse = [&]() {
        throw_gui_runtime_unhosted(
            address, "sprintf of the countdown format '" + format + "' (only one %d is hosted)");
    };
    std::string out;
    bool value_written = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        if (i + 1 >= format.size()) refuse();
        const char next = format[++i];
        if (next == '%') {
            out += '%';
        } else if (next == 'd' && !value_written) {
            out += std::to_string(value);
            // A second %d is refused, because there is only one value to print.
            value_written = true;
        } else {
            refuse();
        }
    }
    return out;
}

std::string countdown_text(const std::string& format, float ticks, std::uint32_t address) {
    // 60 ticks make 2, leaving 8. Nothing stops at zero: 330 ticks give -1.
    const std::int64_t whole = gui_cvt_w_s(gui_div(ticks, 30.0f), address);
    return format_countdown(format, static_cast<std::int32_t>(10 - whole), address);
}

Widget* find_text_widget(Widget* root, const std::string& name) {
    Widget* found = GuiRuntime::find_widget(root, name);
    if (found && (found->type == 1 || found->type == 2 || found->type == 5)) return found;
    return nullptr;
}

}  // namespace tovik::gui
