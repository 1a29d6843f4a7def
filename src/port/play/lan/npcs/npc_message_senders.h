#pragma once
// What this console changes of an NPC that other consoles also show, sent
// as a cNetNPCMsgs message (or a net path message) under the NPC's LAN key,
// with one line per message. The NPC AI and the script NPC interface know
// NPCs by actor index; these senders turn the actor into its key.
//
// The four message senders of the script NPC interface do nothing at all
// (no lookup, no message, no line) until the network game has started.
// Their errors are raised before anything is sent; a send the core refuses
// raises the core's own error.
//
// Game thread only.

#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

#include "lan_actor_keys.h"
#include "npc_path_follower.h"

namespace tovik::lan {
class LanNetCore;
}

namespace tovik::play {

struct NpcMessageSenders {
    lan::LanNetCore* core = nullptr;
    const netbind::LanActorKeys* keys = nullptr;
    const netbind::LanActorStates* actors = nullptr;
    // The play's object identifiers by actor index, for the Follow target.
    const std::vector<std::uint32_t>* object_ids = nullptr;
    std::ostream* out = nullptr;
};

void send_script_npc_state(NpcMessageSenders& senders, std::uint64_t actor, std::uint8_t type,
                           std::uint32_t value);
void send_npc_method(NpcMessageSenders& senders, std::uint64_t actor, std::uint8_t type,
                     std::uint8_t routing, std::uint32_t word);
void send_npc_owner_method(NpcMessageSenders& senders, std::uint64_t actor, std::uint8_t type,
                           std::uint8_t routing, std::uint32_t a, std::uint32_t b);
void send_npc_look(NpcMessageSenders& senders, std::uint64_t actor, std::uint8_t type, std::uint8_t routing,
                   std::uint32_t target, std::uint32_t duration_bits, std::uint32_t priority);

// An authored NPC's route told to the consoles that follow it, under the
// figure's key; no gate, no lookup, no line.
void send_npc_net_path(lan::LanNetCore& core, std::uint32_t figure_key, const NpcNetPath& path);

// The script Follow (net_follow false) and cNetNPC_Follow (true) of an
// NPC: type 0x32 with the target's key (all bits without a target) and the
// two floats' bits; routing 8 for the network form, else 4.
void send_npc_follow(NpcMessageSenders& senders, std::uint64_t actor, std::optional<std::uint32_t> target,
                     float first, float second, bool net_follow);

}  // namespace tovik::play
