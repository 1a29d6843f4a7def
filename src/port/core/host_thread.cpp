#include "host_thread.h"

#include "thread_name.h"
#include "uncaught_error.h"

#include <string>
#include <thread>
#include <utility>

namespace tovik {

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
        std::thread([self] { self->loop(); }).detach();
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
        std::thread([job = std::move(job), completion, name = impl_->name] {
            set_current_thread_name(name);
            Impl::run_job(job, name, {}, *completion);
        }).detach();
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
