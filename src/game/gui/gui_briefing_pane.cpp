// The briefing pane: the level's title over a scrollable briefing text,
// filled again on every wake.

#include "gui_runtime.h"

namespace tovik::gui {

void GuiRuntime::briefing_pane_activate(Widget& pane) {
    activate_widget(pane);
    Widget* text = find_widget(&pane, "value_briefing");
    // The text must be type 18 and carry ml_text; otherwise linked_text stays null, which the wake
    // and input handlers test before they touch it.
    if (!text || text->type != 18 || !text->data.ml_text) {
        pane.data.linked_text = nullptr;
        return;
    }
    pane.data.linked_text = text;
    text->data.ml_text->max_lines = 0;
    Widget* bar = find_widget(&pane, "vscroll");
    text->data.ml_text->scroll_bar = bar && bar->type == 17 ? bar : nullptr;
    text->flags |= kWidgetFocusable;
}

void GuiRuntime::briefing_pane_wake(Widget& pane) {
    wake_widget(pane);
    if (Widget* text = pane.data.linked_text) {
        const std::optional<std::string> briefing = host().GetString("level_briefing");
        // Cleared before the append, so a second wake does not stack the briefing twice; a missing
        // string leaves the text empty.
        ml_text_clear(*text);
        ml_text_append(*text, briefing.value_or(""));
    }
    Widget* header = find_widget(&pane, "label_briefingheader");
    if (header && header->type == 1) {
        // Without a string under level_name, the name itself becomes the title.
        header->text = host().GetString(level_name).value_or(level_name);
        commit_text(*header);
    }
}

}  // namespace tovik::gui
