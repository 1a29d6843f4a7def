// The game options screen (GuiGameOptions): four tabs over a working copy of
// the options record, every change handed to the host at once, the save
// button committing the record to the card, the timed video-mode test and
// the kick tab of a network game this machine hosts.

#include <algorithm>
#include <array>
#include <string>

#include "console_float.h"
#include "gui_arith.h"
#include "gui_options_record.h"
#include "gui_runtime.h"

namespace tovik::gui {

namespace {

// The index is the tab number, 0 to 3, and is shared with kTabNames: the group and the button at
// one index belong together.
constexpr std::array<const char*, 4> kGuiGameOptionsGroupNames{"control_grp", "volume_grp",
                                                               "video_grp", "kick_grp"};
constexpr std::array<const char*, 4> kTabNames{"0control", "1volume", "2video", "3kick"};

// Indexes both kValueWidgets and the screen's value_widgets, so a new entry has to go in the same
// place in this list and in the table below.
enum ValueWidget : std::size_t {
    kManualAim,
    kRumble,
    kFreeLookX,
    kFreeLookY,
    kSliderSfx,
    kSliderVoices,
    kSliderMusic,
    kModeButton,
    kSliderGamma,
    kVideoMode,
    kPlayerList,
    kListCursor,
};

struct ValueSpec {
    const char* name;
    int type;  // -1: any class
};
// The number is the widget class that the screen's code expects. A widget of another class is
// stored as null, just like a missing one.
constexpr std::array<ValueSpec, 12> kValueWidgets{{{"value_manualaim", 2},
                                                   {"value_rumble", 2},
                                                   {"value_freelookx", 2},
                                                   {"value_freelooky", 2},
                                                   {"slider_sfx", 15},
                                                   {"slider_voices", 15},
                                                   {"slider_music", 15},
                                                   {"value_mode_btn", 2},
                                                   {"slider_gamma", 15},
                                                   {"value_videomode", 2},
                                                   {"player_list", 8},
                                                   {"select_config_select", -1}}};

// Indexes the strings that game_options_activate loads, in the order of its key list. Entries
// ending in 0 are bases to which a mode or tab is added: tab 2 reads its header from 4 + 2 = 6.
enum ScreenString : std::size_t {
    kAudioMode0 = 0,
    kVideoMode0 = 2,
    kOptionsHeader0 = 4,
    kControlInvert = 8,
    kControlNormal = 9,
    kOn = 10,
    kOff = 11,
};

constexpr std::uint32_t kSliderSite = 0x0029aa50u;
constexpr std::uint32_t kVolumeSite = 0x0045a3a0u;
constexpr std::uint32_t kVideoBrightnessSite = 0x00165420u;
constexpr std::uint32_t kRevertBrightnessSite = 0x002996d0u;
// These ids are handed to open_popup and come back as the kind of the popup's answer, where
// game_options_message tells the questions apart by them.
constexpr std::int32_t kVideoQuestion = 11;
constexpr std::int32_t kVideoConfirm = 12;
constexpr std::int32_t kKickQuestion = 13;
constexpr std::uint32_t kVideoTestMs = 8001;
constexpr const char* kVoiceSample = "30_30_10";

// The first widget of the name that is of the class (any class for -1).
Widget* find_of_class(Widget* subtree, const std::string& name, int type) {
    // Searches depth first, testing a widget before its children. A widget with the right name but
    // the wrong class does not end the search, unlike in find_checked.
    if (!subtree) return nullptr;
    if (subtree->name == name && (type < 0 || subtree->type == type)) return subtree;
    for (Widget* child : subtree->children)
        if (Widget* found = find_of_class(child, name, type)) return found;
    return nullptr;
}

// The widget of the name, kept only when it is of the class.
Widget* find_checked(Widget* subtree, const std::string& name, int type) {
    // Looks at the one widget the lookup returns; if its class is wrong the result is null, and no
    // later widget of the same name is tried.
    Widget* found = GuiRuntime::find_widget(subtree, name);
    return found && (type < 0 || found->type == type) ? found : nullptr;
}

// Goes by the value field alone, where game_options_activate stores the tab number. Null and
// values outside 0 to 3 give -1, so a widget that is not a tab button must not carry a value in
// that range.
std::int32_t tab_of(const Widget* widget) {
    return widget && widget->value >= 0 && widget->value <= 3 ? widget->value : -1;
}

// "%s" takes the argument and "%%" a percent sign; any other conversion is
// copied as it stands, so a string-table text cannot read past its argument.
std::string format_with_text(const std::string& format, const std::string& argument,
                             std::size_t capacity) {
    // With the argument "Ann", "Kick %s? 100%%" becomes "Kick Ann? 100%". Only the first "%s" is
    // replaced; a second one is copied unchanged, and so is a lone percent sign at the end.
    std::string out;
    bool used = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
            if (format[i + 1] == 's' && !used) {
                out += argument;
                used = true;
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    // The capacity counts a terminating NUL, so 128 leaves at most 127 bytes. It must be at least
    // 1, or the subtraction wraps.
    if (out.size() > capacity - 1) out.resize(capacity - 1);
    return out;
}

}  // namespace

// ------------------------------------------------------- applying options

void GuiRuntime::apply_options(const OptionsRecord& options, std::uint32_t mask) {
    // Hands over only the fields whose bit is in the mask, and takes the record as an argument, so
    // the same code applies the working copy or puts the committed settings back.
    GuiHost& h = host();
    // Player options are skipped while there is no player to take them; the volumes below are
    // likewise skipped without sound.
    const auto player_option = [&h](std::int32_t option, std::uint8_t value) {
        if (h.has_options_player()) h.set_player_option(option, value);
    };
    // Scales the record's 0 to 1 volume to the channel's range, so 0.5 becomes 512.
    const auto volume = [&h](std::int32_t channel, float value) {
        if (h.has_sound())
            h.set_channel_volume(channel, gui_cvt_w_s(gui_mul(1024.0f, value), kVolumeSite));
    };
    if (mask & kOptionManualAim) player_option(372, options.manual_aim);
    if (mask & kOptionRumble) h.pad_vibration_enable(options.rumble);
    if (mask & kOptionFreeLookX) player_option(373, options.free_look_x);
    if (mask & kOptionFreeLookY) player_option(374, options.free_look_y);
    // The channel numbers do not follow the order of the options: effects are 0, music is 1 and
    // voices are 2.
    if (mask & kOptionSfxVolume) volume(0, options.sfx_volume);
    if (mask & kOptionVoiceVolume) volume(2, options.voice_volume);
    if (mask & kOptionMusicVolume) volume(1, options.music_volume);
    if ((mask & kOptionSoundMode) && h.has_sound()) h.set_output_mode(options.sound_mode);
    // Full gamma of 1.0 gives 191.25 and so a brightness of 191; the mask keeps the low byte only.
    if (mask & kOptionGamma)
        brightness = static_cast<std::uint8_t>(
            gui_cvt_w_s(gui_mul(191.25f, options.gamma), kVolumeSite) & 0xFF);
    if (mask & kOptionVideoMode) {
        // Video mode 1 selects host mode 4. Anything else selects 2 or 0, depending on the mode
        // the machine booted in.
        std::uint8_t mode = 4;
        if (options.video_mode != 1) mode = h.boot_video_mode() ? 2 : 0;
        h.set_video_mode(mode);
        // A mode change also sets the brightness, from the committed gamma and not from the record
        // passed in. It runs after the gamma step, so with both bits set this value is the one
        // that stays.
        brightness = static_cast<std::uint8_t>(
            gui_cvt_w_s(gui_mul(191.25f, committed_options.gamma), kVideoBrightnessSite) & 0xFF);
    }
}

// Outside a network game the answer is 1, so the tests for at least two players fail there without
// a check of their own. In a network game it counts the occupied ones of four places, the local
// player included.
std::int32_t GuiRuntime::network_player_count() {
    if (!network_game) return 1;
    std::int32_t count = 0;
    for (std::int32_t i = 0; i < 4; ++i)
        if (host().network_player_map(i).present) ++count;
    return count;
}

// ------------------------------------------------------------- lifecycle

void GuiRuntime::game_options_activate(Widget& screen) {
    activate_widget(screen);
    GuiGameOptionsData* data = screen.data.game_options.get();
    if (!data) return;
    for (std::size_t i = 0; i < 4; ++i) {
        data->groups[i] = find_widget(&screen, kGuiGameOptionsGroupNames[i]);
        // Groups start disabled; game_options_enter_group enables the current one and
        // game_options_back_to_tabs disables it again.
        set_widget_flag(data->groups[i], kWidgetEnabled, false);
        data->tab_buttons[i] = find_of_class(&screen, kTabNames[i], 2);
        // This is the number tab_of reads back when the button sends a message or holds the focus.
        if (data->tab_buttons[i]) data->tab_buttons[i]->value = static_cast<std::int32_t>(i);
    }
    data->header_label = find_checked(&screen, "label_controlsettings", 1);
    data->tab_row = find_widget(&screen, "optionmain_grp");
    data->save_label = find_widget(&screen, "buttonsquare");
    data->kick_label = find_widget(&screen, "buttonx");
    data->action_label = find_checked(&screen, "label_to_map", 1);
    for (std::size_t i = 0; i < kValueWidgets.size(); ++i)
        data->value_widgets[i] =
            find_checked(&screen, kValueWidgets[i].name, kValueWidgets[i].type);
    // Links the cursor widget to the player list; game_options_kick_list later shows or hides the
    // same widget.
    if (Widget* list = data->value_widgets[kPlayerList]; list && list->data.text_list)
        list->data.text_list->cursor = data->value_widgets[kListCursor];
    // The order must match ScreenString, since the screen reads these strings by index.
    const std::array<std::string, 12> keys{"AudioMode0",     "AudioMode1",     "VideoMode0",
                                           "VideoMode1",     "OptionsHeader0", "OptionsHeader1",
                                           "OptionsHeader2", "OptionsHeader3", "ControlInvert",
                                           "ControlNormal",  "MB_On",          "MB_Off"};
    // A key without a string stays empty here and is shown as blank text.
    for (std::size_t i = 0; i < keys.size(); ++i) data->strings[i] = host().GetString(keys[i]);
    // Nothing is waiting to be saved yet, so a commit without changes only plays a sound.
    data->saved = 1;
}

// Runs each time the screen wakes and starts from the committed options, so edits left in the
// working copy by an earlier visit are dropped. The full mask then brings every value widget into
// line with it.
void GuiRuntime::game_options_wake(Widget& screen) {
    wake_widget(screen);
    GuiGameOptionsData* data = screen.data.game_options.get();
    if (!data) return;
    data->options = committed_options;
    game_options_refresh(screen, 0xFFFFFFFFu);
    data->in_game = in_game ? 1 : 0;
    if (!data->in_game) {
        host().options_wake();
        host().options_screen_woken(&screen);
        return;
    }
    // In a level the video mode cannot be changed, so its button is disabled.
    set_widget_flag(data->value_widgets[kVideoMode], kWidgetEnabled, false);
    // The kick tab stays usable only on the machine that hosts a network game with at least one
    // other player.
    if (!(network_game && hosting_network_game && network_player_count() > 1))
        set_widget_flag(data->tab_buttons[3], kWidgetEnabled, false);
}

void GuiRuntime::game_options_update(Widget& screen, float frames) {
    update_children(screen, frames);
    GuiGameOptionsData* data = screen.data.game_options.get();
    if (!data) return;
    // Converts frames to the host's time unit, in which 30 frames make 1.0.
    host().pad_vibration_update(gui_div(frames, 30.0f));
    // An unanswered video test reverts by itself. The start time is stored signed and cast back to
    // unsigned, so a clock value beyond the signed range is compared as it was read.
    if (data->video_test_running &&
        host().clock_ms() - static_cast<std::uint32_t>(data->video_test_started_ms) >= kVideoTestMs)
        game_options_revert_video(screen, true);
    // While the kick tab is showing, its list is rebuilt on every update, which also deals with
    // players leaving. On the other tabs only the button is watched: it is disabled once fewer
    // than two players remain, and nothing here enables it again.
    if (data->tab == 3) {
        game_options_kick_list(screen);
    } else if (Widget* kick = data->tab_buttons[3];
               kick && kick->has(kWidgetEnabled) && network_player_count() < 2) {
        set_widget_flag(kick, kWidgetEnabled, false);
    }
}

void GuiRuntime::game_options_sleep(Widget& screen) {
    sleep_widget(screen);
    // Ends the vibration that turning the rumble option on may have started, so it does not run on
    // after the screen is gone.
    host().pad_vibration_stop();
    host().play_options_sound(0, 4, kVoiceSample);
    if (!in_game) {
        host().play_options_sound(0, 4, "");
        host().options_sleep();
    }
}

// ------------------------------------------------------------ refreshing

void GuiRuntime::game_options_refresh(Widget& screen, std::uint32_t mask) {
    GuiGameOptionsData* data = screen.data.game_options.get();
    if (!data) return;
    // Reads only the working copy and changes no setting. The mask uses the same bits as
    // apply_options, so a change can pass one bit to both.
    const OptionsRecord& o = data->options;
    const auto show = [&](std::size_t widget, std::size_t string) {
        Widget* w = data->value_widgets[widget];
        if (!w) return;
        w->text = data->strings[string].value_or("");
        commit_text(*w);
    };
    const auto slider = [&](std::size_t widget, float value, std::int32_t step) {
        Widget* w = data->value_widgets[widget];
        if (!w || !w->data.slider) return;
        GuiSliderWidgetData& s = *w->data.slider;
        // The range and step are written again with each refresh, so the slider does not depend on
        // the values it was loaded with. A stored 0.5 becomes position 50.
        s.vertical = 0;
        s.value = gui_cvt_w_s(gui_mul(100.0f, value), kSliderSite);
        s.minimum = 0;
        s.maximum = 100;
        s.step = step;
        slider_update(*w);
    };
    if (mask & kOptionManualAim) show(kManualAim, o.manual_aim ? kControlNormal : kControlInvert);
    if (mask & kOptionRumble) show(kRumble, o.rumble ? kOn : kOff);
    if (mask & kOptionFreeLookX) show(kFreeLookX, o.free_look_x ? kControlNormal : kControlInvert);
    // The flag reads the other way round here: a set free_look_y shows the inverted text, while
    // for aim and free look X a set flag shows the normal one.
    if (mask & kOptionFreeLookY) show(kFreeLookY, o.free_look_y ? kControlInvert : kControlNormal);
    if (mask & kOptionSfxVolume) slider(kSliderSfx, o.sfx_volume, 10);
    if (mask & kOptionVoiceVolume) slider(kSliderVoices, o.voice_volume, 10);
    if (mask & kOptionMusicVolume) slider(kSliderMusic, o.music_volume, 10);
    if (mask & kOptionSoundMode) {
        // The mode is added to a string index, so a wrong one would show another setting's text:
        // sound mode 2 would land on VideoMode0. The video mode is checked below for the same
        // reason.
        if (o.sound_mode != 0 && o.sound_mode != 1)
            throw_gui_runtime_unhosted(kSliderSite, "a sound mode outside AudioMode0..1");
        show(kModeButton, kAudioMode0 + static_cast<std::size_t>(o.sound_mode));
    }
    if (mask & kOptionGamma) slider(kSliderGamma, o.gamma, 5);
    if (mask & kOptionVideoMode) {
        if (o.video_mode != 0 && o.video_mode != 1)
            throw_gui_runtime_unhosted(kSliderSite, "a video mode outside VideoMode0..1");
        show(kVideoMode, kVideoMode0 + static_cast<std::size_t>(o.video_mode));
    }
}

// Keeps the button hints in step with the current tab. Outside a level it changes nothing, so the
// labels stay as the screen has them.
void GuiRuntime::game_options_labels(Widget& screen) {
    GuiGameOptionsData* data = screen.data.game_options.get();
    if (!data || !in_game) return;
    const bool kick = data->tab == 3;
    if (kick) {
        set_widget_flag(data->save_label, kWidgetShown, false);
        // More than a hint: game_options_input reads this flag, and while the label is shown
        // Square does not save.
        set_widget_flag(data->kick_label, kWidgetShown, true);
    } else {
        set_widget_flag(data->save_label, kWidgetShown, true);
        set_widget_flag(data->kick_label, kWidgetShown, false);
    }
    if (Widget* label = data->action_label) {
        label->text = host().GetString(kick ? "ToKick" : "ToSave").value_or("");
        commit_text(*label);
    }
}

// ------------------------------------------------------------------ tabs

void GuiRuntime::game_options_show_tab(Widget& screen, std::int32_t tab) {
    GuiGameOptionsData* data = screen.data.game_options.get();
    if (!data || tab < 0 || tab > 3) return;
    const auto t = static_cast<std::size_t>(tab);
    // All groups are hidden first, so at most the requested one is visible afterwards, whichever
    // tab was open before.
    for (Widget* group : data->groups) set_widget_flag(group, kWidgetShown, false);
    if (data->header_label && data->tab_buttons[t]) {
        data->header_label->text = data->strings[kOptionsHeader0 + t].value_or("");
        commit_text(*data->header_label);
    }
    if (!data->groups[t])
        throw_gui_runtime_unhosted(0x00299b28u,
                                   "an options group missing from the file (null +14 write)");
    set_widget_flag(data->groups[t], kWidgetShown, true);
    // The kick tab opens at the top of its list, with the first row selected and the scroll
    // position reset.
    if (tab == 3) {
        if (Widget* list = data->value_widgets[kPlayerList]) {
            list_select(*list, 0, 0);
            list->data.text_list->top_row = 0;
        }
    }
    // Has to be set before the labels are refreshed, because game_options_labels picks them by
    // data->tab.
    data->tab = tab;
    game_options_labels(screen);
}

// Moves control from the tab row into the group that game_options_show_tab has made visible. The
// group is enabled and the row disabled, so only one of the two takes part at a time.
void GuiRuntime::game_options_enter_group(Widget& screen) {
    GuiGameOptionsData* data = screen.data.game_options.get();
    if (!data || data->tab < 0 || data->tab > 3) return;
    const auto t = static_cast<std::size_t>(data->tab);
    Widget* group = data->groups[t];
    if (group) {
        set_widget_flag(group, kWidgetEnabled, true);
        if (Widget* first = first_focusable(*group)) {
            // The focus is recorded twice, for the canvas as a whole and in the screen's own
            // field; game_options_back_to_tabs keeps both in step in the same way.
            set_focus(first);
            screen.focus = first;
        }
    }
    set_widget_flag(data->tab_row, kWidgetEnabled, false);
    if (Widget* button = data->tab_buttons[t]) {
        send_message(&screen, button, kMsgAnimationStart, 10, 0);
        send_message(button, &canvas, kMsgPlaySound, 0, 0);
    }
    game_options_labels(screen);
}

// The reverse of game_options_enter_group: the group is disabled but stays visible, the focus
// returns to its tab button and the row is enabled again.
void GuiRuntime::game_options_back_to_tabs(Widget& screen) {
    GuiGameOptionsData* data = screen.data.game_options.get();
    if (!data || data->tab < 0 || data->tab > 3) return;
    const auto t = static_cast<std::size_t>(data->tab);
    if (Widget* button = data->tab_buttons[t]) {
        set_widget_flag(data->groups[t], kWidgetEnabled, false);
        set_focus(button);
        screen.focus = button;
        send_message(button, &canvas, kMsgPlaySound, 0, 0);
    }
    set_widget_flag(data->tab_row, kWidgetEnabled, true);
}

// -------------------------------------------------------- commit and leave

void GuiRuntime::game_options_commit(Widget& screen, bool commit) {
    // With commit set, the working copy becomes the committed record and a save starts. Without
    // it, the committed settings are applied again for the fields that differ, which undoes
    // changes that already took effect while editing.
    GuiGameOptionsData* data = screen.data.game_options.get();
    if (!data) return;
    const std::uint32_t mask = data->options.changes(committed_options);
    // Equal records alone are not enough to stop here: while saved is 0, a save can be started
    // again although nothing differs any more.
    if (mask == 0 && data->saved) {
        send_message(&screen, &canvas, kMsgPlaySound, 4, 0);
        return;
    }
    if (commit) {
        // Copied before the save starts. From here on the two records are equal, and only the
        // saved mark tells that a write is still due.
        committed_options = data->options;
        data->saved = 0;
        data->save.mode = 4;
        save_start(screen);
        return;
    }
    // A video mode change is applied with the application suspended, as in
    // game_options_apply_video; the other options need no such bracket.
    if (mask & kOptionVideoMode) {
        host().app_suspend(1);
        apply_options(committed_options, mask);
        host().app_resume();
    } else {
        apply_options(committed_options, mask);
    }
}

// In a level the screen gives way to the menu it was opened from; otherwise the title screen is
// loaded and takes over.
void GuiRuntime::game_options_leave(Widget& screen) {
    if (in_game) {
        return_to_menu(screen);
        return;
    }
    Widget* title = load_screen("GuiTitleScreen", std::string("TITLESCR"));
    // After this call the screen and its data must be treated as gone, so game_options_input
    // returns right after leaving without touching them.
    destroy_widget(&screen);
    if (title) activate_screen(title, 0);
}

// ------------------------------------------------------------ video test

void GuiRuntime::game_options_apply_video(Widget& screen) {
    GuiGameOptionsData* data = screen.data.game_options.get();
    if (!data) return;
    host().app_suspend(1);
    // Only the video bit is passed, so other edits are not applied here, though the brightness is
    // set from the committed gamma along the way.
    apply_options(data->options, kOptionVideoMode);
    host().app_resume();
}

// Ends a video test without keeping the mode. It runs when the time is up and when the
// confirmation is declined.
void GuiRuntime::game_options_revert_video(Widget& screen, bool close) {
    GuiGameOptionsData* data = screen.data.game_options.get();
    if (!data) return;
    // Cleared first, so the next update does not find the test expired and revert a second time.
    data->video_test_running = 0;
    data->options.video_mode = 0;
    game_options_refresh(screen, kOptionVideoMode);
    game_options_apply_video(screen);
    // Applying the mode has just set the brightness from the committed gamma. This puts back the
    // one for the working copy, so an unsaved gamma change stays visible.
    brightness = static_cast<std::uint8_t>(
        gui_cvt_w_s(gui_mul(191.25f, data->options.gamma), kRevertBrightnessSite) & 0xFF);
    // On a timeout the confirmation is still open and has to be closed here; when the player
    // declined it, the caller passes false.
    if (close) close_popup(data->save.popup);
}

// ------------------------------------------------------------------ kick

void GuiRuntime::game_options_kick_list(Widget& screen) {
    GuiGameOptionsData* data = screen.data.game_options.get();
    if (!data) return;
    Widget* list = data->value_widgets[kPlayerList];
    // When the last other player has left, the tab is abandoned: going back to the tabs puts the
    // focus on the kick button, so the button is disabled and the focus moved on to the video tab
    // after that.
    if (network_player_count() <= 1) {
        game_options_back_to_tabs(screen);
        set_widget_flag(data->tab_buttons[3], kWidgetEnabled, false);
        if (Widget* video = data->tab_buttons[2]) {
            set_focus(video);
            screen.focus = video;
        }
        return;
    }
    if (!list || !list->data.text_list) return;
    GuiTextListWidgetData& rows = *list->data.text_list;
    // Remembered before the list is cleared, so that the rebuild does not throw the selection back
    // to the top on every update.
    const std::uint32_t selected = rows.selected_row;
    list_clear(*list);
    for (std::int32_t i = 0; i < 4; ++i) {
        const GuiHost::NetworkPlayer player = host().network_player_map(i);
        if (!player.present || player.local) continue;
        std::int32_t client = 0;
        if (network_game) {
            if (!host().player_has_controller(i)) continue;
            // The player's number sits in the low seven bits of the key's top byte: a key of
            // 0x03000000 gives 3 and so client 2. Numbers outside 1 to 4 get no row.
            const std::int32_t number = (player.key >> 24) & 0x7F;
            if (number < 1 || number > 4) continue;
            client = number - 1;
        }
        // The client number travels as the row's value; game_options_message reads it back as the
        // kick target when the row is chosen.
        list_add_row(*list, host().player_callout_name(i), client, 0);
    }
    // The selection is kept by row number, not by player. If row 2 was selected and only two rows
    // remain, it goes back to row 0.
    list_select(*list, 0, selected < rows.entries.size() ? selected : 0);
    if (Widget* cursor = data->value_widgets[kListCursor]) {
        // The cursor is shown only while the list has the focus and there is a row to point at.
        if (canvas.focus == list && !rows.entries.empty())
            set_widget_flag(cursor, kWidgetShown, true);
        else
            set_widget_flag(cursor, kWidgetShown, false);
    }
}

// -------------------------------------------------------------- messages

bool GuiRuntime::game_options_message(Widget& screen, Widget* sender, std::uint16_t id,
                                      std::int32_t kind, std::int32_t value) {
    GuiGameOptionsData* data = screen.data.game_options.get();
    if (!data) return default_widget_message(screen, sender, id);
    // The test for a sender matters because a missing widget is stored as null: without it, a
    // message with no sender would match.
    const auto is = [&](std::size_t widget) {
        return sender && sender == data->value_widgets[widget];
    };
    const std::int32_t sender_tab = tab_of(sender);
    OptionsRecord& o = data->options;
    // Toggles one working-copy field, applies it and redraws it with the same bit, so the setting
    // takes effect at once but is not committed.
    const auto flip = [&](std::uint8_t& field, std::uint32_t bit) {
        field = field ? 0 : 1;
        apply_options(o, bit);
        game_options_refresh(screen, bit);
    };
    switch (id) {
        case kMsgFocusGained:
            if (sender_tab < 0) break;
            game_options_show_tab(screen, sender_tab);
            return true;
        case kMsgPlaySound:
            // This sound request from a tab button is swallowed; the other ones go on to the
            // default handling.
            if (kind == 1 && sender_tab >= 0) return true;
            break;
        case kMsgCellChosen: {
            if (!is(kPlayerList)) break;
            Widget& list = *sender;
            const std::optional<std::string> format = host().GetString("KickMessageSend");
            const std::optional<std::string> row = list_row_text(list, value);
            // The message counts as handled even if a text is missing or the row is invalid; the
            // question is then not asked.
            if (!format || !row || value < 0) return true;
            // Kept until the question is answered, because the reply is recognised only by the
            // popup's id. The list may be rebuilt in the meantime, so the row is not looked up
            // again.
            data->kick_target = list_row_value(list, value);
            open_popup(5, host().GetString("KickTitleSend"), format_with_text(*format, *row, 128),
                       &screen, kKickQuestion);
            return true;
        }
        case kMsgPressed:
            if (sender_tab >= 0) {
                game_options_enter_group(screen);
                return true;
            }
            if (is(kManualAim)) {
                flip(o.manual_aim, kOptionManualAim);
            } else if (is(kRumble)) {
                flip(o.rumble, kOptionRumble);
                // Turning rumble on starts a vibration, so the player feels the setting; turning
                // it off starts none.
                if (o.rumble) host().pad_vibration_start(0, 1, 255, 1, 1.0f);
            } else if (is(kFreeLookX)) {
                flip(o.free_look_x, kOptionFreeLookX);
            } else if (is(kFreeLookY)) {
                flip(o.free_look_y, kOptionFreeLookY);
            } else if (is(kModeButton)) {
                o.sound_mode = o.sound_mode + 1 > 1 ? 0 : o.sound_mode + 1;
                apply_options(o, kOptionSoundMode);
                game_options_refresh(screen, kOptionSoundMode);
            } else if (is(kVideoMode)) {
                // Going from mode 1 back to 0 takes effect at once. Going from 0 to 1 changes only
                // the working copy and asks first; the mode is switched when the answer is yes.
                if (o.video_mode + 1 > 1) {
                    o.video_mode = 0;
                    game_options_apply_video(screen);
                } else {
                    o.video_mode += 1;
                    open_popup(5, host().GetString("ProscanSwitchT"),
                               host().GetString("ProscanSwitchM"), &screen, kVideoQuestion);
                }
                game_options_refresh(screen, kOptionVideoMode);
            } else if (sender && sender->type == 2) {
                // Buttons of the same class that match none of the values above go to the host,
                // but only outside a level.
                if (!in_game) return host().options_button(&screen, sender, id);
                return false;
            } else {
                break;
            }
            return true;
        case kMsgSliderValue: {
            if (!sender || sender->type != 15) break;
            // The slider's position arrives in kind, so 50 becomes 0.5. The voices slider is
            // accepted but changes nothing here; game_options_input applies it when the button is
            // released.
            const float position = gui_div(static_cast<float>(kind), 100.0f);
            if (is(kSliderSfx)) {
                o.sfx_volume = position;
                apply_options(o, kOptionSfxVolume);
                host().play_options_sound(1, 1, "G_DESERTEAGLE44");
            } else if (is(kSliderMusic)) {
                o.music_volume = position;
                apply_options(o, kOptionMusicVolume);
            } else if (is(kSliderGamma)) {
                o.gamma = position;
                apply_options(o, kOptionGamma);
            }
            return true;
        }
        case kMsgPopupAnswered:
        case kMsgPopupDeclined: {
            const bool yes = id == kMsgPopupAnswered;
            if (kind == kVideoQuestion) {
                if (yes) {
                    // The confirmation popup is remembered so that the timeout in
                    // game_options_update can close it. The mode is then switched and stays only
                    // if this second question is confirmed.
                    data->save.popup =
                        open_popup(5, host().GetString("ProscanValidT"),
                                   host().GetString("ProscanValidM"), &screen, kVideoConfirm);
                    data->video_test_running = 1;
                    data->video_test_started_ms = static_cast<std::int32_t>(host().clock_ms());
                    game_options_apply_video(screen);
                } else {
                    // Nothing has been applied yet at this point, so setting the working copy back
                    // and redrawing it is enough.
                    o.video_mode = 0;
                    game_options_refresh(screen, kOptionVideoMode);
                }
                return true;
            }
            if (kind == kVideoConfirm) {
                // Confirming only stops the timer. The new mode is in the working copy and still
                // has to be saved to become the committed one.
                if (yes)
                    data->video_test_running = 0;
                else
                    game_options_revert_video(screen, false);
                return true;
            }
            if (kind == kKickQuestion) {
                if (yes) host().kick_player(data->kick_target);
                return true;
            }
            break;
        }
        default:
            break;
    }
    // Only the replies to its popups carry the options save on; the
    // lifecycle messages get the standard answer.
    if (id == kMsgPopupAnswered || id == kMsgPopupDeclined)
        return save_widget_event(screen, sender, id, kind, value);
    return default_widget_message(screen, sender, id);
}

// ----------------------------------------------------------------- input

bool GuiRuntime::game_options_input(Widget& screen, const GuiInputEvent& event) {
    GuiGameOptionsData* data = screen.data.game_options.get();
    if (!data || event.kind != 1 || event.port != 0) return false;
    Widget* focus = canvas.focus;
    if (pad_pressed(event, kPadTriangle)) {
        // Inside a group, Triangle only goes back to the tab row. On a tab button, or with no
        // focus at all, it goes on to undo the edits and leave.
        if (focus && tab_of(focus) < 0) {
            game_options_back_to_tabs(screen);
            return true;
        }
        // Must come before leaving, since it needs the screen's data to find what to undo and
        // leaving may destroy the screen.
        game_options_commit(screen, false);
        // In a level the options page goes back to the pause menu as its
        // other pages do.
        game_options_leave(screen);
        return true;
    }
    if (pad_pressed(event, kPadRight)) {
        if (!focus)
            throw_gui_runtime_unhosted(0x00299cc4u, "Right with no canvas focus (null +10 read)");
        if (tab_of(focus) >= 0) {
            game_options_enter_group(screen);
            return true;
        }
        return false;
    }
    if (pad_pressed(event, kPadSquare)) {
        // Square is used up in either case; on the kick tab of a level it just does not save.
        if (!(in_game && data->kick_label && data->kick_label->has(kWidgetShown)))
            game_options_commit(screen, true);
        return true;
    }
    // The voice volume is applied on release, so the sample is restarted once per press and not at
    // every step while the button is held.
    if ((pad_released(event, kPadLeft) || pad_released(event, kPadRight)) && focus &&
        focus == data->value_widgets[kSliderVoices]) {
        if (focus->data.slider)
            data->options.voice_volume =
                gui_div(static_cast<float>(focus->data.slider->value), 100.0f);
        apply_options(data->options, kOptionVoiceVolume);
        host().play_options_sound(0, 4, kVoiceSample);
        host().play_options_sound(2, 4, kVoiceSample);
        return true;
    }
    // Reached by Left on any widget; the press is reported as used, while the release is of
    // interest only for the voices slider above.
    if (pad_pressed(event, kPadLeft)) return true;
    if (pad_pressed(event, kPadStart) && in_game) {
        close_page(screen);
        return true;
    }
    return false;
}

}  // namespace tovik::gui
