// The device object: its name and capabilities, state objects, frames and
// what a lost device does.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "command_recording.h"
#include "device_lost.h"
#include "test_environment.h"
#include "vulkan_device.h"
#include "vulkan_resources.h"
#include "vulkan_test_support.h"

namespace tovik::gfx::vulkan {
namespace {

using testing_support::VulkanDeviceTest;

// Exercises the device object through its interface and checks the traces that leaves in the core
// behind it: interned state ids, submission counters and the recording serial. Work goes into a
// CommandList and takes effect in execute(), which hands the list back empty, also when the device
// is lost. The loss mark is kept outside the device, so a test that loses its device must release
// its resources, then the device, then call clear_device_loss() before it makes a new one. The
// statistics test likewise puts back the environment variable and the interval it overrides.
TEST_F(VulkanDeviceTest, NameCapabilitiesAndDefaultObjects) {
    Core& c = core();
    EXPECT_EQ(device->name(), "Vulkan (" + std::string(c.properties.deviceName) + ")");
    const Capabilities caps = device->capabilities();
    EXPECT_TRUE(caps.gpu_skinning);
    EXPECT_EQ(caps.block_compressed, c.bc);
    EXPECT_FALSE(device->device_lost());
    // Vulkan requires support for at least one of these two as a depth and stencil attachment, so
    // a conforming device can meet this.
    EXPECT_TRUE(c.depth_format == VK_FORMAT_D24_UNORM_S8_UINT ||
                c.depth_format == VK_FORMAT_D32_SFLOAT_S8_UINT);
    // An offscreen core enables the swap chain too when the device has it.
    EXPECT_TRUE(c.swapchain_enabled);
    const auto& single = static_cast<VkTex&>(*c.default_texture);
    const auto& layered = static_cast<VkTex&>(*c.default_texture_array);
    EXPECT_EQ(single.desc().array_layers, 1u);
    EXPECT_EQ(layered.desc().array_layers, 2u);
    // Four zero bytes for the whole subresource: one texel of transparent black, which is what a
    // draw samples when its slot is empty.
    EXPECT_EQ(read_subresource(*c.default_texture, 0), std::vector<std::uint8_t>(4, 0));
    EXPECT_EQ(read_subresource(*c.default_texture_array, 1), std::vector<std::uint8_t>(4, 0));
}

// An id belongs to a description, not to an object: equal descriptions share one, a new
// description takes the next number, and blend, depth and raster states draw from the same
// sequence. With 3 descriptions known, the calls below yield 4, 4, 5, 6, 7 and 8.
TEST_F(VulkanDeviceTest, StateDescriptionsAreInternedInOrderOfFirstSight) {
    BlendDesc alpha;
    alpha.targets[0].enable = true;
    alpha.targets[0].src_color = blend_src_alpha;
    alpha.targets[0].dst_color = blend_inv_src_alpha;
    // Differs from alpha in one flag only and is created under the same name, so its own id shows
    // that the flag is part of the key.
    BlendDesc two = alpha;
    two.two_targets = true;
    // Read before the first creation, because states made earlier on this device may already hold
    // ids.
    const std::size_t known = core().state_ids.size();
    auto blend = device->create_blend_state(alpha, "Blend");
    auto blend_again = device->create_blend_state(alpha, "Blend");
    auto depth = device->create_depth_state({true, false, compare_less_equal}, "Depth");
    auto blend_two = device->create_blend_state(two, "Blend");
    auto raster = device->create_raster_state({true}, "Raster");
    auto raster_plain = device->create_raster_state({false}, "Raster");
    const auto id = [](auto& state) { return state.id(); };
    const auto base = static_cast<std::uint32_t>(known);
    EXPECT_EQ(id(static_cast<VkBlend&>(*blend)), base + 1);
    EXPECT_EQ(id(static_cast<VkBlend&>(*blend_again)), base + 1);
    EXPECT_EQ(id(static_cast<VkDepth&>(*depth)), base + 2);
    EXPECT_EQ(id(static_cast<VkBlend&>(*blend_two)), base + 3);
    EXPECT_EQ(id(static_cast<VkRaster&>(*raster)), base + 4);
    EXPECT_EQ(id(static_cast<VkRaster&>(*raster_plain)), base + 5);
    // Ids are never reused, also after the states are gone.
    blend.reset();
    blend_again.reset();
    auto blend_back = device->create_blend_state(alpha, "Blend");
    EXPECT_EQ(id(static_cast<VkBlend&>(*blend_back)), base + 1);
}

TEST_F(VulkanDeviceTest, SamplersOfEveryFilterAndAddressing) {
    // 7 is spelled as a uint8_t because a braced list in a range-for needs elements of one type.
    // The loops make 4 x 2 x 3 = 24 samplers.
    for (std::uint8_t filter : {filter_linear, filter_point, filter_point_min_linear_mag, std::uint8_t{7}}) {
        for (bool clamp : {false, true}) {
            for (float max_lod : {0.0f, 4.5f, -1.0f}) {
                auto sampler = device->create_sampler_state({filter, clamp, max_lod, false}, "Sampler");
                EXPECT_NE(static_cast<VkSamp&>(*sampler).handle(), VK_NULL_HANDLE);
            }
        }
    }
}

TEST_F(VulkanDeviceTest, FlushSubmitsOnlyAFrameWithWork) {
    // Ends whatever the frame already holds; otherwise work from the set-up could make the first
    // flush submit.
    finish();
    const std::uint64_t submits = core().counters.submits;
    const std::uint64_t serial = core().recording_serial();
    CommandList list;
    Command flush;
    flush.kind = CommandKind::flush;
    list.push(flush);
    device->execute(list);
    EXPECT_EQ(core().counters.submits, submits);
    EXPECT_EQ(core().recording_serial(), serial);
    EXPECT_TRUE(list.empty());

    // Creating a buffer counts as work in the frame, even without initial data, so the same flush
    // now submits once.
    auto buffer = device->create_buffer({64, usage_immutable, bind_vertex}, nullptr, "Work");
    list.push(flush);
    device->execute(list);
    EXPECT_EQ(core().counters.submits, submits + 1);
    EXPECT_EQ(core().recording_serial(), serial + 1);
}

TEST_F(VulkanDeviceTest, AVeryLongListIsSubmittedAsAPartAfterItRuns) {
    auto buffer = device->create_buffer({16, usage_dynamic, bind_constant}, nullptr, "Long");
    CommandList list;
    const std::uint32_t value = 5;
    // Even steps set a viewport and odd steps update the buffer, which gives 10000 updates in
    // 20000 commands, with no flush among them.
    for (int i = 0; i < 20000; ++i) {
        Command c;
        c.kind = (i % 2) ? CommandKind::update_buffer : CommandKind::set_viewport;
        c.resources[0] = (i % 2) ? buffer.get() : nullptr;
        if (i % 2) {
            c.b = list.append_payload(&value, sizeof value);
            c.c = sizeof value;
        }
        list.push(c);
    }
    const std::uint64_t serial = core().recording_serial();
    const std::uint64_t parts = core().counters.part_submits;
    device->execute(list);
    // One part for the whole list: it is cut after the last command has run, not somewhere in the
    // middle, and the count of frame commands starts again at 0.
    EXPECT_EQ(core().counters.part_submits, parts + 1);
    EXPECT_EQ(core().counters.updates % 10000, 0u);
    EXPECT_EQ(core().recording_serial(), serial + 1);
    EXPECT_EQ(core().frame_commands, 0u);
    EXPECT_TRUE(list.commands.empty());
    EXPECT_TRUE(list.payload.empty());
}

TEST_F(VulkanDeviceTest, LostDeviceRefusesWorkDiscardsListsAndCanBeMadeAgain) {
    auto buffer = device->create_buffer({16, usage_dynamic, bind_constant}, nullptr, "Before");
    // 0 lets no checked call pass: the next one, in create_buffer below, meets the loss.
    arm_device_loss_injection(0, "Test loss");
    EXPECT_THROW(device->create_buffer({16, usage_dynamic, bind_constant}, nullptr, "Create a buffer"),
                 DeviceLost);
    EXPECT_TRUE(device->device_lost());
    EXPECT_TRUE(device_loss_marked());
    EXPECT_STREQ(device_loss_forced_label(), "Test loss");

    struct Case {
        const char* what;
        std::function<void()> action;
    };
    // Each direct call raises again, not just the one that met the loss. The texture description
    // is a default one, so DeviceLost has to come before any complaint about its contents.
    const Case raising[] = {
        {"create texture", [&] { device->create_texture({}, nullptr, {"Texture"}); }},
        {"create state", [&] { device->create_depth_state({}, "Depth"); }},
        {"update buffer", [&] { device->update_buffer(*buffer, "abcd", 4, "Update"); }},
        {"wait idle", [&] { device->wait_idle(); }},
    };
    for (const Case& c : raising) EXPECT_THROW(c.action(), DeviceLost) << c.what;

    CommandList list;
    Command clear;
    clear.kind = CommandKind::clear_state;
    list.push(clear);
    list.append_payload("xyz", 3);
    // Unlike the direct calls, execute() drops the list quietly, commands and payload both, so a
    // frame loop does not have to catch the loss every frame.
    EXPECT_NO_THROW(device->execute(list));
    EXPECT_TRUE(list.commands.empty());
    EXPECT_TRUE(list.payload.empty());

    // The order matters: the buffer belongs to the old device and goes first, and the mark is
    // cleared before the new device is made, which must start out not lost.
    buffer.reset();
    device.reset();
    clear_device_loss();
    device = create_offscreen_device();
    EXPECT_FALSE(device->device_lost());
    auto after = device->create_buffer({16, usage_dynamic, bind_constant}, nullptr, "After");
    EXPECT_TRUE(device->wait_idle());
}

TEST_F(VulkanDeviceTest, ResourcesOfAnotherDeviceAreRefused) {
    auto other = create_offscreen_device();
    auto foreign = other->create_buffer({16, usage_dynamic, bind_constant}, nullptr, "Foreign");
    try {
        device->update_buffer(*foreign, "abcd", 4, "Update");
        FAIL() << "wrote a buffer of another device";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "gfx vulkan: a buffer of another device");
    }
}

}  // namespace
}  // namespace tovik::gfx::vulkan

