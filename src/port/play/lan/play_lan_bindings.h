#pragma once
// What every step of the network binding is handed: the output stream its
// lines go to and the LAN core. A step handed neither says which it lacks.

#include <ostream>

#include "lan_net_core_types.h"

namespace tovik::play {

// "<what> without an output stream" (a fault of the caller's wiring).
std::ostream& binding_out(std::ostream* out, const char* what);
// "<what> without the LAN core".
lan::LanNetCore& binding_core(lan::LanNetCore* core, const char* what);

}  // namespace tovik::play
