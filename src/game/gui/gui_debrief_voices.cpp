// The voices that name the players of a group on the debrief screens, and
// the two quit popups the play session raises while the debrief or a
// network game runs.

#include <stdexcept>
#include <string>

#include "gui_debrief.h"
#include "gui_runtime.h"

namespace tovik::gui {

namespace {

constexpr std::int32_t kPluralVoice = 5;
constexpr std::int32_t kPlayerNameVoice = 2;
constexpr std::int32_t kQuitPopupKind = 2;
constexpr std::int32_t kQuitAnswerEnd = 1640;
constexpr std::int32_t kQuitAnswerAsk = 1639;

std::string voice_key(std::int32_t group, std::int32_t n) {
    return "21_" + std::to_string(group) + "_" + std::to_string(n);
}

struct QuitTexts {
    std::optional<std::string> title;
    std::optional<std::string> text;
};

// With a message of its own the key names the title; without one the key's
// text is the popup's text under the plain quit title.
QuitTexts quit_texts(GuiHost& host, const std::string& key,
                     const std::optional<std::string>& message) {
    if (message && !message->empty()) {
        std::optional<std::string> title = host.GetString(key);
        if (!title) title = host.GetString("QuitTitle");
        return {title, message};
    }
    std::optional<std::string> title = host.GetString("QuitTitle");
    return {title, host.GetString(key)};
}

}  // namespace

void show_debrief_widget(Widget& widget, bool shown) {
    if (shown)
        widget.flags |= kWidgetShown;
    else
        widget.flags &= static_cast<std::uint16_t>(~kWidgetShown);
}

void queue_player_voices(GuiRuntime& runtime, Widget& screen,
                         const std::vector<std::int32_t>& players, std::int32_t group) {
    if (players.empty()) return;
    if (players.size() == 1) {
        runtime.queue_debrief_voice(screen, voice_key(group, players.front() + 1), 1.0f);
        return;
    }
    for (std::int32_t player : players)
        runtime.queue_debrief_voice(screen, voice_key(kPlayerNameVoice, player + 1), 0.0f);
    runtime.queue_debrief_voice(screen, voice_key(group, kPluralVoice), 1.0f);
}

void GuiRuntime::network_quit_popup(std::uint8_t kind, const std::string& key,
                                    const std::optional<std::string>& message) {
    if (!in_game) throw std::runtime_error("network quit popup requires GuiGameCanvas");
    const QuitTexts texts = quit_texts(host(), key, message);
    open_popup(kQuitPopupKind, texts.title, texts.text, &canvas,
               kind == 1 ? kQuitAnswerEnd : kQuitAnswerAsk);
}

void GuiRuntime::debrief_quit_popup(std::uint8_t kind, const std::string& key,
                                    const std::optional<std::string>& message) {
    if (kind == 1) {
        const QuitTexts texts = quit_texts(host(), key, message);
        open_popup(kQuitPopupKind, texts.title, texts.text, nullptr, 0);
    } else if (kind == 2) {
        const std::optional<std::string> title = host().GetString("QuitTitle");
        open_popup(kQuitPopupKind, title, host().GetString("HOST_LEFTGAME"), nullptr, 0);
    }
}

}  // namespace tovik::gui
