#pragma once
// The script NPCs' hooks that act through the combat session: an NPC's
// goggles switch (its scripts' EquipGoggles) and the hit that Kill and
// SetUnconscious deal it. Only a --combat level has the session they need;
// without it those natives answer unserved.

#include <cstdint>
#include <functional>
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

// Which sources of a hit or a death the NPCs' scripts hear without an
// attacker: no source at all (0), and the fire a burning actor carries (the
// throws' run-time fire zones), which no script object stands for. Any other
// source that `named` (the level's placed objects) does not name is taken the
// same way, with one line the first time it hits, instead of
// stopping the level.
void install_unscripted_hit_sources(ActorWorldScriptNpcs& npcs, CombatPlaySession& session,
                                    std::function<bool(std::uint64_t handle)> named,
                                    std::ostream& out);

}  // namespace tovik::play
