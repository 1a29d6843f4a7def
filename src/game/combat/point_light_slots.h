#pragma once
// How combat effects borrow entries of the level's point-light pool: the
// weapon torch, the flashlight's spot and glare and the air taser's glow
// claim a free record, set it up, light and move it and give it back, so the
// lighting and the pool's other users keep seeing a consistent pool. One
// implementation serves them all; each passes its own message prefix
// ("Torch light: ", "Flashlight: ", "Air taser: ") and its own rule for
// comparing positions.
//
// The claim and the lighting of a record are the light set's own
// (claim_point_light, light_point_light in level_lights.h).
//
// Combat writes these record fields: the class code, the id, the value,
// the inner and outer radius (`attenuation_start`, `range`), the colour
// scale (`inverse_intensity`), the lit byte (`enabled`), the flags and type
// bytes, the colour and the position.
//
// Error texts, behind the caller's prefix (std::runtime_error):
//   "light index outside the point pool", "light position not finite",
//   "denormal light position difference (WX zero flag not established)" (air taser),
//   "denormal position difference (WX zero flag not established)" (torch),
//   "-0 position difference (WX sign flag not established)" (torch)

#include <cstdint>
#include <optional>
#include <string_view>

#include "level_lights.h"
#include "weapon_discharge.h"

namespace tovik {

inline constexpr std::uint32_t kPointLightType = 0x4D9200;
inline constexpr std::uint32_t kGlareLightType = 0x4E15E0;
inline constexpr std::uint32_t kReleasedLightType = 0x4D9280;
inline constexpr std::uint32_t kFreeLightOwner = 0xFFFFFFFFu;

// What a borrower keeps per borrowed record. While `claimed`, the record's
// id is index + 1 and nobody else writes its class code.
struct PointLightClaim {
    std::uint64_t index = 0;
    bool claimed = false;
};

// How a move compares the new position with the stored one.
enum class LightMoveRule : std::uint8_t {
    // The flashlight: a denormal difference counts as none, a NaN as a change.
    kFlashlight,
    // The air taser: a difference that is not finite or is denormal fails.
    kAirTaser,
    // The torch: both values must be finite; a denormal or -0 difference fails.
    kTorch,
};

LevelLight& point_light(LevelLights& pool, std::uint64_t index, std::string_view prefix);
// Copies the four components and sets the changed flag when any differs;
// true when it moved.
bool move_point_light(LevelLights& pool, LevelLight& record, const CombatPoint& position,
                      LightMoveRule rule, std::string_view prefix);
// Gives the record back: the changed flag when it was lit (always with
// `mark_always`), id -1, unlit, the released class code, and the claim
// cleared.
void release_point_light(LevelLights& pool, PointLightClaim& claim, bool mark_always,
                         std::string_view prefix);

// Sets a claimed record up as an unlit, black point light at the origin:
// the set-up the flashlight's spot and the weapon torch share.
void set_up_point_light(LevelLight& record);

// Inline: the flashlight sets its spot's colour and radii every frame.
inline void set_light_colour(LevelLight& record, const CombatPoint& colour) {
    record.colour = colour;
}
inline void set_light_inner_radius(LevelLight& record, float radius) {
    record.attenuation_start = radius;
}
inline void set_light_outer_radius(LevelLight& record, float radius) {
    record.range = radius;
}
inline float light_inner_radius(const LevelLight& record) {
    return record.attenuation_start;
}
inline float light_outer_radius(const LevelLight& record) {
    return record.range;
}

}  // namespace tovik
