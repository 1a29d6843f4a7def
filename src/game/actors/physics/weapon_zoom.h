#pragma once
// The field of view of an aiming actor's view: the held weapon's zoom level,
// continuous or in steps, the glide of the shown view toward its target and
// the zoom sound while it moves. The zoom state lives in the actor's combat
// record, so it carries from frame to frame.

#include <cstdint>
#include <functional>

#include "weapon_database.h"
#include "weapon_inventory.h"

namespace tovik {

struct WeaponFieldOfViewInput {
    std::uint8_t zoom_held = 0;  // the actor aims (control mode 8)
    std::int32_t direction = 0;  // +1 in, -1 out, 0 none
    float current_fov = 0.0f;    // radians
    float elapsed = 0.0f;
    std::uint8_t keep_zoom_level = 0;
    std::function<void(bool start)> zoom_sound;
};

// Radians for this frame; moves the zoom fields of the record.
float weapon_field_of_view(WeaponInventory& record, const WeaponDatabase& database,
                           const WeaponFieldOfViewInput& input);

// Degrees: 2 atan(tan(base / 2) / magnification).
float zoom_field_of_view(float magnification, float base_degrees);

// Limited to 0.01 .. 179.99 degrees, in radians.
float clamp_field_of_view(float radians);

}  // namespace tovik
