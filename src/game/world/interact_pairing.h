#pragma once
// The pairing of two agents on an InteractGOBJ, an object two agents work
// together (a door two of them open side by side). Trigger type 7 on the
// object is this step, the console routine 00216230: who triggered, and how
// close each agent stands to the object's interaction height, decide which
// agents get which interact action.

#include <cstdint>
#include <functional>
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
    std::int32_t request_value = 0;
    std::uint64_t request_source = 0;
    std::uint8_t pending = 0;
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

}  // namespace tovik
