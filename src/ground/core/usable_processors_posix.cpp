/*
 * Counts the processors in the calling thread's affinity mask, falling back to the hardware count,
 * or 1 if that is unknown.
 */
#include "usable_processors.h"

#include <sched.h>

#include <thread>

namespace tovik {

std::uint32_t usable_processor_count() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<std::uint32_t>(count);
    }
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware > 0 ? hardware : 1;
}

}  // namespace tovik
