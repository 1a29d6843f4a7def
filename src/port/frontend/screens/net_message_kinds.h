#pragma once
// How the messages screen shows each kind of lobby message: invites with
// Decline and Accept, everything else with OK; the info text, the list icon
// and the list colour of the kind.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "gui_host_records.h"
#include "gui_runtime.h"

namespace tovik::frontend_screens {

// A system text: its sender column shows the lobby's own name.
inline constexpr std::int32_t kSystemMessageKind = 10;

// Kinds 0 and 1 are invites that await an answer.
bool net_message_is_invite(std::int32_t kind);

// The text shown for the highlighted message.
std::string net_message_info(gui::GuiRuntime& runtime, const gui::LobbyMessage& message);

// The name of the icon widget the list shows for the kind.
const char* net_message_icon(std::int32_t kind);

// The list colour of the kind.
std::array<float, 4> net_message_colour(std::int32_t kind);

// Shows one message on the messages screen (none: the "nomessage" widget
// alone) with the buttons that answer it: "button1" Decline and "button2"
// Accept for an invite, "button3" OK otherwise. Nothing happens offline or
// without all three buttons.
void net_messages_show(gui::GuiRuntime& runtime, gui::Widget& screen,
                       const std::optional<gui::LobbyMessage>& message);

}  // namespace tovik::frontend_screens
