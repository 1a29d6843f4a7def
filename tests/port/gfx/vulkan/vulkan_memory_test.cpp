// Memory blocks, upload chunks and deferred release on a real device.

#include <gtest/gtest.h>

#include "vulkan_resources.h"
#include "vulkan_test_support.h"

namespace tovik::gfx::vulkan {
namespace {

using testing_support::VulkanDeviceTest;

constexpr std::uint64_t mib = 1ull << 20;

// Tests compare this count before and after a step instead of expecting a fixed number, so blocks
// that were already in the core don't disturb them.
std::size_t blocks_of_key(const Core& core, std::uint32_t key, bool dedicated) {
    std::size_t count = 0;
    for (const auto& block : core.blocks) {
        if (block->pool_key == key && block->dedicated == dedicated) ++count;
    }
    return count;
}

// Compares addresses only and never reads through `block`, so a test may ask about a block that
// has already been freed.
bool has_block(const Core& core, const MemoryBlock* block) {
    for (const auto& b : core.blocks) {
        if (b.get() == block) return true;
    }
    return false;
}

TEST_F(VulkanDeviceTest, BlocksAreCarvedFirstFitCoalescedAndFreedWhenEmpty) {
    Core& c = core();
    std::lock_guard lock(c.mutex);
    // Half-block requests until one opens a new block: the older blocks of
    // the key then have no room for such a request.
    const VkMemoryRequirements half{32 * mib, 256, ~0u};
    std::vector<Allocation> fillers;
    Allocation a = c.allocate_memory(half, 0, true, "Allocate");
    // An allocation at offset 0 that is its block's sole use has the block to itself. One that
    // lands in a partly used block fails a condition and is kept as a filler, so the space it
    // plugged stays plugged.
    while (a.offset != 0 || a.block->uses != 1) {
        fillers.push_back(a);
        a = c.allocate_memory(half, 0, true, "Allocate");
    }
    const std::uint32_t key = a.block->pool_key;
    EXPECT_EQ(key % 2, 1u);  // a buffer key
    EXPECT_EQ(a.block->size, 64 * mib);
    EXPECT_FALSE(a.block->dedicated);
    // `a` covers 0 to 32 MiB and `b` 32 to 64 MiB, which fills the block, so the next request has
    // to go to another one.
    const Allocation b = c.allocate_memory(half, 0, true, "Allocate");
    EXPECT_EQ(b.block, a.block);
    EXPECT_EQ(b.offset, 32 * mib);
    const std::size_t blocks = blocks_of_key(c, key, false);
    const Allocation extra = c.allocate_memory(half, 0, true, "Allocate");
    EXPECT_NE(extra.block, a.block);
    EXPECT_EQ(extra.offset, 0u);
    EXPECT_EQ(blocks_of_key(c, key, false), blocks + 1);

    // An empty block goes while another block of its key exists.
    c.release_memory(extra);
    EXPECT_EQ(blocks_of_key(c, key, false), blocks);

    // The freed range is found again, aligned, and ranges merge on release.
    c.release_memory(a);
    // Half the size of the hole `a` left, so the hole is split if the request lands there. It may
    // also land in another block with 16 MiB to spare, so the offset is checked only in the first
    // case.
    const VkMemoryRequirements aligned{16 * mib, 8 * mib, ~0u};
    const Allocation again = c.allocate_memory(aligned, 0, true, "Allocate");
    if (again.block == a.block) {
        EXPECT_EQ(again.offset % (8 * mib), 0u);
        c.release_memory(again);
    } else {
        c.release_memory(again);
    }
    // `b` still holds this block. The check comes before the reads below, which go through the
    // pointer.
    ASSERT_TRUE(has_block(c, a.block));
    // The free list maps offset to size. Had the 16 MiB piece not merged back, there would be two
    // entries, 0 and 16 MiB, instead of one of 32 MiB.
    ASSERT_EQ(a.block->free.size(), 1u);
    EXPECT_EQ(a.block->free.begin()->first, 0u);
    EXPECT_EQ(a.block->free.begin()->second, 32 * mib);
    const MemoryBlock* fresh = a.block;
    c.release_memory(b);
    EXPECT_FALSE(has_block(c, fresh));
    // Held until now so that no older block could take the half-block requests above.
    for (const Allocation& filler : fillers) c.release_memory(filler);
}

TEST_F(VulkanDeviceTest, ImagesAndBuffersNeverShareABlock) {
    Core& c = core();
    std::lock_guard lock(c.mutex);
    // Both requests are identical and allow every memory type, so only the buffer or image flag
    // can separate them.
    const VkMemoryRequirements small{4096, 256, ~0u};
    const Allocation buffer = c.allocate_memory(small, 0, true, "Allocate");
    const Allocation image = c.allocate_memory(small, 0, false, "Allocate");
    EXPECT_NE(buffer.block, image.block);
    EXPECT_EQ(buffer.block->pool_key, image.block->pool_key + 1);
    c.release_memory(buffer);
    c.release_memory(image);
}

TEST_F(VulkanDeviceTest, NoMemoryTypeWithTheRequiredPropertiesIsAnError) {
    Core& c = core();
    std::lock_guard lock(c.mutex);
    // Zero type bits rule out every memory type, so the request fails whatever the device offers.
    const VkMemoryRequirements none{4096, 256, 0u};
    try {
        c.allocate_memory(none, 0, true, "Allocate");
        FAIL() << "allocated without a memory type";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "gfx vulkan: no suitable memory type");
    }
}

TEST_F(VulkanDeviceTest, LargeImageHasItsOwnBlockFreedWhenItsFrameCompletes) {
    TextureDesc desc;
    desc.width = 8192;
    desc.height = 4097;  // 33,562,624 bytes of R8: above 32 MiB
    desc.format = format_r8;
    desc.bind = bind_sampled;
    auto texture = device->create_texture(desc, nullptr, {"Large texture"});
    // A copy, because the texture that owns the allocation is destroyed before the block is looked
    // up again.
    const Allocation memory = static_cast<VkTex&>(*texture).image_memory;
    ASSERT_NE(memory.block, nullptr);
    EXPECT_TRUE(memory.block->dedicated);
    EXPECT_GE(memory.block->size, 33554433u);
    EXPECT_EQ(memory.block->size, memory.size);
    const MemoryBlock* block = memory.block;
    texture.reset();
    EXPECT_TRUE(has_block(core(), block));  // the frame that may use it is still open
    finish();
    EXPECT_FALSE(has_block(core(), block));
}

TEST_F(VulkanDeviceTest, UploadChunksAreSharedInAFrameAndRecycledAfterIt) {
    Core& c = core();
    std::lock_guard lock(c.mutex);
    // Completes earlier work first, so the chunk and byte counts below start with an empty frame.
    finish();
    const std::size_t idle = c.free_chunks.size();
    const UploadSpace first = c.upload_space(100, 16, "Upload");
    const UploadSpace second = c.upload_space(100, 16, "Upload");
    EXPECT_EQ(second.buffer, first.buffer);
    EXPECT_EQ(second.offset, 112u);  // 100 rounded up to 16
    // Counts the bytes asked for, not the 12 bytes of padding between the two spaces.
    EXPECT_EQ(c.frame_upload_bytes, 200u);
    // More than a standard chunk holds, so it gets a chunk of exactly its own size.
    const UploadSpace large = c.upload_space(9 * mib, 16, "Upload");
    EXPECT_NE(large.buffer, first.buffer);
    EXPECT_EQ(large.offset, 0u);
    ASSERT_EQ(c.frame().chunks.size(), 2u);
    EXPECT_EQ(c.frame().chunks[1].capacity, 9 * mib);
    // The small uploads used an idle chunk if there was one. With 3 idle, 3 - 1 + 1 leaves 3; with
    // none, a new chunk joins the list and leaves 1.
    const std::size_t taken_from_idle = idle > 0 ? 1 : 0;
    c.finish_frame();
    // The 8 MiB chunk is idle again; the larger one is gone.
    EXPECT_EQ(c.free_chunks.size(), idle - taken_from_idle + 1);
    for (const UploadChunk& chunk : c.free_chunks) {
        EXPECT_EQ(chunk.capacity, upload_chunk_size);
        EXPECT_EQ(chunk.used, 0u);
    }
}

TEST_F(VulkanDeviceTest, DestroyedResourcesWaitForTheirFrame) {
    auto buffer = device->create_buffer({1 << 20, usage_immutable, bind_vertex}, nullptr, "Doomed");
    const Allocation memory = static_cast<VkBuf&>(*buffer).local_memory();
    const std::uint32_t uses = memory.block->uses;
    const std::uint64_t serial = core().recording_serial();
    buffer.reset();
    ASSERT_FALSE(core().releases.empty());
    EXPECT_EQ(core().releases.back().first, serial);
    // Destroying the buffer only queues the release, so its range stays taken until the frame
    // completes.
    EXPECT_EQ(memory.block->uses, uses);
    finish();
    EXPECT_TRUE(core().releases.empty());
    // The release may have emptied the block and freed it, so its count is read only if the core
    // still lists it.
    if (has_block(core(), memory.block)) {
        EXPECT_EQ(memory.block->uses, uses - 1);
    }
}

}  // namespace
}  // namespace tovik::gfx::vulkan
