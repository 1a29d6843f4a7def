#pragma once
// Combat actors for tests: every slot call is logged with its arguments; a
// slot answers through its `on_<operation>` callable when one is set and
// through the interface's default otherwise. Made from CombatActors' one slot
// list (combat_actors_slots.inl).

#include "combat_actors.h"
#include "recording_host.h"

namespace tovik::test {

class RecordingCombatActors : public CombatActors, public HostCallLog {
public:
#define TOVIK_COMBAT_ACTORS_SLOT(number, result, name, parameters, arguments, fallback) \
    TOVIK_RECORDED_SLOT_DECLARATION(CombatActors, result, name, parameters)
#include "combat_actors_slots.inl"
#undef TOVIK_COMBAT_ACTORS_SLOT
};

}  // namespace tovik::test
