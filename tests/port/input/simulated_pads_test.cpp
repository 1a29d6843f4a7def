// Simulated pads through the whole controller-device path: discovery, the
// readers, the player's pad, vibration and unplugging.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "controller_device.h"
#include "error_text.h"
#include "eventually.h"
#include "simulated_pads.h"

namespace tovik {
namespace {

using tovik::test::error_of;

// Each comma-separated event must come out in script order with its frame, kind, pad, buttons and
// optional left stick. The comparison covers whole events, so a field the script leaves out must
// equal its default.
TEST(SimPadScript, ParsesEventsInOrder) {
    const auto events =
        parse_sim_pad_events("100:+meridex,150:meridex=cross+start,200:-meridex,600:+xinput3");
    // The second field is the kind: '+' gives 0, '-' gives 1 and '=' gives 2. The buttons of the
    // second event are the two names joined by OR, cross 0x0040 and start 0x0800 making 0x0840; a
    // connect or disconnect carries 0.
    const std::vector<SimPadEvent> expected = {
        {100, 0, "meridex", 0, std::nullopt},
        {150, 2, "meridex", 0x0840, std::nullopt},
        {200, 1, "meridex", 0, std::nullopt},
        {600, 0, "xinput3", 0, std::nullopt},
    };
    EXPECT_EQ(events, expected);
    // A comma at the very end adds no empty third event, whereas an empty event between two commas
    // is refused below. The two events also share frame 5, which is allowed.
    EXPECT_EQ(parse_sim_pad_events("5:sv4=none,5:sv4bt=l2+r2+up,").size(), 2u);
    EXPECT_EQ(parse_sim_pad_events("5:sv4bt=l2+r2+up")[0].buttons, kPadL2 | kPadR2 | kPadUp);
    // The part after '@' is the stick as x, then y, so 128/0 must land as {128, 0} and leave the
    // button mask alone.
    const SimPadEvent stick = parse_sim_pad_events("7:sv4=cross@128/0")[0];
    EXPECT_EQ(stick.buttons, kPadCross);
    EXPECT_EQ(stick.left_stick, (std::array<std::uint8_t, 2>{128, 0}));
    // With no '@' the stick stays empty rather than becoming a centred position, so a reader of
    // the event can tell "not given" from "given as the centre".
    EXPECT_FALSE(parse_sim_pad_events("7:sv4=cross")[0].left_stick.has_value());
}

// Bad input must be refused with the exact text a script's writer will see, so a change of wording
// in the parser has to be made here too.
TEST(SimPadScript, BadScriptsGiveTheirMessages) {
    // The tails start with the quote that closes the offending text, so a row needs just the
    // opening part and the text itself.
    const std::string malformed_tail =
        "' (<frame>:+<pad>, <frame>:-<pad> or <frame>:<pad>=<buttons>)";
    const std::string unknown_button_tail =
        "' (l2 r2 l1 r1 triangle circle cross square select l3 r3 start up right down left, or "
        "none)";
    const std::string unknown_pad_tail =
        "' (xinput0..xinput3, sv3, sv4, sv4bt, meridex, meridexbt, vigem)";
    struct Case {
        std::string script;
        std::string error;
    };
    // Malformed and bad-stick messages quote the whole event, unknown-name messages just the name.
    // The row "5:zz=bogus" has two faults and reports the button, which fixes the order of those
    // checks. Names are case-sensitive, as 'Cross' shows. The last row expects no error: equal
    // frames pass, and a frame is refused just when it is lower than the one before, as 100 after
    // 200.
    const Case cases[] = {
        {"200:+sv4,100:-sv4", "Simulated pad devices: frames must not decrease"},
        {"-1:+sv4", "Simulated pad devices: malformed event '-1:+sv4" + malformed_tail},
        {"x:+sv4", "Simulated pad devices: malformed event 'x:+sv4" + malformed_tail},
        {"1x:+sv4", "Simulated pad devices: malformed event '1x:+sv4" + malformed_tail},
        {":+sv4", "Simulated pad devices: malformed event ':+sv4" + malformed_tail},
        {"5+sv4", "Simulated pad devices: malformed event '5+sv4" + malformed_tail},
        {"5:", "Simulated pad devices: malformed event '5:" + malformed_tail},
        {"5:sv4", "Simulated pad devices: malformed event '5:sv4" + malformed_tail},
        {"5:+sv4,,6:-sv4", "Simulated pad devices: malformed event '" + malformed_tail},
        {"", "Simulated pad devices: malformed event '" + malformed_tail},
        {"5:sv4=", "Simulated pad devices: unknown button '" + unknown_button_tail},
        {"5:sv4=cross+", "Simulated pad devices: unknown button '" + unknown_button_tail},
        {"5:sv4=Cross", "Simulated pad devices: unknown button 'Cross" + unknown_button_tail},
        {"5:zz=bogus", "Simulated pad devices: unknown button 'bogus" + unknown_button_tail},
        {"5:+zz", "Simulated pad devices: unknown pad 'zz" + unknown_pad_tail},
        {"5:+xinput4", "Simulated pad devices: unknown pad 'xinput4" + unknown_pad_tail},
        {"5:sv4=none@1", "Simulated pad devices: bad left stick in '5:sv4=none@1' (@<x>/<y>, each 0 to 255)"},
        {"5:sv4=none@1/256", "Simulated pad devices: bad left stick in '5:sv4=none@1/256' (@<x>/<y>, each 0 to 255)"},
        {"5:sv4=none@-1/2", "Simulated pad devices: bad left stick in '5:sv4=none@-1/2' (@<x>/<y>, each 0 to 255)"},
        {"5:+sv4,5:-sv4", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of([&] { parse_sim_pad_events(c.script); }), c.error) << c.script;
    }
    // Twenty nines do not fit even a 64-bit integer, so the number conversion itself fails. This
    // case is checked by exception type, apart from the table of messages.
    EXPECT_THROW(parse_sim_pad_events("99999999999999999999:+sv4"), std::out_of_range);
}

// Waits until the pad has received the motor request.
bool motors_become(SimulatedPads& pads, const std::string& pad, std::uint16_t expected) {
    // A HID pad gets its motor values from the device's own thread, some time after set_vibration
    // returns, so reading them once right after the call would be a race.
    return test::eventually(
        [&] {
            // For an expected value of 0 this initial value would already match, so the result of
            // motors() has to be tested as well: it keeps the wait from succeeding before there is
            // a value to read.
            std::uint16_t motors = 0;
            return pads.motors(pad, motors) && motors == expected;
        },
        std::chrono::milliseconds(10));
}

// The opening report is written by the device's own thread, so a test that
// counts reports waits for it before asking for more.
bool reports_become(SimulatedPads& pads, const std::string& pad, std::uint64_t expected) {
    // The match is exact, so a pad that has already written more reports than expected fails the
    // wait instead of passing it.
    return test::eventually([&] { return pads.output_reports(pad) == expected; },
                            std::chrono::milliseconds(10));
}

// The stick is left unset, and a test that needs one assigns it afterwards. The frame is not set
// either, since these tests apply their events directly instead of by a script's timing.
SimPadEvent event(int kind, const std::string& pad, std::uint16_t buttons = 0) {
    SimPadEvent e;
    e.kind = kind;
    e.pad = pad;
    e.buttons = buttons;
    return e;
}

// One request for vibration is followed through two HID pads: it belongs to the player, not to a
// pad, and moves whenever the player's pad changes.
TEST(SimulatedPads, PlayerPadFollowsTheLastTouchedPadAndItsMotors) {
    auto pads = make_simulated_pads();
    // The device gets a plain pointer to the pads, so the pads must outlive it. Declaring them
    // first ensures this, because locals are destroyed in reverse order.
    auto device = make_controller_device(pads.get());
    EXPECT_FALSE(device->poll().has_value());

    // A connect does not return before the device has seen the pad, and fails if that takes too
    // long, so the poll on the next line needs no wait.
    EXPECT_EQ(pads->apply(event(0, "sv4")), "connected sv4");
    std::optional<PadReport> report = device->poll();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->name, "Sorvane 4 (USB) [simulated sv4]");
    // An untouched pad must read exactly as a default state, sticks included; otherwise merely
    // plugging it in would look like input.
    EXPECT_EQ(report->state, Sv2PadState{});

