#include "mission_script_npcs.h"

namespace tovik {

namespace {

// A default that answers without looking at its arguments still names them,
// so one list serves the declarations and the definitions.
template <class... Arguments>
void unused_by_default(const Arguments&...) {}

}  // namespace

MissionScriptNpcs::~MissionScriptNpcs() = default;

#define NEUTRAL(value) return value;
#define NOTHING
#define TOVIK_NPCS_SLOT(number, result, name, parameters, arguments, fallback) \
    auto MissionScriptNpcs::name parameters->result {                          \
        unused_by_default arguments;                                           \
        fallback                                                               \
    }
#include "mission_script_npcs_slots.inl"
#undef TOVIK_NPCS_SLOT
#undef NOTHING
#undef NEUTRAL

}  // namespace tovik
