#pragma once
// What the HUD shows of an object: a radar blip's point, axis and transform,
// and a callout's lifecycle bytes with the point and state of a live object.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "hud_callouts.h"

namespace tovik {

struct HudBlipObject {
    std::array<float, 4> point{};
    std::array<float, 4> axis{};
    std::array<std::array<float, 4>, 4> transform{};  // rows, translation last
    friend bool operator==(const HudBlipObject&, const HudBlipObject&) = default;
};

// The agent the player's callout names.
struct CalloutAgent {
    bool present = false;
    std::string name;
    friend bool operator==(const CalloutAgent&, const CalloutAgent&) = default;
};

}  // namespace tovik
