/*
 * Spreads index loops and queued jobs over one set of threads, with a single mutex guarding the
 * state they share. A loop lives on its caller's stack and is published through current_loop;
 * workers and caller draw indices from one atomic counter, and the caller leaves only when no
 * worker is still inside. Queued jobs go through a list that workers and drain() both empty.
 * Errors are stored where they happen and rethrown on the thread that called for_each_index or
 * drain. The setting parsers at the end turn text into a worker count.
 */
#include "worker_pool.h"

#include "fp_control.h"
#include "thread_name.h"
#include "usable_processors.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tovik {

namespace {

// One index loop, made by the caller on its own stack for its duration.
struct IndexLoop {
    IndexLoop(const WorkerPool::IndexJob& j, std::uint64_t n, std::uint64_t bits)
        : job(j), count(n), control_bits(bits) {}

    const WorkerPool::IndexJob& job;
    std::uint64_t count;
    std::uint64_t control_bits;
    // Each participant draws one index past the end before it stops, so this ends above count and
    // says nothing about finished work; completed does that.
    std::atomic<std::uint64_t> next{0};
    std::atomic<std::uint64_t> completed{0};
    std::mutex error_mutex;
    std::uint64_t failing_index = 0;
    std::exception_ptr error;

    // Takes indices until none are left; every index runs even when others
    // throw, and the lowest failing index keeps its error.
    void take_part() {
        for (;;) {
            const std::uint64_t index = next.fetch_add(1);
            if (index >= count) {
                return;
            }
            try {
                job(index);
            } catch (...) {
                std::lock_guard lock(error_mutex);
                // Indices finish in any order, so a later arrival with a lower index replaces the
                // stored error: failures at 7 and then 3 report 3.
                if (!error || index < failing_index) {
                    error = std::current_exception();
                    failing_index = index;
                }
            }
            // Counted after a throw too, so completed reaches count even when jobs failed.
            completed.fetch_add(1);
        }
    }
};

struct QueuedJob {
    WorkerPool::Job job;
    std::uint64_t control_bits;
};

}  // namespace

struct WorkerPool::Impl {
    std::vector<std::thread> threads;
    std::mutex mutex;
    std::condition_variable work;
    std::condition_variable idle;
    IndexLoop* current_loop = nullptr;
    // Tells a new loop from one already seen. Without it a worker that ran out of indices would
    // find current_loop still set and join the same loop again and again.
    std::uint64_t generation = 0;
    // Workers now inside current_loop's take_part. The loop object must stay alive until this is
    // back at zero.
    std::uint32_t joined = 0;
    std::vector<QueuedJob> queue;
    std::size_t read_position = 0;
    // Jobs submitted and not yet finished, the running ones included; an empty queue alone does
    // not mean the work is done.
    std::atomic<std::int32_t> pending{0};
    std::condition_variable finished;
    std::exception_ptr first_error;
    bool stop = false;

    // Caller holds the mutex.
    bool has_queued_job() const { return read_position < queue.size(); }

    // Caller holds the mutex. The queue is emptied whenever it has been read
    // to the end, so it never grows beyond the jobs waiting at one time.
    bool take_queued_job(QueuedJob& out) {
        if (!has_queued_job()) {
            return false;
        }
        out = std::move(queue[read_position]);
        ++read_position;
        if (read_position == queue.size()) {
            queue.clear();
            read_position = 0;
        }
        return true;
    }

    // Called without the mutex.
    void run_queued_job(QueuedJob& queued) {
        {
            // The inner block restores the thread's own control bits before the job is destroyed
            // and counted as done.
            ScopedFpControl control(queued.control_bits);
            try {
                queued.job();
            } catch (...) {
                std::lock_guard lock(mutex);
                if (!first_error) {
                    first_error = std::current_exception();
                }
            }
        }
        queued.job = nullptr;  // release what the job holds before reporting it done
        {
            std::lock_guard lock(mutex);
            // Lowered under the mutex because drain() tests it under the same mutex: otherwise the
            // change and its notification could fall between that test and the sleep, and drain()
            // would not wake.
            pending.fetch_sub(1);
        }
        finished.notify_all();
    }

    void worker_loop(std::uint32_t number, std::uint64_t own_control_bits) {
        set_current_thread_name("worker " + std::to_string(number));
        // Workers start with the bits of the thread that made the pool, on
        // every system alike (some start new threads with the defaults).
        ScopedFpControl own(own_control_bits);
        std::uint64_t seen_generation = 0;
        std::unique_lock lock(mutex);
        for (;;) {
            work.wait(lock, [&] { return stop || generation != seen_generation || has_queued_job(); });
            // Stopping wins over queued jobs, so whatever is still in the queue is left unrun; the
            // destructor drains first for this reason.
            if (stop) {
                return;
            }
            if (generation != seen_generation) {
                // Recorded even when the loop has already ended and current_loop is null; the
                // worker then goes on to the queue below.
                seen_generation = generation;
                if (IndexLoop* loop = current_loop) {
                    // Raised under the same lock that read current_loop. The caller clears that
                    // pointer and checks joined under this lock too, so it either sees this worker
                    // or the worker sees null.
                    ++joined;
                    lock.unlock();
                    {
                        ScopedFpControl control(loop->control_bits);
                        loop->take_part();
                    }
                    lock.lock();
                    --joined;
                    lock.unlock();
                    idle.notify_all();
                    lock.lock();
                    continue;
                }
            }
            QueuedJob queued;
            if (take_queued_job(queued)) {
                lock.unlock();
                run_queued_job(queued);
                lock.lock();
            }
        }
    }

