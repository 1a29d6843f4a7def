#pragma once
// The shared state of one Vulkan logical device: its entry points, queue,
// frame slots, memory blocks, upload chunks, release queue and binding
// state. The device, the swap chain and every resource hold it by shared
// ownership; everything in it is guarded by its recursive mutex.

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gfx_device.h"
#include "vulkan_api.h"

namespace tovik::gfx::vulkan {

class Instance;
class VkBuf;
class VkTex;
class VkSamp;
template <class Base, class Desc>
class VkState;
using VkBlend = VkState<BlendState, BlendDesc>;
using VkDepth = VkState<DepthState, DepthDesc>;
using VkRaster = VkState<RasterState, RasterDesc>;

inline constexpr std::uint32_t frame_slot_count = 3;
inline constexpr std::uint64_t memory_block_size = 64ull << 20;
inline constexpr std::uint64_t dedicated_threshold = 32ull << 20;
inline constexpr std::uint64_t upload_chunk_size = 8ull << 20;
inline constexpr std::uint64_t zero_buffer_size = 64ull << 10;

struct MemoryBlock {
    VkDeviceMemory memory = VK_NULL_HANDLE;
    std::uint64_t size = 0;
    std::uint8_t* mapped = nullptr;
    std::uint32_t uses = 0;
    std::uint32_t pool_key = 0;  // memory type x 2, + 1 for buffers
    bool dedicated = false;
    std::map<std::uint64_t, std::uint64_t> free;  // offset -> length
};

struct Allocation {
    MemoryBlock* block = nullptr;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;

    std::uint8_t* mapped() const { return block && block->mapped ? block->mapped + offset : nullptr; }
};

struct UploadChunk {
    VkBuffer buffer = VK_NULL_HANDLE;
    Allocation memory;
    std::uint64_t capacity = 0;
    std::uint64_t used = 0;
};

struct UploadSpace {
    VkBuffer buffer = VK_NULL_HANDLE;
    std::uint64_t offset = 0;
    std::uint8_t* mapped = nullptr;
};

struct FrameSlot {
    VkCommandPool pool = VK_NULL_HANDLE;
    VkCommandBuffer upload = VK_NULL_HANDLE;
    VkCommandBuffer draw = VK_NULL_HANDLE;
    VkFence fence = VK_NULL_HANDLE;
    VkSemaphore semaphore = VK_NULL_HANDLE;
    std::uint64_t serial = 0;
    bool pending = false;
    bool uploads = false;
    bool draws = false;
    std::vector<UploadChunk> chunks;
};

// Work counters of the back end, read by the statistics and by tests.
struct Counters {
    std::uint64_t submits = 0;
    std::uint64_t waits = 0;
    std::uint64_t barriers = 0;
    std::uint64_t passes = 0;
    std::uint64_t clears = 0;
    std::uint64_t buffer_copies = 0;
    std::uint64_t image_transfers = 0;
    std::uint64_t read_backs = 0;
    std::uint64_t updates = 0;
    std::uint64_t draws = 0;
    std::uint64_t part_submits = 0;
    std::uint64_t pipelines_created = 0;
    std::uint64_t pipeline_lookups = 0;
    std::uint64_t pipeline_binds = 0;
    std::uint64_t descriptor_pushes = 0;
    std::uint64_t viewports = 0;
    std::uint64_t blend_factors = 0;
    std::uint64_t dynamic_state_calls = 0;
    // Milliseconds, measured only while timing is on.
    double wait_ms = 0.0;
    double execute_ms = 0.0;
    double update_ms = 0.0;
    double prepare_ms = 0.0;    // preparing indexed draws
    double draw_call_ms = 0.0;  // recording indexed draw calls
    double pass_ms = 0.0;       // the draw's render pass check or begin
    double pipeline_ms = 0.0;   // finding and binding the draw's pipeline
    double dynamic_ms = 0.0;    // viewport and dynamic state of the draw
    double want_ms = 0.0;       // gathering and comparing the draw's descriptors
    double push_ms = 0.0;       // pushing the changed descriptors
    double bind_ms = 0.0;       // binding the draw's vertex and index buffers
    std::array<std::uint64_t, 32> kind_counts{};
    std::array<double, 32> kind_ms{};
};

// What selects a pipeline beyond its program.
struct PipelineKey {
    std::uint8_t program = 0;
    std::uint8_t colour_targets = 0;
    std::uint64_t blend = 0;  // 0 while blend state is dynamic
    bool wireframe = false;
    std::uint32_t colour_format0 = 0;
    std::uint32_t colour_format1 = 0;
    std::uint32_t depth_format = 0;
    bool depth_stencil = false;
    auto operator<=>(const PipelineKey&) const = default;
};

// The last values sent in the current command buffer, so that unchanged
// state is not sent again. A start of a frame forgets them all.
struct SentState {
    bool valid = false;
    VkPipeline pipeline = VK_NULL_HANDLE;
    bool depth_valid = false;
    bool depth_test = false;
    bool depth_write = false;
    VkCompareOp depth_compare = VK_COMPARE_OP_LESS;
    bool cull_valid = false;
    VkCullModeFlags cull = VK_CULL_MODE_NONE;
    bool blend_valid = false;
    std::uint32_t blend_attachments = 0;
    std::array<VkBool32, 2> blend_enable{};
    std::array<VkColorBlendEquationEXT, 2> blend_equation{};
    std::array<VkColorComponentFlags, 2> write_mask{};
    bool blend_factor_valid = false;
    std::array<float, 4> blend_factor{};
    bool descriptors_valid = false;
    std::array<VkDescriptorBufferInfo, 4> buffers{};
    std::array<VkImageView, 4> views{};
    std::array<VkSampler, 2> samplers{};
    bool vertex_valid = false;
    VkBuffer vertex_buffer = VK_NULL_HANDLE;
    VkDeviceSize vertex_offset = 0;
    VkDeviceSize vertex_stride = 0;
    bool index_valid = false;
    VkBuffer index_buffer = VK_NULL_HANDLE;
    VkDeviceSize index_offset = 0;
};

// What command lists have set; Vulkan calls follow lazily.
struct Bindings {
    struct Target {
        VkTex* texture = nullptr;
        std::uint32_t layer = 0;
    };
    std::array<Target, 2> colour{};
    std::uint32_t colour_count = 0;
    VkTex* depth = nullptr;
    // The target set of the open render pass.
    std::array<Target, 2> pass_colour{};
    std::uint32_t pass_colour_count = 0;
    VkTex* pass_depth = nullptr;
    bool pass_open = false;
    bool targets_changed = false;
    std::uint32_t pass_width = 0;
    std::uint32_t pass_height = 0;

