#pragma once
// The world as the mission script host sees it: every native that acts on the
// level (hotboxes, random numbers, weather, object actions, effects, event
// objects, weapons, lifts, tanks, generators, level animations) goes through
// one of these 70 operations. The play session implements them; an operation
// it leaves alone answers false, empty or null, which the natives report as
// not served.

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "actor_motion_registry.h"
#include "hotbox_registry.h"
#include "population.h"

namespace tovik {

class MissionScriptNpcs;
class PathWorld;
class ElevatorWorld;
class GeneratorWorld;
class ScriptTankList;
class ScriptTankHost;

// A target of a script tank: the actor key of an actor, 0xB0000000 plus the
// index of a population record, or 0xA0000000 plus the index of an event
// object record.
struct TankObjectRef {
    std::uint64_t ref = 0;
    std::uint32_t object = 0;
    friend bool operator==(const TankObjectRef&, const TankObjectRef&) = default;
};

class MissionScriptWorld {
public:
    static constexpr std::size_t kSlotCount = 70;

    struct Position {
        float x = 0, y = 0, z = 0, w = 0;
        friend bool operator==(const Position&, const Position&) = default;
    };
    struct AtmosphereEffect {
        std::uint32_t type = 0;
        std::int32_t count = 0;
        std::array<float, 4> values{};
        std::array<float, 3> extra{};
    };
    // An interact object's node: a word, then its position and yaw.
    struct ObjectNode {
        std::uint32_t word = 0;
        float x = 0, y = 0, z = 0, yaw = 0;
    };
    struct ActionRequest {
        std::uint32_t action = 0;
        std::array<std::uint8_t, 48> motion{};
        float time = 0;
        std::uint8_t flag = 0;
    };
    struct ActionOrder {
        std::uint32_t action = 0;
        std::array<std::uint8_t, 48> motion{};
        bool has_motion = false;
        float time = 0;
    };
    using WeaponSlots = std::array<std::uint8_t, 3>;

    MissionScriptWorld() = default;
    MissionScriptWorld(const MissionScriptWorld&) = delete;
    MissionScriptWorld& operator=(const MissionScriptWorld&) = delete;
    virtual ~MissionScriptWorld();  // 0

#define TOVIK_WORLD_SLOT(number, result, name, parameters, arguments, fallback) \
    virtual result name parameters;
#define TOVIK_WORLD_CODE_SLOT(number, result, name, parameters, arguments) \
    virtual result name parameters;
#include "mission_script_world_slots.inl"
#undef TOVIK_WORLD_CODE_SLOT
#undef TOVIK_WORLD_SLOT
};

// Each slot's number, by name: MissionScriptWorldSlot::script_npcs is 21.
enum class MissionScriptWorldSlot : std::uint16_t {
    destructor = 0,
#define TOVIK_WORLD_SLOT(number, result, name, parameters, arguments, fallback) name = number,
#define TOVIK_WORLD_CODE_SLOT(number, result, name, parameters, arguments) name = number,
#include "mission_script_world_slots.inl"
#undef TOVIK_WORLD_CODE_SLOT
#undef TOVIK_WORLD_SLOT
};

// Each slot's name, by number.
inline constexpr std::array<std::string_view, MissionScriptWorld::kSlotCount>
    kMissionScriptWorldSlotNames{
        "~MissionScriptWorld",
#define TOVIK_WORLD_SLOT(number, result, name, parameters, arguments, fallback) #name,
#define TOVIK_WORLD_CODE_SLOT(number, result, name, parameters, arguments) #name,
#include "mission_script_world_slots.inl"
#undef TOVIK_WORLD_CODE_SLOT
#undef TOVIK_WORLD_SLOT
    };

namespace mission_world_slot_order {

inline constexpr std::uint16_t kListed[] = {
    0,
#define TOVIK_WORLD_SLOT(number, result, name, parameters, arguments, fallback) number,
#define TOVIK_WORLD_CODE_SLOT(number, result, name, parameters, arguments) number,
#include "mission_script_world_slots.inl"
#undef TOVIK_WORLD_CODE_SLOT
#undef TOVIK_WORLD_SLOT
};

constexpr bool numbered_in_order() {
    for (std::size_t i = 0; i < std::size(kListed); ++i)
        if (kListed[i] != i) return false;
    return std::size(kListed) == MissionScriptWorld::kSlotCount;
}

}  // namespace mission_world_slot_order

static_assert(
    mission_world_slot_order::numbered_in_order(),
    "MissionScriptWorld's slots are listed in slot order, each with its own number, 0 to 69");

}  // namespace tovik
