/*
 * Runs the queued simplification jobs side by side and reports on them afterwards. Each job writes
 * only its own model and its own LodResult, so the workers share no lock. Errors are caught inside
 * run_job and carried back as exception pointers, and the calling thread logs them once all
 * workers are joined.
 */
#include "levels_of_detail.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <system_error>

#include "mod_set.h"

namespace tovik::mods {

namespace {

std::atomic<bool> generation_switch{true};

// Lets no exception out: one that left a thread's function would end the process through
// std::terminate.
void run_job(const LodJob& job, LodResult& result) {
    try {
        const auto start = std::chrono::steady_clock::now();
        const bool produced = job.model->generate_levels() != 0;
        const auto end = std::chrono::steady_clock::now();
        result.produced = produced;
        result.milliseconds =
            static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count()) /
            1'000'000.0;
    } catch (...) {
        result.error = std::current_exception();
    }
}

std::string message_of(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

// Needs at least one level, since it reads lods.back(). Levels of 2500 and 625 triangles read "2
// levels of detail (2500/625 triangles, ...".
std::string levels_line(const LodJob& job, const LodResult& result) {
    const auto& lods = job.model->lods;
    std::string line = "models/" + job.key + ": " + std::to_string(lods.size()) + " levels of detail (";
    for (std::size_t i = 0; i < lods.size(); ++i) {
        if (i > 0) line += "/";
        line += std::to_string(lods[i].triangles.size());
    }
    char tail[96];
    std::snprintf(tail, sizeof tail, " triangles, largest error %.3g, %.0f ms)",
                  static_cast<double>(lods.back().error), result.milliseconds);
    return line + tail;
}

}  // namespace

void set_lod_generation(bool on) { generation_switch.store(on); }

bool lod_generation() { return generation_switch.load(); }

void queue_lod_job(std::vector<LodJob>& jobs, const std::shared_ptr<gfx::ReplacementModel>& model,
                   const std::string& key) {
    if (!lod_generation() || !model->shapes.empty() || model->triangles.size() < kLodMinimumTriangles) return;
    jobs.push_back({model, key});
}

void build_levels_of_detail(std::vector<LodJob>& jobs) {
    build_levels_of_detail(jobs, [](std::function<void()> work) { return std::thread(std::move(work)); });
}

void build_levels_of_detail(std::vector<LodJob>& jobs, const LodThreadStarter& start_thread) {
    // Sized before any thread starts, because the workers hold references to its elements.
    std::vector<LodResult> results(jobs.size());
    std::vector<std::thread> threads;
    threads.reserve(jobs.size());
    // Whatever leaves early, the started threads are joined first.
    struct Joiner {
        std::vector<std::thread>& threads;
        // Destroying a joinable thread calls std::terminate. The joiner is declared after
        // `results` and `threads`, so it is destroyed first, while both still exist.
        ~Joiner() {
            for (std::thread& thread : threads)
                if (thread.joinable()) thread.join();
        }
    } joiner{threads};
    std::size_t started = 1;  // jobs 1..started-1 have threads of their own
    for (; started < jobs.size(); ++started) {
        try {
            // `i` is captured by value because `started` moves on while the thread runs.
            threads.push_back(start_thread([&jobs, &results, i = started] { run_job(jobs[i], results[i]); }));
        } catch (const std::system_error&) {
            break;
        }
    }
    if (!jobs.empty()) run_job(jobs[0], results[0]);
    // With 5 jobs and a failed start at job 3, threads run 1 and 2 and this thread runs 0, 3 and
    // 4.
    for (std::size_t i = started; i < jobs.size(); ++i) run_job(jobs[i], results[i]);
    for (std::thread& thread : threads) thread.join();
    threads.clear();

    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (results[i].error) {
            // Drops whatever levels the job had stored before it failed.
            jobs[i].model->lods.clear();
            mods_log("models/" + jobs[i].key + ": no levels of detail (" + message_of(results[i].error) + ")");
        } else if (results[i].produced) {
            mods_log(levels_line(jobs[i], results[i]));
        }
    }
    jobs.clear();
}

}  // namespace tovik::mods
