#pragma once
// The translated network library as the LAN core runs it in a level: the
// engine's session layer on the LAN, the engine library, the net
// registrations and the session routines.

#include "lan_net_core.h"

namespace tovik::lan {

LanNetLibrary lan_net_library();

}  // namespace tovik::lan