    void stop_workers() {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        work.notify_all();
        for (std::thread& t : threads) {
            t.join();
        }
        threads.clear();
    }
};

// The control bits are read here, on the constructing thread, and copied into each worker's
// closure; read inside the closure they would be the new thread's own.
WorkerPool::WorkerPool(std::uint32_t worker_count) : impl_(std::make_unique<Impl>()) {
    const std::uint64_t own_bits = current_fp_control();
    impl_->threads.reserve(worker_count);
    try {
        for (std::uint32_t i = 0; i < worker_count; ++i) {
            impl_->threads.emplace_back([this, i, own_bits] { impl_->worker_loop(i + 1, own_bits); });
        }
    } catch (...) {
        impl_->stop_workers();  // the workers already made must not outlive the pool
        throw;
    }
}

WorkerPool::~WorkerPool() {
    try {
        drain();
    } catch (...) {
        // Nobody is left to report a queued job's error to.
    }
    impl_->stop_workers();
}

std::uint32_t WorkerPool::thread_count() const {
    return static_cast<std::uint32_t>(impl_->threads.size());
}

void WorkerPool::for_each_index(std::uint64_t count, const IndexJob& job) {
    if (count == 0 || impl_->threads.empty()) {
        for (std::uint64_t i = 0; i < count; ++i) {
            job(i);
        }
        return;
    }
    if (count == 1) {
        job(0);
        return;
    }
    // Workers hold a bare pointer to this object, so no path may leave the function after
    // publishing it until joined is zero.
    IndexLoop loop{job, count, current_fp_control()};
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->current_loop != nullptr || impl_->joined != 0) {
            // A loop started from inside another one (by its caller, or by a
            // worker still in it) would cut the first one's workers off or
            // wait for itself to leave.
            throw std::logic_error("WorkerPool: index loops must not overlap on one pool");
        }
        impl_->current_loop = &loop;
        ++impl_->generation;
    }
    impl_->work.notify_all();
    // Returns when no index is left to hand out, while workers may still be running the ones they
    // took.
    loop.take_part();
    {
        std::unique_lock lock(impl_->mutex);
        // Cleared before waiting, so that a worker waking late cannot join a loop that is about to
        // disappear.
        impl_->current_loop = nullptr;
        impl_->idle.wait(lock, [&] { return impl_->joined == 0; });
    }
    if (loop.completed.load() != count) {
        throw std::logic_error("WorkerPool: a job index did not run");
    }
    if (loop.error) {
        std::rethrow_exception(loop.error);
    }
}

// Without workers an error leaves through this call directly; with them it is kept for the next
// drain().
void WorkerPool::submit(Job job) {
    if (impl_->threads.empty()) {
        job();
        return;
    }
    const std::uint64_t bits = current_fp_control();
    {
        std::lock_guard lock(impl_->mutex);
        // Job and count change under one lock, so no thread can finish the job before it has been
        // counted.
        impl_->queue.push_back(QueuedJob{std::move(job), bits});
        impl_->pending.fetch_add(1);
    }
    impl_->work.notify_one();
}

// Must not be called from a queued job on the same pool: that job is itself part of pending, which
// then could not reach zero.
void WorkerPool::drain() {
    std::unique_lock lock(impl_->mutex);
    QueuedJob queued;
    while (impl_->take_queued_job(queued)) {
        lock.unlock();
        impl_->run_queued_job(queued);
        lock.lock();
    }
    impl_->finished.wait(lock, [&] { return impl_->pending.load() == 0; });
    if (impl_->first_error) {
        // Taken out under the lock, so the next drain() starts with no error.
        std::exception_ptr error = std::exchange(impl_->first_error, nullptr);
        lock.unlock();
        std::rethrow_exception(error);
    }
}

std::uint32_t default_worker_count_for(std::uint32_t hardware_threads) {
    if (hardware_threads <= 1) {
        return 0;
    }
    // Six hardware threads give 5 workers, eight give 7, and sixteen still give 7.
    if (hardware_threads <= 8) {
        return hardware_threads - 1;
    }
    return 7;
}

std::uint32_t default_worker_count() {
    return default_worker_count_for(usable_processor_count());
}

int parse_worker_threads(std::string_view text) {
    if (text == "auto" || text == "-1") {
        return -1;
    }
    const std::string copy(text);  // strtol needs a terminated string
    const char* begin = copy.c_str();
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(begin, &end, 10);
    // Empty text leaves end at begin, and a number too large for long sets errno; both count as
    // not converted.
    const bool converted = end != begin && errno == 0;
    // Compared with the full length, so "12x" and text with an embedded null are refused.
    const bool whole = end == begin + copy.size();
    if (!converted || !whole || value < 0 || value > 64) {
        throw std::invalid_argument("worker threads: expected auto, -1 or 0..64, got \"" + copy + "\"");
    }
    return static_cast<int>(value);
}

int parse_worker_threads_setting(std::string_view text) {
    try {
        return parse_worker_threads(text);
    } catch (const std::invalid_argument&) {
        throw std::runtime_error("port settings: worker_threads must be auto or 0..64");
    }
}

std::uint32_t worker_count_from_setting(int setting) {
    return setting < 0 ? default_worker_count() : static_cast<std::uint32_t>(setting);
}

}  // namespace tovik
