/*
 * Passes batches of recorded graphics work from the game thread to one render thread and brings
 * errors, timings and finished resources back. Commands gather in a pending list that belongs to
 * the game thread; a hand-off moves that list into a queue under the core's mutex and stamps it
 * with a serial, and run_loop takes the batches in that order. end_frame and flush wait on the
 * idle condition and rethrow what a batch raised. The serials also decide when a deferred resource
 * may go. stop flushes first, then ends the loop.
 */
#include "render_thread.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "device_lost.h"
#include "gfx_device.h"
#include "render_thread_core.h"
#include "render_thread_scheduling.h"
#include "worker_pool.h"

namespace tovik::gfx {
namespace {

using Clock = std::chrono::steady_clock;

double milliseconds_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// What one batch met while it ran on the render thread.
struct BatchRun {
    bool skip = false;  // an earlier error is still unreported
    std::exception_ptr error;
    double present_ms = 0.0;
    bool occluded = false;
};

// Runs one command, or a slot's commands in place, so that slot work keeps the position where it
// was reserved. Errors are stored in `run` instead of leaving the function, which lets run_loop
// finish its bookkeeping for the batch.
void run_command(RenderCommand& command, BatchRun& run) {
    if (command.kind == RenderCommandKind::group) {
        for (RenderCommand& inner : command.group) run_command(inner, run);
        return;
    }
    // Tested before each command rather than once per batch, because an error or a device loss can
    // arise halfway through.
    if (run.skip || run.error || device_loss_marked()) return;
    try {
        switch (command.kind) {
            case RenderCommandKind::execute:
                command.device->execute(command.list);
                break;
            case RenderCommandKind::update_buffer:
                command.device->update_buffer(*command.buffer, command.bytes.data(),
                                              command.bytes.size(), command.label);
                break;
            case RenderCommandKind::present: {
                const Clock::time_point start = Clock::now();
                const std::uint8_t result =
                    command.swap_chain->present(command.interval, command.label);
                // A lost present is not recorded: the game thread sees the
                // loss through the device.
                run.occluded = result == present_occluded;
                // Summed apart from the rest so that run_loop can subtract it from the batch's
                // time. A present that throws never gets here, and its time counts as execute
                // time.
                run.present_ms += milliseconds_since(start);
                break;
            }
            case RenderCommandKind::group:
                break;
        }
    } catch (const DeviceLost&) {
        // The loss is marked in the device-loss record; every later command
        // is skipped until the display is made again.
    } catch (...) {
        run.error = std::current_exception();
    }
}

// Keeps an upload array for take_upload. Once the pool is full, a newcomer replaces the smallest
// array only if it is larger, so the pool drifts towards the sizes that are costly to allocate.
void keep_upload(std::vector<std::vector<std::uint8_t>>& pool, std::vector<std::uint8_t>&& bytes) {
    if (bytes.capacity() == 0) return;
    if (pool.size() < upload_pool_limit) {
        pool.push_back(std::move(bytes));
        return;
    }
    auto smallest = std::min_element(pool.begin(), pool.end(), [](const auto& x, const auto& y) {
        return x.capacity() < y.capacity();
    });
    if (smallest->capacity() < bytes.capacity()) *smallest = std::move(bytes);
}

// Returns a finished batch's storage to the pools (under the core's lock).
void recycle(RenderThread::Core& core, std::vector<RenderCommand>& commands) {
    for (RenderCommand& command : commands) {
        switch (command.kind) {
            case RenderCommandKind::execute:
                if (core.list_pool.size() < list_pool_limit) {
                    // Emptied before pooling because take_list hands a pooled list out as it is.
                    command.list.commands.clear();
                    command.list.payload.clear();
                    core.list_pool.push_back(std::move(command.list));
                }
                break;
            case RenderCommandKind::update_buffer:
                keep_upload(core.upload_pool, std::move(command.bytes));
                break;
            case RenderCommandKind::group:
                // Lists and uploads recorded inside a slot go back to the same pools.
                recycle(core, command.group);
                break;
            case RenderCommandKind::present:
                break;
        }
    }
}

// Kept command arrays beyond this are freed: two frames' worth is enough.
constexpr std::size_t command_pool_limit = 4;

}  // namespace

// Worked out afresh on each call, so fill_slot can find it false for a slot that was reserved
// while it was true.
bool RenderThread::Core::queued_mode() const {
    return threaded.load() && device_loss_injection_countdown() < 0;
}

CommandList RenderThread::Core::take_list() {
    std::lock_guard lock(mutex);
    if (list_pool.empty()) return {};
    CommandList list = std::move(list_pool.back());
    list_pool.pop_back();
    return list;
}

std::vector<std::uint8_t> RenderThread::Core::take_upload(const void* data, std::uint64_t size) {
    std::vector<std::uint8_t> bytes;
    {
        std::lock_guard lock(mutex);
        // Best fit: with capacities 64, 256 and 1024 in the pool and a size of 200, the 256 array
        // is taken and 1024 stays for a larger upload.
        auto best = upload_pool.end();
        for (auto it = upload_pool.begin(); it != upload_pool.end(); ++it) {
            if (it->capacity() >= size &&
                (best == upload_pool.end() || it->capacity() < best->capacity())) {
                best = it;
            }
        }
        if (best != upload_pool.end()) {
            bytes = std::move(*best);
            upload_pool.erase(best);
        }
    }
    const auto* source = static_cast<const std::uint8_t*>(data);
    // The bytes are copied after the lock is released, so a long copy does not hold up the render
    // thread. The copy function writes through a raw pointer, hence the resize to the full size
    // first.
    if (size >= large_upload_bytes && copy_function) {
        bytes.resize(size);
        copy_function(bytes.data(), source, size);
    } else {
        bytes.assign(source, source + size);
    }
    return bytes;
}

void RenderThread::Core::defer_release(std::shared_ptr<Resource> resource) {
    {
        std::lock_guard lock(mutex);
        if (threaded.load()) {
            // next_serial is the number the batch now being recorded will get. With next_serial at
            // 5, the resource stays alive until batch 5 has run, since commands already in that
            // batch may use it.
            deferred.push_back({next_serial, std::move(resource)});
            return;
        }
    }
    // Dropped after the lock is released, because destroying a resource may run a deleter that
    // needs the same mutex.
    resource.reset();
}

bool RenderThread::Core::occluded() {
    std::lock_guard lock(mutex);
    return last_occluded;
}

// Moves the pending commands into the queue as one batch. Open slots are filled first through the
// callback; if that fails, the exception leaves before anything is queued and the pending list
// stays with the game thread.
void RenderThread::Core::handoff(bool ends_frame, std::uint64_t frame) {
    // in_callback keeps a hand-off made from inside the callback from calling the callback again.
    if (open_slots > 0 && !in_callback) {
        if (!handoff_callback) {
            throw std::logic_error(
                "RenderThread: a reserved slot was not filled before the hand-off");
        }
        in_callback = true;
        try {
            handoff_callback();
        } catch (...) {
            in_callback = false;
            throw;
        }
        in_callback = false;
        if (open_slots > 0) {
            throw std::logic_error(
                "RenderThread: the hand-off callback left a reserved slot unfilled");
        }
    }
    {
        std::lock_guard lock(mutex);
        Handoff batch;
        // The serial is taken under the same lock that queues the batch, so a concurrent
        // defer_release is tagged either with this batch or with the next one.
        batch.commands = std::move(pending);
        batch.serial = next_serial++;
        batch.ends_frame = ends_frame;
        batch.frame = frame;
        if (ends_frame) ++presents_pending;
        queue.push_back(std::move(batch));
        // A moved-from vector has no promised contents, so it is cleared before recording goes on,
        // with a recycled array if the pool has one.
        pending.clear();
        if (!command_pool.empty()) {
            pending = std::move(command_pool.back());
            command_pool.pop_back();
        }
    }
    work_ready.notify_one();
}

void RenderThread::Core::flush() {
    if (!threaded.load()) return;
    if (!pending.empty()) handoff(false, 0);
    std::vector<DeferredRelease> taken;
    std::exception_ptr failure;
    {
        std::unique_lock lock(mutex);
        // Both conditions are needed: the queue is already empty while the last batch is still
        // running.
        idle.wait(lock, [&] { return queue.empty() && !busy; });
        // With the render thread idle and nothing pending, no queued command can still use these
        // resources, so their serials need no check.
        taken.swap(deferred);
        failure = std::exchange(error, nullptr);
    }
    taken.clear();  // outside the lock: platform objects go here
    if (failure) std::rethrow_exception(failure);
}

void RenderThread::Core::run_loop() {
    // Each hand-off wakes this thread as the game thread begins its next
    // frame; woken with the right to preempt, it took a one-core machine from
    // the game's logic for whole time slices.
    yield_wakeups_to_running_threads();
    for (;;) {
        Handoff batch;
        {
            std::unique_lock lock(mutex);
            // Stop ends the loop only once the queue is empty, so batches handed off earlier still
            // run.
            work_ready.wait(lock, [&] { return !queue.empty() || stop; });
            if (queue.empty()) return;
            batch = std::move(queue.front());
            queue.erase(queue.begin());
            // Set under the lock that removed the batch; otherwise flush could see an empty queue
            // and an idle thread while this batch had yet to run.
            busy = true;
        }
        BatchRun run;
        {
            std::lock_guard lock(mutex);
            // Read once per batch: if the game thread takes the error while this batch runs, the
            // rest of the batch is still skipped. The batch goes through the accounting below all
            // the same, so end_frame is not left waiting for it.
            run.skip = error != nullptr;
        }
        const Clock::time_point start = Clock::now();
        for (RenderCommand& command : batch.commands) run_command(command, run);
        const double execute_ms = milliseconds_since(start) - run.present_ms;
        execute_sum += execute_ms;
        present_sum += run.present_ms;
        {
            std::lock_guard lock(mutex);
            // Moved, not copied: the render thread keeps no reference to the
            // error once the game thread can take it.
            if (run.error && !error) error = std::move(run.error);
            run.error = nullptr;
            recycle(*this, batch.commands);
            batch.commands.clear();
            if (command_pool.size() < command_pool_limit)
                command_pool.push_back(std::move(batch.commands));
            // Entries with later serials move to the front and stay. After batch 5, serials 4 and
            // 5 are released while 6 waits for its own batch.
            auto keep = std::stable_partition(
                deferred.begin(), deferred.end(),
                [&](const DeferredRelease& entry) { return entry.serial > batch.serial; });
            std::move(keep, deferred.end(), std::back_inserter(releasing));
            deferred.erase(keep, deferred.end());
            // A frame may span several batches when flushes split it. The sums gather across them
            // and are recorded and reset only with the batch that ends the frame.
            if (batch.ends_frame) {
                last_occluded = run.occluded;
                timings.push_back({batch.frame, static_cast<float>(execute_sum),
                                   static_cast<float>(present_sum), 0.0f});
                --presents_pending;
                execute_sum = 0.0;
                present_sum = 0.0;
            }
        }
        releasing.clear();  // outside the lock: platform objects go on this thread
        {
            // Cleared only after the releases above, so a flush that returns knows those resources
            // are gone too.
            std::lock_guard lock(mutex);
            busy = false;
        }
        // Wakes end_frame as well as flush; the lower presents_pending and a new error are
        // announced here, after the lock is released.
        idle.notify_all();
    }
}

RenderThread::RenderThread(bool threaded) : core_(std::make_shared<Core>()) {
    core_->queue.reserve(4);
    core_->list_pool.reserve(list_pool_limit);
    core_->upload_pool.reserve(upload_pool_limit);
    core_->command_pool.reserve(command_pool_limit);
    core_->timings.reserve(1024);
    core_->waits.reserve(1024);
    if (threaded) {
        core_->threaded = true;
        // The job holds its own reference, so the core outlives run_loop even if the RenderThread
        // object goes first.
        std::shared_ptr<Core> core = core_;
        core_->completion = render_host_thread().run([core] { core->run_loop(); });
    }
}

RenderThread::~RenderThread() {
    try {
        stop();
    } catch (...) {
        // The owner reports errors through end_frame and flush; one found
        // only now has nobody left to tell.
    }
}

bool RenderThread::threaded() const {
    return core_->threaded.load();
}

void RenderThread::end_frame(std::uint64_t frame) {
    Core& core = *core_;
    if (!core.threaded.load()) return;
    const Clock::time_point start = Clock::now();
    core.handoff(true, frame);
    std::exception_ptr failure;
    {
        std::unique_lock lock(core.mutex);
        // The first frame brings the count to 1 and returns at once; the second brings it to 2 and
        // waits until the first has finished. An error ends the wait early so that it is reported
        // without delay.
        core.idle.wait(lock, [&] { return core.presents_pending <= 1 || core.error; });
        core.waits.push_back({frame, static_cast<float>(milliseconds_since(start))});
        failure = std::exchange(core.error, nullptr);
    }
    if (failure) std::rethrow_exception(failure);
}

void RenderThread::flush() {
    core_->flush();
}

// Puts an empty group into the pending list as a placeholder. The number is its position there, so
// it is good only until the next hand-off takes that list away.
std::uint64_t RenderThread::reserve_slot() {
    Core& core = *core_;
    if (!core.threaded.load() || device_loss_injection_countdown() >= 0 || core.target) return 0;
    RenderCommand slot;
    slot.kind = RenderCommandKind::group;
    core.pending.push_back(std::move(slot));
    ++core.open_slots;
    return core.pending.size();
}

void RenderThread::fill_slot(std::uint64_t slot, const std::function<void()>& fill) {
    Core& core = *core_;
    if (slot == 0 || slot > core.pending.size() ||
        core.pending[slot - 1].kind != RenderCommandKind::group || core.pending[slot - 1].filled) {
        throw std::logic_error("RenderThread: fill of a slot that is not open");
    }
    // Closed before `fill` runs: if `fill` throws, the slot counts as filled, stays empty and
    // cannot be filled again.
    core.pending[slot - 1].filled = true;
    --core.open_slots;
    if (!core.queued_mode()) {
        // An injection armed since the reservation turns queuing off, so the calls are made now
        // and the slot's group stays empty.
        fill();
        return;
    }
    std::vector<RenderCommand> recorded;
    core.target = &recorded;
    try {
        fill();
    } catch (...) {
        core.target = nullptr;
        throw;
    }
    core.target = nullptr;
    // Presents made while filling went to the pending list, which may have
    // moved: find the slot again by its number.
    core.pending[slot - 1].group = std::move(recorded);
}

std::uint64_t RenderThread::open_slots() const {
    return core_->open_slots;
}

void RenderThread::set_handoff_callback(std::function<void()> callback) {
    core_->handoff_callback = std::move(callback);
}

void RenderThread::set_copy_function(CopyFunction copy) {
    core_->copy_function = std::move(copy);
}

std::vector<FrameTiming> RenderThread::timings() const {
    std::vector<FrameTiming> result;
    {
        std::lock_guard lock(core_->mutex);
        result = core_->timings;
    }
    // Both lists are in frame order; a frame without a wait keeps 0.
    const std::vector<FrameWait>& waits = core_->waits;
    // The search resumes after the last match. With timings for frames 1, 2 and 3 and waits for 1
    // and 3, frame 2 finds nothing and leaves `next` alone, so frame 3 still matches. The waits
    // are read without the lock, which ties this method to the game thread.
    std::size_t next = 0;
    for (FrameTiming& timing : result) {
        for (std::size_t i = next; i < waits.size(); ++i) {
            if (waits[i].frame == timing.frame) {
                timing.simulation_wait = waits[i].milliseconds;
                next = i + 1;
                break;
            }
        }
    }
    return result;
}

std::string RenderThread::timing_report() const {
    return timing_report_of(timings());
}

std::string timing_report_of(const std::vector<FrameTiming>& timings) {
    std::string text = std::to_string(timings.size()) + " frames on the render thread";
    if (timings.empty()) return text;
    const auto measure = [&](const char* name, float FrameTiming::*field) {
        std::vector<float> values;
        values.reserve(timings.size());
        double sum = 0.0;
        for (const FrameTiming& timing : timings) {
            values.push_back(timing.*field);
            sum += timing.*field;
        }
        std::sort(values.begin(), values.end());
        const std::size_t n = values.size();
        const double mean = sum / static_cast<double>(n);
        // Rounded down to an existing record: 100 frames give index 94 for p95 and 49 for p50, and
        // a single frame gives 0 for both.
        const auto p95_index = static_cast<std::size_t>(static_cast<double>(n - 1) * 0.95);
        char line[160];
        std::snprintf(line, sizeof line, "; %s mean %.3f p50 %.3f p95 %.3f max %.3f ms", name, mean,
                      static_cast<double>(values[(n - 1) / 2]),
                      static_cast<double>(values[p95_index]), static_cast<double>(values.back()));
        text += line;
    };
    measure("execute", &FrameTiming::execute);
    measure("present", &FrameTiming::present);
    measure("simulation wait", &FrameTiming::simulation_wait);
    return text;
}

void RenderThread::stop() {
    Core& core = *core_;
    if (!core.threaded.load()) return;
    std::exception_ptr failure;
    // A failure is held back until the thread has ended and the resources are released, so an
    // error from the last batches does not leave the loop running. A second call returns at once
    // because `threaded` is false by then.
    try {
        core.flush();
    } catch (...) {
        failure = std::current_exception();
    }
    {
        std::lock_guard lock(core.mutex);
        core.stop = true;
    }
    core.work_ready.notify_all();
    if (core.completion) core.completion->wait();
    std::vector<DeferredRelease> taken;
    {
        std::lock_guard lock(core.mutex);
        // Under the lock, so that a deleter either defers before this or
        // drops its resource itself after.
        core.threaded = false;
        taken.swap(core.deferred);
    }
    taken.clear();
    if (failure) std::rethrow_exception(failure);
}

RenderThread::CopyFunction pooled_copy_function(WorkerPool& pool) {
    return [&pool](std::uint8_t* destination, const std::uint8_t* source, std::uint64_t size) {
        constexpr std::uint64_t piece = 1024u * 1024u;
        // Rounds up so that a partial piece is counted: 5 MiB plus one byte makes 6 pieces, and
        // the last copies a single byte. The pieces do not overlap, so workers can copy them in
        // any order.
        const std::uint64_t pieces = (size + piece - 1) / piece;
        pool.for_each_index(pieces, [&](std::uint64_t i) {
            const std::uint64_t offset = i * piece;
            std::memcpy(destination + offset, source + offset, std::min(piece, size - offset));
        });
    };
}

}  // namespace tovik::gfx
