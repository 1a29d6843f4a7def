/*
 * Keeps a fixed table of running vibrations for each port and turns it into one output word per
 * port on every step. The start call fills a free entry, update ages the entries and merges those
 * that fire on the current tick, and stop clears both the table and the words. The tick counter is
 * shared by both ports, so pulses with equal periods fall on the same ticks whenever they were
 * started.
 */
#include "pad_vibration.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace tovik {

namespace {

[[noreturn]] void nonfinite(const char* address) {
    throw std::runtime_error(std::string(address) +
                             ": nonfinite vibration time (the ZH has no inf / NaN)");
}

}  // namespace

std::int32_t PadVibration::start(std::int32_t port, std::uint8_t small, std::int32_t large,
                                 std::int32_t period, float duration) {
    // The cast turns a negative port into a huge unsigned value, so one comparison rejects both
    // ends.
    if (static_cast<std::uint32_t>(port) >= kPorts)
        throw std::runtime_error("0026bde0: pad vibration port " + std::to_string(port) +
                                 " outside the two ports");
    if (!std::isfinite(duration)) nonfinite("0026bde0");
    for (VibrationEntry& entry : entries_[static_cast<std::size_t>(port)]) {
        if (entry.active) continue;
        // The id counter moves on only when an entry is taken, so a full port uses up no id.
        entry = VibrationEntry{small, large, duration, period, 0.0F, next_id_, true};
        return next_id_++;
    }
    return 0;
}

void PadVibration::stop(std::array<VibrationOutput, kPorts>* out) {
    for (auto& port : entries_)
        for (VibrationEntry& entry : port) entry.active = false;
    outputs_ = {{{0, 0}, {1, 0}}};
    if (out) *out = outputs_;
}

std::uint16_t PadVibration::update(float dt, std::array<VibrationOutput, kPorts>* out) {
    if (!std::isfinite(dt)) nonfinite("0026bc20");
    // Counted even while vibration is disabled, whereas entries age only while it is enabled: a
    // disabled spell shifts the pulse phase but uses up no duration.
    ++tick_;
    for (std::size_t port = 0; port < kPorts; ++port) {
        bool on = false;
        std::int32_t sum = 0;
        if (enabled()) {
            for (VibrationEntry& entry : entries_[port]) {
                if (!entry.active) continue;
                entry.elapsed += dt;
                if (!std::isfinite(entry.elapsed)) nonfinite("0026bc20");
                if (entry.period == 0)
                    throw std::runtime_error("0026bc20: pad vibration period 0 (div by zero)");
                // The tick was raised beforehand, so a period of 4 fires on ticks 4, 8 and 12, not
                // on the starting tick.
                const bool fires =
                    entry.period == -1 || static_cast<std::int32_t>(tick_) % entry.period == 0;
                if (fires) {
                    on = on || entry.small != 0;
                    sum += entry.large;
                }
                // Tested after firing and with a strict comparison: a duration of 0.5 stepped by
                // 0.25 still contributes at 0.25, 0.5 and 0.75, then ends.
                if (!(entry.duration < 0.0F) && entry.duration < entry.elapsed)
                    entry.active = false;
            }
        }
        // Strengths add up and wrap instead of saturating: 200 and 100 give 300, hence 44, and
        // with the small motor on the word is 89.
        const auto strength = static_cast<std::uint16_t>(static_cast<std::uint32_t>(sum) % 256U);
        outputs_[port] = {static_cast<std::int32_t>(port),
                          static_cast<std::uint16_t>((on ? 1 : 0) | (strength << 1))};
        if (out) (*out)[port] = outputs_[port];
    }
    return outputs_[1].word;
}

}  // namespace tovik
