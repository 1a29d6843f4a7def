/*
 * Hands agent records that the LAN core received from clients to the front end, or discards them
 * in a level without one. Both binders work in two steps: they drain the updates already queued in
 * the core, then install the session's receiver, so early records are dealt with before later
 * ones. Queued and live records take the same path, and a record refused by the front end costs
 * one line and leaves the receiver bound.
 */
#include "agent_updates.h"
#include "lan_net_received.h"
#include "lan_net_generic_messages_takes.h"

#include <exception>
#include <memory>
#include <stdexcept>

#include "frontend_session.h"
#include "play_lan_bindings.h"
#include "lan_net_generic_messages.h"
#include "lan_net_session.h"

namespace tovik::play {

void receive_remote_agent_update(AgentUpdateReceipt& receipt,
                                 const lan::RemoteAgentUpdate& update,
                                 std::uint32_t frame) {
    if (receipt.frontend == nullptr)
        throw std::runtime_error("LAN AgentData received without the front end");
    std::ostream& out = binding_out(receipt.out, "LAN AgentData");
    const std::vector<std::uint8_t>& body = update.body;
    // The front end refuses a record the peer made wrong (its stream, its
    // client): that record is dropped with a line and the game goes on.
    // What fails in this console's own name refresh still raises.
    std::exception_ptr local_error;
    try {
        receipt.frontend->receive_network_agent_data(body, [&](std::uint8_t client) {
            try {
                if (!receipt.refresh_player_name)
                    throw std::runtime_error(
                        "LAN AgentData: the play's refresh_player_name is not bound");
                receipt.refresh_player_name(client);
            } catch (...) {
                // The front end and this callback can fail with the same exception type, so the
                // pointer marks a failure as local before it passes through the front end. The
                // outer handler rethrows it instead of blaming the peer. An exception that is not
                // a runtime_error skips that handler and reaches the caller anyway.
                local_error = std::current_exception();
                throw;
            }
        });
    } catch (const std::runtime_error& error) {
        if (local_error) std::rethrow_exception(local_error);
        out << "LAN: AgentData from client " << static_cast<unsigned>(update.slot) << " (origin "
            << update.client << ", " << body.size() << " bytes) dropped: " << error.what()
            << " at frame " << frame << "\n";
        return;
    }
    // A nonzero second byte marks statistics, and the size test comes first so that a shorter body
    // is never read past its end. A body starting 5, 0, 1 is reported as "full" and then, through
    // its third byte, as final awards.
    const bool statistics = body.size() > 1 && body[1] != 0;
    const AgentSlot* slot = receipt.frontend->agent_data_client(update.slot);
    const unsigned ready = slot != nullptr ? slot->data.record[0xB70] : 0u;
    out << "LAN AgentData " << (statistics ? "stats" : "full") << " from client "
        << static_cast<unsigned>(update.slot) << " (origin " << update.client << ", " << body.size()
        << " bytes) applied at frame " << frame << " (received, no echo; ready " << ready << ")\n";
    if (!statistics && body.size() > 2 && body[2] != 0)
        out << "LAN AgentData final awards received from client "
            << static_cast<unsigned>(update.slot) << " at frame " << frame << "\n";
}

void bind_agent_update_receiver(AgentUpdateReceipt& receipt, lan::LanNetCore& core,
                                std::function<std::uint32_t()> frame) {
    if (!frame)
        throw std::logic_error("bind_agent_update_receiver without the play's frame number");
    // The frame function is called for each record and is moved into the receiver only after this
    // loop has finished with it.
    for (const lan::RemoteAgentUpdate& update : core.generic_messages().take_received_agent_updates())
        receive_remote_agent_update(receipt, update, frame());
    core.session().bind_agent_data_receiver(
        [&receipt, frame = std::move(frame)](const lan::RemoteAgentUpdate& update) {
            receive_remote_agent_update(receipt, update, frame());
        });
}

void bind_agent_update_drop(lan::LanNetCore& core, std::ostream& out) {
    // The flag is shared because the receiver gets a copy of the closure: if a queued record
    // already printed the line, the live receiver stays silent too.
    auto reported = std::make_shared<bool>(false);
    const auto drop = [reported, out = &out](const lan::RemoteAgentUpdate& update) {
        if (*reported) return;
        *reported = true;
        *out << "LAN AgentData from client " << static_cast<unsigned>(update.slot)
             << " dropped (port-only): a level without the front end keeps no agents' records; "
                "later ones are dropped without a line\n";
    };
    for (const lan::RemoteAgentUpdate& update : core.generic_messages().take_received_agent_updates())
        drop(update);
    core.session().bind_agent_data_receiver(drop);
}

}  // namespace tovik::play