namespace tovik::gfx::vulkan {
namespace {

TEST_F(VulkanDeviceTest, LossInjectedMidFrameRaisesOnceAndTheDeviceIsMadeAgain) {
    TextureDesc desc;
    desc.width = 4;
    desc.height = 4;
    desc.bind = bind_render_target;
    auto target = device->create_texture(desc, nullptr, {"Target"});
    // The loss strikes at the third checked call from here: inside the
    // submission a flush makes in the middle of a frame.
    arm_device_loss_injection(2, "Injected loss");
    bool raised = false;
    // Two checked calls pass before the loss, and how many a frame makes is left open, so the loop
    // allows ten frames and stops at the first raise.
    for (int frame = 0; frame < 10 && !raised; ++frame) {
        CommandList list;
        record_clear_color(list, *target, 0, {1, 0, 0, 1});
        record_flush(list);
        try {
            device->execute(list);
        } catch (const DeviceLost& lost) {
            raised = true;
            EXPECT_TRUE(list.empty());
        }
    }
    EXPECT_TRUE(raised);
    EXPECT_TRUE(device->device_lost());
    EXPECT_STREQ(device_loss_forced_label(), "Injected loss");
    // Raised once: the next list is dropped without an exception, while wait_idle() still reports
    // the loss.
    CommandList after;
    record_clear_color(after, *target, 0, {0, 1, 0, 1});
    EXPECT_NO_THROW(device->execute(after));
    EXPECT_THROW(device->wait_idle(), DeviceLost);

    target.reset();
    device.reset();
    clear_device_loss();
    device = create_offscreen_device();
    target = device->create_texture(desc, nullptr, {"Target"});
    CommandList again;
    record_clear_color(again, *target, 0, {0, 0, 1, 1});
    device->execute(again);
    EXPECT_TRUE(device->wait_idle());
    EXPECT_FALSE(device->device_lost());
}

TEST_F(VulkanDeviceTest, StatisticsTimeWhenTheVariableIsSetAndPrintEveryNthReport) {
    // Timing follows the variable's presence when a device is made, even
    // at 0, which prints nothing.
    const char* given = std::getenv("TOVIK_VK_STATS");
    // A copy, because the pointer from getenv may no longer be valid once the environment changes.
    const std::optional<std::string> saved =
        given ? std::optional<std::string>(given) : std::nullopt;
    struct Made {
        const char* value;  // null: unset
        bool timing;
    };
    const Made made[] = {{nullptr, false}, {"0", true}, {"60", true}, {"", true}};
    for (const Made& m : made) {
        if (m.value) {
            testing_support::set_environment("TOVIK_VK_STATS", m.value);
        } else {
            testing_support::unset_environment("TOVIK_VK_STATS");
        }
        if (m.value != nullptr && std::getenv("TOVIK_VK_STATS") == nullptr) {
            // Windows has no empty environment variables: setting one to ""
            // removes it, which the unset case covers.
            continue;
        }
        const std::shared_ptr<Device> other = create_offscreen_device();
        EXPECT_EQ(core_of(*other)->timing, m.timing) << (m.value ? m.value : "unset");
    }
    if (saved) {
        testing_support::set_environment("TOVIK_VK_STATS", *saved);
    } else {
        testing_support::unset_environment("TOVIK_VK_STATS");
    }

    struct Case {
        std::uint64_t interval;
        int reports;
        std::string printed;  // the labels and line counters, in order
    };
    // The rows run in this order on one running count: 60 and 120 print out of the first 130
    // reports, the next 130 print nothing, and the last two are reports 261 and 262.
    const Case cases[] = {
        {60, 130, "test 60;test 120;"},
        {0, 130, ""},  // the count of reports goes on
        {1, 2, "test 261;test 262;"},
    };
    for (const Case& c : cases) {
        override_stats_interval(c.interval);
        ::testing::internal::CaptureStdout();
        for (int i = 0; i < c.reports; ++i) report_stats(core(), "test");
        const std::string out = ::testing::internal::GetCapturedStdout();
        override_stats_interval(std::nullopt);
        std::string printed;
        const std::string head = "Vulkan (port-only diagnostic): ";
        for (std::size_t at = out.find(head); at != std::string::npos;
             at = out.find(head, at + 1)) {
            // The search starts behind the head, which has a colon of its own. A line with the
            // head followed by "test 60:" yields "test 60;".
            const std::size_t colon = out.find(':', at + head.size());
            printed += out.substr(at + head.size(), colon - at - head.size()) + ";";
        }
        EXPECT_EQ(printed, c.printed) << "interval " << c.interval;
    }
}

}  // namespace
}  // namespace tovik::gfx::vulkan
