#pragma once
// Small services every front-end screen here uses: the agent handle, the
// widgets a screen binds by name and type, texts set on widgets a screen may
// lack, names formatted with numbers, and the switch to the next screen.

#include <cstdint>
#include <string>

#include "gui_host_records.h"
#include "gui_runtime.h"

namespace tovik::frontend_screens {

// The handle of the agent the front end works with.
std::uint32_t agent_of(gui::GuiRuntime& runtime);

// The widget of that name in the screen's tree when it is of the type;
// none otherwise (a widget of another type counts as absent).
gui::Widget* child_of_type(gui::Widget& screen, const std::string& name, std::uint8_t type);
// A GuiTextWidget, GuiButtonWidget or GuiTextEditWidget.
bool is_text_widget(const gui::Widget* widget);
gui::Widget* text_child(gui::Widget& screen, const std::string& name);

// Sets the text of a widget the screen may lack (none: nothing).
void set_text_of(gui::GuiRuntime& runtime, gui::Widget* widget, const std::string& text);

// A bitmap, sound or key name formatted with up to three numbers; the
// names fit 63 characters.
std::string formatted(const char* format, std::int32_t a, std::int32_t b = 0, std::int32_t c = 0);

// The cell template of a lobby list's wake: the list's size (converted at
// the console's sites), the "callout" font in white, offered to the host,
// centred on one line. The header's own template, when built, is kept to
// one line too.
gui::GuiTextLayout lobby_cell_template(gui::GuiRuntime& runtime, const gui::Widget& list,
                                       std::uint32_t width_site, std::uint32_t height_site);
void lobby_header_one_line(gui::Widget& header);

// Loads the screen of the class from its file and, when it loads, switches
// from this screen to it.
void switch_to(gui::GuiRuntime& runtime, gui::Widget& screen, const std::string& class_name,
               const std::string& file);

}  // namespace tovik::frontend_screens
