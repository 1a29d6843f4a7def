/*
 * Checks on Linux that the render thread runs under SCHED_BATCH while the thread that made it
 * stays at SCHED_OTHER. The first test finds the render thread by name through /proc; the second
 * calls yield_wakeups_to_running_threads() on a plain thread and reads the policy from inside and
 * outside it.
 */
#include "render_thread_scheduling.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <pthread.h>
#include <sched.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "render_thread.h"

namespace render_thread_scheduling_test {
namespace {

using tovik::gfx::RenderThread;

// The scheduling policies of the process's threads named `name`.
std::vector<int> policies_of_threads_named(const std::string& name) {
    std::vector<int> policies;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return policies;
    while (const dirent* entry = readdir(tasks)) {
        const int tid = std::atoi(entry->d_name);
        // The entries "." and ".." convert to 0 and are skipped.
        if (tid <= 0) continue;
        std::string comm;
        // A thread that ended since readdir() leaves comm empty and so does not match.
        std::getline(std::ifstream("/proc/self/task/" + std::string(entry->d_name) + "/comm"),
                     comm);
        if (comm == name) policies.push_back(sched_getscheduler(tid));
    }
    closedir(tasks);
    return policies;
}

TEST(RenderThreadScheduling, TheRenderThreadTakesTheBatchPolicySoItsWakeUpsPreemptNoOne) {
    RenderThread thread(true);
    // A frame handed over and the thread idle again: its loop has run.
    thread.end_frame(1);
    thread.flush();
    const std::vector<int> policies = policies_of_threads_named("render");
    // Without this an empty list, as when /proc cannot be opened, would let the loop below pass
    // with nothing compared.
    ASSERT_FALSE(policies.empty());
    for (const int policy : policies) EXPECT_EQ(policy, SCHED_BATCH);
    // The game thread, which made it, keeps its own.
    EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);
}

TEST(RenderThreadScheduling, TheCallChangesOnlyTheCallingThread) {
    // -1 is also what sched_getscheduler() returns on failure, so a failed call does not pass for
    // SCHED_BATCH.
    int inside = -1;
    bool applied = false;
    std::thread other([&] {
        applied = tovik::gfx::yield_wakeups_to_running_threads();
        inside = sched_getscheduler(0);
    });
    other.join();
    EXPECT_TRUE(applied);
    EXPECT_EQ(inside, SCHED_BATCH);
    EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);
}

}  // namespace
}  // namespace render_thread_scheduling_test
