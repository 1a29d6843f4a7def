#pragma once
// What the HUD shows of an object: a radar blip's point, axis and transform,
// and a callout's lifecycle bytes with the point and state of a live object.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tovik {

struct HudBlipObject {
    std::array<float, 4> point{};
    std::array<float, 4> axis{};
    std::array<std::array<float, 4>, 4> transform{};  // rows, translation last
    friend bool operator==(const HudBlipObject&, const HudBlipObject&) = default;
};

struct HudCalloutObject {
    std::array<std::uint8_t, 3> root{};  // enabled, present, retired
    std::optional<std::array<float, 4>> point;
    std::optional<std::uint8_t> state;  // 0 alive, 2 dying, 3 dead
    friend bool operator==(const HudCalloutObject&, const HudCalloutObject&) = default;
};

// The agent the player's callout names.
struct CalloutAgent {
    bool present = false;
    std::string name;
    friend bool operator==(const CalloutAgent&, const CalloutAgent&) = default;
};

}  // namespace tovik
