/*
 * Builds the widget tree of a small in-game screen and drives a GuiRuntime over it against a
 * recording host. The tree is a NodeSpec, so a test can edit it before open_game_gui turns it into
 * bytes, loads it, activates it and binds it, in that order. SetUp only installs the host
 * callbacks and hooks; the helpers that search or read widgets need root and the canvas bindings,
 * so the screen has to be opened first. What the runtime did is then read back from messages and
 * host.calls, while clock and arrows_frame are the inputs a test moves.
 */
#pragma once
// A generated in-game screen ("GAMEGUI") served through the recording host
// and bound as the in-game canvas: the subtitle display, the chooser menu,
// the labels and the weapon select with its arrows, brackets and five panel
// placeholders. The messages the runtime sends are kept as texts, and the
// arrows report the frame the test sets.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "gui_runtime.h"
#include "gui_screen_writer.h"
#include "recording_gui_host.h"

namespace tovik::test {

// Tests edit the result by position: child 0 is the subtitle display, child 1 the chooser when
// there is one, and the last child the weapon select, whose own last child is panel05. Keep that
// order when adding widgets.
inline NodeSpec game_gui_file(bool with_chooser = true) {
    NodeSpec root = node("GuiWidget", "gamegui");
    NodeSpec subtitles = node("GuiSubTitleDisplay", "subtitles");
    subtitles.shown = false;
    root.children.push_back(subtitles);
    if (with_chooser) {
        NodeSpec chooser = node("GuiWidget", "choosemenu");
        chooser.shown = false;
        chooser.children = {node("GuiTextWidget", "title"), node("GuiTextListWidget", "choices")};
        root.children.push_back(chooser);
    }
    root.children.push_back(node("GuiTextWidget", "value_codename"));
    root.children.push_back(node("GuiTextWidget", "headset_playing"));
    root.children.push_back(node("GuiTextWidget", "label_talking"));
    NodeSpec select = node("GuiWidget", "weaponselect");
    NodeSpec arrows = node("GuiWidget", "lines_arrows");
    arrows.decorated = true;
    NodeSpec brackets = node("GuiWidget", "brackets");
    brackets.decorated = true;
    select.children = {arrows, brackets};
    for (int i = 1; i <= 5; ++i)
        select.children.push_back(node("GuiWidget", "panel0" + std::to_string(i)));
    root.children.push_back(select);
    return root;
}

struct GameCanvasTest : ::testing::Test {
    RecordingGuiHost host;
    gui::GuiRuntime runtime{host};
    gui::Widget* root = nullptr;
    std::vector<std::string> messages;  // "sender>receiver id p1"
    float arrows_frame = 0.0f;
    // The clock callback reads this member on each call, so assigning to it moves the runtime's
    // time at once.
    std::uint32_t clock = 1000;

    void SetUp() override {
        runtime.native_screens = true;
        runtime.in_game = true;
        host.strings = {{"Cancel", "Cancel"}};
        host.on_clock_ms = [this] { return clock; };
        host.on_icon_hand_skeleton = [] { return std::optional<std::uint32_t>(77); };
        host.on_font_handle = [](const std::string&) { return 13; };
        host.on_font_line_height = [](std::int32_t) { return std::uint8_t{8}; };
        // Each character is 8 wide and count is cut to the text's length, so a count of 5 on a
        // three-letter text gives 24.
        host.on_text_width = [](std::int32_t, const std::string& text, std::int32_t count) {
            return 8 * std::min<std::int32_t>(count, static_cast<std::int32_t>(text.size()));
        };
        host.on_subtitle_voice = [](const std::string&) {};
        host.on_equip_weapon = [](std::int32_t) {};
        host.on_holster_weapon = [] {};
        host.on_held_weapon = [] { return -1; };
        host.on_inventory_slots = [] { return gui::InventorySlots{}; };
        runtime.query_hook = [this](gui::Widget& widget) -> std::optional<float> {
            if (widget.name == "lines_arrows") return arrows_frame;
            return std::nullopt;
        };
    }

    // Loads GAMEGUI, opens it and binds it as the canvas.
    void open_game_gui(const NodeSpec& file = game_gui_file()) {
        host.files["GAMEGUI"] = host.files["GAMEGUI.GUI"] = gui_bytes(file);
        root = runtime.load_root_screen("GAMEGUI");
        ASSERT_NE(root, nullptr);
        runtime.activate_screen(root, 0);
        runtime.game_canvas_setup(*root);
        // Installed last, so the messages of loading, activation and setup stay out of the record
        // and a test starts with an empty list.
        runtime.message_observer = [this](gui::Widget* sender, gui::Widget* receiver,
                                          std::uint16_t id, std::int32_t p1) {
            messages.push_back(name_of(sender) + ">" + name_of(receiver) + " " +
                               std::to_string(id) + " " + std::to_string(p1));
        };
    }

    std::string name_of(const gui::Widget* widget) const {
        if (!widget) return "null";
        if (widget == &runtime.canvas) return "canvas";
        return widget->name.empty() ? "?" : widget->name;
    }

    // Searches below root, so root must already be set by open_game_gui or by the test itself.
    gui::Widget& widget(const std::string& name) {
        gui::Widget* found = gui::GuiRuntime::find_widget(root, name);
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }

    // Offers a pad event to the canvas's input.
    bool pad(std::uint16_t code, bool released = false) {
        gui::GuiInputEvent event;
        event.code = code;
        event.released = released ? 1 : 0;
        return runtime.route_pad_event(event);
    }

    // Both flags are needed: a closing select is disabled at once but stays shown until its arrows
    // have run back.
    bool select_open() const {
        return runtime.select_widget->has(gui::kWidgetShown) &&
               runtime.select_widget->has(gui::kWidgetEnabled);
    }

    // The messages other than focus gained and lost.
    std::vector<std::string> without_focus_messages() const {
        std::vector<std::string> out;
        for (const std::string& message : messages) {
            // The rest after the first space is the id and p1. The prefixes keep their trailing
            // space so that only whole ids match: "10 70" does not begin with "1 " and is kept.
            const std::string id = message.substr(message.find(' ') + 1);
            if (id.rfind("0 ", 0) != 0 && id.rfind("1 ", 0) != 0) out.push_back(message);
        }
        return out;
    }

    // The result follows the order in which the host was called, not the order of the names passed
    // in.
    std::vector<std::string> calls_of(const std::vector<std::string>& operations) const {
        std::vector<std::string> out;
        for (const auto& call : host.calls)
            for (const std::string& operation : operations)
                if (call.operation == operation) out.push_back(call.text());
        return out;
    }
};

}  // namespace tovik::test
