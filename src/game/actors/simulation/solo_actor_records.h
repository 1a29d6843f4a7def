#pragma once
// What a new actor is built from: the world's shared services, the play
// session's configuration of the body, the description of its controller and
// its pad-control record in its first state.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "animation_float.h"
#include "hotbox_registry.h"

namespace tovik {

class ActorAiController;
class SoloCollisionWorld;
class WaterEffectActorHost;
class WaterEffectSet;
class WaterEffectSink;

// The shared services of the level a world hands each actor it makes.
struct SoloActorWorldLink {
    std::shared_ptr<SoloCollisionWorld> collision_world;  // required
    std::uint64_t handle = 0x100000;                       // index + 0x100000
    std::uint64_t second_handle = 0x200000;                // index + 0x200000
    std::uint64_t* random_state = nullptr;                 // null: the actor's own
    std::uint32_t* frame_counter = nullptr;                // null: the actor's own
    WaterEffectSet* water_effects = nullptr;               // null: the actor builds its own
    WaterEffectActorHost* water_actors = nullptr;          // required with water_effects
    WaterEffectSink* water_sink = nullptr;                 // required with water_effects
};

// The population record's health and armour words.
struct SoloActorPopulationParameters {
    std::int32_t health = 0;
    std::int32_t armour = 0;
    std::uint8_t present = 0;
    std::array<std::uint8_t, 3> spare{};
};

struct SoloActorSpawnTransform {
    Matrix16 rows{};  // rotation rows, then the position with 1
    std::uint8_t present = 0;
};

struct SoloActorConfig {
    Float4 position{0.0f, 0.0f, 0.0f, 1.0f};
    float yaw_degrees = 0.0f;
    float body_scalar = 1.74f;
    std::int32_t body_mode = 3;
    std::uint8_t body_flag = 1;
    float step = 1.0f / 60.0f;
    std::vector<PopulationHotbox> hotbox_records;
    HotboxHostIds hotbox_side_tables;
    SoloActorPopulationParameters population_parameters;
    std::optional<std::uint8_t> health_flag;
    float start_value = 0.0f;
    SoloActorSpawnTransform spawn_transform;  // overrides position and yaw
};

// The AI controller (null for the player, agents and remote humans) and two
// words carried unchanged.
struct SoloActorController {
    ActorAiController* ai = nullptr;
    std::uint64_t word = 0;
    std::int32_t first = 0;
    std::int32_t second = 1;
    std::array<std::uint8_t, 8> bytes{};
};

// The pad-control record in the layout the frame logic writes each frame.
struct SoloActorControlFields {
    Float4 vector{};
    float speed = 0.0f;
    float turn = 0.0f;
    std::uint8_t turn_byte = 0;
    std::array<std::uint8_t, 3> bytes{};
};

}  // namespace tovik
