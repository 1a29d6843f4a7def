// The handlers the per-type dispatchers carry themselves: buttons, the
// sleeps of text and list widgets, sliders and scroll bars, the pages of the
// pause menu and their way back, the map screen, the slide show's buttons,
// the spinning weapon model and the text-edit caret.

#include <algorithm>
#include <cctype>

#include "gui_arith.h"
#include "gui_runtime.h"
#include "zh_rotation.h"

namespace tovik::gui {

namespace {

// True only for a press of exactly this button on port 0; releases and other kinds of event fail.
bool pressed(const GuiInputEvent& event, std::uint16_t button) {
    return event.kind == 1 && event.port == 0 && event.released == 0 && event.code == button;
}

// Asks the decorator for a named clip; the clip it found, if any.
const GuiDecoratorClip* ask_clip(GuiRuntime& runtime, Widget& widget, std::uint32_t name) {
    // The answer comes back through the shared found_key, not through the message's result. It is
    // cleared first so that an unanswered lookup gives null and not an earlier clip, and cleared
    // again so that no pointer lingers.
    runtime.found_key = nullptr;
    runtime.send_message(&widget, &widget, kMsgClipLookup, static_cast<std::int32_t>(name), 0);
    const GuiDecoratorClip* clip = runtime.found_key;
    runtime.found_key = nullptr;
    return clip;
}

// All three are asked for while a widget activates: the first two give a slider's tracks for axis
// 0 and axis 1, the third a scroll bar's single track.
constexpr std::uint32_t kClipOnActivate = 0x004c01d0u;
constexpr std::uint32_t kClipOnDeactivate = 0x004c01e0u;
constexpr std::uint32_t kClipOnWake = 0x004bffa8u;

}  // namespace

// ---------------------------------------------------------------- buttons

bool GuiRuntime::button_input(Widget& button, const GuiInputEvent& event) {
    // Cross only sends the button a confirm from itself; button_message does the actual work.
    if (!pressed(event, kPadCross)) return false;
    send_message(&button, &button, kMsgConfirm, 0, 0);
    return true;
}

bool GuiRuntime::button_message(Widget& button, Widget* sender, std::uint16_t id) {
    if (id != kMsgConfirm) return default_widget_message(button, sender, id);
    // A confirm counts only when the button sent it to itself, as button_input does; from another
    // sender it makes no sound and notifies nobody. The page handlers below react to the
    // kMsgPressed that the ancestors get.
    if (sender != &button) return false;
    bubble_message(button, kMsgPlaySound, 1, 0);
    notify_ancestors(button, kMsgPressed);
    return true;
}

void GuiRuntime::text_sleep(Widget& widget) {
    sleep_widget(widget);
    widget.layout.reset();
}

void GuiRuntime::closing_sound_sleep(Widget& widget) {
    sleep_widget(widget);
    // Only a type 7 widget takes the Cross bit out of repeat_buttons; the other bits stay as they
    // are.
    if (widget.type == 7) repeat_buttons &= ~static_cast<std::uint32_t>(kPadCross);
    send_message(&widget, &canvas, kMsgPlaySound, 3, 0);
}

void GuiRuntime::list_sleep(Widget& list) {
    sleep_widget(list);
    // The cell being left is reported while the selection is still at hand, before the layout is
    // marked as not built.
    if (GuiTextListWidgetData* data = list.data.text_list.get())
        bubble_message(list, kMsgCellLeft, static_cast<std::int32_t>(data->selected_column),
                       static_cast<std::int32_t>(data->selected_row));
    if (list.type == 8) {
        if (list.data.text_list) list.data.text_list->layout_built = 0;
    } else if (list.data.text_array) {
        list.data.text_array->layout_built = 0;
    }
}

// ---------------------------------------------------- start menu backdrop

bool GuiRuntime::backdrop_message(Widget& backdrop, Widget* sender, std::uint16_t id,
                                  std::int32_t p1) {
    // A sound message never goes on to the default handler from here: sounds 2 and 3 count as
    // handled, the others return false.
    if (id == kMsgPlaySound) return p1 == 2 || p1 == 3;
    return default_widget_message(backdrop, sender, id);
}

void GuiRuntime::backdrop_wake(Widget& backdrop) {
    // Pausing here is paired with the resume in backdrop_sleep. A network game skips both, while
    // the ticker is hidden and brought back in either case.
    if (!network_game) host().game_sound_pause(1);
    host().hud_ticker_visible(0);
    wake_widget(backdrop);
}

void GuiRuntime::backdrop_sleep(Widget& backdrop) {
    if (!network_game) host().game_sound_pause(0);
    host().hud_ticker_visible(1);
    sleep_widget(backdrop);
}

// ------------------------------------------------- sliders and scroll bars

void GuiRuntime::slider_activate(Widget& slider) {
    activate_widget(slider);
    GuiSliderWidgetData* data = slider.data.slider.get();
    if (!data) return;
    const std::uint32_t names[2] = {kClipOnActivate, kClipOnDeactivate};
    for (std::size_t axis = 0; axis < 2; ++axis) {
        if (const GuiDecoratorClip* clip = ask_clip(*this, slider, names[axis])) {
            // The first frames sit at index 0 and 1 and the last frames at 2 and 3, so axis 1
            // fills track[1] and track[3]. An axis without a clip keeps its has_track as it was,
            // which slider_input checks.
            data->has_track[axis] = 1;
            data->track[axis] = clip->first_frame;
            data->track[axis + 2] = clip->last_frame;
        }
    }
}

bool GuiRuntime::slider_input(Widget& slider, const GuiInputEvent& event) {
    GuiSliderWidgetData* data = slider.data.slider.get();
    if (!data) return false;
    const bool vertical = data->vertical == 1;
    const std::uint16_t decrease = vertical ? kPadUp : kPadLeft;
    const std::uint16_t increase = vertical ? kPadDown : kPadRight;
    std::int32_t change = 0;
    if (pressed(event, decrease))
        change = -data->step;
    else if (pressed(event, increase))
        change = data->step;
    else
        return false;
    // The step is cut off at the limits: with value 98, step 5 and maximum 100, the result is 100.
    // At a limit the press is still consumed.
    std::int32_t value = data->value + change;
    if (value < data->minimum) value = data->minimum;
    if (value > data->maximum) value = data->maximum;
    data->value = value;
    // The new value is already stored at this point; only slider_update and the value message
    // depend on the axis being 0 or 1 and having a track.
    if (data->axis >= 0 && data->axis < 2 &&
        data->has_track[static_cast<std::size_t>(data->axis)]) {
        slider_update(slider);
        bubble_message(slider, kMsgSliderValue, data->value, 0);
    }
    return true;
}

void GuiRuntime::scroll_bar_activate(Widget& scroll_bar) {
    activate_widget(scroll_bar);
    GuiScrollBarWidgetData* data = scroll_bar.data.scroll_bar.get();
    if (!data) return;
    // Without a clip, has_track and the two frame numbers keep their earlier values.
    if (const GuiDecoratorClip* clip = ask_clip(*this, scroll_bar, kClipOnWake)) {
        data->has_track = 1;
        data->track_start = clip->first_frame;
        data->track_end = clip->last_frame;
    }
}

// -------------------------------------------------------- pause-menu pages

bool GuiRuntime::briefing_pane_input(Widget& pane, const GuiInputEvent& event) {
    Widget* text = pane.data.linked_text;
    GuiMLTextWidgetData* lines = text ? text->data.ml_text.get() : nullptr;
    if (pressed(event, kPadUp) || pressed(event, kPadDown)) {
        // With no text linked, up and down are left unhandled, but Triangle and Start further down
        // still work.
        if (!lines) return false;
        if (event.code == kPadUp) {
            if (lines->top_line != 0) {
                --lines->top_line;
                ml_text_sync_scroll_bar(*text);
            }
        } else {
            // The highest top line that still fills the view: 30 lines with 12 visible give 18.
            // When the text is shorter than the view this is negative, so the test below fails and
            // std::clamp is never called with its bounds reversed.
            const std::int32_t last =
                static_cast<std::int32_t>(lines->lines.size()) - lines->visible_lines;
            if (lines->top_line < last) {
                lines->top_line = std::clamp(lines->top_line + 1, 0, last);
                ml_text_sync_scroll_bar(*text);
            }
        }
        return true;
    }
    if (pressed(event, kPadTriangle)) {
        return_to_menu(pane);
        return true;
    }
    if (pressed(event, kPadStart)) {
        close_page(pane);
        return true;
    }
    return false;
}

bool GuiRuntime::page_back_input(Widget& page, const GuiInputEvent& event) {
    if (pressed(event, kPadTriangle)) {
        return_to_menu(page);
        return true;
    }
    if (!pressed(event, kPadStart)) return false;
    // Start takes the same steps as close_page: the page goes first, then the menu it belongs to.
    // Nothing touches the page after this call.
    destroy_widget(&page);
    if (port_menu_open) {
        close_port_menu();
    } else {
        close_start_menu();
        host().world_fader(0);
    }
    return true;
}

bool GuiRuntime::port_cheats_message(Widget& page, Widget* sender, std::uint16_t id) {
    if (id != kMsgPressed) return default_widget_message(page, sender, id);
    PortGuiCheatsData* data = page.data.port_cheats.get();
    if (!data) return false;
    // The sender's position in values is the number handed to the host, so the third widget
    // selects 2. A press from a widget outside the list is refused.
    const auto found = std::find(data->values.begin(), data->values.end(), sender);
    if (found == data->values.end()) return false;
    // A true answer from the host closes the page; otherwise the page stays open and its rows are
    // refreshed.
    if (host().port_cheat_select(static_cast<std::int32_t>(found - data->values.begin())))
        close_page(page);
    else
        cheats_refresh(page);
    return true;
}

bool GuiRuntime::weapon_stats_input(Widget& stats, const GuiInputEvent& event) {
    // Triangle is taken before list_input sees it; every other event goes to the list.
    if (pressed(event, kPadTriangle)) {
        return_to_menu(stats);
        return true;
    }
    return list_input(stats, event);
}

void GuiRuntime::close_page(Widget& page) {
    // The port menu is closed without a world_fader call; only the start menu's path makes one.
    if (port_menu_open) {
        destroy_widget(&page);
        close_port_menu();
        return;
    }
    destroy_widget(&page);
    close_start_menu();
    host().world_fader(0);
}

void GuiRuntime::return_to_menu(Widget& page) {
    // Read before the page is destroyed, because the menu takes over the page's layer.
    const std::int16_t layer = page.layer;
    if (port_menu_open) {
        // The menu is loaded before the page is destroyed, so a failed load leaves the page open.
        Widget* menu = load_screen("PortGuiMenu", std::string("PORTMENU"));
        if (!menu) return;
        // port_menu_wake reads this to choose the entry that gets the focus: a page with value 8
        // returns to entry 8, any other to entry 7.
        port_menu_entry = page.value == 8 ? 8 : 7;
        destroy_widget(&page);
        activate_screen(menu, layer);
        return;
    }
    Widget* menu = load_screen("GuiStartMenu", std::string("INGAMENU"));
    if (!menu) return;
    // Hands the page's value to start_menu_wake, which focuses the entry with that index;
    // start_menu_sleep puts it back to -1.
    menu->value = page.value;
    destroy_widget(&page);
    activate_screen(menu, layer);
    if (Widget* backdrop = find_open_screen("GuiStartMenuBackdrop")) {
        // The backdrop may not be open and each legend may be absent, so both are tested before
        // the flag is set.
        for (const char* name : {"buttonx", "select", "buttondpad", "navigate"})
            if (Widget* legend = find_widget(backdrop, name)) legend->flags |= kWidgetShown;
    }
}

// -------------------------------------------------------------- slide show

bool GuiRuntime::slide_show_input(Widget& show, const GuiInputEvent& event) {
    GuiSlideShowData* data = show.data.slide_show.get();
    if (!data) return false;
    if (pressed(event, kPadTriangle)) {
        // The owner is loaded first and gets owner_value by message before it is activated. If the
        // load fails, the show stays open, yet the press is still consumed.
        if (Widget* owner = load_screen(data->owner_class, data->owner_name)) {
            send_message(&show, owner, 0x3000, static_cast<std::int32_t>(data->owner_value), 0);
            destroy_widget(&show);
            activate_screen(owner, 0);
        }
        return true;
    }
    if (pressed(event, kPadRight) || pressed(event, kPadLeft)) {
        // The slides are counted over all groups, so groups of 1 and 0 slides total 1 and there is
        // nothing to step to. The sound plays only when slide_show_step reports success.
        std::size_t slides = 0;
        for (const GuiSlideGroup& group : data->groups) slides += group.slides.size();
        if (slides > 1 && slide_show_step(show, event.code == kPadRight))
            send_message(&show, &canvas, kMsgPlaySound, 2, 0);
        return true;
    }
    return false;
}

void GuiRuntime::slide_show_sleep(Widget& show) {
    sleep_widget(show);
    GuiSlideShowData* data = show.data.slide_show.get();
    if (!data) return;
    host().radio_log_sound(0, data->voice_kind, data->voice_name, 0);
    host().options_sleep();
    // -1 is no valid group index, so no group stays current after the sleep.
    data->current_group = -1;
}

// ------------------------------------------------------ subtitles, weapons

void GuiRuntime::subtitles_update(Widget& display, float frames) {
    update_children(display, frames);
    if (GuiSubTitleDisplayData* data = display.data.subtitles.get())
        data->clock = gui_add(data->clock, gui_div(frames, 30.0f));
}

void GuiRuntime::subtitles_sleep(Widget& display) {
    sleep_widget(display);
    if (GuiSubTitleDisplayData* data = display.data.subtitles.get()) data->layout.reset();
}

void GuiRuntime::weapon_spin(Widget& display, float frames) {
    update_children(display, frames);
    GuiWeaponDisplayData* data = display.data.weapon_display.get();
    // With no current weapon the angle stands still and the last orientation is kept.
    if (!data || !data->current) return;
    ZhMatrix orientation{};
    // Each frame starts from the identity and turns it by the whole angle, so rounding errors do
    // not build up in the matrix.
    for (int i = 0; i < 4; ++i) orientation[i][i] = 1.0f;
    // One unit is 3 degrees, so wrapping at 120 falls exactly on a full turn and the model does
    // not jump. An angle of 30 gives 90 degrees, or half of pi in radians, about the y axis.
    data->angle = gui_fmod(gui_add(data->angle, frames), 120.0f);
    const float radians = gui_mul(kGuiPi, gui_div(gui_mul(3.0f, data->angle), 180.0f));
    ZhMatrix turn{};
    zh_axis_angle_matrix(turn, 0.0f, 1.0f, 0.0f, radians);
    zh_rotate_rows(orientation, turn);
    // Flattened row by row: row 1, column 2 lands at index 6.
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c) data->orientation[r * 4 + c] = orientation[r][c];
}

