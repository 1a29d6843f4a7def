#include "play_gui_overlay.h"

#include <ostream>
#include <stdexcept>
#include <string_view>

#include "game_screen_interact.h"
#include "gui_decor.h"
#include "gui_runtime.h"
#include "gui_widget.h"
#include "play_gui_host.h"

namespace tovik {
namespace {

// std::stoi with the messages the console's library gives.
std::int32_t overlay_command_number(const std::string& text) {
    try {
        return std::stoi(text);
    } catch (const std::invalid_argument&) {
        throw std::invalid_argument("invalid stoi argument");
    } catch (const std::out_of_range&) {
        throw std::out_of_range("stoi argument out of range");
    }
}

void set_widget_visible(gui::Widget& widget, bool visible) {
    if (visible) {
        widget.flags = static_cast<std::uint16_t>(widget.flags | gui::kWidgetShown);
    } else {
        widget.flags = static_cast<std::uint16_t>(widget.flags & ~gui::kWidgetShown);
    }
}

// The subtitle the runtime's display shows, if any.
const gui::GuiSubTitleDisplayData* shown_subtitle(const gui::GuiRuntime& runtime) {
    const gui::Widget* display = runtime.subtitle_display;
    if (display == nullptr || !display->data.subtitles || !display->data.subtitles->text)
        return nullptr;
    return display->data.subtitles.get();
}

}  // namespace

void PlayGuiOverlay::apply_text_commands(const GameScreenInteract& commands) {
    const std::vector<std::string>& lines = commands.command_lines;
    const bool visible = (commands.widget_flags & kVisible) != 0;
    for (; applied_commands < lines.size(); ++applied_commands) {
        const std::string& command = lines[applied_commands];
        constexpr std::string_view kText = "41beb0 ";
        constexpr std::string_view kButton = "41e0f0 10 ";
        if (command.starts_with(kText)) {
            if (text_widget == nullptr || runtime == nullptr) continue;
            set_widget_visible(*text_widget, visible);
            runtime->set_text(*text_widget, command.substr(kText.size()), false);
        } else if (command.starts_with(kButton)) {
            const std::int32_t button = overlay_command_number(command.substr(kButton.size()));
            if (text_widget != nullptr && runtime != nullptr)
                runtime->send_message(nullptr, text_widget, 10, button, 0);
        } else if (command == "41db80 textbackground") {
            text_background =
                root != nullptr ? gui::GuiRuntime::find_widget(root, "textbackground") : nullptr;
        } else if (command == "41e0f0 5") {
            resize_background();
        }
    }
    if (text_widget != nullptr) set_widget_visible(*text_widget, visible);
}

void PlayGuiOverlay::apply_widget_bindings(const std::vector<HudTextObjectState>& states) {
    for (auto& [name, widget] : widget_bindings) {
        if (widget == nullptr) continue;
        for (const HudTextObjectState& state : states) {
            if (state.name != name) continue;
            set_widget_visible(*widget, (state.flags & kVisible) != 0);
            widget->value = state.value;
            if (widget->text != state.text && runtime != nullptr)
                runtime->set_text(*widget, state.text, false);
            break;
        }
    }
}

void PlayGuiOverlay::resize_background() {
    if (text_background == nullptr) return;
    if (!text_background->decorator) {
        throw std::runtime_error(
            "--gui-overlay: \"textbackground\" without a decorator (its +44 +3c not hosted)");
    }
    throw std::runtime_error(
        "--gui-overlay: fitting the \"textbackground\" decorator to the prompt's text "
        "(fit_interact_background) is not built into this version yet.");
}

void PlayGuiOverlay::bind_quick_chat() {
    quick_chat = root != nullptr ? gui::GuiRuntime::find_widget(root, "quickchat") : nullptr;
    for (std::size_t i = 0; i < quick_chat_entries.size(); ++i) {
        quick_chat_entries[i] =
            root != nullptr ? gui::GuiRuntime::find_widget(root, "dpad" + std::to_string(i)) : nullptr;
    }
}

void PlayGuiOverlay::show_quick_chat(bool open, const std::array<std::string, 4>& texts) {
    if (quick_chat == nullptr) return;
    set_widget_visible(*quick_chat, open);
    for (std::size_t i = 0; i < quick_chat_entries.size(); ++i) {
        gui::Widget* entry = quick_chat_entries[i];
        if (entry == nullptr) continue;
        const bool shown = open && !texts[i].empty();
        if (shown && runtime != nullptr) runtime->set_text(*entry, texts[i], false);
        set_widget_visible(*entry, shown);
    }
}

void PlayGuiOverlay::step(std::uint64_t frame_counter, float seconds,
                          const GameScreenInteract* commands, std::uint32_t frame,
                          std::ostream& out) {
    if (host != nullptr) host->frame_counter = frame_counter;
    if (commands != nullptr) apply_text_commands(*commands);
    apply_widget_bindings(text_states);
    if (runtime != nullptr) {
        if (decor != nullptr) decor->sync_runtime(*runtime);
        const gui::GuiSubTitleDisplayData* before = shown_subtitle(*runtime);
        std::optional<gui::GuiSubTitleDisplayData> kept;
        if (before != nullptr)
            kept.emplace(gui::GuiSubTitleDisplayData{std::nullopt, before->font, before->text,
                                                     before->clock, before->lines,
                                                     before->line_times, before->max_lines});
        runtime->update(seconds);
        const gui::GuiSubTitleDisplayData* after = shown_subtitle(*runtime);
        if (kept && (after == nullptr || after->text != kept->text)) {
            // The display's clock and end times stay readable after the end.
            const gui::Widget* display = runtime->subtitle_display;
            const gui::GuiSubTitleDisplayData& record =
                display != nullptr && display->data.subtitles ? *display->data.subtitles : *kept;
            out << "Sound: subtitle expired at frame " << frame << " (0045d960): clock "
                << record.clock << ", last end "
                << (record.line_times.empty() ? 0.0f : record.line_times.back()) << "\n";
        }
        if (decor != nullptr) decor->bridge_step(*runtime, seconds);
    }
    if (host != nullptr) {
        for (; host_log_read < host->host_log.size(); ++host_log_read)
            out << "GUI host at frame " << frame << ": " << host->host_log[host_log_read] << "\n";
    }
    if (runtime != nullptr) {
        for (const std::string& message : runtime->diagnostic_lines)
            out << "GUI at frame " << frame << ": " << message << "\n";
        runtime->diagnostic_lines.clear();
    }
}

}  // namespace tovik
