// Buffers on a real device: which form a buffer takes, its contents after
// creation and writes, and the version ring that keeps writes from waiting.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "command_recording.h"
#include "vulkan_resources.h"
#include "vulkan_test_support.h"

namespace tovik::gfx::vulkan {
namespace {

using testing_support::VulkanDeviceTest;

std::vector<std::uint8_t> counting(std::size_t size, std::uint8_t start) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(start + i * 7);
    return bytes;
}

TEST_F(VulkanDeviceTest, BufferFormFollowsUsageBindAndSize) {
    const std::uint64_t alignment =
        std::max<std::uint64_t>(256, core().properties.limits.minUniformBufferOffsetAlignment);
    struct Case {
        const char* what;
        BufferDesc desc;
        bool versioned;
        std::uint64_t stride;  // of a versioned buffer; rounded size of a local one
    };
    const Case cases[] = {
        {"default vertex of 256 KiB", {262144, usage_default, bind_vertex}, true, 262144},
        {"default vertex above 256 KiB", {262148, usage_default, bind_vertex}, false, 262148},
        {"default index above 256 KiB", {262150, usage_default, bind_index}, false, 262152},
        {"default constant of 1 MiB", {1 << 20, usage_default, bind_constant}, true, 1 << 20},
        {"immutable", {10, usage_immutable, bind_vertex}, false, 12},
        {"immutable of 0 bytes", {0, usage_immutable, bind_vertex}, false, 4},
        {"dynamic vertex of 1 MiB", {1 << 20, usage_dynamic, bind_vertex}, true, 1 << 20},
        {"staging", {100, usage_staging, 0}, true, alignment},
        {"3-byte constant", {3, usage_dynamic, bind_constant}, true, alignment},
        {"unknown usage counts as default", {300000, 9, bind_vertex}, false, 300000},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> initial = counting(static_cast<std::size_t>(c.desc.size), 1);
        auto buffer = device->create_buffer(c.desc, c.desc.size ? initial.data() : nullptr, c.what);
        auto& vk = static_cast<VkBuf&>(*buffer);
        EXPECT_EQ(vk.versioned(), c.versioned) << c.what;
        EXPECT_EQ(vk.versioned() ? vk.stride() : vk.local_size(), c.stride) << c.what;
        EXPECT_EQ(read_buffer(*buffer), initial) << c.what;
    }
}

TEST_F(VulkanDeviceTest, BuffersWithoutDataStartAsZeros) {
    for (const BufferDesc& desc : {BufferDesc{64, usage_dynamic, bind_constant},
                                   BufferDesc{300000, usage_default, bind_vertex}}) {
        auto buffer = device->create_buffer(desc, nullptr, "Zero buffer");
        EXPECT_EQ(read_buffer(*buffer), std::vector<std::uint8_t>(desc.size, 0)) << desc.size;
    }
    // A versioned buffer's whole first version is cleared, past its size too.
    auto small = device->create_buffer({3, usage_dynamic, bind_constant}, counting(3, 9).data(), "Small");
    const auto& version = static_cast<VkBuf&>(*small).current_version();
    const std::vector<std::uint8_t> tail(version.mapped + 3, version.mapped + 256);
    EXPECT_EQ(tail, std::vector<std::uint8_t>(253, 0));
}

TEST_F(VulkanDeviceTest, PartialWritesKeepTheOtherBytesAndWritesPastTheEndDoNothing) {
    struct Case {
        const char* what;
        BufferDesc desc;
    };
    const Case cases[] = {
        {"versioned", {64, usage_dynamic, bind_constant}},
        {"device-local", {64, usage_immutable, bind_vertex}},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> first = counting(64, 1);
        auto buffer = device->create_buffer(c.desc, first.data(), c.what);
        CommandList list;
        const std::vector<std::uint8_t> eight = counting(8, 200);
        record_update_buffer(list, *buffer, eight, true, 16);
        device->execute(list);
        std::vector<std::uint8_t> expected = first;
        std::copy(eight.begin(), eight.end(), expected.begin() + 16);
        EXPECT_EQ(read_buffer(*buffer), expected) << c.what;

        // A second partial write builds on the first.
        const std::vector<std::uint8_t> four = counting(4, 100);
        record_update_buffer(list, *buffer, four, true, 60);
        device->execute(list);
        std::copy(four.begin(), four.end(), expected.begin() + 60);
        EXPECT_EQ(read_buffer(*buffer), expected) << c.what;

        // A write at the end of the buffer changes nothing, not even the version.
        auto& vk = static_cast<VkBuf&>(*buffer);
        const std::uint64_t versions = vk.total_versions();
        const std::uint8_t* mapped = vk.current_version().mapped;
        record_update_buffer(list, *buffer, {}, true, 64);
        device->execute(list);
        EXPECT_EQ(read_buffer(*buffer), expected) << c.what;
        EXPECT_EQ(vk.total_versions(), versions) << c.what;
        EXPECT_EQ(vk.current_version().mapped, mapped) << c.what;

        // A whole write replaces from the start.
        device->update_buffer(*buffer, four.data(), 4, "Whole write");
        const std::vector<std::uint8_t> now = read_buffer(*buffer);
        EXPECT_TRUE(std::equal(four.begin(), four.end(), now.begin())) << c.what;
    }
}

TEST_F(VulkanDeviceTest, VersionRingGrowsToFourWithThreeFramesInFlightAndStays) {
    auto buffer = device->create_buffer({16, usage_dynamic, bind_constant}, nullptr, "Ring");
    auto& vk = static_cast<VkBuf&>(*buffer);
    EXPECT_EQ(vk.total_versions(), 2u);
    std::vector<std::uint64_t> totals;
    std::vector<const std::uint8_t*> seen;
    for (std::uint8_t frame = 0; frame < 12; ++frame) {
        const std::vector<std::uint8_t> bytes(16, frame);
        device->update_buffer(*buffer, bytes.data(), bytes.size(), "Ring write");
        EXPECT_EQ(read_buffer(*buffer), bytes);
        totals.push_back(vk.total_versions());
        seen.push_back(vk.current_version().mapped);
        std::lock_guard lock(core().mutex);
        core().submit(VK_NULL_HANDLE, 0, VK_NULL_HANDLE);
    }
    EXPECT_EQ(totals, (std::vector<std::uint64_t>{2, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}));
    // Four versions in turn: no version is written while a frame in flight
    // may still read it.
    for (std::size_t i = 4; i < seen.size(); ++i) EXPECT_EQ(seen[i], seen[i - 4]) << i;
    for (std::size_t i = 1; i < 4; ++i) EXPECT_NE(seen[i], seen[0]) << i;
}

TEST_F(VulkanDeviceTest, AfterABurstOfWritesAFrameAtATimeGoesBackToTheFewVersionsItNeeds) {
    // A frame that writes one buffer many times makes many versions; the
    // frames after it, writing it once each, must keep to the four one write
    // a frame needs. Walking through every version made would bring all of
    // their pages into memory as a level plays.
    auto buffer = device->create_buffer({4096, usage_dynamic, bind_constant}, nullptr, "Burst");
    auto& vk = static_cast<VkBuf&>(*buffer);
    std::vector<std::uint8_t> bytes(4096, 1);
    for (int write = 0; write < 20; ++write) {
        device->update_buffer(*buffer, bytes.data(), bytes.size(), "Burst write");
    }
    {
        std::lock_guard lock(core().mutex);
        core().submit(VK_NULL_HANDLE, 0, VK_NULL_HANDLE);
    }
    ASSERT_GE(vk.total_versions(), 20u);
    std::vector<const std::uint8_t*> seen;
    for (std::uint8_t frame = 0; frame < 24; ++frame) {
        bytes.assign(bytes.size(), frame);
        device->update_buffer(*buffer, bytes.data(), bytes.size(), "Frame write");
        EXPECT_EQ(read_buffer(*buffer), bytes);
        seen.push_back(vk.current_version().mapped);
        std::lock_guard lock(core().mutex);
        core().submit(VK_NULL_HANDLE, 0, VK_NULL_HANDLE);
    }
    // The frames in flight may still read the versions before; past the
    // first few frames only four versions take turns.
    std::sort(seen.begin() + 8, seen.end());
    EXPECT_EQ(std::unique(seen.begin() + 8, seen.end()) - (seen.begin() + 8), 4);
}

TEST_F(VulkanDeviceTest, OptionValueStaysWithTheBuffer) {
    auto buffer = device->create_buffer({16, usage_dynamic, bind_vertex}, nullptr, "Option");
    device->set_option(*buffer, 0x1234'5678'9ABCull);
    EXPECT_EQ(static_cast<VkBuf&>(*buffer).option, 0x1234'5678'9ABCull);
}

}  // namespace
}  // namespace tovik::gfx::vulkan
