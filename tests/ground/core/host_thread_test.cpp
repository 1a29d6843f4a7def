/*
 * Checks that a HostThread runs jobs on its named thread, gives a job its own thread when the
 * named one is busy, and finishes jobs even after the HostThread object is gone. Each run call
 * returns a shared completion, and the tests wait on it before they read what a job wrote. Gates
 * hold jobs at known points, so the outcomes don't hang on timing. The death tests cover errors
 * that escape a job, which end the process through a default or an installed handler.
 */
#include "host_thread.h"
#include "thread_gate.h"
#include "thread_name.h"
#include "uncaught_error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tovik {
namespace {

using test::Gate;

TEST(HostThread, RunsJobsOneAfterAnotherOnTheNamedThread) {
    HostThread host("test host");
    EXPECT_STREQ(host.name(), "test host");
    host.start();
    host.start();  // idempotent

    std::thread::id first_thread;
    std::string first_name;
    // The job writes to the test's locals by reference, so they may be read only after wait() has
    // returned.
    auto first = host.run([&] {
        first_thread = std::this_thread::get_id();
        first_name = current_thread_name();
    });
    first->wait();
    EXPECT_TRUE(first->done());
    EXPECT_NE(first_thread, std::this_thread::get_id());
    EXPECT_EQ(first_name, "test host");

    std::thread::id second_thread;
    host.run([&] { second_thread = std::this_thread::get_id(); })->wait();
    EXPECT_EQ(second_thread, first_thread);
}

TEST(HostThread, CompletionIsNotDoneWhileTheJobRuns) {
    HostThread host("test gate");
    Gate release;
    auto completion = host.run([&] { release.wait(); });
    // The gate is still closed, so the job can't have finished, whether or not it has started yet.
    EXPECT_FALSE(completion->done());
    release.open();
    completion->wait();
    EXPECT_TRUE(completion->done());
}

TEST(HostThread, JobForABusyThreadRunsAtOnceOnAThreadOfItsOwn) {
    HostThread& render = render_host_thread();
    Gate release_first;
    std::thread::id first_thread;
    std::thread::id second_thread;
    Gate first_running;
    auto first = render.run([&] {
        first_thread = std::this_thread::get_id();
        first_running.open();
        release_first.wait();
    });
    // Makes sure the named thread is inside the first job before the second is handed over.
    first_running.wait();
    // The second job finishes while the first still holds the named thread:
    // it was not queued behind it.
    auto second = render.run([&] { second_thread = std::this_thread::get_id(); });
    // If the second job were queued behind the first, this wait would never return, because
    // release_first opens only further down.
    second->wait();
    EXPECT_FALSE(first->done());
    // The first thread is still alive here, so its id can't have been reused and differing ids do
    // mean different threads.
    EXPECT_NE(second_thread, first_thread);
    EXPECT_NE(second_thread, std::this_thread::get_id());

    release_first.open();
    first->wait();
    // Once free again, the named thread takes the next job itself.
    std::thread::id third_thread;
    render.run([&] { third_thread = std::this_thread::get_id(); })->wait();
    EXPECT_EQ(third_thread, first_thread);
}

TEST(HostThread, JobsHandedOverBeforeTheOwnerGoesStillFinish) {
    Gate release;
    // The completions are declared outside the host's scope because they must outlive it and still
    // be waited on.
    std::shared_ptr<HostThread::Completion> running;
    std::shared_ptr<HostThread::Completion> spare;
    bool ran_after_owner_gone = false;
    {
        HostThread host("short-lived");
        running = host.run([&] { release.wait(); });
        spare = host.run([&] {
            release.wait();
            ran_after_owner_gone = true;
        });
    }
    release.open();
    // Both waits must come before the test returns: the jobs use the gate and the flag on this
    // stack frame.
    running->wait();
    spare->wait();
    EXPECT_TRUE(ran_after_owner_gone);

    // A job still waiting in the slot when the owner goes runs as well.
    std::shared_ptr<HostThread::Completion> queued;
    {
        HostThread host("gone at once");
        // The host is destroyed right after the hand-over, perhaps before its thread has picked
        // the job up.
        queued = host.run([] {});
    }
    queued->wait();
    EXPECT_TRUE(queued->done());
}

// Hosts that come and go while their threads are still ending: each round
// starts a named thread and a spare one and drops the host before either has
// ended, so thread ends overlap the next round's thread starts. A thread
// library that loses track of an ending thread faults here.
TEST(HostThread, HostsThatComeAndGoLeaveEveryJobFinished) {
    constexpr int kRounds = 200;
    std::vector<std::shared_ptr<HostThread::Completion>> completions;
    std::mutex count_mutex;
    int ran = 0;
    for (int round = 0; round < kRounds; ++round) {
        HostThread host("coming and going");
        for (int job = 0; job < 2; ++job) {
            completions.push_back(host.run([&] {
                // Jobs of different rounds, and the two of one round, can run at the same time, so
                // the counter needs the lock.
                std::lock_guard lock(count_mutex);
                ++ran;
            }));
        }
    }
    // Waiting for all 400 completions makes the count final and keeps the captured mutex and
    // counter alive until the last job is done with them.
    for (const auto& completion : completions) {
        completion->wait();
    }
    std::lock_guard lock(count_mutex);
    EXPECT_EQ(ran, 2 * kRounds);
}

TEST(HostThread, ProcessWideThreadsAreMadeOnceEvenWhenAskedConcurrently) {
    std::vector<HostThread*> loading(8);
    std::vector<HostThread*> render(8);
    std::vector<std::thread> askers;
    for (std::size_t i = 0; i < loading.size(); ++i) {
        // Each asker takes its index by value and writes only its own elements, so the vectors
        // need no lock; the joins below make the results visible.
        askers.emplace_back([&, i] {
            loading[i] = &loading_screen_thread();
            render[i] = &render_host_thread();
        });
    }
    for (std::thread& t : askers) {
        t.join();
    }
    for (std::size_t i = 0; i < loading.size(); ++i) {
        EXPECT_EQ(loading[i], &loading_screen_thread());
        EXPECT_EQ(render[i], &render_host_thread());
    }
    EXPECT_STREQ(loading_screen_thread().name(), "loading screen");
    EXPECT_STREQ(render_host_thread().name(), "render");
    std::string name;
    loading_screen_thread().run([&] { name = current_thread_name(); })->wait();
    EXPECT_EQ(name, "loading screen");
}

// --- errors escaping a job end the process ---------------------------------

TEST(HostThreadDeathTest, AnEscapingErrorEndsTheProcessWithAClearMessage) {
    // The threadsafe style runs the death test in a freshly started process rather than a bare
    // fork, which matters in a program that has already started threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            HostThread host("doomed");
            host.run([] { throw std::runtime_error("the job broke"); })->wait();
            // The caller never sees the error; the process ends instead.
            Gate never;
            never.wait();
        },
        [](int status) { return status != 0; },
        "Host thread \"doomed\": uncaught error: the job broke; ending the process");
}

