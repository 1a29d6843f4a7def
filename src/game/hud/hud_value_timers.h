#pragma once
// The HUD value timers as the mission scripts start them: an end time on the
// mission clock, set directly or counted from now by the global timer's
// start (HudUpdateFields::start_global_timer).

#include <optional>
#include <string>

#include "hud_services.h"

namespace tovik {

// Ends the timer at `end`, clears its running flag and blink time (the next
// frame's update starts it), and gives its description widget, when it has
// one, the text (empty when none).
void set_value_timer(HudValueTimer& timer, float end, const std::optional<std::string>& text,
                     HudTimerWidgets& widgets);

}  // namespace tovik
