#include "frontend_step_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "controller_device.h"
#include "gamepad_reports.h"
#include "pad_source.h"

namespace frontend_step_clock_test {

using tovik::FrontendStepClock;
using namespace std::chrono_literals;

struct MadeUpClock {
    FrontendStepClock::Time now{};
    FrontendStepClock steps;
    MadeUpClock() { steps.restart(now); }
    int advance(std::chrono::nanoseconds by) {
        now += by;
        return steps.steps(now);
    }
};

TEST(FrontendStepClock, SixtyStepsASecondAtAnyIterationRate) {
    for (const auto interval : {1ms, 7ms, std::chrono::milliseconds(16), 20ms, 50ms}) {
        MadeUpClock c;
        int total = 0;
        int most = 0;
        for (auto t = 0ms; t < 10s; t += interval) {
            const int n = c.advance(interval);
            total += n;
            most = std::max(most, n);
        }
        EXPECT_EQ(total, 600) << interval.count();
        EXPECT_LE(most, 4) << interval.count();
    }
    // Iterations of a sixtieth of a second, rounded up to the nanosecond,
    // give one step each; rounded down, the step that is short comes one
    // iteration late and the count stays exact.
    MadeUpClock up;
    MadeUpClock down;
    std::vector<int> up_steps;
    std::vector<int> down_steps;
    for (int i = 0; i < 4; ++i) {
        up_steps.push_back(up.advance(16'666'667ns));
        down_steps.push_back(down.advance(16'666'666ns));
    }
    EXPECT_EQ(up_steps, (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(down_steps, (std::vector<int>{0, 1, 1, 1}));
}

TEST(FrontendStepClock, CatchUpAndDroppedBacklog) {
    struct Case {
        std::chrono::milliseconds stall;
        std::vector<int> steps;  // the stall, then four more 1 ms iterations
    };
    const std::vector<Case> cases = {
        {50ms, {3, 0, 0, 0, 0}},   // exactly three steps
        {100ms, {4, 2, 0, 0, 0}},  // four at most; the other two come next
        {300ms, {4, 4, 4, 4, 2}},  // 0.233 s left: within the limit, so it is replayed
        {350ms, {4, 0, 0, 0, 0}},  // 0.283 s left: the backlog is dropped
        {5000ms, {4, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        MadeUpClock clock;
        std::vector<int> steps{clock.advance(c.stall)};
        for (int i = 0; i < 4; ++i) steps.push_back(clock.advance(1ms));
        EXPECT_EQ(steps, c.steps) << c.stall.count();
    }
    MadeUpClock clock;
    clock.advance(350ms);
    EXPECT_EQ(clock.steps.backlog_seconds(), 0.0);
    // A clock that goes back adds nothing.
    clock.now -= 1s;
    EXPECT_EQ(clock.steps.steps(clock.now), 0);
}

TEST(FrontendStepClock, PadMotorsFromTheMotorWord) {
    EXPECT_EQ(tovik::pad_motors(0), (tovik::PadMotors{false, 0}));
    EXPECT_EQ(tovik::pad_motors(89), (tovik::PadMotors{true, 44}));
    EXPECT_EQ(tovik::pad_motors(0x1FE), (tovik::PadMotors{false, 255}));
    EXPECT_EQ(tovik::pad_motors(0x201), (tovik::PadMotors{true, 0}));
}

// One XInput pad in slot 0 that records what its motors are set to.
class RecordingXInput final : public tovik::pads::PadSlots {
public:
    explicit RecordingXInput(std::shared_ptr<std::vector<tovik::XInputVibration>> set) : set_(std::move(set)) {}
    std::uint32_t get_state(int slot, tovik::XInputGamepad&) override { return slot == 0 ? 0 : 1167; }
    bool can_set_state() const override { return true; }
    std::uint32_t set_state(int slot, const tovik::XInputVibration& v) override {
        if (slot != 0) return 1167;
        set_->push_back(v);
        return 0;
    }
    std::string pad_name(int slot) const override { return "XInput pad " + std::to_string(slot); }

private:
    std::shared_ptr<std::vector<tovik::XInputVibration>> set_;
};

TEST(FrontendStepClock, PortZerosMotorsReachThePadOnlyWithTheFocus) {
    auto set = std::make_shared<std::vector<tovik::XInputVibration>>();
    tovik::pads::PadSources sources;
    sources.push_back(
        tovik::pads::make_slot_pad_source("XInput", std::make_unique<RecordingXInput>(set)));
    tovik::ControllerDevice pad(std::move(sources));
    ASSERT_TRUE(pad.poll().has_value());
    const auto same = [](const tovik::XInputVibration& a, const tovik::XInputVibration& b) {
        return a.wLeftMotorSpeed == b.wLeftMotorSpeed && a.wRightMotorSpeed == b.wRightMotorSpeed;
    };

    tovik::send_pad_motors(&pad, 89, false);  // no focus: the motors stay as they are
    EXPECT_TRUE(set->empty());
    tovik::send_pad_motors(&pad, 89, true);
    ASSERT_EQ(set->size(), 1U);
    EXPECT_TRUE(same(set->back(), tovik::xinput_vibration(1, 44)));
    tovik::silence_pad_motors(&pad);  // focus lost or paused
    ASSERT_EQ(set->size(), 2U);
    EXPECT_TRUE(same(set->back(), tovik::xinput_vibration(0, 0)));
    tovik::send_pad_motors(&pad, 0x1FE, true);
    ASSERT_EQ(set->size(), 3U);
    EXPECT_TRUE(same(set->back(), tovik::xinput_vibration(0, 255)));

    tovik::send_pad_motors(nullptr, 89, true);  // without a pad nothing happens
    tovik::silence_pad_motors(nullptr);
}

// The menu's default keys: Enter is Cross, P is Start, X is bound to nothing.
TEST(FrontendStepClock, StepInputReadsTheKeysOnlyWithTheWindowsFocus) {
    const tovik::KeyBindingProfile menu = tovik::build_binding_table(false);
    struct Case {
        const char* what;
        bool read;
        std::vector<std::uint8_t> down;
        std::optional<std::uint16_t> pad;
        tovik::StepInput input;
    };
    const std::vector<Case> cases = {
        {"nothing down", true, {}, std::nullopt, {0, false, false}},
        {"Enter and P", true, {13, 'P'}, std::nullopt, {0x0840, true, true}},
        {"a key bound to nothing", true, {'X'}, std::nullopt, {0, true, false}},
        {"the pad's buttons join the keys", true, {13}, 0x1000, {0x1040, true, true}},
        {"the pad alone", true, {}, 0x0020, {0x0020, false, false}},
        {"no focus: keys and pad ignored", false, {13}, 0x0020, {0, false, false}},
    };
    for (const Case& c : cases) {
        tovik::KeyboardState keys{};
        for (const std::uint8_t code : c.down) keys[code] = 0x80;
        EXPECT_EQ(tovik::step_input(c.read, keys, menu, c.pad), c.input) << c.what;
    }
}

TEST(FrontendStepClock, TheRefreshIsReadAgainEveryTwoSecondsWhileShown) {
    tovik::RefreshWatch watch;
    const tovik::RefreshWatch::Time start{};
    watch.restart(start);
    struct Case {
        std::chrono::milliseconds at;
        bool shown;
        bool due;
    };
    // Not before 2 s; hidden or minimised time waits; once read, the next
    // read is 2 s after it.
    const std::vector<Case> cases = {{1999ms, true, false}, {2000ms, false, false}, {2100ms, true, true},
                                     {4099ms, true, false}, {4100ms, true, true},   {6200ms, true, true},
                                     {6300ms, true, false}};
    for (const Case& c : cases) EXPECT_EQ(watch.due(start + c.at, c.shown), c.due) << c.at.count();
}

}  // namespace frontend_step_clock_test
