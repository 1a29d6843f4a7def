#include "host_thread.h"

#include "thread_name.h"
#include "uncaught_error.h"

#include <cstdlib>
#include <list>
#include <string>
#include <thread>
#include <utility>

namespace tovik {

namespace {

// The host's threads end on their own, and nobody waits for them; they are
// still never detached. Detaching a thread that may already be ending races
// inside MinGW's thread library (the ending thread and the detaching one both
// free the thread's record, and the ending one faults on a null record), so
// every such thread stays joinable and is joined by the next start once it
// has said it is done. Threads still running when the process ends are
// simply ended with it: the keeper is never destroyed.
class EndingThreads {
public:
    static EndingThreads& instance() {
        static EndingThreads* keeper = [] {
            auto* made = new EndingThreads;
            // Threads that have ended by the time the process ends are
            // joined then, so none is left unjoined behind.
            std::atexit([] { instance().join_finished(); });
            return made;
        }();
        return *keeper;
    }

    void join_finished() {
        std::lock_guard lock(mutex_);
        join_finished_locked();
    }

    // Throws std::system_error when the thread cannot be made, as
    // std::thread does; nothing is kept then.
    void start(std::function<void()> body) {
        std::lock_guard lock(mutex_);
        join_finished_locked();
        auto entry = entries_.emplace(entries_.end());
        try {
            entry->thread = std::thread([this, entry, body = std::move(body)] {
                body();
                std::lock_guard done_lock(mutex_);
                entry->done = true;
            });
        } catch (...) {
            entries_.erase(entry);
            throw;
        }
    }

private:
    struct Entry {
        std::thread thread;
        bool done = false;
    };

    // A thread marked done touches nothing of ours any more, so joining it
    // under the lock waits only for its own last steps.
    void join_finished_locked() {
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (it->done) {
                it->thread.join();
                it = entries_.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::mutex mutex_;
    std::list<Entry> entries_;
};

}  // namespace

struct HostThread::Impl {
    const char* name;
    std::mutex mutex;
    std::condition_variable wake;
    Job pending;           // the single job slot; empty when no job waits
    bool started = false;
    bool busy = false;     // a job handed to the named thread has not finished
    bool closing = false;  // the owner is gone: end once the slot is empty

    explicit Impl(const char* n) : name(n) {}

    // Runs the job on the calling thread. An escaping error still marks the
    // completion done (and the caller's cleanup runs) before it ends the
    // process.
    static void run_job(const Job& job, const char* thread_name, const std::function<void()>& cleanup,
                        Completion& completion) {
        try {
            struct Finish {
                const std::function<void()>& cleanup;
                Completion& completion;
                ~Finish() {
                    if (cleanup) {
                        cleanup();
                    }
                    completion.mark_done();
                }
            } finish{cleanup, completion};
            job();
        } catch (...) {
            crash::end_on_uncaught_error(std::string("Host thread \"") + thread_name + "\"");
        }
    }

    // Caller holds the mutex. The started flag is set only once the thread
    // exists, so a failed creation can be retried by the next run.
    void start_locked(const std::shared_ptr<Impl>& self) {
        if (started) {
            return;
        }
        EndingThreads::instance().start([self] { self->loop(); });
        started = true;
    }

    void loop() {
        set_current_thread_name(name);
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return static_cast<bool>(pending) || closing; });
                if (!pending) {
                    return;
                }
                job = std::move(pending);
                pending = nullptr;
            }
            job();
        }
    }
};

void HostThread::Completion::wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return done_; });
}

bool HostThread::Completion::done() {
    std::lock_guard lock(mutex_);
    return done_;
}

void HostThread::Completion::mark_done() {
    {
        std::lock_guard lock(mutex_);
        done_ = true;
    }
    changed_.notify_all();
}

HostThread::HostThread(const char* name) : impl_(std::make_shared<Impl>(name)) {}

HostThread::~HostThread() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->closing = true;
    }
    impl_->wake.notify_all();
}

const char* HostThread::name() const {
    return impl_->name;
}

void HostThread::start() {
    std::lock_guard lock(impl_->mutex);
    impl_->start_locked(impl_);
}

std::shared_ptr<HostThread::Completion> HostThread::run(Job job) {
    auto completion = std::make_shared<Completion>();
    std::unique_lock lock(impl_->mutex);
    impl_->start_locked(impl_);
    if (impl_->busy) {
        lock.unlock();
        EndingThreads::instance().start([job = std::move(job), completion, name = impl_->name] {
            set_current_thread_name(name);
            Impl::run_job(job, name, {}, *completion);
        });
        return completion;
    }
    impl_->busy = true;
    std::shared_ptr<Impl> self = impl_;
    impl_->pending = [self, job = std::move(job), completion] {
        const std::function<void()> clear_busy = [&self] {
            std::lock_guard busy_lock(self->mutex);
            self->busy = false;
        };
        Impl::run_job(job, self->name, clear_busy, *completion);
    };
    lock.unlock();
    impl_->wake.notify_one();
    return completion;
}

// Never destroyed, so their threads are never joined and outlive every
// static destructor that might still hand them a job.
HostThread& loading_screen_thread() {
    static HostThread* thread = new HostThread("loading screen");
    return *thread;
}

HostThread& render_host_thread() {
    static HostThread* thread = new HostThread("render");
    return *thread;
}

}  // namespace tovik
