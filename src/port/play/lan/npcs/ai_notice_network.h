#pragma once
// AI notices in a LAN game: only the session host runs the NPCs'
// authoritative reactions, so a joiner forwards the notices its actors
// raise to the host, and the host applies those it receives in network
// order, after the world messages that arrived before them.
//
// Game thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>

#include "lan_net_core.h"
#include "npc_network_control.h"

namespace tovik {
struct ActorAiNotification;
}  // namespace tovik

namespace tovik::play {

// The notice kinds the network treats specially.
inline constexpr std::uint32_t kAiNoticeLocalPlayer = 0x004FF268;
inline constexpr std::uint32_t kAiNoticeNoTarget = 0x004FF270;
inline constexpr std::uint32_t kAiNoticeNode = 0x004FF288;
inline constexpr std::uint32_t kAiNoticeNoNode = 0x004FF290;
inline constexpr std::uint32_t kAiNoticeByteA = 0x004FF298;
inline constexpr std::uint32_t kAiNoticeByteB = 0x004FF2B0;

struct AiNoticeNetwork {
    netbind::NpcNetworkBinding& binding;
    // The combat session's object identifier of a handle (negative when it
    // has none); empty without a combat session.
    std::function<std::int64_t(std::uint64_t handle)> combat_object_id;
    // The play's delivery of a received notice to its actor.
    std::function<void(const lan::RemoteAiNotice&)> deliver;
    // Whose world messages the delivered notices are.
    const void* world_receiver = nullptr;
    std::set<std::uint64_t> warned;
};

// The hook each actor gets: true when the network took the notice over
// (sent, or dropped with a warning), false when the actor handles it here.
bool forward_ai_notice_to_host(AiNoticeNetwork& network, std::uint64_t actor,
                               const ActorAiNotification& notice);

// The actor a received notice is for; none for a gone target.
std::optional<std::uint64_t> received_ai_notice_actor(const AiNoticeNetwork& network,
                                                      const lan::RemoteAiNotice& notice);

// Takes the received notices, gives a remote NPC's controller its node at
// once and queues each delivery at the notice's reserved order.
void queue_received_ai_notices(
    lan::LanNetCore& core, const void* receiver,
    const std::function<std::optional<std::uint64_t>(const lan::RemoteAiNotice&)>& actor_of,
    const std::function<void(std::uint64_t actor, std::int32_t node)>& remote_node,
    const std::function<void(const lan::RemoteAiNotice&)>& deliver);

// The frame's drain over the binding's figures.
void drain_received_ai_notices(AiNoticeNetwork& network);

}  // namespace tovik::play
