#include "play_pad_vibration.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "controller_device.h"
#include "eventually.h"
#include "pad_vibration.h"
#include "simulated_pads.h"

namespace play_pad_vibration_test {

using namespace tovik;

bool motors_reach(SimulatedPads& pads, std::uint16_t expected) {
    return test::eventually(
        [&] {
            std::uint16_t motors = 0;
            return pads.motors("sv4", motors) && motors == expected;
        },
        std::chrono::milliseconds(10));
}

TEST(PlayPadVibration, PortZerosWordReachesThePadFrameByFrame) {
    auto pads = make_simulated_pads();
    auto device = make_controller_device(pads.get());
    SimPadEvent connect;
    connect.kind = 0;
    connect.pad = "sv4";
    ASSERT_EQ(pads->apply(connect), "connected sv4");
    device->poll();

    PadVibration vibration;
    vibration.set_enabled(1);
    // Port 0: a pulse every second tick and a timed rumble; port 1 its own.
    vibration.start(0, 1, 100, 2, -1.0f);
    vibration.start(0, 0, 60, -1, 0.05f);
    vibration.start(1, 1, 250, -1, -1.0f);
    struct Frame {
        std::uint16_t port0, port1;
        std::uint16_t pad;  // large << 8 | small, as the pad receives it
    };
    const Frame frames[] = {
        {60 << 1, 250 << 1 | 1, 60 << 8},                        // tick 1: the pulse rests
        {(160 << 1) | 1, 250 << 1 | 1, 160 << 8 | 1},            // tick 2: both
        {60 << 1, 250 << 1 | 1, 60 << 8},                        // tick 3: the rumble's last
        {(100 << 1) | 1, 250 << 1 | 1, 100 << 8 | 1},            // tick 4: the pulse alone
        {0, 250 << 1 | 1, 0},                                    // tick 5
    };
    for (const Frame& f : frames) {
        const std::uint16_t port1 = vibration.update(1.0f / 60.0f);
        EXPECT_EQ(port1, f.port1);
        EXPECT_EQ(vibration.outputs()[0].word, f.port0) << "tick " << vibration.tick();
        hand_pad_vibration(vibration, device.get(), true);
        EXPECT_TRUE(motors_reach(*pads, f.pad)) << "tick " << vibration.tick();
    }
    // Tick 6 pulses; then disabled gives 0, which an unfocused window does
    // not hand over.
    vibration.update(1.0f / 60.0f);
    hand_pad_vibration(vibration, device.get(), true);
    EXPECT_TRUE(motors_reach(*pads, 100 << 8 | 1));
    vibration.set_enabled(0);
    vibration.update(1.0f / 60.0f);
    EXPECT_EQ(vibration.outputs()[0].word, 0);
    EXPECT_EQ(vibration.outputs()[1].word, 0);
    hand_pad_vibration(vibration, device.get(), false);
    std::uint16_t motors = 0;
    EXPECT_TRUE(pads->motors("sv4", motors));
    EXPECT_EQ(motors, 100 << 8 | 1);
    hand_pad_vibration(vibration, device.get(), true);
    EXPECT_TRUE(motors_reach(*pads, 0));
    hand_pad_vibration(vibration, nullptr, true);  // no pad: nothing to do
}

}  // namespace play_pad_vibration_test
