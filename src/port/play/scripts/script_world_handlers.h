#pragma once
// The script world's handlers that the level's services serve: through the
// combat session the player's weapons and holster, radar blips, the authored
// fire zones and the scripts' lethal stuns; the PLR particle placements; and
// the level's sound objects.

#include <functional>
#include <iosfwd>

namespace tovik {
class CombatPlaySession;
class HudObject;
class SoundGOBJ;
struct DecalLists;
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

// game::ResetLevel over the combat session and the HUD: the pickup menu
// closed, the backpacks that are not crates removed and the crates
// restored, the area effects finished, the agent's level statistics reset,
// the PDA list and the ticker emptied and every decal of the store that
// `decals` answers (none: no store) killed; its line names the world's
// frame. Without the HUD it answers false and changes nothing. The session,
// the HUD, the decal store and `out` must outlive the handler, which
// remove_combat_script_handlers takes off too.
void install_level_reset_handler(SimulationScriptWorld& world, CombatPlaySession& session,
                                 HudObject* hud, std::function<DecalLists*()> decals,
                                 std::ostream& out);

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
