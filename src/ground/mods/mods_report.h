#pragma once
// The text the mod panel shows beside its list: everything known about the
// selected mod (what it is, whether it is meant for this game and platform,
// why it is on or off, what it declares, how loud it plays, what it
// supplies, where it loads and which entries it wins or loses), then the
// load order, conflicts and scan messages of all mods. It changes nothing.

#include "mod_management.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::mods {

// The report's lines; an absent or out-of-range selection writes only the
// part about all mods. At most 200 win and loss lines are listed for the
// selected mod, then "  ... <n> more".
std::vector<std::string> write_mods_report(const ModsPanelState& panel,
                                           std::optional<std::size_t> selected);

// The 1-based place of the first name equal to `name`, 0 when absent.
std::size_t load_order_position(const std::vector<std::string>& load_order, std::string_view name);

// The texts with the separator between neighbours.
std::string join_texts(const std::vector<std::string>& texts, std::string_view separator);

}  // namespace tovik::mods
