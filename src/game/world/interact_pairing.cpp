/*
 * Works a small state machine for two agents sharing one object: empty, one agent waiting, or
 * done. The first agent to arrive is recorded, the same agent triggering again withdraws, and a
 * different agent completes the pair. Once done is set, calls return no actions and ask for no
 * heights.
 */
#include "interact_pairing.h"

#include <bit>
#include <cmath>
#include <stdexcept>

#include "console_float.h"
#include "host_slot.h"

namespace tovik {

std::vector<InteractAction> interact_pair_step(InteractPairState& pair, std::uint64_t agent,
                                               std::uint64_t packed,
                                               const InteractHeightHost* host) {
    if (agent == 0)
        throw std::runtime_error("InteractGOBJ pairing 00216230: the actor +30 does not resolve");
    if (pair.done != 0) return {};
    if (agent == pair.first) {
        // The first agent stepping away leaves the pair open for anyone.
        pair.first = 0;
        const std::int32_t code = pair.first_level != 0 ? 54 : 50;
        pair.first_level = 0;
        return {{agent, code}};
    }
    if (agent == pair.second) return {};
    if (host == nullptr || !host->height)
        throw std::runtime_error("InteractGOBJ pairing 00216230: actor height hosting required");
    const float height = std::bit_cast<float>(static_cast<std::uint32_t>(packed));
    const auto gate = static_cast<std::uint8_t>(packed >> 32);
    // The limit is strict: with the object at 100, an agent at 104 is level and one at 105 is not.
    auto level = [&](std::uint64_t who) {
        const float agent_height =
            host_slot(host->height, "InteractHeightHost", "height", 0x00216230)(who);
        return std::fabs(sub_flush_denormal(height, agent_height)) < 5.0f;
    };
    if (pair.first == 0) {
        if (gate == 0) return {};
        pair.first = agent;
        if (level(agent)) {
            pair.first_level = 1;
            return {{agent, 53}};
        }
        return {{agent, 49}};
    }
    if (gate == 0) {
        throw std::runtime_error(
            "InteractGOBJ pairing 00216230: +a8 is null with a first agent (read unchecked at "
            "002163e8)");
    }
    const bool agent_level = level(agent);
    // Two level agents leave the pair unchanged, so the first one keeps waiting.
    if (agent_level && level(pair.first)) return {};
    pair.done = 1;
    pair.second = agent;
    if (agent_level) return {{agent, 56}, {pair.first, 55}};
    // This choice uses the flag stored when the first agent arrived, not its present height.
    if (pair.first_level != 0) {
        pair.first_level = 0;
        return {{pair.first, 56}, {agent, 55}};
    }
    return {{agent, 52}, {pair.first, 51}};
}

}  // namespace tovik
