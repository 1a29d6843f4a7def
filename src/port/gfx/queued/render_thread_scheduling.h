#pragma once
// How the render thread is scheduled beside the game thread.

namespace tovik::gfx {

// Asks the system not to let the calling thread preempt a running thread of
// the process when it wakes: the render thread wakes at every hand-off, just
// as the game thread starts its next frame, and on a machine with one free
// core it took the core for a whole time slice (3-8 ms) in the middle of the
// game's logic. It still runs whenever the game thread waits or its slice
// ends. Best effort: false when the system refused.
bool yield_wakeups_to_running_threads();

}  // namespace tovik::gfx
