// The radio log page of the pause menu: the radio messages of the level in a
// list that follows the HUD's records (rebuilt by the page's update).
// Choosing a row replays its voice and types its text into the page's
// subtitle display; replayed rows are drawn in the list's second colour.

#include <string>

#include "gui_arith.h"
#include "gui_runtime.h"

namespace tovik::gui {

namespace {

constexpr Colour kReplayedRowColour{0.37647060f, 0.49411765f, 0.51764710f, 1.0f};
constexpr std::int32_t kVoiceKind = 4;
constexpr std::int32_t kPlayVoice = 2;
constexpr std::int32_t kStopVoice = 0;
constexpr std::int32_t kRadioLogVoiceValue = 1000;
constexpr std::size_t kQuipNameLimit = 16;  // names live in a 16-byte buffer

// A widget of that name but another type counts as absent; find_widget stops at the first match,
// so a later one of the right type is not tried.
Widget* child_of_type(Widget& screen, const std::string& name, std::uint8_t type) {
    Widget* found = GuiRuntime::find_widget(&screen, name);
    return found && found->type == type ? found : nullptr;
}

}  // namespace

// The children are activated first, so the settings below are applied after the list's own
// activation. Without a data record the page is still activated as a plain widget.
void GuiRuntime::radio_log_activate(Widget& log) {
    activate_widget(log);
    GuiRadioLogData* data = log.data.radio_log.get();
    if (!data) return;
    data->list = child_of_type(log, "radio_log_list", 8);
    if (data->list && data->list->data.text_list) {
        GuiTextListWidgetData& rows = *data->list->data.text_list;
        rows.wrap = 1;
        rows.colour_2 = kReplayedRowColour;
        rows.scroll_bar = child_of_type(log, "vscroll", 17);
        rows.cursor = find_widget(&log, "select_config_select");
        if (rows.cursor) rows.cursor->flags &= static_cast<std::uint16_t>(~kWidgetFocusable);
    }
    data->subtitles = child_of_type(log, "sub_titles", 21);
}

// b is the row, because the lists bubble their cell messages with the column first and the row
// second. Returning true ends the bubbling.
bool GuiRuntime::radio_log_message(Widget& log, Widget* sender, std::uint16_t id, std::int32_t,
                                   std::int32_t b) {
    GuiRadioLogData* data = log.data.radio_log.get();
    if (!data) return default_widget_message(log, sender, id);
    if (id == kMsgCellChosen) {
        std::string quip;
        const std::int32_t count = host().pda_quip_count();
        // A row outside 0 to count - 1 leaves quip empty and marks nothing as replayed with the
        // host.
        if (count >= 0 && b >= 0 && b < count) {
            quip = host().pda_quip_record(b).sound;
            host().pda_quip_replayed(b);
        }
        play_radio_log_quip(log, quip);
        if (data->list && data->list->data.text_list) {
            std::vector<GuiListRow>& rows = data->list->data.text_list->entries;
            // The row list can be shorter than the host's quip count, so it gets its own bounds
            // test.
            if (b >= 0 && static_cast<std::size_t>(b) < rows.size())
                rows[static_cast<std::size_t>(b)].flag = 1;
        }
        return true;
    }
    if (id == kMsgCellEntered) {
        stop_radio_log_quip(log);
        return true;
    }
    return default_widget_message(log, sender, id);
}

void GuiRuntime::radio_log_sleep(Widget& log) {
    sleep_widget(log);
    stop_radio_log_quip(log);
}

void GuiRuntime::play_radio_log_quip(Widget& log, const std::string& quip) {
    GuiRadioLogData* data = log.data.radio_log.get();
    if (!data) return;
    // Stopping comes first because it needs the previous voice's stored kind and name, and because
    // it clears the subtitle text that is set below.
    stop_radio_log_quip(log);
    const std::optional<std::string> text = host().GetString(quip);
    if (text && data->subtitles && !text->empty())
        set_subtitle_text(*data->subtitles, string_before_nul(*text));
    // A 16-byte buffer holds 15 characters and the terminator: 15 pass, 16 throw. The throw comes
    // before voice_name changes.
    if (quip.size() >= kQuipNameLimit)
        throw_gui_runtime_unhosted(
            0x001ca0c4u, "a radio log quip name of 16 or more characters ('" + quip + "')");
    data->voice_kind = kVoiceKind;
    data->voice_name = quip;
    host().radio_log_sound(kPlayVoice, kVoiceKind, quip, kRadioLogVoiceValue);
}

void GuiRuntime::stop_radio_log_quip(Widget& log) {
    GuiRadioLogData* data = log.data.radio_log.get();
    if (!data) return;
    // The stored voice is not cleared here, so a second stop sends the same kind and name again.
    host().radio_log_sound(kStopVoice, data->voice_kind, data->voice_name, 0);
    if (data->subtitles && data->subtitles->data.subtitles) {
        GuiSubTitleDisplayData& subtitles = *data->subtitles->data.subtitles;
        subtitles.text.reset();
        subtitles.clock = 0.0f;
    }
}

}  // namespace tovik::gui
