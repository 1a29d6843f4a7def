#pragma once
// The generic message kinds (one console class, an inner ID per kind): their
// receive, their queues, the backpacks and tanks they number and the
// play's lookups their decoders read.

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

// The generic kinds' records and their queues are defined in
// lan_net_generic_records.h and their senders declared in
// lan_net_generic_senders.h, so a kind's change rebuilds the files that
// read or send generic kinds, not every user of the core. Here stand
// only what the class's own members name of them.
// What the play session answers for a SpecFx's inner object: the object and
// its pose (position and scale).
struct SpecFxTarget {
    std::uint64_t object = 0;
    std::array<float, 3> position{};
    float scale = 1.0f;
    bool operator==(const SpecFxTarget&) const = default;
};

// The script receiver a cTimerExpiredMsg reaches: its script actor, the
// second word of its runtime handle and the actor's key.
struct TimerExpiredBinding {
    std::uint32_t script_actor = 0;
    std::uint32_t handle_word = 0;
    std::uint32_t actor_key = 0;
    bool operator==(const TimerExpiredBinding&) const = default;
};

class LanGenericMessages final : public LanNetPart {
public:
    using LanNetPart::LanNetPart;

    // Answers the bytes consumed, n + 12, also for a message ignored while
    // the network game is not ready.
    std::uint32_t receive_generic_message(std::uint16_t client, std::uint32_t message);
    // The object the console key map holds for a key (the word of the slot
    // console 0x003fbb10 finds), 0 for none.
    std::uint32_t key_map_object(std::uint32_t key);
    // The length of the game message the engine is delivering, 0xffffffff
    // when it does not know it; `routine` names the receive that asks.
    std::uint32_t delivered_message_length(std::uint32_t routine);
    // Guards `object_lookup`, which is copied under it and called outside.
    std::mutex lookup_mutex;
    std::uint64_t lan_object_lookup(std::uint32_t key, bool create);
    // Replaces `object_lookup` under the lock: a receive on the load pump's
    // thread may be copying it.
    void set_object_lookup(std::function<std::uint64_t(std::uint32_t key, bool create)> lookup);
    // The queues of the generic records nobody's receiver took, held
    // behind a pointer.
    GenericQueues& generic_queues() { return *generic_queues_; }
    const GenericQueues& generic_queues() const { return *generic_queues_; }
    std::unique_ptr<GenericQueues> generic_queues_;
    // The backpack map of the NetMap bindings (key -> value), the set of
    // the backpacks a type-0 message created, their numbers and the counter
    // behind them.
    std::map<std::uint32_t, std::uint32_t> backpack_values;
    std::set<std::uint32_t> backpack_set;
    std::map<std::uint32_t, std::uint32_t> backpack_numbers;
    std::uint32_t backpack_counter = 0;
    // The tank numbers of the created tanks by key, and their counter.
    std::map<std::uint32_t, std::uint64_t> tank_numbers;
    std::uint64_t tank_counter = 0;
    // Drops every generic record, backpack and tank the level left.
    void discard_received_generic_records();
    // The generic records only a level's frames take (the agent records, the
    // kicks and the tanks' numbering stay).
    void discard_level_generic_records();
    // The take accessors: each moves its queue out, refused while the load
    // pump runs; those of journaled records also erase their event kind.
    std::vector<RemoteAgentUpdate> take_received_agent_updates();
    std::vector<RemoteHumanSeen> take_received_human_seen();
    std::vector<RemoteKillStatistics> take_received_kill_statistics();
    std::vector<RemoteQuip> take_received_quips();
    std::vector<RemoteAtmosphericEffect> take_received_atmospheric_effects();
    std::vector<RemoteSpecFx> take_received_spec_fx();
    std::vector<RemoteGlobalTimer> take_received_global_timers();
    std::vector<RemotePersonalTimer> take_received_personal_timers();
    std::vector<BackpackEvent> take_backpack_events();
    std::vector<RemoteBeam> take_received_beams();
    std::vector<RemoteTank> take_received_tanks();
    std::vector<RemoteKick> take_received_kicks();
    std::vector<RemoteQuickChat> take_received_quick_chats();
    std::vector<RemoteAddObjective> take_received_add_objectives();
    std::vector<RemoteClientInteract> take_received_client_interacts();

    // The play session's hooks this part serves (lan_net_generic_messages_hooks.inl).
#define TOVIK_LAN_CORE_HOOK(name, serves, ...) __VA_ARGS__ name;
#include "lan_net_generic_messages_hooks.inl"
#undef TOVIK_LAN_CORE_HOOK
};

}  // namespace tovik::lan
