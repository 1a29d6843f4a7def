/*
 * Checks how pad input is turned into one shared state, Sv2PadState, and back, and how vibration
 * becomes output reports. zent_report_from_sv2 encodes a state and parse_pad_report must decode it
 * to the same state; XInput has its own pair of functions, tested the same way. A round trip can't
 * show a mistake made alike on both sides, so the tables after it fix single bytes, lengths, ids
 * and thresholds. Random states are first limited to what the formats can carry, as anything else
 * would fail without an error in the conversion.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "error_text.h"
#include "gamepad_reports.h"

namespace tovik {
namespace {

using Bytes = std::vector<std::uint8_t>;
using tovik::test::error_of;

struct Connection {
    PadModel model;
    bool bluetooth;
    std::size_t length;  // the input report length such a pad declares
    const char* name;
};
constexpr Connection kConnections[] = {
    {PadModel::Sorvane3, false, 49, "sv3"},     {PadModel::Sorvane4, false, 64, "sv4"},
    {PadModel::Sorvane4, true, 547, "sv4bt"},   {PadModel::Meridex, false, 64, "meridex"},
    {PadModel::Meridex, true, 78, "meridexbt"},
};

// A state a real pad can show: no up with down, no left with right, pressed
// buttons at full pressure, the triggers at any depth.
Sv2PadState random_state(std::mt19937& rng) {
    std::uniform_int_distribution<int> byte(0, 255);
    Sv2PadState s;
    s.buttons = static_cast<std::uint16_t>(std::uniform_int_distribution<int>(0, 0xFFFF)(rng));
    // The hat can hold only one of eight directions, so an opposite pair would not survive the
    // round trip. Up and right win, as in the encoder.
    if ((s.buttons & kPadUp) && (s.buttons & kPadDown)) s.buttons &= ~kPadDown;
    if ((s.buttons & kPadLeft) && (s.buttons & kPadRight)) s.buttons &= ~kPadLeft;
    s.left_x = static_cast<std::uint8_t>(byte(rng));
    s.left_y = static_cast<std::uint8_t>(byte(rng));
    s.right_x = static_cast<std::uint8_t>(byte(rng));
    s.right_y = static_cast<std::uint8_t>(byte(rng));
    // Pressure must be 0 wherever the button is up, since decoding gives 0 there and the whole
    // state is compared.
    for (std::size_t i = 0; i < 12; ++i) {
        s.pressure[i] = (s.buttons & kPadPressureButtons[i]) ? 255 : 0;
    }
    if (s.buttons & kPadL2) s.pressure[10] = static_cast<std::uint8_t>(byte(rng));
    if (s.buttons & kPadR2) s.pressure[11] = static_cast<std::uint8_t>(byte(rng));
    return s;
}

TEST(GamepadReports, EveryModelAndConnectionRoundTripsConsistentStates) {
    std::mt19937 rng(20261217);
    for (const Connection& c : kConnections) {
        for (int i = 0; i < 2000; ++i) {
            Sv2PadState s = random_state(rng);
            if (c.model == PadModel::Sorvane3) {
                // The Sorvane 3 reports every pressure of its own.
                for (std::size_t p = 0; p < 12; ++p) {
                    if (s.buttons & kPadPressureButtons[p]) {
                        s.pressure[p] = static_cast<std::uint8_t>(rng() % 256);
                    }
                }
            }
            // The last argument is the report counter. Cut to 8 bits, i runs through all its 256
            // values, and none may change the decoded state.
            const Bytes report = zent_report_from_sv2(c.model, c.bluetooth, c.length, s,
                                                      static_cast<std::uint8_t>(i));
            ASSERT_EQ(report.size(), c.length);
            const auto back = parse_pad_report(c.model, c.bluetooth, report);
            ASSERT_TRUE(back.has_value()) << c.name;
            ASSERT_EQ(*back, s) << c.name << " buttons " << s.buttons;
        }
    }
}

TEST(GamepadReports, XInputRoundTripsThroughTheConsoleState) {
    std::mt19937 rng(7);
    for (int i = 0; i < 2000; ++i) {
        Sv2PadState s = random_state(rng);
        // XInput has no trigger depth below 31 and no pressure of its own.
        if (s.buttons & kPadL2) s.pressure[10] = std::max<std::uint8_t>(s.pressure[10], 31);
        if (s.buttons & kPadR2) s.pressure[11] = std::max<std::uint8_t>(s.pressure[11], 31);
        ASSERT_EQ(pad_state_from_xinput(xinput_gamepad_from_sv2(s)), s);
    }
    const XInputGamepad centre = xinput_gamepad_from_sv2(Sv2PadState{});
    // A rest byte of 128 doesn't land on 0: 128 * 257 - 32768 = 128. The vertical axis runs the
    // other way, giving 32767 - 128 * 257 = -129.
    EXPECT_EQ(centre.sThumbLX, 128);
    EXPECT_EQ(centre.sThumbLY, -129);
}

TEST(GamepadReports, IdentifiesTheMakersSixProductsOnly) {
    struct Case {
        std::uint16_t vendor, product;
        std::optional<PadModel> model;
    };
    // Both numbers must match: the last two rows pair the known vendor with another product, and a
    // known product with another vendor.
    const Case cases[] = {
        {0x054C, 0x0268, PadModel::Sorvane3}, {0x054C, 0x05C4, PadModel::Sorvane4},
        {0x054C, 0x09CC, PadModel::Sorvane4}, {0x054C, 0x0BA0, PadModel::Sorvane4},
        {0x054C, 0x0CE6, PadModel::Meridex},  {0x054C, 0x0DF2, PadModel::Meridex},
        {0x054C, 0x0001, std::nullopt},       {0x045E, 0x0268, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(identify_pad(c.vendor, c.product), c.model);
    EXPECT_STREQ(pad_model_name(PadModel::Sorvane3), "Sorvane 3");
    EXPECT_STREQ(pad_model_name(PadModel::Sorvane4), "Sorvane 4");
    EXPECT_STREQ(pad_model_name(PadModel::Meridex), "Meridex");
    EXPECT_STREQ(pad_model_name(static_cast<PadModel>(7)), "Zent controller");
}

TEST(GamepadReports, ReportsTooShortOrOfAnotherIdGiveNothing) {
    struct Case {
        PadModel model;
        bool bluetooth;
        std::uint8_t id;
        std::size_t length;
        bool decodes;
    };
    // Several rows pair one byte too few with the shortest length that decodes. That limit depends
    // on id and link as well as model: id 0x01 on the Meridex needs 11 bytes without Bluetooth but
    // decodes from 10 with it, and the Sorvane 4 takes id 0x11 from 12 bytes even without
    // Bluetooth.
    const Case cases[] = {
        {PadModel::Sorvane3, false, 0x01, 25, false},
        {PadModel::Sorvane3, false, 0x01, 26, true},
        {PadModel::Sorvane3, false, 0x02, 49, false},
        {PadModel::Sorvane4, false, 0x01, 9, false},
        {PadModel::Sorvane4, false, 0x01, 10, true},
        {PadModel::Sorvane4, false, 0x11, 11, false},
        {PadModel::Sorvane4, false, 0x11, 12, true},
        {PadModel::Sorvane4, true, 0x01, 10, true},
        {PadModel::Sorvane4, true, 0x31, 78, false},
        {PadModel::Meridex, false, 0x01, 10, false},
        {PadModel::Meridex, false, 0x01, 11, true},
        {PadModel::Meridex, true, 0x31, 11, false},
        {PadModel::Meridex, true, 0x31, 12, true},
        {PadModel::Meridex, true, 0x01, 10, true},
        {PadModel::Meridex, false, 0x11, 64, false},
        {static_cast<PadModel>(5), false, 1, 64, false},
    };
    for (const Case& c : cases) {
        Bytes report(c.length, 0);
        report[0] = c.id;
        EXPECT_EQ(parse_pad_report(c.model, c.bluetooth, report).has_value(), c.decodes)
            << static_cast<int>(c.model) << " id " << int(c.id) << " length " << c.length;
    }
    // An empty report has no id byte, so the length must be checked before reading it.
    EXPECT_FALSE(parse_pad_report(PadModel::Sorvane4, false, {}).has_value());
}

TEST(GamepadReports, HatValuesPressTheirDirections) {
    struct Case {
        std::uint8_t hat;
        std::uint16_t directions;
    };
    // The hat counts clockwise from up in eighths of a turn; 8 and above press nothing.
    const Case cases[] = {
        {0, kPadUp},    {1, kPadUp | kPadRight},
        {2, kPadRight}, {3, kPadDown | kPadRight},
        {4, kPadDown},  {5, kPadDown | kPadLeft},
        {6, kPadLeft},  {7, kPadUp | kPadLeft},
        {8, 0},         {9, 0},
        {12, 0},        {15, 0},
    };
    for (const Case& c : cases) {
        Bytes report(10, 0);
        report[0] = 0x01;
        report[5] = c.hat;
        const auto s = parse_pad_report(PadModel::Sorvane4, false, report);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->buttons, c.directions) << int(c.hat);
    }
}

TEST(GamepadReports, TriggerPressureNeedsItsButtonBit) {
    Bytes report(10, 0);
    report[0] = 0x01;
    // 8 means no direction. Left at 0 the hat would press Up and the exact compare of the buttons
    // would fail.
    report[5] = 8;
    report[8] = 200;  // L2 analog without the digital bit
    report[9] = 90;
    report[6] = 0x08;  // R2 pressed
    const auto s = parse_pad_report(PadModel::Sorvane4, false, report);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->buttons, kPadR2);
    // The 200 is dropped because the L2 bit is clear, which keeps the rule that a button that is
    // up has no pressure.
    EXPECT_EQ(s->pressure[10], 0);
    EXPECT_EQ(s->pressure[11], 90);
}

TEST(GamepadReports, XInputTriggerPressesFromThirtyOne) {
    struct Case {
        std::uint8_t trigger;
        bool pressed;
    };
    for (const Case c : {Case{0, false}, Case{30, false}, Case{31, true}, Case{255, true}}) {
        XInputGamepad g;
        g.bLeftTrigger = c.trigger;
        g.bRightTrigger = c.trigger;
        const Sv2PadState s = pad_state_from_xinput(g);
        EXPECT_EQ(s.buttons, c.pressed ? (kPadL2 | kPadR2) : 0) << int(c.trigger);
        EXPECT_EQ(s.pressure[10], c.pressed ? c.trigger : 0);
        EXPECT_EQ(s.pressure[11], c.pressed ? c.trigger : 0);
    }
    Sv2PadState light;
    light.buttons = kPadL2;
    light.pressure[10] = 5;
    // A light press of 5 is raised to 31, the lowest depth that decodes as pressed; sent as 5 the
    // press would be lost.
    EXPECT_EQ(xinput_gamepad_from_sv2(light).bLeftTrigger, 31);
    const XInputVibration v = xinput_vibration(1, 2);
    // The large motor scales by 257, so 2 gives 514 and 255 gives the full 65535. The small one is
    // a switch: 1 already gives full speed. Small goes to the right motor, large to the left.
    EXPECT_EQ(v.wLeftMotorSpeed, 514);
    EXPECT_EQ(v.wRightMotorSpeed, 65535);
    EXPECT_EQ(xinput_vibration(0, 255).wRightMotorSpeed, 0);
    EXPECT_EQ(xinput_vibration(0, 255).wLeftMotorSpeed, 65535);
}

TEST(GamepadReports, ImpossibleDirectionPairsEncodeAsTheHatCan) {
    struct Case {
        std::uint16_t buttons;
        std::uint8_t hat;
    };
    // Up beats down and right beats left, then what remains is looked up: up, down and left leave
    // up-left, 7. Nothing pressed must give 8, as 0 would mean up.
    const Case cases[] = {
        {kPadUp | kPadDown, 0},
        {kPadLeft | kPadRight, 2},
        {kPadUp | kPadDown | kPadLeft, 7},
        {kPadDown | kPadLeft | kPadRight, 3},
        {0, 8},
    };
    for (const Case& c : cases) {
        Sv2PadState s;
        s.buttons = c.buttons;
        EXPECT_EQ(zent_report_from_sv2(PadModel::Sorvane4, false, 64, s, 0)[5] & 0x0F, c.hat);
        EXPECT_EQ(zent_report_from_sv2(PadModel::Meridex, true, 78, s, 0)[9] & 0x0F, c.hat);
    }
}

TEST(GamepadReports, InputReportLengthsAndIds) {
    struct Case {
        PadModel model;
        bool bluetooth;
        std::size_t length;
        std::uint8_t id;  // 0: too short
    };
    // The encoder writes the full Bluetooth reports, ids 0x11 and 0x31, so it needs 12 bytes
    // there, although the decoder also takes a 10-byte report with id 0x01.
    const Case cases[] = {
        {PadModel::Sorvane3, false, 25, 0}, {PadModel::Sorvane3, false, 26, 0x01},
        {PadModel::Sorvane4, false, 9, 0},  {PadModel::Sorvane4, false, 10, 0x01},
        {PadModel::Sorvane4, true, 11, 0},  {PadModel::Sorvane4, true, 12, 0x11},
        {PadModel::Meridex, false, 10, 0},  {PadModel::Meridex, false, 11, 0x01},
        {PadModel::Meridex, true, 11, 0},   {PadModel::Meridex, true, 12, 0x31},
    };
    for (const Case& c : cases) {
        std::string error;
        Bytes report;
        error =
            error_of([&] { report = zent_report_from_sv2(c.model, c.bluetooth, c.length, {}, 3); });
        if (c.id == 0) {
            EXPECT_EQ(error, "zent_report_from_sv2: the report length is too short") << c.length;
        } else {
            // Must stop here on an error, since report would be empty and report[0] out of bounds.
            ASSERT_EQ(error, "");
            EXPECT_EQ(report[0], c.id);
        }
    }
    EXPECT_EQ(zent_report_from_sv2(static_cast<PadModel>(9), false, 5, {}, 0), Bytes(5, 0));
    // The counter: shifted by two on the Sorvane 4, as is on the Meridex.
    EXPECT_EQ(zent_report_from_sv2(PadModel::Sorvane4, true, 12, {}, 0x41)[9], 0x04);
    // The byte is kept whole here. On the Sorvane 4, 0x41 shifted by two is 0x104, of which the
    // byte holds 0x04.
    EXPECT_EQ(zent_report_from_sv2(PadModel::Meridex, false, 11, {}, 0x41)[7], 0x41);
}

TEST(GamepadReports, OutputReports) {
    struct Case {
        PadModel model;
        bool bluetooth;
        std::uint32_t output_length;
        std::size_t size;                                       // 0: nothing written
        std::vector<std::pair<std::size_t, std::uint8_t>> set;  // non-zero bytes besides the block
    };
    // Without Bluetooth a too small output length gives an empty report. With it the length is
    // ignored: 0, 10 and 547 all give 78 bytes. The small motor's 7 becomes 0xFF, while the large
    // motor's 0x80 is sent as it is.
    const Case cases[] = {
        {PadModel::Sorvane4, false, 31, 0, {}},
        {PadModel::Sorvane4, false, 32, 32, {{0, 0x05}, {1, 0x01}, {4, 0xFF}, {5, 0x80}}},
        {PadModel::Sorvane4, true, 0, 78, {{0, 0x11}, {1, 0xC0}, {3, 0x01}, {6, 0xFF}, {7, 0x80}}},
        {PadModel::Sorvane4,
         true,
         547,
         78,
         {{0, 0x11}, {1, 0xC0}, {3, 0x01}, {6, 0xFF}, {7, 0x80}}},
        {PadModel::Meridex, false, 47, 0, {}},
        {PadModel::Meridex, false, 48, 48, {{0, 0x02}, {1, 0x03}, {3, 0xFF}, {4, 0x80}}},
        {PadModel::Meridex, true, 10, 78, {{0, 0x31}, {2, 0x10}, {3, 0x03}, {5, 0xFF}, {6, 0x80}}},
        {PadModel::Sorvane3, false, 35, 0, {}},
        {static_cast<PadModel>(4), false, 64, 0, {}},
    };
    for (const Case& c : cases) {
        const Bytes r = build_pad_output_report(c.model, c.bluetooth, c.output_length, 7, 0x80);
        ASSERT_EQ(r.size(), c.size) << c.output_length;
        if (c.size == 0) continue;
        Bytes expected(c.size, 0);
        for (const auto& [at, value] : c.set) expected[at] = value;
        // Only the Bluetooth reports here are 78 long; their last four bytes hold a checksum,
        // taken from the result so that the compare passes over it.
        if (c.size == 78) {
            for (std::size_t i = 74; i < 78; ++i) expected[i] = r[i];  // checked elsewhere
        }
        EXPECT_EQ(r, expected) << c.output_length;
    }
    // A block of 36 bytes comes first, then 13 zeros fill the 49 asked for. The large motor's 0x40
    // is at byte 5.
    const Bytes sv3 = build_pad_output_report(PadModel::Sorvane3, false, 49, 1, 0x40);
    const Bytes block = {0x01, 0x01, 0xFF, 0x01, 0xFF, 0x40, 0x00, 0x00, 0x00, 0x00, 0x02, 0xFF,
                         0x27, 0x10, 0x00, 0x32, 0xFF, 0x27, 0x10, 0x00, 0x32, 0xFF, 0x27, 0x10,
                         0x00, 0x32, 0xFF, 0x27, 0x10, 0x00, 0x32, 0x00, 0x00, 0x00, 0x00, 0x00};
    ASSERT_EQ(sv3.size(), 49u);
    EXPECT_EQ(Bytes(sv3.begin(), sv3.begin() + 36), block);
    EXPECT_EQ(Bytes(sv3.begin() + 36, sv3.end()), Bytes(13, 0));
    EXPECT_EQ(build_pad_output_report(PadModel::Sorvane4, false, 32, 0, 0)[4], 0);
}

TEST(GamepadReports, StickActivityStartsPastAQuarter) {
    struct Case {
        std::uint8_t value;
        bool active;
    };
    // The limit is 64 from 128 on either side: 64 and 192 still rest, 63 and 193 are activity.
    for (const Case c :
         {Case{64, false}, Case{192, false}, Case{63, true}, Case{193, true}, Case{0x80, false}}) {
        Sv2PadState s;
        s.right_y = c.value;
        EXPECT_EQ(pad_state_shows_activity(s), c.active) << int(c.value);
    }
    Sv2PadState pressed;
    pressed.buttons = kPadSelect;
    EXPECT_TRUE(pad_state_shows_activity(pressed));
}

}  // namespace
}  // namespace tovik
