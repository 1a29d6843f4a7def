#pragma once
// The disc's model that the level-model imports replace in their tests and
// fuzz target: four disc materials, material 2 animated; the disc draws 2
// twice and 0 once. Disc vertex 0 at the origin with red byte 200, changed
// by 100 in set 5.

#include <cstdint>

#include "wxm_model.h"

namespace tovik::test {

inline WxmModel static_disc_model() {
    WxmModel disc;
    disc.textures = {"A", "B", "C", "D"};
    for (std::uint32_t i = 0; i < 4; ++i) {
        WxmMaterial m;
        m.texture = i;
        m.flags = i == 2 ? 0x02u : 0;
        disc.materials.push_back(m);
    }
    disc.meshes = {{2, 0, 3, 0}, {0, 3, 3, 0}, {2, 6, 3, 0}};
    WxmVertex v;
    v.red = 200.0f / 128, v.green = 1, v.blue = 1, v.alpha = 1;
    disc.vertices = {v};
    disc.colour_patches = {{5, {{0, 0, {100}}}}};
    disc.declared_min = {-2, -2, -2};
    disc.declared_max = {2, 2, 2};
    disc.model_word = 77;
    return disc;
}

}  // namespace tovik::test
