#pragma once
// The lobby screens' chat window: a multi-line text that keeps the last 64
// lines and follows new lines only while the player looks at the bottom, so
// that someone reading back is not pulled away by the next message.

#include <cstdint>
#include <string>

#include "gui_runtime.h"

namespace tovik::frontend_screens {

inline constexpr std::int32_t kLobbyChatKeptLines = 64;
inline constexpr std::size_t kLobbyChatNameLimit = 15;
inline constexpr std::size_t kLobbyChatTextLimit = 64;

// One chat record as the window shows it: the name in colour 1, then the
// text; a flagged record (a private message) has its name in brackets.
std::string lobby_chat_line(const std::string& name, const std::string& text, bool flagged);

// Gives the chat window its scroll bar, the "callout" font and its limit
// of kept lines.
void lobby_chat_setup(gui::GuiRuntime& runtime, gui::Widget& chat, gui::Widget* scroll_bar);

// Appends one chat line; a name of 1 to 15 characters and a text of 1 to 64
// make a line, anything else is dropped.
void chat_add_line(gui::GuiRuntime& runtime, gui::Widget& chat, const std::string& name,
                   const std::string& text, bool flagged);

// Scrolls the window so that its last lines show.
void lobby_chat_to_end(gui::GuiRuntime& runtime, gui::Widget& chat);

}  // namespace tovik::frontend_screens
