#pragma once
// The lobby messages screen (GuiNetMessages, 58) and its message list
// (GuiNetMessageArray, 59) as the GUI runtime runs them: the list shows the
// lobby's messages with an icon, the sender and the kind's name; the screen
// shows the highlighted one and answers it with its buttons.

#include <cstdint>
#include <optional>

#include "gui_frontend_handlers.h"
#include "gui_runtime.h"

namespace tovik::frontend_screens {

inline constexpr std::uint8_t kNetMessagesType = 58;
inline constexpr std::uint8_t kNetMessageArrayType = 59;

void net_messages_activate(gui::GuiRuntime& runtime, gui::Widget& screen);
void net_messages_wake(gui::GuiRuntime& runtime, gui::Widget& screen);
bool net_messages_message(gui::GuiRuntime& runtime, gui::Widget& screen, gui::Widget* sender, std::uint16_t id,
                          std::int32_t p1, std::int32_t p2);
bool net_messages_input(gui::GuiRuntime& runtime, gui::Widget& screen, const gui::GuiInputEvent& event);
void net_messages_update(gui::GuiRuntime& runtime, gui::Widget& screen, float frames);
void net_messages_sleep(gui::GuiRuntime& runtime, gui::Widget& screen);
void net_messages_leave(gui::GuiRuntime& runtime, gui::Widget& screen);

void net_message_array_activate(gui::GuiRuntime& runtime, gui::Widget& array);
void net_message_array_wake(gui::GuiRuntime& runtime, gui::Widget& array);
// The row count from the lobby's list and the highlight clamped to it, its
// selection messages sent again so that the screen shows that row.
void net_message_array_refresh(gui::GuiRuntime& runtime, gui::Widget& array);
void net_message_array_update(gui::GuiRuntime& runtime, gui::Widget& array, float frames);
void net_message_array_sleep(gui::GuiRuntime& runtime, gui::Widget& array);
// The content of one cell; none for column 2, a row past the list or a list
// that is not awake online.
std::optional<gui::NetMessageCell> net_message_array_cell(gui::GuiRuntime& runtime, const gui::Widget& array,
                                                          std::uint32_t column, std::uint32_t row);

void register_net_messages_screens(gui::FrontendScreenHandlers& handlers);

}  // namespace tovik::frontend_screens
