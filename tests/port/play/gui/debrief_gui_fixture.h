#pragma once
// The in-level GUI a debrief runs over, for the debrief's and the level
// end's tests: a GUI runtime over the recording host serving the game's
// SUMMARY layout and message box, the overlay that hands it the pad, and a
// made-up steady clock that sleeping moves on.

#include <bit>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "gui_screen_writer.h"
#include "gui_widget.h"
#include "gui_widget_factory.h"
#include "pause_screen_fixture.h"
#include "play_debrief.h"
#include "play_gui_overlay.h"

namespace tovik::test {

// The end-of-game summary's widgets (the page the made-up level disc holds).
inline std::vector<NodeSpec> summary_screen() { return summary_screen_file().children; }

// What a hidden debrief of the SUMMARY page alone prints after its first
// line: a 20-frame fade-in, the page until Cross on the 120th loop frame
// empties the canvas, a 20-frame fade-out, at the fixed 1/60 s.
inline std::vector<std::string> summary_debrief_lines() {
    return {
        "Debrief (00134110): fade-in (0025e6e0 mode 1, 1.0 s at 0.05 per frame): 20 frames, "
        "alpha 0",
        "Debrief page at debrief frame 20: SUMMARY, 1 canvas screen(s)",
        "Debrief page at debrief frame 139: (canvas empty), 0 canvas screen(s)",
        "Debrief (00134110): the canvas emptied after 120 frames",
        "Debrief (00134110): fade-out (0025e6e0 mode 2, 1.0 s at 0.05 per frame): 20 frames, "
        "alpha 255",
        "Debrief (00134110) ended: 160 debrief frames, 2.66667 s shared GUI/audio time, pad "
        "clock 0 s, wall 0 s",
    };
}

struct DebriefClock {
    play::DebriefTime at{};
    std::vector<double> sleeps;  // seconds slept
    play::DebriefTime now() const { return at; }
    void sleep_until(play::DebriefTime until) {
        sleeps.push_back(std::chrono::duration<double>(until - at).count());
        if (until > at) at = until;
    }
};

// The GUI runtime with the SUMMARY screen and the message box; `install`
// points a debrief's context at it, hidden, on the made-up clock.
struct DebriefGui : PauseScreenTest {
    PlayGuiOverlay overlay;
    DebriefClock clock;
    bool mark = false;

    void SetUp() override {
        PauseScreenTest::SetUp();
        runtime.in_game = true;
        runtime.hud_present = 1;
        host.strings = {{"QuitTitle", "Quit"}, {"HOST_LEFTGAME", "The host left"},
                        {"MB_OK", "OK"},       {"MB_Cancel", "Cancel"},
                        {"MB_Yes", "Yes"},     {"MB_No", "No"}};
        host.on_font_handle = [](const std::string&) { return 0; };
        host.on_has_objective_manager = [] { return true; };
        host.on_objective_records = [](std::int32_t, std::int32_t, std::uint8_t) {
            return std::vector<gui::ObjectiveRecord>{};
        };
        host.on_objective_total = [] { return 0; };
        host.on_objective_select = [](std::int32_t) {};
        host.on_mission_par_time = [] { return 90; };
        host.on_mission_clock = [] { return 75.0f; };
        host.on_play_widget_sound = [](auto...) { return true; };
        // The agent finished the level in 80 s with three kills.
        host.on_current_agent = [] { return 4096u; };
        host.on_profile_word = [](std::uint32_t, std::int32_t offset) {
            return offset == 212 ? std::bit_cast<std::int32_t>(80.0f) : 0;
        };
        host.on_profile_byte = [](std::uint32_t, std::int32_t offset) {
            return offset == 2929 ? std::uint8_t{1} : std::uint8_t{0};
        };
        host.on_agent_statistic = [](std::int32_t, std::int32_t) { return 3; };
        host.on_network_debrief_local_index = [] { return 0; };
        host.on_network_debrief_statistic = [](std::int32_t, std::int32_t) { return 3; };
        host.on_radio_log_sound = [](auto...) {};
        host.on_is_quip_playing = [](const std::string&) { return false; };
        serve("SUMMARY", summary_screen());
        // The game's message box carries the popups.
        host.files["msgbox"] = host.files["msgbox.GUI"] = gui_bytes(message_box_file());
        runtime.message_box = runtime.load_screen("GuiMessageBox", std::string("msgbox"));
        ASSERT_NE(runtime.message_box, nullptr);
        for (const auto& widget : runtime.widgets())
            if (widget->type == 2) widget->flags |= gui::kWidgetFocusable;
        overlay.runtime = &runtime;
        overlay.overlay_active = true;
    }

    void install(play::DebriefContext& context) {
        context.runtime = &runtime;
        context.overlay = &overlay;
        context.debrief_mark = &mark;
        context.front_end = true;
        context.agent_record = true;
        context.options.hidden = true;
        context.platform.now = [this] { return clock.now(); };
        context.platform.sleep_until = [this](play::DebriefTime until) {
            clock.sleep_until(until);
        };
    }
};

}  // namespace tovik::test
