#pragma once
// Named, long-lived threads that run one job at a time for whoever hands
// them one: the "render" thread of the graphics device, the "loading screen"
// thread and the front end's "frontend present" thread.
//
// A job handed over while the named thread is still busy is never queued
// behind the running one: it runs at once on a thread of its own. An error
// escaping a job is not carried back to the caller: it ends the process
// through the crash reporter (uncaught_error.h). Jobs that must report
// failure catch their own errors and hand them over themselves.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace tovik {

class HostThread {
public:
    // Shared between the caller and the job; once done it stays done.
    class Completion {
    public:
        void wait();
        bool done();

    private:
        friend class HostThread;
        void mark_done();

        std::mutex mutex_;
        std::condition_variable changed_;
        bool done_ = false;
    };

    using Job = std::function<void()>;

    // `name` must outlive the thread (a string constant).
    explicit HostThread(const char* name);
    // Does not wait for the thread: it finishes the job it runs and then
    // ends; a job handed over earlier still runs.
    ~HostThread();
    HostThread(const HostThread&) = delete;
    HostThread& operator=(const HostThread&) = delete;

    const char* name() const;

    // Starts the thread if it has not been started; idempotent.
    void start();
    // Hands the job over (starting the thread on first use) and returns its
    // completion at once.
    std::shared_ptr<Completion> run(Job job);

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

// The process-wide host threads "loading screen" and "render", made on first
// call (safe against concurrent first calls) and never destroyed.
HostThread& loading_screen_thread();
HostThread& render_host_thread();

}  // namespace tovik
