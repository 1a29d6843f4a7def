#pragma once
// A fixed set of worker threads for data-parallel work: loops over an index
// range and independent jobs queued for later collection. The caller always
// takes part in an index loop, so a pool without workers still works,
// serially. Every job runs with the floating-point control bits of the
// thread that handed it over (fp_control.h).

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace tovik {

class WorkerPool {
public:
    using IndexJob = std::function<void(std::uint64_t)>;
    using Job = std::function<void()>;

    // Starts `worker_count` threads named "worker 1", "worker 2", ...
    explicit WorkerPool(std::uint32_t worker_count);
    // Drains the queued jobs (dropping their errors) and joins the workers.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    std::uint32_t thread_count() const;

    // Runs job(i) for every i below count, each exactly once, on the calling
    // thread and the workers; indices are handed out one at a time, so uneven
    // jobs balance themselves. Returns when all have run; then rethrows the
    // error of the lowest failing index, if any failed. Index loops must not
    // overlap on one pool (a job must not start another loop on it).
    void for_each_index(std::uint64_t count, const IndexJob& job);

    // Queues the job for a worker (runs it at once, here, without workers).
    void submit(Job job);

    // Helps with the queued jobs, waits for those already running and then
    // rethrows the first error a queued job threw since the last drain.
    void drain();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Workers for "auto" with the given number of hardware threads: none for 0
// or 1, one less than the hardware threads up to 8, and never more than 7.
std::uint32_t default_worker_count_for(std::uint32_t hardware_threads);
// The same for the processors this process may run on
// (`usable_processor_count`), not the machine's whole count.
std::uint32_t default_worker_count();

// Reads the worker-thread setting ("--worker-threads" or the settings key
// worker_threads): "auto" or "-1" give -1, otherwise a base-10 integer from
// 0 to 64 that takes the whole text. Anything else throws
// std::invalid_argument "worker threads: expected auto, -1 or 0..64, got "
// followed by the text in double quotes.
int parse_worker_threads(std::string_view text);

// The same for the settings file, whose reader reports any bad value as
// "port settings: worker_threads must be auto or 0..64".
int parse_worker_threads_setting(std::string_view text);

// The number of workers a parsed setting asks for: -1 means
// default_worker_count().
std::uint32_t worker_count_from_setting(int setting);

}  // namespace tovik
