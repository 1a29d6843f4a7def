#pragma once
// The system messages: the posts to the global actor message list, their
// sorting by class, and the once-a-frame pump that delivers what the
// receive side queued for the world.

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

// The snapshot the actor message pump delivers: received console
// messages for world objects, net paths, generator notices and deferred
// calls, in increasing order number.
struct SnapshotEntry {
    std::uint32_t message = 0;  // a received console message (its clone), or 0
    std::uint32_t target = 0;   // the world object it is for
    // Set for a received net path: hands its record on with the NPC key
    // field holding the target's LAN key.
    std::function<void(std::uint32_t target_key)> net_path;
    // Set for a generator notice (its receiver's call) or a deferred
    // call: run, then the entry goes.
    std::function<void()> action;
    std::uint64_t order = 0;
};

struct MessageSnapshot {
    std::deque<SnapshotEntry> entries;
    bool delivering = false;
    // The play's native intercept (target, message); true consumes it.
    std::function<bool(std::uint32_t target, std::uint32_t message)> intercept;
};

// What the play's world pump gets for the duration of one pump.
struct WorldMessagePump {
    std::function<std::optional<std::uint64_t>()> next_order;
    std::function<void(std::uint64_t)> deliver_through;
};

// The world message queue: actions addressed to a receiver, delivered in
// the order of their numbers. With an order, it must be one the core
// reserved (below the mark); without, the next number is taken. The
// action is moved in, and left empty also when the call is refused.
struct QueuedWorldMessage {
    const void* receiver = nullptr;
    std::uint64_t order = 0;
    std::function<void()> action;
};

class LanSystemMessages final : public LanNetPart {
public:
    using LanNetPart::LanNetPart;

    std::uint32_t play_game_messages_received = 0;
    // The core's service of a post to the global actor message list
    // (console 0x003ca0e0 with 0x005435c0): the queue entry {mode, message,
    // target} at `entry`, sorted by the message's class.
    std::uint32_t dispatch_queued_actor_message(LevelLoadMemory& memory, std::uint32_t entry);
    // Delivers, in order, every entry whose order is at most `limit`; an
    // entry leaves the snapshot only after its delivery step, and a
    // received message is released (line 430) whether it was delivered or
    // no longer live. Refuses to run inside itself.
    void deliver_snapshot_through(MessageSnapshot& snapshot, std::uint64_t limit);
    WorldMessagePump world_message_pump(MessageSnapshot& snapshot);
    // The console routines this part serves, each with its member.
    static std::span<const LanHandler> handlers();
    // Console 0x003c9420 as the core serves it.
    std::uint32_t post_to_object(LevelLoadMemory& memory, std::span<const std::uint32_t> args);
    void queue_world_message(const void* receiver, std::function<void()>& action,
                             std::optional<std::uint64_t> order = std::nullopt);
    std::vector<QueuedWorldMessage> world_messages;
    std::deque<RemoteNetPath> received_net_paths;
    std::deque<QueuedConsoleMessage> queued_console_messages;
    std::vector<GeneratorNotice> generator_notices;
    std::vector<GeneratorSpawn> generator_spawns;
    std::vector<GeneratorDespawn> generator_despawns;
    std::vector<RemoteLocomotion> locomotion_records;
    std::vector<DeathAction> death_actions;
    std::vector<GeneratorNotice> take_generator_notices();
    // The once-a-frame pump of what the receive side queued for the world:
    // received net paths, console messages to world objects, generator
    // notices and the world message queue, merged into one snapshot in
    // order and delivered through `world_pump` (all of it when empty).
    using NetPathReceiver = std::function<void(const RemoteNetPath&)>;
    using NativeFilter = std::function<bool(std::uint32_t clone, std::uint32_t target)>;
    using GeneratorReceiver = std::function<void(const GeneratorNotice&)>;
    using WorldPump = std::function<void(const WorldMessagePump&)>;
    void pump_world_messages(const NetPathReceiver& net_paths, const NativeFilter& filter,
                             const GeneratorReceiver& generators, const WorldPump& world_pump);
    bool actor_pump_running = false;
    std::vector<GeneratorSpawn> take_generator_spawns();
    std::vector<GeneratorDespawn> take_generator_despawns();
    // Gives a received console message back: its queue link cleared, its
    // class destructor run and its heap block freed with the tag.
    void release_received_message(std::uint32_t message, std::uint32_t tag = 306);
    // The pump behind `pump_world_messages`: the net paths and the queued
    // console messages each taken only when asked for; the generator notices
    // and the world message queue only when a generator receiver is bound.
    void pump_actor_messages(const NetPathReceiver& net_paths, bool take_net_paths,
                             bool take_console_messages, const NativeFilter& filter,
                             const GeneratorReceiver& generators, const WorldPump& world_pump);

private:
    // Each serves its console routines (its rows in handlers()).
    LanServeMember serve_post_to_object;
    LanServeMember serve_system_enable;
    LanServeMember serve_system_activation;
    LanServeMember serve_system_deactivation;
    LanServeMember serve_play_game_msg;
    LanServeMember serve_list_insert;
    template <auto Run, std::uint32_t Frame>
    LanServeMember serve_raw_queue;
    LanServeMember serve_message_globals_startup;
    LanServeMember serve_003e56f0;
    LanServeMember serve_set_object_health;
};

}  // namespace tovik::lan
