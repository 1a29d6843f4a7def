#pragma once
// The console's pad vibration manager for the two pad ports: timed, optionally
// pulsed vibrations are started on a port, the manager is stepped once per
// frame and folds each port's running vibrations into one motor word: bit 0
// the small motor, bits 1 to 8 the large motor's strength.

#include <array>
#include <cstdint>

namespace tovik {

struct VibrationEntry {
    std::uint8_t small = 0;
    std::int32_t large = 0;
    float duration = 0.0F;     // seconds; negative runs until stopped
    std::int32_t period = -1;  // ticks; -1 fires on every tick
    float elapsed = 0.0F;
    std::int32_t id = 0;
    bool active = false;
};

struct VibrationOutput {
    std::int32_t port = 0;
    std::uint16_t word = 0;
};

class PadVibration {
public:
    static constexpr std::size_t kPorts = 2;
    static constexpr std::size_t kEntries = 6;

    void set_enabled(std::int32_t enabled) { enabled_ = enabled; }
    // The new vibration's id; 0 when the port has no free entry.
    std::int32_t start(std::int32_t port, std::uint8_t small, std::int32_t large,
                       std::int32_t period, float duration);
    void stop(std::array<VibrationOutput, kPorts>* out = nullptr);
    // Answers port 1's word.
    std::uint16_t update(float dt, std::array<VibrationOutput, kPorts>* out = nullptr);

    const std::array<VibrationOutput, kPorts>& outputs() const { return outputs_; }
    bool enabled() const { return (enabled_ & 0xFF) != 0; }
    std::uint32_t tick() const { return tick_; }
    const std::array<std::array<VibrationEntry, kEntries>, kPorts>& entries() const {
        return entries_;
    }

private:
    std::array<std::array<VibrationEntry, kEntries>, kPorts> entries_{};
    std::uint32_t tick_ = 0;
    std::int32_t enabled_ = 0;
    std::int32_t next_id_ = 1;
    std::array<VibrationOutput, kPorts> outputs_{{{0, 0}, {1, 0}}};
};

}  // namespace tovik
