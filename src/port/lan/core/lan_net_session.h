#pragma once
// The play session's side of the core: the receivers it binds, the lobby
// services, the frame's network step, the quit notices and the core kept
// between the levels of one LAN room.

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

// The console's quit notice (kind 1: kicked, 2: the host left), its title
// key and its text when there is one.
struct QuitNotice {
    std::uint8_t kind = 0;
    std::string title_key;
    std::optional<std::string> message;
    bool operator==(const QuitNotice&) const = default;
};

class LanNetSession final : public LanNetPart {
public:
    using LanNetPart::LanNetPart;

    using NpcReceiver = std::function<bool(const RemoteNpcMessage&)>;
    using AgentDataReceiver = std::function<void(const RemoteAgentUpdate&)>;
    using EndLevelReceiver = std::function<void(const RemoteEndLevel&)>;
    using KickReceiver = std::function<void(const RemoteKick&)>;
    using GlobalTimerReceiver = std::function<void(const RemoteGlobalTimer&)>;
    using ClientInteractReceiver = std::function<void(const RemoteClientInteract&)>;
    using PersonalTimerReceiver = std::function<void(const RemotePersonalTimer&)>;
    using RemoteDeleteReceiver = std::function<void(std::uint32_t key, std::uint64_t value)>;
    using LobbyQuery = std::function<std::optional<std::uint32_t>()>;
    // Each binding moves the callable into its slot; an empty one unbinds.
    void bind_npc_receiver(NpcReceiver receiver);
    void bind_agent_data_receiver(AgentDataReceiver receiver);
    void bind_end_level_receiver(EndLevelReceiver receiver);
    void bind_kick_receiver(KickReceiver receiver);
    void bind_global_timer_receiver(GlobalTimerReceiver receiver);
    void bind_client_interact_receiver(ClientInteractReceiver receiver);
    void bind_personal_timer_receiver(PersonalTimerReceiver receiver);
    void bind_remote_delete(RemoteDeleteReceiver receiver);
    void bind_lobby_update(std::function<void()> service);
    void bind_lobby_exit(std::function<void()> service);
    void bind_lobby_query(LobbyQuery service);
    // Console 0x004536b0, 0x00452fd0 and 0x0044e340 for the port's LAN
    // session (0x01d31000): the lobby update, query and exit services.
    std::uint32_t lobby_call(LevelLoadMemory& memory, std::uint32_t address,
                             std::span<const std::uint32_t> args);
    // Test-and-clear of the console's quit notice flag (0x005721d8) and its
    // lobby-lost flag (0x005723b8): true once per notice.
    bool take_quit_notice_pending();
    bool take_lobby_lost();
    // Once a frame: reports the game messages the engine refused since the
    // last report in one LAN log line, then runs the console's network frame
    // (0x00169390) and, in a network game, its net manager (0x003fbec0).
    void run_frame_network();
    // Refusals the last report counted.
    std::uint32_t refusals_reported = 0;
    // Reads the notice block; refused while the load pump runs. Whether a
    // notice is pending is `take_quit_notice_pending`.
    QuitNotice take_quit_notice();
    // Write the notice the console code shows when the session host left or
    // the local player was kicked; refused while the load pump runs.
    void post_host_left_notice();
    // The notice of a joiner whose link to the host went silent (the host
    // may play on, having dropped this console): the quit title over the
    // port's own words, since the game's strings name no lost link.
    void post_host_lost_notice();
    void post_kick_notice(std::optional<std::string_view> text);
    // The record point byte of a human's network record (key 0 or the local
    // player's key: the local player's), none without a record.
    std::optional<std::uint8_t> record_point_flag(std::uint32_t key);
    // A named NPC follows its owner's record: the remote controller goes in
    // and the block keeps the owner key its AI controller held (+0x3950).
    void attach_remote_npc_controller(std::uint32_t key);
    // A named NPC that arrives dead: its figure hears the owner's actions
    // 58 and 63, then its death action with the state byte, in the journal's
    // order with the other consoles' messages.
    void queue_npc_dead_state(std::uint32_t key, std::uint8_t state);
    // Whether a queued record's target still names what it named when the
    // message arrived.
    bool queued_target_current(const QueuedActorTarget& target, std::uint64_t expected_stamp);
    // Between levels of one LAN room the front end keeps the core and its
    // connected transport: the next level turns the network game on again
    // with the same host role, the front end's frames tick the engine, and
    // the debrief ticks the ended level's core. Each is refused, with nothing
    // changed, on a core that is not in the state it needs.
    void resume_retained_level(std::uint8_t host_role);
    void tick_retained_frontend(double elapsed_ms);
    void summary_net_update(double elapsed_ms);
    std::uint32_t summary_updates = 0;
    // No load pump, no level, the network game off and the lobby bound.
    bool quiescent_with_lobby();

    // The play session's hooks this part serves (lan_net_session_hooks.inl).
#define TOVIK_LAN_CORE_HOOK(name, serves, ...) __VA_ARGS__ name;
#include "lan_net_session_hooks.inl"
#undef TOVIK_LAN_CORE_HOOK
};

}  // namespace tovik::lan
