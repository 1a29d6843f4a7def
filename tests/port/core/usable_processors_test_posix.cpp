#include "usable_processors.h"
#include "worker_pool.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <cstdint>
#include <thread>

namespace {

using tovik::default_worker_count;
using tovik::usable_processor_count;

// A process held to a few of the machine's processors sizes its workers by
// those: seven workers started for a game thread that may use two processors
// would take them from it every frame.
TEST(UsableProcessors, FollowTheAffinityMaskNotTheMachine) {
    cpu_set_t whole;
    CPU_ZERO(&whole);
    ASSERT_EQ(sched_getaffinity(0, sizeof whole, &whole), 0);
    const int allowed = CPU_COUNT(&whole);
    EXPECT_EQ(usable_processor_count(), static_cast<std::uint32_t>(allowed));

    // The mask is the calling thread's: a thread of its own is narrowed.
    int first = -1, second = -1;
    for (int cpu = 0; cpu < CPU_SETSIZE && second < 0; ++cpu) {
        if (!CPU_ISSET(cpu, &whole)) continue;
        (first < 0 ? first : second) = cpu;
    }
    struct Seen {
        std::uint32_t processors = 0;
        std::uint32_t workers = 0;
    };
    const auto narrowed = [](std::initializer_list<int> cpus) {
        Seen seen;
        std::thread([&] {
            cpu_set_t set;
            CPU_ZERO(&set);
            for (int cpu : cpus) CPU_SET(cpu, &set);
            if (sched_setaffinity(0, sizeof set, &set) != 0) return;
            seen.processors = usable_processor_count();
            seen.workers = default_worker_count();
        }).join();
        return seen;
    };
    const Seen one = narrowed({first});
    EXPECT_EQ(one.processors, 1u);
    EXPECT_EQ(one.workers, 0u);
    if (second >= 0) {
        const Seen two = narrowed({first, second});
        EXPECT_EQ(two.processors, 2u);
        EXPECT_EQ(two.workers, 1u);
    }
}

}  // namespace
