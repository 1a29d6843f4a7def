// The agent load screen: eight slot buttons that follow the memory card, a
// load on a press, and the slot list it shares with the agent save screen,
// which also gives agents saved under the old naming the current one.

#include "agent_file_names.h"
#include "gui_arith.h"
#include "gui_runtime.h"

namespace tovik::gui {

namespace {

// The load result that selects the corrupt-agent text; other nonzero results share the general
// failure text.
constexpr std::int32_t kCorruptAgent = 2;

}  // namespace

// The slots are filled before the widgets are woken, so waking already sees the current names and
// flags.
void GuiRuntime::agent_load_wake(Widget& screen) {
    Widget* title = find_widget(&screen, "menutitle");
    if (title && title->type == 1) {
        title->text = host().GetString("MC_LOADTITLE").value_or("");
        commit_text(*title);
    }
    al_slots(screen);
    wake_widget(screen);
}

// Rebuilds the slots when more than one unit of frame time has gathered, keeping the rest. Steps
// of 0.5 give 0.5, 1.0 and 1.5; only the third refreshes, leaving 0.5. A long step refreshes once
// per call and carries its surplus into the following calls.
bool GuiRuntime::agent_load_update(Widget& screen, float frames) {
    screen.countdown = gui_add(screen.countdown, frames);
    if (screen.countdown > 1.0f) {
        al_slots(screen);
        screen.countdown = gui_sub(screen.countdown, 1.0f);
    }
    return update_children(screen, frames);
}

// Gathers the eight slot widgets and the focus into one input, has the slot list built from the
// card entries, then writes texts and flags back to the buttons. Old-style entries are renamed on
// the card along the way through the callback.
void GuiRuntime::al_slots(Widget& screen) {
    AgentSlotInput input;
    std::array<Widget*, 8> buttons{};
    for (std::size_t i = 0; i < 8; ++i) {
        Widget* slot = find_widget(&screen, std::to_string(i));
        input.slots[i] = {slot != nullptr, slot && slot->type == 2,
                          static_cast<std::uint16_t>(slot ? slot->flags : 0)};
        if (slot && slot->type == 2) buttons[i] = slot;
    }
    input.empty_selectable = screen.save_mode != 0;
    // Values 0 to 7 name the focused button, -1 means the screen itself and -2 that the focus is
    // elsewhere.
    input.focused = canvas.focus == &screen ? -1 : -2;
    for (std::size_t i = 0; i < 8; ++i)
        if (buttons[i] && canvas.focus == buttons[i]) input.focused = static_cast<std::int32_t>(i);

    // A copy, so that the list being walked stays fixed whatever the renames do to the member.
    const std::vector<std::string> entries = card_entries;
    bool notice_shown = false;
    std::int32_t notice_popup = -1;
    // Opened on the first rename and kept for the later ones; the popup's number is held so that
    // the same one can be closed.
    const auto show_notice = [&] {
        card_owner = kCardOwnerFormatUpdate;
        notice_popup =
            open_popup(0, std::string(), std::string("Updating agents to new format"), &screen, 0);
        notice_shown = true;
    };
    const auto rename = [&](std::string_view old_name, std::string_view new_name) {
        if (!notice_shown) show_notice();
        host().card_rename_entry(std::string(old_name), std::string(new_name));
        host().card_wait_poll();  // the notice is drawn while the entries change
    };
    const AgentSlotList list =
        build_agent_slot_list(entries, input, char_map.loaded && char_map.count != 0,
                              static_cast<std::uint32_t>(char_map.count), rename);
    // Recoding can be reported without a rename having opened the notice, so it is opened here
    // first; either way there is a popup to close and the card owner is reset.
    if (list.recoded_any) {
        if (!notice_shown) show_notice();
        close_popup(notice_popup);
        card_owner = 0;
    }
    for (std::size_t i = 0; i < 8; ++i) {
        Widget* button = buttons[i];
        if (!button) continue;
        // Any state other than 1 or 2 leaves the button's text as it was.
        if (list.state[i] == 1) {
            button->text = list.names[i];
            commit_text(*button);
        } else if (list.state[i] == 2) {
            button->text = host().GetString("MC_EMPTY").value_or("");
            commit_text(*button);
        }
        // Copied back from the input structure, not from the list, so flag changes made there
        // while building reach the button.
        button->flags = input.slots[i].flags;
    }
    // Moved last, once every button carries its new flags.
    if (list.focus_on_empty) set_focus(first_focusable(screen));
}

// Handles presses itself and passes other messages to the handler shared with the save screen. A
// press on a back row must be sorted out before the name is read as a slot number. A failed load
// opens a popup and stays on this screen; only result 0 reports the agent as loaded and moves on.
bool GuiRuntime::agent_load_message(Widget& screen, Widget* sender, std::uint16_t id,
                                    std::int32_t p1, std::int32_t p2) {
    if (id != kMsgPressed) return save_widget_event(screen, sender, id, p1, p2);
    if (!sender || sender->type != 2) return true;
    if (slot_screen_back(screen, *sender)) return true;
    const auto slot = static_cast<std::int32_t>(widget_name_number(sender->name));
    const std::uint32_t agent = host().current_agent();
    const std::int32_t result = host().agent_load(agent, sender->text, slot);
    if (result != 0) {
        const std::optional<std::string> heading = host().GetString("MC_ERROR");
        const std::optional<std::string> text =
            host().GetString(result == kCorruptAgent ? "MC_CORRUPT" : "MC_BADLOAD");
        open_popup(2, heading.value_or(""), text.value_or(""), &screen, -1);
        return true;
    }
    host().agent_loaded(agent);
    replace_screen(screen, "GuiOnlineOfflineSelect", "onoffsel", std::nullopt);
    return true;
}

bool GuiRuntime::slot_screen_back(Widget& screen, const Widget& sender) {
    // A slot's button spells its slot number; read as a number a name that
    // spells none would be slot 0, whose agent a BACK row would then load,
    // or overwrite on the save screen.
    const std::string_view name = sender.name;
    // Skips the same blanks and sign as widget_name_number, so both agree on what is a number: "
    // 3" is a slot, "BACK" is not. An empty or blank name gives npos, fails the size test below
    // and counts as a back row.
    std::size_t at = name.find_first_not_of(" \t\n\v\f\r");
    if (at != std::string_view::npos && (name[at] == '-' || name[at] == '+')) ++at;
    if (at < name.size() && name[at] >= '0' && name[at] <= '9') return false;
    // Going back is replayed as a triangle press, so the row and the pad button share one path.
    GuiInputEvent back;
    back.code = kPadTriangle;
    input_by_type(screen, back);
    return true;
}

// Takes only a triangle press from port 0 and reports other events as unhandled.
bool GuiRuntime::agent_load_input(Widget& screen, const GuiInputEvent& event) {
    if (event.kind != 1 || event.port != 0 || event.released != 0 || event.code != kPadTriangle)
        return false;
    replace_screen(screen, "GuiTitleScreen", "titlescr", std::nullopt);
    return true;
}

}  // namespace tovik::gui
