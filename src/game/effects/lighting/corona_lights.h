#pragma once
// Corona lights: each frame the visible lights of the frame's light table
// become corona records, a glow sprite or a lens flare of nine tinted
// sprites at each qualifying light. The vision mode decides which lights
// qualify; the point light a goggle mode holds near the player gets none;
// the flashlight's glare light is sized by a factor the play session gives.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "level_lights.h"
#include "light_table.h"

namespace tovik {

inline constexpr std::size_t kCoronaRows = 9;

struct CoronaLightRecord {
    std::uint8_t pool = 0;
    std::uint64_t slot = 0;
    std::array<float, 4> position{};
    // Rows at and past `row_count` stay zero.
    std::array<std::array<float, 4>, kCoronaRows> rows{};
    std::uint32_t row_count = 0;  // 1, or 9 for a light with flag 0x08
    std::uint8_t glare = 0;       // the light has flag 0x10
    std::uint32_t ordinary = 0;   // 0 for the flashlight's lights (class 0x4E15E0)
    float radius = 0.0f;
    bool operator==(const CoronaLightRecord&) const = default;
};

// The lens flare's tint of each row (r, g, b, a multipliers).
inline constexpr std::array<std::array<float, 4>, kCoronaRows> kCoronaFlareTint = {{
    {1.0f, 1.0f, 1.0f, 0.7f},
    {0.75f, 0.95f, 0.27f, 0.3f},
    {0.91f, 0.24f, 0.24f, 0.6f},
    {0.3f, 0.8f, 0.35f, 0.2f},
    {0.38f, 0.28f, 0.9f, 0.25f},
    {0.91f, 0.28f, 0.14f, 0.25f},
    {0.93f, 0.78f, 0.34f, 0.2f},
    {0.99f, 0.42f, 0.16f, 0.15f},
    {0.99f, 0.65f, 0.11f, 0.1f},
}};

// The point light a goggle mode holds (the vision state's held slot and
// byte).
struct HeldPointLight {
    std::uint64_t slot = 0;
    std::uint8_t held = 0;
};

// The glare factor of the flashlight's glare light, for its table row.
using CoronaGlareFactor = std::function<float(const VisibleLight&)>;

// The value as lower-case hexadecimal digits without padding.
std::string format_hex(std::uint32_t value);

// The frame's corona records, in table row order. `mode` is the vision mode,
// 0 to 4.
std::vector<CoronaLightRecord> update_corona_lights(std::int32_t mode, const LevelLights& lights,
                                                    std::span<const VisibleLight> rows,
                                                    const HeldPointLight& held,
                                                    const CoronaGlareFactor& glare_factor);

}  // namespace tovik
