#pragma once
// cNetNPCMsgs messages other consoles send about NPCs this console shows,
// applied to the NPC's AI controller by one of two switches: the owner's,
// while this console runs the NPC's AI, and the remote controller's, while
// another console steers it. Every message prints one line: its values,
// then the outcome and the frame.
//
// Game thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>

#include "host_slot.h"
#include "lan_actor_keys.h"
#include "lan_net_core.h"
#include "npc_ai_messages.h"

namespace tovik {
class ActorWorld;
class ActorWorldScriptNpcs;
class MissionScriptHost;
}

namespace tovik::play {

struct ReceivedNpcMessages {
    lan::LanNetCore* core = nullptr;
    netbind::NetworkRosters* rosters = nullptr;
    const netbind::LanActorKeys* keys = nullptr;
    ActorWorldScriptNpcs* script_npcs = nullptr;  // null without the script NPC interface
    // The actors the figures stand for; the state effects refuse without it.
    ActorWorld* world = nullptr;
    // The mission scripts (none without them), which name a hotbox another
    // console made around its NPC, and the player's actor, whose hotbox
    // table holds the level's boxes.
    MissionScriptHost* scripts = nullptr;
    std::uint64_t player = 0;
    // The live object an object identifier names here (population_method_target).
    std::function<std::optional<std::uint64_t>(std::uint32_t id)> method_target;
    // The combat session's queue of actor actions (the head look of an NPC
    // another console runs); none without combat.
    std::function<void(std::uint64_t actor, const NpcAiSend& action)> queue_actor_action;
    // The actor world's frame counter, for the core's receiver.
    std::function<std::uint32_t()> frame_count;
    std::ostream* out = nullptr;
};

void receive_remote_npc_message(ReceivedNpcMessages& messages, const lan::RemoteNpcMessage& message,
                                std::uint32_t frame);

// The core's NPC message receiver: true when the key's actor has a figure
// with a controller and the message was applied.
void bind_received_npc_messages(lan::LanNetCore& core, ReceivedNpcMessages& messages);

// Adds each of the level's lookups and queues still empty to `empty`.
void list_empty_received_npc_hooks(const ReceivedNpcMessages& messages, EmptyHostSlots& empty);

}  // namespace tovik::play
