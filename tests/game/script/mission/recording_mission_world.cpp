/*
 * Turns the slot arguments of the two recording classes into text, then generates their slot
 * definitions by including each slot list under a macro that maps an entry to a definition. The
 * `describe` overloads call one another for nested members, so their order in the file decides
 * which of them a call can see. A record without an overload of its own falls back to a fixed
 * placeholder.
 */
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
// Declared ahead of its body so that the record overloads below can describe optional members;
// otherwise such a call would pick the catch-all above and print {...}.
template <class Inner>
std::string describe(const std::optional<Inner>& value);
// kind/actor/node/object, the actor "none" for the local player.
std::string describe(const MissionScriptNpcs::Target& t) {
    return "{" + describe(t.kind) + ", " + describe(t.actor) + ", " + describe(t.node) + ", " +
           describe(t.object) + "}";
}
std::string describe_name(const std::array<std::uint8_t, 48>& name) {
    std::string text;
    // Stops at the first zero byte, so bytes after it don't show; a name that fills all 48 bytes
    // ends with the array.
    for (const std::uint8_t c : name) {
        if (c == 0) break;
        text.push_back(static_cast<char>(c));
    }
    return "\"" + text + "\"";
}
// {action, "name", time} and {action, "name", time, flag}. An order's name
// shows only when the order marks it, since the world plays no other.
std::string describe(const MissionScriptWorld::ActionOrder& o) {
    return "{" + describe(o.action) + ", " + (o.has_motion ? describe_name(o.motion) : "\"\"") +
           ", " + describe(o.time) + "}";
}
std::string describe(const MissionScriptWorld::ActionRequest& r) {
    return "{" + describe(r.action) + ", " + describe_name(r.motion) + ", " + describe(r.time) +
           ", " + describe(r.flag) + "}";
}
// {node key, x, y, z, yaw}
std::string describe(const MissionScriptWorld::ObjectNode& n) {
    return "{" + describe(n.word) + ", " + describe(n.x) + ", " + describe(n.y) + ", " +
           describe(n.z) + ", " + describe(n.yaw) + "}";
}
// [min x, y, z, w | max x, y, z, w]
std::string describe(const HotboxBounds& box) {
    std::string text = "[";
    for (const float v : box.min) text += describe(v) + " ";
    text += "|";
    for (const float v : box.max) text += " " + describe(v);
    return text + "]";
}
std::string describe(const MissionScriptWorld::WeaponSlots& slots) {
    return "{" + describe(slots[0]) + ", " + describe(slots[1]) + ", " + describe(slots[2]) + "}";
}
template <class Inner>
std::string describe(const std::optional<Inner>& value) {
    return value ? describe(*value) : std::string("none");
}
std::string describe(const MissionScriptWorld::Position& p) {
    return "(" + describe(p.x) + ", " + describe(p.y) + ", " + describe(p.z) + ", " +
           describe(p.w) + ")";
}
// Has to follow the overloads above, since ordinary name lookup sees only what is declared before
// a template. The braces evaluate left to right, which keeps the strings in parameter order; no
// arguments give an empty vector.
template <class... Arguments>
std::vector<std::string> describe_all(const Arguments&... arguments) {
    return {describe(arguments)...};
}

}  // namespace

// The fallback of an entry is not passed on to its definition. Both world macros must exist before
// the include, because the list mixes entries with and without a fallback.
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
