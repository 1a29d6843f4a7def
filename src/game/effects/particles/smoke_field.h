#pragma once
// The smoke field: puffs of one fog or smoke effect around the camera,
// chosen by a mission script's atmosphere call. Every frame it fades each
// puff by its distance from the camera, releases puffs that fell behind,
// fills an empty field with random puffs, and adds a ring of new puffs on an
// arc ahead of the camera's travel, so the camera always moves into smoke.
// It creates and draws nothing itself: the play session's SmokeFieldHost
// spawns, fades, advances and releases the puff instances.
//
// Console single-precision rules throughout (field_float.h). Errors are
// runtime errors "Smoke field: <text>". Game thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "field_float.h"

namespace tovik {

struct SmokeFieldHost {
    std::function<std::optional<std::int32_t>(std::int32_t type)> effect_for_type;
    // Rows: three axes (the second is the heading) and the position.
    std::function<std::optional<particle::QuadMatrix>()> camera;
    std::function<std::int32_t()> random;
    std::function<std::uint64_t(std::int32_t effect, const particle::QuadMatrix&)> spawn_puff;
    std::function<void(std::uint64_t)> release_puff;
    std::function<void(std::uint64_t, float)> set_puff_strength;
    std::function<void(std::uint64_t, const particle::QuadMatrix&, float)> advance_puff;
};

struct SmokePuff {
    std::uint64_t handle = 0;  // 0: none
    particle::Quad position{};
};

class SmokeField {
public:
    // From the atmosphere request's type (a signed 8-bit script value) and
    // its four values: spacing a, fade a + b, disc a + c, strength d.
    SmokeField(std::int8_t type, float a, float b, float c, float d);

    void update(float seconds, const SmokeFieldHost& host);
    float fade_strength(float distance) const;
    // (handle, alpha, identity axes at the puff) for every puff with a
    // handle, in list order.
    void draw(const std::function<void(std::uint64_t, std::int32_t, const particle::QuadMatrix&)>&
                  callback) const;

    std::int32_t type = 0;
    float spacing = 0.0f;
    float fade = 0.0f;
    float disc = 0.0f;
    float strength = 0.0f;
    float step = 0.0f;
    std::int32_t ring_points = 0;
    particle::Quad last_camera{};
    std::vector<SmokePuff> puffs;
    std::int32_t alpha = 128;
};

}  // namespace tovik
