#pragma once
// What a bullet leaves where it strikes level geometry: the sound, the
// particle effect and the decal of the surface's material, chosen by the
// weapon's item kind (record byte 72), and the frame the decal lies in. The
// main program plays "B_HIT_CONCRETE" with kind 1 for the default sound.
//
// Error texts (std::runtime_error):
//   "Bullet impact: a decal blend outside 0048b350 reads the stack"
//   "Bullet impact: a decal frame value outside the finite domain"
//   "Bullet impact: a direction difference outside the finite domain"

#include <cstdint>
#include <string_view>

#include "bullet_records.h"
#include "material_table.h"

namespace tovik {

inline constexpr std::string_view kDefaultImpactSound = "B_HIT_CONCRETE";
inline constexpr float kDefaultDecalSize = 0.2f;
inline constexpr std::uint8_t kDefaultDecalBlend = 8;

// Rows: a unit vector across the surface, the surface normal turned against
// the travel (unit length), their cross product, and the point lifted 0.08
// along the unnormalised normal. Every product and sum must be finite and is
// flushed to zero when subnormal.
CombatMatrix impact_decal_frame(const CombatPoint& normal, const CombatPoint& direction,
                                const CombatPoint& point);

// a - b by component; each difference must be finite and is flushed to zero
// of the same sign when subnormal.
CombatPoint subtract_flushed(const CombatPoint& a, const CombatPoint& b);

// Entry 3 of the row for item kinds 4 and 6, entry 2 for kind 2, entry 0
// otherwise; -1 in that entry falls back to entry 0.
ImpactDecal make_impact_decal(const MaterialRow& row, std::uint8_t item_kind,
                              const CombatPoint& normal, const CombatPoint& direction,
                              const CombatPoint& point);

}  // namespace tovik
