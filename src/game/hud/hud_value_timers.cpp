#include "hud_value_timers.h"

namespace tovik {

void set_value_timer(HudValueTimer& timer, float end, const std::optional<std::string>& text,
                     HudTimerWidgets& widgets) {
    timer.end = end;
    timer.running = true;
    if (timer.description_widget != 0 && text) widgets.set_widget_text(timer.description_widget, *text);
}

float HudGlobalTimer::start(HudUpdateFields& fields, float duration,
                            const std::optional<std::string>& text, HudTimerHost& host) {
    const float clock = host.bound() ? static_cast<float>(host.network_time()) / 1000.0f : fields.clock;
    const float end = clock + duration;
    set_value_timer(fields.global, end, text, host);
    return end;
}

}  // namespace tovik
