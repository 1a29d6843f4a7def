#pragma once
// What the runtime keeps of its canvas: the open screens' roots, the
// hooks its hosts install, the clocks of the frame and the markers the
// update walks with.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "gui_file.h"
#include "gui_widget.h"

namespace tovik::gui {

struct GuiCanvasState {
    bool native_screens = false;
    std::vector<Widget*> roots;
    std::vector<Widget*> released;
    std::function<std::optional<float>(Widget&)> query_hook;
    float decorator_clock = 0.0f;
    float decorator_frame = 0.0f;
    std::function<std::optional<std::string>()> codename_hook;
    // Delivers the chooser's answer (a row, or -255 when it closed) to the
    // receiver that filled it; the in-game overlay installs it.
    std::function<void(std::int32_t receiver, void* context, std::int32_t choice)>
        chooser_answer_hook;
    std::function<void(Widget* sender, Widget* receiver, std::uint16_t id, std::int32_t p1)>
        message_observer;
    std::function<void(Widget* widget, std::uint16_t id, std::int32_t p1, std::int32_t p2)>
        bubble_observer;
    std::function<void(Widget* sender, Widget* receiver, std::uint16_t id, std::int32_t p1)>
        broadcast_observer;
    std::function<void()> frame_hook;
    std::uint64_t decorator_changes = 0;
    std::function<void(Widget&, const GuiNode&)> widget_loaded_hook;
    std::function<void(Widget&)> decorator_wake_hook;
    std::function<void(Widget&)> decorator_sleep_hook;
    // Told the widgets about to be deleted, so that whoever watches them
    // drops what it keeps of them first.
    std::function<void(const std::set<const Widget*>&)> widgets_reclaimed_hook;
    std::function<bool(Widget&)> decorator_settled_hook;
    std::function<void(Widget&, float frames)> decorator_step_hook;
    // Plays a decorator's named record; the bridge installs it for callers
    // outside the runtime's own messages.
    std::function<void(Widget&, const std::string& name)> decorator_named_hook;
    // A switch to the start menu waits for the frame; the decorator bridge
    // lets canvas messages through during the update while it is set.
    bool start_menu_switch_pending = false;
    std::int32_t last_message_param2 = 0;
    bool in_game = false;
    std::string current_gui_file = "frontend";
    float gui_clock = 0.0f;
    float last_frame_time = 0.0f;
    const GuiDecoratorClip* found_key = nullptr;
    Widget canvas;
    bool canvas_live = true;
    std::vector<Widget*> update_snapshot;
    bool updating = false;
    Widget* next_marker = nullptr;
    Widget* previous_marker = nullptr;

    Widget* focused() const { return canvas.focus; }
};

}  // namespace tovik::gui
