// The debrief voices: each debrief screen keeps a queue of short voice
// lines and plays them one after another, never cutting a voice short, with
// the entry's wait after each. Also the two quit popups the play session
// raises while the debrief or a network game runs.

#include <stdexcept>
#include <string>

#include "gui_arith.h"
#include "gui_debrief.h"
#include "gui_runtime.h"

namespace tovik::gui {

namespace {

constexpr std::uint32_t kQueueSite = 0x00460adcu;
constexpr std::uint32_t kPlaySite = 0x001ca0c4u;
constexpr std::int32_t kStopVoice = 0;
constexpr std::int32_t kPlayVoice = 2;
constexpr std::int32_t kVoiceKind = 4;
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

void GuiRuntime::queue_debrief_voice(Widget& screen, const std::string& name, float seconds) {
    if (name.size() >= 8)
        throw_gui_runtime_unhosted(kQueueSite,
                                   "a debrief voice name of 8 or more characters ('" + name + "')");
    GuiEndGameData* data = screen.data.end_game.get();
    if (!data) return;
    data->voices.push_back(DebriefVoice{name, gui_cvt_w_s(gui_mul(30.0f, seconds), kQueueSite), 0});
}

void GuiRuntime::step_debrief_voices(Widget& screen, float ticks) {
    GuiEndGameData* data = screen.data.end_game.get();
    if (!data || data->next_voice < 0 ||
        static_cast<std::size_t>(data->next_voice) >= data->voices.size())
        return;
    if (data->next_voice > 0) {
        const DebriefVoice& previous = data->voices[static_cast<std::size_t>(data->next_voice - 1)];
        if (!previous.silent && host().is_quip_playing(previous.name)) return;
    }
    data->countdown = gui_sub(data->countdown, ticks);
    // A NaN countdown waits as well.
    if (!(data->countdown < 0.0f)) return;
    const DebriefVoice entry = data->voices[static_cast<std::size_t>(data->next_voice)];
    ++data->next_voice;
    host().radio_log_sound(kStopVoice, data->voice_kind, data->voice_name, 0);
    if (!entry.silent) {
        if (entry.name.size() >= 16)
            throw_gui_runtime_unhosted(
                kPlaySite, "a debrief voice name of 16 or more characters ('" + entry.name + "')");
        data->voice_kind = kVoiceKind;
        data->voice_name = entry.name;
        host().radio_log_sound(kPlayVoice, kVoiceKind, data->voice_name, 0);
    }
    data->countdown = static_cast<float>(entry.delay);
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
