#pragma once
// Shared fixtures of the Vulkan tests: lavapipe and the validation layer
// are chosen before the first instance, every device test fails when the
// layer reported anything during it, and fake loaders play missing or old
// loaders and devices that lack a feature.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gfx_device.h"
#include "vulkan_core.h"
#include "vulkan_loader.h"

namespace tovik::gfx::vulkan::testing_support {

// Text the validation layer wrote since `from` (its log's byte offset).
std::string validation_messages_since(std::uintmax_t from);
std::uintmax_t validation_log_size();

// An offscreen device on the test's Vulkan, or a skip when there is none.
class VulkanDeviceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    Core& core() { return *core_of(*device); }
    // Submits the frame being recorded and waits for it.
    void finish() { device->wait_idle(); }
    // The bytes of a buffer, read through a host-visible copy.
    std::vector<std::uint8_t> read_buffer(Buffer& buffer);
    // Copies a texture into a fresh staging twin and reads one subresource
    // as tightly packed rows (of texels, or of 4 x 4 blocks).
    std::vector<std::uint8_t> read_subresource(Texture& texture, std::uint32_t subresource);

    std::shared_ptr<Device> device;

private:
    std::uintmax_t log_start_ = 0;
};

// A loader whose entry points are those of the system loader, except the
// ones a test replaces through `gipa`.
class FakeLoader final : public LoaderLibrary {
public:
    explicit FakeLoader(PFN_vkGetInstanceProcAddr gipa) : gipa_(gipa) {}
    PFN_vkGetInstanceProcAddr instance_proc_addr() override { return gipa_; }

private:
    PFN_vkGetInstanceProcAddr gipa_;
};

// The system loader's vkGetInstanceProcAddr (null when there is none); the
// library stays loaded for the process.
PFN_vkGetInstanceProcAddr system_gipa();

// Replaces the loader for one test and restores the system loader after.
class LoaderOverride {
public:
    explicit LoaderOverride(LoaderOpener opener) { set_loader_opener(std::move(opener)); }
    ~LoaderOverride() { set_loader_opener({}); }
};

}  // namespace tovik::gfx::vulkan::testing_support
