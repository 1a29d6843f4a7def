/*
 * Converts pad input and motor commands between raw HID reports, XInput structures and one common
 * state, Sv2PadState. The USB ids select a PadModel, which decides the byte layout for both
 * reading and writing. Incoming reports and XInput samples become an Sv2PadState, and the reverse
 * functions turn such a state back into either form. Nothing but constant tables is shared between
 * calls. Input that does not fit yields an empty optional or vector, except that building an input
 * report throws.
 */
#include "gamepad_reports.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

#include "binary_writer.h"
#include "crc32.h"

namespace tovik {

namespace {

// The pads' maker's USB vendor id and the products that are its pads.
constexpr std::uint16_t kPadVendor = 0x054C;
struct PadProduct {
    std::uint16_t product;
    PadModel model;
};
constexpr PadProduct kPadProducts[] = {
    {0x0268, PadModel::Sorvane3}, {0x05C4, PadModel::Sorvane4}, {0x09CC, PadModel::Sorvane4},
    {0x0BA0, PadModel::Sorvane4}, {0x0CE6, PadModel::Meridex},  {0x0DF2, PadModel::Meridex},
};

// Pressure slots by name.
enum Slot { kRight, kLeft, kUp, kDown, kTriangle, kCircle, kCross, kSquare, kL1, kR1, kL2, kR2 };

// Sorvane 3 input report: the byte of each pressure slot.
constexpr std::array<std::size_t, 12> kSv3PressureOffset = {
    15,  // right
    17,  // left
    14,  // up
    16,  // down
    22,  // triangle
    23,  // circle
    24,  // cross
    25,  // square
    20,  // L1
    21,  // R1
    18,  // L2
    19,  // R2
};

// Where the fields of a Sorvane 4 or Meridex input report lie.
struct Layout {
    std::size_t base;
    std::size_t min_length;
    std::size_t hat;  // hat and face byte
    std::size_t shoulder;
    std::size_t l2;
    std::size_t r2;
};
// Offsets count from base, the byte just before left X, so one shape serves two report ids: the
// hat is byte 5 with base 0 and byte 7 with base 2. min_length is one past r2, the highest byte
// read.
constexpr Layout sv4_layout(std::size_t base) {
    return {base, base + 10, base + 5, base + 6, base + 8, base + 9};
}
constexpr Layout meridex_layout(std::size_t base) {
    return {base, base + 11, base + 8, base + 9, base + 5, base + 6};
}

// The report id picks the layout; the transport matters only for a Meridex sending 0x01. Sorvane3
// gets nullopt here, as parse_pad_report handles it before calling this.
std::optional<Layout> layout_for(PadModel model, bool bluetooth, std::uint8_t id) {
    if (model == PadModel::Sorvane4) {
        if (id == 0x01) return sv4_layout(0);
        if (id == 0x11) return sv4_layout(2);
    } else if (model == PadModel::Meridex) {
        // A Meridex over Bluetooth that sends id 0x01 uses the Sorvane 4
        // USB layout.
        if (id == 0x01) return bluetooth ? sv4_layout(0) : meridex_layout(0);
        if (id == 0x31) return meridex_layout(1);
    }
    return std::nullopt;
}

// The index is the bit number in the shoulder byte, so bit 5 (0x20) is Start. Reading and writing
// both use this table, which keeps them matched.
constexpr std::uint16_t kShoulderBits[8] = {kPadL1,     kPadR1,    kPadL2, kPadR2,
                                            kPadSelect, kPadStart, kPadL3, kPadR3};
// Entry n belongs to bit 4 + n, above the four hat bits: cross, entry 1, is 0x20.
constexpr std::uint16_t kFaceBits[4] = {kPadSquare, kPadCross, kPadCircle, kPadTriangle};

// Folds the direction bits into a hat number counted clockwise from 0 for up, with 8 for none.
// Opposites cannot be expressed, so up wins over down and right over left. Up, right and cross
// together give 0x21.
std::uint8_t hat_and_face(const Sv2PadState& s) {
    const bool up = s.buttons & kPadUp, down = s.buttons & kPadDown;
    const bool left = s.buttons & kPadLeft, right = s.buttons & kPadRight;
    std::uint8_t hat = 8;
    if (up)
        hat = right ? 1 : left ? 7 : 0;
    else if (down)
        hat = right ? 3 : left ? 5 : 4;
    else if (right)
        hat = 2;
    else if (left)
        hat = 6;
    for (int bit = 0; bit < 4; ++bit) {
        if (s.buttons & kFaceBits[bit]) hat |= static_cast<std::uint8_t>(0x10 << bit);
    }
    return hat;
}

std::uint8_t shoulder_byte(const Sv2PadState& s) {
    std::uint8_t byte = 0;
    for (int bit = 0; bit < 8; ++bit) {
        if (s.buttons & kShoulderBits[bit]) byte |= static_cast<std::uint8_t>(1 << bit);
    }
    return byte;
}

// Slot numbers index both kPadPressureButtons and the pressure array, so the three orders must
// agree. A pressure left on a released button is written as 0.
std::uint8_t pressure_if_pressed(const Sv2PadState& s, Slot slot) {
    return (s.buttons & kPadPressureButtons[slot]) ? s.pressure[slot] : 0;
}

// Gives full pressure to buttons known only as on or off. It overwrites all twelve slots, so the
// button bits must be set first and analog trigger values stored afterwards.
void set_pressures_of_pressed(Sv2PadState& s) {
    for (std::size_t i = 0; i < kPadPressureButtons.size(); ++i) {
        s.pressure[i] = (s.buttons & kPadPressureButtons[i]) ? 255 : 0;
    }
}

// Must run last, since a later change to bytes 0 to 73 would leave the checksum stale. Both
// callers size the report to exactly 78 bytes.
void put_checksum(std::vector<std::uint8_t>& report) {
    // Bluetooth output reports carry a CRC-32 over a 0xA2 header byte and
    // bytes 0 to 73, little-endian in bytes 74 to 77.
    const std::uint8_t header = 0xA2;
    std::uint32_t crc = crc32_update(0, std::span<const std::uint8_t>(&header, 1));
    crc = crc32_update(crc, std::span<const std::uint8_t>(report.data(), 74));
    put_u32_at(report, 74, crc);
}

}  // namespace

std::optional<PadModel> identify_pad(std::uint16_t vendor_id, std::uint16_t product_id) {
    if (vendor_id != kPadVendor) return std::nullopt;
    for (const PadProduct& p : kPadProducts) {
        if (p.product == product_id) return p.model;
    }
    return std::nullopt;
}

const char* pad_model_name(PadModel model) {
    switch (model) {
        case PadModel::Sorvane3:
            return "Sorvane 3";
        case PadModel::Sorvane4:
            return "Sorvane 4";
        case PadModel::Meridex:
            return "Meridex";
    }
    return "Zent controller";
}

std::optional<Sv2PadState> parse_pad_report(PadModel model, bool bluetooth,
                                            const std::vector<std::uint8_t>& report) {
    if (report.empty()) return std::nullopt;
    Sv2PadState s;
    if (model == PadModel::Sorvane3) {
        // The last byte read is 25, the square pressure, hence the minimum of 26.
        if (report[0] != 0x01 || report.size() < 26) return std::nullopt;
        s.buttons = static_cast<std::uint16_t>(report[2] << 8 | report[3]);
        s.left_x = report[6];
        s.left_y = report[7];
        s.right_x = report[8];
        s.right_y = report[9];
        // Pressures are copied as sent, without looking at the button bits; pressure_if_pressed
        // applies that filter when a report is written.
        for (std::size_t i = 0; i < 12; ++i) s.pressure[i] = report[kSv3PressureOffset[i]];
        return s;
    }
    const std::optional<Layout> layout = layout_for(model, bluetooth, report[0]);
    if (!layout || report.size() < layout->min_length) return std::nullopt;
    const std::size_t b = layout->base;
    s.left_x = report[b + 1];
    s.left_y = report[b + 2];
    s.right_x = report[b + 3];
    s.right_y = report[b + 4];
    const std::uint8_t hat_face = report[layout->hat];
    const unsigned hat = hat_face & 0x0F;
    // A diagonal sets two buttons, such as right and down for 3. Values 8 to 15 match no test and
    // leave all directions released.
    if (hat == 0 || hat == 1 || hat == 7) s.buttons |= kPadUp;
    if (hat == 1 || hat == 2 || hat == 3) s.buttons |= kPadRight;
    if (hat == 3 || hat == 4 || hat == 5) s.buttons |= kPadDown;
    if (hat == 5 || hat == 6 || hat == 7) s.buttons |= kPadLeft;
    for (int bit = 0; bit < 4; ++bit) {
        if (hat_face & (0x10 << bit)) s.buttons |= kFaceBits[bit];
    }
    const std::uint8_t shoulder = report[layout->shoulder];
    for (int bit = 0; bit < 8; ++bit) {
        if (shoulder & (1 << bit)) s.buttons |= kShoulderBits[bit];
    }
    set_pressures_of_pressed(s);
    // The analog trigger bytes replace the 255 just stored; with the button bit clear, a nonzero
    // byte is dropped.
    s.pressure[kL2] = (s.buttons & kPadL2) ? report[layout->l2] : 0;
    s.pressure[kR2] = (s.buttons & kPadR2) ? report[layout->r2] : 0;
    return s;
}

Sv2PadState pad_state_from_xinput(const XInputGamepad& g) {
    struct Map {
        std::uint16_t xinput, pad;
    };
    static constexpr Map kMap[] = {
        {kXInputDpadUp, kPadUp},        {kXInputDpadDown, kPadDown}, {kXInputDpadLeft, kPadLeft},
        {kXInputDpadRight, kPadRight},  {kXInputStart, kPadStart},   {kXInputBack, kPadSelect},
        {kXInputLeftThumb, kPadL3},     {kXInputRightThumb, kPadR3}, {kXInputLeftShoulder, kPadL1},
        {kXInputRightShoulder, kPadR1}, {kXInputA, kPadCross},       {kXInputB, kPadCircle},
        {kXInputX, kPadSquare},         {kXInputY, kPadTriangle},
    };
    Sv2PadState s;
    for (const Map& m : kMap) {
        if (g.wButtons & m.xinput) s.buttons |= m.pad;
    }
    // Has to come before the triggers, or a trigger value of 100 would be overwritten.
    set_pressures_of_pressed(s);
    // A trigger counts as a button only above 30: 30 leaves both bit and pressure at 0, while 31
    // sets the bit and is kept as the pressure.
    if (g.bLeftTrigger > 30) {
        s.buttons |= kPadL2;
        s.pressure[kL2] = g.bLeftTrigger;
    }
    if (g.bRightTrigger > 30) {
        s.buttons |= kPadR2;
        s.pressure[kR2] = g.bRightTrigger;
    }
    // Moves the signed range to 0..65535 and keeps the high byte: -32768 gives 0, 0 gives 128 and
    // 32767 gives 255.
    s.left_x = static_cast<std::uint8_t>((static_cast<std::int32_t>(g.sThumbLX) + 0x8000) >> 8);
    // Y is flipped, because XInput's up is positive and the pad state's up is low: 32767 gives 0
    // and -32768 gives 255. A centred stick reads 127 here, not 128.
    s.left_y = static_cast<std::uint8_t>((0x7FFF - static_cast<std::int32_t>(g.sThumbLY)) >> 8);
    s.right_x = static_cast<std::uint8_t>((static_cast<std::int32_t>(g.sThumbRX) + 0x8000) >> 8);
    s.right_y = static_cast<std::uint8_t>((0x7FFF - static_cast<std::int32_t>(g.sThumbRY)) >> 8);
    return s;
}

XInputVibration xinput_vibration(std::uint8_t small, std::uint8_t large) {
    XInputVibration v;
    // Multiplying by 257 spreads the byte over all 16 bits: 1 becomes 257 and 255 becomes exactly
    // 65535. The small motor is only off or full.
    v.wLeftMotorSpeed = static_cast<std::uint16_t>(large * 257);
    v.wRightMotorSpeed = small != 0 ? 65535 : 0;
    return v;
}

// The Bluetooth reports for Sorvane4 and Meridex are always 78 bytes and disregard output_length.
// The others are output_length bytes long, zero-filled past the set fields, and come back empty if
// that is below the model's minimum. Sorvane3 does not look at the bluetooth flag.
std::vector<std::uint8_t> build_pad_output_report(PadModel model, bool bluetooth,
                                                  std::uint32_t output_length, std::uint8_t small,
                                                  std::uint8_t large) {
    const std::uint8_t small_byte = small != 0 ? 0xFF : 0;
    std::vector<std::uint8_t> r;
    switch (model) {
        case PadModel::Sorvane3: {
            if (output_length < 36) return {};
            static constexpr std::uint8_t kBlock[36] = {
                0x01, 0x01, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0xFF,
                0x27, 0x10, 0x00, 0x32, 0xFF, 0x27, 0x10, 0x00, 0x32, 0xFF, 0x27, 0x10,
                0x00, 0x32, 0xFF, 0x27, 0x10, 0x00, 0x32, 0x00, 0x00, 0x00, 0x00, 0x00};
            r.assign(output_length, 0);
            std::copy(std::begin(kBlock), std::end(kBlock), r.begin());
            // Bytes 3 and 5 of the copied block are replaced by the motor values; the small motor
            // is 1 here, not the 0xFF of the other models.
            r[3] = small != 0 ? 1 : 0;
            r[5] = large;
            return r;
        }
        case PadModel::Sorvane4:
            if (bluetooth) {
                r.assign(78, 0);
                r[0] = 0x11;
                r[1] = 0xC0;
                r[3] = 0x01;
                r[6] = small_byte;
                r[7] = large;
                put_checksum(r);
                return r;
            }
            if (output_length < 32) return {};
            r.assign(output_length, 0);
            r[0] = 0x05;
            r[1] = 0x01;
            r[4] = small_byte;
            r[5] = large;
            return r;
        case PadModel::Meridex:
            if (bluetooth) {
                r.assign(78, 0);
                r[0] = 0x31;
                r[2] = 0x10;
                r[3] = 0x03;
                r[5] = small_byte;
                r[6] = large;
                put_checksum(r);
                return r;
            }
            if (output_length < 48) return {};
            r.assign(output_length, 0);
            r[0] = 0x02;
            r[1] = 0x03;
            r[3] = small_byte;
            r[4] = large;
            return r;
    }
    return {};
}

std::vector<std::uint8_t> zent_report_from_sv2(PadModel model, bool bluetooth, std::size_t length,
                                               const Sv2PadState& s, std::uint8_t counter) {
    std::vector<std::uint8_t> r(length, 0);
    // Each case calls this before its first write, which keeps the fixed indexes inside the
    // vector.
    auto need = [&](std::size_t n) {
        if (length < n) {
            throw std::invalid_argument("zent_report_from_sv2: the report length is too short");
        }
    };
    switch (model) {
        case PadModel::Sorvane3:
            need(26);
            r[0] = 0x01;
            r[2] = static_cast<std::uint8_t>(s.buttons >> 8);
            r[3] = static_cast<std::uint8_t>(s.buttons);
            r[6] = s.left_x;
            r[7] = s.left_y;
            r[8] = s.right_x;
            r[9] = s.right_y;
            for (std::size_t i = 0; i < 12; ++i) {
                r[kSv3PressureOffset[i]] = pressure_if_pressed(s, static_cast<Slot>(i));
            }
            return r;
        case PadModel::Sorvane4: {
            // The id and base are the pair layout_for expects, so parse_pad_report can read the
            // result back with the same model and transport.
            const std::size_t b = bluetooth ? 2 : 0;
            need(b + 10);
            r[0] = bluetooth ? 0x11 : 0x01;
            r[b + 1] = s.left_x;
            r[b + 2] = s.left_y;
            r[b + 3] = s.right_x;
            r[b + 4] = s.right_y;
            r[b + 5] = hat_and_face(s);
            r[b + 6] = shoulder_byte(s);
            // The counter fills the upper six bits and so wraps after 63: 63 gives 252, 64 gives
            // 0.
            r[b + 7] = static_cast<std::uint8_t>(counter << 2);
            r[b + 8] = pressure_if_pressed(s, kL2);
            r[b + 9] = pressure_if_pressed(s, kR2);
            return r;
        }
        case PadModel::Meridex: {
            const std::size_t b = bluetooth ? 1 : 0;
            need(b + 11);
            r[0] = bluetooth ? 0x31 : 0x01;
            r[b + 1] = s.left_x;
            r[b + 2] = s.left_y;
            r[b + 3] = s.right_x;
            r[b + 4] = s.right_y;
            r[b + 5] = pressure_if_pressed(s, kL2);
            r[b + 6] = pressure_if_pressed(s, kR2);
            r[b + 7] = counter;
            r[b + 8] = hat_and_face(s);
            r[b + 9] = shoulder_byte(s);
            return r;
        }
    }
    return r;
}

XInputGamepad xinput_gamepad_from_sv2(const Sv2PadState& s) {
    XInputGamepad g;
    struct Map {
        std::uint16_t pad, xinput;
    };
    static constexpr Map kMap[] = {
        {kPadUp, kXInputDpadUp},        {kPadDown, kXInputDpadDown}, {kPadLeft, kXInputDpadLeft},
        {kPadRight, kXInputDpadRight},  {kPadStart, kXInputStart},   {kPadSelect, kXInputBack},
        {kPadL3, kXInputLeftThumb},     {kPadR3, kXInputRightThumb}, {kPadL1, kXInputLeftShoulder},
        {kPadR1, kXInputRightShoulder}, {kPadCross, kXInputA},       {kPadCircle, kXInputB},
        {kPadSquare, kXInputX},         {kPadTriangle, kXInputY},
    };
    for (const Map& m : kMap) {
        if (s.buttons & m.pad) g.wButtons |= m.xinput;
    }
    auto trigger = [&](std::uint16_t bit, Slot slot) -> std::uint8_t {
        if (!(s.buttons & bit)) return 0;
        // Counterpart of the over-30 test in pad_state_from_xinput: a held trigger with pressure
        // 10 is raised to 31, so it still reads as pressed there.
        return s.pressure[slot] < 31 ? 31 : s.pressure[slot];
    };
    g.bLeftTrigger = trigger(kPadL2, kL2);
    g.bRightTrigger = trigger(kPadR2, kR2);
    // Each byte maps to the middle of its 256-wide band, so pad_state_from_xinput returns the same
    // byte: 128 becomes 128, and (128 + 32768) >> 8 is 128 again.
    g.sThumbLX = static_cast<std::int16_t>(s.left_x * 256 - 32640);
    g.sThumbLY = static_cast<std::int16_t>(32639 - s.left_y * 256);
    g.sThumbRX = static_cast<std::int16_t>(s.right_x * 256 - 32640);
    g.sThumbRY = static_cast<std::int16_t>(32639 - s.right_y * 256);
    return g;
}

bool pad_state_shows_activity(const Sv2PadState& s) {
    // Values 64 to 192 count as at rest, leaving room for drift around 128; 63 and 193 are pushes.
    // Pressures are not consulted, so a trigger shows only through its button bit.
    auto pushed = [](std::uint8_t v) { return v < 64 || v > 192; };
    return s.buttons != 0 || pushed(s.left_x) || pushed(s.left_y) || pushed(s.right_x) ||
           pushed(s.right_y);
}

}  // namespace tovik
