#include "screen_widgets.h"

#include <cstdio>

#include "gui_host.h"

namespace tovik::frontend_screens {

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
