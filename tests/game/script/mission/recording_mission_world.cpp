#include "recording_mission_world.h"

#include "recording_mission_npcs.h"

#include <sstream>
#include <string>
#include <type_traits>

namespace tovik::test {

namespace {

using ::tovik::test::describe;

// Records handed over whole.
template <class Record>
requires(!std::is_arithmetic_v<Record>) std::string describe(const Record&) {
    return "{...}";
}
template <class Inner>
std::string describe(const std::optional<Inner>& value);
// kind/actor/node/object, the actor "none" for the local player.
std::string describe(const MissionScriptNpcs::Target& t) {
    return "{" + describe(t.kind) + ", " + describe(t.actor) + ", " + describe(t.node) + ", " +
           describe(t.object) + "}";
}
template <class Inner>
std::string describe(const std::optional<Inner>& value) {
    return value ? describe(*value) : std::string("none");
}
std::string describe(const MissionScriptWorld::Position& p) {
    return "(" + describe(p.x) + ", " + describe(p.y) + ", " + describe(p.z) + ", " +
           describe(p.w) + ")";
}
template <class... Arguments>
std::vector<std::string> describe_all(const Arguments&... arguments) {
    return {describe(arguments)...};
}

}  // namespace

#define TOVIK_WORLD_SLOT(number, result, name, parameters, arguments, fallback)               \
    TOVIK_RECORDED_SLOT_DEFINITION(RecordingMissionWorld, MissionScriptWorld, number, result, \
                                   name, parameters, arguments)
#define TOVIK_WORLD_CODE_SLOT(number, result, name, parameters, arguments)                    \
    TOVIK_RECORDED_SLOT_DEFINITION(RecordingMissionWorld, MissionScriptWorld, number, result, \
                                   name, parameters, arguments)
#include "mission_script_world_slots.inl"
#undef TOVIK_WORLD_CODE_SLOT
#undef TOVIK_WORLD_SLOT

#define TOVIK_NPCS_SLOT(number, result, name, parameters, arguments, fallback)                    \
    TOVIK_RECORDED_SLOT_DEFINITION(RecordingMissionNpcs, MissionScriptNpcs, number, result, name, \
                                   parameters, arguments)
#include "mission_script_npcs_slots.inl"
#undef TOVIK_NPCS_SLOT

}  // namespace tovik::test
