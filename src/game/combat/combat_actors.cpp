#include "combat_actors.h"

#include <stdexcept>
#include <string>

#include "console_address.h"

namespace tovik {

namespace {

// A default that answers without looking at its arguments still names them,
// so one list serves the declarations and the definitions.
template <class... Arguments>
void unused_by_default(const Arguments&...) {}

// The facts only an actor world holds.
std::string unhosted_actor_fact(const char* operation) {
    return std::string("Combat actors: ") + operation + " is not hosted";
}

}  // namespace

CombatActors::~CombatActors() = default;

#define NEUTRAL(value) return value;
#define FAILS(message) throw std::runtime_error(message);
#define TOVIK_COMBAT_ACTORS_SLOT(number, result, name, parameters, arguments, fallback) \
    auto CombatActors::name parameters->result {                                        \
        unused_by_default arguments;                                                    \
        fallback                                                                        \
    }
#include "combat_actors_slots.inl"
#undef TOVIK_COMBAT_ACTORS_SLOT
#undef FAILS
#undef NEUTRAL

}  // namespace tovik