    EXPECT_EQ(pads->apply(event(2, "sv4", kPadCross)), "sv4 held 0x0040");
    report = device->poll();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->state.buttons, kPadCross);
    // A button that is just on or off reads as full pressure, 255, when held. The pressure array
    // has its own order, in which entry 6 is cross.
    EXPECT_EQ(report->state.pressure[6], 255);

    // The left stick pushed with the buttons, then let go.
    SimPadEvent pushed = event(2, "sv4", kPadCross);
    pushed.left_stick = std::array<std::uint8_t, 2>{200, 10};
    EXPECT_EQ(pads->apply(pushed), "sv4 held 0x0040 left stick 200/10");
    report = device->poll();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->state.left_x, 200);
    EXPECT_EQ(report->state.left_y, 10);
    // A hold event describes the whole pad: without a stick it puts the stick back to its default
    // instead of keeping the 200/10 of the event before.
    EXPECT_EQ(pads->apply(event(2, "sv4", kPadCross)), "sv4 held 0x0040");
    EXPECT_EQ(device->poll()->state.left_y, Sv2PadState{}.left_y);

    device->set_vibration(1, 200);
    // The first argument of set_vibration ends up in the low byte and the second in the high byte,
    // so (1, 200) becomes 200 * 256 + 1 = 51201, or 0xC801.
    EXPECT_TRUE(motors_become(*pads, "sv4", 200 << 8 | 1));

    // A second pad, untouched, does not take over; pressed, it does.
    EXPECT_EQ(pads->apply(event(0, "meridexbt")), "connected meridexbt");
    EXPECT_EQ(device->poll()->name, "Sorvane 4 (USB) [simulated sv4]");
    EXPECT_EQ(pads->apply(event(2, "meridexbt", kPadStart | kPadSquare)), "meridexbt held 0x0880");
    report = device->poll();
    EXPECT_EQ(report->name, "Meridex (Bluetooth) [simulated meridexbt]");
    EXPECT_EQ(report->state.buttons, kPadStart | kPadSquare);
    // No new set_vibration call is made here. The change of pad alone must carry the standing
    // request to the new pad and send zero to the old one, or the pad that was put down would go
    // on shaking.
    EXPECT_TRUE(motors_become(*pads, "meridexbt", 200 << 8 | 1));
    EXPECT_TRUE(motors_become(*pads, "sv4", 0));

    // Unplugging the player's pad hands poll to the other at once.
    EXPECT_EQ(pads->apply(event(1, "meridexbt")), "disconnected meridexbt");
    report = device->poll();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->name, "Sorvane 4 (USB) [simulated sv4]");
    // The request outlives the pad that carried it: sv4 was set to 0 a moment ago and gets 1 and
    // 200 back without being asked again.
    EXPECT_TRUE(motors_become(*pads, "sv4", 200 << 8 | 1));

    EXPECT_EQ(pads->apply(event(1, "sv4")), "disconnected sv4");
    EXPECT_FALSE(device->poll().has_value());
}

