#pragma once
// The Generator natives' operations on the play session's generator world,
// for the mission script host's GeneratorScriptHost bundle.

#include "mission_script_host.h"

namespace tovik {

// Each operation acts on the generator of the ID in the world it is given;
// while the world's `net_host` is set, Enable and Disable take the network
// path with slot -1 and the pause, pulse and distance changes are sent to the
// peers after they are made.
GeneratorScriptHost generator_script_host();

}  // namespace tovik
