#pragma once
// A LAN level's particle placements at the start of the level: the core
// learns each PLR placement by its ID, takes the other consoles' switches
// and activations of them, and each placement and networked NIE particle
// asset announces its own switches to every client; one line sums it up.
//
// Game thread only, inside the core's network level setup; the receivers
// run where the core dispatches what it received.

#include <ostream>

namespace tovik::lan {
class LanNetCore;
}

namespace tovik::play {

struct PlayParticleState;

// The core, the particles and `out` outlive the level: the receivers and
// the send callbacks keep pointers to them.
void report_network_particle_tails(lan::LanNetCore& core, PlayParticleState& particles, std::ostream& out);

// Takes the receivers off the core and the send callbacks off the
// placements and assets.
void withdraw_network_particle_tails(lan::LanNetCore& core, PlayParticleState& particles);

}  // namespace tovik::play
