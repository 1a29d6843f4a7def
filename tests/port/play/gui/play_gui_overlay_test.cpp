#include "play_gui_overlay.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "error_text.h"
#include "game_screen_interact.h"
#include "gui_runtime.h"
#include "gui_widget.h"
#include "play_gui_host.h"

namespace play_gui_overlay_test {

using namespace tovik;
using tovik::test::error_of;

struct Overlay {
    GuiFontSet fonts;
    PlayGuiHost host{&fonts, [](const std::string&) -> std::optional<std::string> { return {}; }};
    gui::GuiRuntime runtime{host};
    gui::Widget root;
    gui::Widget text;
    gui::Widget background;
    gui::Widget timer;
    PlayGuiOverlay overlay;
    GameScreenInteract interact;
    std::ostringstream out;

    Overlay() {
        host.runtime = &runtime;
        root.name = "gamegui";
        text.name = "interact";
        background.name = "textbackground";
        timer.name = "value_timer";
        root.children = {&text, &timer};
        overlay.host = &host;
        overlay.runtime = &runtime;
        overlay.text_widget = &text;
        overlay.root = &root;
        interact.present = true;
    }
    bool shown(const gui::Widget& w) const { return (w.flags & gui::kWidgetShown) != 0; }
};

TEST(PlayGuiOverlay, ReplaysOnlyTheNewCommandsOnTheTextWidget) {
    Overlay t;
    t.interact.show("Open the door", 3, false);
    t.overlay.step(1, 1.0f / 30.0f, &t.interact, 1, t.out);
    EXPECT_EQ(t.text.text, "Open the door");
    EXPECT_TRUE(t.shown(t.text));
    EXPECT_EQ(t.overlay.applied_commands, t.interact.command_lines.size());
    EXPECT_EQ(t.overlay.text_background, nullptr);  // GAMEGUI without one here
    EXPECT_EQ(t.host.frame_counter, 1u);

    // Two more commands: exactly those two are applied.
    const std::size_t before = t.interact.command_lines.size();
    t.text.text = "changed meanwhile";
    t.interact.hide(false);
    t.interact.command_lines.push_back("41beb0 Climb");
    t.interact.command_lines.push_back("41db80 textbackground ");  // a trailing blank: ignored
    t.overlay.step(2, 1.0f / 30.0f, &t.interact, 2, t.out);
    EXPECT_EQ(t.overlay.applied_commands, before + 2);
    EXPECT_EQ(t.text.text, "Climb");
    EXPECT_FALSE(t.shown(t.text));  // the list's flags hide it
    EXPECT_EQ(t.overlay.text_background, nullptr);

    struct Case {
        std::string command;
        std::string error;
    };
    for (const Case& c : {Case{"41e0f0 10 x", "invalid stoi argument"},
                          Case{"41e0f0 10 99999999999", "stoi argument out of range"}}) {
        t.interact.command_lines.push_back(c.command);
        EXPECT_EQ(error_of([&] { t.overlay.apply_text_commands(t.interact); }), c.error);
        ++t.overlay.applied_commands;  // past the failed one
    }

    // A background without its decorator cannot be fitted.
    t.root.children.push_back(&t.background);
    t.interact.command_lines.push_back("41db80 textbackground");
    t.interact.command_lines.push_back("41e0f0 5");
    EXPECT_EQ(error_of([&] { t.overlay.apply_text_commands(t.interact); }),
              "--gui-overlay: \"textbackground\" without a decorator (its +44 +3c not hosted)");
    EXPECT_EQ(t.overlay.text_background, &t.background);
}

TEST(PlayGuiOverlay, BindingsAndTheFramesMessages) {
    Overlay t;
    t.overlay.widget_bindings = {{"value_timer", &t.timer}, {"unbound", &t.background}};
    t.overlay.text_states = {{"value_timer", 0, 42, "0:30"}, {"value_timer", 2, 7, "later"}};
    t.background.value = 9;
    t.host.host_log = {"first call", "second call"};
    t.runtime.diagnostic_lines = {"screen note"};
    t.overlay.step(5, 0.0f, nullptr, 12, t.out);
    EXPECT_FALSE(t.shown(t.timer));
    EXPECT_EQ(t.timer.value, 42);
    EXPECT_EQ(t.timer.text, "0:30");
    EXPECT_EQ(t.background.value, 9);
    t.host.host_log.push_back("third call");
    t.overlay.step(6, 0.0f, nullptr, 13, t.out);
    EXPECT_EQ(t.out.str(),
              "GUI host at frame 12: first call\n"
              "GUI host at frame 12: second call\n"
              "GUI at frame 12: screen note\n"
              "GUI host at frame 13: third call\n");
    EXPECT_TRUE(t.runtime.diagnostic_lines.empty());
    EXPECT_EQ(t.host.host_log.size(), 3u);
}

}  // namespace play_gui_overlay_test
