#pragma once
// What an actor takes from another console's network block of it, and the
// summary of those fields the animation lines compare: a remote human's
// frame state and another console's NPC section carry the same fields
// (`state_bits`, `flag_31b3`, `flag_31b4`, `flag_31b5`, `reported_action`,
// `reported_health`, `flag_33a5`).
//
// Game thread only.

#include <cstdint>

#include "actor_animation_receivers.h"
#include "solo_actor_simulation.h"

namespace tovik::play::netbind {

// The status word's bits the network owns (bits 0, 1, 30 and 31).
inline constexpr std::uint32_t kNetworkStatusBits = 0xC0000003u;

// The status word's network bits, the locomotion bytes 24 and 25, +31b5, a
// reported action's paired state bytes, a reported health and +33a5.
template <class BlockState>
void follow_network_block(SoloActorSimulation& actor, const BlockState& state) {
    std::uint32_t& status = actor.status_record().motion_flags;
    status = (status & ~kNetworkStatusBits) | (state.state_bits & kNetworkStatusBits);
    actor.locomotion().byte_24 = state.flag_31b3 ? 1 : 0;
    actor.locomotion().byte_25 = state.flag_31b4 ? 1 : 0;
    actor.set_net_byte_31b5(state.flag_31b5 ? 1 : 0);
    if (state.reported_action) actor.set_paired_state_bytes(*state.reported_action);
    if (state.reported_health) actor.set_health(static_cast<float>(*state.reported_health));
    actor.set_net_byte_33a5(state.flag_33a5 ? 1 : 0);
}

// The network bits with 0x80 for +33a5, 0x40 for +31b5, 0x20 for +31b4,
// 0x10 for +31b3 and 0x100 for a reported action of value 0.
template <class BlockState>
std::uint32_t network_block_summary(const BlockState& state) {
    std::uint32_t summary = state.state_bits & kNetworkStatusBits;
    if (state.flag_33a5) summary |= 0x80;
    if (state.flag_31b5) summary |= 0x40;
    if (state.flag_31b4) summary |= 0x20;
    if (state.flag_31b3) summary |= 0x10;
    if (state.reported_action && *state.reported_action == 0) summary |= 0x100;
    return summary;
}

}  // namespace tovik::play::netbind