TEST(HostThreadDeathTest, AnErrorOnTheSpareThreadOfABusyHostEndsTheProcessToo) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The first job blocks the host for good, so the throwing job needs the spare thread. An int
    // carries no what() text, hence the general wording in the expected message.
    EXPECT_EXIT(
        {
            HostThread host("busy host");
            Gate never;
            host.run([&] { never.wait(); });
            host.run([] { throw 42; });
            never.wait();
        },
        [](int status) { return status != 0; },
        "Host thread \"busy host\": uncaught error: an error not derived from std::exception; "
        "ending the process");
}

std::mutex g_handler_mutex;
std::condition_variable g_handler_changed;
// Guarded by g_handler_mutex. It is set in the death test's child process once the caller's wait()
// has returned.
bool g_caller_saw_done = false;

// Must be called while an exception is being handled, since the bare throw below raises that one
// again to get at its text.
void exit_after_caller_saw_done(std::string_view where) {
    std::string what = "?";
    try {
        throw;
    } catch (const std::exception& e) {
        what = e.what();
    }
    std::unique_lock lock(g_handler_mutex);
    // The predicate also covers a caller that set the flag before this wait began. If the
    // completion became done only after the handler returned, both sides would wait for each other
    // and the test would hang.
    g_handler_changed.wait(lock, [] { return g_caller_saw_done; });
    // A string_view need not end in a null, so its length is passed as the precision.
    std::fprintf(stderr, "handler: %.*s: %s\n", static_cast<int>(where.size()), where.data(), what.c_str());
    std::fflush(stderr);
    // Ends the process at once, without running destructors while other threads are still blocked;
    // code 7 tells this exit from the default handler's.
    std::_Exit(7);
}

TEST(HostThreadDeathTest, TheInstalledHandlerGetsTheErrorAfterTheCompletionIsDone) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            crash::set_uncaught_error_handler(&exit_after_caller_saw_done);
            HostThread host("handled");
            host.run([] { throw std::runtime_error("broken on purpose"); })->wait();
            {
                std::lock_guard lock(g_handler_mutex);
                g_caller_saw_done = true;
            }
            g_handler_changed.notify_all();
            Gate never;
            never.wait();
        },
        testing::ExitedWithCode(7), "handler: Host thread \"handled\": broken on purpose");
}

}  // namespace
}  // namespace tovik
