// Any bytes as a figure's light table (MANLIGHT.TXT or GUNLIGHT.TXT): at most
// four lights are kept, each direction unit length or zero and each colour a
// finite number, so the figure's shading never takes in a NaN; the built
// rigs keep the same for both figures.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "figure_light_rigs.h"

namespace {

void check(const tovik::mods::LightRig& rig) {
    if (rig.count > 4) __builtin_trap();
    for (const auto& direction : rig.directions) {
        const float squared =
            direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2];
        if (!std::isfinite(squared)) __builtin_trap();
        if (squared != 0 && std::fabs(squared - 1.0f) > 1e-3f) __builtin_trap();
    }
    for (const auto& colour : rig.colours)
        for (const float value : colour)
            if (!std::isfinite(value)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check(tovik::mods::parse_light_rig(text));
    const tovik::mods::FigureLightRigs rigs = tovik::mods::build_light_rig(text, std::nullopt);
    check(rigs.character);
    check(rigs.weapon);
    return 0;
}