void GuiRuntime::equipment_modify_tick(Widget& screen, float frames) {
    update_children(screen, frames);
    // The children advance in every game, but the screen's own update runs only in a network game.
    if (network_game) equipment_modify_update(screen, frames);
}

bool GuiRuntime::agent_save_message(Widget& screen, Widget* sender, std::uint16_t id,
                                    std::int32_t p1, std::int32_t p2) {
    if (id != kMsgPressed) return save_widget_event(screen, sender, id, p1, p2);
    if (sender && sender->type == 2 && screen.data.agent_save) {
        // slot_screen_back gets the first chance at the press; when it returns true, no slot is
        // read from the sender's name and no save starts.
        if (slot_screen_back(screen, *sender)) return true;
        SaveFlowState& save = screen.data.agent_save->save;
        // The slot number comes from the sender's name. Slot and mode are both set before
        // save_start is called on the screen.
        save.slot = static_cast<std::int32_t>(widget_name_number(sender->name));
        save.mode = 0;
        save_start(screen);
    }
    return true;
}

// -------------------------------------------------------------- map screen

void GuiRuntime::map_screen_activate(Widget& map) {
    activate_widget(map);
    map.linked = find_widget(&map, "backdark");
}

void GuiRuntime::map_screen_wake(Widget& map) {
    wake_widget(map);
    // The flag goes up before the host opens the map and comes down in map_screen_sleep after the
    // host has closed it, so it is set during both calls.
    map.woken = 1;
    host().hud_map_open();
}

