#pragma once
// The timed motion events of the ledge actions: one event 92 per listed
// phase, delivered back to the actor, which the HUD's ledge prompts follow.

#include <cstdint>
#include <vector>

namespace tovik {

struct LedgeTimedEvent {
    float phase = 0;
    float phase_again = 0;
    std::uint32_t event = 92;
    std::uint64_t actor = 0;
};

std::vector<LedgeTimedEvent> ledge_timed_events(std::uint64_t actor,
                                                const std::vector<float>& times);

}  // namespace tovik
