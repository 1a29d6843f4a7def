#pragma once
// The level's lights as the world objects and combat effects see them: the
// point-light pool that they claim, light, move and release entries of, the
// flag that tells the lighting code to rebuild, and the environment records
// with the current one's far distance.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tovik {

// One entry of the point pool (220 bytes on the console).
struct PointLightRecord {
    std::uint32_t type_word = 0;
    std::uint32_t owner = 0xFFFFFFFFu;  // 0xFFFFFFFF when free
    float float_a = 0.0f;
    std::array<std::uint32_t, 2> light_values{};
    float inverse_magnitude = 0.0f;  // 1 / |light parameters|^2
    std::uint8_t in_use = 0;
    std::uint8_t flags = 0;
    std::uint8_t byte_c = 0;
    std::array<float, 3> params{};
    float float_b = 0.0f;
    std::array<float, 4> colour{};
    std::array<float, 4> position{};
    bool operator==(const PointLightRecord&) const = default;
};

struct EnvironmentRecord {
    float far_distance = 0.0f;
    bool operator==(const EnvironmentRecord&) const = default;
};

struct LevelLights {
    std::vector<PointLightRecord> point_pool;
    bool dirty = false;  // the lighting code rebuilds when set
    std::vector<EnvironmentRecord> environments;
    std::size_t current_environment = 0;
    bool has_current_environment = false;

    // The current environment record; none without one or with its index
    // outside the list.
    const EnvironmentRecord* current() const;
    // The current environment's far distance.
    std::optional<float> far_distance() const;
};

}  // namespace tovik