void GuiRuntime::map_screen_sleep(Widget& map) {
    sleep_widget(map);
    host().hud_map_close();
    map.woken = 0;
}

bool GuiRuntime::map_screen_input(Widget& map, const GuiInputEvent& event) {
    if (event.kind != 1 || event.port != 0) return false;
    // Only L1 and R1 matter on release, where they answer the hud_map_hold made on their press.
    if (event.released != 0) {
        if (event.code != kPadL1 && event.code != kPadR1) return false;
        host().hud_map_release();
        return true;
    }
    switch (event.code) {
        case kPadL1:
        case kPadR1: {
            host().hud_map_hold();
            // L1 steps back and R1 forward through the waypoints; the sound plays only if the host
            // says it moved.
            const bool moved = event.code == kPadL1 ? host().hud_map_previous_waypoint()
                                                    : host().hud_map_next_waypoint();
            if (moved) send_message(&map, &canvas, kMsgPlaySound, 0, 0);
            return true;
        }
        case kPadTriangle:
            toggle_map();
            return true;
        case kPadSelect:
            host().hud_map_reset();
            return true;
        default:
            return false;
    }
}

// The result is the map's state after the call, not whether the call did something: while a menu
// is open, open_map refuses and the answer is false.
bool GuiRuntime::toggle_map() {
    host().pad_reset_mask(-65);
    if (map_open)
        close_map();
    else
        open_map();
    return map_open != 0;
}

