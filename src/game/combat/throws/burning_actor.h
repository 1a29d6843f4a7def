#pragma once
// One frame of a burning actor: the fire's intensity (the flames in effect
// slot 0) sets the damage rate of the actor's moving fire zone, burns the
// actor itself while it is controlled and alive, tells a player's controller
// how strongly it burns, and moves the fire exposure counter; a burned-down
// flame puts the actor out, and a burn-out timer that runs out deals the
// actor's remaining hit points.
//
// Error texts (std::runtime_error), each starting "Actor burning: ":
//   "<name> is not hosted" (the member's quoted name), "nonfinite
//   arithmetic", "cvt.w.s outside the integer range", "cvt.s.w of an
//   integer that is not exactly representable"

#include <cstdint>
#include <functional>
#include <optional>

namespace tovik {

struct BurningActorHost {
    std::uint64_t handle = 0;  // the burning actor
    std::function<std::optional<float>(std::uint32_t slot)> slot_intensity;
    std::function<void()> extinguish;
    std::function<void(std::uint32_t slot)> release_slot;
    std::function<bool()> has_fire_zone;
    std::function<void(float)> set_zone_rate;
    std::function<bool()> controlled;
    std::function<bool()> burning_flag;
    std::function<std::uint8_t()> life_state;
    std::function<std::uint64_t()> fire_setter;
    std::function<void(std::uint64_t source, std::uint8_t kind, std::uint8_t flags, float amount)>
        damage;
    std::function<bool()> player_driven;
    std::function<void(float)> controller_notice;
    std::function<void()> exposure_up;
    std::function<void()> exposure_down;
    std::function<float()> hit_points;
};

void step_burning_actor(float& timer, float dt, const BurningActorHost& host);

}  // namespace tovik
