#pragma once
// The death code of a gunshot or explosion kill by where the hit came from,
// and the turn that faces the actor toward a hit well off to the side. The
// actor simulation answers the damage host's `hit_direction` with it and
// pushes the turn onto the actor's heading history.

#include <array>
#include <cstdint>

namespace tovik {

struct HitTurn {
    std::int32_t code = 0;
    float heading = 0;  // radians; meaningful only with `turn`
    std::uint8_t turn = 0;
};

struct HitPoint {
    std::array<float, 4> point{};
    std::uint8_t has_point = 0;
};

// The code is table + 1 (modulo 256) for a hit from the front, the table
// itself from behind; a hit more than 0.3 off the front (after folding a hit
// from behind toward the front) turns the actor by that much.
HitTurn hit_direction_turn(const std::array<float, 16>& root, const std::array<float, 4>& reference,
                           const HitPoint& hit, std::int32_t table);

}  // namespace tovik
