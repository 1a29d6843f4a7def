/*
 * Starts timers by storing an end time and clearing the running and blink state, so an earlier
 * countdown is dropped without an expiry.
 */
#include "hud_value_timers.h"

namespace tovik {

void set_value_timer(HudValueTimer& timer, float end, const std::optional<std::string>& text,
                     HudTimerWidgets& widgets) {
    timer.end = end;
    timer.running = false;
    timer.blink_until = 0.0f;
    if (timer.description_widget != 0) widgets.set_widget_text(timer.description_widget, text.value_or(""));
}

float HudUpdateFields::start_global_timer(float duration, const std::optional<std::string>& text,
                                          HudTimerWidgets& widgets, HudMissionCueHost& cues) {
    float now = clock;
    if (cues.bound()) {
        now = static_cast<float>(cues.network_time()) / 1000.0f;
        // A negative start means none has been taken yet; later calls keep the first reading.
        if (network_start < 0.0f) network_start = now;
    }
    set_value_timer(global, now + duration, text, widgets);
    return global.end;
}

}  // namespace tovik
