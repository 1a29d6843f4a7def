#include "usable_processors.h"

#include <windows.h>

#include <bit>
#include <thread>

namespace tovik {

std::uint32_t usable_processor_count() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0 && process != 0) {
        // A mask covers one processor group of at most 64; a machine of more
        // groups gives its whole count.
        const unsigned hardware = std::thread::hardware_concurrency();
        const auto in_mask = static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
        if (process != system || hardware <= 64) return in_mask;
        return hardware;
    }
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware > 0 ? hardware : 1;
}

}  // namespace tovik
