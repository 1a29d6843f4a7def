/*
 * Points the process at a software Vulkan driver and a validation log before main runs, then hands
 * each device test a fresh device and fails it on anything new in that log. SetUp notes the log's
 * length before making the device, and TearDown reads from there after destroying it, so messages
 * about both count against the test. The tests share one log, and these byte offsets keep their
 * messages apart. The two read helpers copy device data to host memory for comparison.
 */
#include "vulkan_test_support.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "device_loss_reset.h"
#include "driver_libraries.h"
#include "test_environment.h"
#include "vulkan_device.h"
#include "vulkan_resources.h"

namespace tovik::gfx::vulkan::testing_support {
namespace {

namespace fs = std::filesystem;

// Chooses lavapipe and turns the validation layer on, with its reports in a
// log file that every device test reads; runs before any test. Its folder
// goes at the process's exit, after every test.
struct VulkanTestSetup {
    fs::path folder;
    fs::path log;

    VulkanTestSetup() {
        // The first manifest that exists wins; with neither present both variables keep the values
        // they had, and the loader looks for drivers its usual way.
        for (const char* icd : {"/usr/share/vulkan/icd.d/lvp_icd.x86_64.json",
                                "/usr/share/vulkan/icd.d/lvp_icd.json"}) {
            std::error_code ignored;
            if (fs::exists(icd, ignored)) {
                // Newer loaders read VK_DRIVER_FILES and older ones know just VK_ICD_FILENAMES, so
                // both get the same path.
                set_environment("VK_ICD_FILENAMES", icd);
                set_environment("VK_DRIVER_FILES", icd);
                break;
            }
        }
        std::random_device random;
        std::error_code error;
        // The random suffix keeps test processes that run at the same time from sharing, and then
        // deleting, one another's log.
        folder =
            fs::temp_directory_path(error) / ("tovik_vulkan_tests_" + std::to_string(random()));
        fs::create_directories(folder, error);
        log = folder / "validation.log";
        const fs::path settings = folder / "vk_layer_settings.txt";
        std::ofstream out(settings);
        out << "khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG\n"
            // Performance notes are left out: images stay in the general layout
        // on purpose.
        << "khronos_validation.report_flags = error,warn\n"
            << "khronos_validation.log_filename = " << log.string() << "\n";
        // Closing flushes the settings to disk; they have to be complete before the first instance
        // loads the layer that reads them.
        out.close();
        set_environment("VK_LAYER_SETTINGS_PATH", settings.string());
        set_environment("TOVIK_VK_VALIDATION", "1");
        tovik::test::keep_vulkan_driver_libraries_loaded();
    }
    VulkanTestSetup(const VulkanTestSetup&) = delete;
    VulkanTestSetup& operator=(const VulkanTestSetup&) = delete;
    ~VulkanTestSetup() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

VulkanTestSetup& setup() {
    static VulkanTestSetup instance;
    return instance;
}

// Set up before main, so that no instance is ever made without it.
const bool setup_done = (setup(), true);

}  // namespace

std::uintmax_t validation_log_size() {
    // A log that does not exist yet counts as 0 bytes, so a later read starts at its beginning.
    std::error_code error;
    const std::uintmax_t size = fs::file_size(setup().log, error);
    return error ? 0 : size;
}

std::string validation_messages_since(std::uintmax_t from) {
    std::ifstream in(setup().log, std::ios::binary);
    if (!in) return {};
    in.seekg(static_cast<std::streamoff>(from));
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

PFN_vkGetInstanceProcAddr system_gipa() {
    // The opener runs on the first call only; a failed open leaves the pointer null, and later
    // calls return null without trying again.
    static std::unique_ptr<LoaderLibrary> library = open_system_loader();
    return library ? library->instance_proc_addr() : nullptr;
}

void VulkanDeviceTest::SetUp() {
    (void)setup_done;
    log_start_ = validation_log_size();
    try {
        device = create_offscreen_device();
    } catch (const std::exception& error) {
        GTEST_SKIP() << "no usable Vulkan device here: " << error.what();
    }
}

void VulkanDeviceTest::TearDown() {
    // After a skip the device is still null and gtest runs this all the same; resetting a null
    // pointer does nothing.
    device.reset();
    tovik::test::reset_device_loss_record();
    const std::string messages = validation_messages_since(log_start_);
    EXPECT_EQ(messages, "") << "the validation layer reported during this test";
}

std::vector<std::uint8_t> VulkanDeviceTest::read_buffer(Buffer& buffer) {
    auto& buf = static_cast<VkBuf&>(buffer);
    const auto size = static_cast<std::size_t>(buffer.desc().size);
    std::vector<std::uint8_t> bytes(size);
    if (size == 0) return bytes;
    // A versioned buffer has its current bytes in mapped memory, so they are read directly,
    // without recording a copy.
    if (buf.versioned()) {
        std::memcpy(bytes.data(), buf.current_version().mapped, size);
        return bytes;
    }
    Core& c = core();
    std::lock_guard lock(c.mutex);
    const Core::BufferAndMemory copy =
        c.create_vk_buffer(buf.local_size(), VK_BUFFER_USAGE_TRANSFER_DST_BIT, true, "Test read-back");
    c.prepare_transfer();
    const VkBufferCopy region{0, 0, buf.local_size()};
    c.fn.vkCmdCopyBuffer(c.draw_commands(), buf.handle(), copy.buffer, 1, &region);
    c.barrier_owed = true;
    // The copy is merely recorded until the frame is finished; reading the mapped memory or
    // destroying the buffer earlier would come before the device has done the copy.
    c.finish_frame();
    std::memcpy(bytes.data(), copy.memory.mapped(), size);
    c.fn.vkDestroyBuffer(c.device, copy.buffer, nullptr);
    c.release_memory(copy.memory);
    return bytes;
}

std::vector<std::uint8_t> VulkanDeviceTest::read_subresource(Texture& texture,
                                                             std::uint32_t subresource) {
    TextureDesc desc = texture.desc();
    desc.usage = usage_staging;
    desc.bind = 0;
    auto staging = device->create_texture(desc, nullptr, {"Test staging"});
    CommandList list;
    Command copy;
    copy.kind = CommandKind::copy_texture;
    copy.resources = {staging.get(), &texture, nullptr, nullptr};
    list.push(copy);
    device->execute(list);
    // Subresources count the mips of one layer before the next layer: with 3 mip levels,
    // subresource 4 is mip 1 of layer 1.
    const std::uint32_t mip = subresource % desc.mip_levels;
    const std::uint64_t row_bytes = format_row_bytes(desc.format, mip_extent(desc.width, mip));
    const std::uint32_t rows = format_rows(desc.format, mip_extent(desc.height, mip));
    std::vector<std::uint8_t> packed;
    device->read_texture(*staging, subresource,
                         [&](const std::uint8_t* data, std::uint32_t pitch) {
                             for (std::uint32_t row = 0; row < rows; ++row) {
                                 packed.insert(packed.end(), data + std::size_t{row} * pitch,
                                               data + std::size_t{row} * pitch + row_bytes);
                             }
                         },
                         "Test read-back");
    return packed;
}

}  // namespace tovik::gfx::vulkan::testing_support

// Leaks of the software driver and of the validation layer are theirs, not
// the back end's.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libvulkan_lvp.so\nleak:libVkLayer_khronos_validation.so\nleak:libLLVM\n";
}
