/*
 * Runs the HUD's two countdowns and the par-time cues from clocks measured in float seconds.
 * Setting a timer only stores its end and clears its state; the per-frame update derives running,
 * expiry and blinking from that end and the current time. Solo play reads the local clock, while a
 * bound network game reads the network clock for the global timer and the cues. Expiries and cues
 * go out through the host, and the caller keeps all state between frames.
 */
#include "hud_timers.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace tovik {
namespace {

// The ctype lookup of the name compare folds only A to Z; a byte past 0x7f
// indexes before the console's table.
int folded_name_byte(unsigned char c) {
    if (c >= 0x80) {
        raise_hud_update_error("00128e80 with a byte >= 0x80 indexes before the ctype table 0x499c71");
    }
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}

// Reading past the end of a name yields 0, which makes "abc" differ from "abcd" and ends the loop
// when both names stop together. The walk stops at the first difference, so a byte of 0x80 or more
// raises only if it is reached.
bool level_names_agree(const std::string& row, const std::string& level) {
    for (std::size_t i = 0;; ++i) {
        const int a = folded_name_byte(i < row.size() ? static_cast<unsigned char>(row[i]) : 0);
        const int b = folded_name_byte(i < level.size() ? static_cast<unsigned char>(level[i]) : 0);
        if (a != b) return false;
        if (a == 0) return true;
    }
}

void set_description(HudValueTimer& timer, const std::optional<std::string>& text,
                     HudTimerWidgets& widgets) {
    if (timer.description_widget != 0)
        widgets.set_widget_text(timer.description_widget, text.value_or(std::string()));
}

void hide_widget(HudTimerWidgets& widgets, std::uint32_t widget) {
    widgets.set_widget_flags(widget, static_cast<std::uint16_t>(widgets.widget_flags(widget) &
                                                                ~HudTimerWidgets::kShown));
}

void show_widget(HudTimerWidgets& widgets, std::uint32_t widget) {
    widgets.set_widget_flags(widget, static_cast<std::uint16_t>(widgets.widget_flags(widget) |
                                                                HudTimerWidgets::kShown));
}

// The network clock in seconds, the network start taken from its first read.
float network_seconds(float& network_start, HudMissionCueHost& cues) {
    const float now = static_cast<float>(cues.network_time()) / 1000.0f;
    if (network_start < 0.0f) network_start = now;
    return now;
}

}  // namespace

void raise_hud_update_error(const std::string& what) {
    throw std::runtime_error("HUD update: " + what);
}