void GuiRuntime::close_map() {
    if (!map_open) return;
    if (Widget* map = find_open_screen("GuiMapScreen")) destroy_widget(map);
    // Cleared even when no map screen was found, so the flag cannot stay set after a close.
    map_open = 0;
}

void GuiRuntime::open_map() {
    // The map neither opens twice nor opens over a menu.
    if (map_open || menu_open) return;
    if (Widget* map = load_screen("GuiMapScreen", std::string("MAPSCRN"))) activate_screen(map, 0);
    map_open = 1;
}

// ------------------------------------------------------------------- caret

void GuiRuntime::caret_update(Widget& edit, float frames) {
    update_children(edit, frames);
    // The phase belongs to the runtime, not to the edit widget. It gains 33.33 a frame and wraps
    // at 500, which makes one cycle 15 frames long.
    caret_phase = gui_fmod(gui_add(caret_phase, gui_mul(33.333332f, frames)), 500.0f);
    // The ramp falls from 1 to -1 over the cycle and its absolute value makes a triangle: phase 0
    // gives 1, 125 gives 0.5, 250 gives 0 and 375 gives 0.5 again. No jump shows at the wrap.
    const float ramp = gui_sub(1.0f, gui_div(gui_mul(2.0f, caret_phase), 500.0f));
    const float t = ramp < 0.0f ? -ramp : ramp;
    // The colour at t = 0; at t = 1 every channel reaches 1, which is white. Red at phase 125 is
    // about 0.376 + 0.5 * 0.624 = 0.688.
    const float low[3] = {96.0f / 255.0f, 126.0f / 255.0f, 132.0f / 255.0f};
    for (std::size_t i = 0; i < 3; ++i)
        caret_colour[i] = gui_add(low[i], gui_mul(t, gui_sub(1.0f, low[i])));
    caret_colour[3] = 1.0f;
}

