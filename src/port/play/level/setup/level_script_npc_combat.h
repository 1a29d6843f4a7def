#pragma once
// The script NPCs' hooks that act through the combat session: an NPC's
// goggles switch (its scripts' EquipGoggles) and the hit that Kill and
// SetUnconscious deal it. Only a --combat level has the session they need;
// without it those natives answer unserved.

#include <cstdint>
#include <ostream>

namespace tovik {
class ActorWorldScriptNpcs;
class CombatPlaySession;
}  // namespace tovik

namespace tovik::play {

// The line of one EquipGoggles: the switch's word says whether the
// infrared start was tried (byte 0), accepted (byte 1) and sent (byte 2).
void print_npc_goggles(std::ostream& out, std::uint64_t actor, bool on, bool held,
                       std::uint32_t word);

void install_script_npc_combat_hooks(ActorWorldScriptNpcs& npcs, CombatPlaySession& session,
                                     std::ostream& out);

}  // namespace tovik::play
