#pragma once
// The translated network library as the LAN core runs it in a level: the
// engine's session layer on the LAN, the engine library, the net
// registrations and the session routines.

#include "lan_net_core_types.h"

namespace tovik::lan {

LanNetLibrary lan_net_library();
// The translated routines of the network objects and of the NPC and
// generator code, in one list.
std::span<const TranslatedRoutine> lan_translated_routines();

}  // namespace tovik::lan
