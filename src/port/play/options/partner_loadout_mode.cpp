/*
 * Turns a loadout word into its mode and back through one table, where a word's position is the
 * mode's number.
 */
#include "partner_loadout_mode.h"

#include <array>

namespace tovik {
namespace {

// Must stay in enumerator order: "record" sits at index 2 because record is 2.
constexpr std::array<std::string_view, 3> kNames{"auto", "copy", "record"};

}  // namespace

std::optional<PartnerLoadoutMode> parse_partner_loadout(std::string_view text) {
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (text == kNames[i]) return static_cast<PartnerLoadoutMode>(i);
    }
    return std::nullopt;
}

std::string_view partner_loadout_name(PartnerLoadoutMode mode) {
    const auto index = static_cast<std::size_t>(mode);
    return index < kNames.size() ? kNames[index] : std::string_view("?");
}

}  // namespace tovik
