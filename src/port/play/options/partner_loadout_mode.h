#pragma once
// How the CPU partner gets its kit at the level start: built from the
// player's unlocked weapons (auto), copied from the loadout the player
// accepts (copy), or kept as its own record gives it (record). The command
// line and the settings file name the modes by these words.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tovik {

enum class PartnerLoadoutMode : std::uint8_t { automatic = 0, copy = 1, record = 2 };

// "auto", "copy" or "record", exactly; any other word gives nothing, and the
// caller refuses it with its own message.
std::optional<PartnerLoadoutMode> parse_partner_loadout(std::string_view text);

// "auto", "copy", "record", or "?" for a value outside the three.
std::string_view partner_loadout_name(PartnerLoadoutMode mode);

}  // namespace tovik
