#pragma once
// The mission scripts' objectives in a LAN game: the objective natives'
// network services, handed over once before the level's first objective.
// Each objective the scripts add takes its network key from the core (the
// same key on every console, as every console's scripts add the level's
// objectives in one order), its removal gives the key up, and its outcome
// and activation go to the other consoles. The core refuses all of these
// while its load pump runs, so they go through the play's run-or-defer.
//
// Game thread only.

#include <cstdint>
#include <functional>
#include <ostream>

#include "lan_net_core_types.h"
#include "objective_natives.h"

namespace tovik::play {

struct ObjectiveNetworkHost {
    lan::LanNetCore* core = nullptr;
    // Runs a call at once once the level's network is up, else when it is.
    std::function<void(std::function<void()>)> run_or_defer;
    std::ostream* out = nullptr;
};

// The five services over `host`, which must outlive every deferred call.
ObjectiveNetworkServices objective_network_services(ObjectiveNetworkHost& host);

}  // namespace tovik::play
