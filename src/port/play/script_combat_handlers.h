#pragma once
// The script world's handlers that act through the combat session: the
// player's weapons and holster, radar blips, the authored fire zones and the
// scripts' lethal stuns.

#include <iosfwd>

namespace tovik {
class CombatPlaySession;
}

namespace tovik::play {

class SimulationScriptWorld;

// Installs the handlers; the session and `out` must outlive them, and
// remove_combat_script_handlers takes them off before the session goes.
// The stun and fire lines name the world's frame.
void install_combat_script_handlers(SimulationScriptWorld& world, CombatPlaySession& session,
                                    std::ostream& out);
void remove_combat_script_handlers(SimulationScriptWorld& world);

}  // namespace tovik::play
