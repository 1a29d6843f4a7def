#pragma once
// The play session's handling of the trigger and state-change messages of a
// two-agent InteractGOBJ (the console routine 00216580): a trigger either
// runs the pairing step or is latched in the object's pair state until a
// state change reads it, resets the pair or lets an agent leave.

#include <cstdint>
#include <vector>

#include "interact_pairing.h"

namespace tovik::play {

// One record per object, shared with the pairing step, which keeps its two
// agent slots.
using InteractPairState = ::tovik::InteractPairState;

// A message to an agent: the pairing step's answers have the same form
// (the agent and the message number).
using InteractMessage = ::tovik::InteractAction;

struct InteractPairChange {
    std::vector<std::uint64_t> agents;
    std::int32_t kind = 0;
    std::uint8_t has_result = 0;
    std::int32_t trigger_kind = 0;
    std::int32_t trigger_value = 0;
    std::uint64_t trigger_extra = 0;
    std::uint64_t trigger_agent = 0;
    std::uint8_t latched = 0;

    bool operator==(const InteractPairChange&) const = default;
};

// Kind 7 is the pairing itself; `packed` and `host` pass unchanged to the
// pairing step. Every other kind but 2 and 3 is latched and answered with
// message 0x25 to the agent.
std::vector<InteractMessage> interact_pair_trigger(InteractPairState& state, int kind,
                                                   std::uint64_t agent, std::uint64_t packed,
                                                   const InteractHeightHost* host, int value,
                                                   std::uint64_t extra);

// Kinds 0x0d (reset), 0x0e (read the latched trigger) and 0x0f (leave);
// any other kind changes nothing and gives the empty result.
InteractPairChange interact_pair_change(InteractPairState& state, int kind, std::uint64_t agent);

}  // namespace tovik::play
