#pragma once
// The combat session's side of what other consoles' humans do to actors
// here: a shock, a melee strike and a taser replayed on the session's
// combat throws, the victims found by their object IDs, the received combat
// actions (aim, fire, reload) run now or queued for the next frame, a
// figure's aim at a target through its combat link, and the forced holster
// of the player or of a figure. A thrown star, a grenade or goggles from
// another console have no replay in the combat of this version: their
// receipt refuses the message (lan::PeerMessageRejected) with a sentence
// naming the console routine that is missing.
//
// The session must outlive what this returns. Game thread only.

#include "npc_ai_messages.h"
#include "remote_humans.h"

namespace tovik {
class CombatPlaySession;
}  // namespace tovik

namespace tovik::play::netbind {

RemoteCombat session_remote_combat(CombatPlaySession& session);

// A received combat action as the session takes it: the combat action
// record of a received action (kind 2, not immediate), its code, parameter
// kind, integer parameter and vector.
NpcAiSend received_combat_send(const play::NetworkCombatAction& action);

}  // namespace tovik::play::netbind