// ----------------------------------------------------------------- bitmaps

bool GuiRuntime::set_bitmap(Widget& widget, const std::string& file, std::int32_t source) {
    GuiBitmapWidgetData* data = widget.data.bitmap.get();
    if (!data) return false;
    // A texture of -1 means none is held. The old one is released before its number is
    // overwritten, since the number is what the release needs.
    if (data->texture != -1) {
        host().release_bitmap_texture(data->texture);
        data->texture = -1;
        data->width = 0;
        data->height = 0;
    }
    data->source = 0;
    data->file.clear();
    // An empty name is a valid request: it leaves the widget with no bitmap and still returns
    // true.
    if (file.empty()) return true;
    data->file = file;
    // Only the letters a to z are raised, whatever the locale; "logo_1" becomes "LOGO_1".
    for (char& c : data->file)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    data->source = source;
    // A sleeping widget only records the source and name; its texture stays -1 and its size is not
    // loaded here.
    if (widget.has(kWidgetAwake)) {
        const GuiHost::BitmapTexture texture = host().load_bitmap_texture(data->source, data->file);
        data->texture = texture.texture;
        data->width = texture.width;
        data->height = texture.height;
    }
    return true;
}

// ------------------------------------------------ start menu and port menu

namespace {

// The focus moves to a menu entry as set_focus moves it.
void focus_entry(GuiRuntime& runtime, Widget* entry) {
    if (entry) runtime.set_focus(entry);
}

}  // namespace

