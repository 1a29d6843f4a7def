#pragma once
// The Generator natives' operations on the play session's generator world,
// for the mission script host's GeneratorScriptHost bundle.

#include <optional>

#include "mission_script_host.h"
#include "population.h"

namespace tovik {

// Each operation acts on the generator of the ID in the world it is given;
// while the world's `net_host` is set, Enable and Disable take the network
// path with slot -1 and the pause, pulse and distance changes are sent to the
// peers after they are made.
GeneratorScriptHost generator_script_host();

class GeneratorWorld;

// The level's generator world, made from its loaded population once the
// level is set up: the world the slot held (the last level's) goes first,
// then the new one is emplaced; a population the world refuses ("GeneratorWorld:
// duplicate generator ID ...") leaves the slot empty. Gives the operations
// for the mission script host's `generator_ops`, which act on whatever world
// the script world hands the natives (this one, while the level runs).
GeneratorScriptHost emplace_generator_world(std::optional<GeneratorWorld>& slot,
                                            const Population& population);

}  // namespace tovik
