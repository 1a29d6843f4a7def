/*
 * Moves AI notices between the consoles in both directions. On a console without authority, a
 * raised notice has its actor and target turned into LAN keys and is sent off, and the result
 * tells the actor whether to react itself. Received notices take the reverse path: the key is
 * resolved to an actor, a node change reaches the remote controllers at once, and the rest is
 * queued among the world messages to be delivered in order.
 */
#include "ai_notice_network.h"
#include "lan_net_received.h"
#include "lan_net_typed_receives_takes.h"

#include <stdexcept>
#include <string>

#include "actor_world.h"
#include "npc_ai_controller.h"
#include "solo_actor_simulation.h"
#include "lan_net_engine_objects.h"
#include "lan_net_object_manager.h"
#include "lan_net_system_messages.h"
#include "lan_net_typed_receives.h"

namespace tovik::play {

bool forward_ai_notice_to_host(AiNoticeNetwork& network, std::uint64_t actor,
                               const ActorAiNotification& notice) {
    netbind::NpcNetworkBinding& b = network.binding;
    if (b.core == nullptr || b.core->engine_objects().has_authority()) return false;
    // Notices of a live remote human's actor are not forwarded from here; false leaves them to the
    // actor's own handling.
    for (const netbind::LanRemote& slot : b.rosters.lan_remotes)
        if (!slot.retired && slot.figure != nullptr && slot.figure->actor == actor) return false;
    const std::uint32_t key = b.keys.lan_key_of_actor(actor);
    // Without a key the notice cannot be sent, yet true is returned so that the actor does not
    // react here either. The warned set limits the message to one per actor.
    if (key == 0) {
        if (network.warned.insert(actor).second)
            b.out << "LAN: actor " << actor << " has no LAN key; AI notice cannot be addressed to the host\n";
        return true;
    }
    std::uint32_t target = 0;
    if (notice.key == kAiNoticeLocalPlayer) {
        target = b.core->object_manager().local_player_key();
    } else if (notice.key != kAiNoticeNoTarget && notice.sender != 0) {
        bool keyed = false;
        for (std::uint64_t other = 0; other < b.world.size(); ++other) {
            // The first live actor with the sender's handle ends the search, even if it has no
            // key. Then keyed stays false and the combat object's identifier is tried; a negative
            // one becomes target 0.
            if (b.world.deleted(other) || b.world.actor(other).handle() != notice.sender) continue;
            target = b.keys.lan_key_of_actor(other);
            keyed = target != 0;
            break;
        }
        if (!keyed) {
            const std::int64_t id = network.combat_object_id ? network.combat_object_id(notice.sender) : -1;
            target = id < 0 ? 0 : static_cast<std::uint32_t>(id);
        }
    }
    lan::AiNotice out;
    out.klass = notice.key;
    out.actor_key = key;
    out.target_key = target;
    // Only the two byte kinds carry the argument, narrowed to eight bits; other kinds send 0.
    out.value = notice.key == kAiNoticeByteA || notice.key == kAiNoticeByteB
                    ? static_cast<std::uint8_t>(notice.argument)
                    : 0;
    out.word_a = static_cast<std::uint32_t>(notice.first);
    out.word_b = static_cast<std::uint32_t>(notice.second);
    b.core->typed_receives().send_ai_notice(out);
    return true;
}

std::optional<std::uint64_t> received_ai_notice_actor(const AiNoticeNetwork& network,
                                                      const lan::RemoteAiNotice& notice) {
    const netbind::NpcNetworkBinding& b = network.binding;
    if (notice.target_block == 0) return std::nullopt;
    // A human's block is accepted as it stands. Otherwise a nonzero token must still match the
    // object the key names now, or the notice would reach whatever has taken over that key.
    if (!b.rosters.human_actor_of_block.contains(notice.target_block) && notice.target_token != 0 &&
        b.core != nullptr && notice.target_token != b.core->object_manager().object_for_key(notice.target_key))
        return std::nullopt;
    return b.keys.actor_of_lan_key(notice.target_key, true, notice.target_block);
}

void queue_received_ai_notices(
    lan::LanNetCore& core, const void* receiver,
    const std::function<std::optional<std::uint64_t>(const lan::RemoteAiNotice&)>& actor_of,
    const std::function<void(std::uint64_t actor, std::int32_t node)>& remote_node,
    const std::function<void(const lan::RemoteAiNotice&)>& deliver) {
    for (const lan::RemoteAiNotice& notice : core.typed_receives().take_received_ai_notices()) {
        const std::optional<std::uint64_t> actor = actor_of(notice);
        if (actor) {
            if (notice.descriptor == kAiNoticeNoNode)
                remote_node(*actor, -1);
            else if (notice.descriptor == kAiNoticeNode && notice.second >= 0)
                remote_node(*actor, notice.second);
        }
        // A notice whose actor is gone is still queued: the delivery looks
        // again when its turn comes.
        std::function<void()> action = [deliver, notice] { deliver(notice); };
        // The action holds its own copies of the notice and the delivery, because it runs after
        // this loop and its list are gone.
        core.system_messages().queue_world_message(receiver, action, notice.order);
    }
}

void drain_received_ai_notices(AiNoticeNetwork& network) {
    netbind::NpcNetworkBinding& b = network.binding;
    if (b.core == nullptr) return;
    // The check comes before anything is taken from the core, so a missing delivery leaves the
    // received notices where they are.
    if (!network.deliver) throw std::runtime_error("LAN: received AI notices without the play's delivery");
    const auto remote_node = [&b](std::uint64_t actor, std::int32_t node) {
        const netbind::NetworkRosters::ActorEntry* entry = b.rosters.actor_entry(actor);
        if (entry == nullptr) return;
        // An actor can have several figures, and each is judged by its own controller, so one may
        // take the node while another skips it.
        for (const std::uint64_t index : entry->figures) {
            netbind::NpcFigure& figure = b.rosters.figure(index);
            // Only a controller in remote mode takes the node.
            if (!figure.controller || figure.controller->remote == 0) continue;
            // The node is the sender's word: one past this level's graph is
            // its fault, dropped here so the frame goes on.
            if (node >= figure.controller->nodes.node_count()) {
                b.out << "LAN: a received AI notice names node " << node << " for actor " << actor
                      << ", outside the level's " << figure.controller->nodes.node_count()
                      << " nodes; dropped\n";
                continue;
            }
            figure.controller->remote_set_next_node(node);
        }
    };
    queue_received_ai_notices(
        *b.core, network.world_receiver,
        [&network](const lan::RemoteAiNotice& n) { return received_ai_notice_actor(network, n); },
        remote_node, network.deliver);
}

}  // namespace tovik::play
