#pragma once
// The world messages other consoles of a LAN game tell this one, applied to
// the play world once per network frame: hotbox messages to a player or a
// box, checkpoints added for a player, checkpoint notices, lift floor locks
// and GOBJ triggers. Each received record leaves one line on the session's
// output saying where it went; a record whose player, box or lift is not
// here is dropped with its line.

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "world_message_queues.h"

namespace tovik {
class ElevatorWorld;
class HotboxRegistry;
class MissionScriptHost;
class PathWorld;
namespace lan {
class LanNetCore;
}
}  // namespace tovik

namespace tovik::play {

struct InteractTriggerContext;
struct RemotePlayerRecord;
struct WorldActors;

// A received trigger for a script NPC: the agent is neither a player nor a
// lift's or pathed object's, so the script NPCs' trigger receiver takes it.
struct ScriptNpcTrigger {
    std::uint32_t object = 0;
    std::uint32_t event = 0;
    std::uint32_t value_28 = 0;
    std::uint32_t value_2c = 0;
    std::uint32_t agent = 0;
    std::optional<std::uint64_t> agent_box;  // the box whose id is the agent key
    bool operator==(const ScriptNpcTrigger&) const = default;
};

// What the pump reads and changes of the play session; it owns none of it.
// Pointers that may be null are parts a level may lack.
struct ClientWorldContext {
    lan::LanNetCore* core = nullptr;
    // The session's remote player slots, in slot order.
    const std::vector<RemotePlayerRecord>* remotes = nullptr;
    // The actors by index; the local player is actor 0.
    WorldActors* actors = nullptr;
    // The local player's hotbox table.
    HotboxRegistry* hotboxes = nullptr;
    MissionScriptHost* mission = nullptr;  // null when no scripts run
    ElevatorWorld* lifts = nullptr;
    // The lift triggers the lifts take at the next world message pump.
    WorldMessageQueues* queues = nullptr;
    // The local player's handle: the agent of its own triggers to a lift.
    std::uint64_t local_player = 0;
    PathWorld* path_world = nullptr;
    // The pathed objects that have a network object.
    const std::vector<std::uint32_t>* networked_pathed_ids = nullptr;
    // The script NPCs' trigger receiver; empty without script NPCs.
    std::function<void(const ScriptNpcTrigger&)> script_npc_trigger;
    // A remote player's trigger goes through the interact hooks' delivery.
    InteractTriggerContext* interact = nullptr;
    std::ostream* out = nullptr;
};

// One frame's pump of the received world messages, in their fixed order.
void pump_world_messages(ClientWorldContext& context, std::uint32_t frame);

// A player's respawn and a checkpoint added for a player, told to every
// client; without a key they name the local player. A remote player's own
// human here gets the notice or the checkpoint too.
bool send_player_respawn(ClientWorldContext& context, std::optional<std::uint32_t> key);
bool send_player_checkpoint(ClientWorldContext& context, std::optional<std::uint32_t> key,
                            std::uint32_t node, const std::string& name);

}  // namespace tovik::play
