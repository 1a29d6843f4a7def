#pragma once
// The play frame's hook draws for tests: each draw behind a hook (and each
// particle object) notes its name in `drawn` instead of drawing.

#include <cstdint>
#include <string>
#include <vector>

#include "scene_hook_draws.h"

namespace tovik::test {

inline play::SceneHookDraws noting_hook_draws(std::vector<std::string>& drawn) {
    play::SceneHookDraws draws;
    draws.water_effects = [&drawn] { drawn.push_back("water"); };
    draws.decals = [&drawn] { drawn.push_back("decals"); };
    draws.effects = [&drawn] { drawn.push_back("effects"); };
    draws.corona_pass = [&drawn](int pass) { drawn.push_back("corona pass " + std::to_string(pass)); };
    draws.vision_layers = [&drawn] { drawn.push_back("vision"); };
    return draws;
}

inline play::SceneDrawHooks::ParticleObject noting_particle_objects(std::vector<std::string>& drawn) {
    return [&drawn](std::uint32_t n) { drawn.push_back("particle object " + std::to_string(n)); };
}

}  // namespace tovik::test
