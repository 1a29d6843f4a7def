#pragma once
// The two value timers of the HUD as the mission scripts start them: the
// global timer every player sees and the personal timer of one player. Both
// end at an absolute time on the mission clock; the GAMEGUI "value_timer"
// widgets draw them when the level has timer widgets.

#include <optional>
#include <string>

#include "hud_services.h"

namespace tovik {

// Sets the timer to end at `end` (seconds on the mission clock) and, when
// the timer has a description widget and there is a text, shows the text.
void set_value_timer(HudValueTimer& timer, float end, const std::optional<std::string>& text,
                     HudTimerWidgets& widgets);

struct HudGlobalTimer {
    // Starts the global timer for `duration` seconds. The clock is the
    // network time in seconds while a network game is attached, else the
    // stored mission clock. Returns the absolute end.
    static float start(HudUpdateFields& fields, float duration,
                       const std::optional<std::string>& text, HudTimerHost& host);
};

}  // namespace tovik
