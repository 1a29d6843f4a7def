#include <cstring>

#include "command_recording.h"
#include "device_lost.h"
#include "error_text.h"
#include "guarded_device.h"
#include "queued_device.h"
#include "render_thread.h"
#include "vulkan_test_support.h"

namespace tovik::gfx {
namespace {

using testing_support::DeviceWatch;
using testing_support::GuardedDevice;
using tovik::test::error_of;
using vulkan::testing_support::VulkanDeviceTest;

// The queued device over a lavapipe device. A guarded recording device on
// the same render thread holds a batch back at its gate, so the tests know
// what the render thread is doing while the game thread drops resources or
// a loss is injected.
class QueuedVulkan : public VulkanDeviceTest {
protected:
    void SetUp() override {
        disarm_device_loss_injection();
        clear_device_loss();
        VulkanDeviceTest::SetUp();
        if (IsSkipped()) return;
        thread = std::make_unique<RenderThread>(true);
        queued = make_queued_device(*thread, Display{device, nullptr, "lavapipe", 0}).device;
        gate = make_queued_device(*thread, Display{guarded, nullptr, "gate", 0}).device;
    }
    void TearDown() override {
        watch->open_gate();
        if (thread) {
            try {
                thread->stop();
            } catch (...) {
            }
        }
        gate.reset();
        queued.reset();
        disarm_device_loss_injection();
        clear_device_loss();
        VulkanDeviceTest::TearDown();
    }

    std::shared_ptr<Texture> colour_target(const char* name) {
        return queued->create_texture(
            {4, 4, 1, 1, format_rgba8, usage_default, bind_render_target, 1}, nullptr,
            {name, "Create target view", nullptr, nullptr});
    }
    std::shared_ptr<Texture> staging() {
        return queued->create_texture({4, 4, 1, 1, format_rgba8, usage_staging, 0, 1}, nullptr,
                                      {"staging", nullptr, nullptr, nullptr});
    }
    // Queues an execute on the gated device: the batch holding it waits there
    // until the gate opens.
    void hold_batch() {
        watch->close_gate();
        CommandList list;
        record_flush(list);
        gate->execute(list);
    }
    void clear_into(Texture& texture, float red) {
        CommandList list;
        record_clear_color(list, texture, 0, {red, 0.0f, 0.0f, 1.0f});
        queued->execute(list);
    }
    void copy_into(Texture& to, Texture& from) {
        CommandList list;
        record_copy_texture(list, to, from);
        queued->execute(list);
    }
    std::uint8_t red_of(Texture& readable) {
        std::uint8_t red = 0;
        queued->read_texture(
            readable, 0, [&](const std::uint8_t* rows, std::uint32_t) { red = rows[0]; }, "Read");
        return red;
    }

    std::shared_ptr<DeviceWatch> watch = std::make_shared<DeviceWatch>();
    std::shared_ptr<GuardedDevice> guarded = std::make_shared<GuardedDevice>(watch);
    std::unique_ptr<RenderThread> thread;
    std::shared_ptr<Device> queued;
    std::shared_ptr<Device> gate;
};

TEST_F(QueuedVulkan, TextureDroppedWhileItsDrawIsQueuedLivesUntilTheBatchHasRun) {
    auto readable = staging();
    for (std::uint64_t frame = 1; frame <= 3; ++frame) {
        hold_batch();
        auto drawn = colour_target("dropped target");
        clear_into(*drawn, frame / 4.0f);
        copy_into(*readable, *drawn);
        drawn.reset();  // its commands wait behind the gate
        thread->end_frame(frame);
        watch->open_gate();
        watch->wait_for_passed(static_cast<std::uint32_t>(frame));
    }
    thread->flush();
    EXPECT_EQ(red_of(*readable), 191);  // 0.75
}

TEST_F(QueuedVulkan, ErrorSurfacesAtTheNextEndFrameAndLaterBatchesAreSkipped) {
    auto drawn = colour_target("target");
    auto readable = staging();
    clear_into(*drawn, 0.0f);
    thread->flush();

    hold_batch();
    CommandList bad;
    record_set_program(bad, 3);  // never prepared
    queued->execute(bad);
    thread->end_frame(1);
    clear_into(*drawn, 1.0f);  // handed off by the flush below, after the failure
    watch->open_gate();
    EXPECT_EQ(error_of([&] { thread->flush(); }), "gfx vulkan: a program used before prepare()");
    copy_into(*readable, *drawn);
    thread->flush();
    EXPECT_EQ(red_of(*readable), 0);  // the clear was skipped

    hold_batch();
    queued->execute(bad = {});
    record_set_program(bad, 3);
    queued->execute(bad);
    thread->end_frame(2);
    watch->open_gate();
    EXPECT_EQ(error_of([&] { thread->end_frame(3); }),
              "gfx vulkan: a program used before prepare()");
    thread->flush();
}

TEST_F(QueuedVulkan, LossMarkedMidBatchIsSwallowedAndDeviceLostReportsIt) {
    auto drawn = colour_target("target");
    hold_batch();
    {
        std::lock_guard lock(watch->mutex);
        // Armed on the render thread, between the gated execute and the
        // Vulkan work behind it: the next checked call is lavapipe's.
        watch->after_execute = [] { arm_device_loss_injection(0, "queued loss"); };
    }
    CommandList submitted;  // a submission is a checked call
    record_clear_color(submitted, *drawn, 0, {1.0f, 0.0f, 0.0f, 1.0f});
    record_flush(submitted);
    queued->execute(submitted);
    clear_into(*drawn, 0.5f);
    thread->end_frame(1);
    watch->open_gate();
    // Asked while the render thread may be marking the loss: the answer is
    // forwarded without a flush.
    for (int i = 0; i < 200; ++i) static_cast<void>(queued->device_lost());
    thread->end_frame(2);
    thread->flush();  // the loss is not an error of the batch
    EXPECT_TRUE(device_loss_marked());
    EXPECT_STREQ(device_loss_forced_label(), "queued loss");
    EXPECT_TRUE(queued->device_lost());
}

}  // namespace
}  // namespace tovik::gfx
