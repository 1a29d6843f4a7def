#include "mission_script_world.h"

namespace tovik {

namespace {

// A default that answers without looking at its arguments still names them,
// so one list serves the declarations and the definitions.
template <class... Arguments>
void mission_script_world_unused_by_default(const Arguments&...) {}

}  // namespace

MissionScriptWorld::~MissionScriptWorld() = default;

#define NEUTRAL(value) return value;
#define TOVIK_WORLD_SLOT(number, result, name, parameters, arguments, fallback) \
    auto MissionScriptWorld::name parameters->result {                          \
        mission_script_world_unused_by_default arguments;                       \
        fallback                                                                \
    }
#define TOVIK_WORLD_CODE_SLOT(number, result, name, parameters, arguments)
#include "mission_script_world_slots.inl"
#undef TOVIK_WORLD_CODE_SLOT
#undef TOVIK_WORLD_SLOT
#undef NEUTRAL

// The console address under which a new tank's record is known: the ID's low
// 24 bits under the top byte 0x9C.
std::uint32_t MissionScriptWorld::tank_address(std::uint32_t tank) {
    return 0x9C000000u | (tank & 0x00FFFFFFu);
}

// Pathed objects move only in a world that holds them.
bool MissionScriptWorld::runs_pathed_objects() {
    return pathed_world() != nullptr;
}

}  // namespace tovik