bool GuiRuntime::start_menu_message(Widget& menu, Widget* sender, std::uint16_t id, std::int32_t p1,
                                    std::int32_t p2) {
    GuiStartMenuData* data = menu.data.start_menu.get();
    // A value of -1 marks a widget that is no menu entry; its focus message falls through to
    // objectives_message.
    if (data && id == kMsgFocusGained && sender && sender->value != -1) {
        data->selected_entry = sender->value;
        start_menu_caption(menu, sender->value);
        return true;
    }
    // A press acts on the entry that has the canvas focus, not on the sender.
    if (data && id == kMsgPressed && canvas.focus && canvas.focus->value != -1) {
        start_menu_select(menu, canvas.focus->value);
        return true;
    }
    // Only answer 0 is taken here. While flow_request is 19 or 20 it is consumed without closing
    // the menu or ending the mission; any other answer goes on to objectives_message.
    if (id == kMsgPopupAnswered && p1 == 0) {
        if (flow_request != 19 && flow_request != 20) {
            close_start_menu();
            host().mission_end_request(2);
            host().world_fader(0);
        }
        return true;
    }
    return objectives_message(menu, sender, id, p1, p2);
}

bool GuiRuntime::start_menu_input(Widget& menu, const GuiInputEvent& event) {
    // Returns true so that both branches can hand its result straight back. The fader is called
    // only if the world was faded.
    const auto close_menu = [this] {
        close_start_menu();
        if (world_faded) host().world_fader(0);
        return true;
    };
    if (pressed(event, kPadStart)) return close_menu();
    if (pressed(event, kPadTriangle)) {
        // The focus is dereferenced just below, so a null one is reported here first.
        if (!canvas.focus)
            throw_gui_runtime_unhosted(0x00456744u,
                                       "triangle with no canvas focus (null +1c read)");
        const GuiStartMenuData* data = menu.data.start_menu.get();
        // Triangle closes the menu only when the focus is a direct child of the button group;
        // elsewhere objectives_input gets it.
        if (data && data->button_group && canvas.focus->parent == data->button_group)
            return close_menu();
    }
    return objectives_input(menu, event);
}

void GuiRuntime::start_menu_sleep(Widget& menu) {
    sleep_widget(menu);
    // Forgets the entry a page passed back, so that a later wake does not focus it again.
    menu.value = -1;
}

void GuiRuntime::start_menu_wake(Widget& menu) {
    wake_widget(menu);
    GuiStartMenuData* data = menu.data.start_menu.get();
    if (!data) return;
    show_objective_time(menu);
    fill_objective_lists(menu);
    show_objectives_page(menu, 0, data->page_buttons[1] == nullptr);
    data->selected_entry = 0;
    start_menu_caption(menu, 0);
    // A value left by return_to_menu picks the entry: 3 focuses entries[3] if there are at least
    // four. With -1 or an index past the end, no focus is moved here.
    if (menu.value >= 0 && static_cast<std::size_t>(menu.value) < data->entries.size())
        focus_entry(*this, data->entries[static_cast<std::size_t>(menu.value)]);
    if (data->paused_label) {
        if (world_faded)
            data->paused_label->flags |= kWidgetShown;
        else
            data->paused_label->flags &= static_cast<std::uint16_t>(~kWidgetShown);
    }
}

bool GuiRuntime::port_menu_message(Widget& menu, Widget* sender, std::uint16_t id) {
    GuiStartMenuData* data = menu.data.start_menu.get();
    if (id == kMsgFocusGained) {
        if (!data || !sender || sender->value == -1) return false;
        data->selected_entry = sender->value;
        start_menu_caption(menu, sender->value);
        return true;
    }
    if (id == kMsgPressed) {
        // Only entries 7 and 8 can be chosen in this menu; a press on any other, or with no focus,
        // is left unhandled.
        if (!canvas.focus || (canvas.focus->value != 7 && canvas.focus->value != 8)) return false;
        port_menu_select(menu, canvas.focus->value);
        return true;
    }
    return default_widget_message(menu, sender, id);
}

bool GuiRuntime::port_menu_input(Widget&, const GuiInputEvent& event) {
    if (!pressed(event, kPadTriangle) && !pressed(event, kPadStart)) return false;
    close_port_menu();
    return true;
}