// Repeating a request must cost nothing on the wire, so this test counts reports instead of
// looking at motor values, which would be the same either way.
TEST(SimulatedPads, OutputReportsAreWrittenOnlyWhenTheRequestChanges) {
    auto pads = make_simulated_pads();
    auto device = make_controller_device(pads.get());
    pads->apply(event(0, "sv4"));
    pads->apply(event(0, "meridex"));
    EXPECT_EQ(device->poll()->name, "Sorvane 4 (USB) [simulated sv4]");  // the first found
    // Waiting here keeps the opening report apart from the one that vibration causes, so that the
    // count of 2 below is certain to mean one of each.
    ASSERT_TRUE(reports_become(*pads, "sv4", 1));  // its opening report: motors off
    device->set_vibration(0, 50);
    ASSERT_TRUE(motors_become(*pads, "sv4", 50 << 8));
    ASSERT_TRUE(motors_become(*pads, "meridex", 0));  // its opening report: motors off
    const std::uint64_t sv4 = pads->output_reports("sv4");
    const std::uint64_t meridex = pads->output_reports("meridex");
    // sv4 has its opening report and the change to 50. meridex has just its opening report,
    // because the request goes to the player's pad.
    EXPECT_EQ(sv4, 2u);
    EXPECT_EQ(meridex, 1u);
    for (int i = 0; i < 5; ++i) device->set_vibration(0, 50);
    pads->apply(event(2, "sv4", kPadCircle));  // the player's pad again: no change
    // That nothing happens cannot be waited for by a condition, so the device's threads get a
    // fixed time in which an unwanted report would show up in the counts.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(pads->output_reports("sv4"), sv4);
    EXPECT_EQ(pads->output_reports("meridex"), meridex);
}

