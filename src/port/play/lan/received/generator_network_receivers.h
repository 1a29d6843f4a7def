#pragma once
// The receivers of a LAN game's generator messages: a peer's cEnableMsg or
// cDisableMsg for a generator, and a generator's activation or deactivation
// for the network. A generator the level does not have is an error, not a
// message to pass over: every console loads the same level.
//
// Game thread only.

#include <cstdint>
#include <ostream>

namespace tovik {
class GeneratorWorld;
namespace lan {
class LanNetCore;
}
}  // namespace tovik

namespace tovik::play {

// Applies the message with a fresh network host of the generator world and
// prints the generator's enabled byte before and after and its interest
// mask.
void receive_generator_switch(GeneratorWorld& world, std::ostream& out, std::uint32_t generator,
                              std::int32_t client, bool enable);
// Activation marks the generator present and runs its network presence
// step; deactivation withdraws it. No line.
void receive_generator_activation(GeneratorWorld& world, std::uint32_t generator, bool activate);

// Both receivers on the core, for the level; the world and the stream
// outlive it.
void install_generator_receivers(lan::LanNetCore& core, GeneratorWorld& world, std::ostream& out);

}  // namespace tovik::play
