#pragma once
// One frame of a fire effect: a particle emitter on each body node its
// descriptor lists (flames, smoke or shock sparks). Levels rise while the
// owner lives, burn down slowly once it is dead and quickly when it is
// quenched; an emitter fades below level 0.2 and goes below 0. The effect's
// intensity is the size-weighted mean level of its live emitters.
//
// Error texts (std::runtime_error), each starting "Actor burning: ":
//   "descriptor {address} is not one of 0049d600 / 0049d730 / 0049d760",
//   "record outside the descriptor", "node index {index} outside the node
//   table 0049d020", "more states than the descriptor's records",
//   "<name> is not hosted", "nonfinite arithmetic"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "effect_objects.h"

namespace tovik {

// One record of a descriptor table.
struct FireDescriptorRecord {
    std::string_view name;
    std::uint32_t node = 0;
    std::uint32_t second_node = 21;  // 21: none
    float size = 0.0f;
    float minimum_level = 0.0f;
    float decay = 0.0f;
    std::uint8_t scale_by_level = 0;
    std::uint8_t track_motion = 0;
};

// Record `index` of the descriptor table at `descriptor`.
const FireDescriptorRecord& fire_descriptor_record(std::uint32_t descriptor, std::uint32_t index);
// The body node of a node table index (0049d020).
std::int8_t fire_body_node(std::uint32_t index);

struct FireEffectHost {
    std::function<CombatPoint(std::int8_t body_node)> node_position;
    std::function<bool()> quenched;
    std::function<std::uint8_t()> life_state;
    std::function<std::uint32_t(std::string_view name, const CombatMatrix& matrix, float scale)>
        emitter_create;
    std::function<void(std::uint32_t emitter)> emitter_release;
    std::function<void(std::uint32_t emitter)> emitter_fade;
    std::function<void(std::uint32_t emitter, float dt, const CombatMatrix& matrix,
                       const CombatPoint& motion)>
        emitter_move;
    std::function<void(std::uint32_t emitter, float strength)> emitter_strength;
    std::function<void(std::uint32_t emitter, float level)> emitter_level;
};

void update_fire_effect(FireEffect& effect, float dt, const FireEffectHost& host);

}  // namespace tovik
