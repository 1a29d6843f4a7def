#pragma once
// Script NPCs for tests: every slot call is logged with its arguments; a slot
// answers through its `on_<operation>` callable when one is set and through
// the interface's default otherwise. Made from MissionScriptNpcs' one slot
// list (mission_script_npcs_slots.inl).

#include "mission_script_npcs.h"
#include "recording_host.h"

namespace tovik::test {

class RecordingMissionNpcs : public MissionScriptNpcs, public HostCallLog {
public:
#define TOVIK_NPCS_SLOT(number, result, name, parameters, arguments, fallback) \
    TOVIK_RECORDED_SLOT_DECLARATION(MissionScriptNpcs, result, name, parameters)
#include "mission_script_npcs_slots.inl"
#undef TOVIK_NPCS_SLOT
};

}  // namespace tovik::test
