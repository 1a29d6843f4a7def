#pragma once
// What the online screens' tests share: serving a .GUI file, pressing a pad
// button on a screen, the popups open now and whether a screen is still on
// the canvas.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "gui_runtime.h"
#include "gui_screen_writer.h"
#include "recording_gui_host.h"

namespace tovik::test {

inline void serve_screen(RecordingGuiHost& host, const std::string& file, const NodeSpec& root) {
    host.files[file] = host.files[file + ".GUI"] = gui_bytes(root);
}

inline void press_on(gui::GuiRuntime& runtime, gui::Widget& screen, std::uint16_t button) {
    gui::GuiInputEvent event;
    event.code = button;
    runtime.input_by_type(screen, event);
}

// The popups open now, the one on show first, as "kind title/message" and,
// with `with_reply`, " reply".
inline std::vector<std::string> open_popups(const gui::GuiRuntime& runtime, bool with_reply = false) {
    std::vector<std::string> shown;
    for (const gui::GuiPopupRecord& p : runtime.popup_queue)
        shown.push_back(std::to_string(p.kind) + " " + p.title + "/" + p.message +
                        (with_reply ? " " + std::to_string(p.value) : std::string()));
    return shown;
}

inline bool on_canvas(const gui::GuiRuntime& runtime, const gui::Widget* screen) {
    const auto& open = runtime.canvas.children;
    return std::find(open.begin(), open.end(), screen) != open.end();
}

}  // namespace tovik::test
