#pragma once
// The script NPCs as the mission script host sees them: the NPC methods and
// the game natives that take an NPC go through these 89 operations, each
// naming the NPC by its number. The actor world's script NPCs implement them;
// an operation left alone answers false, empty or null, which the natives
// report as not served.

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>

#include "mission_script_world.h"

namespace tovik {

struct NpcAiComponent;
struct NpcAiSystem;

class MissionScriptNpcs {
public:
    static constexpr std::size_t kSlotCount = 90;

    // The second object of an NPC method. Two numberings of `kind` are in
    // use, each bound to the operations that read it: throw and deactivation
    // targets 0 none, 1 actor, 2 node, 3 object; awareness targets 0 actor,
    // 1 node, 2 object. `actor` is the actor key (empty: the local player).
    struct Target {
        std::uint32_t kind = 0;
        std::optional<std::uint32_t> actor;
        std::int32_t node = -1;
        std::uint32_t object = 0;
        friend bool operator==(const Target&, const Target&) = default;
    };
    struct RouteNodes {
        std::int32_t current = 0;
        std::int32_t next = 0;
        std::int32_t destination = 0;
        bool engaged = false;
    };
    struct InteractBounds {
        MissionScriptWorld::Position position;
        MissionScriptWorld::Position minimum;
        MissionScriptWorld::Position maximum;
        bool engaged = false;
    };

    MissionScriptNpcs() = default;
    MissionScriptNpcs(const MissionScriptNpcs&) = delete;
    MissionScriptNpcs& operator=(const MissionScriptNpcs&) = delete;
    virtual ~MissionScriptNpcs();  // 0

#define TOVIK_NPCS_SLOT(number, result, name, parameters, arguments, fallback) \
    virtual result name parameters;
#include "mission_script_npcs_slots.inl"
#undef TOVIK_NPCS_SLOT
};

// Each slot's number, by name: MissionScriptNpcsSlot::set_team is 12.
enum class MissionScriptNpcsSlot : std::uint16_t {
    destructor = 0,
#define TOVIK_NPCS_SLOT(number, result, name, parameters, arguments, fallback) name = number,
#include "mission_script_npcs_slots.inl"
#undef TOVIK_NPCS_SLOT
};

// Each slot's name, by number.
inline constexpr std::array<std::string_view, MissionScriptNpcs::kSlotCount>
    kMissionScriptNpcsSlotNames{
        "~MissionScriptNpcs",
#define TOVIK_NPCS_SLOT(number, result, name, parameters, arguments, fallback) #name,
#include "mission_script_npcs_slots.inl"
#undef TOVIK_NPCS_SLOT
    };

namespace mission_npcs_slot_order {

inline constexpr std::uint16_t kListed[] = {
    0,
#define TOVIK_NPCS_SLOT(number, result, name, parameters, arguments, fallback) number,
#include "mission_script_npcs_slots.inl"
#undef TOVIK_NPCS_SLOT
};

constexpr bool numbered_in_order() {
    for (std::size_t i = 0; i < std::size(kListed); ++i)
        if (kListed[i] != i) return false;
    return std::size(kListed) == MissionScriptNpcs::kSlotCount;
}

}  // namespace mission_npcs_slot_order

static_assert(
    mission_npcs_slot_order::numbered_in_order(),
    "MissionScriptNpcs' slots are listed in slot order, each with its own number, 0 to 89");

// The run-time hotbox around an interactable NPC (MakeNPCInteractable), on
// the console whose scripts made it and on each console it told.
HotboxBounds interact_hotbox_bounds(const MissionScriptNpcs::InteractBounds& bounds);

}  // namespace tovik
