#pragma once
// The script world's handlers that the level's services serve: through the
// combat session the player's weapons and holster, radar blips, the authored
// fire zones and the scripts' lethal stuns; the PLR particle placements; and
// the level's sound objects.

#include <iosfwd>

namespace tovik {
class CombatPlaySession;
class SoundGOBJ;
}

namespace tovik::play {

class SimulationScriptWorld;
struct PlayParticleState;

// Installs the handlers; the session and `out` must outlive them, and
// remove_combat_script_handlers takes them off before the session goes.
// The stun and fire lines name the world's frame.
void install_combat_script_handlers(SimulationScriptWorld& world, CombatPlaySession& session,
                                    std::ostream& out);
void remove_combat_script_handlers(SimulationScriptWorld& world);

// Enable/Disable and ScaleBBox of a PARTICLE_GOBJ act on the first PLR
// placement of its ID; an ID no placement has stops the level. The
// placements must outlive the handlers.
void install_particle_object_handlers(SimulationScriptWorld& world, PlayParticleState& particles);
void remove_particle_object_handlers(SimulationScriptWorld& world);

// Trigger and KillSnd of a SoundGOBJ, each with its line at the world's
// frame; the sound objects must outlive the handler.
void install_sound_object_handler(SimulationScriptWorld& world, SoundGOBJ& sounds,
                                  std::ostream& out);

}  // namespace tovik::play
