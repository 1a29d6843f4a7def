/*
 * Builds chat lines and keeps the window's scroll position and scroll bar in step with them.
 * lobby_chat_setup() prepares the widget's text record, which the other window functions also need
 * and without which they throw.
 */
#include "lobby_chat.h"

#include "gui_arith.h"

#include <algorithm>

namespace tovik::frontend_screens {

namespace {

// The top line that puts the newest line at the bottom: 64 lines with 10 visible give 54, and 5
// lines give 0 instead of -5.
std::int32_t chat_last_top(const gui::GuiMLTextWidgetData& data) {
    return std::max(static_cast<std::int32_t>(data.lines.size()) - data.visible_lines, 0);
}

gui::GuiMLTextWidgetData& chat_record_of(gui::Widget& chat) {
    if (!chat.data.ml_text) throw_gui_runtime_unhosted(0x0033f338u, "the chat window's record of a widget without one");
    return *chat.data.ml_text;
}

}  // namespace

// A flagged line from Ann saying hi becomes "(", byte 0x11, "Ann", byte 0x10, "): hi" and a line
// break; unflagged, both brackets go.
std::string lobby_chat_line(const std::string& name, const std::string& text, bool flagged) {
    std::string line;
    if (flagged) line += '(';
    line += '\x11';
    line += name;
    line += '\x10';
    line += flagged ? "): " : ": ";
    line += text;
    line += '\n';
    return line;
}

void lobby_chat_setup(gui::GuiRuntime& runtime, gui::Widget& chat, gui::Widget* scroll_bar) {
    gui::GuiMLTextWidgetData& data = chat_record_of(chat);
    data.scroll_bar = scroll_bar;
    runtime.ml_text_set_font(chat, "callout");
    data.max_lines = kLobbyChatKeptLines;
}

void chat_add_line(gui::GuiRuntime& runtime, gui::Widget& chat, const std::string& name,
                   const std::string& text, bool flagged) {
    const std::string shown_name = gui::string_before_nul(name);
    const std::string shown_text = gui::string_before_nul(text);
    // Lengths are counted in bytes after the cut at the first NUL.
    if (shown_name.empty() || shown_name.size() > kLobbyChatNameLimit) return;
    if (shown_text.empty() || shown_text.size() > kLobbyChatTextLimit) return;
    gui::GuiMLTextWidgetData& data = chat_record_of(chat);
    const bool at_bottom = data.top_line >= static_cast<std::int32_t>(data.lines.size()) - data.visible_lines;
    runtime.ml_text_append(chat, lobby_chat_line(shown_name, shown_text, flagged));
    if (!at_bottom) return;
    data.top_line = chat_last_top(data);
    runtime.ml_text_sync_scroll_bar(chat);
}

void lobby_chat_to_end(gui::GuiRuntime& runtime, gui::Widget& chat) {
    gui::GuiMLTextWidgetData& data = chat_record_of(chat);
    data.top_line = chat_last_top(data);
    runtime.ml_text_sync_scroll_bar(chat);
}

}  // namespace tovik::frontend_screens
