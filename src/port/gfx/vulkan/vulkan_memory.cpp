// Device memory blocks, upload chunks and the release queue of a core.

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "vulkan_core.h"

namespace tovik::gfx::vulkan {
namespace {

// Works for alignments that are not powers of two: 100 aligned to 64 gives 128, and 0 or 1 leaves
// the value as it is. Near the top of the range the sum wraps to a smaller number, which
// allocate_memory tests for.
std::uint64_t align_up(std::uint64_t value, std::uint64_t alignment) {
    if (alignment <= 1) return value;
    return (value + alignment - 1) / alignment * alignment;
}

}  // namespace

// Takes the first memory type that the resource accepts and that has the required flags, then
// hands out a piece of a shared block or, for large sizes, a block of its own. Give the result
// back through release_memory exactly once.
Allocation Core::allocate_memory(const VkMemoryRequirements& requirements,
                                 VkMemoryPropertyFlags required, bool buffer, const char* label) {
    std::uint32_t type = memory_properties.memoryTypeCount;
    for (std::uint32_t i = 0; i < memory_properties.memoryTypeCount; ++i) {
        if ((requirements.memoryTypeBits & (1u << i)) &&
            (memory_properties.memoryTypes[i].propertyFlags & required) == required) {
            type = i;
            break;
        }
    }
    if (type == memory_properties.memoryTypeCount) {
        throw std::runtime_error("gfx vulkan: no suitable memory type");
    }
    // Buffers and other resources get separate pools: type 3 gives key 7 for buffers and 6 for the
    // rest. Neighbours in a block are then of one kind, so Vulkan's bufferImageGranularity spacing
    // between them does not come up.
    const std::uint32_t key = type * 2 + (buffer ? 1 : 0);
    const std::uint64_t size = requirements.size;
    const std::uint64_t alignment = requirements.alignment;

    auto make_block = [&](std::uint64_t block_size, bool dedicated) {
        VkMemoryAllocateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
        info.allocationSize = block_size;
        info.memoryTypeIndex = type;
        auto block = std::make_unique<MemoryBlock>();
        check_made(fn.vkAllocateMemory(device, &info, nullptr, &block->memory), label,
                   block->memory, [this](VkDeviceMemory m) { fn.vkFreeMemory(device, m, nullptr); });
        // Tests the flags of the chosen type, not the requested ones, so device-local memory that
        // happens to be host visible is mapped too. Vulkan allows one mapping per memory object at
        // a time, so the block is mapped once, whole, and its allocations share the pointer.
        if (memory_properties.memoryTypes[type].propertyFlags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) {
            void* mapped = nullptr;
            const VkResult result = fn.vkMapMemory(device, block->memory, 0, VK_WHOLE_SIZE, 0, &mapped);
            // The block is not in the list yet, so its memory has to be freed here before the
            // check reports the failure.
            if (result < 0) fn.vkFreeMemory(device, block->memory, nullptr);
            check(result, label);
            block->mapped = static_cast<std::uint8_t*>(mapped);
        }
        block->size = block_size;
        block->pool_key = key;
        block->dedicated = dedicated;
        // The list holds owning pointers, so the raw block pointers kept in allocations stay valid
        // while it grows or shrinks around them.
        blocks.push_back(std::move(block));
        return blocks.back().get();
    };

    // A size equal to the threshold still goes to a shared block. A dedicated block starts with
    // one use and no free ranges, so its first release frees it.
    if (size > dedicated_threshold) {
        MemoryBlock* block = make_block(size, true);
        block->uses = 1;
        return {block, 0, size};
    }

    // First fit over the shared blocks of the key, oldest block first.
    auto carve = [&](MemoryBlock& block) -> std::optional<Allocation> {
        for (auto it = block.free.begin(); it != block.free.end(); ++it) {
            const std::uint64_t start = it->first;
            const std::uint64_t length = it->second;
            const std::uint64_t aligned = align_up(start, alignment);
            // The tests run in this order because the numbers are unsigned: the padding must be
            // known to fit before it is subtracted from the length.
            if (aligned < start || aligned - start > length || length - (aligned - start) < size) {
                continue;
            }
            const std::uint64_t end = start + length;
            // A free range from 100 with length 1000, asked for 512 bytes aligned to 256, gives
            // offset 256 and leaves two ranges: 100 with length 156 and 768 with length 332. The
            // padding stays in the free list, so release_memory can join it again.
            block.free.erase(it);
            if (aligned > start) block.free.emplace(start, aligned - start);
            if (aligned + size < end) block.free.emplace(aligned + size, end - (aligned + size));
            ++block.uses;
            return Allocation{&block, aligned, size};
        }
        return std::nullopt;
    };
    for (auto& block : blocks) {
        if (block->dedicated || block->pool_key != key) continue;
        if (auto found = carve(*block)) return *found;
    }
    MemoryBlock* block = make_block(memory_block_size, false);
    block->free.emplace(0, memory_block_size);
    // The result is dereferenced unchecked: offset 0 meets any alignment, and the size fits as
    // long as dedicated_threshold does not exceed memory_block_size.
    return *carve(*block);
}

// Returns a range to its block, joining it with free neighbours, and frees the block's memory when
// nothing uses it. The GPU must be done with the range by then. An allocation without a block is
// ignored.
void Core::release_memory(const Allocation& allocation) {
    MemoryBlock* block = allocation.block;
    if (!block) return;
    if (!block->dedicated) {
        std::uint64_t offset = allocation.offset;
        std::uint64_t length = allocation.size;
        // Free ranges are keyed by offset and do not touch one another, so looking at one
        // neighbour on each side is enough. Releasing 512 bytes at 256 between free ranges 100
        // (length 156) and 768 (length 332) first gives 100 with length 668, then 100 with length
        // 1000.
        auto next = block->free.lower_bound(offset);
        if (next != block->free.begin()) {
            auto before = std::prev(next);
            if (before->first + before->second == offset) {
                offset = before->first;
                length += before->second;
                block->free.erase(before);
            }
        }
        // Searches from the end of the original allocation, because offset and length may have
        // changed in the merge above.
        next = block->free.find(allocation.offset + allocation.size);
        if (next != block->free.end()) {
            length += next->second;
            block->free.erase(next);
        }
        block->free.emplace(offset, length);
    }
    if (block->uses > 0) --block->uses;
    if (block->uses != 0) return;
    if (!block->dedicated) {
        // The last empty block of each key stays for reuse.
        std::size_t same_key = 0;
        for (const auto& other : blocks) {
            // Counts the block itself and blocks still in use, so an emptied block is freed as
            // soon as another shared block has its key, even a full one.
            if (!other->dedicated && other->pool_key == block->pool_key) ++same_key;
        }
        if (same_key < 2) return;
    }
    // Freeing the memory also ends its mapping. The entry is erased afterwards, since that
    // destroys the MemoryBlock that block points to.
    fn.vkFreeMemory(device, block->memory, nullptr);
    for (auto it = blocks.begin(); it != blocks.end(); ++it) {
        if (it->get() == block) {
            blocks.erase(it);
            break;
        }
    }
}

Core::BufferAndMemory Core::create_vk_buffer(std::uint64_t size, VkBufferUsageFlags usage,
                                             bool host_visible, const char* label) {
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = size;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    BufferAndMemory made;
    check_made(fn.vkCreateBuffer(device, &info, nullptr, &made.buffer), label, made.buffer,
               [this](VkBuffer b) { fn.vkDestroyBuffer(device, b, nullptr); });
    try {
        VkMemoryRequirements requirements{};
        fn.vkGetBufferMemoryRequirements(device, made.buffer, &requirements);
        // Host-coherent memory makes writes through the mapped pointer visible to the device
        // without explicit flushes.
        const VkMemoryPropertyFlags flags =
            host_visible ? VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT
                         : VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
        made.memory = allocate_memory(requirements, flags, true, label);
        const VkResult bound = fn.vkBindBufferMemory(device, made.buffer, made.memory.block->memory,
                                                     made.memory.offset);
        // The memory goes back here because the handler below destroys just the buffer; it also
        // serves a failed allocate_memory, where there is no memory to return.
        if (bound < 0) release_memory(made.memory);
        check(bound, label);
    } catch (...) {
        fn.vkDestroyBuffer(device, made.buffer, nullptr);
        throw;
    }
    return made;
}

// Hands out mapped staging space that lasts until the current frame slot is retired. It tries the
// slot's newest chunk, then a pooled one, then creates one; gaps at the end of older chunks are
// not revisited.
UploadSpace Core::upload_space(std::uint64_t count, std::uint64_t alignment, const char* label) {
    frame_upload_bytes += count;
    FrameSlot& slot = frame();
    if (!slot.chunks.empty()) {
        UploadChunk& last = slot.chunks.back();
        const std::uint64_t offset = align_up(last.used, alignment);
        // The offset is compared first, since alignment can push it past the capacity and the
        // unsigned subtraction would wrap. With 100 bytes used and an alignment of 16, the data
        // starts at 112.
        if (offset <= last.capacity && last.capacity - offset >= count) {
            last.used = offset + count;
            return {last.buffer, offset, last.memory.mapped() + offset};
        }
    }
    UploadChunk chunk;
    // Pooled chunks have the standard capacity, so a larger request skips them and gets a chunk of
    // exactly its own size. Data in a fresh chunk starts at 0, which suits any alignment.
    if (count <= upload_chunk_size && !free_chunks.empty()) {
        chunk = free_chunks.back();
        free_chunks.pop_back();
    } else {
        chunk.capacity = std::max(upload_chunk_size, count);
        const BufferAndMemory made =
            create_vk_buffer(chunk.capacity, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, true, label);
        chunk.buffer = made.buffer;
        chunk.memory = made.memory;
    }
    chunk.used = count;
    slot.chunks.push_back(chunk);
    return {chunk.buffer, 0, chunk.memory.mapped()};
}

// The buffer goes before the memory it is bound to, as the range may be handed out again at once.
void Core::destroy_chunk(UploadChunk& chunk) {
    fn.vkDestroyBuffer(device, chunk.buffer, nullptr);
    release_memory(chunk.memory);
    chunk = {};
}

// Call it once the GPU has finished the slot's work, because the chunks are offered for
// overwriting straight away. Standard chunks return to the pool; oversized ones are destroyed, so
// one big upload does not hold its memory.
void Core::retire_slot(FrameSlot& slot) {
    for (UploadChunk& chunk : slot.chunks) {
        if (chunk.capacity == upload_chunk_size) {
            chunk.used = 0;
            free_chunks.push_back(chunk);
        } else {
            destroy_chunk(chunk);
        }
    }
    slot.chunks.clear();
}

// Tags the release with next_serial, so it waits until completed_serial has reached that value.
void Core::release_later(std::function<void()> release) {
    releases.emplace_back(next_serial, std::move(release));
}

// Stops at the first entry that is not due, which relies on serials entering the queue in rising
// order.
void Core::run_releases() {
    while (!releases.empty() && releases.front().first <= completed_serial) {
        // The entry is moved out and removed before it runs, so a release may queue further ones,
        // and one that throws is not run a second time.
        std::function<void()> release = std::move(releases.front().second);
        releases.pop_front();
        release();
    }
}

}  // namespace tovik::gfx::vulkan
