#pragma once
// The objectives menu the pause menu's objectives screen lists: every
// objective in objective order and two groups of entry indices, the list
// being the first group's entries followed by the second's.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovik {

struct ObjectiveMenuEntry {
    std::uint8_t status = 0;  // 1 and 2: finished
    std::uint8_t shown = 0;
    std::uint8_t type = 0;    // the objective's "SetType"
    std::optional<std::string> menu_text;  // its "SetMenuString"
    std::int32_t number = 0;
};

struct ObjectiveMenu {
    std::vector<ObjectiveMenuEntry> entries;
    std::array<std::vector<std::size_t>, 2> groups;
};

}  // namespace tovik