    std::array<float, 6> viewport{};  // x, y, width, height, min depth, max depth
    bool viewport_set = false;
    VkBlend* blend = nullptr;
    std::array<float, 4> blend_factor{1.0f, 1.0f, 1.0f, 1.0f};
    VkDepth* depth_state = nullptr;
    VkRaster* raster = nullptr;
    std::uint8_t program = 0;
    bool program_selected = false;
    VkBuf* vertex_buffer = nullptr;
    std::uint32_t vertex_stride = 0;
    std::uint32_t vertex_offset = 0;
    VkBuf* index_buffer = nullptr;
    std::array<VkBuf*, 4> constant_buffers{};
    std::array<VkTex*, 4> textures{};
    std::array<VkSamp*, 2> samplers{};

    bool pipeline_dirty = true;
    bool dynamic_dirty = true;
    bool descriptors_dirty = true;
    bool vertex_dirty = true;
    bool viewport_dirty = true;
    bool blend_factor_dirty = true;

    void mark_all_dirty() {
        pipeline_dirty = dynamic_dirty = descriptors_dirty = vertex_dirty = true;
        targets_changed = viewport_dirty = blend_factor_dirty = true;
    }
};

class Core {
public:
    Core() = default;
    ~Core();
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    // The loss check every device operation makes at entry (it lets the test
    // hook inject a loss); raises tovik::DeviceLost once the core is lost.
    void enter(const char* label);
    // check_vk with this core's lost flag.
    void check(VkResult result, const char* label);
    // check of a call that made `made`: an object made by a call whose check
    // fails (a loss a test injected after the call succeeded) is destroyed
    // with `destroy` before the failure is raised, so that no child of the
    // device outlives it.
    template <typename Handle, typename Destroy>
    void check_made(VkResult result, const char* label, Handle& made, const Destroy& destroy) {
        try {
            check(result, label);
        } catch (...) {
            if (made != VK_NULL_HANDLE) {
                destroy(made);
                made = VK_NULL_HANDLE;
            }
            throw;
        }
    }
    [[noreturn]] void raise_lost(const char* label);

    // Memory.
    Allocation allocate_memory(const VkMemoryRequirements& requirements,
                               VkMemoryPropertyFlags required, bool buffer, const char* label);
    void release_memory(const Allocation& allocation);
    struct BufferAndMemory {
        VkBuffer buffer = VK_NULL_HANDLE;
        Allocation memory;
    };
    BufferAndMemory create_vk_buffer(std::uint64_t size, VkBufferUsageFlags usage,
                                     bool host_visible, const char* label);
    UploadSpace upload_space(std::uint64_t count, std::uint64_t alignment, const char* label);
    // Runs `release` once the frame being recorded now has completed.
    void release_later(std::function<void()> release);
    void run_releases();

