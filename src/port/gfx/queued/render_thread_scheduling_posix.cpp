#include "render_thread_scheduling.h"

#include <pthread.h>
#include <sched.h>

namespace tovik::gfx {

bool yield_wakeups_to_running_threads() {
    // The batch policy keeps the thread's share of the processor but takes
    // away its preemption of a running thread on wake-up.
    sched_param param{};
    param.sched_priority = 0;
    return pthread_setschedparam(pthread_self(), SCHED_BATCH, &param) == 0;
}

}  // namespace tovik::gfx
