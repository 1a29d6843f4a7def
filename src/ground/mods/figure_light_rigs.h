#pragma once
// The light rigs of the GUI's 3D figures, read from the disc's MANLIGHT.TXT
// (the character figure) and GUNLIGHT.TXT (the weapon figure): up to four
// directional lights each, with a built-in rig for a missing file.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tovik::mods {

struct LightRig {
    std::array<std::array<float, 4>, 4> colours{};     // red, green, blue, 0
    std::array<std::array<float, 3>, 4> directions{};  // unit length, or zero
    std::uint64_t count = 0;                            // lights read, 0 to 4
};

struct FigureLightRigs {
    LightRig character;
    LightRig weapon;
};

// The directional lights of the table after the first line beginning "LIGHT".
LightRig parse_light_rig(std::string_view text);
// The parsed rig, or the built-in one without a text.
LightRig light_rig_or_default(std::optional<std::string_view> text);
// The character rig has its directions' x and y turned round.
FigureLightRigs build_light_rig(std::optional<std::string_view> character_text,
                                std::optional<std::string_view> weapon_text);
void normalize_light_directions(LightRig& rig);

}  // namespace tovik::mods
