#pragma once
// Texts built from pool strings for the quick-chat line and the
// ammunition-transfer notice. Their failures cite the console routines whose
// missing string they report.

#include <cstdint>
#include <string>
#include <string_view>

namespace tovik {

class Localization;

// The text of key "30_<group>_<entry>" (callers count the entry from 1), a
// space, and the text of `argument_id` when that ID is above 0 and has a text.
// The space is there even when the argument is empty.
std::string format_quick_chat(const Localization& localization, std::int32_t group, std::int32_t entry,
                              std::int32_t argument_id);

// The item key's text, a space and the "TransferAmmo" text.
std::string format_transfer_ammo_notice(const Localization& localization, std::string_view item_key);

}  // namespace tovik
