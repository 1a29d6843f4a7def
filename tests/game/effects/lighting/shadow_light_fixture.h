#pragma once
// A flat light added to a shadow input together with its light table entry,
// as the light table would list it.

#include "character_shadows.h"

namespace tovik::test {

inline void add_shadow_light(CharacterShadowInput& in, const FlatLight& light) {
    in.lights_present = 1;
    LightTableEntry e;
    e.type = light.type;
    e.flat_index = in.flat_lights.size();
    e.range = light.range;
    e.inverse_intensity = light.inverse_intensity;
    e.position = light.position;
    in.flat_lights.push_back(light);
    in.light_entries.push_back(e);
}

}  // namespace tovik::test
