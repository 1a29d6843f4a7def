/*
 * Gives the front-end screens their shared small steps: finding a child widget by name and
 * checking its type, setting texts, formatting names, preparing list cell layouts and loading the
 * next screen. The functions keep no state of their own and work on the runtime and widgets passed
 * in. A lookup that fails yields null, and set_text_of accepts null, so the result of text_child
 * can be handed straight to it.
 */
#include "screen_widgets.h"

#include <cstdio>

#include "gui_arith.h"
#include "gui_host.h"

namespace tovik::frontend_screens {

gui::GuiTextLayout lobby_cell_template(gui::GuiRuntime& runtime, const gui::Widget& list,
                                       std::uint32_t width_site, std::uint32_t height_site) {
    gui::GuiHost& host = runtime.host();
    gui::GuiTextLayout cell;
    cell.width = gui::gui_cvt_w_s(list.rect[2], width_site);
    cell.height = gui::gui_cvt_w_s(list.rect[3], height_site);
    cell.font = static_cast<std::uint32_t>(host.font_handle("callout"));
    cell.colour = gui::kWhite;
    host.adjust_layout(cell);
    // Set after the host's adjustment, so that it cannot replace these two.
    cell.style = 2;
    cell.align_left = 1;
    return cell;
}

void lobby_header_one_line(gui::Widget& header) {
    gui::GuiTextArrayWidgetData* cells = header.data.text_array.get();
    if (!cells || !cells->layout_built) return;
    cells->layout.align_right = 1;
    cells->layout.option_a = 1;
}

std::uint32_t agent_of(gui::GuiRuntime& runtime) {
    return runtime.host().current_agent();
}

gui::Widget* child_of_type(gui::Widget& screen, const std::string& name, std::uint8_t type) {
    gui::Widget* found = gui::GuiRuntime::find_widget(&screen, name);
    return found && found->type == type ? found : nullptr;
}

bool is_text_widget(const gui::Widget* widget) {
    return widget && (widget->type == 1 || widget->type == 2 || widget->type == 5);
}

gui::Widget* text_child(gui::Widget& screen, const std::string& name) {
    gui::Widget* found = gui::GuiRuntime::find_widget(&screen, name);
    return is_text_widget(found) ? found : nullptr;
}

void set_text_of(gui::GuiRuntime& runtime, gui::Widget* widget, const std::string& text) {
    if (widget) runtime.set_text(*widget, text, false);
}

// All three numbers are always passed and a format with fewer conversions ignores the rest; each
// conversion must take an int. A longer result is cut at 63 characters.
std::string formatted(const char* format, std::int32_t a, std::int32_t b, std::int32_t c) {
    char text[64];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

void switch_to(gui::GuiRuntime& runtime, gui::Widget& screen, const std::string& class_name,
               const std::string& file) {
    if (gui::Widget* next = runtime.load_screen(class_name, file)) runtime.switch_screen(&screen, next);
}

}  // namespace tovik::frontend_screens
