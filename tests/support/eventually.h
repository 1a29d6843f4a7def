#pragma once
// Waiting in a test for what another thread or process does: the condition
// is polled until it holds, up to a deadline far beyond any normal run, so a
// loaded machine (sanitizers, a busy two-core runner) only makes the test
// slower, never failing. That something did not happen needs no helper: a
// sleep, then the check, can only miss a fault.

#include <chrono>
#include <thread>
#include <utility>

namespace tovik::test {

inline constexpr std::chrono::seconds kGenerousDeadline{60};

// True once `condition` holds; false when it still does not at the deadline,
// which counts from the last change of `progress` (lines printed, frames
// drawn: a long run of steps that each show themselves), so a slow machine
// that keeps moving only makes the wait longer, while a run stuck on one
// step still fails after the deadline.
template <class Condition, class Progress>
bool eventually_while_progressing(Condition condition, Progress progress,
                                  std::chrono::milliseconds poll = std::chrono::milliseconds(1),
                                  std::chrono::steady_clock::duration deadline = kGenerousDeadline) {
    auto seen = progress();
    auto give_up = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        const auto now_seen = progress();
        if (now_seen != seen) {
            seen = now_seen;
            give_up = std::chrono::steady_clock::now() + deadline;
        } else if (std::chrono::steady_clock::now() > give_up) {
            return condition();
        }
        std::this_thread::sleep_for(poll);
    }
    return true;
}

// True once `condition` holds; false when it still does not at the deadline.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds poll = std::chrono::milliseconds(1),
                std::chrono::steady_clock::duration deadline = kGenerousDeadline) {
    return eventually_while_progressing(std::move(condition), [] { return 0; }, poll, deadline);
}

}  // namespace tovik::test
