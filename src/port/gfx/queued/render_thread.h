#pragma once
// The render thread lets the game thread record a frame's graphics work while
// the previous frame's work still runs on the process's "render" host thread.
// Work reaches it only through the queued device and swap chain
// (queued_device.h), which turn execute, update_buffer and present into
// render commands; the game thread decides when a batch is handed over (at
// the end of a frame, or when it needs the GPU idle) and may reserve places
// in the command stream that other code fills later. At most one finished
// frame waits or runs on the render thread while the next is recorded.
//
// Constructed unthreaded, every operation is a no-op and queued calls go
// straight to the real device.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tovik {
class WorkerPool;
}

namespace tovik::gfx {

struct FrameTiming {
    std::uint64_t frame = 0;
    float execute = 0.0f;          // milliseconds on the render thread
    float present = 0.0f;          // milliseconds in present
    float simulation_wait = 0.0f;  // milliseconds the game thread waited
};

// Uploads of this many bytes or more go through the installed copy function.
inline constexpr std::uint64_t large_upload_bytes = 4u * 1024u * 1024u;

class RenderThread {
public:
    struct Core;

    // (destination, source, byte count)
    using CopyFunction = std::function<void(std::uint8_t*, const std::uint8_t*, std::uint64_t)>;

    explicit RenderThread(bool threaded);
    // Stops the thread; an error the final flush finds is dropped (report
    // errors through end_frame or flush before).
    ~RenderThread();
    RenderThread(const RenderThread&) = delete;
    RenderThread& operator=(const RenderThread&) = delete;

    bool threaded() const;

    // Hands off everything recorded since the last hand-off as the end of a
    // frame, then waits until at most one frame is outstanding. Raises the
    // first error the render thread met since the last report.
    void end_frame(std::uint64_t frame);
    // Hands off what is pending, waits until the render thread is idle and
    // releases every resource whose release was deferred.
    void flush();

    // Reserves a place in the pending commands and returns its 1-based slot
    // number; 0 (nothing reserved) when unthreaded, while a device-loss
    // injection is armed, or while a slot is being filled.
    std::uint64_t reserve_slot();
    // Records into the slot whatever queued-device calls `fill` makes.
    void fill_slot(std::uint64_t slot, const std::function<void()>& fill);
    std::uint64_t open_slots() const;
    // Called at hand-off while slots are open, to fill them; empty removes it.
    void set_handoff_callback(std::function<void()> callback);
    void set_copy_function(CopyFunction copy);

    // One record per finished frame, with the game thread's wait merged in.
    std::vector<FrameTiming> timings() const;
    // "N frames on the render thread; execute mean ... ms; ..."
    std::string timing_report() const;

    // Flushes, ends the thread and releases every deferred resource; then
    // raises the error the flush found, if any. Unthreaded afterwards.
    void stop();

    // Shared with the queued devices made from this thread.
    const std::shared_ptr<Core>& core() const { return core_; }

private:
    std::shared_ptr<Core> core_;
};

// A copy function that copies in 1 MiB pieces on the worker pool; the pool
// must outlive every use.
RenderThread::CopyFunction pooled_copy_function(WorkerPool& pool);

// "N frames on the render thread" followed, when there are records, by the
// mean, p50, p95 and max of execute, present and simulation wait.
std::string timing_report_of(const std::vector<FrameTiming>& timings);

}  // namespace tovik::gfx
