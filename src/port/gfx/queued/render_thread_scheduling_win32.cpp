#include "render_thread_scheduling.h"

#include <windows.h>

namespace tovik::gfx {

bool yield_wakeups_to_running_threads() {
    // A thread that wakes from a wait gets a short priority boost, which lets
    // it preempt a running thread of the same priority; without the boost it
    // waits for the running thread's quantum like any other.
    return SetThreadPriorityBoost(GetCurrentThread(), TRUE) != 0;
}

}  // namespace tovik::gfx
