// The command center: a ring of 24 slots (17 levels, three hidden extras,
// the unlocked media, online, personnel and training), an information panel
// and six button groups of which one is open. What outlives the screen
// widget (the open group, the selected slot and each group's focus) is kept
// in the runtime while other pages are open.

#include <cstdio>

#include "gui_arith.h"
#include "gui_runtime.h"

namespace tovik::gui {

namespace {

// These five values are the argument of a kDecoratorEvent message and tell a slot which state to
// display.
constexpr std::int32_t kOnStateOn = 0x4AA2C8;
constexpr std::int32_t kOnLoseFocus = 0x4AA2D8;
constexpr std::int32_t kOnStateOff = 0x4AA2E8;
constexpr std::int32_t kOnGainFocus = 0x4AA2F8;
constexpr std::int32_t kOnDeactivate = 0x4AA308;

constexpr std::uint8_t kDecoratorEvent = 6;
// Slots 0 to 16 are the levels and 17 to 19 the extras; the four constants below name the rest.
// The slot number indexes slots, available and slot_group alike, and is also stored in each slot
// widget's value.
constexpr std::int32_t kSlotCount = 24;
constexpr std::int32_t kUnlockSlot = 20;
constexpr std::int32_t kOnlineSlot = 21;
constexpr std::int32_t kPersonnelSlot = 22;
constexpr std::int32_t kTrainingSlot = 23;
constexpr std::size_t kFocusNameLimit = 31;
constexpr std::int32_t kLeavePopup = 25;
constexpr std::int32_t kMessagesPage = 9;

// The position in this list is the group number used by enter_group, slot_group and the Triangle
// handling, so the order must not change.
constexpr const char* kGroupNames[6] = {"buttons_grp",   "mission_grp", "online_grp",
                                        "personnel_grp", "ziri_grp",    "movie_grp"};
constexpr const char* kZiriCategories[6] = {"news_reports",   "mission_data",     "agency_files",
                                            "political_data", "conspiracy_files", "media_files"};

GuiCommandCenterData& centre_of(Widget& screen) {
    if (!screen.data.command_center)
        throw_gui_runtime_unhosted(0, "a command center without its record");
    return *screen.data.command_center;
}

// Clears both flags, whereas set_shown leaves the enabled flag alone. A widget hidden through
// set_shown therefore needs only its shown flag back to become usable again.
void hide(Widget* widget) {
    if (widget) widget->flags &= static_cast<std::uint16_t>(~(kWidgetShown | kWidgetEnabled));
}

void show(Widget* widget) {
    if (widget) widget->flags |= kWidgetShown | kWidgetEnabled;
}

void set_shown(Widget* widget, bool shown) {
    if (!widget) return;
    if (shown)
        widget->flags |= kWidgetShown;
    else
        widget->flags &= static_cast<std::uint16_t>(~kWidgetShown);
}

// The test for whether a slot can be selected; select_slot and the L1/R1 search both rely on it,
// and a null widget counts as unusable.
bool usable(const Widget* widget) {
    return widget && widget->has(kWidgetShown) && widget->has(kWidgetEnabled);
}

// Turns a widget of the wrong type into null, so callers that need a certain kind of widget have a
// single null check to make.
Widget* of_type(Widget* widget, std::uint8_t type) {
    return widget && widget->type == type ? widget : nullptr;
}

// The buffer holds 15 characters and a terminator, and a longer result would be cut. The names
// built here, such as "level16", fit easily.
std::string numbered(const char* format, int value) {
    char name[16];
    std::snprintf(name, sizeof name, format, value);
    return name;
}

// The event a slot shows when it is not the selected one.
std::int32_t resting_event(const GuiCommandCenterData& centre, std::int32_t slot) {
    // The slot indexes the table before any range check, so callers must pass 0 to 23.
    if (!centre.available[static_cast<std::size_t>(slot)]) return kOnStateOff;
    // The 18 new_files entries are not numbered like the slots: 0 to 16 belong to the levels, but
    // entry 17 belongs to slot 20. Other available slots rest at 0, meaning no event.
    if ((slot >= 0 && slot <= 16 && centre.new_files[static_cast<std::size_t>(slot)]) ||
        (slot == kUnlockSlot && centre.new_files[17]))
        return kOnStateOn;
    return 0;
}

}  // namespace

// Collects the screen's widgets by name and gives the slots their numbers. A name that is not
// found leaves a null pointer, which the later code checks for. The state that depends on the
// agent is filled in by command_center_setup.
void GuiRuntime::command_center_activate(Widget& screen) {
    GuiCommandCenterData& c = centre_of(screen);
    const auto find = [&](const std::string& name) { return find_widget(&screen, name); };
    c.background_circle = find("backgroundcircle");
    c.arrows = find("arrows");
    c.navigate = find("navigate");
    c.navigate_a = find("navigatea");
    for (int i = 0; i < 17; ++i) {
        c.new_files[static_cast<std::size_t>(i)] = 0;
        Widget* level = find(numbered("level%d", i));
        c.level_buttons[static_cast<std::size_t>(i)] = level;
        if (level) {
            level->value = i;
            c.slots[static_cast<std::size_t>(i)] = level;
        }
    }
    c.new_files[17] = 0;
    for (int i = 1; i <= 3; ++i) {
        Widget* extra = find(numbered("extra%d", i));
        c.extra_buttons[static_cast<std::size_t>(i - 1)] = extra;
        if (extra) {
            // Extras count from 1 and their slots from 17, so extra1 gets slot 17 and extra3 slot
            // 19.
            extra->value = 16 + i;
            c.slots[static_cast<std::size_t>(16 + i)] = extra;
        }
    }
    const std::pair<Widget**, std::int32_t> named[] = {{&c.unlock_button, kUnlockSlot},
                                                       {&c.online_button, kOnlineSlot},
                                                       {&c.personnel_button, kPersonnelSlot},
                                                       {&c.training_button, kTrainingSlot}};
    const char* names[] = {"unlock", "online", "personnel", "training"};
    for (std::size_t k = 0; k < 4; ++k) {
        Widget* slot = find(names[k]);
        *named[k].first = slot;
        if (slot) {
            slot->value = named[k].second;
            c.slots[static_cast<std::size_t>(named[k].second)] = slot;
        }
    }
    for (std::size_t category = 0; category < 6; ++category) {
        Widget* button = of_type(find(kZiriCategories[category]), 2);
        c.ziri_buttons[category] = button;
        if (button) button->value = static_cast<std::int32_t>(category);
    }
    // The group that Cross opens from each slot: levels, extras and training share the mission
    // group. Group 5 belongs to no slot, and Triangle leads from it back to group 4.
    for (std::size_t s = 0; s < 20; ++s) c.slot_group[s] = 1;
    c.slot_group[20] = 4;
    c.slot_group[21] = 2;
    c.slot_group[22] = 3;
    c.slot_group[23] = 1;
    for (std::size_t g = 0; g < 6; ++g) c.groups[g] = find(kGroupNames[g]);
    // Slots are chosen with L1 and R1 through select_slot, so they are kept out of the ordinary
    // focus movement.
    for (Widget* slot : c.slots)
        if (slot) slot->flags &= static_cast<std::uint16_t>(~kWidgetFocusable);
    c.level_name_1 = of_type(find("levelname1"), 1);
    c.level_name_2 = of_type(find("levelname2"), 1);
    c.caption = of_type(find("personnel_online_unlocked"), 1);
    // An extra that is not shown fails usable, so it is passed over until something shows it.
    for (Widget* extra : c.extra_buttons) set_shown(extra, false);
    c.ziri_files_button = of_type(find("ziri_files"), 2);
    c.modify_agent_button = of_type(find("modify_agent"), 2);
    // The format pads to two digits, giving the names "01" to "10".
    for (int i = 0; i < 10; ++i)
        c.movie_buttons[static_cast<std::size_t>(i)] = of_type(find(numbered("%2.2d", i + 1)), 2);
    set_shown(find("hardrive"), false);
    activate_widget(screen);
    c.start_button = find("start_button");
    c.bonus_panel = find("bonusmissions");
    set_shown(c.bonus_panel, false);
    c.bonus_list = of_type(find("textlist"), 8);
    if (Widget* list = c.bonus_list) {
        list->alignment = 2;
        GuiTextListWidgetData* rows = list->data.text_list.get();
        if (rows) {
            if (rows->layout_built) {
                rows->layout.align_left = 0;
                rows->layout.align_right = 1;
            }
            rows->font = static_cast<std::uint32_t>(host().font_handle("callout"));
            // Without a font handle there is no line height to work from, so the row height stays
            // as it was. Otherwise a row is four units taller than a line: 16 gives 20.
            if (rows->font != 0)
                list_set_row_height(
                    *list, host().font_line_height(static_cast<std::int32_t>(rows->font)) + 4);
        }
        list->flags &= static_cast<std::uint16_t>(~kWidgetFocusable);
    }
}

void GuiRuntime::command_center_wake(Widget& screen) {
    GuiCommandCenterData& c = centre_of(screen);
    // A value of 1 asks for a fresh start. It must be handled before command_center_setup, which
    // restores the remembered group and slot, and it is reset to -1 so that the next wake keeps
    // the memory.
    if (screen.value == 1) {
        reset_command_center_memory(screen);
        screen.value = -1;
    }
    if (c.bonus_list && c.bonus_list->data.text_list) {
        GuiTextListWidgetData& rows = *c.bonus_list->data.text_list;
        rows.colour = {87.0f / 255.0f, 166.0f / 255.0f, 1.0f, 1.0f};
        rows.colour_2 = {208.0f / 255.0f, 238.0f / 255.0f, 1.0f, 1.0f};
        rows.colour_3 = {101.0f / 255.0f, 148.0f / 255.0f, 165.0f / 255.0f, 1.0f};
    }
    wake_widget(screen);
    command_center_setup(screen);
    if (c.start_button) c.start_button->value = -1;
}

// The teardown stores the selection and focus in the runtime, from where the next setup takes
// them.
void GuiRuntime::command_center_sleep(Widget& screen) {
    sleep_widget(screen);
    command_center_teardown(screen);
}

// Fills the screen for the current agent. The order matters: availability and new files first,
// then each slot's resting state, then the remembered selection on top.
void GuiRuntime::command_center_setup(Widget& screen) {
    GuiCommandCenterData& c = centre_of(screen);
    if (c.set_up) return;
    const auto find = [&](const std::string& name) { return find_widget(&screen, name); };
    const auto text_of = [&](const std::string& key) {
        return string_before_nul(host().GetString(key).value_or(""));
    };
    const std::uint32_t agent = host().current_agent();
    // L1 and R1 are in the repeat mask only while the screen is set up; the teardown takes them
    // out again.
    repeat_buttons |= kPadL1 | kPadR1;
    const bool online = online_mode;
    const bool lan = lan_session;
    bool channel_notice = false;
    c.lobby_online = host().lobby_present();
    // The join is tried only with a lobby present whose state is not 4. A result of 0 is kept
    // until the end, where the popup opens over the finished screen.
    if (c.lobby_online && host().lobby_state() != 4)
        channel_notice = host().lobby_channel_join() == 0;
    if (Widget* play = of_type(find("play_mission"), 2))
        set_text(*play, text_of(online ? "CreateGame" : "PlayMission"), false);
    set_shown(find("join_mission"), online);
    // A LAN session counts as online for the mission buttons but not for the online slot, the
    // region or the button groups.
    const bool lobby_mode = online && !lan;
    if (c.online_button) {
        if (lobby_mode) {
            c.online_button->flags |= kWidgetEnabled;
        } else {
            c.online_button->flags &= static_cast<std::uint16_t>(~kWidgetEnabled);
            send_message(&screen, c.online_button, kDecoratorEvent, kOnDeactivate, 0);
        }
    }
    set_shown(find("onlinebutton_grp"), lobby_mode);
    set_shown(find("offlinebutton_grp"), !lobby_mode);
    if (Widget* name = of_type(find("value_agent"), 1))
        set_text(*name, string_before_nul(host().profile_agent_name(agent).value_or("")), false);
    if (Widget* rank = of_type(find("value_rank"), 1))
        set_text(*rank, string_before_nul(host().profile_rank_string(agent).value_or("")), false);
    if (Widget* clp = of_type(find("value_clp"), 1))
        set_text(*clp, std::to_string(host().profile_clp(agent)), false);
    Widget* region = of_type(find("value_region"), 1);
    Widget* region_label = find("label_region");
    if (lobby_mode) {
        if (region) {
            set_text(*region, string_before_nul(host().profile_string(agent, 2396)), false);
            set_shown(region, true);
        }
        set_shown(region_label, true);
    } else {
        set_shown(region, false);
        set_shown(region_label, false);
    }
    level_availability(screen);
    // Written after level_availability, so for slots 17 to 22 the values set here are the ones
    // that stand.
    c.available[17] = c.available[18] = c.available[19] = 0;
    c.available[20] = 0;
    c.available[21] = online ? 1 : 0;
    c.available[22] = 1;
    const std::string ukraine = host().profile_lookup(agent, "UKRAINE");
    if (!ukraine.empty()) {
        const std::string key = string_before_nul(ukraine) + "_COMPLETED";
        // The key must leave room for a terminator within 80 bytes. The suffix takes 10, so a
        // value of 69 characters gives 79 and passes, while one of 70 raises the error.
        if (key.size() >= 80)
            throw_gui_runtime_unhosted(0x00297938u, "sprintf overflow of the completion key");
        if (host().profile_flag(agent, key)) c.available[20] = 1;
    }
    // Must come before the loop below, because resting_event reads the flags refreshed here.
    refresh_new_files(screen);
    for (std::int32_t s = 0; s < kSlotCount; ++s) {
        Widget* slot = c.slots[static_cast<std::size_t>(s)];
        if (!slot) continue;
        if (const std::int32_t event = resting_event(c, s); event != 0 && event != kOnLoseFocus)
            send_message(&screen, slot, kDecoratorEvent, event, 0);
    }
    host().play_music(0);
    // Comes after the resting events, so that the selected slot's focus event is the last one it
    // receives.
    restore_command_center_memory(screen);
    if (channel_notice)
        c.popup_id = open_popup(2, lobby_string(20), lobby_string(134), &screen, kLeavePopup);
    c.set_up = true;
    if (lan_mode) hide_lan_entries(screen);
}

void GuiRuntime::command_center_teardown(Widget& screen) {
    GuiCommandCenterData& c = centre_of(screen);
    // A second teardown would save the -1 set below over the remembered slot, so it stops here.
    if (!c.set_up) return;
    repeat_buttons &= ~static_cast<std::uint32_t>(kPadL1 | kPadR1);
    save_command_center_memory(screen);
    c.selected_slot = -1;
    // Cleared so that the next select_slot does not send a closing event to the old selection.
    c.selected_widget = nullptr;
    c.set_up = false;
}

void GuiRuntime::refresh_new_files(Widget& screen) {
    GuiCommandCenterData& c = centre_of(screen);
    const std::uint32_t agent = host().current_agent();
    // Bonus numbers start at 1 and the flags at 0: number 1 sets the flag of slot 0, and number 18
    // sets entry 17, the one slot 20 uses.
    for (std::int32_t n = 1; n <= 18; ++n)
        c.new_files[static_cast<std::size_t>(n - 1)] =
            host().profile_level_bonus(agent, n, -1) != 0 ? 1 : 0;
}

// Clears the runtime's copy and the screen's own fields, but not c.group, which the next restore
// overwrites from command_center_group.
void GuiRuntime::reset_command_center_memory(Widget& screen) {
    command_center_group = 0;
    command_center_slot = -1;
    for (std::string& name : command_center_focus) name.clear();
    GuiCommandCenterData& c = centre_of(screen);
    c.selected_slot = -1;
    c.group_focus.fill(nullptr);
}

// Focus is stored by name and not by pointer, so it can be looked up again in a screen that has
// been built anew. An empty name means the group had no focus.
void GuiRuntime::save_command_center_memory(Widget& screen) {
    GuiCommandCenterData& c = centre_of(screen);
    command_center_group = c.group;
    command_center_slot = c.selected_slot;
    for (std::size_t g = 0; g < 6; ++g) {
        const Widget* focus = c.group_focus[g];
        command_center_focus[g] =
            focus ? string_before_nul(focus->name).substr(0, kFocusNameLimit) : std::string();
    }
}

void GuiRuntime::restore_command_center_memory(Widget& screen) {
    GuiCommandCenterData& c = centre_of(screen);
    c.group = command_center_group;
    c.selected_slot = command_center_slot;
    for (std::size_t g = 0; g < 6; ++g) {
        const std::string& name = command_center_focus[g];
        if (name.empty()) {
            c.group_focus[g] = nullptr;
            continue;
        }
        Widget* found = find_widget(&screen, name);
        // The saved name may have been cut at 31 characters, in which case the full name no longer
        // matches it; the second lookup is there for that.
        c.group_focus[g] = found ? found : find_widget_containing(&screen, name);
    }
    // No remembered slot: only group 0 is left open and the default slot is taken. Since c.group
    // is already 0, enter_group below plays no sound.
    if (c.selected_slot == -1) {
        for (Widget* group : c.groups) hide(group);
        show(c.groups[0]);
        c.group = 0;
        c.selected_slot = default_slot(screen);
    }
    // The selection comes first because enter_group looks at selected_widget. Passing false
    // matters: closing to group 0 would wipe the group_focus entries just restored.
    select_slot(screen, c.selected_slot, false);
    enter_group(screen, c.group);
}

// Personnel suits as the default because command_center_setup makes that slot available for every
// agent.
std::int32_t GuiRuntime::default_slot(Widget&) {
    return kPersonnelSlot;
}

// Opens one group and closes the one before it. Numbers of 6 and above, or a group whose widget
// was not found, change the recorded group and the hints but move no focus.
void GuiRuntime::enter_group(Widget& screen, std::uint8_t group) {
    GuiCommandCenterData& c = centre_of(screen);
    // Group 0 is not hidden here, so the ring's own buttons stay on screen beneath an opened
    // group.
    if (c.group != 0 && c.group < 6) hide(c.groups[c.group]);
    // Re-entering the current group, as a restore does, stays silent.
    if (group != c.group) send_message(&screen, &canvas, kMsgPlaySound, 7, 0);
    c.group = group;
    if (group == 5 && !fill_movie_group(screen)) return;
    if (group == 0) {
        // Back at the ring every remembered focus is dropped, so a group opened from there starts
        // at its first focusable widget.
        c.group_focus.fill(nullptr);
        screen.focus = &screen;
    }
    set_shown(c.arrows, group == 0);
    set_shown(c.navigate, group != 0);
    set_shown(c.navigate_a, group != 0);
    if (group >= 6 || !c.groups[group]) return;
    Widget* open = c.groups[group];
    show(open);
    // The files button is hidden in one case: the mission group opened from the training slot.
    set_shown(c.ziri_files_button,
              !(group == 1 && c.training_button && c.selected_widget == c.training_button));
    if (join_focus_request && group == 1) {
        // The request is used up even if the button turns out to be missing, so it cannot affect a
        // later visit.
        join_focus_request = false;
        Widget* join = find_widget(&screen, "join_mission");
        if (join && join->parent == c.groups[1]) c.group_focus[1] = join;
    }
    Widget* remembered = c.group_focus[group];
    // A remembered widget is used only if it is a direct child of the opened group; otherwise the
    // focus would land outside it.
    if (remembered && remembered->parent == open)
        set_focus(remembered);
    else
        set_focus(first_focusable(screen));
}

// Moves the selection in two steps, first returning the old slot to its resting look and then
// lighting the new one. Passing -1 or an unusable slot does only the first step.
void GuiRuntime::select_slot(Widget& screen, std::int32_t slot, bool close_group) {
    GuiCommandCenterData& c = centre_of(screen);
    if (c.selected_widget) {
        const std::int32_t old = c.selected_slot;
        std::int32_t event = kOnLoseFocus;
        // A resting event wins over the plain loss of focus, so a locked slot goes back to looking
        // locked and one with new files keeps its mark.
        if (old >= 0 && old < kSlotCount)
            if (const std::int32_t resting = resting_event(c, old); resting != 0) event = resting;
        send_message(&screen, c.selected_widget, kDecoratorEvent, event, 0);
        c.selected_slot = -1;
        c.selected_widget = nullptr;
    }
    if (slot < 0 || slot >= kSlotCount || !usable(c.slots[static_cast<std::size_t>(slot)])) return;
    if (close_group) enter_group(screen, 0);
    c.selected_widget = c.slots[static_cast<std::size_t>(slot)];
    c.selected_slot = slot;
    // A locked slot can still be selected; it gets the deactivate event in place of the focus one.
    send_message(&screen, c.selected_widget, kDecoratorEvent,
                 c.available[static_cast<std::size_t>(slot)] ? kOnGainFocus : kOnDeactivate, 0);
    fill_info_panel(screen);
    // The bonus list is filled only for a locked level while offline; every other selection passes
    // -1.
    const bool bonus = slot <= 16 && !c.available[static_cast<std::size_t>(slot)] && !online_mode;
    fill_bonus_list(screen, bonus ? level_bonus_row[static_cast<std::size_t>(slot)] : -1);
}

void GuiRuntime::hide_lan_entries(Widget& screen) {
    for (const char* name : {"agency_cell", "contacts", "messages"})
        hide(find_widget(&screen, name));
}

// Answers true when the event was used here. Cross inside an open group is not handled and comes
// back as false.
bool GuiRuntime::command_center_input(Widget& screen, const GuiInputEvent& event) {
    GuiCommandCenterData& c = centre_of(screen);
    // Only a press from the first controller port counts; releases are ignored.
    const bool press = event.kind == 1 && event.port == 0 && event.released == 0;
    if (press && (event.code == kPadL1 || event.code == kPadR1)) {
        // Turning the ring from inside a group closes that group first, which also forgets the
        // remembered focus.
        if (c.group != 0) enter_group(screen, 0);
        if (c.selected_slot == -1) {
            select_slot(screen, default_slot(screen), true);
            return true;
        }
        const std::int32_t step = event.code == kPadL1 ? 1 : -1;
        // Adding kSlotCount keeps the remainder from going negative: R1 on slot 0 gives (0 - 1 +
        // 24) % 24 = 23, and L1 on slot 23 wraps to 0. The search ends after one full turn,
        // without a sound, if no other slot is usable.
        for (std::int32_t s = (c.selected_slot + step + kSlotCount) % kSlotCount;
             s != c.selected_slot; s = (s + step + kSlotCount) % kSlotCount) {
            if (!usable(c.slots[static_cast<std::size_t>(s)])) continue;
            send_message(&screen, &canvas, kMsgPlaySound, 9, 0);
            select_slot(screen, s, true);
            break;
        }
        return true;
    }
    if (press && event.code == kPadCross && c.group == 0 && c.selected_slot != -1) {
        const auto slot = static_cast<std::size_t>(c.selected_slot);
        if (c.available[slot]) {
            enter_group(screen, c.slot_group[slot]);
        } else {
            send_message(c.slots[slot], &canvas, kMsgPlaySound, 4, 0);
            // The refusal's sound alone does not say why.
            diagnostic_lines.push_back("command centre: \"" + c.slots[slot]->name +
                                       "\" is locked for this agent (its level is not open to it yet)");
            if (online_mode) refused_network_slots.push_back(c.selected_slot);
        }
        return true;
    }
    if (press && event.code == kPadTriangle) {
        // Steps back one level: movies to the files group, files to the ring if they were opened
        // from the unlock slot and to the mission group otherwise, and the ring itself leads out
        // of the screen.
        switch (c.group) {
            case 4:
                c.group_focus[4] = nullptr;
                enter_group(screen, c.selected_slot == kUnlockSlot ? 0 : 1);
                break;
            case 5:
                c.group_focus[5] = nullptr;
                enter_group(screen, 4);
                break;
            case 0:
                if (online_mode && !lan_session)
                    c.popup_id =
                        open_popup(5, std::nullopt, lobby_string(14), &screen, kLeavePopup);
                else
                    save_and_leave(screen);
                break;
            default:
                enter_group(screen, 0);
                break;
        }
        return true;
    }
    if (c.lobby_online && press && event.code == kPadStart) {
        // The current page index is kept before net_navigator switches to the messages page, so
        // there is a place to return to.
        messages_return_index = c.navigator_index;
        net_navigator(screen, kMessagesPage);
        return true;
    }
    return false;
}

void GuiRuntime::save_and_leave(Widget& screen) {
    GuiCommandCenterData& c = centre_of(screen);
    // leave_command_center does nothing unless this flag is set, so it has to be raised before
    // either branch.
    c.leaving = true;
    const std::uint32_t agent = host().current_agent();
    // One nonzero byte of the two is enough to start a save first; with both at 0 the screen is
    // left at once.
    if (host().profile_byte(agent, 2931) != 0 || host().profile_byte(agent, 2930) != 0) {
        c.save.mode = 2;
        save_start(screen);
    } else {
        leave_command_center(screen);
    }
}

void GuiRuntime::leave_command_center(Widget& screen) {
    GuiCommandCenterData& c = centre_of(screen);
    if (!c.leaving) return;
    Widget* select = load_screen("GuiOnlineOfflineSelect", "ONOFFSEL");
    if (online_mode && !lan_session) {
        // The notice stays open while the online session is being left, and its id is kept so that
        // exactly this popup is closed afterwards.
        const std::int32_t wait = open_popup(0, std::nullopt, lobby_string(119), nullptr, 0);
        leave_online(1);
        close_popup(wait);
    }
    if (select) {
        destroy_widget(&screen);
        activate_screen(select, 0);
        reset_command_center_memory(screen);
    }
    c.leaving = false;
}

}  // namespace tovik::gui
