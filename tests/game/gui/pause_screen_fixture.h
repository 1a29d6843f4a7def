/*
 * Serves widget trees built in memory as screen files and lets a test open them, send pad events
 * and look at the result. A test calls serve() first, then loads a screen through the runtime,
 * drives it with press() and let_go(), and finds widgets with named(). The runtime and the test
 * share one recording host, whose callbacks supply the answers that the screens ask for.
 */
#pragma once
// A runtime over the recording host that opens screens from widget trees the
// test serves, for the tests of the pause menu, the options screen, the port
// menu and the objectives pages.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gui_runtime.h"
#include "gui_screen_writer.h"
#include "recording_gui_host.h"

namespace tovik::test {

// A released value of 0 makes a press, and let_go() passes 1 to make the release of the same code.
inline gui::GuiInputEvent pad_event(std::uint16_t code, std::uint16_t released = 0) {
    gui::GuiInputEvent event;
    event.code = code;
    event.released = released;
    return event;
}

inline NodeSpec tree(const std::string& class_name, const std::string& name,
                     std::vector<NodeSpec> children = {}) {
    // The children are taken by value and moved in, so nested calls can build a whole tree in one
    // expression.
    NodeSpec spec = node(class_name, name);
    spec.children = std::move(children);
    return spec;
}

// The options screen's widgets as the game's files lay them out.
inline std::vector<NodeSpec> options_screen_tree() {
    // The names and the nesting are what a lookup by name relies on, so a renamed widget here
    // would no longer be found.
    return {
        tree("GuiWidget", "optionmain_grp",
             {node("GuiButtonWidget", "0control"), node("GuiButtonWidget", "1volume"),
              node("GuiButtonWidget", "2video"), node("GuiButtonWidget", "3kick")}),
        node("GuiTextWidget", "label_controlsettings"),
        node("GuiTextWidget", "buttonsquare"),
        node("GuiTextWidget", "buttonx"),
        node("GuiTextWidget", "label_to_map"),
        tree("GuiWidget", "control_grp",
             {node("GuiButtonWidget", "value_manualaim"), node("GuiButtonWidget", "value_rumble"),
              node("GuiButtonWidget", "value_freelookx"),
              node("GuiButtonWidget", "value_freelooky")}),
        tree("GuiWidget", "volume_grp",
             {node("GuiSliderWidget", "slider_sfx"), node("GuiSliderWidget", "slider_voices"),
              node("GuiSliderWidget", "slider_music"), node("GuiButtonWidget", "value_mode_btn")}),
        tree("GuiWidget", "video_grp",
             {node("GuiSliderWidget", "slider_gamma"), node("GuiButtonWidget", "value_videomode")}),
        tree("GuiWidget", "kick_grp",
             {node("GuiTextListWidget", "player_list"), node("GuiWidget", "select_config_select")}),
    };
}

struct PauseScreenTest : ::testing::Test {
    // Must be declared before the runtime, which is constructed from it; it is then also destroyed
    // after the runtime.
    RecordingGuiHost host;
    gui::GuiRuntime runtime{host};

    // Gives the callbacks harmless answers before each test: no action, font 0, a line height of
    // 16 for any font, and text and layout left as they are. A fixture that overrides this has to
    // call it, or these callbacks stay unset.
    void SetUp() override {
        runtime.native_screens = true;
        host.on_pad_reset = [] {};
        host.on_world_fader = [](std::int32_t) {};
        host.on_game_sound_pause = [](std::int32_t) {};
        host.on_hud_ticker_visible = [](std::int32_t) {};
        host.on_default_font = [] { return 0; };
        host.on_font_handle = [](const std::string&) { return 0; };
        host.on_font_line_height = [](std::int32_t) { return std::uint8_t{16}; };
        host.on_adjust_layout = [](gui::GuiTextLayout&) {};
        host.on_filter_text = [](std::string&) {};
    }
    // Serves a screen file: a GuiWidget root holding the children.
    void serve(const std::string& file, std::vector<NodeSpec> children) {
        // The root widget takes the file's name, so named() can find the screen itself by it.
        const std::vector<std::uint8_t> bytes =
            gui_bytes(tree("GuiWidget", file, std::move(children)));
        // Stored with and without the extension, so the file is found under either form of the
        // name.
        host.files[file] = bytes;
        host.files[file + ".GUI"] = bytes;
    }
    // Searches the open screens from the bottom up and returns the first match, so a name used on
    // two screens gives the lower one. The result is null when no open screen has it.
    gui::Widget* named(const std::string& name) const {
        for (gui::Widget* screen : runtime.canvas.children)
            if (gui::Widget* found = gui::GuiRuntime::find_widget(screen, name)) return found;
        return nullptr;
    }
    // The class names of the open screens, bottom first ("type <id>" for a
    // class the name table leaves empty).
    std::vector<std::string> open_screens() const {
        std::vector<std::string> out;
        for (const gui::Widget* screen : runtime.canvas.children) {
            const std::string name = gui::widget_class_name_of(screen->type);
            out.push_back(name.empty() ? "type " + std::to_string(screen->type) : name);
        }
        return out;
    }
    std::vector<std::string> calls_among(const std::vector<std::string>& operations) const {
        return host.calls_among(operations);
    }
    // The host operations the options screen calls, answered quietly.
    void quiet_options_host() {
        // Call this before the options screen is opened. A test that needs another answer sets its
        // own callback afterwards, because a later assignment replaces the one made here.
        host.on_has_options_player = [] { return true; };
        host.on_has_sound = [] { return true; };
        // The auto... parameters accept whatever arguments the callback is given and ignore them.
        host.on_set_player_option = [](auto...) {};
        host.on_set_channel_volume = [](auto...) {};
        host.on_set_output_mode = [](auto...) {};
        host.on_pad_vibration_enable = [](auto...) {};
        host.on_pad_vibration_start = [](auto...) {};
        host.on_pad_vibration_update = [](auto...) {};
        host.on_pad_vibration_stop = [] {};
        host.on_play_options_sound = [](auto...) {};
        host.on_options_wake = [] {};
        host.on_options_sleep = [] {};
        host.on_options_screen_woken = [](auto...) {};
        host.on_app_suspend = [](auto...) {};
        host.on_app_resume = [] {};
        host.on_boot_video_mode = [] { return false; };
        host.on_set_video_mode = [](auto...) {};
    }
    // Returns the runtime's own answer from routing the event.
    bool press(std::uint16_t code) { return runtime.route_pad_event(pad_event(code)); }
    bool let_go(std::uint16_t code) { return runtime.route_pad_event(pad_event(code, 1)); }
};

}  // namespace tovik::test
