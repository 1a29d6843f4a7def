#pragma once
// What the other consoles' scripts decided of the mission's objectives,
// applied here before the world steps: each objective activation and result
// they sent reaches the local mission scripts without being sent back, and
// each objective another console added is marked reached by its string
// index. One line each, in arrival order.
//
// Game thread only; after the level's load pump stopped (the core refuses
// the takes while it runs).

#include <cstdint>
#include <ostream>

namespace tovik {
class MissionScriptHost;
}

namespace tovik::lan {
class LanNetCore;
}

namespace tovik::play::netbind {

void deliver_received_objectives(lan::LanNetCore& core, MissionScriptHost& scripts,
                                 std::uint32_t frame, std::ostream& out);

}  // namespace tovik::play::netbind