    // Frames.
    FrameSlot& frame() { return slots[current]; }
    std::uint64_t recording_serial() const { return next_serial; }
    void begin_frame();
    std::uint64_t submit(VkSemaphore wait, VkPipelineStageFlags wait_stage, VkSemaphore signal);
    void wait_for_serial(std::uint64_t serial);
    void retire_completed();
    // Submits the frame being recorded and waits until it has completed.
    void finish_frame();

    // Recording on the frame's draw command buffer.
    VkCommandBuffer draw_commands();
    VkCommandBuffer upload_commands();
    void memory_barrier(VkCommandBuffer commands);
    // Ends the open pass and records the owed barrier: what every transfer
    // outside a pass does first.
    void prepare_transfer();
    void end_pass();
    void reset_state();
    void forget_resource(const void* resource);

    std::shared_ptr<Instance> instance;
    DeviceFunctions fn;
    VkPhysicalDevice physical = VK_NULL_HANDLE;
    VkPhysicalDeviceProperties properties{};
    VkPhysicalDeviceMemoryProperties memory_properties{};
    VkDevice device = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;
    std::uint32_t queue_family = 0;
    std::string display_name;
    bool bc = false;
    bool dynamic_blend = false;
    bool swapchain_enabled = false;
    VkFormat depth_format = VK_FORMAT_D24_UNORM_S8_UINT;
    bool lost = false;
    std::recursive_mutex mutex;

    std::array<FrameSlot, frame_slot_count> slots{};
    std::uint32_t current = 0;
    std::uint64_t next_serial = 0;
    std::uint64_t completed_serial = 0;
    std::uint64_t frame_commands = 0;
    std::uint64_t frame_upload_bytes = 0;
    bool barrier_owed = true;

    std::vector<std::unique_ptr<MemoryBlock>> blocks;
    std::vector<UploadChunk> free_chunks;
    std::deque<std::pair<std::uint64_t, std::function<void()>>> releases;

    VkSampler default_sampler = VK_NULL_HANDLE;
    BufferAndMemory zero_buffer;
    std::shared_ptr<Texture> default_texture;        // 1 x 1, one layer
    std::shared_ptr<Texture> default_texture_array;  // 1 x 1, two layers

    std::map<std::string, std::uint32_t> state_ids;  // description bytes -> id
    VkDescriptorSetLayout set_layout = VK_NULL_HANDLE;
    VkPipelineLayout pipeline_layout = VK_NULL_HANDLE;
    std::array<bool, program_count> prepared{};
    std::map<const std::uint32_t*, VkShaderModule> modules;
    std::map<PipelineKey, VkPipeline> pipelines;
    SentState sent;
    Bindings bindings;
    Counters counters;
    std::uint64_t stats_lines = 0;
    bool timing = false;  // TOVIK_VK_STATS was set when the core was made

private:
    void retire_slot(FrameSlot& slot);
    void destroy_chunk(UploadChunk& chunk);
};

// Adds the time from its making to `stop` (or its end) to one of the
// statistics' times, when the core's timing is on; reads no clock
// otherwise.
class StatTimer {
public:
    using Clock = std::chrono::steady_clock;
    StatTimer(const Core& core, double& total_ms)
        : total_(core.timing ? &total_ms : nullptr),
          start_(total_ ? Clock::now() : Clock::time_point{}) {}
    StatTimer(const StatTimer&) = delete;
    StatTimer& operator=(const StatTimer&) = delete;
    ~StatTimer() { stop(); }
    // Adds the time so far (once) and returns it; 0 when timing is off.
    double stop() {
        if (!total_) return 0.0;
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start_).count();
        *total_ += ms;
        total_ = nullptr;
        return ms;
    }

private:
    double* total_;
    Clock::time_point start_;
};

// Device choice, logical device, frame slots and default objects; begins
// the first frame. `surface` is null for an offscreen core.
std::shared_ptr<Core> create_core(std::shared_ptr<Instance> instance, VkSurfaceKHR surface);

// The statistics line, printed on standard output at every
// TOVIK_VK_STATS-th call; resets the counters it printed.
void report_stats(Core& core, const char* label);
// Replaces the interval TOVIK_VK_STATS gives (tests); nullopt restores it.
void override_stats_interval(std::optional<std::uint64_t> interval);

// The core behind a device made by this back end; null for other devices.
Core* core_of(Device& device);

}  // namespace tovik::gfx::vulkan
