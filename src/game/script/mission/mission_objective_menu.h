#pragma once
// The objectives menu of a running mission: the rows of the mission script
// host's objective table with the properties its objective scripts set, as
// the HUD's objective screens and the mission time cues read them. Built
// afresh on each query.

#include <cstdint>

#include "hud_objective_menu.h"

namespace tovik {

class MissionScriptHost;

ObjectiveMenu mission_objective_menu(const MissionScriptHost& mission);

// The entries of both menu lists together (every stage, then the current
// stage).
std::uint32_t mission_objective_total(const MissionScriptHost& mission);

// The entries that pass the completed filter with type 5 included, counted
// up to 20.
std::uint32_t mission_objectives_complete(const MissionScriptHost& mission);

}  // namespace tovik
