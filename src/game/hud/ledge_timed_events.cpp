/*
 * Builds one event per listed time, in list order, using the time for both phases; no times give
 * none.
 */
#include "ledge_timed_events.h"

namespace tovik {

std::vector<LedgeTimedEvent> ledge_timed_events(std::uint64_t actor,
                                                const std::vector<float>& times) {
    std::vector<LedgeTimedEvent> events;
    events.reserve(times.size());
    for (float t : times) events.push_back({t, t, 92, actor});
    return events;
}

}  // namespace tovik
