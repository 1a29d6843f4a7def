#pragma once
// A flat light added to a shadow input together with its light table entry,
// as the light table would list it; and a level whose one environment has
// fog terms, which the shadow fog needs.

#include "character_shadows.h"
#include "level_lights.h"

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

// Fog from 0.1 to 0.9 between 10 and 200 units.
inline LevelLights foggy_level() {
    LevelLights lights;
    EnvRecord env;
    env.fog_start_value = 0.1f;
    env.fog_end_value = 0.9f;
    env.near_distance = 10.0f;
    env.far_distance = 200.0f;
    lights.environments.push_back(env);
    lights.current_environment = 0;
    return lights;
}

}  // namespace tovik::test
