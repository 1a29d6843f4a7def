#pragma once
// Which of the frame's visible lights reach a reference point, in ranked
// order, with the single colour and the up to four light directions and
// colours that stand for them (the console's model light gather 00373320,
// with its cache: a gather is reused while the reference point and the type
// mask stay the same). Every intermediate value is checked: an infinity or
// NaN is refused, a denormal becomes a signed zero.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "console_matrix.h"
#include "level_lights.h"
#include "light_table.h"

namespace tovik {

struct GatheredLight {
    std::uint8_t pool = 0;
    std::uint64_t slot = 0;
    float score = 0.0f;
    bool operator==(const GatheredLight&) const = default;
};

// Flags of gather_lights_cached.
inline constexpr std::uint32_t kGatherLightSum = 1;
inline constexpr std::uint32_t kGatherLightSlots = 2;
inline constexpr std::uint32_t kGatherLightList = 4;  // not hosted

struct ModelLightGather {
    ConsoleVector reference{};
    bool has_reference = true;
    bool reference_changed = true;
    bool needs_gather = true;
    bool sum_mode = true;
    std::uint32_t mask = 0;
    std::vector<GatheredLight> gathered;
    std::int32_t direction_count = 0;
    std::array<ConsoleVector, 4> directions{};
    std::array<ConsoleVector, 4> colours{};
    ConsoleVector light_sum{};
    std::array<ConsoleVector, 4> world_directions{};
    ConsoleMatrix direction_matrix{};
    std::array<ConsoleVector, 4> colour_matrix{};
    bool verify_next = false;
    std::uint32_t lit_threshold = 65;
    std::uint32_t dark_threshold = 90;
    std::vector<std::uint32_t> levels;
};

ModelLightGather make_model_light_gather(std::size_t actor_count, std::uint32_t lit_threshold,
                                         std::uint32_t dark_threshold);
void add_light_gather_slot(ModelLightGather& gather);
void clear_light_level_entry(ModelLightGather& gather, std::size_t actor);
std::uint32_t actor_light_level(const ModelLightGather& gather, std::size_t actor);

void set_gather_reference(ModelLightGather& gather, const ConsoleVector& point);

void gather_lights_cached(ModelLightGather& gather, const LevelLights& lights,
                          const LightTable& table, std::uint32_t mask, std::uint32_t flags,
                          const std::optional<ConsoleMatrix>& model_transform);

// A stealth-host actor as the light levels read and write it.
struct StealthActorLight {
    std::uint8_t active = 0;
    std::uint8_t present = 0;
    std::uint8_t excluded = 0;
    ConsoleVector position{};
    ConsoleMatrix model_transform = kConsoleIdentity;
    std::uint8_t threshold_choice = 0;  // set: the lit threshold
    std::uint8_t zero_level = 0;        // set: the level is always 0
    std::uint32_t level = 0;
};

// The darkness of a light sum (x, y, z with 128 = full), the threshold
// choice, the zero-level byte and the lit and dark thresholds: the combat
// code's darkness_level, handed in by the play session.
using DarknessLevelFn = std::function<std::uint32_t(float, float, float, std::uint8_t, std::uint8_t,
                                                    std::uint32_t, std::uint32_t)>;

// Once a frame in the stealth pass: each active, present, not excluded
// actor's darkness from the lights at its position; the first gather of the
// pass is verified against a recompute.
void update_actor_light_levels(ModelLightGather& gather, const LevelLights& lights,
                               const LightTable& table, std::span<StealthActorLight> actors,
                               const DarknessLevelFn& darkness_level);

// The light sum at a point (directional, point and spot lights).
ConsoleVector light_colour_at(ModelLightGather& gather, const LevelLights& lights,
                              const LightTable& table, const ConsoleVector& point);

}  // namespace tovik