// The pads run through one device, one after another, so the loop also checks that a kind leaves
// nothing behind that disturbs the next.
TEST(SimulatedPads, EveryHidKindIsReadWithItsName) {
    struct Case {
        const char* pad;
        const char* name;
    };
    // sv4 and vigem share the same device name and differ just in the bracketed tag, while the
    // Bluetooth kinds must be told from their USB twins.
    const Case cases[] = {
        {"sv3", "Sorvane 3 (USB) [simulated sv3]"},
        {"sv4", "Sorvane 4 (USB) [simulated sv4]"},
        {"vigem", "Sorvane 4 (USB) [simulated vigem]"},
        {"sv4bt", "Sorvane 4 (Bluetooth) [simulated sv4bt]"},
        {"meridex", "Meridex (USB) [simulated meridex]"},
        {"meridexbt", "Meridex (Bluetooth) [simulated meridexbt]"},
    };
    auto pads = make_simulated_pads();
    auto device = make_controller_device(pads.get());
    for (const Case& c : cases) {
        pads->apply(event(0, c.pad));
        pads->apply(event(2, c.pad, kPadL1 | kPadDown | kPadRight));
        const auto report = device->poll();
        // The assertion must come before the report is dereferenced; it ends the test if the pad
        // was not found.
        ASSERT_TRUE(report) << c.pad;
        EXPECT_EQ(report->name, c.name);
        EXPECT_EQ(report->state.buttons, kPadL1 | kPadDown | kPadRight) << c.pad;
        EXPECT_EQ(report->state.pressure[8], 255) << c.pad;
        device->set_vibration(0, 77);
        EXPECT_TRUE(motors_become(*pads, c.pad, 77 << 8)) << c.pad;
        // A request passes on to the next player's pad. Left at 77, it would reach the next kind
        // by itself, and the motor check there could pass without that kind's own set_vibration
        // call having worked.
        device->set_vibration(0, 0);
        pads->apply(event(1, c.pad));
    }
    EXPECT_FALSE(device->poll().has_value());
}

// An XInput slot serves the player while no HID pad is connected, and takes over again as soon as
// the HID pad is gone.
TEST(SimulatedPads, XInputSlotIsTheFallback) {
    auto pads = make_simulated_pads();
    auto device = make_controller_device(pads.get());
    pads->apply(event(0, "xinput3"));
    pads->apply(event(2, "xinput3", kPadTriangle | kPadL2));
    auto report = device->poll();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->name, "XInput pad 3 [simulated xinput3]");
    EXPECT_EQ(report->state.buttons, kPadTriangle | kPadL2);
    EXPECT_EQ(report->state.pressure[10], 255);
    device->set_vibration(1, 10);
    std::uint16_t motors = 0;
    // The XInput motors are read once, with no wait: the value must be in place when set_vibration
    // returns, unlike a HID pad's, which its own thread writes.
    ASSERT_TRUE(pads->motors("xinput3", motors));
    EXPECT_EQ(motors, 10 << 8 | 1);

    // A HID pad takes precedence while it runs.
    pads->apply(event(0, "sv4"));
    // Connecting sv4 is enough here, with no button pressed. Between two HID pads an untouched
    // newcomer does not take over, but over an XInput pad it does.
    EXPECT_EQ(device->poll()->name, "Sorvane 4 (USB) [simulated sv4]");
    pads->apply(event(1, "sv4"));
    EXPECT_EQ(device->poll()->name, "XInput pad 3 [simulated xinput3]");
    pads->apply(event(1, "xinput3"));
    EXPECT_FALSE(device->poll().has_value());
}

