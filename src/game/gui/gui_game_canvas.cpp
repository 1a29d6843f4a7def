// The in-game canvas: the root of the in-level GUI with its subtitle line,
// code name, headset label, chooser menu and weapon select. Setup binds its
// widgets once when the in-game overlay is built; its input serves the
// chooser and the weapon select; its update hides a typed-out subtitle and
// fades the weapon select's panels in step with the arrows' animation.

#include <algorithm>
#include <string>

#include "console_float.h"
#include "gui_arith.h"
#include "gui_game_canvas.h"
#include "gui_runtime.h"

namespace tovik::gui {

namespace {

constexpr std::int32_t kSubtitleLines = 4;

// Null counts as not text-bearing, so a failed lookup can be passed straight in and one test
// covers both a missing widget and one of another class.
bool text_bearing(const Widget* widget) {
    return widget && (widget->type == 1 || widget->type == 2 || widget->type == 5);
}

Widget* text_bearing_child(Widget& root, const std::string& name) {
    Widget* found = GuiRuntime::find_widget(&root, name);
    return text_bearing(found) ? found : nullptr;
}

void gui_game_canvas_set_shown(Widget& widget, bool shown) {
    if (shown)
        widget.flags |= kWidgetShown;
    else
        widget.flags &= static_cast<std::uint16_t>(~kWidgetShown);
}

}  // namespace

// Clears the bindings and the select's state before any lookup, so nothing from an earlier overlay
// survives where this tree lacks a widget. The chooser and the weapon select may be absent as a
// whole; once one is present, the parts checked below must exist or setup throws.
void GuiRuntime::game_canvas_setup(Widget& root) {
    game_root = &root;
    subtitle_display = nullptr;
    chooser = chooser_title = chooser_list = nullptr;
    codename_label = headset_label = talking_label = nullptr;
    select_widget = select_arrows = select_brackets = nullptr;
    select_panels = {};
    select_items.clear();
    // -1 stands for no entry; game_canvas_input tests for it before it indexes select_items.
    select_index = select_start_index = -1;
    select_open_ms = 0;
    select_moved = 0;
    select_phase = select_state = select_count = 0;
    hand_model = 0;
    hand_model_missing = 0;
    panel_fade = {};

    GuiTextLayout layout;
    layout.width = 10;
    layout.height = 10;
    layout.font = static_cast<std::uint32_t>(host().font_handle("callout"));
    layout.colour = kWhite;
    layout.style = 2;
    layout.align_right = 1;
    host().adjust_layout(layout);
    // The layout is moved out here, after the host has adjusted it, so the local must not be read
    // below this line.
    subtitle_layout = std::move(layout);

    Widget* subtitles = find_widget(&root, "subtitles");
    // A widget of the right name but another class is dropped, since the subtitle code works on
    // the display's own subtitle data.
    subtitle_display = subtitles && subtitles->type == 21 ? subtitles : nullptr;

    chooser = find_widget(&root, "choosemenu");
    if (chooser) {
        chooser_title = find_widget(chooser, "title");
        if (!text_bearing(chooser_title))
            throw_gui_runtime_unhosted(0x0045e1ecu,
                                       "0041c0f0 on a missing choosemenu \"title\" (a NULL +e4)");
        chooser_list = find_widget(chooser, "choices");
        // The list's data is checked together with its class because the rows are dereferenced
        // without a further test below.
        if (!chooser_list || chooser_list->type != 8 || !chooser_list->data.text_list)
            throw_gui_runtime_unhosted(0x0045e264u,
                                       "a missing choosemenu \"choices\" list (a NULL +e8)");
        chooser_title->text_option_a = 1;
        if (chooser_title->layout) chooser_title->layout->option_a = 1;
        GuiTextListWidgetData& rows = *chooser_list->data.text_list;
        // Scales byte colour parts to the 0 to 1 range: 166 gives about 0.65 and 179 about 0.70, a
        // light blue.
        rows.layout.colour = {gui_div(166.0f, 255.0f), gui_div(179.0f, 255.0f), 1.0f, 1.0f};
        rows.colour = kWhite;
        rows.highlight_selected = 1;
    }

    codename_label = text_bearing_child(root, "value_codename");
    if (codename_label) {
        // Without a hook the label is hidden; a hook that returns no name still shows the label,
        // with empty text.
        if (codename_hook) {
            set_text(*codename_label, codename_hook().value_or(""), false);
            gui_game_canvas_set_shown(*codename_label, true);
        } else {
            gui_game_canvas_set_shown(*codename_label, false);
        }
    }
    headset_label = text_bearing_child(root, "headset_playing");
    talking_label = find_widget(&root, "label_talking");

    select_widget = find_widget(&root, "weaponselect");
    if (select_widget) {
        Widget& select = *select_widget;
        select_arrows = find_widget(&select, "lines_arrows");
        select_brackets = find_widget(&select, "brackets");
        // The select starts hidden and disabled, while its panels are built below regardless, so
        // they are ready before it is first opened.
        select.flags &= static_cast<std::uint16_t>(~(kWidgetShown | kWidgetEnabled));
        // Each panel takes the place of a named placeholder: i = 0 uses "panel01" and i = 4 uses
        // "panel05". The position goes through move_widget, the other two rect values are copied
        // directly.
        for (std::size_t i = 0; i < select_panels.size(); ++i) {
            Widget* panel = widget_factory_by_name(*this, "GuiWeaponDisplay");
            if (!panel || !panel->data.weapon_display)
                throw_gui_runtime_unhosted(0x0045cd14u, "the GuiWeaponDisplay panel class");
            const std::string placeholder_name = "panel0" + std::to_string(i + 1);
            Widget* placeholder = find_widget(&select, placeholder_name);
            if (!placeholder)
                throw_gui_runtime_unhosted(0x0045cd38u, "weaponselect without " + placeholder_name);
            move_widget(*panel, placeholder->rect[0], placeholder->rect[1]);
            panel->rect[2] = placeholder->rect[2];
            panel->rect[3] = placeholder->rect[3];
            // The parent link and the child entry belong together: the first leads up from the
            // panel, the second makes tree walks from the select reach it.
            panel->parent = &select;
            select.children.push_back(panel);
            panel->data.weapon_display->current = 0;
            select_panels[i] = panel;
        }
    }

    if (const std::optional<std::uint32_t> hand = host().icon_hand_skeleton()) {
        hand_model = static_cast<std::int32_t>(*hand);
    } else {
        hand_model = 0;
        hand_model_missing = 1;
    }
}

// Handles button events of port 0 only and returns true when it has used one. Triangle is tested
// first, so it closes a shown chooser even while the weapon select is open; everything after that
// needs select_state 1.
bool GuiRuntime::game_canvas_input(const GuiInputEvent& event) {
    if (event.kind != 1 || event.port != 0) return false;
    const bool press = event.released == 0;
    if (press && event.code == kPadTriangle && chooser_shown()) {
        chooser_hide();
        return true;
    }
    if (select_state != 1) return false;
    if (press && (event.code == kPadL2 || event.code == kPadL1)) {
        weapon_select_step(true);
        return true;
    }
    if (press && (event.code == kPadR2 || event.code == kPadR1)) {
        weapon_select_step(false);
        return true;
    }
    // The choice is confirmed when the Select button is released, not when it is pressed, so the
    // shoulder buttons can step through the entries while it is held.
    if (press || event.code != kPadSelect) return false;
    // A short tap that did not step moves to the next entry before it
    // confirms.
    if (select_moved == 0 && select_index == select_start_index &&
        host().clock_ms() - select_open_ms < 100u)
        weapon_select_step(true);
    // An empty list or an index of -1 equips nothing, but the select is still closed below.
    if (select_index >= 0 && static_cast<std::size_t>(select_index) < select_items.size()) {
        const std::int32_t entry = select_items[static_cast<std::size_t>(select_index)];
        // The hand entry is -2 and not a weapon slot, so it has to be caught before the slot
        // lookups in the other branch.
        if (entry == kSelectHandEntry) {
            host().holster_weapon();
        } else if (host().weapon_slot_class(entry) < 6 && host().weapon_record(entry).present &&
                   !host().is_held_weapon(entry)) {
            host().equip_weapon(entry);
        }
    }
    weapon_select_open(false);
    return true;
}

void GuiRuntime::show_subtitle(const std::optional<std::string>& key, bool play_voice) {
    if (!subtitle_display)
        throw_gui_runtime_unhosted(
            0x0045ce54u,
            "the subtitle hide through a null +68 (no \"subtitles\" GuiSubTitleDisplay)");
    Widget& display = *subtitle_display;
    // The last test catches a string that has a length but starts with a NUL, which would read as
    // empty text in C terms.
    if (!key || key->empty() || (*key)[0] == '\0') {
        gui_game_canvas_set_shown(display, false);
        return;
    }
    if (const std::optional<std::string> text = host().GetString(*key)) {
        if (set_subtitle_text(display, *text)) {
            // Restarts the two-step hide in game_canvas_update, so a mark left by the previous
            // line cannot shorten this one.
            subtitle_typed_out = 0;
            // The wake clip is sent only when the display was hidden, so a line that replaces a
            // visible one does not replay it. The test has to come before the shown flag is set
            // below.
            if (!display.has(kWidgetShown))
                send_message(game_root, &display, kDecoratorClip,
                             static_cast<std::int32_t>(kClipOnWake), 0);
            display.data.subtitles->max_lines = kSubtitleLines;
            gui_game_canvas_set_shown(display, true);
        }
    }
    // The voice does not depend on the text: it is requested even when the key has no string, but
    // not on the hiding path, which has returned already.
    if (play_voice) host().subtitle_voice(*key);
}

void GuiRuntime::game_canvas_update(float) {
    if (subtitle_display && subtitle_display->has(kWidgetShown)) {
        const GuiSubTitleDisplayData* data = subtitle_display->data.subtitles.get();
        // With no line times there is no end to wait for, so the display is hidden at once.
        if (!data || data->line_times.empty()) {
            gui_game_canvas_set_shown(*subtitle_display, false);
        } else if (data->clock > data->line_times.back()) {
            // Hiding takes two updates past the last line time: the first sets the mark, the
            // second clears it and hides the display.
            if (subtitle_typed_out) {
                subtitle_typed_out = 0;
                gui_game_canvas_set_shown(*subtitle_display, false);
            } else {
                subtitle_typed_out = 1;
            }
        }
    }
    if (!headset_label)
        throw_gui_runtime_unhosted(
            0x0045db40u, "the game screen's update without \"headset_playing\" (a NULL +120)");
    gui_game_canvas_set_shown(*headset_label, false);
    if (!select_widget) return;

    // The panel count picks the frame range; at() throws for a count above 5 instead of reading
    // past the tables.
    const auto k = static_cast<std::size_t>(select_count);
    const float start = kSelectStartFrames.at(k);
    const float end = kSelectEndFrames.at(k);
    // Zeroed before the query and read back after it, so a query that nothing answers counts as
    // frame 0.
    decorator_frame = 0.0f;
    send_message(game_root, select_arrows, kDecoratorQuery, static_cast<std::int32_t>(kQueryFrame),
                 0);
    // Capping at the end frame is what lets the exact comparison below succeed: with three panels
    // the end is 76, so a frame of 77.5 becomes 76.
    const float t = flush_denormal(select_frame_limit(end, decorator_frame));

    // select_state is the state asked for and select_phase the one the animation has reached.
    // Opening completes at the end frame, closing at the start frame, and only then is the select
    // hidden.
    if (select_state != select_phase) {
        if (select_state == 1 && t == end) {
            select_phase = 1;
            send_message(game_root, select_brackets, kDecoratorClip,
                         static_cast<std::int32_t>(kClipOnActivate), 0);
        } else if (select_state == 0 && t == start) {
            select_phase = 0;
            gui_game_canvas_set_shown(*select_widget, false);
        }
    }

    if (!select_widget->has(kWidgetShown) || k == 0) return;
    // The range is split into one slice per panel, and the panels go from fade 1 to 0 one after
    // another. With two panels the range is 60 to 64 and a slice is 2 frames: at frame 61, u is 1,
    // so panel 0 is at 0.5 and panel 1 still at 1.
    const float u = gui_sub(t, start);
    const float slice = gui_div(gui_sub(end, start), static_cast<float>(k));
    for (std::size_t i = 0; i < k; ++i) {
        const float slice_start = gui_mul(static_cast<float>(i), slice);
        float fade = 0.0f;
        if (u < gui_add(slice_start, slice))
            fade = u < slice_start ? 1.0f : gui_sub(1.0f, gui_div(gui_sub(u, slice_start), slice));
        float limited = flush_denormal(fade);
        // Written as a negated test so that a NaN also becomes 0.
        if (!(limited > 0.0f)) limited = 0.0f;
        if (limited > 1.0f) limited = 1.0f;
        if (Widget* panel = select_panels[i]; panel && panel->data.weapon_display)
            panel->data.weapon_display->fade = limited;
        // Keeps the value as computed, while the panel itself gets the clamped one.
        panel_fade[i] = fade;
    }
}

}  // namespace tovik::gui
