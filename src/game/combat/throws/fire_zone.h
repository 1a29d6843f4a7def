#pragma once
// One frame of a fire zone: it follows a living owner (2 units above it),
// burns the controlled actors inside its box at its damage rate and tells
// each of them, and tells a player within 7 units beyond the box how close
// the fire is (1.0 at the box, 0.0 at 7 units).
//
// Error texts (std::runtime_error), each starting "Actor burning: ":
//   "<name> is not hosted", "nonfinite arithmetic", "cvt.w.s outside the
//   integer range", "cvt.s.w of an integer that is not exactly
//   representable"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "area_world.h"
#include "effect_objects.h"

namespace tovik {

struct FireZoneOwner {
    bool live = false;
    CombatPoint position{};
};

struct FireZoneTarget {
    std::uint8_t live = 0;  // enabled, present and not retired
    std::uint8_t controlled = 0;
    std::uint8_t has_life_state = 1;
    std::uint8_t life_state = 0;
    std::uint8_t health_byte_17 = 0;
    CombatPoint position{};
    std::uint8_t notify = 1;
    std::uint8_t player_driven = 0;
};

struct FireZoneHost {
    std::function<std::optional<FireZoneOwner>()> owner;
    std::function<std::vector<AreaObjectEntry>()> candidates;
    std::function<bool(std::uint64_t handle, std::int32_t object_id)> entry_alive;
    std::function<FireZoneTarget(std::uint64_t handle)> target;
    std::function<void(std::uint64_t handle, float amount)> damage;
    std::function<void(std::uint64_t handle, float value)> notice;
};

void update_fire_zone(FireZone& zone, float dt, const FireZoneHost& host);

}  // namespace tovik
