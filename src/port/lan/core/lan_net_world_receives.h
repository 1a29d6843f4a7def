#pragma once
// The world messages the console addresses to level objects (hotboxes,
// lifts, triggers, checkpoints, respawns, body natives): their receives,
// their queues and their senders.

#include "lan_net_journal_records.h"
#include "lan_net_part.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovik::lan {

// One field written into a world message: `width` (1, 2 or 4) low bytes
// of `value` at `offset`, little-endian.
struct WorldMessagePatch {
    std::uint32_t offset = 0;
    std::uint32_t width = 0;
    std::uint32_t value = 0;
};

// A received GOBJTriggerEventMsg: a box trigger a peer sends the session
// host, from the sending client, for the object named by its target key.
struct RemoteTriggerEvent {
    std::uint16_t client = 0;
    std::uint32_t object = 0;
    std::uint32_t value_28 = 0;
    std::uint32_t agent = 0;  // the trigger's +30: the agent's key
    std::uint32_t value_2c = 0;
    std::uint16_t event = 0;
    friend bool operator==(const RemoteTriggerEvent&, const RemoteTriggerEvent&) = default;
};

// A received HotboxMsg: to a player (its key) or to a box (its id).
struct RemoteHotbox {
    std::uint16_t client = 0;
    std::uint32_t target = 0;
    std::uint32_t occupant = 0;
    std::uint32_t code = 0;
    std::uint32_t value_2c = 0;
    std::int32_t hotbox_id = 0;  // the low byte of the message's word +8
    friend bool operator==(const RemoteHotbox&, const RemoteHotbox&) = default;
};

// A received lift floor lock or unlock.
struct RemoteLift {
    std::uint16_t client = 0;
    std::uint32_t lift = 0;
    std::int32_t floor = 0;
    bool locked = false;
    friend bool operator==(const RemoteLift&, const RemoteLift&) = default;
};

// A received cAddCheckpointMsg for a player.
struct RemoteAddCheckpoint {
    std::uint16_t client = 0;
    std::uint32_t key = 0;
    std::uint32_t node = 0;
    std::string name;
    friend bool operator==(const RemoteAddCheckpoint&, const RemoteAddCheckpoint&) = default;
};

// A received body native (console 0x0025def0, `plain`) or body native
// with figure (0x0025e220) for an object the key map holds.
struct RemoteBodyNative {
    std::uint16_t client = 0;
    std::uint32_t stamp = 0;
    std::uint32_t target_key = 0;
    std::uint32_t value = 0;
    std::uint32_t figure = 0;
    bool plain = false;
};

class LanWorldReceives final : public LanNetPart {
public:
    using LanNetPart::LanNetPart;

    // Lays a message of `size` bytes (at most 224) out on the console stack
    // (the stamp, the key word, then the patches and the label at +12) and
    // hands it to the console's send routine 0x003fad50 with the class's
    // registration ID. False when the network game is not running or the
    // send was refused.
    bool send_world_message(std::uint32_t registration_address, std::uint32_t routine, std::uint32_t size,
                            const std::vector<WorldMessagePatch>& patches, std::uint32_t key,
                            std::uint32_t target, std::uint32_t flags,
                            std::optional<std::string_view> label = std::nullopt);
    // The client index (0 to 3) of the console that hosts the session, as
    // the HNE engine answers it (0 on the LAN).
    std::uint16_t session_host_client_index();
    // The same, or none when the engine names no host (the host has left
    // the session): a message for the host then goes to no one, with a
    // line naming `what`, instead of ending this console's game.
    std::optional<std::uint16_t> reachable_session_host(std::string_view what);
    // GOBJTriggerEventMsg, a box trigger's event for the object `key`: the
    // event, the "+28" value, the extra word and the agent that set it off.
    // The routing word names the target: 0 in bits 16 to 23 the session
    // host, else its low 16 bits (0xFFFF every client). False when the
    // network game does not run or the send was refused.
    bool send_gobj_trigger_event(std::uint32_t key, std::uint16_t event, std::uint32_t value,
                                 std::uint32_t extra, std::uint32_t agent, std::uint32_t routing);
    // HotboxMsg for the player or box `key`: the event byte, the type, the
    // value and the extra word (the occupant), routed as a trigger is.
    bool send_hotbox_message(std::uint32_t key, std::uint8_t event, std::uint32_t type,
                             std::uint32_t value, std::uint32_t extra, std::uint32_t routing,
                             std::uint32_t flags);
    // The world messages every client gets: a lift floor's lock, and a
    // player's added checkpoint, checkpoint notice and respawn.
    bool send_lift_lock(std::uint32_t lift_key, std::uint32_t floor, bool locked);
    bool send_add_checkpoint(std::uint32_t player_key, std::uint32_t value, std::string_view name);
    bool send_notify_checkpoint(std::uint32_t player_key);
    bool send_respawn(std::uint32_t player_key, std::uint32_t value);
    std::vector<RemoteTriggerEvent> trigger_events;
    std::vector<RemoteHotbox> hotbox_messages;
    std::vector<RemoteLift> lift_locks;
    std::vector<RemoteAddCheckpoint> add_checkpoints;
    std::vector<RemoteRespawn> respawns;
    // Each moves its received records out; refused while the load pump runs.
    std::vector<RemoteTriggerEvent> take_received_trigger_messages();
    std::vector<RemoteHotbox> take_received_hotbox_messages();
    std::vector<RemoteLift> take_received_lift_locks();
    std::vector<RemoteAddCheckpoint> take_received_add_checkpoints();
    std::vector<RemoteRespawn> take_received_respawns();
    std::vector<RemoteBodyNative> received_body_natives;
    std::vector<RemoteBodyNative> take_received_body_natives();
    // The console routines this part serves, each with its member: the
    // receive services of the world messages the console addresses to level
    // objects (console 0x00170200 HotboxMsg, 0x002115e0 lift lock,
    // 0x00211700 GOBJTriggerEventMsg, 0x0022e4f0 MSGGAME_NOTIFY_CHECKPOINT,
    // 0x0022e710 cAddCheckpointMsg, 0x0022e320 MSGGAME_RESPAWN and the body
    // natives 0x0025def0 and 0x0025e220).
    static std::span<const LanHandler> handlers();

private:
    // A world message's receive: its length, the busy byte and the ready
    // check, then what the message does (from the sender `client`, its
    // `message` and the `target` key it names).
    template <void (LanWorldReceives::*Apply)(LevelLoadMemory&, std::uint32_t, std::uint16_t,
                                              std::uint32_t, std::uint32_t)>
    std::optional<std::uint32_t> receive_world_message(LevelLoadMemory& memory,
                                                       std::uint32_t address,
                                                       std::span<const std::uint32_t> args);
    void apply_hotbox(LevelLoadMemory&, std::uint32_t, std::uint16_t, std::uint32_t, std::uint32_t);
    void apply_lift_lock(LevelLoadMemory&, std::uint32_t, std::uint16_t, std::uint32_t,
                         std::uint32_t);
    void apply_trigger_event(LevelLoadMemory&, std::uint32_t, std::uint16_t, std::uint32_t,
                             std::uint32_t);
    void apply_checkpoint_or_respawn(LevelLoadMemory&, std::uint32_t, std::uint16_t, std::uint32_t,
                                     std::uint32_t);
    void apply_body_native(LevelLoadMemory&, std::uint32_t, std::uint16_t, std::uint32_t,
                           std::uint32_t);
    void apply_add_checkpoint(LevelLoadMemory&, std::uint32_t, std::uint16_t, std::uint32_t,
                              std::uint32_t);
};

}  // namespace tovik::lan
