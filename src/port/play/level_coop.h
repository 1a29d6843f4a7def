#pragma once
// The co-op set-up of a level with CPU partners: the agent slot table that
// the play session keeps for the level's length, with the actor world's
// agent slots bound to the same actors.

#include <iosfwd>

#include "coop_agent_slots.h"

namespace tovik::play {

struct LevelLoad;
class LevelObjects;

// Null when the level has no partner actor; otherwise the table, owned by
// `objects`, its lines logged.
CoopAgentSlotTable* set_up_level_agent_slots(LevelLoad& load, LevelObjects& objects,
                                             std::ostream& out);

}  // namespace tovik::play
