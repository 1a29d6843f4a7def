/*
 * Turns the settings into three atomic switches that the draw reads without a lock. Each is stored
 * on its own, so a reader may briefly see a mix of old and new values; the mutex guards only the
 * record of the mode last printed.
 */
#include "tesk_rendering_mode.h"

#include <atomic>
#include <mutex>

namespace tovik {
namespace {

// The render thread reads the switches while the game thread may apply the
// settings page's new ones.
std::atomic<bool> shadows_and_blood_on{true};
std::atomic<bool> coronas_off{false};
std::atomic<bool> heat_haze_off{false};

std::mutex logged_mutex;
std::optional<bool> logged_mode;

}  // namespace

void apply_tesk_rendering_mode(const TeskRenderingInputs& inputs, std::ostream& out) {
    const bool performance = inputs.performance.value_or(false);
    shadows_and_blood_on.store(inputs.shadows_wanted && !performance);
    // The switch is stored inverted: either an unwanted effect or performance mode sets it.
    coronas_off.store(!inputs.coronas_wanted || performance);
    heat_haze_off.store(!inputs.heat_haze_wanted || performance);
    {
        const std::lock_guard<std::mutex> lock(logged_mutex);
        // An empty record equals neither mode, so the first call prints. A changed shadow, corona
        // or haze wish within the same mode prints nothing.
        if (logged_mode == performance) return;
        logged_mode = performance;
    }
    out << "Tesk rendering mode (port-only): " << (performance ? "performance" : "standard")
        << "; dynamic shadows/projected blood " << (shadows_and_blood_on.load() ? "on" : "off")
        << ", heat haze " << (heat_haze_off.load() ? "off" : "on") << ", light coronas "
        << (coronas_off.load() ? "off" : "on") << "; physics, AI and gameplay timing unchanged\n";
}

bool tesk_shadows_and_blood_on() { return shadows_and_blood_on.load(); }
bool tesk_coronas_off() { return coronas_off.load(); }
bool tesk_heat_haze_off() { return heat_haze_off.load(); }

void reset_tesk_rendering_mode() {
    shadows_and_blood_on.store(true);
    coronas_off.store(false);
    heat_haze_off.store(false);
    const std::lock_guard<std::mutex> lock(logged_mutex);
    logged_mode.reset();
}

}  // namespace tovik
