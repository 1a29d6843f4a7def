#pragma once
// The tank host's tread callbacks: script tanks are NI event models whose
// treads scroll their texture coordinates; the host checks a tread model,
// reads the UV-scroll speeds of its materials and sets the speed of one of
// its registered scroll animators.

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "material_animators.h"
#include "wxm_model.h"

namespace tovik {
class NiEventWorld;
}

namespace tovik::play {

// A tread model NIE's loaded model: its materials and, in registration
// order, its registered material animators.
struct TreadModelEntry {
    const WxmModel* model = nullptr;  // null: the asset is not loaded
    std::uint64_t first_material = 0;
    std::uint64_t material_count = 0;
    std::vector<MaterialAnimator*> animators;
};

struct TankTreadHost {
    NiEventWorld* world = nullptr;
    std::map<std::uint32_t, TreadModelEntry> models;  // by NIE id

    // True for an NIE of kind 1, 3 or 6 whose model is loaded; raises for
    // anything else.
    bool tread_model_check(std::uint32_t id) const;
    // The (u, v) speeds of the first two UV-scroll materials, in material
    // order; a texture-frame material before them raises.
    std::vector<std::array<float, 2>> tread_speeds(std::uint32_t id) const;
    // Sets the speeds of the model's registered animator at `index`, which
    // must be a UV scroll; a model without registered animators is left
    // alone.
    void set_tread_speed(std::uint32_t id, std::uint64_t index, float u, float v) const;
};

}  // namespace tovik::play
