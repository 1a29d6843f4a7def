// Buffers: device-local ones written through upload space, and versioned
// ones that take a fresh version for every write so that no write waits for
// the GPU.

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "vulkan_resources.h"

namespace tovik::gfx::vulkan {
namespace {

// The threshold is 256 KiB and the comparison in create is strict, so a default vertex or index
// buffer of exactly 262144 bytes is still versioned.
constexpr std::uint64_t large_vertex_buffer = 256ull << 10;
constexpr VkBufferUsageFlags all_buffer_uses =
    VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT |
    VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;

// Rounds up to a multiple that need not be a power of two; 300 with 256 gives 555 / 256 * 256 =
// 512, and 512 stays 512.
std::uint64_t round_up(std::uint64_t value, std::uint64_t multiple) {
    return (value + multiple - 1) / multiple * multiple;
}

}  // namespace

VkBuf::VkBuf(std::shared_ptr<Core> core, const BufferDesc& desc)
    : Buffer(desc), core_(std::move(core)) {}

void VkBuf::create(const void* initial, const char* label) {
    Core& core = *core_;
    const BufferDesc& d = desc();
    // Vulkan accepts no empty buffer, so a size of 0 is created with 4 bytes; desc().size keeps
    // the requested size and still bounds the writes.
    const std::uint64_t size4 = std::max<std::uint64_t>(d.size, 4);
    const bool vertex_or_index = (d.bind & (bind_vertex | bind_index)) != 0;
    // Usage codes beyond staging count as default.
    const std::uint8_t usage = d.usage > usage_staging ? usage_default : d.usage;
    const bool local = usage == usage_immutable ||
                       (usage == usage_default && vertex_or_index && size4 > large_vertex_buffer);
    if (local) {
        local_size_ = round_up(size4, 4);
        // Transfer source too, so that its contents can be copied out.
        local_ = core.create_vk_buffer(
            local_size_,
            VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT | all_buffer_uses,
            false, label);
        const VkCommandBuffer upload = core.upload_commands();
        if (initial && d.size > 0) {
            const UploadSpace space = core.upload_space(d.size, 16, label);
            std::memcpy(space.mapped, initial, static_cast<std::size_t>(d.size));
            const VkBufferCopy copy{space.offset, 0, d.size};
            core.fn.vkCmdCopyBuffer(upload, space.buffer, local_.buffer, 1, &copy);
        } else {
            // VK_WHOLE_SIZE rounds a fill down to whole words, which is why local_size_ was made a
            // multiple of 4: the fill then reaches the last byte.
            core.fn.vkCmdFillBuffer(upload, local_.buffer, 0, VK_WHOLE_SIZE, 0);
        }
        // The upload buffer runs ahead of the draw buffer in a submission, so this barrier makes
        // the contents visible to draws recorded in the same frame.
        core.memory_barrier(upload);
        return;
    }
    versioned_ = true;
    const std::uint64_t alignment =
        std::max<std::uint64_t>(256, core.properties.limits.minUniformBufferOffsetAlignment);
    // Versions sit side by side in one chunk, and each start has to be a legal uniform buffer
    // offset.
    stride_ = round_up(size4, alignment);
    take_version();
    std::memset(current_.mapped, 0, static_cast<std::size_t>(stride_));
    if (initial && d.size > 0) std::memcpy(current_.mapped, initial, static_cast<std::size_t>(d.size));
}

// Makes another version current. The contents of the new one are undefined, so each caller fills
// it afterwards.
void VkBuf::take_version() {
    Core& core = *core_;
    // Versions are retired with rising serials, so the oldest is in front and the loop can stop at
    // the first one the GPU may still read.
    while (!free_.empty() && free_.front().retire_serial <= core.completed_serial) {
        ready_.push_back(free_.front());
        free_.pop_front();
    }
    if (ready_.empty()) {
        // The first chunk holds 2 versions and later ones as many as exist already, so the total
        // goes 2, 4, 8, 16.
        const std::uint64_t n = std::max<std::uint64_t>(2, total_versions_);
        const Core::BufferAndMemory chunk = core.create_vk_buffer(
            n * stride_, VK_BUFFER_USAGE_TRANSFER_SRC_BIT | all_buffer_uses, true, "Create a buffer");
        chunks_.push_back(chunk);
        // Pushed from last to first because versions are taken from the back: offset 0 is used
        // first.
        for (std::uint64_t i = n; i-- > 0;) {
            ready_.push_back({chunk.buffer, i * stride_, chunk.memory.mapped() + i * stride_, 0});
        }
        total_versions_ += n;
    }
    if (has_current_) {
        // Commands in the frame being recorded may refer to the old version, so it is free only
        // once that frame's serial has completed.
        current_.retire_serial = core.recording_serial();
        free_.push_back(current_);
    }
    current_ = ready_.back();
    ready_.pop_back();
    has_current_ = true;
}

void VkBuf::write(const void* data, std::uint64_t count, std::uint64_t offset, bool partial) {
    Core& core = *core_;
    const std::uint64_t size = desc().size;
    if (!partial) offset = 0;
    if (offset >= size) return;
    // Clamps to the end of the buffer: 20 bytes at offset 90 of a 100-byte buffer write 10.
    const std::uint64_t length = std::min(count, size - offset);
    if (!versioned_) {
        if (length == 0) return;
        core.prepare_transfer();
        const UploadSpace space = core.upload_space(length, 16, "Upload buffer data");
        std::memcpy(space.mapped, data, static_cast<std::size_t>(length));
        const VkBufferCopy copy{space.offset, offset, length};
        core.fn.vkCmdCopyBuffer(core.draw_commands(), space.buffer, local_.buffer, 1, &copy);
        ++core.counters.buffer_copies;
        core.barrier_owed = true;
        return;
    }
    if (!partial) {
        take_version();
        if (length > 0) std::memcpy(current_.mapped, data, static_cast<std::size_t>(length));
        shadow_stale_ = true;
        return;
    }
    if (shadow_.size() != size) {
        shadow_.resize(static_cast<std::size_t>(size), 0);
        if (has_current_) shadow_stale_ = true;
    }
    // A fresh version lacks the bytes around a partial write, so the shadow supplies them. It is
    // read back from the mapped version only after a whole write; successive partial writes reuse
    // it.
    if (shadow_stale_) {
        std::memcpy(shadow_.data(), current_.mapped, shadow_.size());
        shadow_stale_ = false;
    }
    if (length > 0) std::memcpy(shadow_.data() + offset, data, static_cast<std::size_t>(length));
    take_version();
    std::memcpy(current_.mapped, shadow_.data(), shadow_.size());
}

void VkBuf::queue_release() {
    Core& core = *core_;
    Core* c = core_.get();
    if (!versioned_) {
        const Core::BufferAndMemory local = local_;
        if (local.buffer == VK_NULL_HANDLE) return;
        // The release runs after this object is gone, so it captures copies of the handles, and
        // the core as a plain pointer because the queue belongs to that core.
        core.release_later([c, local] {
            c->fn.vkDestroyBuffer(c->device, local.buffer, nullptr);
            c->release_memory(local.memory);
        });
        return;
    }
    const std::vector<Core::BufferAndMemory> chunks = chunks_;
    if (chunks.empty()) return;
    core.release_later([c, chunks] {
        for (const auto& chunk : chunks) c->fn.vkDestroyBuffer(c->device, chunk.buffer, nullptr);
        for (const auto& chunk : chunks) c->release_memory(chunk.memory);
    });
}

VkBuf::~VkBuf() {
    std::lock_guard lock(core_->mutex);
    // Bindings hold plain pointers, so they are cleared before the handles are queued for release.
    core_->forget_resource(this);
    queue_release();
}

std::shared_ptr<Buffer> create_vulkan_buffer(const std::shared_ptr<Core>& core,
                                             const BufferDesc& desc, const void* initial,
                                             const char* label) {
    // A failed step leaves the partly made buffer to its destructor, which
    // queues whatever it holds for release.
    auto buffer = std::make_shared<VkBuf>(core, desc);
    buffer->create(initial, label);
    return buffer;
}

}  // namespace tovik::gfx::vulkan
