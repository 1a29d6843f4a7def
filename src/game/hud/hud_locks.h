#pragma once
// Target locks, their colour ramp, the thrown-weapon marker and the reticle
// set: the targeting events of the combat session as elements of the HUD
// screen. The HUD object keeps the state; these are the types and the ramp.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "hud_interface_settings.h"

namespace tovik {

class IeScreen;

// The lock alpha for normal sight and for night vision, from the mission
// script globals "game::lockAlpha" and "game::NVlockAlpha".
struct HudLockAlpha {
    float normal = 0.0f;
    float night_vision = 0.0f;
};

// The element operations of a lock, bound to one HUD object.
struct HudLockOps {
    std::function<std::int32_t(std::int32_t node)> start;
    std::function<void(std::int32_t element)> remove;
    std::function<void(std::int32_t element, float time)> set_time;
    std::function<void(std::int32_t element, float time)> play_to;
    std::function<void(std::int32_t element, float ramp)> lock_colour;
    std::function<std::int32_t(std::int32_t element)> node_of;
    std::function<float(std::int32_t element)> time_of;
    std::function<void(std::int32_t element, const std::array<float, 4>& position)> place;
};

// One step of a reticle switch: 1 thrown marker up, 2 release the lock,
// 3 hide "nofire", 4 show or hide a reticle (value 1 or 0), 5 set its
// time, 6 play it toward the value.
struct HudReticleAction {
    std::uint8_t kind = 0;
    std::int32_t reticle = -1;
    float value = 0.0f;
    friend bool operator==(const HudReticleAction&, const HudReticleAction&) = default;
};

struct HudReticleSwitch {
    std::vector<HudReticleAction> actions;
    std::int32_t index = -1;
    std::uint8_t mode = 0;
};

// The ramp's colour at x (red, green, blue 0..1 and the lock alpha), or
// nothing when no segment covers x.
std::optional<std::array<float, 4>> lock_ramp_colour(const HudInterfaceSettings& settings,
                                                     const HudLockAlpha& alpha, float ramp);
// Writes the ramp's colour into the element's colour bytes; a ramp no
// segment covers is refused.
void apply_lock_colour(IeScreen& screen, std::int32_t element,
                       const HudInterfaceSettings& settings, const HudLockAlpha& alpha,
                       float ramp);

}  // namespace tovik
