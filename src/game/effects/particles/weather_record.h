#pragma once
// The weather field: rain or snow around the camera, but only inside the
// level's weather volumes (the trigger boxes of type 14). Each frame it
// places a cube of side `far` ahead of the camera, starts one weather
// instance for each volume the cube overlaps, keeps the instances of
// volumes within reach, splits the drop budget among the active ones and
// gives each the part of its volume inside the cube (widened to at least 16
// units). The play session's WeatherFieldHost owns the instances; the drops
// come from the particle world's weather emitters and become sprites
// through weather_sprite_batch (weather_field.h).
//
// Console single-precision rules throughout (field_float.h). Errors are
// runtime errors "Weather field: <text>". Game thread only.

#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <span>

#include "field_float.h"

namespace tovik {

namespace particle {
using WeatherBounds = EffectBounds;
}

// The effect table index of snow; every other type rains.
inline constexpr std::int8_t kSnowWeatherType = 22;
// Trigger boxes of this type are weather volumes.
inline constexpr std::int32_t kWeatherVolumeType = 14;

struct WeatherVolume {
    std::int32_t type = -1;  // -1: a disabled box
    particle::Quad min{};    // (x, y, z, 1)
    particle::Quad max{};
};

struct WeatherCamera {
    particle::Quad position{};
    std::array<particle::Quad, 3> axes{};  // the second one points ahead
    bool present = false;
};

struct WeatherFieldHost {
    std::function<bool(std::uint64_t volume, const particle::Quad&)> point_in_volume;
    std::function<std::uint64_t(std::int32_t effect, const particle::QuadMatrix&)> spawn_instance;
    std::function<void(std::uint64_t)> release_instance;
    std::function<void(std::uint64_t, bool rain, float near, float far, float extra)>
        configure_instance;
    std::function<void(std::uint64_t, const particle::WeatherBounds&, bool rain)>
        set_instance_bounds;
    std::function<void(std::uint64_t, float share)> set_instance_share;
    std::function<void(std::uint64_t, const particle::QuadMatrix&, float seconds)> advance_instance;
    std::function<void(float seconds)> advance_weather;
};

struct WeatherInstance {
    std::uint64_t handle = 0;  // 0: none
    std::uint64_t volume = 0;  // index into the volumes of the update
    bool bound = false;
    bool active = false;
};

class WeatherField {
public:
    // Without an effect handle: "Weather field: 002348e0: 0x4f7a50[<type>]
    // has no entry (the original reads address 0)".
    WeatherField(std::int8_t type, std::int32_t drops, float near, float far, float extra,
                 std::optional<std::int32_t> effect, std::optional<std::int32_t> particles);

    void update(float seconds, const WeatherCamera& camera, std::span<const WeatherVolume> volumes,
                const WeatherFieldHost& host);
    void release_all(const std::function<void(std::uint64_t)>& release);
    // (handle, alpha) of every active instance with a handle.
    void draw(const std::function<void(std::uint64_t, std::int32_t)>& callback) const;

    std::int8_t type = 0;
    std::int32_t drops = 0;
    float near = 0.0f;
    float far = 0.0f;
    float extra = 0.0f;
    std::int32_t effect = -1;
    std::int32_t particles = 0;
    particle::EffectBounds cube{};
    particle::Quad last_centre{};
    std::list<WeatherInstance> instances;
    std::int32_t alpha = 128;
    // The last update's share of the drop budget (1 before any).
    float share = 1.0f;
};

// Touching boxes overlap; a difference flushed to -0 counts as negative.
bool boxes_overlap(const particle::EffectBounds& a, const particle::EffectBounds& b);
// The part of the volume inside the field's box in x and y (the volume's
// own z range), widened to 16 in x and y but never past the volume.
particle::EffectBounds weather_clip_box(const particle::EffectBounds& field,
                                        const particle::EffectBounds& volume);

}  // namespace tovik