// The XInput pad stops its motors when a HID pad becomes the player's, which
// takes the request over; unplugged, the request goes back to the XInput pad.
TEST(SimulatedPads, AnXInputPadStopsItsMotorsWhileAHidPadIsThePlayers) {
    auto pads = make_simulated_pads();
    auto device = make_controller_device(pads.get());
    pads->apply(event(0, "xinput1"));
    // The steps below keep one order: event, poll, set_vibration, motors. The request is 1 and 90
    // throughout, 90 * 256 + 1 = 23041, so what changes is just the pad that receives it.
    ASSERT_EQ(device->poll()->name, "XInput pad 1 [simulated xinput1]");
    device->set_vibration(1, 90);
    std::uint16_t motors = 0;
    ASSERT_TRUE(pads->motors("xinput1", motors));
    EXPECT_EQ(motors, 90 << 8 | 1);

    pads->apply(event(0, "sv4"));
    ASSERT_EQ(device->poll()->name, "Sorvane 4 (USB) [simulated sv4]");
    device->set_vibration(1, 90);
    ASSERT_TRUE(pads->motors("xinput1", motors));
    EXPECT_EQ(motors, 0);
    // This one needs a wait, because sv4 gets the request through its own thread, while the XInput
    // value above is already final after the call.
    EXPECT_TRUE(motors_become(*pads, "sv4", 90 << 8 | 1));

    pads->apply(event(1, "sv4"));
    ASSERT_EQ(device->poll()->name, "XInput pad 1 [simulated xinput1]");
    device->set_vibration(1, 90);
    ASSERT_TRUE(pads->motors("xinput1", motors));
    EXPECT_EQ(motors, 90 << 8 | 1);
}

TEST(SimulatedPads, EventsOnPadsInTheWrongStateFail) {
    auto pads = make_simulated_pads();
    // The device is needed even though few lines use it: without one, the connect of sv3 below
    // would time out instead of setting the scene.
    auto device = make_controller_device(pads.get());
    pads->apply(event(0, "sv3"));
    struct Case {
        SimPadEvent event;
        std::string error;
    };
    // The rows cover connecting twice, and disconnecting or pressing a pad that is absent, on a
    // HID kind and on an XInput slot. The last row shows that apply checks pad names itself, for
    // events that did not come through the parser.
    const Case cases[] = {
        {event(0, "sv3"), "Simulated pad devices: sv3 is already connected"},
        {event(1, "meridex"), "Simulated pad devices: meridex is not connected"},
        {event(2, "xinput1", kPadCross), "Simulated pad devices: xinput1 is not connected"},
        {event(0, "zz"), "Simulated pad devices: unknown pad 'zz'"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of([&] { pads->apply(c.event); }), c.error);
    // A pad can be connected again after its disconnect.
    pads->apply(event(1, "sv3"));
    // Connecting works again because the disconnect cleared the connected state; the poll then
    // proves that the device found the pad a second time.
    pads->apply(event(0, "sv3"));
    EXPECT_EQ(device->poll()->name, "Sorvane 3 (USB) [simulated sv3]");
}

// A connect blocks until a device has seen the pad, so with no device it must give up with an
// error instead of hanging. The test therefore really takes about five seconds.
TEST(SimulatedPads, WithoutAControllerDeviceConnectTimesOut) {
    auto pads = make_simulated_pads();
    EXPECT_EQ(error_of([&] { pads->apply(event(0, "sv4")); }),
              "Simulated pad devices: the controller device did not see sv4's connection within "
              "5 s");
}

}  // namespace
}  // namespace tovik
