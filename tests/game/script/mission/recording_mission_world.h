#pragma once
// A mission script world for tests: every slot call is logged with its
// arguments; a slot answers through its `on_<operation>` callable when one is
// set and through the interface's default otherwise. Made from
// MissionScriptWorld's one slot list (mission_script_world_slots.inl).

#include "mission_script_world.h"
#include "recording_host.h"

namespace tovik::test {

class RecordingMissionWorld : public MissionScriptWorld, public HostCallLog {
public:
#define TOVIK_WORLD_SLOT(number, result, name, parameters, arguments, fallback) \
    TOVIK_RECORDED_SLOT_DECLARATION(MissionScriptWorld, result, name, parameters)
#define TOVIK_WORLD_CODE_SLOT(number, result, name, parameters, arguments) \
    TOVIK_RECORDED_SLOT_DECLARATION(MissionScriptWorld, result, name, parameters)
#include "mission_script_world_slots.inl"
#undef TOVIK_WORLD_CODE_SLOT
#undef TOVIK_WORLD_SLOT
};

}  // namespace tovik::test
