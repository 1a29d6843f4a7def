/*
 * Joins a level's particle placements and NIE assets to the LAN core in both directions, and
 * undoes the joining. Inbound, the core's two receivers find a placement by its ID and write its
 * asset's fields directly. Outbound, an asset's change callback sends the switch through the level
 * network. Both directions run on raw pointers captured at report time, so the withdrawal has to
 * come before the core or the particles go away.
 */
#include "particle_tails_report.h"

#include <stdexcept>
#include <string>

#include "lan_net_core.h"
#include "play_particle_state.h"
#include "lan_net_engine_objects.h"
#include "lan_net_level_network.h"
#include "lan_net_object_manager.h"

namespace tovik::play {

namespace {

// The first placement of the ID; `what` begins the sentence for none.
PlrParticleRecord& loaded_placement(PlayParticleState& particles, std::uint32_t id, const char* what) {
    for (PlrParticleRecord& placement : particles.plr)
        if (placement.id == id) return placement;
    // An ID with no placement here throws out of the receiver instead of being skipped.
    throw std::runtime_error(std::string(what) + std::to_string(id) + " the play did not load");
}

}  // namespace

void report_network_particle_tails(lan::LanNetCore& core, PlayParticleState& particles, std::ostream& out) {
    // Registrations left from an earlier report go first, as the withdrawal does not remove them.
    core.object_manager().clear_particle_placements();
    for (const PlrParticleRecord& placement : particles.plr) core.object_manager().register_particle_placement(placement.id);

    PlayParticleState* held = &particles;
    std::ostream* log = &out;
    // Another console switched the placement: the switch is applied here
    // without announcing it again.
    core.engine_objects().placement_remote_enable = [held, log](std::uint32_t id, bool enable) {
        PlrParticleRecord& placement = loaded_placement(*held, id, "LAN: a particle message for placement ");
        const bool before = placement.asset.enabled;
        placement.asset.enabled = enable;
        *log << "LAN (134lt6): " << (enable ? "cEnableMsg" : "cDisableMsg") << " -> particle placement " << id
             << (enable ? ": 001c5650" : ": 001c5660") << " +2c " << (before ? 1 : 0) << " -> "
             << (enable ? 1 : 0) << "\n";
    };
    // Activation writes the asset's present field and leaves enabled alone, so a placement
    // switched off stays off when it is activated again.
    core.engine_objects().placement_activation = [held](std::uint32_t id, bool active) {
        loaded_placement(*held, id, "LAN: an activation message for particle placement ").asset.present = active;
    };

    lan::LanNetCore* net = &core;
    // Each placement gets its own copy of this callback and sends the ID the callback is given,
    // unlike the NIE assets below.
    const auto announce = [net](std::uint32_t id, bool enable) { net->level_network().send_particle_switch(id, enable); };
    for (PlrParticleRecord& placement : particles.plr) placement.asset.on_change = announce;
    // An NIE asset holds no object ID of its own: it announces under its
    // event object's.
    for (auto& [id, asset] : particles.nie_assets)
        asset.on_change = [net, object = id](std::uint32_t, bool enable) { net->level_network().send_particle_switch(object, enable); };
    out << "LAN (134lt6): 001c59d0's network tails: " << particles.plr.size()
        << " particle placements in the NetMap (003fb650), " << particles.nie_assets.size()
        << " NIE particle assets networked (001c5710 / 001c5680 send)\n";
}

void withdraw_network_particle_tails(lan::LanNetCore& core, PlayParticleState& particles) {
    core.engine_objects().placement_remote_enable = {};
    core.engine_objects().placement_activation = {};
    for (PlrParticleRecord& placement : particles.plr) placement.asset.on_change = {};
    for (auto& [id, asset] : particles.nie_assets) asset.on_change = {};
}

}  // namespace tovik::play
