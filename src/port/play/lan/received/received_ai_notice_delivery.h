#pragma once
// The delivery of an AI notice another console sent about one of this
// console's actors, when the ordered world message queue reaches it: the
// notice's target and sender are looked up again (either may have gone
// since it arrived) and the notice is posted to the target actor, after the
// network actor state when the actor is in the play loops.
//
// Game thread only.

#include <cstdint>
#include <functional>

#include "ai_notice_network.h"
#include "lan_net_received.h"

namespace tovik::play {

// What the delivery needs beside the binding.
struct ReceivedAiNoticeSources {
    // The combat session's actor handle of a network word, for a sender the
    // binding has no actor of; empty without a combat session.
    std::function<std::uint64_t(std::uint32_t word)> combat_actor_of_word;
    // The received network state applied to the actor first.
    std::function<void(std::uint64_t actor)> apply_network_state;
};

void deliver_received_ai_notice(const AiNoticeNetwork& network, const ReceivedAiNoticeSources& sources,
                                const lan::RemoteAiNotice& notice);

// The delivery as the network's `deliver` callable; the network outlives it.
std::function<void(const lan::RemoteAiNotice&)> received_ai_notice_delivery(
    const AiNoticeNetwork& network, ReceivedAiNoticeSources sources);

}  // namespace tovik::play
