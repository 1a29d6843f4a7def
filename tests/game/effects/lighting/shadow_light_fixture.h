#pragma once
// A flat light added to a shadow input together with its light table entry,
// as the light table would list it; a level whose one environment has fog
// terms, which the shadow fog needs; and the level's lights made as they
// stand in its pools.

#include <array>
#include <cstdint>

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

// An enabled point light of the level's point pool (id `id`, inverse
// intensity 1).
inline LevelLight level_point_light(std::uint32_t id, std::array<float, 4> position, float value,
                                    float range) {
    LevelLight l;
    l.class_code = kPointLightClass;
    l.id = id;
    l.enabled = 1;
    l.type = kPointLightTypeBit;
    l.value = value;
    l.range = range;
    l.inverse_intensity = 1.0f;
    l.position = position;
    return l;
}

// An enabled directional light; its direction points at the light, as the
// light gather's directions do.
inline LevelLight level_directional_light(std::uint32_t id, std::array<float, 4> direction, float value) {
    LevelLight l;
    l.class_code = kDirectionalLightClass;
    l.id = id;
    l.enabled = 1;
    l.type = kDirectionalLightType;
    l.value = value;
    l.direction = direction;
    return l;
}

}  // namespace tovik::test
