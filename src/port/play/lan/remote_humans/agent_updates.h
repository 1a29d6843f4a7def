#pragma once
// A client's agent record (its statistics or the whole record) received
// from the network, handed to the front end's AgentData of that client.
//
// Game thread only.

#include <cstdint>
#include <functional>
#include <ostream>

#include "lan_net_core.h"

namespace tovik {
class FrontendSession;
}

namespace tovik::play {

struct AgentUpdateReceipt {
    FrontendSession* frontend = nullptr;
    // Refreshes the client's LAN player name and its figure's name in the
    // play, once a full record of the client arrived.
    std::function<void(std::uint8_t client)> refresh_player_name;
    std::ostream* out = nullptr;
};

// The LAN core's AgentData receiver.
void receive_remote_agent_update(AgentUpdateReceipt& receipt,
                                 const lan::RemoteAgentUpdate& update,
                                 std::uint32_t frame);

// Bound at the end of a LAN level's setup, once the load pump stopped: the
// updates the core received so far, in arrival order, then each later one
// as it arrives. The receipt and the frame number outlive the binding.
void bind_agent_update_receiver(AgentUpdateReceipt& receipt, lan::LanNetCore& core,
                                std::function<std::uint32_t()> frame);

// Bound instead in a LAN level without the front end, which keeps no
// agents' records: each update (those received so far and each later one)
// is dropped, the first with a line, so that a peer's statistics sent every
// few seconds do not pile up in the core for the level's length.
void bind_agent_update_drop(lan::LanNetCore& core, std::ostream& out);

}  // namespace tovik::play
