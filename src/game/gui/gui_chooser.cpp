// The chooser: the in-game menu through which a mission object (the lift)
// asks the player to pick one entry of a short list. The object fills it,
// names itself as the receiver and shows it; the answer, a row or -255 when
// the chooser closed, goes back through the in-game overlay's hook.

#include <cmath>

#include "console_float.h"
#include "gui_arith.h"
#include "gui_runtime.h"

namespace tovik::gui {

namespace {

// Negative, so it cannot be confused with a row number, which counts from 0.
constexpr std::int32_t kChooserClosed = -255;
constexpr float kWalkAwayDistance = 3.0f;

}  // namespace

// Set this for each showing, since chooser_hide puts the receiver back to 0 and chooser_message
// sends no row to receiver 0.
void GuiRuntime::chooser_set_receiver(std::int32_t receiver) {
    chooser_receiver = receiver;
}

void GuiRuntime::chooser_set_title(const std::optional<std::string>& title) {
    if (!chooser) return;
    if (!title)
        throw_gui_runtime_unhosted(0x0041beb0u, "the chooser title's NULL string (0045bf28)");
    set_text(*chooser_title, *title, false);
}

void GuiRuntime::chooser_add_item(const std::optional<std::string>& text) {
    if (!chooser) return;
    list_add_row(*chooser_list, text, -1, 0);
}

// Rows that are 0, negative or past the end leave the selection as it is. Testing the sign first
// keeps a negative row from turning into a large unsigned one.
void GuiRuntime::chooser_select(std::int32_t row) {
    if (!chooser) return;
    const std::size_t rows = chooser_list->data.text_list->entries.size();
    if (row > 0 && static_cast<std::size_t>(row) < rows)
        list_select(*chooser_list, 0, static_cast<std::uint32_t>(row));
}

void GuiRuntime::chooser_show(void* context) {
    if (!chooser) return;
    // Tested before the Cancel row is added, so a chooser without entries is closed rather than
    // shown with Cancel alone.
    if (chooser_list->data.text_list->entries.empty()) {
        chooser_hide();
        return;
    }
    chooser->flags |= kWidgetShown;
    set_focus(chooser_list);
    // Cancel has to be the last row, because chooser_message recognises it by its position.
    chooser_add_item(host().GetString("Cancel"));
    chooser_context = context;
    // Makes the next chooser_watch_position call record a new starting point instead of measuring
    // from the previous showing's.
    chooser_origin_set = 0;
    send_message(chooser, &canvas, kMsgPlaySound, 2, 0);
}

bool GuiRuntime::chooser_shown() const {
    return chooser && chooser->has(kWidgetShown);
}

// Closes the chooser whatever the cause. A null chooser_context means nobody is waiting and no
// answer is sent.
void GuiRuntime::chooser_hide() {
    if (!chooser) return;
    chooser->flags &= static_cast<std::uint16_t>(~kWidgetShown);
    list_clear(*chooser_list);
    if (chooser_context) {
        if (!chooser_answer_hook)
            throw_gui_runtime_unhosted(0x0045bfe8u,
                                       "the chooser's MSGGAME_MENU_CHOICE to the lift (003c9420)");
        // The answer goes out before the receiver and context are cleared, since it carries both.
        chooser_answer_hook(chooser_receiver, chooser_context, kChooserClosed);
    }
    chooser_receiver = 0;
    chooser_context = nullptr;
    set_focus(game_root);
    host().pad_reset();
}

// The first call after chooser_show only stores the position; later calls measure from it, using
// the first three components.
void GuiRuntime::chooser_watch_position(const std::array<float, 4>& position) {
    if (!chooser) return;
    if (!chooser_origin_set) {
        chooser_origin = position;
        chooser_origin_set = 1;
        return;
    }
    float sum = 0.0f;
    for (std::size_t axis = 0; axis < 3; ++axis) {
        const float difference = gui_sub(position[axis], chooser_origin[axis]);
        sum = gui_add(sum, gui_mul(difference, difference));
    }
    // The limit itself still counts as near: an offset of (1, 2, 2) is exactly 3 and keeps the
    // chooser open, while (2, 2, 2) is about 3.46 and closes it.
    if (flush_denormal(std::sqrt(sum)) > kWalkAwayDistance) chooser_hide();
}

bool GuiRuntime::chooser_message(Widget* sender, std::uint16_t id, std::int32_t, std::int32_t) {
    if (id == kMsgCellChosen && chooser && sender == chooser_list) {
        const GuiTextListWidgetData& rows = *chooser_list->data.text_list;
        const auto row = static_cast<std::int32_t>(rows.selected_row);
        const auto last = static_cast<std::int32_t>(rows.entries.size()) - 1;
        // With two entries and Cancel there are three rows and last is 2, so rows 0 and 1 are
        // answered and row 2 just closes.
        if (row < last && chooser_receiver != 0) {
            if (!chooser_answer_hook)
                throw_gui_runtime_unhosted(
                    0x0045be68u, "the chooser's MSGGAME_MENU_CHOICE to the lift (003c9420)");
            chooser_answer_hook(chooser_receiver, chooser_context, row);
        }
        // While a context is still set, this sends the closed answer as well, so the hook gets the
        // chosen row first and -255 after it.
        chooser_hide();
        return true;
    }
    return game_root && default_widget_message(*game_root, sender, id);
}

}  // namespace tovik::gui
