/*
 * Moves one object's pair state through its messages. A trigger of kind 7 goes on to the pairing
 * step, while other accepted kinds are stored with the latch set, and the latch blocks further
 * triggers until a state change clears it.
 */
#include "interact_pair_messages.h"

namespace tovik::play {

std::vector<InteractMessage> interact_pair_trigger(InteractPairState& state, int kind,
                                                   std::uint64_t agent, std::uint64_t packed,
                                                   const InteractHeightHost* host, int value,
                                                   std::uint64_t extra) {
    // The latch is tested before the kind, so even a pairing trigger is dropped while another
    // trigger waits.
    if (state.latched != 0 || agent == 0 || kind == 2 || kind == 3) return {};
    if (kind == 7) return interact_pair_step(state, agent, packed, host);
    state.trigger_kind = kind;
    state.trigger_value = value;
    state.trigger_extra = extra;
    state.trigger_agent = agent;
    state.latched = 1;
    return {{agent, 0x25}};
}

InteractPairChange interact_pair_change(InteractPairState& state, int kind, std::uint64_t agent) {
    InteractPairChange result;
    switch (kind) {
        case 0x0d:
            state.latched = 0;
            state.done = 0;
            // The agents to report are gathered before the slots are cleared. With slots 5 and 9,
            // a reset by agent 5 lists only 9.
            for (const std::uint64_t slot : {state.first_agent, state.second_agent})
                if (slot != 0 && slot != agent) result.agents.push_back(slot);
            state.first_agent = 0;
            state.second_agent = 0;
            result.kind = 3;
            result.has_result = 1;
            break;
        case 0x0e:
            result.trigger_kind = state.trigger_kind;
            result.trigger_value = state.trigger_value;
            result.trigger_extra = state.trigger_extra;
            result.trigger_agent = state.trigger_agent;
            // The latch is copied before it is cleared, so a second read returns the same trigger
            // fields with latched 0.
            result.latched = state.latched;
            state.latched = 0;
            break;
        case 0x0f:
            state.latched = 0;
            if (state.first_agent == agent) state.first_agent = 0;
            if (state.second_agent == agent) state.second_agent = 0;
            // The pair stays done while one agent remains; it ends when the second slot empties.
            if (state.first_agent == 0 && state.second_agent == 0) state.done = 0;
            result.kind = 2;
            result.has_result = 1;
            break;
        default:
            break;
    }
    return result;
}

}  // namespace tovik::play