void GuiRuntime::port_menu_wake(Widget& menu) {
    wake_widget(menu);
    GuiStartMenuData* data = menu.data.start_menu.get();
    if (!data) return;
    const auto entry_at = [data](std::int32_t index) -> Widget* {
        if (index < 0 || static_cast<std::size_t>(index) >= data->entries.size()) return nullptr;
        return data->entries[static_cast<std::size_t>(index)];
    };
    std::int32_t index = port_menu_entry;
    // If the remembered entry is out of range or null, entry 7 is tried and then 8. Should 8 be
    // missing too, the caption is still set but the focus stays where it is.
    if (!entry_at(index)) index = entry_at(7) ? 7 : 8;
    data->selected_entry = index;
    start_menu_caption(menu, index);
    if (Widget* entry = entry_at(index)) {
        focus_entry(*this, entry);
        menu.focus = entry;
    }
    if (data->paused_label) data->paused_label->flags |= kWidgetShown;
}

bool GuiRuntime::port_settings_message(Widget& page, Widget* sender, std::uint16_t id) {
    // These two keep their default handling; everything else except a press is refused.
    if (id == kMsgSleepQuery || id == kMsgClosed) return default_widget_message(page, sender, id);
    if (id != kMsgPressed) return false;
    PortGuiSettingsData* data = page.data.port_settings.get();
    if (!data) return false;
    const auto found = std::find(data->values.begin(), data->values.end(), sender);
    if (found == data->values.end()) return false;
    PortSettingsScreen* settings = host().port_settings_page();
    if (!settings) return false;
    // The sender's position in values is the row number. The sound depends on the result, but the
    // page is refreshed either way.
    if (settings->activate_row(static_cast<std::int32_t>(found - data->values.begin()), 2))
        send_message(&page, &canvas, kMsgPlaySound, 1, 0);
    settings_refresh(page);
    return true;
}

void GuiRuntime::port_settings_wake(Widget& page) {
    if (PortSettingsScreen* settings = host().port_settings_page()) settings->reset();
    // Cleared before the refresh, and the refresh runs before wake_widget, so the rows are filled
    // by the time the page wakes.
    if (PortGuiSettingsData* data = page.data.port_settings.get()) data->refreshed = 0;
    settings_refresh(page);
    wake_widget(page);
}

void GuiRuntime::port_settings_update(Widget& page, float frames) {
    PortGuiSettingsData* data = page.data.port_settings.get();
    if (PortSettingsScreen* settings = host().port_settings_page(); settings && data) {
        // Refreshes when none has been done yet or the revision has moved on, and does so before
        // the children update in this frame.
        if (!data->refreshed || settings->revision() != data->revision) settings_refresh(page);
    }
    update_children(page, frames);
}

void GuiRuntime::radio_log_update(Widget& log, float frames) {
    update_children(log, frames);
    GuiRadioLogData* data = log.data.radio_log.get();
    if (!data || !data->list || !data->list->data.text_list) return;
    Widget& list = *data->list;
    GuiTextListWidgetData& rows = *list.data.text_list;
    std::int32_t count = host().pda_quip_count();
    // The row count alone decides on a refill; with equal counts the rows stay as they are.
    if (count >= 0 && static_cast<std::size_t>(count) != rows.entries.size()) {
        // Saved before list_clear and put back only if that row still exists: with row 2 selected,
        // growing from 4 to 5 rows selects row 2 again.
        const std::uint32_t selected = rows.selected_row;
        // The count is read again, and a negative one leaves before the list is cleared, so the
        // old rows survive.
        count = host().pda_quip_count();
        if (count < 0) return;
        list_clear(list);
        for (std::int32_t i = 0; i < count; ++i) {
            const QuipRecord quip = host().pda_quip_record(i);
            // A quip without a string is listed under its key.
            const std::optional<std::string> text = host().GetString(quip.text_key);
            list_add_row(list, text.value_or(quip.text_key), 0, quip.replayed != 0 ? 1 : 0);
        }
        if (selected < rows.entries.size()) list_select(list, 0, selected);
    }
    if (rows.cursor) {
        // The cursor needs at least one row and an enabled log; otherwise it is hidden.
        if (!rows.entries.empty() && log.has(kWidgetEnabled))
            rows.cursor->flags |= kWidgetShown;
        else
            rows.cursor->flags &= static_cast<std::uint16_t>(~kWidgetShown);
    }
}

}  // namespace tovik::gui
