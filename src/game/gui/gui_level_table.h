#pragma once
// The game's 18 levels as the front end knows them, by level slot: the
// command center's slots 0-16 are levels 0-16 and its training slot is 17.
// The host's profile operations number them slot + 1; 18 stands for the
// unlocked media.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tovik::gui {

struct GuiLevel {
    std::string_view name;
    std::int32_t online_segment;  // index among the online levels, -1 none
    bool locked_loadout;          // the equipment screens keep the level's loadout
    bool online_playable;
};

inline constexpr std::array<GuiLevel, 18> kGuiLevels{{
    {"TORONTO1", 0, false, true},
    {"TORONTO2", 1, false, true},
    {"TORONTO3", 2, false, true},
    {"ITALY", -1, true, false},
    {"BELARUS1", 3, false, true},
    {"BELARUS2", 4, false, true},
    {"KYRGSTAN", -1, true, false},
    {"YEMEN1", -1, false, false},
    {"YEMEN2", 5, false, true},
    {"MINSK", -1, false, false},
    {"CHECHNYA", -1, true, false},
    {"LORELEI", -1, false, false},
    {"TOKYO", 6, false, true},
    {"MYANMAR", 7, false, true},
    {"ZURICH", -1, false, false},
    {"MNTNEGR1", -1, true, false},
    {"UKRAINE", 8, false, true},
    {"TRAINING", -1, false, false},
}};

// The key of a level for the profile's completion record: the name in lower
// case, cut to 16 characters.
std::string lowercase_level_key(std::string_view level_name);

}  // namespace tovik::gui
