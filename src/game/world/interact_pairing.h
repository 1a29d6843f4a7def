#pragma once
// The pairing of two agents on an InteractGOBJ, an object two agents work
// together (a door two of them open side by side). Trigger type 7 on the
// object is this step, the console routine 00216230: who triggered, and how
// close each agent stands to the object's interaction height, decide which
// agents get which interact action.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tovik {

// The pair state of one InteractGOBJ, zeroed when first used. The request
// fields belong to the dispatcher's compare-and-set handling.
struct InteractPairState {
    std::uint8_t done = 0;
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    std::uint8_t first_level = 0;
    std::int32_t request_type = 0;
    std::int32_t request_value = 0;  // the trigger's "+28" word
    std::uint32_t request_extra = 0;
    std::uint64_t request_source = 0;
    std::uint8_t pending = 0;
    bool operator==(const InteractPairState&) const = default;
};

struct InteractAction {
    std::uint64_t agent = 0;
    std::int32_t code = 0;
    bool operator==(const InteractAction&) const = default;
};

struct InteractHeightHost {
    std::function<float(std::uint64_t agent)> height;
};

// The packed trigger word: the interaction height in the low 32 bits, the
// gate byte above it.
std::vector<InteractAction> interact_pair_step(InteractPairState& pair, std::uint64_t agent,
                                               std::uint64_t packed,
                                               const InteractHeightHost* host);

// The pair's answer to a trigger on its object (console routine 00216580):
// nothing while a request is pending, for agent 0 and for triggers 2 and 3;
// trigger 7 pairs; any other trigger becomes the pending request and answers
// (agent, 37).
std::vector<InteractAction> interact_pair_dispatch(InteractPairState& pair, std::int32_t trigger,
                                                   std::uint64_t agent, std::uint64_t packed,
                                                   const InteractHeightHost* host,
                                                   std::int32_t word_28, std::uint32_t extra);

// The pending request a CAS 14 hands on.
struct InteractForward {
    std::int32_t trigger = 0;
    std::int32_t word_28 = 0;
    std::uint32_t extra = 0;
    std::uint64_t source = 0;
    bool operator==(const InteractForward&) const = default;
};

struct InteractCasResult {
    std::vector<std::uint64_t> release;
    std::optional<InteractForward> forward;
};

// The pair's compare-and-set step: 13 releases both agents (but the caller)
// and empties the pair, 14 hands the pending request on, 15 lets the caller
// leave; other values do nothing.
InteractCasResult interact_pair_cas(InteractPairState& pair, std::int32_t value,
                                    std::uint64_t agent);

}  // namespace tovik
