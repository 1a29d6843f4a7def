/*
 * Defines the recording slots by expanding the shared slot list through one macro, and adds text
 * forms for arguments that are not plain numbers.
 */
#include "recording_combat_actors.h"

#include <sstream>
#include <string>
#include <type_traits>

namespace tovik::test {

namespace {

using ::tovik::test::describe;

// Records, points and pointers handed over whole.
template <class Record>
requires(!std::is_arithmetic_v<Record>) std::string describe(const Record&) {
    // The contents are left out, so a log cannot tell two such arguments apart.
    return "{...}";
}
template <class Inner>
std::string describe(const std::optional<Inner>& value) {
    return value ? describe(*value) : std::string("none");
}
template <class... Arguments>
std::vector<std::string> describe_all(const Arguments&... arguments) {
    // Braces evaluate left to right, keeping the texts in argument order.
    return {describe(arguments)...};
}

}  // namespace

#define TOVIK_COMBAT_ACTORS_SLOT(number, result, name, parameters, arguments, fallback)       \
    TOVIK_RECORDED_SLOT_DEFINITION(RecordingCombatActors, CombatActors, number, result, name, \
                                   parameters, arguments)
#include "combat_actors_slots.inl"
#undef TOVIK_COMBAT_ACTORS_SLOT

}  // namespace tovik::test
