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

// The pair state of one InteractGOBJ, zeroed when first used. The pairing
// step keeps the two agent slots; the play session's trigger handler latches
// the other triggers in the trigger fields until a state change reads them.
struct InteractPairState {
    std::uint8_t done = 0;
    std::uint64_t first_agent = 0;
    std::uint64_t second_agent = 0;
    std::uint8_t first_fired = 0;
    std::int32_t trigger_kind = 0;
    std::int32_t trigger_value = 0;
    std::uint64_t trigger_extra = 0;
    std::uint64_t trigger_agent = 0;
    std::uint8_t latched = 0;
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
