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
    if (agent_level && level(pair.first)) return {};
    pair.done = 1;
    pair.second = agent;
    if (agent_level) return {{agent, 56}, {pair.first, 55}};
    if (pair.first_level != 0) {
        pair.first_level = 0;
        return {{pair.first, 56}, {agent, 55}};
    }
    return {{agent, 52}, {pair.first, 51}};
}

std::vector<InteractAction> interact_pair_dispatch(InteractPairState& pair, std::int32_t trigger,
                                                   std::uint64_t agent, std::uint64_t packed,
                                                   const InteractHeightHost* host,
                                                   std::int32_t word_28, std::uint32_t extra) {
    if (pair.pending != 0 || agent == 0 || trigger == 2 || trigger == 3) return {};
    if (trigger == 7) return interact_pair_step(pair, agent, packed, host);
    pair.request_type = trigger;
    pair.request_value = word_28;
    pair.request_extra = extra;
    pair.request_source = agent;
    pair.pending = 1;
    return {InteractAction{agent, 37}};
}

InteractCasResult interact_pair_cas(InteractPairState& pair, std::int32_t value,
                                    std::uint64_t agent) {
    InteractCasResult result;
    const auto clear_request = [&pair] {
        pair.pending = 0;
        pair.request_type = 0;
        pair.request_value = 0;
        pair.request_extra = 0;
        pair.request_source = 0;
    };
    switch (value) {
        case 13:
            for (const std::uint64_t held : {pair.first, pair.second}) {
                if (held != 0 && held != agent) result.release.push_back(held);
            }
            pair.first = 0;
            pair.second = 0;
            pair.done = 0;
            clear_request();
            break;
        case 14:
            if (pair.pending != 0) {
                result.forward = InteractForward{pair.request_type, pair.request_value,
                                                 pair.request_extra, pair.request_source};
                clear_request();
            }
            break;
        case 15:
            clear_request();
            if (pair.first == agent) pair.first = 0;
            if (pair.second == agent) pair.second = 0;
            if (pair.first == 0 && pair.second == 0) pair.done = 0;
            break;
        default:
            break;
    }
    return result;
}

}  // namespace tovik
