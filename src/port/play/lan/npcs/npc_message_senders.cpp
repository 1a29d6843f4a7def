/*
 * Turns NPC changes known by actor index into messages under LAN keys. The four script senders
 * share one path: gated_key checks the started byte and finds the key, then the message goes out
 * and a line is written. Follow does its own lookup without that gate, because it must also turn a
 * target object identifier into an actor and then into a key. The net path sender already gets a
 * key and passes it straight on.
 */
#include "npc_message_senders.h"

#include <bit>
#include <sstream>
#include <stdexcept>
#include <string>

#include "lan_net_core.h"
#include "play_lan_bindings.h"
#include "lan_net_level_network.h"

namespace tovik::play {

namespace {

// Address of a byte in the core's memory; zero keeps the gated senders silent.
constexpr std::uint32_t kNetworkStarted = 0x005721D0;

// Hexadecimal without leading zeros, as the senders' lines print.
std::string short_hex(std::uint32_t value) {
    std::ostringstream text;
    text << std::hex << value;
    return text.str();
}

// The actor's key for a gated sender; none while the game has not started.
std::optional<std::uint32_t> gated_key(NpcMessageSenders& senders, std::uint64_t actor, const char* what,
                                       const char* error) {
    // The core is needed even while the gate is closed, since the gate byte is read from its
    // memory.
    lan::LanNetCore& core = binding_core(senders.core, what);
    if (core.memory.read(kNetworkStarted, 1) == 0) return std::nullopt;
    // The key map is asked for only once the gate is open, so a missing map goes unnoticed before
    // the game starts.
    if (senders.keys == nullptr) throw std::logic_error(std::string(what) + " without the actor key map");
    const std::uint32_t key = senders.keys->lan_key_of_actor(actor);
    // Key 0 means that the actor has no network identity; the caller's own error text names the
    // kind of send that failed.
    if (key == 0) throw std::runtime_error(error);
    return key;
}

}  // namespace

void send_script_npc_state(NpcMessageSenders& senders, std::uint64_t actor, std::uint8_t type,
                           std::uint32_t value) {
    const auto key = gated_key(senders, actor, "send_script_npc_state",
                               "002d7290: NPC state send without its live network identity");
    if (!key) return;
    // The stream is fetched before the send, so a problem with it shows up before a message has
    // gone out.
    std::ostream& out = binding_out(senders.out, "send_script_npc_state");
    // The routing is fixed at 4 here, and the two words this message does not use go out as zero.
    senders.core->level_network().send_npc_message(*key, type, 4, value, 0, 0);
    out << "LAN: script NPC state type 0x" << short_hex(type) << " key 0x" << short_hex(*key) << " value "
        << value << "\n";
}

void send_npc_method(NpcMessageSenders& senders, std::uint64_t actor, std::uint8_t type, std::uint8_t routing,
                     std::uint32_t word) {
    const auto key = gated_key(senders, actor, "send_npc_method",
                               "002d7290: NPC method send without its live network identity");
    if (!key) return;
    std::ostream& out = binding_out(senders.out, "send_npc_method");
    senders.core->level_network().send_npc_message(*key, type, routing, word, 0, 0);
    out << "LAN: NPC method type 0x" << short_hex(type) << " key 0x" << short_hex(*key) << " routing "
        << unsigned{routing} << " word " << word << "\n";
}

void send_npc_owner_method(NpcMessageSenders& senders, std::uint64_t actor, std::uint8_t type,
                           std::uint8_t routing, std::uint32_t a, std::uint32_t b) {
    const auto key = gated_key(senders, actor, "send_npc_owner_method",
                               "002d7290: NPC owner method send without its live network identity");
    if (!key) return;
    std::ostream& out = binding_out(senders.out, "send_npc_owner_method");
    // Both words belong to the caller; only the third is filled with zero.
    senders.core->level_network().send_npc_message(*key, type, routing, a, b, 0);
    out << "LAN: NPC owner method type 0x" << short_hex(type) << " key 0x" << short_hex(*key) << " routing "
        << unsigned{routing} << " a " << a << " b " << b << "\n";
}

void send_npc_look(NpcMessageSenders& senders, std::uint64_t actor, std::uint8_t type, std::uint8_t routing,
                   std::uint32_t target, std::uint32_t duration_bits, std::uint32_t priority) {
    const auto key = gated_key(senders, actor, "send_npc_look",
                               "002d7290: NPC look send without its live network identity");
    if (!key) return;
    std::ostream& out = binding_out(senders.out, "send_npc_look");
    // The duration is passed on as raw bits, and the line below prints those bits as an integer,
    // not as a time.
    senders.core->level_network().send_npc_message(*key, type, routing, target, duration_bits, priority);
    out << "LAN: NPC look type 0x" << short_hex(type) << " key 0x" << short_hex(*key) << " routing "
        << unsigned{routing} << " target " << target << " duration bits " << duration_bits << " priority "
        << priority << "\n";
}

void send_npc_net_path(lan::LanNetCore& core, std::uint32_t figure_key, const NpcNetPath& path) {
    // Only the first three components of the path's point are sent, and the node numbers are cast
    // to unsigned, so a node of -1 would go out as 0xFFFFFFFF.
    const float position[3] = {path.point[0], path.point[1], path.point[2]};
    core.level_network().send_net_path(figure_key, static_cast<std::uint32_t>(path.start_node),
                       static_cast<std::uint32_t>(path.goal_node), path.ends_at_point, position);
}

void send_npc_follow(NpcMessageSenders& senders, std::uint64_t actor, std::optional<std::uint32_t> target,
                     float first, float second, bool net_follow) {
    // Follow has no started gate: a missing key throws here even where the script senders would
    // return quietly.
    lan::LanNetCore& core = binding_core(senders.core, "send_npc_follow");
    std::ostream& out = binding_out(senders.out, "send_npc_follow");
    if (senders.keys == nullptr) throw std::logic_error("send_npc_follow without the actor key map");
    const std::uint32_t key = senders.keys->lan_key_of_actor(actor);
    if (key == 0) throw std::runtime_error("001488f0: Follow of an NPC without a LAN key in a network game");
    // All bits set stands for no target. Only the script form may send it; the network form
    // refuses an empty target below.
    std::uint32_t target_key = 0xFFFFFFFFu;
    if (!target) {
        if (net_follow) throw std::runtime_error("002d2d50: cNetNPC_Follow with a null target reads its +c");
    } else {
        if (senders.object_ids == nullptr || senders.actors == nullptr)
            throw std::logic_error("send_npc_follow without the object identifiers of the actors");
        std::optional<std::uint64_t> found;
        const std::vector<std::uint32_t>& ids = *senders.object_ids;
        // The position in the list is the actor index. Deleted actors are passed over, and the
        // scan runs to the end, so the last live match wins: with ids 7, 9, 7 and target 7, actor
        // 2 is chosen if it is live, otherwise actor 0.
        for (std::uint64_t other = 0; other < ids.size(); ++other)
            if (ids[other] == *target && !senders.actors->deleted(other)) found = other;
        if (!found)
            throw std::runtime_error("001488f0: the Follow target " + std::to_string(*target) + " is not an actor here");
        // The target needs a key of its own, because the receiving consoles cannot use this
        // console's actor index.
        target_key = senders.keys->lan_key_of_actor(*found);
        if (target_key == 0)
            throw std::runtime_error("001488f0: the Follow target " + std::to_string(*target) + " has no LAN key");
    }
    const std::uint8_t routing = net_follow ? 8 : 4;
    // The floats travel as their bit patterns, so 1.0 goes out as 0x3F800000 and no precision is
    // lost.
    core.level_network().send_npc_message(key, 0x32, routing, target_key, std::bit_cast<std::uint32_t>(first),
                          std::bit_cast<std::uint32_t>(second));
    out << "LAN (134lt7): " << (net_follow ? "002d2d50" : "001488f0") << " Follow of +c 0x" << short_hex(key)
        << ": cNetNPCMsgs 0x32 len " << unsigned{routing} << " target 0x" << short_hex(target_key) << "\n";
}

}  // namespace tovik::play
