// The controller device's XInput fallback against a fake XInput library, and
// the hardware mode on a machine without the maker's pads.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "controller_device.h"
#include "pad_platform.h"

namespace tovik {
namespace {

struct FakeXInputState {
    std::mutex lock;
    int connected_slot = -1;
    XInputGamepad gamepad;
    std::vector<int> reads;  // slots asked, in order
    std::vector<XInputVibration> vibrations;
    bool can_set = true;
};

class FakeXInput final : public pads::XInputApi {
public:
    explicit FakeXInput(std::shared_ptr<FakeXInputState> s) : s_(std::move(s)) {}
    std::uint32_t get_state(int slot, XInputGamepad& gamepad) override {
        std::lock_guard<std::mutex> hold(s_->lock);
        s_->reads.push_back(slot);
        if (slot != s_->connected_slot) return 1167;
        gamepad = s_->gamepad;
        return 0;
    }
    bool can_set_state() const override { return s_->can_set; }
    std::uint32_t set_state(int slot, const XInputVibration& v) override {
        std::lock_guard<std::mutex> hold(s_->lock);
        if (slot != s_->connected_slot) return 1167;
        s_->vibrations.push_back(v);
        return 0;
    }

private:
    std::shared_ptr<FakeXInputState> s_;
};

// The device reads the made-up steady time `now` (nanoseconds), which only
// the test moves: how long a loaded machine takes between polls is no matter.
std::unique_ptr<ControllerDevice> device_with(const std::shared_ptr<FakeXInputState>& s,
                                              std::shared_ptr<std::int64_t> now = {}) {
    if (!now) now = std::make_shared<std::int64_t>(5'000'000'000);
    return std::make_unique<ControllerDevice>(std::make_unique<FakeXInput>(s),
                                              [now] { return *now; });
}

TEST(ControllerDeviceXInput, WithoutAPadSlotsAreScannedAtMostOnceASecond) {
    auto s = std::make_shared<FakeXInputState>();
    auto now = std::make_shared<std::int64_t>(5'000'000'000);
    auto device = device_with(s, now);
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(device->poll().has_value());
    EXPECT_EQ(s->reads, (std::vector<int>{0, 1, 2, 3}));
    *now += 999'999'999;
    EXPECT_FALSE(device->poll().has_value());
    EXPECT_EQ(s->reads.size(), 4u);
    *now += 1;
    EXPECT_FALSE(device->poll().has_value());
    EXPECT_EQ(s->reads.size(), 8u);
}

TEST(ControllerDeviceXInput, SlotInUseIsReadEveryPollAndNamed) {
    auto s = std::make_shared<FakeXInputState>();
    s->connected_slot = 2;
    s->gamepad.wButtons = kXInputA | kXInputDpadLeft;
    s->gamepad.bRightTrigger = 200;
    auto now = std::make_shared<std::int64_t>(5'000'000'000);
    auto device = device_with(s, now);
    auto report = device->poll();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->name, "XInput pad 2");
    EXPECT_EQ(report->state.buttons, kPadCross | kPadLeft | kPadR2);
    EXPECT_EQ(report->state.pressure[11], 200);
    device->poll();
    device->poll();
    EXPECT_EQ(s->reads, (std::vector<int>{0, 1, 2, 2, 2}));

    // The pad goes away: the slot is dropped and the next scan waits its second.
    {
        std::lock_guard<std::mutex> hold(s->lock);
        s->connected_slot = -1;
    }
    EXPECT_FALSE(device->poll().has_value());
    EXPECT_FALSE(device->poll().has_value());
    EXPECT_EQ(s->reads.size(), 6u);
    *now += 1'000'000'000;
    EXPECT_FALSE(device->poll().has_value());
    EXPECT_EQ(s->reads.size(), 10u);
}

TEST(ControllerDeviceXInput, UnchangedVibrationIsNotSentAgainAndStopsAtTheEnd) {
    auto s = std::make_shared<FakeXInputState>();
    s->connected_slot = 0;
    {
        auto device = device_with(s);
        device->set_vibration(1, 100);  // no slot yet: nothing to drive
        EXPECT_TRUE(s->vibrations.empty());
        ASSERT_TRUE(device->poll());
        device->set_vibration(1, 100);
        device->set_vibration(1, 100);
        device->set_vibration(0, 100);
        ASSERT_EQ(s->vibrations.size(), 2u);
        EXPECT_EQ(s->vibrations[0].wLeftMotorSpeed, 100 * 257);
        EXPECT_EQ(s->vibrations[0].wRightMotorSpeed, 65535);
        EXPECT_EQ(s->vibrations[1].wRightMotorSpeed, 0);
    }
    ASSERT_EQ(s->vibrations.size(), 3u);  // motors off when the device goes
    EXPECT_EQ(s->vibrations[2].wLeftMotorSpeed, 0);
    EXPECT_EQ(s->vibrations[2].wRightMotorSpeed, 0);
}

TEST(ControllerDeviceXInput, ReadOnlyXInputNeverVibrates) {
    auto s = std::make_shared<FakeXInputState>();
    s->connected_slot = 1;
    s->can_set = false;
    {
        auto device = device_with(s);
        ASSERT_TRUE(device->poll());
        device->set_vibration(1, 1);
    }
    EXPECT_TRUE(s->vibrations.empty());
}

TEST(ControllerDeviceHardware, StartsAndStopsWithWhateverTheMachineHas) {
    // CI machines have no pads: the device must still scan, answer and stop.
    auto device = make_controller_device(nullptr);
    device->poll();
    device->set_vibration(0, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    device->poll();
}

}  // namespace
}  // namespace tovik
