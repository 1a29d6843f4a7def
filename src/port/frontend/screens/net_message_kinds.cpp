#include "net_message_kinds.h"

#include "gui_arith.h"

namespace tovik::frontend_screens {

namespace {

constexpr std::int32_t kMessageChat = 9;
constexpr std::int32_t kMessageSystem = 10;
constexpr std::int32_t kMessageQuestionKinds = 2;

// The lobby string of a kind's info text; -1 for kinds shown otherwise.
std::int32_t message_string_of(std::int32_t kind) {
    switch (kind) {
    case 0: return 45;
    case 1: return 46;
    case 2: return 47;
    case 3: return 48;
    case 4: return 49;
    case 5: return 50;
    case 6: return 127;
    case 7: return 51;
    case 8: return 52;
    case 11: return 135;
    default: return -1;
    }
}

}  // namespace

bool net_message_is_invite(std::int32_t kind) { return kind >= 0 && kind < kMessageQuestionKinds; }

std::string net_message_info(gui::GuiRuntime& runtime, const gui::LobbyMessage& message) {
    const std::string sender = gui::string_before_nul(message.sender);
    std::string text = gui::string_before_nul(message.text);
    if (message.kind == kMessageChat) return "[\x11" + sender + "\x10] - " + text;
    if (message.kind == kMessageSystem) {
        runtime.utf8_to_font_codes(text);
        return text;
    }
    const std::int32_t id = message_string_of(message.kind);
    if (id < 0) return std::string();
    return runtime.format_lobby_string(id, sender, text);
}

const char* net_message_icon(std::int32_t kind) {
    if (net_message_is_invite(kind)) return "icon_question";
    if (kind == kMessageChat) return "icon_chat";
    return "icon_notification";
}

std::array<float, 4> net_message_colour(std::int32_t kind) {
    if (net_message_is_invite(kind)) return {1.0f, 1.0f, 1.0f, 1.0f};
    if (kind == kMessageChat) return {0.0f, 162.0f / 255.0f, 1.0f, 1.0f};
    return {61.0f / 255.0f, 198.0f / 255.0f, 116.0f / 255.0f, 1.0f};
}

}  // namespace tovik::frontend_screens
