#pragma once
// The arc a grenade would fly, shown while the player aims it: the same
// launch solver and position-history integration as the real flight, from a
// point beside the hand, without collisions, at a fixed 0.1 s step until the
// arc comes down to the target's height. Also the draw data of items in
// flight.
//
// Error texts (std::runtime_error):
//   "Thrown projectile: nonfinite arithmetic"
//   "Thrown projectile: division by zero"
//   "Throw arc preview (0025cdc0): no end after 100000 steps"
//   "0025ac20: a loaded +13c model without its bounds"
// and the launch solver's own.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "gun_model_draw.h"
#include "thrown_flight.h"

namespace tovik {

struct ThrowArc {
    CombatPoint half_width{};         // horizontal, at right angles to the aim
    std::vector<CombatPoint> points;  // w = 1, the first is the start point
};

struct ArcVertex {
    CombatPoint position{};
    std::int32_t red = 0;
    std::int32_t green = 0;
    std::int32_t blue = 0;
    std::int32_t alpha = 0;  // 128 is full intensity
    friend bool operator==(const ArcVertex&, const ArcVertex&) = default;
};

struct ThrownItemDraw {
    CombatPoint position{};
    std::int32_t model = 0;
    CombatMatrix orientation{};  // zero without a model
    friend bool operator==(const ThrownItemDraw&, const ThrownItemDraw&) = default;
};

// Minimum x, y, z, then maximum x, y, z.
using ThrownModelBounds = std::array<float, 6>;

inline constexpr std::size_t kThrowArcMaxPoints = 100000;

ThrowArc preview_throw_arc(const CombatPoint& origin, const CombatPoint& target, float launch_value,
                           float maximum_speed, const CombatPoint& gravity, float gravity_z,
                           const ThrownProjectileTuning& tuning);

// The integration part of the preview: from `start` with `velocity` until the
// arc goes down to `end_height`; `half_width` is copied into the result.
ThrowArc throw_arc_points(const CombatPoint& start, const CombatPoint& half_width,
                          const CombatPoint& velocity, const CombatPoint& gravity,
                          float end_height);

// Two vertices per point (p − half_width, half_width + p), fading out.
std::vector<ArcVertex> throw_arc_vertices(const ThrowArc& arc);

std::optional<ThrownItemDraw> thrown_item_draw(const ThrownItem& item, const WeaponRecord& record);
ThrownModelBounds thrown_item_bounds(const WeaponRecord& record,
                                     const std::optional<ThrownModelBounds>& loaded);

// What the frame's gear drawing draws of an item in flight: drawn while the
// item is not done, with the model its record names (0 for none), every
// matrix of its palette the item's orientation (zero without a model) and
// its position.
ProjectileFlight projectile_flight_state(const ThrownItem& item, const WeaponRecord& record);

}  // namespace tovik
