/*
 * Builds the set of callbacks through which objectives reach the LAN. Each one copies its
 * arguments into a closure and hands that to run_or_defer, so the core is touched only when the
 * play lets the send run. The host struct is held by pointer and must outlive the services and
 * every closure still waiting.
 */
#include "objective_network_host.h"

#include <stdexcept>
#include <utility>

#include "lan_game_transport.h"
#include "lan_net_core.h"
#include "lan_net_generic_senders.h"
#include "lan_net_humans.h"
#include "lan_net_level_network.h"
#include "lan_net_object_manager.h"

namespace tovik::play {

namespace {

// The host's parts, checked where the services are made rather than at
// their first call.
void check_objective_host(const ObjectiveNetworkHost& host) {
    // Core, run-or-defer and output are tested in this order, and the first one lacking throws.
    if (host.core == nullptr)
        throw std::runtime_error("The objective network services need the level's LAN core");
    if (!host.run_or_defer)
        throw std::runtime_error("The objective network services need the play's run-or-defer");
    if (host.out == nullptr)
        throw std::runtime_error("The objective network services need the level's output");
}

}  // namespace

ObjectiveNetworkServices objective_network_services(ObjectiveNetworkHost& host) {
    check_objective_host(host);
    ObjectiveNetworkHost* h = &host;
    ObjectiveNetworkServices services;
    // Read once here: the services keep this answer even if the transport's role changes later.
    services.server = host.core->transport.is_host();
    services.creation = [h](std::uint32_t id) {
        h->run_or_defer([h, id] { h->core->object_manager().register_objective(id); });
    };
    // Creation goes to the object manager, while removal goes to the core's humans part.
    services.removal = [h](std::uint32_t id) {
        h->run_or_defer([h, id] { h->core->humans().forget_objective(id); });
    };
    services.outcome = [h](std::uint32_t id, bool success) {
        h->run_or_defer(
            [h, id, success] { static_cast<void>(h->core->level_network().send_objective_outcome(id, success)); });
    };
    services.activation = [h](std::uint32_t id, bool active) {
        h->run_or_defer([h, id, active] { h->core->level_network().send_objective_activation(id, active); });
    };
    services.registration_notice = [h](std::int32_t string_index) {
        // The log line is written inside the deferred step, so it appears when the message goes
        // out, not when it is requested.
        h->run_or_defer([h, string_index] {
            tovik::lan::send_add_objective(*h->core, string_index);
            *h->out << "LAN (134lt12): cNetAddObjectiveMsg sent: string index " << string_index
                    << "\n";
        });
    };
    return services;
}

}  // namespace tovik::play
