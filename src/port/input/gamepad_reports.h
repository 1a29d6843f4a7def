#pragma once
// Conversions between the console's pad state, the one input format of the
// game, and the outside formats: the HID reports of the maker's newer pads
// (Sorvane 3, Sorvane 4, Meridex; USB and Bluetooth) and XInput gamepads.
// All of them are pure functions.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace tovik {

// The console's two-stick pad with pressure-sensitive buttons.
struct Sv2PadState {
    std::uint16_t buttons = 0;  // 1 = pressed; see the kPad* bits
    std::uint8_t right_x = 0x80;
    std::uint8_t right_y = 0x80;
    std::uint8_t left_x = 0x80;
    std::uint8_t left_y = 0x80;
    // right, left, up, down, triangle, circle, cross, square, L1, R1, L2, R2
    std::array<std::uint8_t, 12> pressure{};

    bool operator==(const Sv2PadState&) const = default;
};

inline constexpr std::uint16_t kPadL2 = 0x0001;
inline constexpr std::uint16_t kPadR2 = 0x0002;
inline constexpr std::uint16_t kPadL1 = 0x0004;
inline constexpr std::uint16_t kPadR1 = 0x0008;
inline constexpr std::uint16_t kPadTriangle = 0x0010;
inline constexpr std::uint16_t kPadCircle = 0x0020;
inline constexpr std::uint16_t kPadCross = 0x0040;
inline constexpr std::uint16_t kPadSquare = 0x0080;
inline constexpr std::uint16_t kPadSelect = 0x0100;
inline constexpr std::uint16_t kPadL3 = 0x0200;
inline constexpr std::uint16_t kPadR3 = 0x0400;
inline constexpr std::uint16_t kPadStart = 0x0800;
inline constexpr std::uint16_t kPadUp = 0x1000;
inline constexpr std::uint16_t kPadRight = 0x2000;
inline constexpr std::uint16_t kPadDown = 0x4000;
inline constexpr std::uint16_t kPadLeft = 0x8000;

// The button whose pressure each pressure slot holds, in slot order.
inline constexpr std::array<std::uint16_t, 12> kPadPressureButtons = {
    kPadRight, kPadLeft,   kPadUp, kPadDown, kPadTriangle, kPadCircle,
    kPadCross, kPadSquare, kPadL1, kPadR1,   kPadL2,       kPadR2};

enum class PadModel : std::int32_t { Sorvane3 = 0, Sorvane4 = 1, Meridex = 2 };

// The shape of XInput's XINPUT_GAMEPAD and XINPUT_VIBRATION, so the
// conversions are the same on every platform.
struct XInputGamepad {
    std::uint16_t wButtons = 0;
    std::uint8_t bLeftTrigger = 0;
    std::uint8_t bRightTrigger = 0;
    std::int16_t sThumbLX = 0;
    std::int16_t sThumbLY = 0;
    std::int16_t sThumbRX = 0;
    std::int16_t sThumbRY = 0;

    bool operator==(const XInputGamepad&) const = default;
};
struct XInputVibration {
    std::uint16_t wLeftMotorSpeed = 0;
    std::uint16_t wRightMotorSpeed = 0;
};

inline constexpr std::uint16_t kXInputDpadUp = 0x0001;
inline constexpr std::uint16_t kXInputDpadDown = 0x0002;
inline constexpr std::uint16_t kXInputDpadLeft = 0x0004;
inline constexpr std::uint16_t kXInputDpadRight = 0x0008;
inline constexpr std::uint16_t kXInputStart = 0x0010;
inline constexpr std::uint16_t kXInputBack = 0x0020;
inline constexpr std::uint16_t kXInputLeftThumb = 0x0040;
inline constexpr std::uint16_t kXInputRightThumb = 0x0080;
inline constexpr std::uint16_t kXInputLeftShoulder = 0x0100;
inline constexpr std::uint16_t kXInputRightShoulder = 0x0200;
inline constexpr std::uint16_t kXInputA = 0x1000;
inline constexpr std::uint16_t kXInputB = 0x2000;
inline constexpr std::uint16_t kXInputX = 0x4000;
inline constexpr std::uint16_t kXInputY = 0x8000;

// The model of a pad from its USB ids; nothing for anything else.
std::optional<PadModel> identify_pad(std::uint16_t vendor_id, std::uint16_t product_id);
const char* pad_model_name(PadModel model);

// The state in one input report; nothing for a report this model does not
// send or one too short for its layout.
std::optional<Sv2PadState> parse_pad_report(PadModel model, bool bluetooth,
                                            const std::vector<std::uint8_t>& report);

Sv2PadState pad_state_from_xinput(const XInputGamepad& gamepad);
XInputVibration xinput_vibration(std::uint8_t small, std::uint8_t large);

// The output report that sets the motors (small on or off, large 0..255);
// empty when nothing should be written.
std::vector<std::uint8_t> build_pad_output_report(PadModel model, bool bluetooth,
                                                  std::uint32_t output_length, std::uint8_t small,
                                                  std::uint8_t large);

// The model's input report of exactly `length` bytes showing `state`; throws
// when the model's layout does not fit.
std::vector<std::uint8_t> zent_report_from_sv2(PadModel model, bool bluetooth, std::size_t length,
                                               const Sv2PadState& state, std::uint8_t counter);

XInputGamepad xinput_gamepad_from_sv2(const Sv2PadState& state);

// Whether a state shows the player touching the pad: any button, or a stick
// pushed past a quarter of its travel.
bool pad_state_shows_activity(const Sv2PadState& state);

}  // namespace tovik
