/*
 * Turns a received AI notice into a local message and supplies the callables through which
 * apply_received_ai_notice finds the target and sender, applies network state and posts the
 * result. No actor is looked up while the host is being filled; the lookups happen when a callable
 * runs. The callables borrow the network and the notice, so the host is good only for the length
 * of the call.
 */
#include "received_ai_notice_delivery.h"
#include "lan_net_received.h"

#include <optional>
#include <utility>

#include "actor_world.h"
#include "actor_world_script_npcs.h"
#include "npc_books.h"
#include "solo_actor_simulation.h"
#include "lan_net_object_manager.h"

namespace tovik::play {

void deliver_received_ai_notice(const AiNoticeNetwork& network, const ReceivedAiNoticeSources& sources,
                                const lan::RemoteAiNotice& notice) {
    const netbind::NpcNetworkBinding& b = network.binding;
    ReceivedAiNotice message;
    message.type = notice.descriptor;
    message.first = notice.first;
    // Without an argument key the sender keeps its default, so a key of 0 is not mistaken for a
    // sender.
    message.second = notice.second;
    // Only the layouts that carry an argument object name a sender.
    if (notice.argument_key != 0) message.sender = notice.argument_key;
    message.value = notice.value;

    ReceivedAiNoticeHost host;
    host.target = [&network, &notice](const ReceivedAiNotice&) { return received_ai_notice_actor(network, notice); };
    // A sender without an actor here still counts as known if the core's object for its key is the
    // one the notice recorded. A token of 0 proves nothing, because two missing objects would
    // otherwise compare equal.
    host.sender_known = [&b, &notice](std::uint32_t word) {
        if (b.keys.actor_of_lan_key(word)) return true;
        return notice.argument_token != 0 && b.core != nullptr &&
               notice.argument_token == b.core->object_manager().object_for_key(word);
    };
    // Gives the actor's handle, not its index in the world; no actor gives no value.
    host.sender_by_key = [&b](std::uint32_t word) -> std::optional<std::uint64_t> {
        const std::optional<std::uint64_t> actor = b.keys.actor_of_lan_key(word);
        if (!actor) return std::nullopt;
        return b.world.actor(*actor).handle();
    };
    host.sender_by_combat = sources.combat_actor_of_word;
    // The deleted test comes first, and an actor outside the traversal is excluded as well.
    host.excluded = [&b](std::uint64_t actor) { return b.world.deleted(actor) || !b.world.traversable(actor); };
    host.apply_network_state = sources.apply_network_state;
    host.post = [&b](std::uint64_t actor, const ActorAiNotification& posted) {
        b.world.actor(actor).deliver_ai_notification(posted);
    };
    host.refused = [&b, &notice](const std::string& sentence) {
        b.out << "LAN: " << sentence << " (from client " << notice.client << ")\n";
    };
    // Without script NPCs the callable stays empty, which is different from a node count of 0.
    if (b.script_npcs != nullptr)
        host.node_count = [&b] { return b.script_npcs->script_node_count(); };
    apply_received_ai_notice(message, host);
}

std::function<void(const lan::RemoteAiNotice&)> received_ai_notice_delivery(
    const AiNoticeNetwork& network, ReceivedAiNoticeSources sources) {
    // The sources are moved into the callable and live as long as it does, while the network is
    // only referenced.
    return [&network, sources = std::move(sources)](const lan::RemoteAiNotice& notice) {
        deliver_received_ai_notice(network, sources, notice);
    };
}

}  // namespace tovik::play
