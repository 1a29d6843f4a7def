/*
 * Presents the GUI runtime's chooser to the lifts as a set of callbacks that forward to it. The
 * callbacks hold a plain pointer to the runtime and keep no chooser state, so what they report is
 * the widget's current content. Both readers of the list go through one helper, which covers a
 * chooser without a text list.
 */
#include "lift_gui_chooser.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gui_runtime.h"

namespace tovik::play {

namespace {

// Null covers both a missing list widget and one without text list data. Otherwise the pointer
// reaches into the runtime's own widget, so callers use it at once and don't keep it.
const gui::GuiTextListWidgetData* chooser_rows(const gui::GuiRuntime& runtime) {
    if (runtime.chooser_list == nullptr || !runtime.chooser_list->data.text_list) return nullptr;
    return &*runtime.chooser_list->data.text_list;
}

}  // namespace

LiftFloorChooser gui_floor_chooser(gui::GuiRuntime& runtime, std::uint32_t player) {
    gui::GuiRuntime* gui = &runtime;
    LiftFloorChooser chooser;
    chooser.set_lift = [gui](std::uint32_t lift) {
        gui->chooser_set_receiver(static_cast<std::int32_t>(lift));
    };
    chooser.select = [gui](std::int32_t row) { gui->chooser_select(row); };
    chooser.set_title = [gui](const std::optional<std::string>& title) {
        gui->chooser_set_title(title);
    };
    chooser.add_item = [gui](const std::string& text) { gui->chooser_add_item(text); };
    // The context argument is only a carrier for the ID: the number is widened to pointer size and
    // points at no object.
    chooser.show = [gui, player] {
        gui->chooser_show(reinterpret_cast<void*>(static_cast<std::uintptr_t>(player)));
    };
    chooser.row = [gui] {
        // Looked up again on every call; without a list the answer is row 0.
        const gui::GuiTextListWidgetData* rows = chooser_rows(*gui);
        return rows != nullptr ? static_cast<std::int32_t>(rows->selected_row) : 0;
    };
    chooser.shown = [gui] { return gui->chooser_shown(); };
    chooser.rows = [gui] {
        std::vector<std::string> texts;
        if (const gui::GuiTextListWidgetData* rows = chooser_rows(*gui)) {
            for (const gui::GuiListRow& row : rows->entries) texts.push_back(row.text);
        }
        return texts;
    };
    chooser.localised = [gui](const std::string& key) { return gui->host().GetString(key); };
    return chooser;
}

}  // namespace tovik::play