std::int32_t hud_float_to_int(float value) {
    if (std::isnan(value)) raise_hud_update_error("cvt.w.s of a NaN (the ZH has none)");
    // The bound is 2^31, which a float holds exactly. Both range tests must come before the cast,
    // since casting an out-of-range float to an integer is undefined.
    if (value >= 2147483648.0f) return 2147483647;
    if (value <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<std::int32_t>(value);
}

std::int32_t par_time_for_level(std::span<const AwardTableLevel> rows,
                                const std::string& level_name, std::uint8_t mode) {
    for (const AwardTableLevel& row : rows) {
        if (level_names_agree(row.key, level_name))
            return mode == 0 ? row.first_value : row.second_value;
    }
    return 0;
}

float HudUpdateFields::start_global_timer(float duration, const std::optional<std::string>& text,
                                          HudTimerWidgets& widgets, HudMissionCueHost& cues) {
    // The clock chosen here must match the one update_hud_timers passes for the global timer, or
    // the end would be compared with an unrelated time.
    const float now = cues.bound() ? network_seconds(network_start, cues) : clock;
    set_value_timer(global, now + duration, text, widgets);
    return global.end;
}

void set_value_timer(HudValueTimer& timer, float end, const std::optional<std::string>& text,
                     HudTimerWidgets& widgets) {
    timer.end = end;
    // With running cleared, replacing a live timer reports no expiry for the old one. An end that
    // has already passed is not reported either, because the next update never sees the timer
    // running.
    timer.running = false;
    timer.blink_until = 0.0f;
    set_description(timer, text, widgets);
}

bool update_value_timer(HudValueTimer& timer, float now, HudTimerWidgets& widgets) {
    const bool running = now < timer.end;
    // Expiry is the step from running to not running, so it is reported once. With an end of 10, a
    // frame at 9.5 sets running, and one at 10.5 reports expiry and blinks until 15.5.
    const bool expired = timer.running && !running;
    if (expired) timer.blink_until = now + 5.0f;
    timer.running = running;
    if (timer.value_widget == 0 || timer.description_widget == 0) return expired;

    // Both widgets are hidden first so that the early returns below leave them hidden; only a
    // frame that gets through to the end shows them again.
    hide_widget(widgets, timer.value_widget);
    hide_widget(widgets, timer.description_widget);
    float remaining = 0.0f;
    if (running) {
        remaining = timer.end - now;
    } else if (now >= timer.blink_until) {
        timer.blink_until = 0.0f;
        return expired;
    }

    // Each part is truncated from the same remainder, not rounded: 75.48 seconds gives 1 minute,
    // 75 % 60 = 15 and 754 % 10 = 4, shown as "01:15.4". During the blink the remainder is 0,
    // giving "00:00.0".
    const std::int32_t seconds = hud_float_to_int(remaining);
    const std::int32_t minutes = hud_float_to_int(remaining / 60.0f);
    const std::int32_t tenths = hud_float_to_int(remaining * 10.0f);
    char text[64];
    const int length = std::snprintf(text, sizeof text, "%.2d:%.2d.%d", minutes, seconds % 60,
                                     tenths % 10);
    if (length < 0 || length >= 16)
        raise_hud_update_error("00244f40's text overruns the 16-byte buffer at 00244d10's sp + 60");

    std::array<float, 4> colour{1.0f, 1.0f, 1.0f, 1.0f};
    if (now < timer.blink_until) {
        // Quarter-second steps alternate between hidden and red: 5 seconds left gives k = 20, even
        // and hidden, while 4.9 left gives 19, odd and red.
        const std::int32_t k = hud_float_to_int((timer.blink_until - now) / 0.25f);
        if (k % 2 == 0) {
            timer.shown = false;
            return expired;
        }
        colour = {1.0f, 0.3f, 0.3f, 1.0f};
    }
    widgets.set_widget_colour(timer.value_widget, colour);
    widgets.set_widget_text(timer.value_widget, text);
    show_widget(widgets, timer.value_widget);
    if (widgets.widget_text_length(timer.description_widget) != 0)
        show_widget(widgets, timer.description_widget);
    timer.shown = true;
    return expired;
}

void update_hud_timers(HudUpdateFields& fields, HudTimerHost& host) {
    if (update_value_timer(fields.personal, fields.clock, host)) host.timer_expired(2, 1);
    // The personal timer holds the widgets while it runs and also while it blinks, when
    // blink_until lies beyond its end. The global timer is not updated on such frames, so an
    // expiry falling within them is reported on its first update afterwards.
    if (fields.personal.running || fields.personal.end < fields.personal.blink_until) return;
    const bool bound = host.bound();
    const float now = bound ? network_seconds(fields.network_start, host) : fields.clock;
    // The update stands first in the condition so that network clients still draw the timer, even
    // though they do not post its expiry.
    if (update_value_timer(fields.global, now, host) && (!bound || host.is_network_host()))
        host.timer_expired(1, 0);
}

void check_mission_time_cues(HudCueClock& clock, float& last, float step, HudMissionCueHost& host) {
    clock.clock += step;
    const bool bound = host.bound();
    const std::uint8_t mode = bound ? 1 : 0;
    float t = clock.clock;
    if (bound) {
        const float now = network_seconds(clock.network_start, host);
        t = now - clock.network_start;
    }
    const float par = static_cast<float>(host.par_time(mode));
    const std::int32_t total = static_cast<std::int32_t>(host.objective_total());
    std::int32_t cue = 0;
    // A threshold counts as crossed when last is below it and t has reached it. At most one branch
    // runs per call: with par 400, going from 90 to 210 takes the quarter branch and passes over
    // the half for good, because last then becomes 210. A par of 0 crosses nothing once last is 0
    // or more.
    if (last < par / 4.0f && t >= par / 4.0f) {
        const std::uint32_t done = host.objectives_complete();
        if (mode == 1 && done == 0) cue = 2;
    } else if (last < par / 2.0f && t >= par / 2.0f) {
        const std::int32_t done = static_cast<std::int32_t>(host.objectives_complete());
        // Integer division rounds the half down, so with 5 objectives 2 complete are enough to
        // avoid cue 3.
        if (done < total / 2) {
            cue = 3;
        } else if (mode == 1) {
            cue = 2;
        }
    } else if (last < 0.75f * par && t >= 0.75f * par) {
        const std::uint32_t done = host.objectives_complete();
        // This share is compared in floats and not rounded: of 5 objectives, 3.75 are needed, so 3
        // complete play cue 4 and 4 do not.
        if (0.75f * static_cast<float>(total) > static_cast<float>(done)) cue = 4;
    }
    if (cue != 0) host.mission_cue(cue);
    last = t;
}

}  // namespace tovik
