#pragma once
// The shared state of a render thread, for the queued device and swap chain
// of the same library. Users hold a RenderThread, never this.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "command_list.h"
#include "host_thread.h"
#include "render_thread.h"

namespace tovik::gfx {

class Buffer;
class Device;
class Resource;
class SwapChain;

enum class RenderCommandKind : std::uint8_t {
    execute = 0,
    update_buffer = 1,
    present = 2,
    group = 3,  // a reserved slot
};

struct RenderCommand {
    RenderCommandKind kind = RenderCommandKind::execute;
    Device* device = nullptr;          // execute, update_buffer
    SwapChain* swap_chain = nullptr;   // present
    CommandList list;                  // execute
    Buffer* buffer = nullptr;          // update_buffer
    std::vector<std::uint8_t> bytes;   // update_buffer
    const char* label = nullptr;       // update_buffer, present
    std::uint32_t interval = 0;        // present
    std::vector<RenderCommand> group;  // group
    bool filled = false;               // group
};

struct Handoff {
    std::vector<RenderCommand> commands;
    std::uint64_t serial = 0;
    bool ends_frame = false;
    std::uint64_t frame = 0;  // the game thread's frame number; 0 for flushes
};

struct DeferredRelease {
    std::uint64_t serial = 0;
    std::shared_ptr<Resource> resource;
};

struct FrameWait {
    std::uint64_t frame = 0;
    float milliseconds = 0.0f;
};

inline constexpr std::size_t list_pool_limit = 64;
inline constexpr std::size_t upload_pool_limit = 16;

struct RenderThread::Core {
    std::mutex mutex;
    std::condition_variable work_ready;
    std::condition_variable idle;
    // Batches handed off and not yet taken; never more than a few.
    std::vector<Handoff> queue;
    bool busy = false;
    bool stop = false;
    // Read by resource deleters on any thread, so atomic; written only by
    // the game thread at construction and stop.
    std::atomic<bool> threaded{false};
    std::int32_t presents_pending = 0;
    std::uint64_t next_serial = 1;
    std::vector<DeferredRelease> deferred;
    std::vector<CommandList> list_pool;
    std::vector<std::vector<std::uint8_t>> upload_pool;
    // Emptied command arrays of finished batches, so a hand-off does not
    // allocate the next pending list.
    std::vector<std::vector<RenderCommand>> command_pool;
    CopyFunction copy_function;
    std::exception_ptr error;
    std::vector<FrameTiming> timings;
    bool last_occluded = false;
    std::shared_ptr<HostThread::Completion> completion;

    // Game thread only.
    std::vector<RenderCommand> pending;
    std::vector<RenderCommand>* target = nullptr;
    std::uint64_t open_slots = 0;
    std::function<void()> handoff_callback;
    bool in_callback = false;
    std::vector<FrameWait> waits;

    // Render thread only: the sums of the batches of the frame being run.
    double execute_sum = 0.0;
    double present_sum = 0.0;
    std::vector<DeferredRelease> releasing;

    // Where execute and update_buffer commands go: the slot being filled, or
    // the pending list.
    std::vector<RenderCommand>& recording_target() { return target ? *target : pending; }
    // The render thread runs and no device-loss injection is armed: the
    // queued device queues instead of forwarding.
    bool queued_mode() const;

    // Empty command-list storage from the pool, or a new list.
    CommandList take_list();
    // The pooled upload array of smallest capacity that holds `size` bytes,
    // or a new one; filled with the bytes.
    std::vector<std::uint8_t> take_upload(const void* data, std::uint64_t size);
    // Drops the last user's reference: after the batch now being recorded
    // has run when threaded, at once otherwise.
    void defer_release(std::shared_ptr<Resource> resource);
    bool occluded();

    void handoff(bool ends_frame, std::uint64_t frame);
    void flush();
    void run_loop();
};

}  // namespace tovik::gfx
