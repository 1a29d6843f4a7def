#pragma once
// The translated routines of the NPC and generator network code, by name, in
// the form the LAN core's binding table calls (see translated_routines.h).

#include "translated_routines.h"

#include <span>

namespace tovik::lan {

std::span<const TranslatedRoutine> net_npc_routines();

}  // namespace tovik::lan
