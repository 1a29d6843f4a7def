// The controller device's sources: their order, the player's pad from the
// first that has one and the motors of the pad that owns it (fake sources);
// the slot source against a fake XInput library; and the hardware mode on a
// machine without the maker's pads.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "controller_device.h"
#include "pad_source.h"
#include "simulated_pads.h"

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

class FakeXInput final : public pads::PadSlots {
public:
    explicit FakeXInput(std::shared_ptr<FakeXInputState> s) : s_(std::move(s)) {}
    std::string pad_name(int slot) const override { return "XInput pad " + std::to_string(slot); }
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
    pads::PadSources sources;
    sources.push_back(pads::make_slot_pad_source("XInput", std::make_unique<FakeXInput>(s),
                                                 1'000'000'000, [now] { return *now; }));
    return std::make_unique<ControllerDevice>(std::move(sources));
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

// A source whose one pad the test plugs and unplugs; it records the motor
// requests it is given.
struct FakeSourceState {
    std::optional<PadReport> pad;
    struct Vibration {
        std::uint16_t request;
        bool owner;
        bool operator==(const Vibration&) const = default;
    };
    std::vector<Vibration> vibrations;
};

class FakeSource final : public pads::PadSource {
public:
    FakeSource(std::string kind, std::shared_ptr<FakeSourceState> s)
        : kind_(std::move(kind)), s_(std::move(s)) {}
    std::string_view kind() const override { return kind_; }
    std::optional<PadReport> poll() override { return s_->pad; }
    bool holds_pad() override { return s_->pad.has_value(); }
    void set_vibration(std::uint16_t request, bool owner) override {
        s_->vibrations.push_back({request, owner});
    }

private:
    std::string kind_;
    std::shared_ptr<FakeSourceState> s_;
};

TEST(ControllerDeviceSources, SimulatedPadsComeInThePlatformsOrder) {
    auto simulated = make_simulated_pads();
    ControllerDevice device(simulated.get());
    EXPECT_EQ(device.source_kinds(),
              (std::vector<std::string_view>{"simulated HID", "simulated XInput"}));
}

// Two sources, the first asked first. Each step plugs or unplugs their pads,
// then polls and sets the motors (small on, large 200): the player's pad is
// the first source's that has one, and only that source drives its motors.
TEST(ControllerDeviceSources, ThePlayersPadComesFromTheFirstSourceWithOneAndOwnsTheMotors) {
    auto first = std::make_shared<FakeSourceState>();
    auto second = std::make_shared<FakeSourceState>();
    pads::PadSources sources;
    sources.push_back(std::make_unique<FakeSource>("first", first));
    sources.push_back(std::make_unique<FakeSource>("second", second));
    ControllerDevice device(std::move(sources));
    EXPECT_EQ(device.source_kinds(), (std::vector<std::string_view>{"first", "second"}));

    struct Step {
        const char* what;
        bool first_has, second_has;
        const char* player;  // the polled pad's name, or "" for none
        bool first_owns, second_owns;
    };
    const Step steps[] = {
        {"no pads", false, false, "", false, false},
        {"the second source alone", false, true, "pad b", false, true},
        {"both: the first is preferred", true, true, "pad a", true, false},
        {"the first unplugged", false, true, "pad b", false, true},
        {"the first plugged in again", true, true, "pad a", true, false},
        {"the first alone", true, false, "pad a", true, false},
        {"both unplugged", false, false, "", false, false},
    };
    constexpr std::uint16_t kRequest = 1 << 8 | 200;
    for (const Step& step : steps) {
        first->pad =
            step.first_has ? std::optional<PadReport>(PadReport{{}, "pad a"}) : std::nullopt;
        second->pad =
            step.second_has ? std::optional<PadReport>(PadReport{{}, "pad b"}) : std::nullopt;
        first->vibrations.clear();
        second->vibrations.clear();
        const std::optional<PadReport> report = device.poll();
        EXPECT_EQ(report ? report->name : "", step.player) << step.what;
        device.set_vibration(1, 200);
        EXPECT_EQ(first->vibrations,
                  (std::vector<FakeSourceState::Vibration>{{kRequest, step.first_owns}}))
            << step.what;
        EXPECT_EQ(second->vibrations,
                  (std::vector<FakeSourceState::Vibration>{{kRequest, step.second_owns}}))
            << step.what;
    }
}

// An XInput pad that was rumbling stops when a pad of an earlier source
// becomes the player's, and takes the request again when that pad goes.
TEST(ControllerDeviceXInput, MotorsStopWhileAnEarlierSourceHoldsThePlayersPad) {
    auto hid = std::make_shared<FakeSourceState>();
    auto s = std::make_shared<FakeXInputState>();
    s->connected_slot = 0;
    auto now = std::make_shared<std::int64_t>(5'000'000'000);
    pads::PadSources sources;
    sources.push_back(std::make_unique<FakeSource>("HID", hid));
    sources.push_back(pads::make_slot_pad_source("XInput", std::make_unique<FakeXInput>(s),
                                                 1'000'000'000, [now] { return *now; }));
    {
        ControllerDevice device(std::move(sources));
        ASSERT_EQ(device.poll()->name, "XInput pad 0");
        device.set_vibration(1, 100);
        ASSERT_EQ(s->vibrations.size(), 1u);

        hid->pad = PadReport{{}, "Sorvane 4 (USB)"};
        EXPECT_EQ(device.poll()->name, "Sorvane 4 (USB)");
        device.set_vibration(1, 100);
        device.set_vibration(1, 100);
        ASSERT_EQ(s->vibrations.size(), 2u);  // stopped once
        EXPECT_EQ(s->vibrations[1].wLeftMotorSpeed, 0);
        EXPECT_EQ(s->vibrations[1].wRightMotorSpeed, 0);

        hid->pad.reset();
        EXPECT_EQ(device.poll()->name, "XInput pad 0");
        device.set_vibration(1, 100);
        ASSERT_EQ(s->vibrations.size(), 3u);
        EXPECT_EQ(s->vibrations[2].wLeftMotorSpeed, 100 * 257);
        EXPECT_EQ(s->vibrations[2].wRightMotorSpeed, 65535);
    }
    EXPECT_EQ(s->vibrations.size(), 4u);  // and off when the device goes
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
