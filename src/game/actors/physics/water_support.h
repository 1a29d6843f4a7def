#pragma once
// Two companions of the physical frame: the box, around the actor's root and
// swept along its last movement, in which the collision geometry is gathered
// before the frame; and the water support, which classifies the actor against
// the water surface under it and starts, moves or stops its water effect.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "physical_state.h"
#include "water_effects.h"

namespace tovik {

struct GatherBoundsInput {
    std::uint8_t slot_4_flag = 0;
    std::uint8_t slot_3_flag = 0;
    std::uint8_t raised_reach = 0;
    std::uint8_t slot_1_flag = 0;
    std::int32_t movement_mode = 0;
    std::array<std::uint8_t, 9> slot_flags{};
    Float4 sweep_end{};
    Float4 sweep_start{};
    Float4 base{};
};

struct GatherReach {
    float slot_4 = 22.0f;
    float slot_3 = 12.0f;
    float raised = 5.0f;
};

// Minimum x, y, z, then maximum x, y, z.
std::array<float, 6> gather_bounds(const GatherBoundsInput& input, const GatherReach& reach = {});

struct WaterSupportHost {
    std::function<bool()> water_enabled;
    std::function<std::optional<bool>()> ai_in_water_a;
    std::function<std::optional<bool>()> ai_in_water_b;
    std::function<void(bool)> set_in_water;
};

struct WaterSupportResult {
    WaterSurfaceState surface;
    std::uint8_t reported = 0;
    std::uint8_t effect = 0;  // 0 none, 1 started, 2 started and moved, 3 stopped
};

WaterSupportResult update_water_support(float previous_surface, float height, float none,
                                        float normal_z, std::uint32_t actor,
                                        const WaterSupportHost& host, WaterEffectSet& effects,
                                        const WaterEffectActorHost& actors, WaterEffectSink& sink);

}  // namespace tovik
